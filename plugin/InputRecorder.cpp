/*
 * Passes blocks from the audio thread to a WAV writer served by a background thread, and keeps the
 * last accepted block for display. startRecording builds the chain from the file writer up to the
 * threaded writer and publishes that end in activeWriter; writeBlock feeds whatever is published
 * there; stopRecording unpublishes it and takes the chain apart in the opposite order. The message
 * thread waits for writerLock, while the audio thread only tries it.
 */
#include "plugin/InputRecorder.h"

#include "content/CheckedFiles.h"

namespace vost
{

namespace
{
constexpr int recordingChannels = 1;
constexpr int recordingBits = 16;
} // namespace

InputRecorder::InputRecorder()
{
    backgroundThread.startThread();
}

InputRecorder::~InputRecorder()
{
    // The threaded writer has to leave backgroundThread while that object still runs, so the
    // recording is finished first. The thread then gets up to 2000 ms to end.
    stopRecording();
    backgroundThread.stopThread (2000);
}

juce::Result InputRecorder::stopRecording()
{
    {
        // writeBlock holds this lock until it returns. Once the lock is gained here, no block is
        // still inside the writer, and later blocks find null, so the writer can be destroyed.
        const juce::ScopedLock lock (writerLock);
        activeWriter.store (nullptr, std::memory_order_release);
    }
    // Writes what is queued and the WAV header through the file writer,
    // which then puts the file in place only when every write succeeded.
    threadedWriter.reset();
    if (fileWriter == nullptr)
        return juce::Result::ok();
    const auto saved = fileWriter->commit();
    fileWriter.reset();
    return saved;
}

bool InputRecorder::hasWriteFailed() const noexcept
{
    const auto* writer = fileWriter.get();
    return writer != nullptr && ! writer->isOk();
}

juce::Result InputRecorder::startRecording (const juce::File& file)
{
    stopRecording();
    recordingFile = file.getFullPathName();
    if (sampleRate <= 0.0)
        return juce::Result::fail ("no audio is running");

    // A file of that name is replaced once the recording is complete.
    auto output = std::make_unique<contentfiles::FileWriter> (file);
    if (! output->isOk())
        return output->commit(); // the reason the file could not be made
    auto stream = output->createStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, recordingChannels, recordingBits, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("the WAV file could not be started");
    stream.release(); // the writer owns the stream now
    fileWriter = std::move (output);

    threadedWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), backgroundThread,
                                                                                writerBufferSamples);
    // Reset before the writer is published, so that no sample counted for this recording is wiped.
    samplesWritten.store (0, std::memory_order_relaxed);
    samplesDropped.store (0, std::memory_order_relaxed);
    const juce::ScopedLock lock (writerLock);
    activeWriter.store (threadedWriter.get(), std::memory_order_release);
    return juce::Result::ok();
}

bool InputRecorder::writeBlock (const float* const* input, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return false;

    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked())
    {
        if (activeWriter.load (std::memory_order_acquire) != nullptr)
            samplesDropped.fetch_add (numSamples, std::memory_order_relaxed);
        return false;
    }
    auto* writer = activeWriter.load (std::memory_order_acquire);
    if (writer == nullptr)
        return false;

    // The queue takes a block whole or not at all; at 48000 Hz its 32768 samples bridge about 0.68
    // s of slow disk. The writer has one channel and reads input[0] only, whereas lastInput keeps
    // every channel.
    if (! writer->write (input, numSamples))
    {
        samplesDropped.fetch_add (numSamples, std::memory_order_relaxed);
        return false;
    }
    samplesWritten.fetch_add (numSamples, std::memory_order_relaxed);

    // Keeps its memory while the block length and channel count stay the same.
    lastInput.setSize (numChannels, numSamples, false, false, true);
    for (int c = 0; c < numChannels; ++c)
        lastInput.copyFrom (c, 0, input[c], numSamples);
    return true;
}

void InputRecorder::copyLastInput (juce::AudioBuffer<float>& destination) const
{
    // A block that arrives during this copy finds the lock busy and counts as dropped, so keep the
    // locked part short.
    const juce::ScopedLock lock (writerLock);
    destination.makeCopyOf (lastInput);
}

void InputRecorder::reserveLastInput (int numChannels, int numSamples)
{
    const juce::ScopedLock lock (writerLock);
    lastInput.setSize (numChannels, numSamples, false, false, true);
}

} // namespace vost
