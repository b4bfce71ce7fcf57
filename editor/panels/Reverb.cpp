/*
 * Presents two reverbs in one panel by switching between knob sets that share the same area, and
 * draws a box whose proportions follow two parameters. The type parameter decides which reverb is
 * shown: the selector writes it, parameterChanged answers by swapping the knob sets, and
 * depthParameter and widthParameter read it to choose what the box displays and what a drag edits.
 */
#include "editor/panels/Reverb.h"

#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/framework/RangeControl.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "synth/modulation/ModulationSlots.h"
#include "synth/params/SynthParams.h"

namespace vost
{

namespace reverbPanel
{
constexpr int plainStyle = 20;
constexpr int modulatedStyle = 21;

enum PlateKnob { widthKnob, predelayKnob, lowCutKnob, decayKnob };
// Indices into mistKnobs. The order must match mistNames and mistCaptions in the constructor,
// since the knobs are made by position there and placed by these names in resized.
enum MistKnob { positionKnob, sizeKnob, pitchKnob, densityKnob, textureKnob, feedbackKnob, blendKnob, spreadKnob, reverbKnob };
} // namespace reverbPanel

V2PlateReverb::V2PlateReverb (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2EffectPanel (editorToUse, processorToUse)
{
    setName ("Reverb");
    accentColour = getColour ("source4");
    // Fetched first because the selector's callback and the showType call below both use it.
    reverbType = follow ("MFX reverb type");

    typeSelector = std::make_unique<V2RangeControl> (editor, std::vector<std::string> { "Plate Reverb", "Mist Reverb" },
                                                     juce::String(), getColour ("buttonOn"));
    // The callback writes the parameter and leaves the knobs alone; they are swapped when the
    // change comes back through parameterChanged.
    typeSelector->onChange = [this] (float index) { reverbType->setValueNotifyingHost (index > 0.5f ? 1.0f : 0.0f); };
    addAndMakeVisible (*typeSelector);
    powerButton = makeToggle (icons::powerMarker, "MFX_RVB enable", accentColour);

    using namespace reverbPanel;
    plateKnobs[widthKnob] = makeKnob ("MFX_RVB width", destinationReverbWidth, modulatedStyle, "Width");
    plateKnobs[predelayKnob] = makeKnob ("MFX_RVB predelay", 0, plainStyle, "Predelay");
    plateKnobs[lowCutKnob] = makeKnob ("MFX_RVB lowcut", destinationReverbLowCut, modulatedStyle, "Low-cut");
    plateKnobs[decayKnob] = makeKnob ("MFX_RVB decay", 0, plainStyle, "Decay");
    // Kept outside both arrays, so showType leaves it visible for either type.
    mixKnob = makeKnob ("MFX_RVB mix", destinationReverbMix, modulatedStyle, "Mix");
    const char* mistNames[] { "position", "size", "pitch", "density", "texture", "feedback", "blend", "spread", "reverb" };
    const char* mistCaptions[] { "Position", "Size", "Pitch", "Density", "Texture", "Feedback", "Blend", "Spread", "Reverb" };
    for (size_t i = 0; i < mistKnobs.size(); ++i)
        mistKnobs[i] = makeKnob (juce::String ("MFX_SHM ") + mistNames[i], 0, plainStyle, mistCaptions[i]);

    showType (typeShown (reverbType->getValue()));

    decay = follow ("MFX_RVB decay");
    plateWidth = follow ("MFX_RVB width");
    mistReverb = follow ("MFX_SHM reverb");
    mistSize = follow ("MFX_SHM size");
}

V2PlateReverb::~V2PlateReverb() = default;

int V2PlateReverb::typeShown (float reverbTypeValue)
{
    return SynthParams::playsMistReverb (reverbTypeValue) ? 1 : 0;
}

void V2PlateReverb::showType (int type)
{
    typeSelector->setSelectedIndex (type);
    for (auto* knob : plateKnobs)
        knob->setVisible (type == 0);
    for (auto* knob : mistKnobs)
        knob->setVisible (type == 1);
}

void V2PlateReverb::parameterChanged (int parameterIndex, float newValue)
{
    if (parameterIndex == reverbType->getParameterIndex())
        showType (typeShown (newValue));
}

// Chosen afresh from the type on each call, so painting and dragging work on a parameter of the
// reverb being shown.
juce::RangedAudioParameter* V2PlateReverb::depthParameter() const
{
    return typeShown (reverbType->getValue()) != 0 ? mistReverb : decay;
}

juce::RangedAudioParameter* V2PlateReverb::widthParameter() const
{
    return typeShown (reverbType->getValue()) != 0 ? mistSize : plateWidth;
}

// The two sets reuse cells: Predelay and Position share the top left, Decay and Size the bottom
// cell at marginX + ks, Width and Reverb the one beside Mix. This works because showType makes one
// set visible at a time.
void V2PlateReverb::resized()
{
    using namespace reverbPanel;
    updateLayoutMetrics();
    const int w = layoutWidth;
    const int ks = knobSize;
    powerButton->setBounds (marginX, marginY, rowHeight, rowHeight);
    typeSelector->setBounds (powerButton->getRight() + 4, marginY, 5 * rowHeight, rowHeight);
    const int top = typeSelector->getBottom() + 4;
    layoutY = layoutHeight - ks;

    plateKnobs[predelayKnob]->setBounds (marginX, top, ks, ks);
    plateKnobs[lowCutKnob]->setBounds (w - ks, top, ks, ks);
    plateKnobs[decayKnob]->setBounds (marginX + ks, layoutY, ks, ks);
    plateKnobs[widthKnob]->setBounds (w - 2 * ks, layoutY, ks, ks);
    mixKnob->setBounds (w - ks, layoutY, ks, ks);

    mistKnobs[positionKnob]->setBounds (marginX, top, ks, ks);
    mistKnobs[pitchKnob]->setBounds (mistKnobs[positionKnob]->getRight(), top, ks, ks);
    // Density takes the cell right of Pitch: under it lies the Size knob in
    // a low panel.
    mistKnobs[densityKnob]->setBounds (mistKnobs[pitchKnob]->getRight(), top, ks, ks);
    mistKnobs[blendKnob]->setBounds (marginX, mistKnobs[positionKnob]->getBottom(), ks, ks);
    mistKnobs[textureKnob]->setBounds (w - 2 * ks, top, ks, ks);
    mistKnobs[feedbackKnob]->setBounds (mistKnobs[textureKnob]->getRight(), top, ks, ks);
    // Under Feedback in the standalone layout when the panel is high enough
    // to keep it clear of Mix; beside Texture's column otherwise.
    const bool spreadUnderFeedback = editor != nullptr && editor->isStandalone()
                                     && mistKnobs[feedbackKnob]->getBottom() + ks <= layoutY;
    // With top = 30, ks = 50 and a height of 200, Feedback ends at 80 and 80 + 50 is within
    // layoutY = 150, so Spread fits below it; at height 170 layoutY is 120 and Spread moves aside.
    if (spreadUnderFeedback)
        mistKnobs[spreadKnob]->setBounds (mistKnobs[feedbackKnob]->getX(), mistKnobs[feedbackKnob]->getBottom(), ks, ks);
    else
        mistKnobs[spreadKnob]->setBounds (w - 3 * ks, mistKnobs[feedbackKnob]->getBottom(), ks, ks);
    mistKnobs[sizeKnob]->setBounds (marginX + ks, layoutY, ks, ks);
    mistKnobs[reverbKnob]->setBounds (w - 2 * ks, layoutY, ks, ks);
}

// Projects a box centred on (cx, cy) to the screen. The normalised values are scaled by a fifth of
// the panel height, and adding marginY keeps the box from collapsing at 0: for height 200, marginY
// 10 and depth 0.5, u is 40 * 0.5 + 10 = 30. Depth sets two of the box's half-sides, width the
// third.
std::array<juce::Point<float>, 8> V2PlateReverb::boxCorners (float depth, float width, int panelWidth, int panelHeight,
                                                             int marginX, int marginY)
{
    const float s = 0.25f * (0.8f * static_cast<float> (panelHeight));
    const float u = s * depth + static_cast<float> (marginY);
    const float v = s * width + static_cast<float> (marginY);
    const float cx = 0.5f * static_cast<float> (panelWidth) - static_cast<float> (10 * (marginX / 2));
    const float cy = 0.4f * static_cast<float> (panelHeight);
    constexpr float k = 0.70710677f;
    std::array<juce::Point<float>, 8> corners;
    // The bits of n choose the signs: 4 for sx, 2 for sy and 1 for sz, the last one inverted.
    // Corner 5 (binary 101) therefore has sx = 1, sy = -1, sz = -1.
    for (int n = 0; n < 8; ++n)
    {
        const float sx = (n & 4) != 0 ? 1.0f : -1.0f;
        const float sy = (n & 2) != 0 ? 1.0f : -1.0f;
        const float sz = (n & 1) != 0 ? -1.0f : 1.0f;
        corners[static_cast<size_t> (n)] = { cx + k * (sx * u + sz * v), cy + k * sy * u - 0.5f * sx * u + 0.5f * sz * v };
    }
    return corners;
}

void V2PlateReverb::paint (juce::Graphics& g)
{
    paintBackground (g, layoutHeight);

    const auto p = boxCorners (normalised (depthParameter()), normalised (widthParameter()), layoutWidth, layoutHeight,
                               marginX, marginY);
    // The three edges at the hidden corner P7 are dashed.
    struct Edge { int from, to; bool dashed; };
    // Joined corners differ in a single bit of their numbers, as 5 and 7 do, which makes them
    // neighbours in boxCorners' numbering. Renumbering the corners there would break this table.
    constexpr Edge edges[] { { 0, 1, false }, { 1, 3, false }, { 3, 2, false }, { 2, 0, false },
                             { 4, 5, false }, { 5, 7, true },  { 7, 6, true },  { 6, 4, false },
                             { 0, 4, false }, { 1, 5, false }, { 2, 6, false }, { 3, 7, true } };
    constexpr float dashes[] { 4.0f, 4.0f };
    g.setColour (getColour ("source4"));
    for (const auto& edge : edges)
    {
        const juce::Line<float> line (p[static_cast<size_t> (edge.from)], p[static_cast<size_t> (edge.to)]);
        if (edge.dashed)
            g.drawDashedLine (line, dashes, 2, 2.0f);
        else
            g.drawLine (line, 2.0f);
    }

    paintEdges (g, 16);
}

// Hands over four parameters, not just the pair in use, because mouseDrag picks its pair again on
// each move and the type may change while the button is held.
void V2PlateReverb::mouseDown (const juce::MouseEvent& event)
{
    beginDrag (event, { decay, mistReverb, plateWidth, mistSize });
}

void V2PlateReverb::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragMoved (event))
        return;
    // Both directions are divided by the width, so equal distances give equal offsets; jmax avoids
    // dividing by zero. Upward counts as positive: at a width of 400, 100 pixels up is +0.25.
    const auto width = static_cast<double> (juce::jmax (1, getWidth()));
    setFromPress (depthParameter(), (pressPosition.y - static_cast<double> (event.y)) / width);
    setFromPress (widthParameter(), (static_cast<double> (event.x) - pressPosition.x) / width);
}

void V2PlateReverb::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

} // namespace vost
