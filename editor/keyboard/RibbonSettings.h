#pragma once

// The "KEYBOARD" panel of the standalone layout's "NOTES" tab: the touch
// keyboard's scale, root note, base note, width, height, octave, snapping,
// pitch lock, automatic octave and rounding speed (global "ribbon"
// parameters), and the lock that keeps them through preset loads
// (CalveronAudioProcessor::keyboardLocked).
//
// Threads: message thread, except parameterValueChanged (any thread; the
// octave number follows through the hand-over).

#include "editor/framework/ButtonLooks.h"
#include "editor/framework/ComponentHelper.h"
#include "editor/framework/ParameterHandOver.h"

namespace vost
{

class V2CustomArrowButton;
class V2ParameterButton;
class V2ParameterKnob;
class V2ParameterRange;

class V2Ribbon : public V2ComponentHelper,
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

    V2Ribbon (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2Ribbon() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;

    LookAndFeel::V2Button lockLook;
    V2ParameterRange* scaleRange = nullptr;
    V2ParameterRange* rootNoteRange = nullptr;
    V2ParameterRange* baseNoteRange = nullptr;
    V2ParameterRange* widthRange = nullptr;
    V2ParameterRange* heightRange = nullptr;
    std::unique_ptr<juce::Label> scaleCaption, rootNoteCaption, baseNoteCaption, widthCaption, heightCaption;
    std::unique_ptr<V2CustomArrowButton> octaveDownButton;
    std::unique_ptr<V2CustomArrowButton> octaveUpButton;
    std::unique_ptr<juce::Label> octaveValueLabel;
    juce::RangedAudioParameter* octaveParameter = nullptr;
    std::unique_ptr<juce::TextButton> lockButton;
    V2ParameterButton* snapButton = nullptr;
    V2ParameterButton* pitchLockButton = nullptr;
    V2ParameterButton* autoOctaveButton = nullptr;
    V2ParameterKnob* speedKnob = nullptr;

private:
    void stepOctave (int direction);

    ParameterHandOver<AsyncCreateMessage> handOver { *this };
};

} // namespace vost
