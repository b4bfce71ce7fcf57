#pragma once

// V2AnalysisEditor, the sample editor: turns a sampled sound into a new user
// source. It shows the loaded sample as a waveform with four markers (sample
// start and end, loop start and end) that drag with undo, zooms and scrolls,
// plays the sample while the waveform is pressed, re-encodes after every
// change, finds loops, crops, and records the audio input.
//
// Workers: every encoding ("EncodingThread") and loop search
// ("FindLoopThread") runs on its own snapshot of the record and settings,
// tagged with a run number; a result whose run is not the latest is dropped.
// Encodings are started through one asynchronous request, so the changes
// made in one message (a load and the settings restored after it, a found
// loop and its loop mode) go into one run. Closing never waits for a worker:
// it is told to stop and retired (AnalysisWorker).
//
// The record: owned here; the preview player reads it on the audio thread,
// so it is handed over and withdrawn under the processor's callback lock,
// and withdrawn before it is replaced or freed. Undo records reach the
// editor only through SafePointers.
//
// Threads: message thread only (workers as above).

#include "editor/analysis/AnalysisPanels.h"
#include "editor/analysis/AnalysisWorker.h"
#include "editor/analysis/LoopFinder.h"
#include "editor/analysis/ProcessingDialog.h"
#include "editor/framework/AlertDialog.h"
#include "editor/framework/ComponentHelper.h"
#include "engine/encoder/encode_wav_set.h"
#include "plugin/SampleRecord.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace vost
{

class V2AnalysisEditor : public V2ComponentHelper,
                         public juce::ChangeListener,
                         public juce::Slider::Listener,
                         public V2AnalysisSettings::Listener,
                         private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void sampleNameChanged (const juce::String& name) = 0;
        virtual void audioFileChosen() = 0;
        virtual void loopFound() = 0;
        // sourcePath "/sources/<name>"; midiNote the detected note, 69
        // without auto pitch, -1 when detection failed. Only for a source
        // that was written.
        virtual void sourceEncoded (const juce::String& sourcePath, int midiNote) = 0;
        virtual void sourceNameCancelled() = 0;
        // The recording reached its 30 s: the listener ends it as it ends a
        // recording the user stops (stopRecording among the rest), so the
        // panels end in the same state. Unheard, the editor stops it itself.
        virtual void recordingTimeUp() {}
    };

    enum Marker
    {
        sampleStartMarker = 0,
        sampleEndMarker,
        loopStartMarker,
        loopEndMarker,
        noMarker = -1
    };

    // The longest recording, milliseconds.
    static constexpr int maxRecordingMs = 30000;

    V2AnalysisEditor (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2AnalysisEditor() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // ---- Setters of the source manager (positions truncated) -------------------
    void setSampleName (const juce::String& name);
    void setNormalize (bool on) { normalise = on; }
    void setSampleStart (double position);
    void setSampleEnd (double position);
    void setLoopStart (double position);
    void setLoopEnd (double position);
    void setLoopMode (int mode);
    void setNormalisationLevel (float level) { normalisationLevel = level; }

    // ---- Loading ---------------------------------------------------------------
    // The chooser ("Audio Files", the Music folder, the formats' patterns).
    void openFile();
    // Reads the file and makes it the sample, then encodes. False (with
    // "Failed to load" shown) when it cannot be read.
    bool openAudio (const juce::URL& url);
    // The same, but asks first when the sample would replace a user source
    // of the same name (the chooser's result and dropped files).
    void openAudioAskingFirst (const juce::URL& url);
    // Installs a copy of the record (null clears the sample).
    void setSample (const SampleRecord* record);
    const SampleRecord* getSample() const noexcept { return record.get(); }

    // ---- Encoding ---------------------------------------------------------------
    // Requests an encoding of the current record; the changes made before the
    // message loop runs again go into the same run.
    void startEncoding();
    bool isEncoding() const;
    int getEncodingRun() const noexcept { return encodingRun; }

    // ---- Recording ------------------------------------------------------------
    void startRecording();
    void stopRecording();
    bool isRecording() const;
    juce::File getRecordingFile() const { return recordingFile; }

    void stopPreview();

    // ---- Settings panel -------------------------------------------------------
    void onFindLoop() override;
    void onOneShot() override;
    void onLoopForward() override;
    void onLoopReverse() override;
    void onZeroSnap() override { zeroSnap = ! zeroSnap; }
    void onCrop() override;
    void onNormalize() override;
    void onAutoPitch() override;

    // ---- Component --------------------------------------------------------------
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scale) override;
    void setVisible (bool) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void setAccentColour (const juce::Colour&) override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // ---- Geometry (editor coordinates) ----------------------------------------
    int getMarkerPosition (int marker) const;
    float markerX (int position) const;
    int positionAtX (float x) const;
    // Where a marker is drawn: the left edge of its one-pixel line, and its
    // handle. A press within 16 pixels of the line, or anywhere on the
    // handle, grabs the marker (hitTest: the first of start, end, loop
    // start, loop end).
    float markerLineX (int marker) const;
    juce::Rectangle<float> markerHandle (int marker) const;
    int hitTest (juce::Point<float> point) const;
    juce::Range<double> getViewWindow() const { return { viewStart, viewEnd }; }

    // State the panel and the tests read.
    bool zeroSnap = true;
    bool normalise = false;
    bool autoPitch = true;
    int detectedNote = 69;
    float normalisationLevel = 0.0f;
    double verticalZoom = 0.03;
    juce::Slider zoomSlider;
    juce::Slider verticalZoomSlider;
    LoopFinder loopFinder;
    std::vector<LoopFinder::Candidate> loopCandidates;
    int loopStartPercent = 20, loopEndPercent = 80;

    V2ProcessingDialogComponent progressBox;
    V2AlertDialog messageBox;   // errors and confirmations
    V2AlertDialog nameBox;      // the recording's source name
    juce::AudioVisualiserComponent liveDisplay { 1 };
    juce::Component waveformArea;
    juce::Component playLine;

    // The last encoding's outcome (for the tests and the status).
    Prism::EncodeResult lastEncodeResult;
    juce::int64 lastRecordingDropped = 0;

private:
    struct EncodingOutcome;
    struct LoopOutcome;

    void handleAsyncUpdate() override;
    // After a recording that could not start or be saved: shows message and
    // tells the listeners there is nothing to name.
    void reportNoRecording (const juce::String& message);
    void launchEncoding();
    void encodingFinished (const EncodingOutcome&);
    void loopsFound (const LoopOutcome&);
    void applyLoopPoints (int start, int end, bool found);
    void applyMarker (int marker, int position);
    void moveMarker (int marker, int position);
    void withdrawPreview();
    void showPreview (bool on);
    void deleteOwnRecording();
    void loadNamedRecording (const juce::String& name);
    void askBeforeReplacing (const juce::String& sourceName, std::function<void()> go);
    void showError (const juce::String& message);
    juce::String baseName() const;
    double lengthSeconds() const;

    std::unique_ptr<SampleRecord> record;
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache thumbnailCache { 10 };
    juce::AudioThumbnail thumbnail { 1, formats, thumbnailCache };
    double sampleRate = 44100.0;
    int positions[4] = { 0, 0, 0, 0 };
    int positionsAtPress[4] = { 0, 0, 0, 0 };
    bool dragged[4] = { false, false, false, false };
    double viewStart = 0.0, viewEnd = 0.0;
    float pressX = 0.0f;
    double viewStartAtPress = 0.0;
    bool previewing = false;

    std::unique_ptr<AnalysisWorker> encodingThread;
    std::unique_ptr<AnalysisWorker> loopThread;
    int encodingRun = 0;
    int loopRun = 0;
    bool encodingPending = false;

    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File recordingFile;     // a recording this editor made; deleted only by it
    bool recordingNamed = false;  // named and read: its encoding may delete it
    int recordingMs = 0;
    bool recording = false;

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2AnalysisEditor)
};

} // namespace vost
