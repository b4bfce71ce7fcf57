#include "editor/panels/Scope.h"

#include "editor/framework/Colours.h"
#include "editor/framework/XYPadGeometry.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/SynthInstrument.h"
#include "synth/SynthVoiceBank.h"

namespace vost
{

V2Scope::V2Scope (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse), traceColour (getColour ("componentBackground"))
{
    setName ("Scope");
}

V2Scope::~V2Scope()
{
    stopTimer();
}

juce::Colour V2Scope::traceColourAt (float x, float y)
{
    // A top left, B top right, D bottom left, C bottom right.
    return xyPad::cornerMix (getColour ("source1"), getColour ("source2"), getColour ("source4"), getColour ("source3"),
                             x, y);
}

void V2Scope::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    if (shouldBeVisible)
        startTimerHz (refreshRateHz);
    else
        stopTimer();
    traceColour = getColour ("componentBackground");
}

void V2Scope::resized()
{
    updateLayoutMetrics();
}

void V2Scope::timerCallback()
{
    if (processor != nullptr && processor->synth != nullptr)
    {
        for (const auto* voice : processor->synth->getInstrument().getVoiceBank().getActiveVoices())
            traceColour = traceColourAt (voice->displayX.load (std::memory_order_relaxed),
                                         voice->displayY.load (std::memory_order_relaxed));
    }
    repaint();
}

void V2Scope::paint (juce::Graphics& g)
{
    paintBackground (g, getHeight());
    g.setColour (traceColour);
    if (isTimerRunning() && processor != nullptr && processor->spectrum != nullptr)
    {
        processor->spectrum->drawSpectrum (g, getWidth(), getHeight());
        if (processor->spectrum->isNextBlockReady())
            processor->spectrum->computeSpectrum();
    }
    paintEdges (g, 2);
}

} // namespace vost
