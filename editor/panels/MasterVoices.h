#pragma once

// Two small panels of the main tab.
//   V2Master ("MASTER"): output level, pan, coarse and fine tuning.
//   V2Voices ("VOICES"): poly or mono play, MIDI or MPE input, legato for
//   all four envelopes (shown in mono play only), glide time with its switch,
//   and the pitch-bend ranges (down and up in MIDI mode; one shared range,
//   captioned "Bend", in MPE mode).
//
// Threads: message thread, except V2Voices::parameterValueChanged (any
// thread; it only records the change, see ParameterHandOver.h).

#include "editor/framework/ComponentHelper.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/ParameterRange.h"

#include <array>
#include <memory>

namespace vost
{

class V2ParameterButton;
class V2ParameterKnob;

class V2Master : public V2ComponentHelper
{
public:
    V2Master (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Level, pan, coarse, fine.
    std::array<V2ParameterKnob*, 4> knobs {};
};

class V2Voices : public V2ComponentHelper,
                 public juce::AudioProcessorParameter::Listener,
                 public juce::MessageListener
{
public:
    struct AsyncCreateMessage : juce::Message
    {
        AsyncCreateMessage (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    V2Voices (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2Voices() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    juce::Rectangle<int> getContentBounds() override;
    // The legato toggle also writes "EG2 legato" .. "EG4 legato".
    void buttonClicked (juce::Button*) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;

    V2ParameterButton* polyButton = nullptr;
    V2ParameterButton* monoButton = nullptr;
    V2ParameterButton* legatoButton = nullptr;
    V2ParameterKnob* glideKnob = nullptr;
    V2ParameterButton* midiButton = nullptr;
    V2ParameterButton* mpeButton = nullptr;
    V2ParameterButton* glideButton = nullptr;
    std::unique_ptr<juce::Label> downCaption, upCaption;
    std::unique_ptr<V2ParameterRange> bendUp, bendDown;

private:
    juce::RangedAudioParameter* polyphony = nullptr;
    juce::RangedAudioParameter* midiMode = nullptr;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };
};

} // namespace vost
