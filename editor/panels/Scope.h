#pragma once

// The small spectrum display of the main tab. Its trace takes the bilinear
// mix of the four source colours at the sounding voices' morph position (the
// last voice in voice order decides). It runs its 30 Hz timer, and takes the
// spectrum analyser's snapshots, only while it is shown.
//
// Threads: message thread only.

#include "editor/framework/ComponentHelper.h"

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
};

} // namespace vost
