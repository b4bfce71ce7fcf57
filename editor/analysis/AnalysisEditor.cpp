/*
 * Loads or records one audio sample, shows it with four draggable markers and has it encoded into
 * a .tvset file among the user's sources. A sample enters through openAudio() and setSample(),
 * which keeps its own copy in record; edits change that record and end in startEncoding().
 * Encoding is queued, then launched from handleAsyncUpdate() on a worker thread that reads a
 * snapshot and posts its outcome back to the message thread. Loop searches follow the same
 * pattern, and run numbers let late outcomes be dropped. The audio side's preview player is handed
 * the record itself, so a preview is withdrawn before the record is replaced.
 */
#include "editor/analysis/AnalysisEditor.h"

#include "content/CheckedFiles.h"
#include "content/PresetManager.h"
#include "editor/analysis/SampleFiles.h"
#include "editor/framework/Colours.h"
#include "editor/framework/LookAndFeel.h"
#include "editor/framework/UndoableAction.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "engine/morph_kit.h"
#include "plugin/CalveronAudioProcessor.h"

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

namespace analysisEditor
{
constexpr int timerMs = 16;                 // 60 Hz
constexpr float hitDistance = 16.0f;        // pixels either side of a marker line
constexpr int handleWidth = 25, handleHeight = 18;
const juce::Colour warningColour (0xffdb7093); // pale violet red
const char* const titleText = "Tevarind 2 Sample Editor";
} // namespace analysisEditor

// Carried by value from the encoding worker to the message thread. The run number says which
// launch it belongs to, so encodingFinished() can drop one that has been superseded.
struct V2AnalysisEditor::EncodingOutcome
{
    int run = 0;
    Prism::EncodeResult result;
    // Stays -1 unless the encoder writes a note through the pointer it is given.
    int note = -1;
    float normalisationLevel = 0.0f;
};

// The loop search's counterpart of EncodingOutcome. The candidate means something only when found
// is true.
struct V2AnalysisEditor::LoopOutcome
{
    int run = 0;
    bool found = false;
    LoopFinder::Candidate candidate;
};

// Either pointer may be null: the code below and most methods test them before use. Without an
// editor the two boxes get no parent here, which is why the destructor asks for their parent
// first.
V2AnalysisEditor::V2AnalysisEditor (CalveronAudioProcessorEditor* e, CalveronAudioProcessor* p)
    : V2ComponentHelper (e, p)
{
    // Needed before openFile(), which builds the chooser's file patterns from these formats.
    sampleFiles::registerFormats (formats);
    thumbnail.addChangeListener (this);

    zoomSlider.setRange (0.0, 1.0);
    zoomSlider.setValue (1.0, juce::dontSendNotification);
    zoomSlider.addListener (this);
    verticalZoomSlider.setRange (0.0, 1.0);
    verticalZoomSlider.setValue (verticalZoom, juce::dontSendNotification);
    verticalZoomSlider.addListener (this);

    // Clicks fall through to this component, so the mouse handlers get positions in its own
    // coordinates and see the whole waveform.
    waveformArea.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (waveformArea);
    playLine.setInterceptsMouseClicks (false, false);
    // The play line is a child of the waveform area, so its x counts from the area's left edge,
    // unlike the marker positions, which include the area's own x.
    waveformArea.addChildComponent (playLine);
    liveDisplay.setBufferSize (1024);
    liveDisplay.setSamplesPerBlock (256);
    addChildComponent (liveDisplay);
    addChildComponent (progressBox);
    // Both boxes cover the whole editor window when shown.
    if (editor != nullptr)
    {
        editor->addChildComponent (messageBox);
        editor->addChildComponent (nameBox);
    }
    setAccentColour (getColour ("waveform"));
}

V2AnalysisEditor::~V2AnalysisEditor()
{
    // The queued update and the timer go first, so that neither calls into a half-destroyed
    // editor.
    cancelPendingUpdate();
    stopTimer();
    // The processor outlives this editor and its player was handed the record, so the player must
    // let go before the record is freed.
    withdrawPreview();
    if (recording && processor != nullptr && processor->recorder != nullptr)
        processor->recorder->stopRecording();
    // As when the editor is hidden: a named recording is the sample's now,
    // and its file goes with the editor even when its encoding never ended.
    // An unnamed one stays, the user's only copy.
    recording = false;
    // Works because recording was cleared just above; the method leaves the file alone while that
    // flag is set.
    deleteOwnRecording();
    // The box holds a plain pointer to the loop worker, so it is cleared before the worker is
    // given away.
    progressBox.thread = nullptr;
    // A job holds only its snapshot and a SafePointer that it looks at on the message thread, so
    // one that is still winding down reads no member of this editor.
    AnalysisWorker::retire (std::move (encodingThread));
    AnalysisWorker::retire (std::move (loopThread));
    thumbnail.removeChangeListener (this);
    // The boxes are members here but children of the editor window, which must not keep a pointer
    // to them.
    if (messageBox.getParentComponent() != nullptr)
        messageBox.getParentComponent()->removeChildComponent (&messageBox);
    if (nameBox.getParentComponent() != nullptr)
        nameBox.getParentComponent()->removeChildComponent (&nameBox);
}

// ---- Setters ----------------------------------------------------------------------

void V2AnalysisEditor::setSampleName (const juce::String& name)
{
    if (record == nullptr)
        return;
    // The name also decides which file the next encoding writes, through baseName(). Renaming does
    // not itself start an encoding.
    record->name = name;
    listeners.call ([&name] (Listener& l) { l.sampleNameChanged (name); });
}

// The position is a sample index whose fraction is cut off. A start at or past the end marker is
// ignored, not clamped. Like the other position setters, this changes the record without encoding
// it.
void V2AnalysisEditor::setSampleStart (double position)
{
    if ((int) position < positions[sampleEndMarker])
        moveMarker (sampleStartMarker, (int) position);
}

void V2AnalysisEditor::setSampleEnd (double position)
{
    if ((int) position > positions[sampleStartMarker])
        moveMarker (sampleEndMarker, (int) position);
}

// The loop setters hold a point inside the sample but do not compare it with the other loop point;
// callers keep the start at or before the end.
void V2AnalysisEditor::setLoopStart (double position) { moveMarker (loopStartMarker, (int) position); }
void V2AnalysisEditor::setLoopEnd (double position) { moveMarker (loopEndMarker, (int) position); }

// Mode 0 is no loop, 1 forward and 2 reverse, as the button handlers use them; other values are
// clamped, so 5 becomes 2. The change is heard only after the caller starts an encoding.
void V2AnalysisEditor::setLoopMode (int mode)
{
    if (record != nullptr)
        record->loopMode = juce::jlimit (0, 2, mode);
    repaint();
}

// Sets a marker and the record, keeping every position inside the sample.
void V2AnalysisEditor::moveMarker (int marker, int position)
{
    if (record == nullptr)
        return;
    // The start and both loop points name a sample, while the end may lie one past the last. With
    // 1000 samples the first three run from 0 to 999 and the end from 1 to 1000.
    const int last = juce::jmax (0, record->sampleCount - 1);
    switch (marker)
    {
        case sampleStartMarker: position = juce::jlimit (0, last, position); record->start = position; break;
        case sampleEndMarker: position = juce::jlimit (1, record->sampleCount, position); record->end = position; break;
        case loopStartMarker: position = juce::jlimit (0, last, position); record->loopStart = position; break;
        case loopEndMarker: position = juce::jlimit (0, last, position); record->loopEnd = position; break;
        // An unknown marker leaves before the write below, which would otherwise fall outside the
        // array.
        default: return;
    }
    // The array mirrors the four fields of the record: drawing and hit tests read the array, the
    // encoder's snapshot reads the record. Changing one without the other would show a place that
    // is not encoded.
    positions[marker] = position;
    repaint();
}

// ---- Loading ----------------------------------------------------------------------

void V2AnalysisEditor::openFile()
{
    // Held in a member because the dialog is asynchronous: the chooser has to live on after this
    // method returns.
    fileChooser = std::make_unique<juce::FileChooser> ("Audio Files", PresetManager::getMusicFolder(),
                                                       sampleFiles::chooserPatterns (formats), true);
    juce::Component::SafePointer<V2AnalysisEditor> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser) {
                                  auto* self = safe.getComponent();
                                  const auto url = chooser.getURLResult();
                                  // The user may close the editor while the dialog is open, and a
                                  // cancelled dialog yields an empty URL.
                                  if (self == nullptr || url.isEmpty())
                                      return;
                                  self->listeners.call ([] (Listener& l) { l.audioFileChosen(); });
                                  self->openAudioAskingFirst (url);
                              });
}

// Runs go at once when no source of that name exists, otherwise later, if the user confirms. Since
// the editor may be gone by then, callers guard go with a SafePointer. An empty name passes
// straight through, and openAudio() reports it.
void V2AnalysisEditor::askBeforeReplacing (const juce::String& sourceName, std::function<void()> go)
{
    const auto existing = juce::File (PresetManager::getUserSourcesPath()).getChildFile (sourceName + ".tvset");
    if (sourceName.isEmpty() || ! existing.existsAsFile())
    {
        go();
        return;
    }
    messageBox.setMessage ("Overwrite existing '" + sourceName + "'?", false);
    messageBox.setMessageColour (analysisEditor::warningColour);
    messageBox.setShowCancel (true);
    messageBox.setRequiresFileName (false);
    // Captured by value because the box answers after this method has returned.
    messageBox.onOk = [go] (const juce::String&) { go(); };
    messageBox.onCancel = [] {};
    messageBox.show ("Replace", editor);
}

void V2AnalysisEditor::openAudioAskingFirst (const juce::URL& url)
{
    // Derived just as openAudio() tests it, so the question is about the name the load will check.
    const auto name = sampleFiles::sourceName (url.isLocalFile() ? url.getLocalFile().getFullPathName() : url.toString (false));
    juce::Component::SafePointer<V2AnalysisEditor> safe (this);
    askBeforeReplacing (name, [safe, url] {
        if (auto* self = safe.getComponent())
        {
            self->zeroSnap = true;
            self->normalise = false;
            self->autoPitch = true;
            self->openAudio (url);
        }
    });
}

// Replaces the sample and queues its encoding with the default options. On failure it shows the
// error, returns false and leaves the current sample as it was.
bool V2AnalysisEditor::openAudio (const juce::URL& url)
{
    const auto path = url.isLocalFile() ? url.getLocalFile().getFullPathName() : url.toString (false);
    // A URL that is not a local file skips the opening step, so the reader gets the default,
    // unopened stream along with the path.
    contentfiles::OpenedFile opened;
    if (url.isLocalFile())
        opened = contentfiles::openForReading (url.getLocalFile(), sampleFiles::maxFileBytes);
    auto read = sampleFiles::readSample (std::move (opened.stream), path);
    if (read.record == nullptr || sampleFiles::sourceName (path).isEmpty())
    {
        // The most specific reason wins: a refusal to open, then the reader's own error, then a
        // general message, which also serves a file whose name yields no source name.
        showError (opened.refusal.isNotEmpty() ? "Failed to load: " + opened.refusal + "."
                                               : read.error.isNotEmpty() ? read.error : juce::String ("Failed to load"));
        return false;
    }
    // setSample() copies the record, so the one owned by read may end with this method.
    setSample (read.record.get());
    loopCandidates.clear();
    if (editor != nullptr)
        editor->resetProcessor();
    // A new sample starts from the defaults. A caller that wants to keep its own options, as
    // onCrop() does, must set them again after this method returns.
    zeroSnap = true;
    normalise = false;
    autoPitch = true;
    // This only queues the work. The caller can still change the name, markers and options before
    // returning to the message loop, and the encoding will pick those changes up.
    startEncoding();
    return true;
}

// The message box is shared with the overwrite and crop questions, so each setting is written
// anew, both callbacks included. Otherwise OK on an error could repeat an earlier question's
// action.
void V2AnalysisEditor::showError (const juce::String& message)
{
    messageBox.setMessage (message, false);
    messageBox.setMessageColour (analysisEditor::warningColour);
    messageBox.setShowCancel (false);
    messageBox.setRequiresFileName (false);
    messageBox.onOk = [] (const juce::String&) {};
    messageBox.onCancel = nullptr;
    messageBox.show ("Error", editor);
}

// Takes a copy of the source, or with null empties the editor. It does not encode; openAudio()
// does that.
void V2AnalysisEditor::setSample (const SampleRecord* source)
{
    // Must come before the record changes, while what the player was handed still exists.
    withdrawPreview();
    if (source == nullptr)
    {
        listeners.call ([] (Listener& l) { l.sampleNameChanged (""); });
        if (record != nullptr)
            record->loopMode = 0;
        record.reset();
        thumbnail.clear();
        repaint();
        return;
    }

    // The copy is made before the old record is released.
    record = std::make_unique<SampleRecord> (*source);
    // Comes before the positions are read below, so that the markers show the default loop.
    sampleFiles::setDefaultLoop (*record);
    // At least 1, since times and pixel positions are found by dividing by this rate.
    sampleRate = juce::jmax (1.0, (double) record->sampleRate);
    thumbnail.reset (1, sampleRate, record->sampleCount);
    // One channel is enough for drawing; the encoder is likewise given channel 0 alone.
    thumbnail.addBlock (0, record->samples, 0, record->sampleCount);
    viewStart = 0.0;
    viewEnd = juce::jmax (0.0, lengthSeconds());
    positions[sampleStartMarker] = record->start;
    positions[sampleEndMarker] = record->end;
    positions[loopStartMarker] = record->loopStart;
    positions[loopEndMarker] = record->loopEnd;
    // A copy, since a listener might replace the record while the call goes round.
    const auto name = record->name;
    listeners.call ([&name] (Listener& l) { l.sampleNameChanged (name); });
    repaint();
}

// For example, 88200 samples at 44100 Hz give 2.0 seconds; without a sample the length is 0.
double V2AnalysisEditor::lengthSeconds() const
{
    return record != nullptr ? record->sampleCount / sampleRate : 0.0;
}

// The name without which launchEncoding() refuses to run: empty when there is no sample or when
// its name yields nothing usable.
juce::String V2AnalysisEditor::baseName() const
{
    return record != nullptr ? sampleFiles::sourceName (record->name) : juce::String();
}

// ---- Encoding ---------------------------------------------------------------------

void V2AnalysisEditor::startEncoding()
{
    if (record == nullptr)
        return;
    playLine.setVisible (false);
    record->category = "User";
    // Raised here so that isEncoding() is true before any thread exists. Calls made before the
    // queued update runs merge into one, so a change of two markers and a mode costs a single
    // encoding.
    encodingPending = true;
    triggerAsyncUpdate();
}

// True from the request until the worker thread has ended, the wait for the queued update
// included. The timer and the wait animation depend on this.
bool V2AnalysisEditor::isEncoding() const
{
    return encodingPending || (encodingThread != nullptr && encodingThread->isThreadRunning());
}

void V2AnalysisEditor::handleAsyncUpdate()
{
    if (encodingPending)
        launchEncoding();
}

// Runs on the message thread: copies what the encoder needs, then starts the worker.
void V2AnalysisEditor::launchEncoding()
{
    // Cleared before the early return, or a sample without a usable name would look as if it were
    // encoding for ever.
    encodingPending = false;
    const auto name = baseName();
    if (record == nullptr || name.isEmpty())
        return;

    // The snapshot the worker reads: nothing of the editor's.
    struct Snapshot
    {
        std::vector<float> samples;
        int bits, start, end, loopMode, loopStart, loopEnd;
        float rate;
        bool normalise, autoPitch;
        std::string name, path;
    };
    // Shared so that copies of the job refer to one sample buffer rather than duplicating it.
    auto snapshot = std::make_shared<Snapshot>();
    const auto* data = record->samples.getReadPointer (0);
    // Channel 0 alone, matching the channel count of 1 passed to the encoder.
    snapshot->samples.assign (data, data + record->sampleCount);
    snapshot->bits = record->bitsPerSample;
    snapshot->start = record->start;
    snapshot->end = record->end;
    snapshot->loopMode = record->loopMode;
    snapshot->loopStart = record->loopStart;
    snapshot->loopEnd = record->loopEnd;
    snapshot->rate = record->sampleRate;
    snapshot->normalise = normalise;
    snapshot->autoPitch = autoPitch;
    snapshot->name = name.toStdString();
    // Joined by plain concatenation, so the folder's path has to end in a separator for this to be
    // the file that askBeforeReplacing() looked for.
    snapshot->path = (PresetManager::getUserSourcesPath() + name + ".tvset").toStdString();

    // Numbers the launches on the message thread. If run 3 starts while run 2 is finishing, the
    // outcome of run 2 no longer matches encodingRun and is ignored.
    const int run = ++encodingRun;
    juce::Component::SafePointer<V2AnalysisEditor> safe (this);
    // Runs on the worker thread. It copies the SafePointer but does not follow it there; the
    // editor is reached only inside callAsync, back on the message thread.
    auto job = [snapshot, run, safe] (AnalysisWorker& worker) {
        EncodingOutcome outcome;
        outcome.run = run;
        const auto& s = *snapshot;
        outcome.result = Prism::MorphKit::encode_wav_set (
            s.samples, 1, s.bits, s.start, s.end, s.rate, s.loopMode, s.loopStart, s.loopEnd, s.normalise,
            &outcome.normalisationLevel, s.autoPitch, s.name, s.path, &outcome.note,
            [&worker] { return worker.threadShouldExit(); });
        juce::MessageManager::callAsync ([safe, outcome] {
            if (auto* self = safe.getComponent())
                self->encodingFinished (outcome);
        });
    };
    // The previous worker is handed to the new one rather than destroyed here.
    encodingThread = std::make_unique<AnalysisWorker> ("EncodingThread", std::move (job), std::move (encodingThread));
    encodingThread->startThread();
    // Keeps the wait animation turning while the worker runs.
    startTimer (analysisEditor::timerMs);
}

// Runs on the message thread, after the worker posted its outcome. Only a current, successful
// outcome reaches the processor and the listeners.
void V2AnalysisEditor::encodingFinished (const EncodingOutcome& outcome)
{
    if (outcome.run != encodingRun || record == nullptr)
        return; // superseded, or the sample is gone
    lastEncodeResult = outcome.result;
    // Recording and preview share this timer, so it stops only when neither needs it.
    if (! recording && ! previewing)
        stopTimer();
    repaint();
    // Cancelling is no failure to report. The result is still kept in lastEncodeResult.
    if (outcome.result.code == Prism::EncodeResult::Cancelled)
        return;
    if (! outcome.result.ok())
    {
        showError (outcome.result.message.empty() ? juce::String ("The source could not be written.")
                                                  : juce::String (outcome.result.message));
        return;
    }

    // The sample lives in the record now.
    deleteOwnRecording();
    // A level other than zero makes paint() draw the waveform taller.
    if (normalise)
        normalisationLevel = outcome.normalisationLevel;
    else
        normalisationLevel = 0.0f;
    detectedNote = outcome.note;
    if (processor != nullptr)
    {
        processor->reset();
        // The reload runs between the two setSuspended() calls. A return added between them would
        // leave the processor suspended.
        processor->setSuspended (true);
        processor->reloadSources();
        processor->setSuspended (false);
    }
    // Built from the same base name as the written file, without folder or extension: a sample
    // whose base name is pad gives /sources/pad.
    const auto path = "/sources/" + baseName();
    const int note = outcome.note;
    listeners.call ([&path, note] (Listener& l) { l.sourceEncoded (path, note); });
}

// ---- Loop search ------------------------------------------------------------------

void V2AnalysisEditor::onFindLoop()
{
    if (record == nullptr)
        return;
    playLine.setVisible (false);
    progressBox.setText ("Finding Loops...");
    progressBox.setVisible (true);
    progressBox.toFront (false);

    const auto count = (juce::int64) record->sampleCount;
    // The finder takes the present loop as whole percentages: 22050 of 44100 samples gives 50. The
    // 64-bit product matters, since a position above about 21.4 million times 100 would overflow
    // an int.
    loopStartPercent = count > 0 ? (int) ((juce::int64) record->loopStart * 100 / count) : 0;
    loopEndPercent = count > 0 ? (int) ((juce::int64) record->loopEnd * 100 / count) : 0;
    // The finder reads doubles, so the samples are converted into a copy the worker can keep
    // whatever happens to the record.
    auto samples = std::make_shared<std::vector<double>> (record->samples.getReadPointer (0),
                                                          record->samples.getReadPointer (0) + count);
    // The worker gets its own configured copy, leaving the member's settings untouched.
    auto finder = loopFinder;
    finder.setLoopCount (1);
    finder.setMaxCandidates (10);
    // A loop must last at least a quarter of the sample: 88200 samples at 44100 Hz are 2 seconds,
    // so the least is 0.5 seconds.
    finder.setMinLoopSeconds (0.25 * (double) ((float) count / record->sampleRate));
    const int rate = (int) record->sampleRate;
    const int startPercent = loopStartPercent, endPercent = loopEndPercent;
    loopCandidates.clear();

    // Works as encodingRun does, with its own count, so a search and an encoding do not cancel
    // each other's outcomes.
    const int run = ++loopRun;
    juce::Component::SafePointer<V2AnalysisEditor> safe (this);
    auto job = [samples, finder, rate, startPercent, endPercent, run, safe] (AnalysisWorker& worker) {
        LoopOutcome outcome;
        outcome.run = run;
        std::vector<LoopFinder::Candidate> found;
        outcome.found = finder.findLoopPoints (samples->data(), (std::int64_t) samples->size(), 1, rate, found,
                                               startPercent, endPercent,
                                               [&worker] { return worker.threadShouldExit(); });
        // Relies on the finder returning true only with at least one candidate. Of those returned,
        // the first is used.
        if (outcome.found)
            outcome.candidate = found.front();
        juce::MessageManager::callAsync ([safe, outcome] {
            if (auto* self = safe.getComponent())
                self->loopsFound (outcome);
        });
    };
    // The box must not point at the old worker while that one is handed on; it gets the new one
    // before the thread starts.
    progressBox.thread = nullptr;
    loopThread = std::make_unique<AnalysisWorker> ("FindLoopThread", std::move (job), std::move (loopThread));
    progressBox.thread = loopThread.get();
    loopThread->startThread();
}

void V2AnalysisEditor::loopsFound (const LoopOutcome& outcome)
{
    // The progress box stays up here, because it now belongs to the newer search.
    if (outcome.run != loopRun)
        return;
    // Hidden before the sample is tested, or the box would stay over the editor when the sample
    // went away during the search.
    progressBox.setVisible (false);
    if (record == nullptr)
        return;

    // Read now rather than at launch, so that undo returns to the points the user last had.
    const int oldStart = record->loopStart, oldEnd = record->loopEnd;
    int newStart, newEnd;
    if (outcome.found)
    {
        loopCandidates.assign (1, outcome.candidate);
        newStart = outcome.candidate.start;
        newEnd = outcome.candidate.end;
    }
    else
    {
        // Without a candidate the loop stays where it was, with each end snapped to a zero
        // crossing.
        const auto* q = record->samples.getReadPointer (0);
        newStart = sampleFiles::zeroCrossingSnap (q, record->sampleCount, oldStart);
        newEnd = sampleFiles::zeroCrossingSnap (q, record->sampleCount, oldEnd);
    }
    const int oldMode = record->loopMode;
    // The undo history belongs to the processor and can outlast this editor, so both actions look
    // the editor up again each time.
    juce::Component::SafePointer<V2AnalysisEditor> safe (this);
    const bool found = outcome.found;
    // A found loop is its own undo step; undoing it restores the loop mode too.
    auto perform = [safe, found] (int start, int end) {
        if (auto* self = safe.getComponent())
            self->applyLoopPoints (start, end, found);
    };
    // Passes false for found, so that the old mode just restored is not replaced by the found
    // loop's mode and listeners hear of no new loop.
    auto undo = [safe, oldMode] (int start, int end) {
        if (auto* self = safe.getComponent())
        {
            self->setLoopMode (oldMode);
            self->applyLoopPoints (start, end, false);
        }
    };
    if (processor != nullptr)
    {
        processor->undoManager.beginNewTransaction();
        // The undo manager takes ownership of the action and performs it at once, which is what
        // applies the points. Calling perform here as well would apply them twice.
        processor->undoManager.perform (
            new V2UndoableAction2<int> ({ newStart, newEnd }, { oldStart, oldEnd }, std::move (perform), std::move (undo)));
    }
    else
    {
        // Without a processor there is no undo history, so the points are applied directly.
        perform (newStart, newEnd);
    }
}

// Shared by the first run, redo and undo of a loop search. The end is moved after the start, and a
// single encoding covers both.
void V2AnalysisEditor::applyLoopPoints (int start, int end, bool found)
{
    moveMarker (loopStartMarker, start);
    moveMarker (loopEndMarker, end);
    if (found && record != nullptr)
    {
        // A found loop is switched to reverse mode, even if looping was off before.
        record->loopMode = SampleRecord::loopReverse;
        listeners.call ([] (Listener& l) { l.loopFound(); });
    }
    startEncoding();
}

// ---- Options ------------------------------------------------------------------------

void V2AnalysisEditor::onOneShot() { if (record != nullptr) { setLoopMode (0); startEncoding(); } }
// Each mode button re-encodes at once, because the loop mode is part of what the encoder is given.
void V2AnalysisEditor::onLoopForward() { if (record != nullptr) { setLoopMode (1); startEncoding(); } }
void V2AnalysisEditor::onLoopReverse() { if (record != nullptr) { setLoopMode (2); startEncoding(); } }
// The option flips even without a sample, in which case startEncoding() does nothing; loading a
// sample then sets both options back to their defaults.
void V2AnalysisEditor::onNormalize() { normalise = ! normalise; startEncoding(); }
void V2AnalysisEditor::onAutoPitch() { autoPitch = ! autoPitch; startEncoding(); }

void V2AnalysisEditor::onCrop()
{
    if (record == nullptr)
        return;
    playLine.setVisible (false);
    messageBox.setMessage ("Are you sure you want to crop this sample?", false);
    messageBox.setMessageColour (analysisEditor::warningColour);
    messageBox.setShowCancel (true);
    messageBox.setRequiresFileName (false);
    juce::Component::SafePointer<V2AnalysisEditor> safe (this);
    messageBox.onCancel = [] {};
    messageBox.onOk = [safe] (const juce::String&) {
        auto* self = safe.getComponent();
        if (self == nullptr || self->record == nullptr)
            return;
        auto& r = *self->record;
        // Copied out before setSample (nullptr) below, which frees the record that r refers to.
        const int loopStart = r.loopStart, loopEnd = r.loopEnd, start = r.start, mode = r.loopMode;
        // Saved because openAudio() resets all three to their defaults.
        const bool snap = self->zeroSnap, norm = self->normalise, pitch = self->autoPitch;
        // The sibling name keeps the crop from overwriting a file already in the Music folder.
        const auto file = PresetManager::getMusicFolder()
                              .getChildFile (self->baseName() + ".wav")
                              .getNonexistentSibling (true);
        // Written while the old sample is still loaded, so a failed write loses nothing.
        if (const auto written = sampleFiles::writeCrop (r, file); written.failed())
        {
            self->showError ("Could not crop the sample: " + written.getErrorMessage() + ".");
            return;
        }
        self->setSample (nullptr);
        // openAudio() has already shown the reason. The old sample is gone by now, so the editor
        // stays empty, though the cropped file remains.
        if (! self->openAudio (juce::URL (file)))
            return;
        // The old loop points count from the beginning of the uncropped sample, so the old start
        // is passed along to convert them.
        const auto shifted = sampleFiles::croppedLoop (loopStart, loopEnd, start);
        self->moveMarker (loopStartMarker, shifted.start);
        self->moveMarker (loopEndMarker, shifted.end);
        self->setLoopMode (mode);
        self->zeroSnap = snap;
        self->normalise = norm;
        self->autoPitch = pitch;
        // Merges with the encoding openAudio() queued, so one run sees the restored loop and
        // options rather than the defaults.
        self->startEncoding();
    };
    messageBox.show ("Crop", editor);
}

// ---- Preview ------------------------------------------------------------------------

void V2AnalysisEditor::withdrawPreview()
{
    // Tested first so that the audio callback's lock is not taken when there is nothing to
    // withdraw.
    if (processor != nullptr && processor->previewPlayer.hasSample())
    {
        // Keeps the audio callback out while the sample is exchanged, so it cannot be reading the
        // record when the caller goes on to free it.
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->previewPlayer.setSample (nullptr);
    }
    // The play line is left alone; callers that want it hidden do so themselves.
    previewing = false;
}

// Pressing on the waveform away from the markers turns the preview on, and mouseUp() turns it off.
// The same timer moves the play line.
void V2AnalysisEditor::showPreview (bool on)
{
    if (processor == nullptr || record == nullptr)
        return;
    if (on)
    {
        {
            // The extra braces keep the lock for the exchange alone, so the audio callback does
            // not wait for the interface work below.
            const juce::ScopedLock lock (processor->getCallbackLock());
            // The editor keeps ownership. That is why setSample() and the destructor withdraw the
            // preview before the record goes.
            processor->previewPlayer.setSample (record.get());
        }
        previewing = true;
        playLine.setVisible (true);
        startTimer (analysisEditor::timerMs);
    }
    else
    {
        withdrawPreview();
        playLine.setVisible (false);
        playLine.setBounds (0, 0, 1, waveformArea.getHeight());
        // An encoding or a recording may still need the ticks.
        if (! isEncoding() && ! recording)
            stopTimer();
    }
}

// Does more than end the preview: it also drops the sample and deletes a recording that has been
// named and loaded.
void V2AnalysisEditor::stopPreview()
{
    withdrawPreview();
    setSample (nullptr);
    deleteOwnRecording();
}

// Showing and hiding both reset the editor, so it opens empty each time. Work in progress is ended
// before the sample is dropped.
void V2AnalysisEditor::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    playLine.setVisible (false);
    withdrawPreview();
    // Comes before the sample is dropped at the end. The file stays on disk because it has no name
    // yet, and the naming box is still shown.
    if (recording)
        stopRecording();
    if (! shouldBeVisible)
    {
        // Clears the queued update and its flag together; with the flag left up, isEncoding()
        // would stay true with nothing to end it.
        cancelPendingUpdate();
        encodingPending = false;
        // Only asks the encoder to stop. Should an outcome still arrive, encodingFinished() drops
        // it while there is no sample.
        if (encodingThread != nullptr)
            encodingThread->signalThreadShouldExit();
    }
    stopPreview();
}

// ---- Recording ----------------------------------------------------------------------

bool V2AnalysisEditor::isRecording() const { return recording; }

// Only a recording this editor made, and only once it was named and read:
// until then it is the user's only copy.
void V2AnalysisEditor::deleteOwnRecording()
{
    if (recordingFile != juce::File() && ! recording && recordingNamed)
    {
        recordingFile.deleteFile();
        // Cleared so that a second call finds nothing to delete.
        recordingFile = juce::File();
    }
}

void V2AnalysisEditor::startRecording()
{
    if (processor == nullptr || processor->recorder == nullptr || recording)
        return;
    // Must come before recordingFile takes the new path, or the previous file could no longer be
    // found and removed.
    deleteOwnRecording();
    const auto name = "recording-" + juce::Uuid().toString().substring (0, 6);
    auto file = PresetManager::getMusicFolder().getChildFile (name + ".wav").getNonexistentSibling (true);
    auto& recorder = *processor->recorder;
    // The processor's current rate, or the prepared one while the current rate is not positive.
    // stopRecording() and timerCallback() use the same rate to turn samples into seconds.
    recorder.sampleRate = processor->getSampleRate() > 0 ? processor->getSampleRate() : processor->preparedSampleRate;
    // Reserved before recording begins, with at least one channel and one sample, for the input
    // that timerCallback() copies for display.
    recorder.reserveLastInput (juce::jmax (1, processor->getTotalNumInputChannels()),
                               juce::jmax (1, processor->getBlockSize()));
    // The editor's state changes only after a successful start, so a failure leaves no recording
    // flag behind.
    if (const auto started = recorder.startRecording (file); started.failed())
    {
        // Nothing is being recorded: ask for no name later.
        reportNoRecording ("Could not start the recording: " + started.getErrorMessage() + ".");
        return;
    }
    recordingFile = file;
    // Protects the new file from deleteOwnRecording() until loadNamedRecording() has read it.
    recordingNamed = false;
    recording = true;
    lastRecordingDropped = 0;
    liveDisplay.clear();
    liveDisplay.setVisible (true);
    waveformArea.setVisible (false);
    recordingMs = 0;
    normalise = false;
    autoPitch = true;
    normalisationLevel = 0.0f;
    startTimer (analysisEditor::timerMs);
}

// Used when starting or saving fails. Listeners get the same call as when the user cancels naming,
// so they need handle only one way of ending without a source.
void V2AnalysisEditor::reportNoRecording (const juce::String& message)
{
    // Nothing was written: there is no recording to name.
    recordingFile = juce::File();
    showError (message);
    listeners.call ([] (Listener& l) { l.sourceNameCancelled(); });
}

void V2AnalysisEditor::stopRecording()
{
    if (! recording || processor == nullptr || processor->recorder == nullptr)
        return;
    stopTimer();
    auto& recorder = *processor->recorder;
    const auto saved = recorder.stopRecording();
    // Cleared whether or not the file could be saved, so that a failure cannot leave the editor
    // recording.
    recording = false;
    // Read after the recorder has stopped, so that blocks dropped up to the end are counted.
    lastRecordingDropped = recorder.samplesDropped.load();
    liveDisplay.setVisible (false);
    waveformArea.setVisible (true);
    if (saved.failed())
    {
        reportNoRecording ("Could not save the recording: " + saved.getErrorMessage() + ".");
        return;
    }

    const auto suggested = recordingFile.getFileNameWithoutExtension();
    nameBox.setMessage (suggested, true);
    nameBox.setMessageColour (getColour ("text"));
    nameBox.setShowCancel (true);
    nameBox.setRequiresFileName (true);
    juce::Component::SafePointer<V2AnalysisEditor> safe (this);
    nameBox.onOk = [safe] (const juce::String& name) {
        if (auto* self = safe.getComponent())
            self->loadNamedRecording (name);
    };
    // The file stays in the Music folder, since it has not been marked as named.
    nameBox.onCancel = [safe] {
        if (auto* self = safe.getComponent())
            self->listeners.call ([] (Listener& l) { l.sourceNameCancelled(); });
    };
    juce::String title ("Source Name");
    // With 22050 samples dropped at 44100 Hz the title reads: Source Name (0.50 s of input lost).
    if (lastRecordingDropped > 0)
        title << " (" << juce::String ((double) lastRecordingDropped / juce::jmax (1.0, recorder.sampleRate), 2)
              << " s of input lost)";
    nameBox.show (title, editor);
}

// The recording keeps its own file until its first encoding deletes it; the
// source takes the entered name, so no other file in the Music folder is
// touched.
void V2AnalysisEditor::loadNamedRecording (const juce::String& entered)
{
    const auto name = sampleFiles::sourceName (entered);
    // The recording stays on disk, still unnamed.
    if (name.isEmpty())
        return;
    // Kept by value, because the overwrite question may be answered later, after recordingFile has
    // changed.
    const auto file = recordingFile;
    juce::Component::SafePointer<V2AnalysisEditor> safe (this);
    askBeforeReplacing (name, [safe, file, name] {
        auto* self = safe.getComponent();
        if (self == nullptr || ! self->openAudio (juce::URL (file)))
            return;
        self->recordingFile = file;
        // Set only once the file has been read. From here on the first successful encoding may
        // delete it.
        self->recordingNamed = true;
        // Replaces the name taken from the file. The encoding queued by openAudio() has not been
        // launched yet, so it already writes under the entered name.
        self->setSampleName (name);
    });
}

// ---- Mouse ----------------------------------------------------------------------------

int V2AnalysisEditor::getMarkerPosition (int marker) const
{
    return marker >= 0 && marker < 4 ? positions[marker] : 0;
}

// Turns a sample index into an x in this component. With a view of 0 to 2 seconds, 44100 Hz and a
// width of 800, position 44100 lies 400 pixels from the area's left edge. An empty view puts
// everything at that edge.
float V2AnalysisEditor::markerX (int position) const
{
    const auto span = viewEnd - viewStart;
    const auto u = span > 0 ? (position / sampleRate - viewStart) / span * waveformArea.getWidth() : 0.0;
    return (float) (waveformArea.getX() + u);
}

// The inverse of markerX(): 400 pixels in the same view give 44100. Places left of the sample's
// beginning become 0, but there is no upper limit, so callers must hold the result inside the
// sample.
int V2AnalysisEditor::positionAtX (float x) const
{
    const auto w = juce::jmax (1, waveformArea.getWidth());
    return (int) (juce::jmax (0.0, viewStart + (viewEnd - viewStart) * (x - waveformArea.getX()) / w) * sampleRate);
}

// Lines scrolled off to the left are held at the area's edge, the start's one pixel beyond it,
// while the end's line moves out of view. Painting and hit tests both use this, so what is drawn
// is what can be grabbed.
float V2AnalysisEditor::markerLineX (int marker) const
{
    const auto left = (float) waveformArea.getX();
    switch (marker)
    {
        case sampleStartMarker: return juce::jmax (left, markerX (positions[sampleStartMarker]) - 0.75f) - 1.0f;
        case sampleEndMarker: return markerX (positions[sampleEndMarker]) - 0.75f;
        case loopStartMarker:
        case loopEndMarker: return juce::jmax (left, markerX (positions[marker]) - 0.75f);
        default: return left;
    }
}

juce::Rectangle<float> V2AnalysisEditor::markerHandle (int marker) const
{
    const auto top = (float) waveformArea.getY();
    const auto w = (float) analysisEditor::handleWidth;
    const auto h = (float) analysisEditor::handleHeight;
    switch (marker)
    {
        // The start's handle hangs right of its line, the end's left of it,
        // lower down; the loop's sit at the top inside the loop region.
        case sampleStartMarker: return { markerLineX (marker) + 1.0f, top + 26.0f, w, h };
        // The 25 is the handle's width written out and must change together with handleWidth.
        case sampleEndMarker: return { markerLineX (marker) - 25.0f, top + 20.0f, w, h };
        case loopStartMarker: return { markerLineX (marker), top, w, h };
        case loopEndMarker: return { markerLineX (marker) - w, top, w, h };
        default: return {};
    }
}

// Where markers overlap, the one with the lowest number wins.
int V2AnalysisEditor::hitTest (juce::Point<float> point) const
{
    if (record == nullptr)
        return noMarker;
    const bool looping = record->loopMode != 0;
    for (int marker = 0; marker < 4; ++marker)
    {
        // Relies on the loop markers being numbered after the sample markers; without a loop they
        // are not drawn, so they cannot be grabbed.
        if (marker >= loopStartMarker && ! looping)
            continue;
        const auto x = markerLineX (marker);
        // For a line at x 100 this covers 84 up to, but not including, 116. Handles are 25 pixels
        // wide and reach beyond that, hence the separate test below.
        const bool nearLine = point.x >= x - analysisEditor::hitDistance && point.x < x + analysisEditor::hitDistance
                              && point.y >= 0 && point.y <= waveformArea.getBottom();
        if (nearLine || markerHandle (marker).contains (point))
            return marker;
    }
    return noMarker;
}

void V2AnalysisEditor::mouseMove (const juce::MouseEvent& event)
{
    const auto cursor = hitTest (event.position) != noMarker ? juce::MouseCursor::LeftRightResizeCursor
                                                             : juce::MouseCursor::NormalCursor;
    setMouseCursor (cursor);
}

void V2AnalysisEditor::mouseDown (const juce::MouseEvent& event)
{
    pressX = event.position.x;
    viewStartAtPress = viewStart;
    // Begins a new undo step, so that the marker change made on release is undone on its own.
    if (processor != nullptr)
        processor->undoManager.beginNewTransaction();
    for (auto& d : dragged)
        d = false;
    // The positions before the drag are what undo goes back to, so they are saved before anything
    // moves.
    std::copy (std::begin (positions), std::end (positions), std::begin (positionsAtPress));
    const int hit = hitTest (event.position);
    if (hit != noMarker)
    {
        dragged[hit] = true;
        // The marker jumps to the pointer on the press itself, even if the mouse does not move
        // afterwards.
        mouseDrag (event);
    }
    else if (record != nullptr && ! previewing)
    {
        // Away from the markers the sample plays until the button is released, and dragging
        // meanwhile scrolls the view.
        showPreview (true);
    }
}

void V2AnalysisEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (record == nullptr)
        return;
    int marker = noMarker;
    for (int m = 0; m < 4; ++m)
        if (dragged[m])
            marker = m;
    if (marker == noMarker)
    {
        if (event.position.x > waveformArea.getX())
        {
            const auto span = viewEnd - viewStart;
            // Scrolls at a tenth of the visible span per component width: with 2 seconds in view
            // and a width of 800, moving 400 pixels shifts it by 0.1 seconds. Measured from the
            // press, so repeated events do not add up.
            const auto shift = span * (event.position.x - pressX) / (10.0 * juce::jmax (1, getWidth()));
            // The inner maximum keeps the upper limit at 0 when the view is longer than the
            // sample.
            viewStart = juce::jlimit (0.0, juce::jmax (0.0, lengthSeconds() - span), viewStartAtPress - shift);
            viewEnd = viewStart + span;
            repaint();
        }
        return;
    }
    int p = positionAtX (event.position.x);
    if (zeroSnap)
        p = sampleFiles::zeroCrossingSnap (record->samples.getReadPointer (0), record->sampleCount, p);
    // Dragging takes even the end marker no further than the last sample, though moveMarker()
    // would accept one past it.
    p = juce::jmin (p, record->sampleCount - 1);
    switch (marker)
    {
        // A sample marker dragged past its partner stays at its last valid place, while a loop
        // marker is held at the other loop point. The record follows the drag, but encoding waits
        // for the release.
        case sampleStartMarker: if (p < positions[sampleEndMarker]) moveMarker (marker, p); break;
        case sampleEndMarker: if (p > positions[sampleStartMarker]) moveMarker (marker, p); break;
        case loopStartMarker: moveMarker (marker, juce::jmin (positions[loopEndMarker], p)); break;
        case loopEndMarker: moveMarker (marker, juce::jmax (positions[loopStartMarker], p)); break;
        default: break;
    }
}

// Run by perform, redo and undo alike. The sample markers are checked against each other again,
// because the other one may have moved since the action was recorded.
void V2AnalysisEditor::applyMarker (int marker, int position)
{
    switch (marker)
    {
        case sampleStartMarker: if (position < positions[sampleEndMarker]) moveMarker (marker, position); break;
        case sampleEndMarker: if (position > positions[sampleStartMarker]) moveMarker (marker, position); break;
        default: moveMarker (marker, position); break;
    }
    // Encodes even when the position is unchanged, so a plain click on a marker does so too.
    startEncoding();
}

void V2AnalysisEditor::mouseUp (const juce::MouseEvent&)
{
    if (previewing)
        showPreview (false);
    juce::Component::SafePointer<V2AnalysisEditor> safe (this);
    for (int marker = 0; marker < 4; ++marker)
    {
        if (! dragged[marker])
            continue;
        dragged[marker] = false;
        auto apply = [safe, marker] (int, int value) {
            if (auto* self = safe.getComponent())
                self->applyMarker (marker, value);
        };
        // Performing the action calls apply at once with the marker's present position, which
        // starts the encoding; undo calls it with the position from before the press.
        if (processor != nullptr)
            processor->undoManager.perform (
                new V2UndoableAction<int> (0, positions[marker], positionsAtPress[marker], apply, apply));
        else
            applyMarker (marker, positions[marker]);
    }
}

void V2AnalysisEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (thumbnail.getTotalLength() <= 0.0 || dragged[sampleStartMarker])
        return;
    // X11 delivers no pinch: Ctrl and the wheel zoom the view.
    if (event.mods.isCtrlDown() && wheel.deltaY != 0.0f)
    {
        // Sent synchronously, so sliderValueChanged() has set the new view before this returns.
        zoomSlider.setValue (juce::jlimit (0.0, 1.0, zoomSlider.getValue() + 0.1 * wheel.deltaY), juce::sendNotificationSync);
        return;
    }
    const auto span = viewEnd - viewStart;
    // A tenth of the visible span per unit of horizontal wheel: with 2 seconds in view and a delta
    // of 0.5, the view moves by 0.1 seconds.
    viewStart = juce::jlimit (0.0, juce::jmax (0.0, lengthSeconds() - span), viewStart - 0.1 * wheel.deltaX * span);
    viewEnd = viewStart + span;
    if (wheel.deltaY != 0.0f && event.mods.isAltDown())
        verticalZoomSlider.setValue (verticalZoomSlider.getValue() - wheel.deltaY, juce::sendNotificationSync);
    repaint();
}

void V2AnalysisEditor::mouseMagnify (const juce::MouseEvent&, float scale)
{
    zoomSlider.setValue (zoomSlider.getValue() * scale, juce::sendNotificationAsync);
}

void V2AnalysisEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &verticalZoomSlider)
    {
        verticalZoom = slider->getValue();
        repaint();
        return;
    }
    const auto z = slider->getValue();
    const auto centre = 0.5 * (viewStart + viewEnd);
    // With a 4 second sample, 0.75 leaves 1 second in view. The cap at 0.99 keeps a hundredth of
    // the sample visible, since 1.0 would leave an empty span.
    auto span = z < 0 ? lengthSeconds() : lengthSeconds() * (1.0 - juce::jmin (z, 0.99));
    // At least a millisecond, so that the divisions by the span keep working for very short or
    // missing samples.
    span = juce::jmax (span, 0.001);
    // The centre stays put, so near an end of the sample the view can reach beyond it until the
    // next scroll limits it again.
    viewStart = centre - span / 2;
    viewEnd = centre + span / 2;
    repaint();
}

// The thumbnail, registered in the constructor, reports here when its picture has changed.
void V2AnalysisEditor::changeListenerCallback (juce::ChangeBroadcaster*) { repaint(); }

// ---- Timer, painting, layout --------------------------------------------------------

void V2AnalysisEditor::timerCallback()
{
    // One timer serves recording, encoding and preview. Recording comes first and returns, so the
    // other two are not animated meanwhile.
    if (recording && processor != nullptr && processor->recorder != nullptr)
    {
        // Counts ticks, so the recording also ends when no input arrives and the sample counts
        // below stand still.
        recordingMs += analysisEditor::timerMs;
        auto& recorder = *processor->recorder;
        // The input's time counts, blocks the writer refused included: a
        // recording that loses blocks still ends after 30 s of input.
        const auto received = recorder.samplesWritten.load() + recorder.samplesDropped.load();
        const auto seconds = recorder.sampleRate > 0 ? (double) received / recorder.sampleRate : 0.0;
        // A recording the disk no longer takes stops at once and says so.
        if (recordingMs >= maxRecordingMs || seconds >= maxRecordingMs / 1000.0 || recorder.hasWriteFailed())
        {
            // A listener may stop the recording itself or delete this editor, so both are tested
            // before another member is touched.
            juce::Component::BailOutChecker checker (this);
            listeners.callChecked (checker, [] (Listener& l) { l.recordingTimeUp(); });
            if (! checker.shouldBailOut() && recording)
                stopRecording();
            return;
        }
        juce::AudioBuffer<float> block;
        recorder.copyLastInput (block);
        if (block.getNumChannels() >= 2)
        {
            // Folds the first two channels into their average for the display: 0.4 and 0.2 become
            // 0.3. The copy is changed, not the recording.
            block.addFrom (0, 0, block, 1, 0, block.getNumSamples());
            block.applyGain (0, 0, block.getNumSamples(), 0.5f);
        }
        if (block.getNumChannels() > 0 && block.getNumSamples() > 0)
        {
            const float* first = block.getReadPointer (0);
            liveDisplay.pushBuffer (&first, 1, block.getNumSamples());
        }
        return;
    }
    if (isEncoding())
        repaint();
    else if (! previewing)
        stopTimer(); // nothing left to animate
    if (previewing && processor != nullptr)
    {
        // In mode 3 the play position advances two units per sample, so it is halved: 88200 at
        // 44100 Hz stands for 1 second.
        const double k = processor->previewPlayer.getMode() == 3 ? 2.0 : 1.0;
        const auto span = viewEnd - viewStart;
        const auto x = span > 0 ? (processor->previewPlayer.getPlayPosition() / (k * sampleRate) - viewStart) / span
                                      * waveformArea.getWidth() - 0.75
                                : 0.0;
        // Counted from the waveform area's left edge, since the play line is its child.
        playLine.setBounds ((int) x, 0, 1, waveformArea.getHeight());
    }
}

void V2AnalysisEditor::paint (juce::Graphics& g)
{
    paintBackground (g, getHeight());
    const auto area = waveformArea.getBounds();
    g.setColour (getColour ("matrixBackground"));
    g.fillRect (area);
    if (record != nullptr && thumbnail.getTotalLength() > 0.0)
    {
        g.setColour (accentColour);
        // The thumbnail holds the samples as loaded, so normalising is shown by a fixed addition
        // of 3 to the height factor. With a vertical zoom of 0.5 and a normalised source the
        // factor is 1 + 2 + 3 = 6.
        const auto zoom = (float) (1.0 + 4.0 * verticalZoom + (normalisationLevel != 0.0f ? 3.0 : 0.0));
        thumbnail.drawChannels (g, area, viewStart, viewEnd, zoom);

        const auto h = (float) area.getHeight();
        const auto top = (float) area.getY();
        if (record->loopMode != 0)
        {
            const auto x0 = markerLineX (loopStartMarker);
            const auto x1 = markerLineX (loopEndMarker);
            // The width is held at 0 if the loop's end lies left of its start.
            juce::Rectangle<float> region (x0, top, juce::jmax (0.0f, x1 - x0), h);
            g.setColour (getColour ("waveform").withAlpha (0.25f));
            g.fillRect (region);
            g.setColour (getColour ("loop"));
            g.drawRect (region, 1.0f);
            g.setColour (getColour ("loopStart"));
            g.fillRect (markerHandle (loopStartMarker));
            g.setColour (getColour ("loopEnd"));
            g.fillRect (markerHandle (loopEndMarker));
        }
        g.setColour (getColour ("buttonOn"));
        for (const int marker : { (int) sampleStartMarker, (int) sampleEndMarker })
        {
            g.fillRect (markerLineX (marker), top, 1.0f, h);
            g.fillRect (markerHandle (marker));
        }
    }
    else
    {
        g.setColour (getColour ("text"));
        g.setFont (LookAndFeel::embeddedFont (22.0f));
        g.drawFittedText (analysisEditor::titleText, area, juce::Justification::centred, 2);
    }
    // Drawn last, over the waveform or the title. timerCallback() repaints while encoding goes on,
    // which is what makes it turn.
    if (isEncoding())
        getLookAndFeel().drawSpinningWaitAnimation (g, getColour ("text"), 4, getHeight() - 44, 44, 44);
}

void V2AnalysisEditor::resized()
{
    updateLayoutMetrics();
    const auto bounds = getLocalBounds();
    progressBox.setBounds (bounds);
    // The waveform and the live display share the same place; recording shows one and hides the
    // other.
    waveformArea.setBounds (bounds);
    liveDisplay.setBounds (bounds);
    playLine.setBounds (0, 0, 1, bounds.getHeight());
    repaint();
}

// The live display keeps its own colours and has to be told, while the waveform takes the new
// colour at the next paint.
void V2AnalysisEditor::setAccentColour (const juce::Colour& colour)
{
    accentColour = colour;
    liveDisplay.setColours (getColour ("matrixBackground"), colour);
    repaint();
}

} // namespace vost

#pragma GCC diagnostic pop
