// The gate of outside audio: honest files of every format read open and
// decode to what was written (level, pitch, length); headers that lie about
// channels, sample size, rate, length or chunks are refused with a sentence
// before a decoder sees them; chunks no caller uses are never parsed;
// samples that are not finite are refused.

#include "content/AudioInput.h"
#include "tests/support/AudioFileBytes.h"
#include "tests/support/PitchEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

using namespace vost;
using namespace vost::test::audioBytes;

// A frame limit of 67,108,864, about 23 minutes at 48 kHz. The tones generated here have at most
// 100,000 frames, so a refusal under this default comes from something other than the caller's
// limit.
constexpr juce::int64 anyLength = juce::int64 (1) << 26;

// Puts a whole file held in memory through openReader. The name stays "in.wav" even when the bytes
// are AIFF, FLAC or Ogg, so those cases also require that the kind is found from the bytes.
audioInput::Opened open (const juce::MemoryBlock& bytes, const juce::String& name = "in.wav",
                         juce::int64 maxFrames = anyLength)
{
    // The stream keeps its own copy (the readers outlive temporaries); an
    // empty block is not copied (JUCE's copy hands memcpy a null pointer).
    auto stream = bytes.isEmpty() ? std::make_unique<juce::MemoryInputStream> (nullptr, 0, false)
                                  : std::make_unique<juce::MemoryInputStream> (bytes, true);
    // Ownership of the stream passes on here; the caller keeps only what Opened holds, and must
    // check it before using the reader.
    return audioInput::openReader (std::move (stream), name, maxFrames);
}

// The highest absolute sample of one channel over the whole buffer, so a negative crest counts as
// much as a positive one. A tone of 9600 frames holds 88.2 cycles (9600 * 441 / 48000), enough for
// some sample to land very close to its crest.
float peakOf (const juce::AudioBuffer<float>& audio, int channel)
{
    return audio.getMagnitude (channel, 0, audio.getNumSamples());
}

// ---- Honest files -----------------------------------------------------------------

struct Honest
{
    const char* name;
    juce::MemoryBlock bytes;
    int channels;
    double rate;
    // Set per format, because rounding to the sample size, or lossy coding, moves the crest by a
    // different amount.
    float tolerance; // of the peak level
};

// Builds the accepted files, partly with JUCE's encoders and partly chunk by chunk where a
// particular header tag is wanted. All of them hold 9600 frames at 48 kHz with 0.5 in the first
// channel; the test below has those numbers written in, so a new entry must keep to them.
std::vector<Honest> honestFiles()
{
    // The two channels differ only in level, so swapped channels, or one channel copied to both,
    // would fail the peak checks.
    const auto left = sine (9600, 441.0, 48000.0, 0.5f);
    const auto right = sine (9600, 441.0, 48000.0, 0.25f);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    std::vector<Honest> files;
    // One step of 16-bit audio is 1/32768, about 0.00003, so 1e-3 leaves ample room for rounding.
    // The 24-bit and float entries are held to much tighter bounds, which a path that dropped to
    // 16 bits could miss.
    files.push_back ({ "wav 16-bit stereo", encoded (wav, { left, right }, 48000.0, 16), 2, 48000.0, 1e-3f });
    files.push_back ({ "wav 24-bit mono", encoded (wav, { left }, 48000.0, 24), 1, 48000.0, 1e-4f });
    files.push_back ({ "wav 32-bit float", encoded (wav, { left, right }, 48000.0, 32), 2, 48000.0, 1e-6f });
    // Tag 0xfffe marks the extensible form, where the real sample format stands further on in the
    // chunk. The reader must look there and not refuse the outer tag.
    files.push_back ({ "wav extensible",
                       riff ({ chunk ("fmt ", fmtBody (0xfffe, 1, 48000, 16)), chunk ("data", pcm16 ({ left })) }), 1,
                       48000.0, 1e-3f });
    files.push_back ({ "aiff 16-bit", encoded (aiff, { left, right }, 48000.0, 16), 2, 48000.0, 1e-3f });
    // "sowt" says the samples are little-endian although the chunk headers around them stay
    // big-endian. That is why pcm16 is called here without the flag that the other AIFF builders
    // pass.
    files.push_back ({ "aifc little-endian",
                       form ("AIFC", { chunk ("FVER", Writer().be32 (0xa2805140).block(), true),
                                       chunk ("COMM", commBody (1, 9600, 16, 48000.0, "sowt"), true),
                                       chunk ("SSND", ssndBody (pcm16 ({ left })), true) }),
                       1, 48000.0, 1e-3f });
    files.push_back ({ "flac 16-bit", encoded (flac, { left, right }, 48000.0, 16), 2, 48000.0, 1e-3f });
    files.push_back ({ "flac 24-bit", encoded (flac, { left }, 48000.0, 24), 1, 48000.0, 1e-5f });
    // Vorbis is lossy, so the crest may move by up to 0.05, a tenth of the first channel's level.
    files.push_back ({ "ogg vorbis", encoded (ogg, { left, right }, 48000.0, 16, 6), 2, 48000.0, 0.05f });
    return files;
}

// Checks the header first and then the decoded sound. Level alone would not notice repeated or
// dropped frames, or a wrong rate, so the pitch is measured too.
TEST (AudioInput, HonestFilesOfEveryFormatDecodeToWhatWasWritten)
{
    for (const auto& file : honestFiles())
    {
        SCOPED_TRACE (file.name);
        // An encoder that failed could leave an empty block; this tells that apart from a refusal
        // by the code under test.
        ASSERT_GT (file.bytes.getSize(), 0u);
        auto opened = open (file.bytes);
        // Has to be an ASSERT: the next line dereferences the reader, which a refused file cannot
        // offer.
        ASSERT_TRUE (opened) << opened.refusal;
        auto& reader = *opened.reader;
        EXPECT_EQ ((int) reader.numChannels, file.channels);
        EXPECT_EQ (reader.sampleRate, file.rate);
        EXPECT_NEAR ((double) reader.lengthInSamples, 9600.0, 1.0);

        const auto decoded = audioInput::decodeAll (reader, 2, true);
        ASSERT_TRUE (decoded.ok()) << decoded.refusal;
        EXPECT_NEAR (peakOf (decoded.audio, 0), 0.5f, file.tolerance);
        // Mono files are decoded with the same arguments, but what channel 1 holds for them is
        // left unchecked.
        if (file.channels == 2)
        {
            EXPECT_NEAR (peakOf (decoded.audio, 1), 0.25f, file.tolerance);
        }
        EXPECT_NEAR (vost::test::pitchOf (decoded.audio.getReadPointer (0), 9600, file.rate), 441.0, 1.0);
    }
}

// ---- Headers that lie -------------------------------------------------------------

struct Refused
{
    // The name goes into the failure trace, since all the cases run in one loop inside a single
    // test.
    const char* name;
    juce::MemoryBlock bytes;
    // Must name the cause closely enough that a refusal for another reason does not match. The
    // rest of the sentence is free to change.
    const char* says; // a fragment of the refusal
};

// Joins copies of one finished chunk end to end; zero times gives an empty block.
juce::MemoryBlock repeated (const juce::MemoryBlock& c, int times)
{
    Writer w;
    for (int i = 0; i < times; ++i)
        w.raw (c);
    return w.block();
}

// A "MARK" body claiming count markers, holding only what follows.
juce::MemoryBlock markBody (int count, const juce::MemoryBlock& markers = {})
{
    return Writer().be16 (count).raw (markers).block();
}

// An AIFF that is sound apart from what is passed in: extra chunks go between the format and the
// audio, and a non-empty comm replaces the honest format chunk. Extra chunks must arrive complete,
// with big-endian headers, as they are copied in raw.
juce::MemoryBlock aiffWith (std::initializer_list<juce::MemoryBlock> extra, juce::MemoryBlock comm = {})
{
    const auto tone = pcm16 ({ sine (480, 441.0, 48000.0) }, true);
    Writer chunks;
    chunks.raw (chunk ("COMM", comm.getSize() > 0 ? comm : commBody (1, 480, 16, 48000.0), true));
    for (const auto& c : extra)
        chunks.raw (c);
    chunks.raw (chunk ("SSND", ssndBody (tone), true));
    Writer body;
    body.id ("AIFF").raw (chunks.block());
    // The FORM length counts from the "AIFF" id onwards and leaves out the 8 bytes of "FORM" and
    // the length itself. It is computed from the body, so it stays true however many chunks were
    // added.
    return Writer().id ("FORM").be32 ((juce::int64) body.size()).raw (body.block()).block();
}

// Builds the refused files, spoiling sound material in a chosen place so that the expected
// sentence can be tied to it. Where a file breaks more than one rule, the fragment also fixes
// which check speaks first.
std::vector<Refused> lyingFiles()
{
    const auto tone = pcm16 ({ sine (480, 441.0, 48000.0) });
    const auto data = chunk ("data", tone);
    // The audio chunk is the same honest one throughout, which leaves the format body as the only
    // cause of a refusal.
    const auto wavOf = [&] (const juce::MemoryBlock& fmt) { return riff ({ chunk ("fmt ", fmt), data }); };
    juce::FlacAudioFormat flacFormat;
    auto flac = encoded (flacFormat, { sine (4800, 441.0, 48000.0) }, 48000.0, 16);
    // Hands the change a fresh copy, so one case's edits never reach another. The offsets used
    // with it count from the start of the file: "fLaC" and the first block header take 8 bytes,
    // and the stream facts follow.
    const auto flacWith = [&flac] (std::function<void (juce::uint8*)> change) {
        auto copy = flac;
        change (static_cast<juce::uint8*> (copy.getData()));
        return copy;
    };
    juce::OggVorbisAudioFormat oggFormat;
    const auto ogg = encoded (oggFormat, { sine (4800, 441.0, 48000.0) }, 48000.0, 16, 4);
    auto twoOggStreams = ogg;
    twoOggStreams.append (ogg.getData(), ogg.getSize()); // a chained stream: a second link (same serial aside)
    {
        // Give the second link a serial number of its own, as a chain has.
        auto* bytes = static_cast<juce::uint8*> (twoOggStreams.getData());
        // Steps from page to page. The condition makes sure the 27 fixed header bytes are there
        // before any are read; byte 26 gives the number of table entries after them, and those
        // entries add up to the body size. A table of 255, 255, 10 gives a body of 520 and a page
        // of 27 + 3 + 520 = 550 bytes.
        for (size_t at = ogg.getSize(); at + 27 <= twoOggStreams.getSize();)
        {
            // Byte 14 is the lowest byte of the serial number. XOR with one nonzero value always
            // changes it, and changes it alike on all pages of the second link, so they still
            // belong together. The page checksums are not recomputed, so the refusal has to come
            // from the serials.
            bytes[at + 14] ^= 0x5a;
            size_t body = 0;
            for (int i = 0; i < bytes[at + 26]; ++i)
                body += bytes[at + 27 + (size_t) i];
            at += 27 + bytes[at + 26] + body;
        }
    }

    std::vector<Refused> files;
    // Both numbers are out of range; the expected text requires the channel count to be reported,
    // not the sample size.
    files.push_back ({ "57089 channels of 255 bits", wavOf (fmtBody (1, 57089, 48000, 255)), "57089 channels" });
    files.push_back ({ "no channel", wavOf (fmtBody (1, 0, 48000, 16)), "no audio channel" });
    files.push_back ({ "nine channels", wavOf (fmtBody (1, 9, 48000, 16)), "9 channels" });
    files.push_back ({ "12-bit samples", wavOf (fmtBody (1, 1, 48000, 12)), "12-bit" });
    files.push_back ({ "64-bit float samples", wavOf (fmtBody (3, 1, 48000, 64)), "64-bit floating point" });
    files.push_back ({ "rate 4 kHz", wavOf (fmtBody (1, 1, 4000, 16)), "4000 Hz" });
    files.push_back ({ "rate 1 MHz", wavOf (fmtBody (1, 1, 1000000, 16)), "1000000 Hz" });
    // Read as a signed 32-bit number this is -2147483648. The fragment names only the field, so
    // the test does not fix how the number is printed.
    files.push_back ({ "negative rate", wavOf (fmtBody (1, 1, 0x80000000ll, 16)), "sample rate" });
    files.push_back ({ "compressed tag", wavOf (fmtBody (2, 1, 48000, 16)), "sample format" });
    // Differs from the accepted extensible file in honestFiles only by the last argument, so the
    // inner format is what gets refused.
    files.push_back ({ "extensible of an unknown kind", wavOf (fmtBody (0xfffe, 1, 48000, 16, 7)), "sample format" });
    // Four bytes hold the tag and the channel count; the rate and sample size that should follow
    // are absent.
    files.push_back ({ "format too short", riff ({ chunk ("fmt ", Writer().le16 (1).le16 (1).block()), data }), "format chunk" });
    files.push_back ({ "audio before format", riff ({ data, chunk ("fmt ", fmtBody (1, 1, 48000, 16)) }), "before its format" });
    files.push_back ({ "two format chunks",
                       riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), chunk ("fmt ", fmtBody (1, 1, 48000, 16)), data }),
                       "more than one 'fmt'" });
    files.push_back ({ "two audio chunks", riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), data, data }), "more than one 'data'" });
    // The ids run from x000 to x299, so no kind repeats and the limit per kind cannot fire. Only
    // the total, 302 chunks with format and audio, breaks a rule.
    files.push_back ({ "300 chunks of as many kinds", riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), [] {
                                                                  Writer many;
                                                                  for (int i = 0; i < 300; ++i)
                                                                      many.raw (chunk (juce::String::formatted ("x%03d", i).toRawUTF8(), Writer().le32 (1).block()));
                                                                  return many.block();
                                                              }(),
                                                              data }),
                       "more than 256 chunks" });
    // The counterpart of the case above: 67 chunks in all stay well under 256, but 65 of one kind
    // exceed the 64 allowed.
    files.push_back ({ "65 list chunks", riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), repeated (chunk ("LIST", Writer().id ("INFO").block()), 65), data }),
                       "more than 64 'LIST' chunks" });
    // The chunk holds 36 bytes and claims about 1.87 billion. An audio chunk that overstates its
    // size is instead cut to what the file holds, as the length test below shows; this one must be
    // refused.
    files.push_back ({ "sampler chunk past the end",
                       riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), data, chunk ("smpl", Writer().zeros (36).block(), false, 0x6fa9003c) }),
                       "runs past the end" });
    // The size is stated truthfully and all the bytes are present, so the cap alone refuses it: 2
    // MiB against 1 MiB.
    files.push_back ({ "cue chunk of two megabytes", riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), data, chunk ("cue ", Writer().zeros (2 << 20).block()) }),
                       "larger than 1024 KB" });
    files.push_back ({ "no audio chunk", riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)) }), "no audio" });
    files.push_back ({ "empty audio chunk", riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), chunk ("data", {}) }), "no audio" });
    // The stated length covers "WAVE" (4), the format header (8) and its body (16), and so ends
    // exactly where the audio chunk begins. Audio past that point must not count, though its bytes
    // are in the file.
    files.push_back ({ "audio behind the stated end",
                       riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), data }, 4 + 8 + 16), "no audio" });
    // Only an id is appended, without the size that completes a chunk header. The length at offset
    // 4 is then rewritten to reach 4 bytes past the real end, so by the claim a full 8-byte header
    // fits while the file holds half of one.
    files.push_back ({ "ends inside a header", [&] {
                           auto b = riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), data });
                           b.append ("smpl", 4);
                           auto length = (juce::uint32) (b.getSize() - 8 + 4);
                           b.copyFrom (&length, 4, 4);
                           return b;
                       }(),
                       "ends inside a chunk" });
    files.push_back ({ "rf64", [] {
                           Writer w;
                           w.id ("RF64").le32 (0xffffffff).id ("WAVE");
                           return w.block();
                       }(),
                       "RF64" });

    // The first chunk alone is already impossible: 65535 markers in 8 bytes. The expected text is
    // about the markers and not about a second "MARK", so the contents must be checked before the
    // repetition is reported.
    files.push_back ({ "aiff of 60 marker chunks claiming 65535 markers each", [] {
                           Writer marks;
                           for (int i = 0; i < 60; ++i)
                               marks.raw (chunk ("MARK", markBody (65535, Writer().zeros (8).block()), true));
                           const auto tone16 = pcm16 ({ sine (480, 441.0, 48000.0) }, true);
                           Writer body;
                           body.id ("AIFF").raw (chunk ("COMM", commBody (1, 480, 16, 48000.0), true)).raw (marks.block()).raw (chunk ("SSND", ssndBody (tone16), true));
                           return Writer().id ("FORM").be32 ((juce::int64) body.size()).raw (body.block()).block();
                       }(),
                       "markers do not fit" });
    // A count of zero makes both chunks consistent in themselves, leaving the repetition as the
    // only fault.
    files.push_back ({ "aiff of two marker chunks", aiffWith ({ chunk ("MARK", markBody (0), true), chunk ("MARK", markBody (0), true) }),
                       "more than one 'MARK'" });
    // One marker is claimed and its fixed part is present, but its text length says 200 where 9
    // bytes remain. A check of the count alone would let it pass.
    files.push_back ({ "aiff marker text past its chunk",
                       aiffWith ({ chunk ("MARK", markBody (1, Writer().be16 (1).be32 (0).byte (200).zeros (9).block()), true) }),
                       "markers do not fit" });
    files.push_back ({ "aiff of 57089 channels", aiffWith ({}, commBody (57089, 480, 16, 48000.0)), "57089 channels" });
    files.push_back ({ "aiff rate 2 Hz", aiffWith ({}, commBody (1, 480, 16, 2.0)), "sample rate" });
    files.push_back ({ "aiff compressed", aiffWith ({}, commBody (1, 480, 16, 48000.0, "ulaw")), "compressed" });
    // "fl32" promises 32-bit floats while the chunk states 16 bits; the two must agree.
    files.push_back ({ "aiff float of 16 bits", aiffWith ({}, commBody (1, 480, 16, 48000.0, "fl32")), "16-bit floating point" });
    // The offset lies just below the top of a signed 32-bit number. Adding the 960 bytes of audio
    // in 32 bits would wrap to a negative value and slip past a simple comparison, so this also
    // tests the width of the sum.
    files.push_back ({ "aiff audio offset outside its chunk", [] {
                           const auto tone16 = pcm16 ({ sine (480, 441.0, 48000.0) }, true);
                           Writer ssnd;
                           ssnd.be32 (0x7ffffff0).be32 (0).raw (tone16);
                           return form ("AIFF", { chunk ("COMM", commBody (1, 480, 16, 48000.0), true), chunk ("SSND", ssnd.block(), true) });
                       }(),
                       "points outside" });

    // The rate is a 20-bit field in bytes 18, 19 and the upper half of 20. The mask keeps the
    // lower half, which belongs to the channel count and sample size, so only the rate becomes
    // zero.
    files.push_back ({ "flac rate 0", flacWith ([] (juce::uint8* b) { b[18] = 0; b[19] = 0; b[20] &= 0x0f; }), "sample rate" });
    // The frame count has 36 bits, and its top four are the lower half of byte 21. Setting them
    // adds 15 * 2^32, about 64 billion frames, to a file of 4800.
    files.push_back ({ "flac stating a billion frames", flacWith ([] (juce::uint8* b) { b[21] = (juce::uint8) ((b[21] & 0xf0) | 0x0f); }),
                       "more audio than it can hold" });
    // The stream facts end at byte 42 (8 + 34), so a cut at 30 falls inside them.
    files.push_back ({ "flac header cut short", [&flac] {
                           juce::MemoryBlock cut (flac.getData(), 30);
                           return cut;
                       }(),
                       "FLAC header" });
    files.push_back ({ "ogg of two streams", twoOggStreams, "more than one Ogg stream" });
    // The last page's table still states the full body, which now ends 10 bytes beyond the file.
    files.push_back ({ "ogg cut inside a page", juce::MemoryBlock (ogg.getData(), ogg.getSize() - 10), "runs past the end" });
    files.push_back ({ "text", juce::MemoryBlock ("just some words", 15), "not an audio file" });
    // Takes the null-pointer branch in open, so the reader also has to cope with a stream of
    // length zero.
    files.push_back ({ "empty", juce::MemoryBlock(), "not an audio file" });
    return files;
}

// Requires the reason as well as the refusal; without it, a file turned away for an unrelated
// fault would count as a pass.
TEST (AudioInput, HeadersThatLieAreRefusedWithAReason)
{
    for (const auto& file : lyingFiles())
    {
        SCOPED_TRACE (file.name);
        const auto opened = open (file.bytes);
        EXPECT_FALSE (opened);
        EXPECT_TRUE (opened.refusal.contains (file.says)) << opened.refusal;
    }
}

TEST (AudioInput, TheLengthIsWhatTheBytesHoldAndTheCallersLimit)
{
    const auto tone = pcm16 ({ sine (480, 441.0, 48000.0) });
    // A data chunk that claims a gigabyte in a file of a kilobyte: the frames
    // the file holds, no more.
    const auto claims = riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), chunk ("data", tone, false, 1 << 30) });
    auto opened = open (claims);
    ASSERT_TRUE (opened) << opened.refusal;
    // The audio is 960 bytes at 2 bytes per frame, hence 480 whatever the chunk header claims.
    EXPECT_EQ (opened.reader->lengthInSamples, 480);

    // An AIFF whose format chunk states fewer frames than its audio holds.
    const auto fewer = form ("AIFF", { chunk ("COMM", commBody (1, 100, 16, 48000.0), true),
                                        chunk ("SSND", ssndBody (pcm16 ({ sine (480, 441.0, 48000.0) }, true)), true) });
    opened = open (fewer);
    ASSERT_TRUE (opened) << opened.refusal;
    // With 480 frames present and 100 stated, the smaller number wins. Together with the case
    // above, the length is bounded from both sides.
    EXPECT_EQ (opened.reader->lengthInSamples, 100);

    const auto honest = riff ({ chunk ("fmt ", fmtBody (1, 1, 48000, 16)), chunk ("data", tone) });
    // The limit is inclusive: 480 frames pass at 480 and are refused at 479, not shortened to fit.
    EXPECT_TRUE (open (honest, "in.wav", 480));
    const auto tooLong = open (honest, "in.wav", 479);
    EXPECT_FALSE (tooLong);
    EXPECT_TRUE (tooLong.refusal.contains ("too long"));
}

// Chunks no caller reads reach no parser: a label list whose entries claim
// lengths below their own headers (JUCE's reader copied the rest of the file
// for each), and broadcast XML nested a hundred thousand levels deep (its XML
// parser recursed once per level). The sampler chunk beside them still gives
// its loop.
TEST (AudioInput, UnreadChunksAreHiddenFromTheReader)
{
    // An entry takes 10 bytes and states a body of 2, too small even for the 4-byte cue id a label
    // starts with. All 4000 come to about 40 KB, so the size cap does not step in and the file has
    // to open.
    Writer labels;
    labels.id ("adtl");
    for (int i = 0; i < 4000; ++i)
        labels.id ("labl").le32 (2).zeros (2);
    // 300,000 bytes, again below the 1024 KB that the cue case above is refused for, so it is the
    // nesting that would hurt and not the size.
    juce::String nested;
    for (int i = 0; i < 100000; ++i)
        nested << "<a>";
    const auto xml = nested.toStdString();
    // Nine header words and then one loop of six. The values checked below are the fourth word
    // (60, the root note), and the loop's third and fourth (100 and 400, its start and end); 20833
    // is the length of a 48 kHz sample in nanoseconds.
    const auto sampler = Writer().le32 (0).le32 (0).le32 (20833).le32 (60).le32 (0).le32 (0).le32 (0).le32 (1).le32 (0)
                             .le32 (0).le32 (0).le32 (100).le32 (400).le32 (0).le32 (0).block();
    const auto bytes = wav16 ({ sine (480, 441.0, 48000.0) }, 48000,
                              { chunk ("LIST", labels.block()), chunk ("iXML", juce::MemoryBlock (xml.data(), xml.size())),
                                chunk ("axml", juce::MemoryBlock (xml.data(), xml.size())), chunk ("smpl", sampler) });
    auto opened = open (bytes);
    ASSERT_TRUE (opened) << opened.refusal;
    const auto& metadata = opened.reader->metadataValues;
    EXPECT_EQ (metadata["MidiUnityNote"], "60");
    EXPECT_EQ (metadata["Loop0Start"], "100");
    EXPECT_EQ (metadata["Loop0End"], "400");
    // A key that parsing the label list would have produced; its absence shows that the list
    // stayed hidden while "smpl" got through.
    EXPECT_FALSE (metadata.containsKey ("CueLabel0Identifier"));
    const auto decoded = audioInput::decodeAll (*opened.reader, 1, true);
    ASSERT_TRUE (decoded.ok());
    EXPECT_NEAR (peakOf (decoded.audio, 0), 0.5f, 1e-3f);
}

// ---- Samples ----------------------------------------------------------------------

TEST (AudioInput, SamplesThatAreNotFiniteAreRefused)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        auto tone = sine (100000, 441.0, 48000.0);
        // Far into the audio, so a check that looked only at the opening samples would miss it.
        tone[77777] = bad;
        const auto bytes = riff ({ chunk ("fmt ", fmtBody (3, 1, 48000, 32)), chunk ("data", float32 ({ tone })) });
        // The refusal must not depend on this flag: both values have to find the bad sample.
        for (const bool keep : { true, false })
        {
            auto opened = open (bytes);
            // Opening succeeds because the header is honest. Only decoding meets the bad value, so
            // callers must check both results.
            ASSERT_TRUE (opened) << opened.refusal;
            const auto decoded = audioInput::decodeAll (*opened.reader, 1, keep);
            EXPECT_FALSE (decoded.ok());
            EXPECT_TRUE (decoded.refusal.contains ("not numbers"));
            // No partial audio comes back with the refusal, not even the good samples before the
            // bad one.
            EXPECT_EQ (decoded.audio.getNumSamples(), 0);
        }
    }
    // The values are finite but their sum is not: four of them already pass the largest float,
    // about 3.4e38. A check that added samples up would wrongly refuse them. The count of 33
    // leaves a remainder for code that works in blocks.
    EXPECT_TRUE (audioInput::isFinite (std::vector<float> (33, 1.0e38f).data(), 33));
    // 1.0e-40 is below the smallest normal float, about 1.18e-38, yet still a number, so very
    // quiet audio must pass.
    std::vector<float> denormal (33, 1.0e-40f);
    EXPECT_TRUE (audioInput::isFinite (denormal.data(), 33));
}

// A FLAC or MP3 stream that breaks off before the length it states fails its
// read: the decoders never make up the missing audio.
TEST (AudioInput, CompressedStreamsCutShortAreRefusedWhenDecoded)
{
    juce::FlacAudioFormat flacFormat;
    const auto flac = encoded (flacFormat, { sine (48000, 441.0, 48000.0) }, 48000.0, 16);
    // The first half keeps the header intact, so opening still reports the stated 48000 frames and
    // the loss shows only on decoding. Callers cannot take a successful open as proof of complete
    // audio.
    const auto cut = juce::MemoryBlock (flac.getData(), flac.getSize() / 2);
    auto opened = open (cut, "cut.flac");
    ASSERT_TRUE (opened) << opened.refusal;
    EXPECT_EQ (opened.reader->lengthInSamples, 48000);
    const auto decoded = audioInput::decodeAll (*opened.reader, 1, true);
    EXPECT_FALSE (decoded.ok());
    EXPECT_TRUE (decoded.refusal.contains ("damaged"));

    // The MP3 reader's length is the frames its scan found: a cut file is
    // shorter, never padded.
    const auto loop = juce::File (VESSIK_FACTORY_ROOT_DIR).getChildFile ("loops/tabla.mp3");
    juce::MemoryBlock mp3;
    ASSERT_TRUE (loop.loadFileAsData (mp3));
    const auto whole = open (mp3, "tabla.mp3");
    const auto half = open (juce::MemoryBlock (mp3.getData(), mp3.getSize() / 2), "tabla.mp3");
    ASSERT_TRUE (whole && half);
    // The margin is 2% of the whole length, since frames differ in size and half the bytes need
    // not hold exactly half the frames.
    EXPECT_NEAR ((double) half.reader->lengthInSamples, (double) whole.reader->lengthInSamples / 2.0,
                 0.02 * (double) whole.reader->lengthInSamples);
    // Unlike the FLAC above, the cut MP3 decodes without a refusal, because its length already
    // matches what is there.
    EXPECT_TRUE (audioInput::decodeAll (*half.reader, 2, false).ok());
}

// A FLAC stream whose header leaves its length open (a stream encoder
// writes 0) is counted by decoding it once, and then reads whole.
TEST (AudioInput, AFlacOfUnstatedLengthIsCounted)
{
    juce::FlacAudioFormat flacFormat;
    auto flac = encoded (flacFormat, { sine (10000, 441.0, 48000.0) }, 48000.0, 16);
    auto* b = static_cast<juce::uint8*> (flac.getData());
    // Clears the 36-bit frame count: the lower half of byte 21 here and bytes 22 to 25 below. The
    // upper half of byte 21 is part of the sample size and must survive, or the stream would no
    // longer decode.
    b[21] &= 0xf0;
    std::memset (b + 22, 0, 4);
    auto opened = open (flac, "open.flac");
    ASSERT_TRUE (opened) << opened.refusal;
    EXPECT_EQ (opened.reader->lengthInSamples, 10000);
    const auto decoded = audioInput::decodeAll (*opened.reader, 1, true);
    ASSERT_TRUE (decoded.ok()) << decoded.refusal;
    EXPECT_NEAR (peakOf (decoded.audio, 0), 0.5f, 1e-3f);
}

// Covers both directions: a wrong name does not hide a known format, and an MP3 name does not make
// arbitrary bytes acceptable.
TEST (AudioInput, TheKindIsToldByTheBytesAndOnlyAnMp3ByItsName)
{
    juce::FlacAudioFormat flacFormat;
    const auto flac = encoded (flacFormat, { sine (4800, 441.0, 48000.0) }, 48000.0, 16);
    auto opened = open (flac, "misnamed.wav");
    ASSERT_TRUE (opened) << opened.refusal;
    EXPECT_EQ (opened.reader->getFormatName(), "FLAC file");

    // A FLAC file behind an ID3 tag.
    Writer tagged;
    // A 10-byte tag header whose last four bytes give the size, here 20, followed by that many
    // zeros. The FLAC marker therefore sits at byte 30, and the reader has to skip the tag to find
    // it.
    tagged.raw ("ID3", 3).byte (4).byte (0).byte (0).byte (0).byte (0).byte (0).byte (20).zeros (20).raw (flac);
    opened = open (tagged.block(), "tagged.flac");
    ASSERT_TRUE (opened) << opened.refusal;
    EXPECT_EQ (opened.reader->getFormatName(), "FLAC file");

    const std::string text = "\x12\x34\x56\x78 plain bytes, no frame in them at all.....";
    const juce::MemoryBlock noise (text.data(), text.size());
    EXPECT_TRUE (open (noise, "noise.bin").refusal.contains ("not an audio file"));
    // The same bytes under an MP3 name, in capitals. They must still be refused with some
    // sentence, but the wording is left open here.
    const auto asMp3 = open (noise, "noise.MP3");
    EXPECT_FALSE (asMp3);
    EXPECT_TRUE (asMp3.refusal.isNotEmpty());
}

} // namespace

namespace
{
// Two MPEG-1 layer III frames of joint stereo with intensity stereo on and
// sound in the right channel's highest band (the case JUCE's own MP3 decoder
// wrote past its buffers on; made with lame from stereo noise, the mode
// extension bit then set): finite audio at a plausible level.
TEST (AudioInput, IntensityStereoDecodes)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (VESSIK_TEST_DATA_DIR).getChildFile ("audio/intensity-stereo.mp3").loadFileAsData (bytes));
    auto opened = open (bytes, "intensity-stereo.mp3");
    ASSERT_TRUE (opened) << opened.refusal;
    EXPECT_EQ (opened.reader->numChannels, 2u);
    EXPECT_EQ (opened.reader->sampleRate, 44100.0);
    const auto decoded = audioInput::decodeAll (*opened.reader, 2, true);
    ASSERT_TRUE (decoded.ok()) << decoded.refusal << " of " << opened.reader->lengthInSamples;
    for (int c = 0; c < 2; ++c)
    {
        // The bounds are wide on purpose: they catch a silent channel or a runaway level without
        // fixing the decoder's exact output. Values that are not finite would already have failed
        // decodeAll.
        EXPECT_GT (peakOf (decoded.audio, c), 0.05f);
        EXPECT_LT (peakOf (decoded.audio, c), 2.0f);
    }
}
} // namespace
