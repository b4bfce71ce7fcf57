/*
 * Runs the overlay in which a model's source is picked, recorded or edited. Two views share one
 * area: browsing shows the recorder strip, the picker and the model buttons, editing shows the
 * settings and the sample editor. The child panels report back through listener callbacks, which
 * switch views and pass values from one panel to another. The chosen model parameter is shared
 * state: it decides where the picker assigns a source, which button is lit and which accent colour
 * the panels use.
 */
#include "editor/browsers/SourceManager.h"

#include "editor/analysis/SampleFiles.h"
#include "editor/browsers/ContentImport.h"
#include "editor/framework/Colours.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "editor/shell/PlaceholderPanel.h"
#include "engine/audio.h"
#include "engine/wav_set.h"
#include "plugin/CalveronAudioProcessor.h"

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

// Builds the panels before wiring them: the settings report to the sample editor, while the
// recorder strip, the sample editor and the picker report to this object. The settings and the
// sample editor are added hidden, so the overlay starts in the browsing view.
V2SourceManager::V2SourceManager (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      look (getColour ("buttonOn"), getColour ("buttonOff"))
{
    setAccentColour (getColour ("source1"));

    closeButton = std::make_unique<juce::TextButton> ("Close");
    closeButton->setLookAndFeel (&look);
    closeButton->setClickingTogglesState (true);
    closeButton->onClick = [this] { closeClicked(); };
    addAndMakeVisible (*closeButton);

    recorderStrip = std::make_unique<V2AnalysisRecorder> (editor, processor);
    recorder().addListener (this);
    addAndMakeVisible (*recorderStrip);
    settingsPanel = std::make_unique<V2AnalysisSettings> (editor, processor);
    sampleEditor = std::make_unique<V2AnalysisEditor> (editor, processor);
    addChildComponent (*settingsPanel);
    addChildComponent (*sampleEditor);
    settings().addListener (&analysisEditor());
    analysisEditor().addListener (this);

    picker = std::make_unique<V2SourcePicker> (editor, processor);
    picker->addListener (this);
    addAndMakeVisible (*picker);

    for (size_t k = 0; k < modelButtons.size(); ++k)
    {
        auto& button = modelButtons[k];
        button = std::make_unique<juce::TextButton> (modelTexts[k]);
        button->setLookAndFeel (&look);
        // Each model button has a look of its own because its lit colour differs per model; the
        // shared look follows the accent colour instead.
        modelLooks[k] = std::make_unique<LookAndFeel::V2Button> (getColour (modelColours[k]), getColour ("buttonOff"));
        button->setLookAndFeel (modelLooks[k].get());
        button->onClick = [this, k] { modelButtonClicked (static_cast<int> (k)); };
        addAndMakeVisible (*button);
    }
}

// Undoes the constructor's wiring while the panels still exist, since members are destroyed only
// after this body. The buttons let go of their looks here so that none is left pointing at a
// destroyed one.
V2SourceManager::~V2SourceManager()
{
    analysisEditor().removeListener (this);
    settings().removeListener (&analysisEditor());
    recorder().removeListener (this);
    picker->removeListener (this);
    closeButton->setLookAndFeel (nullptr);
    for (auto& button : modelButtons)
        button->setLookAndFeel (nullptr);
}

void V2SourceManager::setAccentColour (const juce::Colour& colour)
{
    V2ComponentHelper::setAccentColour (colour);
    look.setColour (juce::TextButton::buttonOnColourId, colour);
    repaint();
}

//==============================================================================
void V2SourceManager::showForModel (const juce::URL& file, juce::RangedAudioParameter* parameter)
{
    // The file decides the view: an empty URL opens plain browsing, a local file with the source
    // extension is also selected in the picker, and anything else is opened as audio in the
    // editing view. The parameter is handed to the picker before a file is selected there.
    modelParameter = parameter;
    setVisible (true);
    toFront (true);
    picker->setModelParameter (parameter);

    if (file.isEmpty())
    {
        showBrowsing();
    }
    else if (file.isLocalFile() && contentImport::hasExtension (file.getLocalFile(), contentImport::sourceExtension))
    {
        picker->selectSourceFile (file);
        showBrowsing();
    }
    else
    {
        showEditing();
        openAudio (file);
    }

    for (size_t k = 0; k < modelButtons.size(); ++k)
    {
        modelButtons[k]->setVisible (picker->isVisible());
        // The lit button is found by comparing parameter pointers. The null test keeps a model
        // whose parameter does not exist from lighting up when modelParameter is null too.
        auto* own = processor->getValueTreeState()->getParameter (modelIds[k]);
        modelButtons[k]->setToggleState (own != nullptr && own == modelParameter, juce::dontSendNotification);
    }
    updateModelColours();
}

// Takes the accent from the model whose ID matches the current parameter and hands it to the four
// panels. With no parameter, or one that matches no model, the previous accent stays and is
// applied again.
void V2SourceManager::updateModelColours()
{
    if (modelParameter != nullptr)
        for (size_t k = 0; k < modelIds.size(); ++k)
            if (modelParameter->getParameterID() == modelIds[k])
            {
                accentColour = getColour (modelColours[k]);
                break;
            }
    const auto colour = accentColour;
    setAccentColour (colour);
    for (auto* child : { recorderStrip.get(), settingsPanel.get(), static_cast<V2ComponentHelper*> (picker.get()),
                         sampleEditor.get() })
        child->setAccentColour (colour);
}

void V2SourceManager::modelButtonClicked (int k)
{
    const auto index = static_cast<size_t> (k);
    modelParameter = processor->getValueTreeState()->getParameter (modelIds[index]);
    // Makes the buttons act as a group with one lit: a click does not toggle them by itself, so
    // clicking the lit one leaves it lit. Nothing is notified, so no other click handler runs.
    for (size_t i = 0; i < modelButtons.size(); ++i)
        modelButtons[i]->setToggleState (i == index, juce::dontSendNotification);
    picker->assignModelParameter (modelParameter);
    updateModelColours();
    repaint();
}

// Works in two steps: from the editing view it returns to browsing, and otherwise it closes the
// overlay. While a recording runs the settings are still hidden, so Close then shuts the overlay
// at once. The button toggles on every click, so both paths switch it off again.
void V2SourceManager::closeClicked()
{
    if (settingsPanel->isVisible())
    {
        closeButton->setToggleState (false, juce::dontSendNotification);
        showBrowsing();
        return;
    }
    closeButton->setToggleState (false, juce::dontSendNotification);
    setVisible (false);
    sampleEditor->setVisible (false);   // ends a recording
    recorder().showRecording (false);
    toBack();
}

// The panels overlap in pairs (see resized), so a view change has to hide one of each pair as it
// shows the other.
void V2SourceManager::showBrowsing()
{
    picker->setVisible (true);
    recorderStrip->setVisible (true);
    settingsPanel->setVisible (false);
    sampleEditor->setVisible (false);
    for (auto& button : modelButtons)
        button->setVisible (true);
}

void V2SourceManager::showEditing()
{
    picker->setVisible (false);
    recorderStrip->setVisible (false);
    settingsPanel->setVisible (true);
    sampleEditor->setVisible (true);
    for (auto& button : modelButtons)
        button->setVisible (false);
}

//==============================================================================
void V2SourceManager::onOpen()
{
    stopRecording();
    analysisEditor().openFile();
}

void V2SourceManager::onRecord()
{
    // The same button starts and finishes: a press during a recording ends it and goes no further.
    if (processor->recorder != nullptr && processor->recorder->isRecording())
    {
        finishRecording();
        return;
    }
    juce::RuntimePermissions::request (juce::RuntimePermissions::recordAudio, [] (bool) {});
    // Only the right-hand panel changes here. The recorder strip stays up so that a second press
    // can finish the recording; the settings replace it in finishRecording.
    if (picker->isVisible())
    {
        picker->setVisible (false);
        sampleEditor->setVisible (true);
    }
    analysisEditor().startRecording();
    for (auto& button : modelButtons)
        button->setVisible (false);
}

void V2SourceManager::recordingTimeUp()
{
    finishRecording();
}

// Reached by a second press or when the recording time is up. The sample editor is already showing
// from onRecord, so swapping the strip for the settings completes the editing view.
void V2SourceManager::finishRecording()
{
    recorder().showRecording (false);
    recorderStrip->setVisible (false);
    settingsPanel->setVisible (true);
    analysisEditor().stopRecording();
    for (auto& button : modelButtons)
        button->setVisible (false);
}

void V2SourceManager::sampleNameChanged (const juce::String& name)
{
    settings().setFileName (name);
}

void V2SourceManager::audioFileChosen()
{
    showEditing();
}

void V2SourceManager::loopFound()
{
    settings().setLoopMode (2);
}

void V2SourceManager::sourceEncoded (const juce::String& path, int note)
{
    picker->refresh();
    picker->selectSource (V2SourcePicker::userCategory, path);
    settings().setDetectedNote (note);
    picker->refresh();
}

void V2SourceManager::sourceNameCancelled()
{
    settingsPanel->setVisible (false);
    sampleEditor->setVisible (false);
    recorderStrip->setVisible (true);
    picker->setVisible (true);
}

void V2SourceManager::editSource (const juce::String& source)
{
    showEditing();
    const auto set = Prism::load_wav_set (source.toStdString());
    // Only a set holding exactly one wave, with its audio present, can be edited; an empty set or
    // one of several waves is left alone.
    if (set == nullptr || set->waves.size() != 1 || set->waves[0].audio == nullptr)
        return;
    const auto& audio = *set->waves[0].audio;
    const auto count = audio.original_samples.size();
    // The finite test is needed beside the range test because NaN compares false both ways and
    // would pass it. The count is limited before it is cast to int below.
    if (count == 0 || count > (size_t) sampleFiles::maxSampleFrames || ! std::isfinite (audio.mix_freq)
        || audio.mix_freq < sampleFiles::minSampleRate || audio.mix_freq > sampleFiles::maxSampleRate)
        return;
    // The source keeps its name: the set's stored name through the naming
    // rule, else the file's.
    auto name = sampleFiles::sourceName (juce::String (set->name));
    if (name.isEmpty())
        name = sampleFiles::sourceName (source);
    if (name.isEmpty())
        return;

    // A mono record covering the whole source: 48000 samples give a sampleCount and an end of
    // 48000. The stored start, end and loop points are applied afterwards through the sample
    // editor.
    SampleRecord record;
    record.name = name;
    record.category = "Synth";
    record.sampleRate = audio.mix_freq;
    record.bitsPerSample = 16;
    record.sampleCount = (int) count;
    record.samples.setSize (1, (int) count);
    record.samples.copyFrom (0, 0, audio.original_samples.data(), (int) count);
    record.end = (int) count;
    // A stored level other than 0 means the source was normalised: -3 gives true, 0 gives false.
    const bool normalised = ! juce::approximatelyEqual (audio.original_samples_norm_db, 0.0f);

    auto& sample = analysisEditor();
    sample.setSample (&record);
    sample.loopCandidates.clear();
    sample.zeroSnap = true;
    sample.autoPitch = true;
    sample.setNormalize (normalised);
    sample.startEncoding();
    // Restored before the encoding starts, so its one run has them.
    sample.setSampleStart (audio.original_start);
    sample.setSampleEnd (audio.original_end);
    sample.setLoopStart (audio.original_loop_start);
    sample.setLoopEnd (audio.original_loop_end);
    sample.setLoopMode (audio.loop_type);
    settings().setLoopMode (audio.loop_type);
    sample.setNormalisationLevel (audio.original_samples_norm_db);
    settings().setNormalize (normalised);
}

void V2SourceManager::openAudio (const juce::URL& url)
{
    analysisEditor().openAudioAskingFirst (url);
}

// Unlike finishRecording this leaves the view alone, so callers choose what to show next. The
// preview player is emptied even when nothing was being recorded.
void V2SourceManager::stopRecording()
{
    if (analysisEditor().isRecording())
    {
        analysisEditor().stopRecording();
        analysisEditor().stopPreview();
    }
    recorder().showRecording (false);
    stopPreview();
}

void V2SourceManager::stopPreview()
{
    // The audio callback runs under this lock, so the sample cannot be taken away halfway through
    // a block. Holding it delays audio, so keep the work under it short.
    const juce::ScopedLock lock (processor->getCallbackLock());
    processor->previewPlayer.setSample (nullptr);
}

//==============================================================================
bool V2SourceManager::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only the first file counts, matching filesDropped, which opens that one and ignores the
    // rest.
    return ! files.isEmpty() && contentImport::isAudioFile (juce::File (files[0]));
}

void V2SourceManager::fileDragEnter (const juce::StringArray&, int, int)
{
    stopPreview();
}

void V2SourceManager::fileDragMove (const juce::StringArray&, int, int)
{
    stopPreview();
}

void V2SourceManager::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    // A running recording and the preview end before the view changes and the dropped file is
    // opened.
    stopRecording();
    audioFileChosen();
    openAudio (juce::URL (juce::File (files[0])));
}

//==============================================================================
void V2SourceManager::resized()
{
    updateLayoutMetrics();
    const int m = rowHeight;
    const int W = getWidth();
    const int H = getHeight();

    closeButton->setBounds (marginX, marginY, 4 * m, m);
    int x = closeButton->getRight() + 2;
    // The on-screen order differs from the index order: model 1 comes last. The index itself still
    // selects the matching ID, text and colour, so reorder the buttons here and not in those
    // arrays.
    for (size_t k : { size_t (0), size_t (2), size_t (3), size_t (1) })
    {
        modelButtons[k]->setBounds (x, marginY, 2 * m, m);
        x = modelButtons[k]->getRight() + 2;
    }

    // With marginX = 10 and m = 20 the left column is 178 wide and runs from x = 10 to 188, where
    // the right column starts and takes the remaining width. Both panels of a pair get the same
    // bounds, so switching views needs no new layout.
    const juce::Rectangle<int> left (marginX, closeButton->getBottom(), marginX + 8 * m + 8,
                                     static_cast<int> (H - 1.5 * m));
    for (auto* panel : { recorderStrip.get(), settingsPanel.get() })
    {
        // Set before setBounds, which calls the panel's own resized at once when its size changes.
        panel->referenceHeight = referenceHeight;
        panel->setBounds (left);
    }
    const juce::Rectangle<int> right (left.getRight(), closeButton->getBottom(), W - left.getRight(), H - 2 * m);
    for (auto* panel : { static_cast<V2ComponentHelper*> (picker.get()), sampleEditor.get() })
    {
        panel->referenceHeight = referenceHeight;
        panel->setBounds (right);
    }
}

void V2SourceManager::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

} // namespace vost

#pragma GCC diagnostic pop
