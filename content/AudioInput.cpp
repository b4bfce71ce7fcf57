#include "content/AudioInput.h"

#include "content/AudioDecoders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace vost::audioInput
{

namespace
{

// ---- Bytes ------------------------------------------------------------------------

// Random access to the stream by position; a read that does not get every
// byte asked for fails.
class Bytes
{
public:
    Bytes (juce::InputStream& s, juce::int64 total)
        : stream (s), size (total)
    {
    }

    bool read (juce::int64 position, void* dest, int count)
    {
        if (position < 0 || count < 0 || position + count > size || ! stream.setPosition (position))
            return false;
        return stream.read (dest, count) == count;
    }

    juce::InputStream& stream;
    const juce::int64 size;
};

juce::uint32 littleEndian32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint16 littleEndian16 (const juce::uint8* p) { return juce::ByteOrder::littleEndianShort (p); }
juce::uint32 bigEndian32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
juce::uint16 bigEndian16 (const juce::uint8* p) { return juce::ByteOrder::bigEndianShort (p); }

bool is (const juce::uint8* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

juce::String kindName (const juce::uint8* id)
{
    juce::String name;
    for (int i = 0; i < 4; ++i)
        name << (id[i] >= 32 && id[i] < 127 ? juce::String::charToString ((juce::juce_wchar) id[i]) : juce::String ("?"));
    return "'" + name.trimEnd() + "'";
}

// ---- What a header says -----------------------------------------------------------

struct Header
{
    int channels = 0;
    double sampleRate = 0.0;
    int bits = 0;
    bool isFloat = false;
    juce::int64 frames = 0;              // frames the file holds; -1 when the reader tells
    juce::int64 framesPerByte = 0;       // most frames a byte of a compressed file carries
    std::vector<juce::int64> hidden;     // positions of chunk ids the reader must not see
    juce::String refusal;

    static Header refuse (const juce::String& why)
    {
        Header h;
        h.refusal = why;
        return h;
    }
};

juce::String rateText (double rate)
{
    if (std::isfinite (rate) && rate == std::floor (rate) && std::abs (rate) < 1.0e15)
        return juce::String (static_cast<juce::int64> (rate)) + " Hz";
    return juce::String (rate, 2) + " Hz";
}

// The checks every format shares; empty when they pass.
juce::String checkShape (int channels, double sampleRate)
{
    if (channels < 1)
        return "The file holds no audio channel.";
    if (channels > maxChannels)
        return "The file has " + juce::String (channels) + " channels; at most " + juce::String (maxChannels)
               + " are read.";
    if (! std::isfinite (sampleRate) || sampleRate < minSampleRate || sampleRate > maxSampleRate)
        return "The file's sample rate (" + rateText (sampleRate) + ") is not between 8 kHz and 384 kHz.";
    return {};
}

// The sample sizes JUCE's WAV and AIFF readers decode: PCM of 8, 16, 24 or
// 32 bits, floats of 32; empty when the size is one of them.
juce::String checkSampleSize (int bits, bool isFloat)
{
    const bool decodable = isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (decodable)
        return {};
    return "The file's samples (" + juce::String (bits) + "-bit" + (isFloat ? " floating point" : "")
           + ") are not a kind this instrument reads.";
}

// The chunks of a RIFF or AIFF file from offset 12, one by one, as the
// reader will walk them: up to `end` (from the file's outer size) and the
// end of the file. Each chunk is counted by kind and refused past the
// limits; a chunk of a kind that is read lies inside the file (the audio
// may stop short: the frames present count) and holds at most
// maxMetadataBytes; a chunk of any other kind is hidden from the reader.
// Chunks start at even offsets (a chunk of odd length is followed by a pad
// byte).
class ChunkWalk
{
public:
    // readKinds: the kinds read, at most one chunk each; a group of
    // spellings counts as one kind ("inst" and "INST").
    ChunkWalk (Bytes& b, juce::int64 walkEnd, bool isBigEndian, const char* audio,
               std::initializer_list<std::initializer_list<const char*>> readKinds)
        : bytes (b), end (walkEnd), bigEndian (isBigEndian), audioKind (audio)
    {
        for (const auto& group : readKinds)
            kinds.emplace_back (group.begin(), group.end());
    }

    // Moves to the next chunk; false at the end of the walk or when the file
    // is refused (refusal says why).
    bool next()
    {
        position = following;
        if (refusal.isNotEmpty() || position >= end || position + 8 > bytes.size || ! bytes.read (position, id, 4))
            return false;
        juce::uint8 size[4];
        if (! bytes.read (position + 4, size, 4))
            return false;
        length = static_cast<juce::int64> (bigEndian ? bigEndian32 (size) : littleEndian32 (size));
        body = position + 8;
        following = body + length;
        following += following & 1;
        // A next header of 4 to 7 bytes before the end: the reader would
        // take its kind with a length of 0, and this walk would not see it.
        const auto left = bytes.size - following;
        if (following < end && left >= 4 && left < 8)
            return refuse ("The file ends inside a chunk's header.");

        if (++total > maxChunks)
            return refuse ("The file holds more than " + juce::String (maxChunks) + " chunks.");
        const auto kind = kindOf();
        const int count = ++counts[kind];
        read = std::any_of (kinds.begin(), kinds.end(), [&kind] (const auto& group) { return group.front() == kind; });
        if (read && count > 1)
            return refuse ("The file holds more than one " + kindName (id) + " chunk.");
        if (count > maxChunksOfOneKind)
            return refuse ("The file holds more than " + juce::String (maxChunksOfOneKind) + " " + kindName (id) + " chunks.");
        if (! read)
        {
            hidden.push_back (position);
            return true;
        }
        if (! is (audioKind) && body + length > bytes.size)
            return refuse ("The file's " + kindName (id) + " chunk runs past the end of the file.");
        if (! is (audioKind) && length > maxMetadataBytes)
            return refuse ("The file's " + kindName (id) + " chunk is larger than " + juce::String (maxMetadataBytes / 1024) + " KB.");
        return true;
    }

    bool is (const char* kind) const { return std::memcmp (id, kind, 4) == 0; }
    bool refuse (const juce::String& why)
    {
        refusal = why;
        return false;
    }

    juce::uint8 id[4] {};
    juce::int64 position = 0, body = 0, length = 0;
    bool read = false;           // of a kind that is read (else hidden)
    std::vector<juce::int64> hidden;
    juce::String refusal;

private:
    // The chunk's kind: the first spelling of its group.
    juce::String kindOf() const
    {
        for (const auto& group : kinds)
            for (const auto& spelling : group)
                if (is (spelling.toRawUTF8()))
                    return group.front();
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (id), 4);
    }

    Bytes& bytes;
    const juce::int64 end;
    const bool bigEndian;
    const char* const audioKind;
    std::vector<std::vector<juce::String>> kinds;
    std::map<juce::String, int> counts;
    juce::int64 following = 12;
    int total = 0;
};

// The header once its chunks are walked: refused by the walk or for want of
// a format or audio chunk, else with the chunks to hide and the whole frames
// the audio's bytes hold.
Header walked (ChunkWalk& walk, Header h, bool complete, juce::int64 dataBytes)
{
    if (walk.refusal.isNotEmpty())
        return Header::refuse (walk.refusal);
    if (! complete)
        return Header::refuse ("The file holds no audio.");
    h.hidden = std::move (walk.hidden);
    h.frames = dataBytes / (h.channels * h.bits / 8);
    return h;
}

// ---- WAV --------------------------------------------------------------------------

// Walks the chunks as JUCE's WAV reader does (it stops at the RIFF size, at
// the end of the stream and at an empty chunk of a kind it does not read)
// over the view it will get, where the unused chunks are hidden.
Header checkWav (Bytes& bytes)
{
    juce::uint8 top[12];
    if (! bytes.read (0, top, 12))
        return Header::refuse ("The file is too short to be a WAV file.");
    const auto end = 8 + static_cast<juce::int64> (littleEndian32 (top + 4));

    ChunkWalk walk (bytes, end, false, "data", { { "fmt " }, { "data" }, { "smpl" }, { "inst", "INST" }, { "cue " } });
    Header h;
    bool gotFormat = false, gotData = false;
    juce::int64 dataBytes = 0;
    while (walk.next())
    {
        if (! walk.read)
        {
            // Hidden: the reader sees a kind it does not read, and stops at
            // it when it is empty.
            if (walk.length == 0)
                break;
            continue;
        }
        const bool format = walk.is ("fmt "), data = walk.is ("data");
        const auto body = walk.body, length = walk.length;
        if (format)
        {
            if (length < 16 || length > 1024)
                return Header::refuse ("The file's format chunk is not one this instrument reads.");
            juce::uint8 f[40] {};
            if (! bytes.read (body, f, static_cast<int> (std::min<juce::int64> (length, 40))))
                return Header::refuse ("The file's format chunk could not be read.");
            const auto tag = littleEndian16 (f);
            h.channels = littleEndian16 (f + 2);
            h.sampleRate = static_cast<double> (static_cast<juce::int32> (littleEndian32 (f + 4)));
            h.bits = littleEndian16 (f + 14);
            if (auto why = checkShape (h.channels, h.sampleRate); why.isNotEmpty())
                return Header::refuse (why);
            auto subFormat = tag;
            if (tag == 0xfffe)
            {
                static const juce::uint8 guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                          0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                if (length < 40 || std::memcmp (f + 26, guidTail, 14) != 0)
                    return Header::refuse ("The file's sample format is not one this instrument reads.");
                subFormat = littleEndian16 (f + 24);
            }
            h.isFloat = subFormat == 3;
            if (subFormat != 1 && subFormat != 3)
                return Header::refuse ("The file's sample format is not one this instrument reads.");
            if (auto why = checkSampleSize (h.bits, h.isFloat); why.isNotEmpty())
                return Header::refuse (why);
            gotFormat = true;
        }
        else if (data)
        {
            if (! gotFormat)
                return Header::refuse ("The file's audio comes before its format.");
            gotData = true;
            dataBytes = std::min (length, bytes.size - body);
        }
    }

    return walked (walk, h, gotFormat && gotData, dataBytes);
}

// ---- AIFF -------------------------------------------------------------------------

// The sample rate of an 80-bit extended number, as JUCE's reader decodes
// it; 0 for one it refuses.
double aiffRate (const juce::uint8* e)
{
    const int byte0 = e[0];
    if ((byte0 & 0x80) != 0 || byte0 <= 0x3f || byte0 > 0x40 || (byte0 == 0x40 && e[1] > 0x1c))
        return 0.0;
    auto rate = bigEndian32 (e + 2);
    rate >>= (16414 - bigEndian16 (e));
    return static_cast<double> (static_cast<int> (rate));
}

// Whether a marker chunk's markers (id, position, counted text padded to an
// even size) fill no more than the chunk.
bool markersFit (const juce::uint8* body, juce::int64 length)
{
    if (length < 2)
        return false;
    const int count = bigEndian16 (body);
    juce::int64 at = 2;
    for (int i = 0; i < count; ++i)
    {
        if (at + 7 > length)
            return false;
        const int text = body[at + 6];
        at += 7 + text + ((text & 1) == 0 ? 1 : 0);
        if (at > length)
            return false;
    }
    return true;
}

// Walks the chunks as JUCE's AIFF reader does (it stops at the FORM size,
// at a version it does not know, and at an unread chunk once it has the
// version, the format and the audio), over the view it will get.
Header checkAiff (Bytes& bytes)
{
    juce::uint8 top[12];
    if (! bytes.read (0, top, 12))
        return Header::refuse ("The file is too short to be an AIFF file.");
    const auto end = 8 + static_cast<juce::int64> (static_cast<juce::int32> (bigEndian32 (top + 4)));

    ChunkWalk walk (bytes, end, true, "SSND", { { "FVER" }, { "COMM" }, { "SSND" }, { "MARK" }, { "INST" } });
    Header h;
    bool gotVersion = false, gotFormat = false, gotData = false;
    juce::int64 stated = -1, dataBytes = 0;
    while (walk.next())
    {
        if (! walk.read)
        {
            if (gotVersion && gotFormat && gotData)
                break;
            continue;
        }
        const bool version = walk.is ("FVER"), format = walk.is ("COMM"), data = walk.is ("SSND");
        const auto body = walk.body, length = walk.length;
        if (version)
        {
            juce::uint8 v[4];
            if (length < 4 || ! bytes.read (body, v, 4))
                return Header::refuse ("The file's version chunk could not be read.");
            gotVersion = true;
            const auto number = bigEndian32 (v);
            if (number != 0 && number != 0xa2805140u)
                break;
        }
        else if (format)
        {
            juce::uint8 f[22] {};
            if (length < 18 || (length > 18 && length < 22) || length > 1024
                || ! bytes.read (body, f, length > 18 ? 22 : 18))
                return Header::refuse ("The file's format chunk is not one this instrument reads.");
            h.channels = bigEndian16 (f);
            stated = static_cast<juce::int32> (bigEndian32 (f + 2));
            h.bits = bigEndian16 (f + 6);
            h.sampleRate = aiffRate (f + 8);
            if (auto why = checkShape (h.channels, h.sampleRate); why.isNotEmpty())
                return Header::refuse (why);
            if (length > 18)
            {
                const auto* type = f + 18;
                h.isFloat = is (type, "fl32") || is (type, "FL32");
                if (! (h.isFloat || is (type, "NONE") || is (type, "twos") || is (type, "sowt")))
                    return Header::refuse ("The file is compressed in a way this instrument does not read.");
            }
            if (auto why = checkSampleSize (h.bits, h.isFloat); why.isNotEmpty())
                return Header::refuse (why);
            gotFormat = true;
        }
        else if (data)
        {
            juce::uint8 d[8];
            if (length < 8 || ! bytes.read (body, d, 8))
                return Header::refuse ("The file's audio chunk could not be read.");
            const auto offset = static_cast<juce::int64> (static_cast<juce::int32> (bigEndian32 (d)));
            if (offset < 0 || offset > length - 8)
                return Header::refuse ("The file's audio chunk points outside itself.");
            const auto start = body + 8 + offset;
            dataBytes = std::max<juce::int64> (0, std::min (length - 8 - offset, bytes.size - start));
            gotData = true;
        }
        else if (walk.is ("MARK"))
        {
            juce::HeapBlock<juce::uint8> markers (static_cast<size_t> (std::max<juce::int64> (length, 1)));
            if (! bytes.read (body, markers, static_cast<int> (length)) || ! markersFit (markers, length))
                return Header::refuse ("The file's markers do not fit their chunk.");
        }
    }

    h = walked (walk, h, gotFormat && gotData, dataBytes);
    if (h.refusal.isEmpty() && stated >= 0)
        h.frames = std::min (h.frames, stated);
    return h;
}

// ---- FLAC -------------------------------------------------------------------------

// At least 12 bytes carry a frame of at most 65535 samples per channel.
constexpr juce::int64 flacFramesPerByte = 5462;

// The stream header from start ("fLaC"): the stream information, then
// metadata blocks that fit the file, the last one flagged.
Header checkFlac (Bytes& bytes, juce::int64 start)
{
    juce::uint8 info[42];
    if (! bytes.read (start, info, 42) || ! is (info, "fLaC") || (info[4] & 0x7f) != 0
        || (static_cast<int> (info[5]) << 16 | info[6] << 8 | info[7]) != 34)
        return Header::refuse ("The file's FLAC header could not be read.");
    const auto* s = info + 8;
    Header h;
    h.sampleRate = static_cast<double> ((static_cast<juce::uint32> (s[10]) << 12) | (s[11] << 4) | (s[12] >> 4));
    h.channels = ((s[12] >> 1) & 7) + 1;
    h.bits = (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
    h.frames = (static_cast<juce::int64> (s[13] & 0x0f) << 32) | bigEndian32 (s + 14);
    if (auto why = checkShape (h.channels, h.sampleRate); why.isNotEmpty())
        return Header::refuse (why);
    if (h.bits < 4)
        return Header::refuse ("The file's samples (" + juce::String (h.bits) + "-bit) are not a kind this instrument reads.");

    bool last = (info[4] & 0x80) != 0;
    juce::int64 position = start + 42;
    int blocks = 1;
    while (! last)
    {
        juce::uint8 block[4];
        if (! bytes.read (position, block, 4))
            return Header::refuse ("The file's FLAC header runs past the end of the file.");
        if (++blocks > maxChunks)
            return Header::refuse ("The file holds more than " + juce::String (maxChunks) + " metadata blocks.");
        last = (block[0] & 0x80) != 0;
        const auto length = static_cast<juce::int64> (block[1]) << 16 | block[2] << 8 | block[3];
        if ((block[0] & 0x7f) == 127 || position + 4 + length > bytes.size)
            return Header::refuse ("The file's FLAC header is damaged.");
        position += 4 + length;
    }
    if (h.frames > (bytes.size - position) * flacFramesPerByte)
        return Header::refuse ("The file states more audio than it can hold.");
    if (h.frames == 0)
        h.frames = -1; // not stated: the reader counts them
    h.framesPerByte = flacFramesPerByte;
    return h;
}

// ---- Ogg --------------------------------------------------------------------------

// A Vorbis packet gives at most 4096 frames and takes at least one byte.
constexpr juce::int64 vorbisFramesPerByte = 4096;
// Encoders fill pages to about 4 KB: 65536 pages hold 256 MB.
constexpr juce::int64 maxOggPages = 1 << 16;

// Walks the pages: one after the other to the end of the file, all of one
// logical stream, the first holding the Vorbis identification header.
Header checkOgg (Bytes& bytes)
{
    Header h;
    juce::int64 position = 0;
    juce::uint32 serial = 0;
    juce::int64 pages = 0;
    while (position < bytes.size)
    {
        juce::uint8 page[27 + 255];
        if (! bytes.read (position, page, 27) || ! is (page, "OggS") || page[4] != 0)
            return Header::refuse ("The file's Ogg pages are damaged.");
        const int segments = page[26];
        if (! bytes.read (position + 27, page + 27, segments))
            return Header::refuse ("The file's Ogg pages are damaged.");
        juce::int64 bodyLength = 0;
        for (int i = 0; i < segments; ++i)
            bodyLength += page[27 + i];
        const auto body = position + 27 + segments;
        if (body + bodyLength > bytes.size)
            return Header::refuse ("The file's last Ogg page runs past the end of the file.");
        const auto pageSerial = littleEndian32 (page + 14);
        if (pages == 0)
        {
            juce::uint8 id[30];
            if ((page[5] & 0x02) == 0 || bodyLength < 30 || ! bytes.read (body, id, 30) || id[0] != 1
                || std::memcmp (id + 1, "vorbis", 6) != 0)
                return Header::refuse ("The file is an Ogg file that does not hold Vorbis audio.");
            serial = pageSerial;
            h.channels = id[11];
            h.sampleRate = static_cast<double> (littleEndian32 (id + 12));
            if (auto why = checkShape (h.channels, h.sampleRate); why.isNotEmpty())
                return Header::refuse (why);
        }
        else if (pageSerial != serial || (page[5] & 0x02) != 0)
        {
            return Header::refuse ("The file holds more than one Ogg stream.");
        }
        if (++pages > maxOggPages)
            return Header::refuse ("The file holds more than " + juce::String (maxOggPages) + " Ogg pages.");
        position = body + bodyLength;
    }
    if (pages == 0)
        return Header::refuse ("The file holds no audio.");
    h.frames = -1; // told by the reader, from the last page
    h.framesPerByte = vorbisFramesPerByte;
    return h;
}

// ---- The view the reader gets ------------------------------------------------------

// The stream as it is, except that the four-byte chunk ids at the hidden
// positions read as "JUNK", a kind no reader parses.
class HidingStream : public juce::InputStream
{
public:
    HidingStream (std::unique_ptr<juce::InputStream> s, std::vector<juce::int64> positions)
        : source (std::move (s)), hidden (std::move (positions))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 p) override { return source->setPosition (p); }

    int read (void* dest, int count) override
    {
        const auto start = source->getPosition();
        const int got = source->read (dest, count);
        if (got <= 0)
            return got;
        auto* out = static_cast<char*> (dest);
        auto first = std::lower_bound (hidden.begin(), hidden.end(), start - 3);
        for (auto it = first; it != hidden.end() && *it < start + got; ++it)
            for (int i = 0; i < 4; ++i)
            {
                const auto at = *it + i - start;
                if (at >= 0 && at < got)
                    out[at] = "JUNK"[i];
            }
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<juce::int64> hidden;
};

// ---- The kind of file --------------------------------------------------------------

enum class Kind
{
    wav,
    aiff,
    flac,
    ogg,
    mp3,
    rf64,
    unknown
};

struct Sniffed
{
    Kind kind = Kind::unknown;
    juce::int64 start = 0; // where the FLAC header starts (after an ID3 tag)
};

Sniffed sniff (Bytes& bytes, const juce::String& fileName)
{
    juce::uint8 head[12] {};
    const bool twelve = bytes.read (0, head, 12);
    if (twelve && is (head, "RIFF") && is (head + 8, "WAVE"))
        return { Kind::wav };
    if (twelve && is (head, "RF64"))
        return { Kind::rf64 };
    if (twelve && is (head, "FORM") && (is (head + 8, "AIFF") || is (head + 8, "AIFC")))
        return { Kind::aiff };
    if (twelve && is (head, "OggS"))
        return { Kind::ogg };
    if (bytes.read (0, head, 4) && is (head, "fLaC"))
        return { Kind::flac };
    if (bytes.read (0, head, 10) && std::memcmp (head, "ID3", 3) == 0)
    {
        // A tag's size is four 7-bit bytes; a footer adds ten.
        const auto size = static_cast<juce::int64> ((head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14
                                                    | (head[8] & 0x7f) << 7 | (head[9] & 0x7f));
        const auto after = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
        juce::uint8 next[4];
        if (bytes.read (after, next, 4) && is (next, "fLaC"))
            return { Kind::flac, after };
        return { Kind::mp3 };
    }
    if (bytes.read (0, head, 2) && head[0] == 0xff && (head[1] & 0xe0) == 0xe0)
        return { Kind::mp3 };
    if (fileName.endsWithIgnoreCase (".mp3"))
        return { Kind::mp3 };
    return {};
}

juce::AudioFormat& formatOf (Kind kind)
{
    static juce::WavAudioFormat wav;
    static juce::AiffAudioFormat aiff;
    static audioDecoders::FlacFormat flac;
    static juce::OggVorbisAudioFormat ogg;
    static audioDecoders::Mp3Format mp3;
    switch (kind)
    {
        case Kind::wav: return wav;
        case Kind::aiff: return aiff;
        case Kind::flac: return flac;
        case Kind::ogg: return ogg;
        default: return mp3;
    }
}

Opened refused (const juce::String& why, bool ofAKindRead = true)
{
    Opened opened;
    opened.refusal = why;
    opened.ofAKindRead = ofAKindRead;
    return opened;
}

} // namespace

void registerFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new audioDecoders::FlacFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    formats.registerFormat (new audioDecoders::Mp3Format(), false);
}

Opened openReader (std::unique_ptr<juce::InputStream> stream, const juce::String& fileName, juce::int64 maxFrames)
{
    if (stream == nullptr)
        return refused ("The file could not be read.", false);
    const auto size = stream->getTotalLength();
    if (size < 0)
        return refused ("The file could not be read.", false);
    Bytes bytes (*stream, size);
    const auto sniffed = sniff (bytes, fileName);

    Header header;
    switch (sniffed.kind)
    {
        case Kind::wav: header = checkWav (bytes); break;
        case Kind::aiff: header = checkAiff (bytes); break;
        case Kind::flac: header = checkFlac (bytes, sniffed.start); break;
        case Kind::ogg: header = checkOgg (bytes); break;
        case Kind::mp3: header.frames = -1; break;
        case Kind::rf64: return refused ("The file is a WAV file of a kind (RF64) this instrument does not read.");
        case Kind::unknown:
            return refused ("The file is not an audio file this instrument reads (WAV, AIFF, FLAC, Ogg Vorbis or MP3).", false);
    }
    if (header.refusal.isNotEmpty())
        return refused (header.refusal, true);
    if (header.frames == 0)
        return refused ("The file holds no audio.");
    if (header.frames > maxFrames)
        return refused ("The file is too long to be read.");

    std::unique_ptr<juce::InputStream> view = std::move (stream);
    if (! view->setPosition (0))
        return refused ("The file could not be read.");
    if (! header.hidden.empty())
        view = std::make_unique<HidingStream> (std::move (view), std::move (header.hidden));

    Opened opened;
    opened.ofAKindRead = true;
    opened.reader.reset (formatOf (sniffed.kind).createReaderFor (view.release(), true));
    auto* reader = opened.reader.get();
    if (reader == nullptr)
        return refused ("The file is damaged: its audio could not be decoded.");

    const int channels = static_cast<int> (reader->numChannels);
    if (auto why = checkShape (channels, reader->sampleRate); why.isNotEmpty())
        return refused (why);
    // The reader read the header we checked, or the file is not trusted.
    const bool walked = sniffed.kind == Kind::wav || sniffed.kind == Kind::aiff;
    if (sniffed.kind != Kind::mp3
        && (channels != header.channels || reader->sampleRate != header.sampleRate
            || (walked && (static_cast<int> (reader->bitsPerSample) != header.bits
                           || reader->usesFloatingPointData != header.isFloat))
            || (header.frames > 0 && ! walked && reader->lengthInSamples != header.frames)))
        return refused ("The file's header could not be read consistently.");
    if (walked)
        reader->lengthInSamples = header.frames;
    if (header.framesPerByte > 0 && reader->lengthInSamples > size * header.framesPerByte)
        return refused ("The file states more audio than it can hold.");
    if (reader->lengthInSamples < 1)
        return refused ("The file holds no audio.");
    if (reader->lengthInSamples > maxFrames)
        return refused ("The file is too long to be read.");
    return opened;
}

bool isFinite (const float* samples, int numSamples) noexcept
{
    // A float is a NaN or an infinity exactly when its exponent bits are all
    // set: one pass over the bits, which the compiler vectorises.
    std::uint32_t notFinite = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        notFinite |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
    }
    return notFinite == 0;
}

bool isFinite (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (! isFinite (buffer.getReadPointer (c), buffer.getNumSamples()))
            return false;
    return true;
}

Decoded decodeAll (juce::AudioFormatReader& reader, int channels, bool keep)
{
    Decoded decoded;
    const auto length = reader.lengthInSamples;
    channels = juce::jlimit (1, juce::jlimit (1, 2, static_cast<int> (reader.numChannels)), channels);
    if (length < 1 || length > std::numeric_limits<int>::max())
    {
        decoded.refusal = "The file holds no audio.";
        return decoded;
    }
    constexpr int blockFrames = 1 << 16;
    juce::AudioBuffer<float> block;
    auto& target = keep ? decoded.audio : block;
    target.setSize (channels, keep ? static_cast<int> (length) : static_cast<int> (std::min<juce::int64> (length, blockFrames)));
    target.clear();

    for (juce::int64 start = 0; start < length; start += blockFrames)
    {
        const int count = static_cast<int> (std::min<juce::int64> (blockFrames, length - start));
        const int at = keep ? static_cast<int> (start) : 0;
        float* dest[2] = { target.getWritePointer (0, at), channels > 1 ? target.getWritePointer (1, at) : nullptr };
        if (! reader.read (dest, channels, start, count))
        {
            decoded = {};
            decoded.refusal = "The file is damaged: its audio could not be decoded.";
            return decoded;
        }
        for (int c = 0; c < channels; ++c)
        {
            if (! isFinite (dest[c], count))
            {
                decoded = {};
                decoded.refusal = "The file holds samples that are not numbers (NaN or infinity).";
                return decoded;
            }
        }
    }
    return decoded;
}

} // namespace vost::audioInput
