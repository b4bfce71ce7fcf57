#pragma once

// What the four effect panels (distortion, chorus, delay, reverb) share: the
// hand-over of the few parameters each drawing follows, parameter-bound
// knobs and toggles, and the drag on the panel's free area that edits two
// parameters at once (one undo step, one change gesture per parameter).
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/framework/ComponentHelper.h"
#include "editor/framework/ParameterHandOver.h"

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vost
{

class V2ParameterButton;
class V2ParameterKnob;

class V2EffectPanel : public V2ComponentHelper,
                      public juce::AudioProcessorParameter::Listener,
                      public juce::MessageListener
{
public:
    V2EffectPanel (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    // Leaves every parameter the panel follows.
    ~V2EffectPanel() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    // While the panel has its editor: a change of a followed parameter goes
    // to parameterChanged, then the panel repaints. Other messages are
    // ignored.
    void handleMessage (const juce::Message&) override;

    // The parameter with this id (it must exist).
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;

    // A value drawn from a parameter: normalised, and in its own units.
    static float normalised (const juce::RangedAudioParameter* parameter);
    static float plain (const juce::RangedAudioParameter* parameter);

protected:
    // A followed parameter changed (message thread, before the repaint).
    virtual void parameterChanged (int /*parameterIndex*/, float /*newValue*/) {}

    // Watches the parameter and listens to it until the panel is destroyed.
    juce::RangedAudioParameter* follow (const juce::String& id);

    // A visible knob (owned by the panel) in the accent colour.
    V2ParameterKnob* makeKnob (const juce::String& id, int destination, int style, const juce::String& caption);
    // A visible toggle (owned by the panel) bound to an on/off parameter: on
    // in onColour, off in "buttonOff", starting on when the parameter's value
    // truncated is not 0.
    V2ParameterButton* makeToggle (const juce::String& text, const juce::String& id, juce::Colour onColour);

    // The drag on the free area. beginDrag remembers the press point and the
    // parameters' values, begins a new undo transaction and a change gesture
    // on each; endDrag ends the gestures.
    void beginDrag (const juce::MouseEvent& event, std::initializer_list<juce::RangedAudioParameter*> parameters);
    void endDrag();
    // True when the pointer moved since the last drag event; remembers the
    // position either way.
    bool dragMoved (const juce::MouseEvent& event);
    // The parameter's normalised value when the drag began.
    float valueAtPress (const juce::RangedAudioParameter* parameter) const;
    // Writes the normalised value, clamped to 0..1, notifying the host.
    static void setNormalised (juce::RangedAudioParameter* parameter, double value);
    // Moves the parameter from its value at the press by offset (normalised).
    void setFromPress (juce::RangedAudioParameter* parameter, double offset);

    juce::Point<float> pressPosition;
    juce::Point<float> lastDragPosition;

private:
    static constexpr size_t maximumDragged = 5;

    std::vector<juce::RangedAudioParameter*> followed;
    std::array<std::pair<juce::RangedAudioParameter*, float>, maximumDragged> dragged {};
    size_t numDragged = 0;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };
};

} // namespace vost
