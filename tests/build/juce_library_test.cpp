// The shared JUCE library links with the system codecs Debian's JUCE expects.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST(JuceLibrary, GzipRoundTripUsesSystemZlib)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zipper(compressed, 9);
        for (int i = 0; i < 1000; ++i)
            zipper.writeInt(i % 7);
    }
    // The inner block has destroyed the compressor, which writes out its last bytes, so the size
    // is final. Uncompressed, 1000 ints of 4 bytes take 4000.
    EXPECT_LT(compressed.getDataSize(), 4000u);

    // The false means the data is not copied, so compressed must outlive this stream.
    juce::MemoryInputStream source(compressed.getData(), compressed.getDataSize(), false);
    juce::GZIPDecompressorInputStream unzipper(source);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(unzipper.readInt(), i % 7);
}

TEST(JuceLibrary, BasicFormatsIncludeFlacAndOgg)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // A null result means no registered format claims the extension.
    EXPECT_NE(formats.findFormatForFileExtension("flac"), nullptr);
    EXPECT_NE(formats.findFormatForFileExtension("ogg"), nullptr);
    EXPECT_NE(formats.findFormatForFileExtension("wav"), nullptr);
}
