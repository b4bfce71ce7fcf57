#pragma once

// A labelled empty frame that paints like a panel (background, frame, its
// name in the middle). Every page of the layouts is a real panel now; no
// layout uses it.

#include "editor/framework/ComponentHelper.h"

namespace vost
{

class V2PlaceholderPanel : public V2ComponentHelper
{
public:
    V2PlaceholderPanel (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor,
                        const juce::String& name);

    void paint (juce::Graphics&) override;
    void resized() override;
};

// The plain frame of the tab buttons: opaque, filled with
// "componentBackground".
class V2SimplePanel : public juce::Component
{
public:
    V2SimplePanel();
    void paint (juce::Graphics&) override;
};

} // namespace vost
