#pragma once

// The "SOURCES" panel: per source a letter toggle ("modelN_solo"), the
// source selector ("modelN"), a "Vol" knob ("modelN_amp") and a small
// oscilloscope of the sounding voice weighted by that source's share of the
// morph. The letters grey out when "morph linear" leaves sources out. In the
// standalone layout with the touch keyboard it also carries the keyboard's
// octave selector.
//
// Slots follow the model parameters: "model1" A (source1), "model2" D
// (source4), "model3" B (source2), "model4" C (source3); A and B sit on top,
// D and C below.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/framework/ArrowButton.h"
#include "editor/framework/ComponentHelper.h"
#include "editor/framework/OnScreen.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/SourcesRange.h"
#include "editor/panels/OscilloscopeTrace.h"

#include <array>
#include <memory>

namespace vost
{

class V2ParameterButton;
class V2ParameterKnob;

// One trace of a source's share of the sounding voice. The sources panel
// refills its ring 30 times a second while it can be seen (OnScreen.h) and
// a voice sounds, or once to silence after the last, and calls refresh,
// which repaints only when the drawn trace changes; the trace is kept as
// pixel columns between frames (oscilloscope::traceColumns). It is opaque:
// it draws the panel's background behind it from a picture taken once per
// position and look, so a new frame never repaints the panel's gradient.
class Oscilloscope : public juce::Component
{
public:
    explicit Oscilloscope (juce::Colour traceColour);

    void paint (juce::Graphics&) override;
    void resized() override;
    // The trace of the ring as it stands now; repaints when it differs from
    // the one drawn.
    void refresh();

    oscilloscope::Ring ring;
    juce::Colour traceColour;

private:
    oscilloscope::TracePoints points;
    oscilloscope::TraceColumns columns, nextColumns;
    juce::Image background;
    juce::Rectangle<int> backgroundArea;   // where in the panel the picture was taken
    juce::Colour backgroundAccent;         // with the panel's accent colour of then
};

class V2Sources : public V2ComponentHelper,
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

    // The octave controls exist when the editor shows the standalone layout.
    V2Sources (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    // The same with the octave controls chosen by the caller (tests).
    V2Sources (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, bool withOctaveControls);
    ~V2Sources() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    juce::Rectangle<int> getContentBounds() override;
    void timerCallback() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;

    void addSourcesRangeListener (V2SourcesRange::Listener*);
    // The panel's own drawing (no child) within an area of it, as a picture.
    juce::Image backgroundBehind (juce::Rectangle<int> area);
    void removeSourcesRangeListener (V2SourcesRange::Listener*);

    static constexpr int numSlots = 4;
    static constexpr int refreshRateHz = 30;

    // In slot order ("model1" .. "model4").
    std::array<V2ParameterButton*, numSlots> toggles {};
    std::array<std::unique_ptr<V2SourcesRange>, numSlots> selectors;
    std::array<V2ParameterKnob*, numSlots> knobs {};
    // Standalone layout only.
    std::unique_ptr<V2CustomArrowButton> octaveDown, octaveUp;
    std::unique_ptr<juce::Label> octaveLabel;
    // In letter order A, B, C, D.
    std::array<std::unique_ptr<Oscilloscope>, numSlots> oscilloscopes;

private:
    void stepOctave (int direction);

    juce::RangedAudioParameter* octaveParameter = nullptr;
    juce::RangedAudioParameter* morphLinear = nullptr;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };
    OnScreen onScreen;
    bool ringsSilent = false;   // the last refill found no voice
};

} // namespace vost
