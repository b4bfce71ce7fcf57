#pragma once

// A text button whose toggle state mirrors one parameter: a plain toggle for
// an on/off parameter (radio value -1), or one button of a radio group that
// stands for the choice value n (radio value n). The panel base makes it and
// writes the parameter on a click; the button only follows the parameter:
// automation, preset loads and changes made elsewhere reach its toggle state
// on the message thread (ParameterHandOver.h), without a click notification.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change).

#include "editor/framework/ButtonLooks.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/PresetLoadListener.h"

class CalveronAudioProcessorEditor;

namespace vost
{

class V2ParameterButton : public juce::TextButton,
                          public juce::AudioProcessorParameter::Listener,
                          public juce::MessageListener,
                          public PresetLoadListener
{
public:
    struct AsyncCreateMessage : juce::Message
    {
        AsyncCreateMessage (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    V2ParameterButton (CalveronAudioProcessorEditor* editor, const juce::String& parameterId,
                       juce::AudioProcessorValueTreeState* tree, int radioValue,
                       const juce::Colour& onColour, const juce::Colour& offColour);
    ~V2ParameterButton() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    // After a preset was applied: posts the parameter's value, so the state
    // follows one message later.
    void presetLoaded() override;
    void handleMessage (const juce::Message&) override;

    int getRadioValue() const noexcept { return radioValue; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    CalveronAudioProcessorEditor* const editor;
    LookAndFeel::V2Button look;
    const juce::String parameterId;

private:
    juce::AudioProcessorValueTreeState* const tree;
    juce::RangedAudioParameter* parameter = nullptr;
    const int radioValue;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ParameterButton)
};

} // namespace vost
