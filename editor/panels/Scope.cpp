#include "editor/panels/Scope.h"

#include "editor/framework/Colours.h"
#include "editor/framework/XYPad.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

V2Scope::V2Scope (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      traceColour (getColour ("componentBackground")),
      corners { getColour ("source1"), getColour ("source2"), getColour ("source4"), getColour ("source3") }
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
    layOutCurve();
}

bool V2Scope::takeSpectrum()
{
    auto* spectrum = processor != nullptr ? processor->spectrum.get() : nullptr;
    if (spectrum == nullptr || ! spectrum->isNextBlockReady())
        return false;
    spectrum->computeSpectrum();
    return layOutCurve();
}

bool V2Scope::layOutCurve()
{
    if (processor == nullptr || processor->spectrum == nullptr)
        return false;
    const auto& data = processor->spectrum->getScopeData();
    const int width = getWidth(), height = getHeight();
    constexpr int n = SpectrumAnalyser::scopeSize;
    for (int i = 0; i < n; ++i)
        points[static_cast<std::size_t> (i)] = { static_cast<float> ((i * width) / (n - 1)),
                                                 static_cast<float> (height) - data[static_cast<std::size_t> (i)] * static_cast<float> (height) };
    oscilloscope::traceColumns (points.data(), n, 1.0f, nextColumns);
    oscilloscope::dropColumnsFrom (width, nextColumns);
    if (nextColumns == columns)
        return false;
    std::swap (columns, nextColumns);
    return true;
}

void V2Scope::timerCallback()
{
    // Nothing to take while nobody can see the curve: on a hidden tab, under
    // the browser, or in a minimised window.
    if (! onScreen.canBeSeen (*this))
        return;
    const auto colour = traceColour;
    if (processor != nullptr)
        if (const auto position = xyPad::heardMorphPosition (*processor))
            traceColour = xyPad::cornerMix (corners[0], corners[1], corners[2], corners[3], position->x, position->y);
    // Outside the old and the new trace the picture stays the background
    // (after a change nextColumns holds the trace drawn before).
    if (takeSpectrum() || traceColour != colour)
        repaint (oscilloscope::changedArea (nextColumns, columns));
}

void V2Scope::paint (juce::Graphics& g)
{
    if (background.getWidth() != getWidth() || background.getHeight() != getHeight() || backgroundAccent != accentColour)
    {
        background = juce::Image (juce::Image::RGB, std::max (1, getWidth()), std::max (1, getHeight()), false);
        backgroundAccent = accentColour;
        juce::Graphics picture (background);
        paintBackground (picture, getHeight());
    }
    g.drawImageAt (background, 0, 0);
    if (isTimerRunning())
    {
        // A snapshot waiting since the last tick shows at once, when the
        // whole curve is drawn: a repaint of a part only keeps to the curve
        // it was asked for.
        if (g.getClipBounds().contains (getLocalBounds()))
            takeSpectrum();
        g.setColour (traceColour);
        oscilloscope::fillColumns (g, columns);
    }
    paintEdges (g, 2);
}

} // namespace vost
