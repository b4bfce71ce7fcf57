/*
 * Turns FLAC and MP3 streams into float samples by letting libFLAC and libmpg123 pull bytes
 * through callbacks from the reader's own input stream. A constructor does all the opening work
 * and sets opened last, so openOrDelete can hand out the reader or drop it. After that,
 * readSamples trims each request to the known length and passes it to the codec's decode. The FLAC
 * side is pushed one block at a time and keeps the last one; the MP3 side pulls interleaved chunks
 * and keeps its position. Both seek only when a request does not continue from there, and a failed
 * decode ends all further decoding.
 */
#include "content/AudioDecoders.h"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vost::audioDecoders
{

namespace
{

// What both readers share: floats out, samples past the length cleared, no
// read before the reader opened or after a read failed.
class DecodingReader : public juce::AudioFormatReader
{
public:
    DecodingReader (juce::InputStream* in, const juce::String& formatName)
        : juce::AudioFormatReader (in, formatName)
    {
        // The base class passes sample memory as int pointers; this flag tells callers that the
        // bits in it are floats.
        usesFloatingPointData = true;
    }

    bool isOpen() const noexcept { return opened; }

    // Final, so both codecs go through the same guards and their decode gets only a range that
    // ends within lengthInSamples.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) final
    {
        // This call changes numSamples. With a length of 1000, a read of 200 frames from 900 has
        // its destination cleared and numSamples cut to 100, so the last 100 frames stay silent.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);
        // Nothing is left when the range lies wholly past the end: that read succeeds as silence,
        // without touching the decoder.
        if (numSamples <= 0)
            return true;
        // A failure is permanent, because the decoder's position and the kept block or position
        // can no longer be relied on to agree.
        if (! opened || failed)
            return false;
        if (! decode (reinterpret_cast<float* const*> (destChannels), numDestChannels, startOffsetInDestBuffer,
                      startSampleInFile, numSamples))
            failed = true;
        return ! failed;
    }

protected:
    // Decodes numSamples frames from startSampleInFile into the channels at
    // offset; false when the stream cannot give them.
    virtual bool decode (float* const* destChannels, int numDestChannels, int offset, juce::int64 startSampleInFile,
                         int numSamples) = 0;

    // opened is set as the last step of a successful constructor. failed is never reset; libFLAC's
    // callbacks can set it too, even while the constructor is still running.
    bool opened = false, failed = false;
};

// ---- FLAC -------------------------------------------------------------------------

class FlacReader : public DecodingReader
{
public:
    // Each early return leaves opened false. The callbacks get this object as their client pointer
    // and already run in here, so they may use only members that are initialised by then.
    explicit FlacReader (juce::InputStream* in)
        : DecodingReader (in, "FLAC file")
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return;
        // The MD5 sum covers the whole stream in order, which reads that seek do not give. Frame
        // checksums are still checked and reach errorCallback.
        FLAC__stream_decoder_set_md5_checking (decoder, false);
        if (FLAC__stream_decoder_init_stream (decoder, &readCallback, &seekCallback, &tellCallback, &lengthCallback,
                                              &eofCallback, &writeCallback, &metadataCallback, &errorCallback, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return;
        // Runs metadataCallback, and through it streamInfo, which fills in the rate, channels,
        // sample size and length needed below.
        if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! gotInfo || failed)
            return;
        // A total of 0 is FLAC's way of saying that the length is not stated.
        if (lengthInSamples == 0 && ! countFrames())
            return;
        opened = true;
    }

    // Runs before the base destructor deletes input, so the decoder goes first and the stream its
    // callbacks use goes after it.
    ~FlacReader() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

private:
    bool decode (float* const* destChannels, int numDestChannels, int offset, juce::int64 startSampleInFile,
                 int numSamples) override
    {
        // A seek is needed only when the start is neither in the kept block nor right behind it.
        // With a block of 4096 frames at 4096, a read from 8192 simply decodes the next frame,
        // while 4095 or 8193 seeks. The seek itself delivers a block through frameDecoded.
        if ((startSampleInFile < blockStart || startSampleInFile > blockStart + blockLength)
            && ! FLAC__stream_decoder_seek_absolute (decoder, static_cast<FLAC__uint64> (startSampleInFile)))
            return false;

        auto position = startSampleInFile;
        while (numSamples > 0)
        {
            if (position >= blockStart && position < blockStart + blockLength)
            {
                // With that same block, position 5000 gives first = 904 and leaves at most 3192
                // frames to copy before another frame must be decoded.
                const auto first = static_cast<int> (position - blockStart);
                const int count = std::min (numSamples, blockLength - first);
                // Destination channels beyond the stream's repeat its last one, so mono fills both
                // sides of a stereo buffer. Null channels are skipped.
                for (int c = 0; c < numDestChannels; ++c)
                    if (destChannels[c] != nullptr)
                        std::memcpy (destChannels[c] + offset,
                                     block.getReadPointer (std::min (c, block.getNumChannels() - 1), first),
                                     sizeof (float) * static_cast<size_t> (count));
                position += count;
                offset += count;
                numSamples -= count;
                continue;
            }
            // The next frame. Each call decodes one frame or ends the
            // stream: a stream that ends or breaks before the stated length
            // (or whose frames skip the position) is a failed read.
            const auto framesBefore = framesDecoded;
            if (! FLAC__stream_decoder_process_single (decoder) || failed || framesDecoded == framesBefore)
                return false;
        }
        return true;
    }

    // Frames of a stream whose header leaves its length open, counted by
    // decoding it once (bounded by maxCountedFrames); then back to the start.
    bool countFrames()
    {
        // While this is set, frameDecoded only notes where each frame ends and converts nothing.
        // The limit is tested between frames, so the count can pass it by up to one frame before
        // the loop stops.
        counting = true;
        while (! failed && counted <= FlacFormat::maxCountedFrames
               && FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
            if (! FLAC__stream_decoder_process_single (decoder))
                break;
        counting = false;
        if (failed || counted < 1 || counted > FlacFormat::maxCountedFrames)
            return false;
        lengthInSamples = counted;
        // An empty block at 0 lets a first read from 0 go on without a seek.
        blockStart = blockLength = 0;
        // Back to the first frame (the seek callback rewinds the stream).
        return FLAC__stream_decoder_reset (decoder) && FLAC__stream_decoder_process_until_end_of_metadata (decoder)
               && ! failed;
    }

    // Called by libFLAC from within process_single or a seek. The buffers belong to the decoder
    // and last only for this call, so the samples are converted into block here.
    FLAC__StreamDecoderWriteStatus frameDecoded (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
    {
        const auto& header = frame.header;
        // Every frame carries the stream's channels and sample size.
        if (header.channels != numChannels || header.bits_per_sample != bitsPerSample || header.blocksize < 1
            || header.blocksize > maxBlockSize)
        {
            // block and the scale are sized for the values in the stream header, so a frame that
            // differs must stop the decoder before anything is written.
            failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const auto first = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? static_cast<juce::int64> (header.number.sample_number)
                               : blockStart + blockLength;
        if (counting)
        {
            // The end of this frame, not a running sum: a frame of 4096 starting at 8192 gives
            // 12288.
            counted = first + header.blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        // Full scale becomes 1: for 16 bits the factor is 1/32768, so -32768 gives -1.0 and 16384
        // gives 0.5. Working in double leaves a single rounding, at the cast to float, even for
        // 32-bit samples.
        const double scale = std::ldexp (1.0, 1 - static_cast<int> (bitsPerSample));
        const int frames = static_cast<int> (header.blocksize);
        for (int c = 0; c < static_cast<int> (numChannels); ++c)
        {
            auto* out = block.getWritePointer (c);
            const auto* in = buffer[c];
            for (int i = 0; i < frames; ++i)
                out[i] = static_cast<float> (static_cast<double> (in[i]) * scale);
        }
        // After a seek libFLAC delivers the frame from the sought sample on, so a block may start
        // in the middle of a frame and be shorter than it.
        blockStart = first;
        blockLength = frames;
        ++framesDecoded;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void streamInfo (const FLAC__StreamMetadata_StreamInfo& info)
    {
        // The reset in countFrames makes the metadata arrive a second time; without this guard the
        // counted length would be overwritten with 0.
        if (gotInfo)
            return;
        gotInfo = true;
        sampleRate = info.sample_rate;
        numChannels = info.channels;
        // Stays the source's sample size although the output is float, since frameDecoded compares
        // and scales with it.
        bitsPerSample = info.bits_per_sample;
        lengthInSamples = static_cast<juce::int64> (info.total_samples);
        // Sized once for the largest block, so decoding a frame never allocates.
        block.setSize (static_cast<int> (numChannels), static_cast<int> (maxBlockSize));
    }

    static FlacReader& self (void* client) { return *static_cast<FlacReader*> (client); }

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                       void* client)
    {
        // InputStream::read takes an int, so a request is capped at 1 MiB; libFLAC asks again for
        // the rest.
        const auto wanted = static_cast<int> (std::min<size_t> (*bytes, 1 << 20));
        const int got = self (client).input->read (buffer, wanted);
        *bytes = got > 0 ? static_cast<size_t> (got) : 0;
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        auto* in = self (client).input;
        // Tested beforehand because some JUCE streams clamp a position past the end instead of
        // failing.
        if (offset > static_cast<FLAC__uint64> (in->getTotalLength()))
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        return in->setPosition (static_cast<juce::int64> (offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                    : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = static_cast<FLAC__uint64> (self (client).input->getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
    {
        const auto total = self (client).input->getTotalLength();
        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *length = static_cast<FLAC__uint64> (total);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* client)
    {
        return self (client).input->isExhausted();
    }
    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* client)
    {
        return self (client).frameDecoded (*frame, buffer);
    }
    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
    {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
            self (client).streamInfo (metadata->data.stream_info);
    }
    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        // A lost sync, a broken header or a checksum that does not match:
        // the file is damaged, and nothing after it is trusted.
        self (client).failed = true;
    }

    // The largest block size a FLAC stream can have.
    static constexpr unsigned int maxBlockSize = 65535;

    FLAC__StreamDecoder* decoder = nullptr;
    juce::AudioBuffer<float> block; // the last decoded frame, as floats
    juce::int64 blockStart = 0;
    int blockLength = 0;
    juce::int64 counted = 0;
    // Compared before and after a decoder call in decode, to tell whether that call delivered a
    // frame.
    juce::int64 framesDecoded = 0;
    bool gotInfo = false, counting = false;
};

// ---- MP3 --------------------------------------------------------------------------

// The MPEG sample rates; every channel count; 32-bit float output.
bool allowFloatOutput (mpg123_handle* handle)
{
    // Clears mpg123's default formats first, so that float is the only encoding left and each
    // listed rate is given as it is, without resampling.
    if (mpg123_format_none (handle) != MPG123_OK)
        return false;
    for (long rate : { 8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L })
        if (mpg123_format (handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;
    return true;
}

class Mp3Reader : public DecodingReader
{
public:
    explicit Mp3Reader (juce::InputStream* in)
        : DecodingReader (in, "MP3 file")
    {
        bitsPerSample = 32;
        // A function-local static, so the library is initialised once however many readers there
        // are, and a failure is remembered for later ones.
        static const bool initialised = mpg123_init() == MPG123_OK;
        if (! initialised)
            return;
        int error = MPG123_OK;
        handle = mpg123_new (nullptr, &error);
        if (handle == nullptr)
            return;
        // Gapless decoding drops the encoder's delay and padding where the file states them, so
        // the length and all positions count the trimmed audio. The callbacks must be in place
        // before the handle is opened. No cleanup callback is given: the stream stays the base
        // class's to delete.
        if (mpg123_param (handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0.0) != MPG123_OK
            || ! allowFloatOutput (handle)
            || mpg123_replace_reader_handle (handle, &readCallback, &seekCallback, nullptr) != MPG123_OK)
            return;
        // The scan walks all frames and makes mpg123_length below a count instead of an estimate.
        if (mpg123_open_handle (handle, this) != MPG123_OK || mpg123_scan (handle) != MPG123_OK)
            return;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
            || channels < 1 || channels > 2 || rate <= 0)
            return;
        const auto length = mpg123_length (handle);
        if (length <= 0)
            return;
        sampleRate = static_cast<double> (rate);
        numChannels = static_cast<unsigned int> (channels);
        lengthInSamples = static_cast<juce::int64> (length);
        opened = true;
    }

    ~Mp3Reader() override
    {
        if (handle != nullptr)
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    }

private:
    bool decode (float* const* destChannels, int numDestChannels, int offset, juce::int64 startSampleInFile,
                 int numSamples) override
    {
        // position is the frame mpg123 gives next, so reads that follow each other go on without a
        // seek. A seek that lands anywhere but on the wanted frame fails the read.
        if (startSampleInFile != position)
        {
            if (mpg123_seek (handle, static_cast<off_t> (startSampleInFile), SEEK_SET) != static_cast<off_t> (startSampleInFile))
                return false;
            position = startSampleInFile;
        }

        const int channels = static_cast<int> (numChannels);
        constexpr int chunkFrames = 4096;
        // Always the same size for a reader, so only the first read allocates: for stereo, 8192
        // floats.
        interleaved.resize (static_cast<size_t> (chunkFrames * channels));
        while (numSamples > 0)
        {
            const int wanted = std::min (numSamples, chunkFrames);
            size_t done = 0;
            const int status = mpg123_read (handle, interleaved.data(), static_cast<size_t> (wanted * channels) * sizeof (float), &done);
            if (status == MPG123_NEW_FORMAT)
            {
                // The stream changes its channels or rate midway.
                long rate = 0;
                int newChannels = 0, encoding = 0;
                if (mpg123_getformat (handle, &rate, &newChannels, &encoding) != MPG123_OK
                    || static_cast<double> (rate) != sampleRate || newChannels != channels || encoding != MPG123_ENC_FLOAT_32)
                    return false;
            }
            else if (status != MPG123_OK && status != MPG123_DONE)
            {
                return false;
            }
            // done counts bytes: 32768 of them in stereo are 4096 frames. It may be less than was
            // asked for, and the loop then asks again.
            const int frames = static_cast<int> (done / (sizeof (float) * static_cast<size_t> (channels)));
            for (int c = 0; c < numDestChannels; ++c)
            {
                if (destChannels[c] == nullptr)
                    continue;
                auto* out = destChannels[c] + offset;
                const int source = std::min (c, channels - 1);
                for (int i = 0; i < frames; ++i)
                    out[i] = interleaved[static_cast<size_t> (i * channels + source)];
            }
            offset += frames;
            numSamples -= frames;
            position += frames;
            // A format notice may come without samples, so it alone does not end the loop. Any
            // other empty result does, or the loop could spin forever.
            if (status == MPG123_DONE || (frames == 0 && status != MPG123_NEW_FORMAT))
                break;
        }
        // The scan counted these frames: a decode that gives fewer is damaged.
        return numSamples == 0;
    }

    static mpg123_ssize_t readCallback (void* client, void* buffer, size_t bytes)
    {
        const auto wanted = static_cast<int> (std::min<size_t> (bytes, 1 << 20));
        const int got = static_cast<Mp3Reader*> (client)->input->read (buffer, wanted);
        // 0 tells mpg123 that the input has ended; a read error is reported the same way.
        return got > 0 ? got : 0;
    }
    static off_t seekCallback (void* client, off_t offset, int whence)
    {
        auto* in = static_cast<Mp3Reader*> (client)->input;
        juce::int64 target = offset;
        // The target is made absolute before the range check: an offset of -128 from the end of a
        // 1000-byte stream gives 872.
        if (whence == SEEK_CUR)
            target += in->getPosition();
        else if (whence == SEEK_END)
            target += in->getTotalLength();
        if (target < 0 || target > in->getTotalLength() || ! in->setPosition (target))
            return -1;
        return static_cast<off_t> (target);
    }

    mpg123_handle* handle = nullptr;
    std::vector<float> interleaved;
    // In frames per channel, and moved only by decode.
    juce::int64 position = 0;
};

template <typename Reader>
juce::AudioFormatReader* openOrDelete (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;
    // The reader owns the stream from here on, since the base destructor deletes input.
    auto reader = std::make_unique<Reader> (stream);
    if (reader->isOpen())
        return reader.release();
    // Detached before the reader is destroyed, which leaves the stream with the caller. Its
    // position has moved by then.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

} // namespace

FlacFormat::FlacFormat()
    : ReadingFormat ("FLAC file", ".flac")
{
}

// When the header leaves the length open, the whole stream is decoded within this call, so it can
// take long.
juce::AudioFormatReader* FlacFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    return openOrDelete<FlacReader> (stream, deleteStreamIfOpeningFails);
}

Mp3Format::Mp3Format()
    : ReadingFormat ("MP3 file", ".mp3")
{
}

// The scan of the whole file happens within this call, so its cost grows with the file's size.
juce::AudioFormatReader* Mp3Format::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    return openOrDelete<Mp3Reader> (stream, deleteStreamIfOpeningFails);
}

} // namespace vost::audioDecoders
