// The loop player panel on a temporary loops folder with the factory's demo
// loop: the list shows the folder's loops by name as they are; play decodes
// on a worker and the loop is heard at "loop level"; a missing or broken
// loop turns the button off; imports copy only loops that decode, under a
// free name; renames ask before replacing; closing the panel stops the loop.

#include "EditorTestSupport.h"

#include "editor/browsers/LoopPlayerPanel.h"

#include <cmath>

namespace
{

// Drives the real panel against a loops folder on disk and a live processor. A test first puts
// files into the folder with addLoop, then calls open() to build the panel, picks a row with
// choose() and presses play with press(), which waits for the decoding to finish. What is heard is
// measured by running the processor's audio blocks in outputLevel(), and dialogs are answered
// through answer(). Files added after open() need a refreshList() before they can be chosen.
class LoopPlayerPanel : public vost::test::EditorFixture
{
protected:
    std::unique_ptr<vost::V2LoopPlayer> panel;

    // The base fixture comes first, since the editor and the folder path depend on what it sets
    // up. The folder is created here so that addLoop can copy into it before a panel exists.
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditorAndWaitForInstaller();
        loops().createDirectory();
    }

    // The panel goes first because it was given plain pointers to the editor and the processor,
    // which the base fixture owns.
    void TearDown() override
    {
        panel.reset();
        EditorFixture::TearDown();
    }

    static juce::File loops() { return vost::V2LoopPlayer::loopsFolder(); }
    static juce::File tabla()
    {
        return juce::File (VESSIK_FACTORY_MUSIC_DIR).getChildFile ("Brisko/Tevarind Vessik/loops/tabla.mp3");
    }

    // Copies the same factory loop under any name, so the listed files differ in name but not in
    // sound. A failed assertion leaves this helper, not the calling test.
    void addLoop (const juce::String& name) { ASSERT_TRUE (tabla().copyFileTo (loops().getChildFile (name))); }

    vost::V2LoopPlayer& open()
    {
        panel = std::make_unique<vost::V2LoopPlayer> (editor.get(), processor.get());
        panel->setSize (287, 236);
        return *panel;
    }

    // Does both halves of a click by hand: it selects the row and then calls the row's click
    // handler with the name and index. The name is the one shown in the list, without its
    // extension.
    void choose (const juce::String& name)
    {
        const int row = panel->loopRows.names.indexOf (name);
        ASSERT_GE (row, 0) << name;
        panel->loopList.selectRow (row);
        panel->loopRows.onItemClicked (name, row);
    }

    // triggerClick only posts the click, so the pending messages are dispatched before waiting.
    // Without that step isDecoding() could still be false from before the click and the wait would
    // end at once.
    void press()
    {
        panel->playButton->triggerClick();
        vost::test::dispatchPending();
        ASSERT_TRUE (vost::test::pumpUntil ([this] { return ! panel->isDecoding(); }, 10000));
    }

    // RMS of the output of a few blocks with no note held.
    float outputLevel()
    {
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        double sum = 0.0;
        // 40 blocks of 512 samples at 48 kHz cover about 0.43 seconds.
        for (int b = 0; b < 40; ++b)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    const float v = buffer.getSample (c, i);
                    // Checked for each sample, because a single NaN would turn the whole sum into
                    // a NaN.
                    EXPECT_TRUE (std::isfinite (v));
                    sum += double (v) * v;
                }
        }
        return float (std::sqrt (sum / (40.0 * 512 * 2)));
    }

    // Text is typed when it is not empty; otherwise the field keeps what the dialog put there. The
    // dialog must already be showing, and the posted click is delivered before returning.
    static void answer (vost::V2AlertDialog& dialog, bool ok, const juce::String& typed = {})
    {
        ASSERT_TRUE (dialog.isVisible());
        if (typed.isNotEmpty())
            dialog.textField().setText (typed, false);
        (ok ? dialog.okButton : dialog.cancelButton).triggerClick();
        vost::test::dispatchPending();
    }
};

TEST_F (LoopPlayerPanel, ListsTheLoopsOfTheFolderByNameAsTheyAre)
{
    for (const auto* name : { "Beat.mp3", "alpha.MP3", "Groove.alt.mp3" })
        addLoop (name);
    loops().getChildFile ("notes.txt").replaceWithText ("x");
    loops().getChildFile ("sub").createDirectory();
    ASSERT_TRUE (tabla().copyFileTo (loops().getChildFile ("sub/Deep.mp3")));
    auto& p = open();
    // The order ignores case, as plain character order would put "Beat" before "alpha". Just the
    // last extension is cut, so "Groove.alt" keeps its dot, and the text file and the loop in the
    // subfolder stay out.
    EXPECT_EQ (p.loopRows.names, juce::StringArray ({ "alpha", "Beat", "Groove.alt" }));
    EXPECT_EQ (p.selectedLoop, "alpha");
    EXPECT_TRUE (p.buttons[vost::V2LoopPlayer::renameButton]->isVisible());
}

TEST_F (LoopPlayerPanel, AnEmptyFolderHidesRenameAndDeleteAndPlayTurnsStraightOff)
{
    // Removes the folder that SetUp made, so the panel faces a missing folder and not merely an
    // empty one.
    loops().deleteRecursively();
    auto& p = open();
    EXPECT_TRUE (p.loopRows.names.isEmpty());
    EXPECT_FALSE (p.buttons[vost::V2LoopPlayer::renameButton]->isVisible());
    EXPECT_FALSE (p.buttons[vost::V2LoopPlayer::deleteButton]->isVisible());
    EXPECT_TRUE (p.buttons[vost::V2LoopPlayer::importButton]->isVisible());
    press();
    EXPECT_FALSE (p.playButton->getToggleState());
    EXPECT_FALSE (processor->loopPlayer.isPlaying());
}

TEST_F (LoopPlayerPanel, PlayIsHeardAtLoopLevelAndClosingStopsIt)
{
    addLoop ("tabla.mp3");
    auto& p = open();
    EXPECT_LT (outputLevel(), 1.0e-6f);
    press();
    ASSERT_TRUE (p.playButton->getToggleState());
    ASSERT_TRUE (processor->loopPlayer.isPlaying());
    const float loud = outputLevel();
    EXPECT_GT (loud, 0.01f);
    EXPECT_LT (loud, 1.0f);

    // 20 dB down from -6, past the ramp; then the same stretch from the start.
    setPlain ("loop level", -26.0f);
    // Run for its side effect: it plays blocks until the level's ramp is over, and the result is
    // dropped.
    outputLevel();
    press();   // off
    EXPECT_FALSE (processor->loopPlayer.isPlaying());
    // Switching off and on restarts the loop, so loud and quiet measure the same stretch of it and
    // differ by the level alone.
    press();   // on again, from the start
    ASSERT_TRUE (processor->loopPlayer.isPlaying());
    const float quiet = outputLevel();
    // From -6 dB to -26 dB is a drop of 20 dB, a factor of 10 in amplitude.
    EXPECT_NEAR (20.0f * std::log10 (loud / quiet), 20.0f, 0.5f);
    panel.reset();
    EXPECT_FALSE (processor->loopPlayer.isPlaying());
    // Lets the stopped loop's tail run out; the next measurement is the one that must be silent.
    outputLevel();
    EXPECT_LT (outputLevel(), 1.0e-6f);
}

TEST_F (LoopPlayerPanel, AMissingOrBrokenLoopTurnsTheButtonOff)
{
    addLoop ("Gone.mp3");
    loops().getChildFile ("Broken.mp3").replaceWithText ("not audio at all");
    auto& p = open();

    choose ("Broken");
    press();
    EXPECT_FALSE (p.playButton->getToggleState());
    EXPECT_FALSE (processor->loopPlayer.isPlaying());

    choose ("Gone");
    // Deleted after the list was built, so the row still names a file that is gone when play is
    // pressed.
    loops().getChildFile ("Gone.mp3").deleteFile();
    press();
    EXPECT_FALSE (p.playButton->getToggleState());
    EXPECT_FALSE (processor->loopPlayer.isPlaying());
}

// A loop put into the folder by hand that holds a NaN is refused when
// played: the button turns off, nothing reaches the player, and the log says
// which file and why.
TEST_F (LoopPlayerPanel, ALoopHoldingANaNIsRefusedAtPlayAndTheLogSaysWhy)
{
    juce::AudioBuffer<float> tone (2, 4800);
    for (int i = 0; i < 4800; ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, i, 0.5f * std::sin (0.0628f * float (i)));
    // One bad sample in the second channel, well inside the loop, so a check of the first channel
    // or of the opening samples would miss it.
    tone.setSample (1, 3000, std::numeric_limits<float>::quiet_NaN());
    {
        juce::WavAudioFormat wav;
        // The file holds WAV data under an .mp3 name. JUCE writes 32-bit WAV as floating point,
        // which can store a NaN where integer samples could not. The surrounding block destroys
        // the writer, which finishes the file before the panel opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (loops().getChildFile ("Poison.mp3").createOutputStream().release(), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, 4800);
    }
    auto& p = open();
    choose ("Poison");
    press();
    EXPECT_FALSE (p.playButton->getToggleState());
    EXPECT_FALSE (processor->loopPlayer.isPlaying());
    const auto log = vost::LogFile::getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("Loop not played: " + loops().getChildFile ("Poison.mp3").getFullPathName())) << log;
    EXPECT_TRUE (log.contains ("not numbers")) << log;
    EXPECT_LT (outputLevel(), 1e-6f);
}

TEST_F (LoopPlayerPanel, ImportsTakeAFreeNameAndOnlyLoopsThatDecode)
{
    addLoop ("Beat.mp3");
    addLoop ("Beat-1.mp3");
    auto& p = open();
    const auto chosen = home.folder.getChildFile ("Beat.mp3");
    ASSERT_TRUE (tabla().copyFileTo (chosen));
    p.importLoopFrom (juce::URL (chosen));
    // "Beat" and "Beat-1" are taken, so the count goes on to "Beat-2".
    EXPECT_TRUE (loops().getChildFile ("Beat-2.mp3").existsAsFile());
    EXPECT_TRUE (p.loopRows.names.contains ("Beat-2"));

    const auto broken = home.folder.getChildFile ("Noise.mp3");
    broken.replaceWithText ("ID3 but nothing after it");
    p.importLoopFrom (juce::URL (broken));
    EXPECT_TRUE (p.confirmDialog.isVisible());
    EXPECT_FALSE (loops().getChildFile ("Noise.mp3").exists());
    // Beat, Beat-1 and Beat-2: the refused import left nothing behind, under any name.
    EXPECT_EQ (loops().findChildFiles (juce::File::findFiles, false).size(), 3);
}

TEST_F (LoopPlayerPanel, RenameAsksBeforeReplacingAndDeleteTakesOnlyThatFile)
{
    addLoop ("Beat.mp3");
    addLoop ("Groove.mp3");
    auto& p = open();

    choose ("Beat");
    p.renameLoop();
    answer (p.promptDialog, true, "../Escape");
    EXPECT_TRUE (p.promptDialog.isVisible());   // refused: not one file name
    // The refused name left the prompt open, so it is cancelled before the next rename starts.
    answer (p.promptDialog, false);

    p.renameLoop();
    answer (p.promptDialog, true, "Groove");
    EXPECT_EQ (p.confirmDialog.messageLabel.getText(), "Overwrite existing 'Groove'?");
    // Agreeing replaces Groove with the file that was Beat, so one file remains. No row is
    // selected afterwards, which hides the rename button.
    answer (p.confirmDialog, true);
    EXPECT_FALSE (loops().getChildFile ("Beat.mp3").exists());
    EXPECT_TRUE (loops().getChildFile ("Groove.mp3").existsAsFile());
    EXPECT_EQ (p.loopList.getSelectedRow(), -1);
    EXPECT_FALSE (p.buttons[vost::V2LoopPlayer::renameButton]->isVisible());

    choose ("Groove");
    p.renameLoop();
    // The dot in the new name must not be taken for an extension; the file becomes "Groove
    // 2.0.mp3".
    answer (p.promptDialog, true, "Groove 2.0");
    EXPECT_TRUE (p.loopRows.names.contains ("Groove 2.0"));

    addLoop ("Other.mp3");
    // addLoop writes to the folder behind the panel's back, so the list has to be read again.
    p.refreshList();
    choose ("Groove 2.0");
    p.deleteLoop();
    EXPECT_EQ (p.confirmDialog.messageLabel.getText(), "Confirm to delete 'Groove 2.0'?");
    answer (p.confirmDialog, true);
    EXPECT_FALSE (loops().getChildFile ("Groove 2.0.mp3").exists());
    EXPECT_TRUE (loops().getChildFile ("Other.mp3").existsAsFile());
}

} // namespace
