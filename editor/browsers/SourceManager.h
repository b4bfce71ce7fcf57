#pragma once

// The overlay in which the musician chooses, imports, edits and creates the
// four sources. The roots build it hidden and show it for one slot when the
// slot's name in the sources panel is clicked (showForModel). Two modes:
//   browsing: the source picker, the recorder strip ("Open") and the slot
//   buttons "A" "B" "C" "D", which switch the slot being edited;
//   editing: the sample-analysis editor and its settings panel.
// "Close" goes back from editing to browsing, and from browsing hides the
// overlay. Every child wears the colour of the slot being edited ("source1",
// "source2", "source3", "source4" for A, B, C, D). Audio files dropped on it
// (any extension JUCE's basic formats read, in any case) open in the sample
// editor.
//
// The recorder strip, the settings panel and the sample editor are
// recorderStrip, settingsPanel and sampleEditor; recorder(), settings() and
// analysisEditor() give them with their own types. Opening a user source for
// editing builds the sample editor's record from the samples kept in the set
// file, in memory (no copy of it is written to the Music folder).
//
// Threads: message thread only.

#include "editor/analysis/AnalysisEditor.h"
#include "editor/analysis/AnalysisPanels.h"
#include "editor/browsers/SourcePicker.h"

#include <array>

namespace vost
{

class V2SourceManager : public V2ComponentHelper,
                        public V2AnalysisRecorder::Listener,
                        public V2AnalysisEditor::Listener,
                        public V2SourcePicker::Listener,
                        public juce::FileDragAndDropTarget
{
public:
    // Slot button k: its text, parameter and colour. On screen: A, B, C, D.
    static constexpr std::array<const char*, 4> modelTexts { "A", "D", "B", "C" };
    static constexpr std::array<const char*, 4> modelIds { "model1", "model2", "model3", "model4" };
    static constexpr std::array<const char*, 4> modelColours { "source1", "source4", "source2", "source3" };

    V2SourceManager (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2SourceManager() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void setAccentColour (const juce::Colour&) override;

    // Shows the overlay for the slot: browsing for an empty URL, a set file
    // imported into the user sources (then browsing), any other file opened
    // in the sample editor.
    void showForModel (const juce::URL& file, juce::RangedAudioParameter* modelParameter);
    juce::RangedAudioParameter* getModelParameter() const noexcept { return modelParameter; }

    // The children's colour follows the slot being edited.
    void updateModelColours();
    void modelButtonClicked (int k);
    void closeClicked();

    void showBrowsing();
    void showEditing();
    bool isEditing() const { return settingsPanel->isVisible(); }

    // ---- Calls of the recorder strip and the sample editor ------------------
    void onOpen() override;
    void onRecord() override;
    void sampleNameChanged (const juce::String& name) override;
    void audioFileChosen() override;
    void loopFound() override;
    void sourceEncoded (const juce::String& path, int note) override;
    void sourceNameCancelled() override;
    // Ends the recording as the record toggle does.
    void recordingTimeUp() override;

    // The picker's "Edit": the user source opens in the sample editor.
    void editSource (const juce::String& source) override;

    // ---- Dropped files ------------------------------------------------------
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    V2AnalysisRecorder& recorder() const { return static_cast<V2AnalysisRecorder&> (*recorderStrip); }
    V2AnalysisSettings& settings() const { return static_cast<V2AnalysisSettings&> (*settingsPanel); }
    V2AnalysisEditor& analysisEditor() const { return static_cast<V2AnalysisEditor&> (*sampleEditor); }

    LookAndFeel::V2Button look;
    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<V2SourcePicker> picker;
    std::unique_ptr<V2ComponentHelper> recorderStrip;
    std::unique_ptr<V2ComponentHelper> settingsPanel;
    std::unique_ptr<V2ComponentHelper> sampleEditor;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::array<std::unique_ptr<LookAndFeel::V2Button>, 4> modelLooks;
    std::array<std::unique_ptr<juce::TextButton>, 4> modelButtons;

private:
    // The sample editor's part: open the file, stop a recording (and put
    // "Record" off) and the preview. Nothing until it is built.
    void openAudio (const juce::URL&);
    void stopRecording();
    // The end of a recording, however it ends (the record toggle, the 30 s):
    // the strip gives way to the settings panel with "Record" off.
    void finishRecording();
    // The source preview falls silent (under the callback lock).
    void stopPreview();

    juce::RangedAudioParameter* modelParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2SourceManager)
};

} // namespace vost
