#pragma once

// The rotary control of every panel: a knob bound to one parameter, with a
// label under it that shows a caption, shows the value text for a second
// after each change and takes a typed value. A knob that stands for a
// modulation destination also shows a modulation ring while an enabled
// route targets that destination.
//
// The ring: whether it shows is the matrix's mark (ModulationMarks.h),
// taken from the processor's matrix when the knob is built and from the
// matrix editor's modulationDisplayChanged afterwards. Its amount is the
// intensity of the selected row's slot ("MM0" .. "MM4") that names the
// knob's destination; the knob watches the fifteen slot parameters for it,
// and they set only the amount.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/framework/KnobLook.h"
#include "editor/framework/LabelLooks.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"

#include <array>
#include <memory>

namespace vost
{

class V2Slider : public juce::Slider
{
public:
    V2Slider() = default;
};

class V2ParameterKnob : public juce::Component,
                        public juce::Slider::Listener,
                        public juce::Label::Listener,
                        public juce::AudioProcessorParameter::Listener,
                        public juce::MessageListener,
                        public CalveronAudioProcessorEditor::Listener,
                        public juce::MultiTimer
{
public:
    struct AsyncCreateMessage : juce::Message
    {
        AsyncCreateMessage (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void knobDragStarted (V2ParameterKnob*) {}
        virtual void knobValueChanged (V2ParameterKnob*) {}
        virtual void knobDragEnded (V2ParameterKnob*) {}
    };

    // The parameter id must name a parameter of the processor's tree.
    // destination 0 ("None") shows no modulation; an empty caption shows the
    // parameter's name.
    V2ParameterKnob (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor,
                     const juce::String& parameterId, int destination, int styleFlags, const juce::String& caption,
                     const juce::Colour& colour);
    ~V2ParameterKnob() override;

    void setValueAvailable (bool available);
    void refreshValueText();
    void setName (const juce::String& newName) override;
    void resized() override;

    void setValue (double value, juce::NotificationType notification);
    double getValue() const;
    double getMinimum() const;
    double getMaximum() const;
    double getInterval() const;

    void addListener (Listener*);
    void removeListener (Listener*);

    // The value text of a normalised value ("13%", "-6.00 dB", "n / a").
    juce::String getValueText (float normalisedValue) const;
    juce::String getValueTextForEditing (float normalisedValue) const;

    // Whether the modulation ring is drawn, and the amount it shows.
    bool showsModulationRing() const noexcept;
    float getModulationAmount() const noexcept { return sliderLook.modulationAmount; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void handleMessage (const juce::Message&) override;
    void modulationDisplayChanged (bool highlight, int destination, const juce::String& colourKey,
                                   bool modulated) override;
    void timerCallback (int timerId) override;

    juce::Slider& getSlider() noexcept { return *slider; }
    juce::Label& getValueLabel() noexcept { return *valueLabel; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    const juce::String& getCaption() const noexcept { return caption; }
    int getDestination() const noexcept { return destination; }

    const juce::String parameterId;

private:
    static constexpr int valueTextTimer = 1;
    static constexpr int valueTextMilliseconds = 1000;
    static constexpr int slots = 5;

    void createValueLabel();
    void showCaption();
    void updateAmountFromSlots();

    const int destination;
    juce::RangedAudioParameter* parameter = nullptr;
    CalveronAudioProcessorEditor* editor;
    CalveronAudioProcessor* processor;
    std::array<juce::RangedAudioParameter*, slots> enableParameters {};
    std::array<juce::RangedAudioParameter*, slots> destinationParameters {};
    std::array<juce::RangedAudioParameter*, slots> intensityParameters {};
    LookAndFeel::V2LabelBasic labelLook;
    LookAndFeel::V2LFSlider sliderLook;
    std::unique_ptr<V2Slider> slider;
    std::unique_ptr<juce::Label> valueLabel;
    juce::String caption;
    bool valueAvailable = true;
    juce::Colour colour;
    juce::ListenerList<Listener> listeners;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ParameterKnob)
};

} // namespace vost
