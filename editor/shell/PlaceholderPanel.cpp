/*
 * Paints two plain panels: one frames and centres the component name given to its constructor, the
 * other fills its area with a single colour.
 */
#include "editor/shell/PlaceholderPanel.h"

#include "editor/framework/Colours.h"

namespace vost
{

V2PlaceholderPanel::V2PlaceholderPanel (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse,
                                        const juce::String& name)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName (name);
}

void V2PlaceholderPanel::resized()
{
    updateLayoutMetrics();
}

void V2PlaceholderPanel::paint (juce::Graphics& g)
{
    paintBackground (g, layoutHeight);
    g.setColour (getColour ("separator"));
    g.drawRect (getLocalBounds().reduced (2), 1);
    // A fifth of the height, kept within 14 to 20: height 50 gives 14, 80 gives 16.
    const auto height = juce::jlimit (14.0f, 20.0f, static_cast<float> (getHeight()) * 0.2f);
    g.setColour (getColour ("textGrey"));
    g.setFont (LookAndFeel::embeddedFont (height));
    g.drawFittedText (getName(), getLocalBounds().reduced (6), juce::Justification::centred, 2, 0.8f);
}

V2SimplePanel::V2SimplePanel()
{
    // Opaque tells JUCE to skip what lies behind, so paint must cover every pixel.
    setOpaque (true);
}

void V2SimplePanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

} // namespace vost
