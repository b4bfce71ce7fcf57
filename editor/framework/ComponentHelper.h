#pragma once

// The base class of every editor panel: the editor and processor it belongs
// to, an accent colour, three label looks in the scheme's text colours, owned
// children, layout metrics recomputed on every resize, helpers that make
// parameter-bound buttons and labels and read and write parameters by id, the
// standard background and edge lines.
//
// Parameter changes reach a panel as a small message (AsyncCreateMessage),
// handed over by a ParameterHandOver (ParameterHandOver.h): at once on the
// message thread, later from any other thread.
//
// Threads: message thread, except parameter listeners' parameterValueChanged.

#include "editor/framework/LabelLooks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class CalveronAudioProcessor;
class CalveronAudioProcessorEditor;

namespace vost
{

class V2ComponentHelper : public juce::Component,
                          public juce::Button::Listener,
                          public juce::Timer
{
public:
    // A parameter change handed to the message thread.
    struct AsyncCreateMessage : juce::Message
    {
        AsyncCreateMessage (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    V2ComponentHelper (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2ComponentHelper() override;

    // The rectangle the panel's content occupies; the local bounds unless a
    // panel's content is smaller than its area.
    virtual juce::Rectangle<int> getContentBounds();
    virtual void setAccentColour (const juce::Colour& colour);
    // Writes a parameter button's value to its parameter; other buttons are
    // ignored.
    void buttonClicked (juce::Button*) override;
    void timerCallback() override {}

    // A new parameter button (owned by the caller) with the panel as its
    // click listener. Radio value -1 makes a toggle that starts on when the
    // parameter exists and is above 0.
    juce::Component* createParameterButton (const juce::String& text, const juce::String& parameterId, int radioValue,
                                            const juce::Colour& onColour, const juce::Colour& offColour);

    // The value, in its own units, of the parameter "<prefix> <name>" (or
    // "<name>" for an empty prefix); the id must exist.
    float getParameterValue (const juce::String& prefix, const juce::String& name);
    // Sets that parameter to a value in its own units, notifying the host.
    void setParameterValue (const juce::String& prefix, const juce::String& name, float value);

    // Labels: grey, dark, and (owned by the caller) a centred text label.
    std::unique_ptr<juce::Label> createLabel (const juce::String& text, juce::Component* parent = nullptr);
    std::unique_ptr<juce::Label> createDarkLabel (const juce::String& text, juce::Component* parent = nullptr);
    juce::Label* createTextLabel (const juce::String& text);

    // Connected-edge flags: 1 left, 2 right, 4 top, 8 bottom.
    void setupRadioButton (juce::Button& button, int radioGroupId, bool on, int connectedEdges);

    // The panel background: a gradient from the accent colour down to
    // gradientEndY over "componentBackground".
    void paintBackground (juce::Graphics& g, int gradientEndY);
    // Black lines 2 px thick: 2 top, 4 bottom, 8 left, 16 right.
    void paintEdges (juce::Graphics& g, int edges);

    // First step of every panel's resized.
    void updateLayoutMetrics();

    // The value a range maps a normalised value to, without snapping.
    static float convertFrom0to1 (const juce::NormalisableRange<float>& range, float proportion);
    // The normalised value of a real value, without snapping.
    static float convertTo0to1 (const juce::NormalisableRange<float>& range, float value);

    juce::Colour accentColour { juce::Colours::cyan };
    CalveronAudioProcessorEditor* editor;
    CalveronAudioProcessor* processor;
    LookAndFeel::V2Label labelLook;
    LookAndFeel::V2Label greyLabelLook;
    LookAndFeel::V2Label darkLabelLook;
    juce::OwnedArray<juce::Component> ownedComponents;
    std::unique_ptr<juce::Label> titleLabel;

    int layoutX = 0;
    int layoutY = 0;
    int layoutWidth = 0;
    int layoutHeight = 0;
    int marginX = 0;
    int marginY = 0;
    int knobSize = 0;
    int rowHeight = 0;
    int referenceHeight = 0;

private:
    juce::AudioProcessorValueTreeState* tree() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ComponentHelper)
};

} // namespace vost
