// The recorder strip and the analysis settings panel: what they show and
// what they tell their listeners.

#include "editor/analysis/AnalysisPanels.h"
#include "editor/analysis/ProcessingDialog.h"
#include "editor/framework/Colours.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace vost;

// Writes down each callback as one word, in the order received, so a test can compare a whole
// sequence of presses as one joined string. It implements both listener interfaces, so the same
// type can be attached to the settings panel or to the recorder strip.
struct Calls : V2AnalysisSettings::Listener, V2AnalysisRecorder::Listener
{
    explicit Calls (V2AnalysisSettings* panelToRead = nullptr) : panel (panelToRead) {}
    void onFindLoop() override { log.add ("find"); }
    void onOneShot() override { log.add ("oneshot"); }
    void onLoopForward() override { log.add ("forward"); }
    void onLoopReverse() override { log.add ("reverse"); }
    void onZeroSnap() override { log.add ("snap"); }
    void onCrop() override { log.add ("crop"); }
    void onNormalize() override { log.add ("normalize"); }
    // Reads the note label during the callback, not afterwards, so the entry shows what the panel
    // had already changed by the time it told its listeners. Without a panel the entry is "pitch "
    // with nothing after it.
    void onAutoPitch() override { log.add ("pitch " + (panel != nullptr ? panel->noteLabel.getText() : juce::String())); }
    void onOpen() override { log.add ("open"); }
    void onRecord() override { log.add ("record"); }

    // Not owned, and may be null; only onAutoPitch reads it.
    V2AnalysisSettings* panel;
    juce::StringArray log;
};

TEST (AnalysisSettings, ShowsNamesAndNotes)
{
    initColourScheme();
    V2AnalysisSettings panel (nullptr, nullptr);
    EXPECT_EQ (panel.fileNameLabel.getText(), "No Audio File Opened");
    // Only the last extension goes: "drums.loop.wav" shows as "drums.loop".
    panel.setFileName ("/music/drums.loop.wav");
    EXPECT_EQ (panel.fileNameLabel.getText(), "drums.loop");
    // 61 is 5 x 12 + 1, a C#; octaves are numbered so that note 60 is C3.
    panel.setDetectedNote (61);
    EXPECT_EQ (panel.noteLabel.getText(), "C#3");
    panel.setDetectedNote (-1);
    EXPECT_EQ (panel.noteLabel.getText(), "-");
    // A real note goes in first, so the dash below shows that clearing the file name clears the
    // note too.
    panel.setDetectedNote (69);
    panel.setFileName ({});
    EXPECT_EQ (panel.fileNameLabel.getText(), "No Audio File Opened");
    EXPECT_EQ (panel.noteLabel.getText(), "-");
}

TEST (AnalysisSettings, EveryPressReachesTheListenersAfterItsOwnChange)
{
    initColourScheme();
    V2AnalysisSettings panel (nullptr, nullptr);
    Calls calls (&panel);
    panel.addListener (&calls);
    // Fills the label, so that "pitch -" in the log can only come from the auto pitch press
    // clearing it before the callback.
    panel.setDetectedNote (69);
    for (auto* button : { &panel.findLoopButton, &panel.oneShotButton, &panel.loopForwardButton, &panel.loopReverseButton,
                          &panel.zeroSnapButton, &panel.cropButton, &panel.normalizeButton, &panel.autoPitchButton })
        button->triggerClick();
    // triggerClick only posts a message; the clicks are handled here, in the order they were
    // posted.
    vost::test::pumpFor (50);
    EXPECT_EQ (calls.log.joinIntoString (","), "find,oneshot,forward,reverse,snap,crop,normalize,pitch -");
    EXPECT_FALSE (panel.zeroSnapButton.getToggleState());
    EXPECT_TRUE (panel.normalizeButton.getToggleState());
    // The listener is declared after the panel and so is destroyed first; it must be taken off the
    // list before that.
    panel.removeListener (&calls);
}

TEST (AnalysisSettings, ChangingVisibilityResetsTheOptions)
{
    initColourScheme();
    V2AnalysisSettings panel (nullptr, nullptr);
    panel.setLoopMode (1);
    panel.zeroSnapButton.setToggleState (false, juce::dontSendNotification);
    panel.normalizeButton.setToggleState (true, juce::dontSendNotification);
    panel.setVisible (true);
    EXPECT_TRUE (panel.loopReverseButton.getToggleState());
    EXPECT_FALSE (panel.loopForwardButton.getToggleState());
    EXPECT_TRUE (panel.zeroSnapButton.getToggleState());
    EXPECT_FALSE (panel.normalizeButton.getToggleState());
    EXPECT_TRUE (panel.autoPitchButton.getToggleState());
    // The manager sets a source's mode after showing the panel.
    panel.setLoopMode (0);
    EXPECT_TRUE (panel.oneShotButton.getToggleState());
    EXPECT_FALSE (panel.loopReverseButton.getToggleState());
}

TEST (AnalysisRecorder, OpenSitsCentredAtTheTopAndTellsTheListeners)
{
    initColourScheme();
    V2AnalysisRecorder strip (nullptr, nullptr);
    Calls calls;
    strip.addListener (&calls);
    // Must be set before setBounds, which triggers the layout that uses it.
    strip.referenceHeight = 233; // rowHeight int (0.086 x 233) = 20
    strip.setBounds (0, 0, 300, 400);
    EXPECT_EQ (strip.rowHeight, 20);
    // Centred: (300 - 80) / 2 = 110.
    EXPECT_EQ (strip.openButton->getBounds(), juce::Rectangle<int> (110, strip.marginY, 80, 20));
    EXPECT_FALSE (strip.recordButton->isVisible()) << "no processor, no input";
    strip.openButton->triggerClick();
    vost::test::pumpFor (50);
    EXPECT_EQ (calls.log.joinIntoString (","), "open");
    strip.removeListener (&calls);
}

TEST (ProcessingDialog, CancelSignalsItsThreadOnlyWhenOneIsSet)
{
    initColourScheme();
    V2ProcessingDialogComponent box;
    box.cancelButton.triggerClick(); // nothing set: nothing happens
    // Never started: the exit flag can be set and read without the thread running.
    struct Idle : juce::Thread
    {
        Idle() : juce::Thread ("idle") {}
        void run() override {}
    } thread;
    box.thread = &thread;
    box.cancelButton.triggerClick();
    vost::test::pumpFor (50);
    EXPECT_TRUE (thread.threadShouldExit());
    EXPECT_FALSE (box.isVisible());
    box.setVisible (true);
    box.setVisible (true);
    EXPECT_TRUE (box.isVisible());
    // One hide is enough after two shows, so the calls are not counted.
    box.setVisible (false);
    EXPECT_FALSE (box.isVisible());
}

} // namespace
