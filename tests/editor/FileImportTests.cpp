// Files handed to the standalone program (its command line) reach the right
// place by their extension, in any case: presets and banks are imported and
// open the browser, curves are imported, loops are copied when they decode,
// set files and audio files open the source manager; anything else is
// ignored. In the plug-in layout sources and audio are ignored.

#include "StandaloneProgram.h"

#include "content/CurvePresets.h"
#include "editor/browsers/ContentImport.h"
#include "tests/support/HostileFiles.h"

namespace
{

// The tests open a standalone editor, put an input file under the home folder's "given" folder and
// pass it to importFile, except where the command-line arguments themselves are tested. They then
// look at two kinds of result: what now lies in the user library folders, and which panel is
// visible. Panels stay open after an import, so a test that makes several imports hides each panel
// before the next one.
class FileImport : public vost::test::StandaloneEditorFixture
{
protected:
    static juce::File factory (const juce::String& relative)
    {
        return juce::File (VESSIK_FACTORY_MUSIC_DIR).getChildFile ("Brisko/Tevarind Vessik").getChildFile (relative);
    }

    // The new name lets a test choose the spelling of the extension and a base name to search for
    // afterwards. A failed copy is reported, but the path is still returned and the test goes on.
    juce::File copyToHome (const juce::String& relative, const juce::String& name)
    {
        const auto file = home.folder.getChildFile ("given").getChildFile (name);
        // Copying a file does not create missing parent folders.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (factory (relative).copyFileTo (file));
        return file;
    }

    static juce::File loops() { return juce::File (vost::PresetManager::getUserLoopsPath()); }
    static juce::File userSources() { return juce::File (vost::PresetManager::getUserSourcesPath()); }

    // A short mono WAV file.
    juce::File writeWav (const juce::String& name)
    {
        const auto file = home.folder.getChildFile ("given").getChildFile (name);
        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        // The writer takes ownership of the released stream. Its destruction on return completes
        // the header and closes the file, before the caller imports it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 4410);
        // 0.0628 radians a sample is a period of about 100 samples, near 441 Hz at this rate; 4410
        // samples last 0.1 s and hold about 44 periods.
        for (int i = 0; i < 4410; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.0628f * float (i)));
        writer->writeFromAudioSampleBuffer (buffer, 0, 4410);
        return file;
    }
};

TEST_F (FileImport, EachTypeReachesItsPlace)
{
    openStandaloneEditor();
    auto& root = standaloneRoot();

    editor->importFile (juce::URL (copyToHome ("presets/Brisko/Bass/Pluck Bass.tevarind2preset", "Mine.TEVARIND2PRESET")));
    EXPECT_TRUE (root.presetEditor->isVisible());
    // The search is recursive and leaves the extension open, so neither the subfolder nor the
    // stored spelling is fixed here.
    EXPECT_GT (juce::File (vost::PresetManager::getUserPresetsPath()).findChildFiles (juce::File::findFiles, true, "Mine*").size(), 0);
    root.presetEditorShown (false);

    // The stored name must end in a lower-case ".mp3" although the given one does not, which a
    // case-sensitive file system tells apart.
    editor->importFile (juce::URL (copyToHome ("loops/tabla.mp3", "Groove.MP3")));
    EXPECT_TRUE (loops().getChildFile ("Groove.mp3").existsAsFile());
    const auto broken = home.folder.getChildFile ("given/Broken.mp3");
    broken.replaceWithText ("not a loop");
    editor->importFile (juce::URL (broken));
    EXPECT_FALSE (loops().getChildFile ("Broken.mp3").exists());

    const vost::CurvePresets::Curve ramp { { 0.0f, 1.0f, 0.0f, 100.0f } };
    ASSERT_TRUE (vost::CurvePresets::saveCurve ("Ramp", ramp));
    const auto given = home.folder.getChildFile ("given/Bend.TEVARIND2CURVE");
    // Saving a curve first yields a valid file to copy out. The copy has another base name, so a
    // "Bend" in the curves folder can come only from the import. The "given" folder already exists
    // thanks to the earlier copies.
    ASSERT_TRUE (juce::File (vost::PresetManager::getUserCurvesPath()).getChildFile ("Ramp.tevarind2curve").copyFileTo (given));
    editor->importFile (juce::URL (given));
    EXPECT_EQ (juce::File (vost::PresetManager::getUserCurvesPath()).findChildFiles (juce::File::findFiles, false, "Bend*").size(), 1);

    editor->importFile (juce::URL (copyToHome ("sources/Synth/Sparkle.tvset", "Bell.tvset")));
    EXPECT_TRUE (root.sourceManager->isVisible());
    EXPECT_FALSE (root.sourceManager->isEditing());
    EXPECT_TRUE (userSources().getChildFile ("Bell.tvset").existsAsFile());
    // The import also selects the new source: the parameter's text is its path without the
    // extension.
    EXPECT_EQ (processor->getValueTreeState()->getParameter ("model1")->getCurrentValueAsText(), "/sources/Bell");
    root.sourceManager->setVisible (false);

    editor->importFile (juce::URL (writeWav ("kick.WAV")));
    EXPECT_TRUE (root.sourceManager->isVisible());
    EXPECT_TRUE (root.sourceManager->isEditing());
    root.sourceManager->setVisible (false);

    const auto text = home.folder.getChildFile ("given/readme.txt");
    text.replaceWithText ("hello");
    // Both panels were hidden above, so either one being visible below would be due to this file.
    editor->importFile (juce::URL (text));
    EXPECT_FALSE (root.sourceManager->isVisible());
    EXPECT_FALSE (root.presetEditor->isVisible());
}

TEST_F (FileImport, ThePluginLayoutIgnoresSourcesAndAudio)
{
    openStandaloneEditor ({ "--no-keyboard" });
    // A cast to a reference throws if the option did not produce this layout, so the test cannot
    // pass on the wrong component.
    auto& root = dynamic_cast<vost::V2PluginComponent&> (*editor->getMainComponent());
    editor->importFile (juce::URL (copyToHome ("sources/Synth/Sparkle.tvset", "Bell.tvset")));
    editor->importFile (juce::URL (writeWav ("kick.wav")));
    EXPECT_FALSE (root.sourceManager->isVisible());
    EXPECT_FALSE (userSources().getChildFile ("Bell.tvset").exists());
}

TEST_F (FileImport, CommandLineFilesAreTheArgumentsThatNameFiles)
{
    const auto loop = copyToHome ("loops/tabla.mp3", "Beat.mp3");
    // Four arguments, one result: the option, the path that does not exist and the empty string
    // are all dropped.
    const auto files = CalveronAudioProcessorEditor::commandLineFiles (
        { "--no-keyboard", loop.getFullPathName(), home.folder.getChildFile ("missing.mp3").getFullPathName(), "" });
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0], loop);
}

// A pipe, a link to /dev/zero, a socket, a folder or a huge sparse file named
// like any file the program takes: each reaches its importer (or the sample
// editor) and is refused there without blocking the message thread, without
// memory growth and without anything written.
TEST_F (FileImport, FilesThatAreNotFilesAreRefusedAtOnceAndNothingIsWritten)
{
    openStandaloneEditor();
    const juce::File userRoot (vost::PresetManager::getUserRootPath());
    // Taken after the editor has opened, so that whatever opening writes is not counted as a
    // change.
    const auto libraryBefore = vost::test::snapshotTree (userRoot);
    const auto memoryBefore = vost::test::peakMemoryMiB();
    for (const auto kind : vost::test::allNotFiles())
    {
        for (const auto* extension : { ".tevarind2preset", ".tevarind2bank", ".tevarind2curve", ".mp3", ".tvset", ".wav" })
        {
            const auto input = home.folder.getChildFile ("given/Hostile").withFileExtension (extension);
            if (! vost::test::makeNotAFile (kind, input))
                continue;
            const juce::String label = juce::String (vost::test::labelOf (kind)) + " named " + input.getFileName();
            {
                // The inner scope ends the guard before the folders are compared and the input is
                // removed.
                vost::test::PipeHangGuard guard (vost::test::pipesOf (kind, input));
                editor->importFile (juce::URL (input));
                EXPECT_FALSE (guard.stop()) << label << " blocked the message thread";
            }
            // Each comparison is with the state before the loop, so a leftover shows up in later
            // rounds too; the first label reported names its cause.
            EXPECT_EQ (vost::test::differences (libraryBefore, vost::test::snapshotTree (userRoot)), juce::String()) << label;
            vost::test::removeNotAFile (kind, input);
        }
    }
    EXPECT_LT (vost::test::peakMemoryMiB() - memoryBefore, 64.0);
}

TEST_F (FileImport, AFileOnTheCommandLineIsImportedWhenTheEditorOpens)
{
    const auto loop = copyToHome ("loops/tabla.mp3", "Beat.mp3");
    // The file must exist before this call, which does the import itself: importFile is not called
    // here.
    openStandaloneEditor ({ loop.getFullPathName() });
    EXPECT_TRUE (loops().getChildFile ("Beat.mp3").existsAsFile());
}

} // namespace
