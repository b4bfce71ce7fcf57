/*
 * Holds the modulation matrix, which fills the whole panel, and paints the background beneath it
 * and the edges above it.
 */
#include "editor/framework/BottomPanel.h"

#include "editor/curves/ModMatrix.h"
#include "editor/framework/Colours.h"

namespace vost
{

V2BottomPanel::V2BottomPanel (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Bottom panel");
    matrix = std::make_unique<V2ModMatrix> (editor, processor);
    addAndMakeVisible (*matrix);
}

// The matrix goes before the panel base.
V2BottomPanel::~V2BottomPanel() = default;

void V2BottomPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

void V2BottomPanel::paintOverChildren (juce::Graphics& g)
{
    // The matrix covers the full area, so edges drawn in paint would be hidden beneath it.
    paintEdges (g, 4 | 16);
}

void V2BottomPanel::resized()
{
    updateLayoutMetrics();
    // Set before setBounds, which runs the matrix's own resized at once when its size changes.
    matrix->referenceHeight = referenceHeight;
    matrix->setBounds (0, 0, layoutWidth, layoutHeight);
}

} // namespace vost
