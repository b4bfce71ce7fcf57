#pragma once

// The small spectrum display of the main tab. Its trace takes the bilinear
// mix of the four source colours at the sounding voices' morph position (the
// last voice in voice order decides). It runs its 30 Hz timer while it is
// shown, and takes the spectrum analyser's snapshots only while it can be
// seen (OnScreen.h); it repaints only when the curve or its colour changed,
// and keeps the curve as pixel columns and its background as a picture
// between frames.
//
// Threads: message thread only.

#include "editor/framework/ComponentHelper.h"
#include "editor/framework/OnScreen.h"
#include "editor/panels/OscilloscopeTrace.h"
#include "plugin/SpectrumAnalyser.h"

namespace vost
{

class V2Scope : public V2ComponentHelper
{
public:
    V2Scope (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2Scope() override;

    // Shows or hides the panel; the timer runs while shown, and the trace
    // colour goes back to the background either way.
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The colour of a voice at morph position (x, y), each 0 .. 1.
    static juce::Colour traceColourAt (float x, float y);

    juce::Colour traceColour;

    static constexpr int refreshRateHz = 30;

private:
    // Takes a waiting snapshot of the analyser into the columns; true when
    // the drawn curve changes.
    bool takeSpectrum();
    // The analyser's last curve at this size into the columns; true when
    // they change.
    bool layOutCurve();

    // The four source colours traceColourAt mixes, looked up once: top
    // left, top right, bottom left, bottom right.
    std::array<juce::Colour, 4> corners;
    std::array<juce::Point<float>, SpectrumAnalyser::scopeSize> points;
    oscilloscope::TraceColumns columns, nextColumns;
    // The background gradient, drawn once per size and accent colour.
    juce::Image background;
    juce::Colour backgroundAccent;
    OnScreen onScreen;
};

} // namespace vost
