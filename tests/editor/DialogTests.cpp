// The alert dialog: message heights, the layout figures with and without
// Cancel and the text field, trimmed answers, callbacks, and name prompts
// that refuse texts which cannot be a file name.

#include "EditorTestSupport.h"

#include "editor/framework/AlertDialog.h"

namespace
{

class Dialog : public vost::test::EditorFixture
{
protected:
    std::unique_ptr<vost::V2AlertDialog> dialog;

    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        dialog = std::make_unique<vost::V2AlertDialog>();
        editor->addChildComponent (*dialog);
    }

    void TearDown() override
    {
        dialog.reset();
        EditorFixture::TearDown();
    }
};

TEST_F (Dialog, MessageHeightCountsEveryCarriageReturnAndLineFeed)
{
    const std::pair<const char*, int> cases[] { { "one\ntwo", 32 }, { "one\r\ntwo", 48 }, { "", 0 }, { "one", 16 } };
    for (const auto& [message, height] : cases)
    {
        dialog->setMessage (message, false);
        EXPECT_EQ (dialog->messageHeight, height) << juce::String (message).replace ("\n", "\\n").replace ("\r", "\\r");
    }
}

TEST_F (Dialog, LayoutAroundTheMiddleWithOkAndCancel)
{
    dialog->setMessage ("Delete the preset?", false);
    dialog->show ("Delete", editor.get());
    // W 1150, H 740, d 2, message 16: title at 370 - (18 + 20 + 16) / 2 = 343.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 1150, 740));
    EXPECT_EQ (dialog->titleLabel.getBounds(), juce::Rectangle<int> (288, 343, 575, 18));
    EXPECT_EQ (dialog->messageLabel.getBounds(), juce::Rectangle<int> (288, 371, 575, 16));
    EXPECT_EQ (dialog->cancelButton.getBounds(), juce::Rectangle<int> (500, 397, 70, 20));
    EXPECT_EQ (dialog->okButton.getBounds(), juce::Rectangle<int> (580, 397, 70, 20));
    EXPECT_TRUE (dialog->cancelButton.isVisible());
}

TEST_F (Dialog, OkAloneIsCentredAndATextFieldMovesTheBoxUp)
{
    dialog->setShowCancel (false);
    dialog->setMessage ("Name", true);
    dialog->show ("Save", editor.get());
    // d 4: title at 185 - 27 = 158.
    EXPECT_EQ (dialog->titleLabel.getY(), 158);
    EXPECT_EQ (dialog->textField().getBounds(), juce::Rectangle<int> (298, 186, 555, 18));
    EXPECT_EQ (dialog->clearButton.getBounds(), juce::Rectangle<int> (835, 186, 18, 18));
    EXPECT_EQ (dialog->okButton.getX(), 1150 / 2 - 35);
    EXPECT_FALSE (dialog->cancelButton.isVisible());
}

TEST_F (Dialog, OkHidesAndAnswersTheTrimmedText)
{
    juce::String answer;
    dialog->onOk = [&answer] (const juce::String& text) { answer = text; };
    dialog->setMessage ("", true);
    dialog->show ("Name", editor.get());
    dialog->textField().setText ("  Warm Pad \t", false);
    dialog->okButton.triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (answer, "Warm Pad");
    EXPECT_FALSE (dialog->isVisible());
}

// A flow that answers on the same dialog (a failed save after "Confirm to
// replace?") replaces onOk from inside it: the running callback, and what it
// holds, must live until it returns.
TEST_F (Dialog, AnOkCallbackMayShowTheDialogAgainWithANewCallback)
{
    juce::String seen;
    const juce::String held { "a text the first callback holds" };
    dialog->onOk = [this, &seen, held] (const juce::String&) {
        dialog->onOk = [&seen] (const juce::String&) { seen += "|second"; };
        dialog->setMessage ("File error while saving.", false);
        dialog->show ("Save Preset", editor.get());
        seen = held;   // read after the replacement
    };
    dialog->setMessage ("Confirm to replace?", false);
    dialog->show ("Replace Preset", editor.get());
    dialog->okButton.triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (seen, held);
    EXPECT_TRUE (dialog->isVisible());
    dialog->okButton.triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (seen, held + "|second");
}

TEST_F (Dialog, CancelWithoutACallbackOnlyHidesAndIsDrawnOffWhenShownAgain)
{
    dialog->setMessage ("Really?", false);
    dialog->show ("Question", editor.get());
    dialog->cancelButton.triggerClick();
    vost::test::dispatchPending();
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_TRUE (dialog->cancelButton.getToggleState());   // clicking toggles it
    dialog->show ("Question", editor.get());
    EXPECT_FALSE (dialog->cancelButton.getToggleState());
    EXPECT_TRUE (dialog->isVisible());
}

TEST_F (Dialog, ClearEmptiesTheFieldWithoutClosing)
{
    dialog->setMessage ("Old name", true);
    dialog->show ("Rename", editor.get());
    dialog->clearButton.triggerClick();
    vost::test::dispatchPending();
    EXPECT_TRUE (dialog->textField().getText().isEmpty());
    EXPECT_TRUE (dialog->isVisible());
}

TEST_F (Dialog, ANamePromptRefusesTextsThatCannotBeAFileName)
{
    int answers = 0;
    dialog->onOk = [&answers] (const juce::String&) { ++answers; };
    dialog->setRequiresFileName (true);
    dialog->setMessage ("", true);
    for (const char* refused : { "", "   ", "../evil", "a/b", "a\\b", "..", ".hidden", "what?", "x:y", "tab\there" })
    {
        dialog->show ("Save Preset", editor.get());
        dialog->textField().setText (juce::String::fromUTF8 (refused), false);
        dialog->okButton.triggerClick();
        vost::test::dispatchPending();
        EXPECT_TRUE (dialog->isVisible()) << refused;
    }
    EXPECT_EQ (answers, 0);
    EXPECT_TRUE (dialog->titleLabel.getText().contains ("cannot be a file name"));

    dialog->textField().setText (juce::String::fromUTF8 ("Pad #2, \xc3\xa9t\xc3\xa9"), false);
    dialog->okButton.triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (answers, 1);
    EXPECT_FALSE (dialog->isVisible());
}

// JUCE's desktop asks the window system for the pointer ten times a second
// while any global mouse listener exists, and every juce::TextEditor is one.
bool desktopPollsThePointer()
{
    // The desktop's timer is a private base; a C-style cast reaches it.
    return ((juce::Timer&) juce::Desktop::getInstance()).isTimerRunning();
}

TEST_F (Dialog, OnlyAShownPromptKeepsTheDesktopPollingThePointer)
{
    vost::test::dispatchPending();
    EXPECT_FALSE (desktopPollsThePointer()); // the whole editor open, its dialogs hidden
    EXPECT_FALSE (dialog->holdsTextField());

    juce::String answer;
    dialog->onOk = [&answer] (const juce::String& text) { answer = text; };
    dialog->setMessage ("Old name", true);
    dialog->show ("Rename", editor.get());
    EXPECT_TRUE (desktopPollsThePointer());
    dialog->textField().setText ("New name", false);
    // Return answers from inside the field's own message handling; the
    // field goes on a later message.
    EXPECT_TRUE (dialog->textField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    vost::test::dispatchPending();
    EXPECT_EQ (answer, "New name");
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_FALSE (dialog->holdsTextField());
    EXPECT_FALSE (desktopPollsThePointer());

    // Shown again, the prompt has its field and text back, in its place.
    dialog->setMessage ("Again", true);
    dialog->show ("Rename", editor.get());
    vost::test::dispatchPending();
    ASSERT_TRUE (dialog->holdsTextField());
    EXPECT_EQ (dialog->textField().getText(), "Again");
    EXPECT_EQ (dialog->textField().getBounds(), juce::Rectangle<int> (298, 186, 555, 18));
    EXPECT_LT (dialog->getIndexOfChildComponent (&dialog->textField()), dialog->getIndexOfChildComponent (&dialog->clearButton));

    // An answer that shows the same dialog again as a message, from inside
    // the Ok callback: the field goes while the message stays up.
    dialog->onOk = [this] (const juce::String&) {
        dialog->setMessage ("Saved.", false);
        dialog->show ("Rename", editor.get());
    };
    dialog->okButton.triggerClick();
    vost::test::dispatchPending();
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_FALSE (dialog->holdsTextField());
    EXPECT_FALSE (desktopPollsThePointer());
}

TEST (DialogNames, LegalFileNames)
{
    EXPECT_TRUE (vost::V2AlertDialog::isLegalFileName ("Warm Pad 2"));
    EXPECT_FALSE (vost::V2AlertDialog::isLegalFileName (juce::String::repeatedString ("a", 256)));
    EXPECT_TRUE (vost::V2AlertDialog::isLegalFileName (juce::String::repeatedString ("a", 255)));
    EXPECT_FALSE (vost::V2AlertDialog::isLegalFileName ("name."));
    EXPECT_FALSE (vost::V2AlertDialog::isLegalFileName (" name"));
}

} // namespace
