#include "editor/panels/Sources.h"

#include "editor/framework/Colours.h"
#include "editor/framework/LookAndFeel.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/SynthInstrument.h"
#include "synth/SynthVoiceBank.h"
#include "synth/modulation/ModulationSlots.h"

namespace vost
{

namespace sourcesPanel
{
struct Slot
{
    const char* model;
    const char* letter;
    const char* colourKey;
    int destination; // "Source X Vol"
};

constexpr std::array<Slot, 4> slotTable { {
    { "model1", "A", "source1", destinationSourceAVol },
    { "model2", "D", "source4", destinationSourceDVol },
    { "model3", "B", "source2", destinationSourceBVol },
    { "model4", "C", "source3", destinationSourceCVol },
} };

// Slots in letter order A, B, C, D.
enum SlotIndex { slotA = 0, slotD = 1, slotB = 2, slotC = 3 };

constexpr int knobStyle = 21;
constexpr float octaveFontHeight = 16.0f;
constexpr float traceThickness = 2.0f;

// The letters' colours per "morph linear" setting, in slot order.
const char* letterColour (int mode, int slot)
{
    switch (mode)
    {
        case 2: return slot == slotA ? "source1" : slot == slotD ? "source4" : "buttonOff"; // TwoWay: A and D
        case 3: return slot == slotD ? "source4" : "buttonOff";                             // Single: D
        default: return slotTable[static_cast<std::size_t> (slot)].colourKey;
    }
}
} // namespace sourcesPanel


Oscilloscope::Oscilloscope (juce::Colour colour) : traceColour (colour)
{
    setInterceptsMouseClicks (false, true);
    setOpaque (true);
}

void Oscilloscope::paint (juce::Graphics& g)
{
    if (auto* panel = dynamic_cast<V2Sources*> (getParentComponent()))
    {
        if (background.isNull() || backgroundArea != getBounds() || backgroundAccent != panel->accentColour)
        {
            backgroundArea = getBounds();
            backgroundAccent = panel->accentColour;
            background = panel->backgroundBehind (backgroundArea);
        }
        g.drawImageAt (background, 0, 0);
    }
    else
    {
        g.fillAll (getColour ("componentBackground"));
    }
    g.setColour (traceColour);
    oscilloscope::fillColumns (g, columns);
}

void Oscilloscope::resized()
{
    refresh();
}

void Oscilloscope::refresh()
{
    const int n = oscilloscope::visibleTracePoints (ring.samples, getWidth(), getHeight(), points);
    oscilloscope::traceColumns (points.data(), n, sourcesPanel::traceThickness, nextColumns);
    oscilloscope::dropColumnsFrom (getWidth(), nextColumns);
    if (nextColumns == columns)
        return;
    // Outside both traces the picture stays the background.
    repaint (oscilloscope::changedArea (columns, nextColumns));
    std::swap (columns, nextColumns);
}

V2Sources::V2Sources (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2Sources (editorToUse, processorToUse, editorToUse != nullptr && editorToUse->isStandalone())
{
}

V2Sources::V2Sources (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse,
                      bool withOctaveControls)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Sources");
    titleLabel = createLabel ("SOURCES");
    accentColour = getColour ("source2");

    for (std::size_t i = 0; i < sourcesPanel::slotTable.size(); ++i)
    {
        const auto& slot = sourcesPanel::slotTable[i];
        const auto soloId = juce::String (slot.model) + "_solo";
        const float solo = getParameterValue ({}, soloId);
        auto* toggle = static_cast<V2ParameterButton*> (
            createParameterButton (slot.letter, soloId, -1, getColour ("buttonOff"), getColour (slot.colourKey)));
        ownedComponents.add (toggle);
        toggle->setClickingTogglesState (true);
        toggle->setToggleState (solo > 0.0f, juce::dontSendNotification);
        addAndMakeVisible (toggle);
        toggles[i] = toggle;
    }

    for (std::size_t i = 0; i < sourcesPanel::slotTable.size(); ++i)
    {
        selectors[i] = std::make_unique<V2SourcesRange> (editor, processor, sourcesPanel::slotTable[i].model,
                                                         getColour (sourcesPanel::slotTable[i].colourKey));
        addAndMakeVisible (*selectors[i]);
    }

    for (std::size_t i = 0; i < sourcesPanel::slotTable.size(); ++i)
    {
        auto* knob = new V2ParameterKnob (editor, processor, juce::String (sourcesPanel::slotTable[i].model) + "_amp",
                                          sourcesPanel::slotTable[i].destination, sourcesPanel::knobStyle, "Vol", getColour (sourcesPanel::slotTable[i].colourKey));
        ownedComponents.add (knob);
        addAndMakeVisible (knob);
        knobs[i] = knob;
    }

    const char* traceColours[] = { "source1", "source2", "source3", "source4" };
    for (std::size_t letter = 0; letter < oscilloscopes.size(); ++letter)
    {
        oscilloscopes[letter] = std::make_unique<Oscilloscope> (getColour (traceColours[letter]));
        addAndMakeVisible (*oscilloscopes[letter]);
    }

    auto* tree = processor->getValueTreeState();
    if (withOctaveControls)
    {
        octaveParameter = tree->getParameter ("ribbon octave");
        jassert (octaveParameter != nullptr);
        handOver.watch (*octaveParameter);
        octaveParameter->addListener (this);
        octaveDown = std::make_unique<V2CustomArrowButton> ("down", getColour ("text"), accentColour, 0.0f);
        octaveUp = std::make_unique<V2CustomArrowButton> ("up", getColour ("text"), accentColour, 0.5f);
        octaveDown->onClick = [this] { stepOctave (-1); };
        octaveUp->onClick = [this] { stepOctave (1); };
        addAndMakeVisible (*octaveDown);
        addAndMakeVisible (*octaveUp);
        octaveLabel = std::make_unique<juce::Label>();
        octaveLabel->setFont (LookAndFeel::embeddedFont (sourcesPanel::octaveFontHeight));
        octaveLabel->setColour (juce::Label::textColourId, getColour ("text"));
        octaveLabel->setJustificationType (juce::Justification::centred);
        octaveLabel->setText ("4", juce::dontSendNotification);
        addAndMakeVisible (*octaveLabel);
    }

    morphLinear = tree->getParameter ("morph linear");
    jassert (morphLinear != nullptr);
    handOver.watch (*morphLinear);
    morphLinear->addListener (this);
}

V2Sources::~V2Sources()
{
    stopTimer();
    if (octaveParameter != nullptr)
        octaveParameter->removeListener (this);
    morphLinear->removeListener (this);
}

void V2Sources::addSourcesRangeListener (V2SourcesRange::Listener* listener)
{
    for (auto& selector : selectors)
        selector->addListener (listener);
}

void V2Sources::removeSourcesRangeListener (V2SourcesRange::Listener* listener)
{
    for (auto& selector : selectors)
        selector->removeListener (listener);
}

void V2Sources::stepOctave (int direction)
{
    if (octaveParameter == nullptr)
        return;
    const auto& range = octaveParameter->getNormalisableRange();
    int v = static_cast<int> (octaveParameter->convertFrom0to1 (octaveParameter->getValue())) + direction;
    if (v < range.start)
        v = static_cast<int> (range.start);
    if (v >= range.end)
        v = static_cast<int> (range.end) - 1;
    octaveParameter->setValueNotifyingHost (octaveParameter->convertTo0to1 (static_cast<float> (v)));
}

juce::Image V2Sources::backgroundBehind (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), false);
    juce::Graphics g (image);
    g.setOrigin (-area.getPosition());
    paint (g);
    return image;
}

void V2Sources::visibilityChanged()
{
    if (isVisible())
        startTimerHz (refreshRateHz);
    else
        stopTimer();
}

void V2Sources::timerCallback()
{
    if (processor == nullptr || processor->synth == nullptr)
        return;
    // Nothing to take while nobody can see the traces: on a hidden tab, under
    // the browser, or in a minimised window.
    if (! onScreen.canBeSeen (*this))
        return;
    const auto voices = processor->synth->getInstrument().getVoiceBank().getActiveVoices();
    // Silent rings stay silent until a voice sounds.
    if (voices.empty() && ringsSilent)
        return;
    ringsSilent = voices.empty();
    oscilloscope::refill (voices, { &oscilloscopes[0]->ring, &oscilloscopes[1]->ring, &oscilloscopes[2]->ring,
                                    &oscilloscopes[3]->ring });
    for (auto& trace : oscilloscopes)
        trace->refresh();
}

void V2Sources::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2Sources::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr)
        return;

    if (octaveParameter != nullptr && change->parameterIndex == octaveParameter->getParameterIndex())
    {
        octaveLabel->setText (juce::String (static_cast<int> (octaveParameter->convertFrom0to1 (change->newValue))),
                              juce::dontSendNotification);
        return;
    }
    if (change->parameterIndex == morphLinear->getParameterIndex())
    {
        const int mode = static_cast<int> (morphLinear->convertFrom0to1 (change->newValue));
        for (int slot = 0; slot < numSlots; ++slot)
            toggles[static_cast<std::size_t> (slot)]->setColour (juce::TextButton::buttonColourId,
                                                                 getColour (sourcesPanel::letterColour (mode, slot)));
    }
}

void V2Sources::resized()
{
    updateLayoutMetrics();
    layoutX = 2 * marginX;
    const int k = knobSize;
    const int h = rowHeight;
    const int W = layoutWidth;
    const int H = layoutHeight;

    titleLabel->setBounds (layoutX, marginY, W, h);

    if (octaveDown != nullptr)
    {
        const int b = static_cast<int> (h * 1.5);
        octaveDown->setBounds (layoutX, H - (marginY + b), b, b);
        octaveLabel->setBounds (octaveDown->getRight(), octaveDown->getY(), b, b);
        octaveUp->setBounds (octaveLabel->getRight(), octaveDown->getY(), b, b);
    }

    const auto place = [this, k, h] (int slot, int x, int y, bool knobAtRight) {
        const auto i = static_cast<std::size_t> (slot);
        toggles[i]->setBounds (x, y, h, h);
        selectors[i]->setBounds (toggles[i]->getRight(), y, 3 * k - h - 2, h);
        const int knobX = knobAtRight ? selectors[i]->getRight() - k : x;
        knobs[i]->setBounds (knobX, selectors[i]->getBottom() + 4, k, k);
    };

    const int titleBottom = titleLabel->getBottom();
    place (sourcesPanel::slotA, layoutX, titleBottom, true);
    layoutY = knobs[sourcesPanel::slotA]->getBottom() + 2 * marginY;
    place (sourcesPanel::slotD, layoutX, layoutY, true);
    const int rightX = selectors[sourcesPanel::slotA]->getRight() + 4 * marginX;
    place (sourcesPanel::slotB, rightX, titleBottom, false);
    place (sourcesPanel::slotC, rightX, layoutY, false);

    const int w = knobs[sourcesPanel::slotA]->getX() - k / 2;
    oscilloscopes[oscilloscope::letterA]->setBounds (selectors[sourcesPanel::slotA]->getX(), selectors[sourcesPanel::slotA]->getBottom(), w, k);
    oscilloscopes[oscilloscope::letterB]->setBounds (knobs[sourcesPanel::slotB]->getRight(), selectors[sourcesPanel::slotB]->getBottom(), w, k);
    oscilloscopes[oscilloscope::letterC]->setBounds (knobs[sourcesPanel::slotC]->getRight(), selectors[sourcesPanel::slotC]->getBottom(), w, k);
    // D's scope ends above the octave selector, when there is one.
    const int dTop = selectors[sourcesPanel::slotD]->getBottom();
    const int dHeight = octaveDown != nullptr ? juce::jlimit (0, k, octaveDown->getY() - dTop) : k;
    oscilloscopes[oscilloscope::letterD]->setBounds (selectors[sourcesPanel::slotD]->getX(), dTop, w, dHeight);
}

juce::Rectangle<int> V2Sources::getContentBounds()
{
    const auto& last = *selectors[sourcesPanel::slotC];
    return { getX(), getY(), last.getRight(), last.getBottom() };
}

void V2Sources::paint (juce::Graphics& g)
{
    paintBackground (g, layoutHeight);
    const auto& selectorA = *selectors[sourcesPanel::slotA];
    const auto& selectorB = *selectors[sourcesPanel::slotB];
    const float y = static_cast<float> (knobs[sourcesPanel::slotA]->getBottom() + marginY / 2);
    const float left = static_cast<float> (2 * marginX);
    const float aRight = static_cast<float> (selectorA.getRight());
    const auto background = getColour ("componentBackground");
    const auto separator = getColour ("separator");

    g.setGradientFill (juce::ColourGradient (background, left, y, separator, aRight, y, false));
    g.fillRect (juce::Rectangle<float> (left, y - 1.0f, aRight - left, 2.0f));

    const float rightStart = aRight + static_cast<float> (4 * marginX);
    const float bRight = static_cast<float> (selectorB.getRight());
    g.setGradientFill (juce::ColourGradient (separator, rightStart, y, background, bRight, y, false));
    g.fillRect (juce::Rectangle<float> (rightStart, y - 1.0f, bRight - rightStart, 2.0f));

    const float x = aRight + static_cast<float> (toggles[sourcesPanel::slotC]->getX() - selectorA.getRight()) / 2.0f;
    const float top = static_cast<float> (toggles[sourcesPanel::slotA]->getY());
    const float bottom = static_cast<float> (knobs[sourcesPanel::slotC]->getBottom());
    const float middle = top + (bottom - top) / 2.0f;
    g.setGradientFill (juce::ColourGradient (background, x, top, separator, x, middle, false));
    g.fillRect (juce::Rectangle<float> (x - 1.0f, top, 2.0f, middle - top));
    g.setGradientFill (juce::ColourGradient (separator, x, middle, background, x, bottom, false));
    g.fillRect (juce::Rectangle<float> (x - 1.0f, middle, 2.0f, bottom - middle));

    paintEdges (g, 16);
}

} // namespace vost
