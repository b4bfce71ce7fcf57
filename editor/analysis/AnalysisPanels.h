#pragma once

// The two small panels of the source manager's left column, one shown at a
// time:
//   V2AnalysisRecorder  while browsing sources: "Open" (choose an audio file)
//                       and the record toggle (record the audio input; shown
//                       only while the processor has an input bus).
//   V2AnalysisSettings  while the sample editor edits a sample: the file's
//                       name, the detected note and the analysis options.
// Neither acts on the sample: each forwards every press to its listeners,
// after the button's own toggle or radio change.
//
// Threads: message thread only.

#include "editor/framework/ButtonLooks.h"
#include "editor/framework/ComponentHelper.h"

#include <memory>

namespace vost
{

class V2AnalysisRecorder : public V2ComponentHelper
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void onOpen() = 0;
        virtual void onRecord() = 0;
    };

    V2AnalysisRecorder (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2AnalysisRecorder() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // Shows the record toggle only while the processor has an input bus.
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void setAccentColour (const juce::Colour& colour) override;
    // Puts the record toggle off (no notification) when a recording ended
    // elsewhere.
    void showRecording (bool recording);

    // The record toggle is a square four rows high: its text is sized by
    // its width, so "Record" fits whole.
    struct RecordLook : LookAndFeel::V2Button
    {
        using V2Button::V2Button;
        juce::Font getTextButtonFont (juce::TextButton& button, int) override;
    };

    LookAndFeel::V2Button look;
    RecordLook recordLook;
    std::unique_ptr<juce::TextButton> openButton;
    std::unique_ptr<juce::TextButton> recordButton;
    juce::ListenerList<Listener> listeners;

private:
    bool hasInput() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2AnalysisRecorder)
};

class V2AnalysisSettings : public V2ComponentHelper
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void onFindLoop() = 0;
        virtual void onOneShot() = 0;
        virtual void onLoopForward() = 0;
        virtual void onLoopReverse() = 0;
        virtual void onZeroSnap() = 0;
        virtual void onCrop() = 0;
        virtual void onNormalize() = 0;
        virtual void onAutoPitch() = 0;
    };

    V2AnalysisSettings (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2AnalysisSettings() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // The name's base name, or "No Audio File Opened" for an empty name; the
    // note goes back to "-".
    void setFileName (const juce::String& name);
    // "-" for a negative note, else its name ("A3").
    void setDetectedNote (int note);
    // 0 One Shot, 1 Loop Fwd, 2 Loop Rev; no notification.
    void setLoopMode (int mode);
    void setNormalize (bool on);

    // Every change of visibility resets the options (Loop Rev, Zero Snap and
    // Auto Pitch on, the others off) without notification.
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void setAccentColour (const juce::Colour& colour) override;

    LookAndFeel::V2Button look;
    juce::Label fileNameLabel;
    juce::TextButton findLoopButton { "Find Loop" };
    juce::TextButton oneShotButton { "One Shot" };
    juce::TextButton loopForwardButton { "Loop Fwd" };
    juce::TextButton loopReverseButton { "Loop Rev" };
    juce::TextButton zeroSnapButton { "Zero Snap" };
    juce::TextButton cropButton { "Crop" };
    juce::TextButton normalizeButton { "Normalize" };
    juce::TextButton autoPitchButton { "Auto Pitch" };
    juce::Label noteLabel;
    juce::ListenerList<Listener> listeners;

private:
    void resetOptions();
    juce::Button* buttons[8];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2AnalysisSettings)
};

} // namespace vost
