// The input recorder: what a recording file holds, how starting, stopping and
// destroying complete it, and that the audio thread's write never waits.

#include "plugin/AllocationChecker.h"
#include "plugin/InputRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
using vost::InputRecorder;

// Each test drives a real InputRecorder with generated blocks, then decodes the WAV from disk, so
// the file itself is checked as well as the recorder's counters. The tests read a file after a
// stop, after a second start or after the recorder's destruction, since those are the events that
// must complete it.
class Recorder : public testing::Test
{
protected:
    // The temporary files are fixture members, so they outlive a recorder declared in a test body:
    // the recorder lets go of its file before juce::TemporaryFile deletes it.
    juce::TemporaryFile firstFile { ".wav" };
    juce::TemporaryFile secondFile { ".wav" };

    // Two channels: the first ramps, the second is a constant that a mono
    // recording must not contain.
    static juce::AudioBuffer<float> block (int length, int offset)
    {
        juce::AudioBuffer<float> input (2, length);
        for (int i = 0; i < length; ++i)
        {
            // The ramp repeats every 1000 samples and stays within 0 to 0.4995, clear of full
            // scale. With offset 1024 and i = 0 the value is 24 / 2000 = 0.012.
            input.setSample (0, i, float ((offset + i) % 1000) / 2000.0f);
            input.setSample (1, i, -0.75f);
        }
        return input;
    }

    // Ignores what writeBlock returns, so that tests can also write while nothing is recording;
    // they judge the outcome by samplesWritten and samplesDropped.
    static void write (InputRecorder& recorder, int blocks, int length)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // The offset carries the ramp on from one block to the next: block 3 of 256 samples
            // starts at 768. A lost or swapped block would therefore show in the file.
            const auto input = block (length, b * length);
            recorder.writeBlock (input.getArrayOfReadPointers(), input.getNumChannels(), length);
        }
    }

    // The defaults are also the answer for a file that is missing or cannot be decoded: no
    // channels and no samples, which fails the expectations without a crash.
    struct Contents
    {
        int channels = 0;
        int bits = 0;
        double rate = 0;
        juce::AudioBuffer<float> samples;
    };

    static Contents read (const juce::File& file)
    {
        Contents contents;
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return contents;
        juce::WavAudioFormat wav;
        // The stream's ownership passes to createReaderFor, and the true argument has the stream
        // deleted if no reader can be made for it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        if (reader == nullptr)
            return contents;
        contents.channels = int (reader->numChannels);
        contents.bits = int (reader->bitsPerSample);
        contents.rate = reader->sampleRate;
        // The buffer takes its size from the file before the read, because the read fills an
        // existing buffer and does not grow it.
        contents.samples.setSize (contents.channels, int (reader->lengthInSamples));
        reader->read (&contents.samples, 0, int (reader->lengthInSamples), 0, true, true);
        return contents;
    }
};

TEST_F(Recorder, WritesTheFirstInputChannelAsA16BitMonoWav)
{
    {
        InputRecorder recorder;
        recorder.sampleRate = 48000.0;
        ASSERT_TRUE (recorder.startRecording (firstFile.getFile()));
        EXPECT_TRUE (recorder.isRecording());
        write (recorder, 10, 256);
        // The counter counts sample frames, not samples times channels: 10 blocks of 256 give 2560
        // although two channels go in.
        EXPECT_EQ (recorder.samplesWritten.load(), 2560);
        recorder.stopRecording();
        EXPECT_FALSE (recorder.isRecording());
    }
    const auto contents = read (firstFile.getFile());
    EXPECT_EQ (contents.channels, 1);
    EXPECT_EQ (contents.bits, 16);
    EXPECT_EQ (contents.rate, 48000.0);
    ASSERT_EQ (contents.samples.getNumSamples(), 2560);
    // A step of 97 is shorter than a block, so all ten blocks are sampled, on both sides of the
    // ramp's restarts at 1000 and 2000. The tolerance is one 16-bit step.
    for (int i = 0; i < 2560; i += 97)
        ASSERT_NEAR (contents.samples.getSample (0, i), float (i % 1000) / 2000.0f, 1.0f / 32768.0f) << i;
}

TEST_F(Recorder, StartingASecondRecordingCompletesTheFirstFile)
{
    InputRecorder recorder;
    recorder.sampleRate = 44100.0;
    ASSERT_TRUE (recorder.startRecording (firstFile.getFile()));
    write (recorder, 4, 100);
    // No stopRecording comes first: the second start itself has to close the first file and set
    // the counter back to zero.
    ASSERT_TRUE (recorder.startRecording (secondFile.getFile()));
    EXPECT_EQ (read (firstFile.getFile()).samples.getNumSamples(), 400); // closed and readable
    EXPECT_EQ (recorder.samplesWritten.load(), 0);
    EXPECT_EQ (recorder.recordingFile, secondFile.getFile().getFullPathName());
}

TEST_F(Recorder, DestroyingTheRecorderMidRecordingLeavesACompleteFile)
{
    {
        InputRecorder recorder;
        recorder.sampleRate = 44100.0;
        ASSERT_TRUE (recorder.startRecording (firstFile.getFile()));
        // The scope ends without a stop, so the destructor alone must bring all 4096 samples to
        // disk.
        write (recorder, 8, 512);
    }
    EXPECT_EQ (read (firstFile.getFile()).samples.getNumSamples(), 8 * 512);
}

TEST_F(Recorder, AfterStopOrWithoutARateNothingIsWritten)
{
    InputRecorder recorder;
    EXPECT_FALSE (recorder.startRecording (firstFile.getFile())); // no rate set
    EXPECT_FALSE (recorder.isRecording());
    write (recorder, 2, 64);
    EXPECT_EQ (recorder.samplesWritten.load(), 0);

    recorder.sampleRate = 44100.0;
    ASSERT_TRUE (recorder.startRecording (firstFile.getFile()));
    write (recorder, 1, 64);
    recorder.stopRecording();
    // These blocks come after the stop. The counter keeps its 64 from the finished recording,
    // neither reset by the stop nor raised by the late writes.
    write (recorder, 3, 64);
    EXPECT_EQ (recorder.samplesWritten.load(), 64);
    EXPECT_EQ (read (firstFile.getFile()).samples.getNumSamples(), 64);
}

TEST_F(Recorder, KeepsACopyOfTheLastBlockForTheLiveWaveform)
{
    InputRecorder recorder;
    recorder.sampleRate = 44100.0;
    ASSERT_TRUE (recorder.startRecording (firstFile.getFile()));
    write (recorder, 3, 128);
    juce::AudioBuffer<float> shown;
    recorder.copyLastInput (shown);
    ASSERT_EQ (shown.getNumChannels(), 2);
    ASSERT_EQ (shown.getNumSamples(), 128);
    // The third block starts at offset 2 * 128 = 256, so its first sample is 0.128. Both channels
    // are kept here, unlike in the mono file.
    EXPECT_EQ (shown.getSample (0, 0), float (256 % 1000) / 2000.0f);
    EXPECT_EQ (shown.getSample (1, 5), -0.75f);
}

TEST_F(Recorder, TheAudioThreadsWriteAllocatesNothingAndSkipsABlockWhileTheLockIsBusy)
{
    InputRecorder recorder;
    recorder.sampleRate = 44100.0;
    // Room for the block size used below is reserved before the allocation check begins, and the
    // input block is built before it too.
    recorder.reserveLastInput (2, 256);
    ASSERT_TRUE (recorder.startRecording (firstFile.getFile()));
    const auto input = block (256, 0);

    // The results are kept in variables and checked after the scope, so that the test framework's
    // own allocations stay outside the check.
    bool threw = false, written = false;
    {
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            written = recorder.writeBlock (input.getArrayOfReadPointers(), 2, 256);
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    }
    EXPECT_FALSE (threw);
    EXPECT_TRUE (written);

    // The message thread holds the lock: the audio thread's write gives up
    // at once instead of waiting.
    bool writtenWhileBusy = true;
    {
        const juce::ScopedLock busy (recorder.writerLock);
        // The write needs a thread of its own: juce::CriticalSection is re-entrant, so this thread
        // would simply get its own lock again. Joining while the lock is still held would hang if
        // the write waited.
        std::thread audio ([&] { writtenWhileBusy = recorder.writeBlock (input.getArrayOfReadPointers(), 2, 256); });
        audio.join();
    }
    EXPECT_FALSE (writtenWhileBusy);
    EXPECT_EQ (recorder.samplesWritten.load(), 256);
}

} // namespace

// A block that meets the lock held by a start or stop, or that the writer's
// full buffer refuses, is counted as dropped, never as written: the file
// holds exactly what samplesWritten says.
TEST_F(Recorder, BlocksThatCannotBeWrittenAreCountedApart)
{
    InputRecorder recorder;
    recorder.sampleRate = 48000.0;
    ASSERT_TRUE (recorder.startRecording (firstFile.getFile()));
    write (recorder, 4, 256);
    {
        // The two flags make the overlap certain: writing starts once the holder has the lock, and
        // the holder keeps it until both blocks were tried. Those 512 samples must then be
        // dropped.
        std::atomic<bool> held { false }, release { false };
        std::thread holder ([&] {
            const juce::ScopedLock lock (recorder.writerLock);
            held = true;
            while (! release)
                std::this_thread::yield();
        });
        while (! held)
            std::this_thread::yield();
        write (recorder, 2, 256);
        release = true;
        holder.join();
    }
    // Far more than the writer's buffer, at once: some of it is refused.
    write (recorder, 400, 4096);
    const auto written = recorder.samplesWritten.load();
    const auto dropped = recorder.samplesDropped.load();
    recorder.stopRecording();
    // The sum is 1024 + 512 + 1638400 = 1639936 samples; whichever way a block goes, it is counted
    // once.
    EXPECT_EQ (written + dropped, 4 * 256 + 2 * 256 + 400 * 4096);
    // This is a lower bound, because how much the full buffer refuses depends on how fast the
    // writer empties it.
    EXPECT_GE (dropped, 2 * 256);
    EXPECT_EQ (read (firstFile.getFile()).samples.getNumSamples(), written);
}
