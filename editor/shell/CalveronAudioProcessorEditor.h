#pragma once

// The instrument's editor: a thin shell around one root component that holds
// every panel. It builds the colour scheme, logs the version, chooses the
// root (the standalone layout with the touch keyboard, or the plug-in
// layout), keeps one fixed internal size of 1150 x 740 that it draws scaled
// to its own width, resizes within limits at that aspect ratio, keeps the
// root hidden until the factory-content installer reports, keeps two view
// settings in a settings file, hands the MIDI the processor played to its
// listeners 60 times a second, handles the undo and redo keys and greys
// itself out while a preset loads.
//
// Threads: message thread, except where a function says otherwise.

#include "editor/framework/PresetLoadListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class CalveronAudioProcessor;

class CalveronAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public vost::PresetLoadListener,
                                     public juce::Timer,
                                     public juce::MessageListener
{
public:
    // What panels hear from the editor.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The messages the processor handled since the last tick (60 Hz),
        // also when there were none.
        virtual void midiMessagesReceived (const std::vector<juce::MidiMessage>&) {}
        virtual void modulationDisplayChanged (bool /*highlight*/, int /*destination*/,
                                               const juce::String& /*colourKey*/, bool /*modulated*/) {}
        virtual void showBlobbyChanged (bool) {}
    };

    // The root's own coordinate space.
    static juce::Rectangle<int> designBounds;
    static constexpr int designWidth = 1150;
    static constexpr int designHeight = 740;

    explicit CalveronAudioProcessorEditor (CalveronAudioProcessor&);
    ~CalveronAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Ctrl-Z undoes, shift-Ctrl-Z redoes (consumed even with nothing to do).
    bool keyPressed (const juce::KeyPress&) override;

    // The content manager's notifications: the editor is disabled while a
    // preset document is applied. Called on another thread they do nothing.
    void presetLoadStarted() override;
    void presetLoaded() override;

    // The installer's completion message (InstallerThread.h).
    void handleMessage (const juce::Message&) override;
    void timerCallback() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    void setShowBlobby (bool);
    bool getShowBlobby();
    bool setShowBigView (bool);
    bool getShowBigView();

    bool canUndo() const;
    bool canRedo() const;
    bool isStandalone() const noexcept { return standalone; }

    // A file handed to the program (the standalone program's command line),
    // by its extension, ignoring case, after the sound is reset: presets and
    // banks are imported and, in the standalone layout, the preset browser
    // opens; curves are imported; ".mp3" loops are copied into the loops
    // folder when they decode; set files and other audio files open in the
    // source manager (standalone layout only). Anything else is ignored.
    // Failures go to the log.
    void importFile (const juce::URL& file);
    // The files named on the standalone program's command line (arguments
    // that are not options), each imported once per process.
    static juce::Array<juce::File> commandLineFiles (const juce::StringArray& arguments);
    // Attaches or detaches the touch keyboard's rendering (standalone layout).
    void setKeyboardRenderingActive (bool active);
    void resetProcessor();

    // The standalone layout is chosen in the standalone program unless it was
    // started with "--no-keyboard".
    static bool choosesStandaloneLayout (bool isStandaloneApp, const juce::StringArray& commandLine);

    // The settings file: "tevarind2.props" beside the log.
    static juce::PropertiesFile::Options settingsOptions();

    CalveronAudioProcessor* getProcessor() const noexcept { return processor; }
    juce::Component* getMainComponent() const noexcept { return mainComponent.get(); }
    juce::Thread* getInstallerThread() const noexcept { return installerThread.get(); }
    const juce::ComponentBoundsConstrainer& getConstrainer() const noexcept { return constrainer; }

    juce::ApplicationProperties settings;
    juce::ListenerList<Listener> listeners;

private:
    void logVersion();
    void createMainComponent();

    CalveronAudioProcessor* processor;
    std::unique_ptr<juce::Component> mainComponent;
    std::unique_ptr<juce::Thread> installerThread;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizableCorner;
    bool standalone = false;
    std::vector<juce::MidiMessage> tickMessages;   // what timerCallback hands on

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalveronAudioProcessorEditor)
};
