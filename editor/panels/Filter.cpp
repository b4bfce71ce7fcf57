/*
 * Builds the filter's three knobs and two switches, each bound to its parameter by id, and sets
 * them in a row with the switches stacked at its right end. Two lambdas in the constructor make
 * each control, hand it to ownedComponents and show it, so the members are plain pointers that own
 * nothing. getContentBounds reads the controls' positions and therefore means something only after
 * resized.
 */
#include "editor/panels/Filter.h"

#include "editor/framework/Colours.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "synth/modulation/ModulationSlots.h"

namespace vost
{

namespace filterPanel
{
constexpr int knobStyle = 21;
} // namespace filterPanel

V2Filter::V2Filter (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Filter");
    titleLabel = createLabel ("FILTER");
    accentColour = getColour ("source1");

    const auto knob = [this] (const char* id, int destination, const char* caption) {
        auto* made = new V2ParameterKnob (editor, processor, id, destination, filterPanel::knobStyle, caption, accentColour);
        ownedComponents.add (made);
        addAndMakeVisible (made);
        return made;
    };
    const auto toggle = [this] (const char* text, const char* name) {
        auto* made = static_cast<V2ParameterButton*> (
            createParameterButton (text, juce::String ("FLT1 ") + name, -1, accentColour, getColour ("buttonOff")));
        // Truncated like an integer switch, so only a value of at least 1 (or at most -1) starts
        // on; sending no notification keeps this from acting as a click.
        made->setToggleState (static_cast<int> (getParameterValue ("FLT1", name)) != 0, juce::dontSendNotification);
        ownedComponents.add (made);
        addAndMakeVisible (made);
        return made;
    };

    multiKnob = knob ("FLT1 mode", destinationFilterMulti, "Multi");
    bandPassButton = toggle ("BP", "bp");
    fourPoleButton = toggle ("24dB", "4pole");
    cutoffKnob = knob ("FLT1 cutoff", destinationFilterCutoff, "Cutoff");
    resonanceKnob = knob ("FLT1 res", destinationFilterResonance, "Res");
}

void V2Filter::resized()
{
    updateLayoutMetrics();
    const int k = knobSize;
    const int h = rowHeight;
    titleLabel->setBounds (marginX, marginY, layoutWidth, h);
    layoutY = titleLabel->getBottom() + 4;
    // Each control is placed from the edge of the one before, so the order of these calls matters.
    multiKnob->setBounds (marginX, layoutY, k, k);
    cutoffKnob->setBounds (multiKnob->getRight(), layoutY, k, k);
    resonanceKnob->setBounds (cutoffKnob->getRight(), layoutY, k, k);
    // Truncated to whole pixels: a row height of 15 gives 37.
    const int toggleWidth = static_cast<int> (h * 2.5);
    bandPassButton->setBounds (resonanceKnob->getRight(), layoutY, toggleWidth, h);
    fourPoleButton->setBounds (resonanceKnob->getRight(), bandPassButton->getBottom() + 2, toggleWidth, h);
}

juce::Rectangle<int> V2Filter::getContentBounds()
{
    // The origin is in the parent's coordinates, but the right and bottom edges are in the panel's
    // own, so they serve as width and height and include the left and top margins.
    return { getX(), getY(), bandPassButton->getRight(), resonanceKnob->getBottom() };
}

void V2Filter::paint (juce::Graphics& g)
{
    paintBackground (g, layoutHeight);
    paintEdges (g, 4 | 16);
}

} // namespace vost
