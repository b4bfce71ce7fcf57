#pragma once

// Records the plug-in's audio input (the "Sidechain" bus) into a mono 16-bit
// WAV file from which the sample editor makes a new source. While a recording
// is active, block processing hands each input block to the active writer,
// keeps a copy of it for the editor's live waveform, and the instrument is
// silent. The file is written on "Audio Recorder Thread", never on the audio
// thread.
//
// Protocol (every starter and stopper follows it):
//   stop:  under writerLock activeWriter = null; then, outside the lock, the
//          threaded writer is destroyed, which writes the rest and the header;
//          then the file writer puts the file in place, or reports why not.
//   start: stop; remember the file; when sampleRate > 0, a WAV writer (1
//          channel, 16 bits) on a contentfiles::FileWriter for the file,
//          wrapped in a ThreadedWriter on the recorder's thread, and only then
//          published in activeWriter under writerLock. The file appears (or
//          replaces one of its name) only when the recording stops with every
//          write done: a recording the disk could not hold is never taken
//          for a good one.
//   write: writeBlock, audio thread; it only tries writerLock (a busy lock
//          means the message thread is starting or stopping a recording, and
//          that block is not recorded).
//   read:  copyLastInput, message thread, under writerLock.
//
// Invariant: activeWriter is null or equals threadedWriter.get(); it is set
// only once the writer is complete and cleared before the writer goes.

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace vost
{

namespace contentfiles
{
class FileWriter;
}

class InputRecorder
{
public:
    // Samples the threaded writer can hold for the recorder's thread.
    static constexpr int writerBufferSamples = 32768;

    // Message thread. Starts "Audio Recorder Thread".
    InputRecorder();
    // Stops any recording (the file is complete afterwards), then the thread.
    ~InputRecorder();

    // Message thread. Starts a recording into file at sampleRate (stopping any
    // recording first). Fails, leaving the recorder idle, when the rate is
    // not set or the file or its writer cannot be made; the message completes
    // "Could not start the recording: ".
    juce::Result startRecording (const juce::File& file);
    // Message thread. Stops the recording; the file is complete on return.
    // Fails (its message: "the disk is full") when a write of the recording
    // failed: then no file was written and an older one of that name stays.
    juce::Result stopRecording();
    // Any thread: whether a write of the current recording has failed (the
    // editor stops a recording the disk can no longer take).
    bool hasWriteFailed() const noexcept;

    // Audio thread. Queues the first numSamples of every channel of input for
    // the recorder's thread, adds numSamples to samplesWritten and keeps a
    // copy in lastInput. A block the writer refuses (its buffer is full) or
    // that meets a busy lock while recording counts in samplesDropped
    // instead. Returns whether the block went to the writer. Never
    // waits and, while the block length stays the same, never allocates.
    bool writeBlock (const float* const* input, int numChannels, int numSamples);

    // Message thread: the last input block written, copied under writerLock.
    void copyLastInput (juce::AudioBuffer<float>& destination) const;

    // Message thread. Capacity of the copy kept for the live waveform, set
    // before a recording starts so that the audio thread need not grow it.
    void reserveLastInput (int numChannels, int numSamples);

    bool isRecording() const noexcept { return activeWriter.load (std::memory_order_acquire) != nullptr; }

    juce::TimeSliceThread backgroundThread { "Audio Recorder Thread" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> threadedWriter;
    double sampleRate = 0.0;                        // rate of the next recording; set before starting
    std::atomic<juce::int64> samplesWritten { 0 };  // samples the writer accepted this recording
    std::atomic<juce::int64> samplesDropped { 0 };  // samples of this recording the writer refused or missed
    juce::CriticalSection writerLock;               // guards activeWriter changes and lastInput
    std::atomic<juce::AudioFormatWriter::ThreadedWriter*> activeWriter { nullptr };
    juce::String recordingFile;                     // path of the current or last recording
    juce::AudioBuffer<float> lastInput;             // copy of the last block written

private:
    // The recording's file while it is written. stopRecording commits and
    // destroys it only after the threaded writer that writes through it.
    std::unique_ptr<contentfiles::FileWriter> fileWriter;

    JUCE_DECLARE_NON_COPYABLE (InputRecorder)
};

} // namespace vost
