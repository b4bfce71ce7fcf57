// The factory content the build makes: the archive is exactly the unpacked
// tree, the sources cover their categories and each plays at its pitch, and
// the demo loop decodes through JUCE's MP3 reader.

#include "plugin/CalveronAudioProcessor.h"
#include "plugin/EventPlayer.h"
#include "plugin/LogFile.h"
#include "content/AudioInput.h"
#include "content/PresetManager.h"
#include "tests/support/PitchEstimate.h"
#include "tests/support/TemporaryHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace
{

// Checks the built factory content in two ways: by reading the unpacked tree and its archive from
// disk, and by playing the sources and presets through a real processor. The disk tests need no
// plugin. The playing tests first link the content into a temporary home, then prepare one
// processor and reuse it for every sound, resetting it in between. Each rendered note is measured
// for finite samples, peak, level and, where it has one, pitch. The processor must be gone before
// the log instance is deleted, hence the inner blocks.
const juce::File factoryRoot { VESSIK_FACTORY_ROOT_DIR };
const juce::File factoryArchive { VESSIK_FACTORY_ARCHIVE };

// The floor keeps digital silence finite: a gain of 0 becomes 1e-12, or -240 dB, where log10 of 0
// would give minus infinity. A silent render then fails its level check with a readable number.
double decibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1e-12));
}

TEST(FactoryArchive, HoldsExactlyTheUnpackedTreeFileForFile)
{
    juce::ZipFile zip (factoryArchive);
    // An archive that can't be opened has no entries, and the loop below would pass without
    // checking anything.
    ASSERT_GT (zip.getNumEntries(), 0) << factoryArchive.getFullPathName();

    std::set<juce::String> members;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        SCOPED_TRACE (entry->filename);
        EXPECT_FALSE (entry->isSymbolicLink);
        EXPECT_FALSE (entry->filename.endsWithChar ('/'));
        EXPECT_TRUE (entry->filename.startsWith ("sources/") || entry->filename.startsWith ("presets/")
                     || entry->filename == "loops/tabla.mp3");
        // Collected for the second half of the comparison: this loop proves that each archive
        // entry is in the tree with the same bytes, but can't notice a file the archive lacks.
        members.insert (entry->filename);

        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        ASSERT_NE (stream, nullptr);
        juce::MemoryBlock packed;
        stream->readIntoMemoryBlock (packed);
        juce::MemoryBlock unpacked;
        ASSERT_TRUE (factoryRoot.getChildFile (entry->filename).loadFileAsData (unpacked));
        EXPECT_TRUE (packed == unpacked);
    }

    // The opposite direction, tree to archive. The search is recursive and does not skip hidden
    // files, so a stray hidden file in the tree fails here too.
    for (const auto& file : factoryRoot.findChildFiles (juce::File::findFiles, true))
        EXPECT_EQ (members.count (file.getRelativePathFrom (factoryRoot)), 1u) << file.getFullPathName();
}

TEST(FactorySources, SixteenOrMoreInFourOrMoreCategoriesWithTheDefaultAndInitsSources)
{
    const auto sources = factoryRoot.getChildFile ("sources");
    const auto all = sources.findChildFiles (juce::File::findFiles, true, "*.tvset");
    EXPECT_GE (all.size(), 16);
    // Not recursive, unlike the file search above: only folders directly under sources count as
    // categories.
    EXPECT_GE (sources.findChildFiles (juce::File::findDirectories, false).size(), 4);
    for (const auto* name : { "Synth/Sine", "Synth/Saw Lead", "Synth/Thick Saws", "Synth/Sparkle" })
        EXPECT_TRUE (sources.getChildFile (juce::String (name) + ".tvset").existsAsFile()) << name;
}

TEST(FactoryLoop, TheTablaLoopDecodesThroughTheAudioGate)
{
    const auto loop = factoryRoot.getChildFile ("loops/tabla.mp3");
    auto opened = vost::audioInput::openReader (loop.createInputStream(), loop.getFullPathName(), juce::int64 (1) << 26);
    ASSERT_TRUE (opened) << opened.refusal;
    auto& reader = opened.reader;
    EXPECT_EQ (reader->getFormatName(), "MP3 file");
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    const double seconds = double (reader->lengthInSamples) / reader->sampleRate;
    // The tolerance, 8820 samples at 44.1 kHz, leaves room for the padding an MP3 encoder adds to
    // fill whole frames.
    EXPECT_NEAR (seconds, 9.6, 0.2); // sixteen beats at 100 a minute

    juce::AudioBuffer<float> audio (2, int (reader->lengthInSamples));
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
    bool finite = true;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            finite = finite && std::isfinite (audio.getSample (c, i));
    EXPECT_TRUE (finite);
    // Peak over both channels: loud enough to be a real loop, yet short of full scale.
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.3f);
    EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 1.0f);
    // Every beat (0.6 s) has its stroke: no gap in the pattern.
    const int beat = int (0.6 * reader->sampleRate);
    // A beat is 26460 samples, so 9.6 s gives sixteen windows. A tail shorter than a beat is left
    // out, as its level would say nothing about a stroke. -40 dB is an RMS of 0.01, measured on
    // the left channel.
    for (int start = 0; start + beat <= audio.getNumSamples(); start += beat)
        EXPECT_GT (decibels (audio.getRMSLevel (0, start, beat)), -40.0) << "beat at " << start;
}

// A home whose Music folder holds the built factory content.
struct FactoryHome : vost::test::TemporaryHome
{
    // JUCE calls this on the link's target and passes the link to create. The base class is
    // constructed first, so folder is already set.
    FactoryHome() { juce::File (VESSIK_FACTORY_MUSIC_DIR).createSymbolicLink (folder.getChildFile ("Music"), true); }
};

TEST(FactorySources, EachPlaysANoteThatIsAudibleFiniteBelowTheCeilingAndAtItsPitch)
{
    // Declared first so that the linked Music folder exists before the processor is created, and
    // outlives it.
    FactoryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    {
        std::unique_ptr<CalveronAudioProcessor> processor (static_cast<CalveronAudioProcessor*> (createPluginFilter()));
        constexpr double rate = 48000.0;
        // prepareToPlay doesn't store the rate and block size in the JUCE base class, so they are
        // set beforehand, as a host wrapper does.
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);

        // Unpitched air: these only have to sound.
        const juce::StringArray unpitched { "/Textures/Wind", "/Winds/Breath" };
        const auto files = vost::PresetManager::getAllSourceFiles (false);
        ASSERT_GE (files.size(), 16);
        for (int index = 0; index < files.size(); ++index)
        {
            const auto name = vost::getSourcePathText (files[index]);
            SCOPED_TRACE (name);
            for (int slot = 1; slot <= 4; ++slot)
            {
                auto* model = processor->getValueTreeState()->getParameter ("model" + juce::String (slot));
                // The file's index is the parameter's plain value, so the list order must match
                // the parameter's numbering. Hosts set values from 0 to 1, hence the conversion.
                // All four slots get the same source, so no other one is left selected.
                model->setValueNotifyingHost (model->convertTo0to1 (float (index)));
            }
            // The note below is never released, so the processor is reset before the next source
            // is measured.
            processor->reset();
            vost::EventPlayer player (*processor, rate, 512);
            player.addMidi (juce::MidiMessage::noteOn (1, 69, juce::uint8 (100)), 0);
            const auto audio = player.render (int (0.4 * rate));

            const auto* left = audio.getReadPointer (0);
            bool finite = true;
            for (int i = 0; i < audio.getNumSamples(); ++i)
                finite = finite && std::isfinite (left[i]);
            EXPECT_TRUE (finite);
            EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 1.0f);
            // Skips the first 0.1 s, the note's onset. The window is samples 4800 to 19200,
            // exactly the end of the render, so lengthening it means rendering more.
            const int from = int (0.1 * rate), length = int (0.3 * rate);
            EXPECT_GT (decibels (audio.getRMSLevel (0, from, length)), -45.0);
            if (! unpitched.contains (name))
            {
                // 3% of 440 Hz is 13.2 Hz, about half a semitone, so a source tuned one semitone
                // off fails.
                EXPECT_NEAR (vost::test::pitchOf (left + from, std::size_t (length), rate, 100.0), 440.0, 440.0 * 0.03);
            }
        }
    }
    vost::LogFile::deleteInstance();
}

TEST(FactoryPresets, TheDefaultAndThreeOrMorePerCategoryInTheFactoryBank)
{
    const auto bank = factoryRoot.getChildFile ("presets").getChildFile (CalveronAudioProcessor::defaultFactoryBank);
    // Searched through all categories and expected exactly once, so a second preset of the same
    // name elsewhere in the bank fails.
    EXPECT_EQ (bank.findChildFiles (juce::File::findFiles, true,
                                    juce::String (CalveronAudioProcessor::defaultFactoryPreset) + ".tevarind2preset").size(), 1);
    const auto categories = bank.findChildFiles (juce::File::findDirectories, false);
    EXPECT_GE (categories.size(), 4);
    for (const auto& category : categories)
        EXPECT_GE (category.findChildFiles (juce::File::findFiles, false, "*.tevarind2preset").size(), 3) << category.getFileName();
}

// Every factory preset loads and plays a note (A2 in "Bass", else A4) that
// is audible, finite, below the limiter's ceiling and at its pitch.
TEST(FactoryPresets, EachLoadsAndPlaysANoteThatIsAudibleFiniteBelowTheCeilingAndAtItsPitch)
{
    FactoryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    {
        std::unique_ptr<CalveronAudioProcessor> processor (static_cast<CalveronAudioProcessor*> (createPluginFilter()));
        constexpr double rate = 48000.0;
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);

        const auto files = factoryRoot.getChildFile ("presets").findChildFiles (juce::File::findFiles, true, "*.tevarind2preset");
        ASSERT_GE (files.size(), 13);
        for (const auto& file : files)
        {
            const auto category = file.getParentDirectory().getFileName();
            SCOPED_TRACE ((category + "/" + file.getFileNameWithoutExtension()).toStdString());
            ASSERT_TRUE (processor->presetManager->loadPresetFile (file));
            EXPECT_EQ (processor->presetManager->getCurrentPresetName(), file.getFileNameWithoutExtension());
            processor->reset();

            const int note = category == "Bass" ? 45 : 69;
            // Equal temperament from A4: note 45 is 24 semitones down, 440 * 2^-2 = 110 Hz.
            const double expected = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            vost::EventPlayer player (*processor, rate, 512);
            player.addMidi (juce::MidiMessage::noteOn (1, note, juce::uint8 (100)), 0);
            player.addMidi (juce::MidiMessage::noteOff (1, note), int (0.6 * rate));
            const auto audio = player.render (int (0.8 * rate));

            bool finite = true;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    finite = finite && std::isfinite (audio.getSample (c, i));
            EXPECT_TRUE (finite);
            for (int c = 0; c < audio.getNumChannels(); ++c)
                EXPECT_LT (audio.getMagnitude (c, 0, audio.getNumSamples()), 0.8f); // the limiter's ceiling
            // Samples 7200 to 26400, which end before the note off at 28800, so level and pitch
            // are taken from the held note. The finite and peak checks above also cover the
            // release, up to sample 38400.
            const int from = int (0.15 * rate), length = int (0.4 * rate);
            EXPECT_GT (decibels (audio.getRMSLevel (0, from, length)), -45.0);
            EXPECT_NEAR (vost::test::pitchOf (audio.getReadPointer (0) + from, std::size_t (length), rate, 60.0), expected,
                         expected * 0.03);
        }
    }
    vost::LogFile::deleteInstance();
}

} // namespace
