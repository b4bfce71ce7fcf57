/*
 * Lists the loop files and plays the chosen one: a pool of one thread decodes it, a message brings
 * the result back, and the buffer is swapped into the processor's player under the callback lock.
 * A press of the play button takes a new number from lastRequest, and a result counts only while
 * its number is still the latest, so a press during a decode makes that decode's result void.
 * Playing goes by selectedLoop, which a click sets, while renaming and deleting go by the list's
 * selected row. The file actions ask through the dialog helpers, act in the callback and then read
 * the folder again.
 */
#include "editor/browsers/LoopPlayerPanel.h"

#include "content/PresetManager.h"
#include "editor/browsers/BrowserDialogs.h"
#include "editor/browsers/ContentImport.h"
#include "editor/framework/Colours.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/LogFile.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

namespace loopPlayerPanel
{

// In the order of ButtonIndex, as is the handler table in the constructor; one index picks both
// the text and the handler, so the three must change together.
const char* const buttonTexts[V2LoopPlayer::numButtons] { "Rename", "Import", "Delete" };
const juce::Colour green { 0xff008000 };
constexpr int knobStyle = 20;

} // namespace loopPlayerPanel

V2PlayButton::V2PlayButton (const juce::String& name, const juce::Colour& colour, float glyphShape)
    : juce::Button (name), glyphColour (colour), shape (glyphShape)
{
}

void V2PlayButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    g.setColour (getColour ("text"));
    g.drawEllipse (4.0f, 4.0f, w - 8.0f, h - 8.0f, 2.0f);

    g.setColour (glyphColour);
    const juce::Rectangle<float> inner (20.0f, 20.0f, w - 40.0f, h - 40.0f);
    // At 40 pixels or less on a side there is no room for the glyph and only the ring is drawn. A
    // button of 60 by 60 leaves a square of 20 by 20. The dot uses its own, larger area but is
    // subject to the same test.
    if (inner.isEmpty())
        return;
    // The toggle state is tested first, so a button that is on shows the square whatever its
    // shape.
    if (getToggleState() || shape == 1.0f)
    {
        g.fillRect (inner);
    }
    else if (shape == 2.0f)
    {
        g.fillEllipse (8.0f, 8.0f, w - 16.0f, h - 16.0f);
    }
    else if (shape == 3.0f)
    {
        juce::Path triangle;
        triangle.addTriangle (inner.getX(), inner.getY(), inner.getX(), inner.getBottom(), inner.getRight(),
                              inner.getCentreY());
        g.fillPath (triangle);
    }
}

//==============================================================================
V2LoopPlayer::V2LoopPlayer (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      look (getColour ("buttonOn"), getColour ("buttonOff")),
      loopRows ([] { return contentImport::listLoops (loopsFolder()); }, 10)
{
    titleLabel = createLabel ("LOOP PLAYER", this);
    accentColour = getColour ("componentBackground");

    playButton = std::make_unique<V2PlayButton> ("play", loopPlayerPanel::green, 3.0f);
    // JUCE flips the toggle state before it calls onClick, so loadLoop reads the state the press
    // asks for: on to start, off to stop.
    playButton->setClickingTogglesState (true);
    playButton->setToggleState (false, juce::dontSendNotification);
    playButton->onClick = [this] { loadLoop(); };
    addAndMakeVisible (*playButton);

    loopRows.selectedColour = loopPlayerPanel::green;
    loopRows.onItemClicked = [this] (const juce::String& name, int) {
        selectedLoop = name;
        updateButtons();
    };
    loopRows.onDeleteKey = [this] (const juce::String&, int) { deleteLoop(); };
    loopList.setModel (&loopRows);
    loopList.refresh();
    if (loopRows.names.size() > 0)
    {
        // Selecting a row in code does not go through onItemClicked, so selectedLoop has to be set
        // by hand to match the highlighted row.
        loopList.selectRow (0);
        selectedLoop = loopRows.names[0];
    }
    addAndMakeVisible (loopList);

    const std::array<std::function<void()>, numButtons> handlers { [this] { renameLoop(); },
                                                                   [this] { importLoopHandler(); },
                                                                   [this] { deleteLoop(); } };
    for (int i = 0; i < numButtons; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (loopPlayerPanel::buttonTexts[i]);
        button->setLookAndFeel (&look);
        // A click switches the button on; its handler switches it off again without a
        // notification, which would otherwise call the handler once more.
        button->setClickingTogglesState (true);
        button->onClick = handlers[static_cast<size_t> (i)];
        addAndMakeVisible (*button);
        buttons[static_cast<size_t> (i)] = std::move (button);
    }

    promptDialog.setRequiresFileName (true);
    if (editor != nullptr)
    {
        // The dialogs are children of the editor rather than of this panel, so they can cover more
        // than the panel. The destructor takes them out again through their parent.
        editor->addChildComponent (confirmDialog);
        editor->addChildComponent (promptDialog);
    }
    updateButtons();

    levelKnob = new V2ParameterKnob (editor, processor, "loop level", 0, loopPlayerPanel::knobStyle, "Level", accentColour);
    ownedComponents.add (levelKnob);
    addAndMakeVisible (levelKnob);
}

V2LoopPlayer::~V2LoopPlayer()
{
    // Closing the editor silences the loop; a decode still running finishes
    // first and its result is dropped.
    ++lastRequest;
    // Jobs not yet started are dropped, and a running one is given up to 60 seconds to end.
    worker.removeAllJobs (true, 60000);
    {
        // The lock keeps the audio callback out while the player is stopped from the message
        // thread.
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->loopPlayer.stop();
    }
    // JUCE components only refer to their look, and look is destroyed with this panel, so the
    // buttons let go of it first.
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);
    for (auto* dialog : { &confirmDialog, &promptDialog })
        if (auto* parent = dialog->getParentComponent())
            parent->removeChildComponent (dialog);
    loopList.setModel (nullptr);
}

juce::File V2LoopPlayer::loopsFolder()
{
    return juce::File (PresetManager::getUserLoopsPath());
}

void V2LoopPlayer::refreshList()
{
    loopList.refresh();
}

void V2LoopPlayer::visibilityChanged()
{
    // Hiding needs no work; showing reads the folder again, so files added or removed while the
    // panel was hidden appear.
    if (! isVisible())
        return;
    refreshList();
    updateButtons();
}

void V2LoopPlayer::updateButtons()
{
    // Rename and Delete act on the selected row, so they are shown only while there is one.
    const bool selected = loopList.getSelectedRow() >= 0;
    buttons[renameButton]->setVisible (selected);
    buttons[deleteButton]->setVisible (selected);
    buttons[importButton]->setVisible (true);
}

void V2LoopPlayer::listChanged()
{
    refreshList();
    // After a rename or a deletion the same row number can stand for another loop, so the
    // selection is cleared rather than left to slide onto it.
    loopList.deselectAllRows();
    updateButtons();
}

//==============================================================================
void V2LoopPlayer::loadLoop()
{
    // Stopping takes a number too. If press 1 starts a decode and press 2 stops it, lastRequest is
    // 2 when result 1 arrives, and decoded drops it.
    const int request = ++lastRequest;
    if (selectedLoop.isEmpty())
    {
        playButton->setToggleState (false, juce::dontSendNotification);
        return;
    }
    if (! playButton->getToggleState())
    {
        decoding = 0;
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->loopPlayer.stop();
        return;
    }
    const auto file = loopsFolder().getChildFile (selectedLoop + contentImport::loopExtension);
    // selectedLoop is only a remembered name; its file may have been renamed or deleted since it
    // was clicked.
    if (! file.existsAsFile())
    {
        playButton->setToggleState (false, juce::dontSendNotification);
        return;
    }
    decoding = request;
    // The job works on copies of the file and the number and never touches the panel itself. The
    // SafePointer is tested in the message, on the message thread where the panel is destroyed, so
    // a panel closed meanwhile is skipped.
    worker.addJob ([file, request, self = juce::Component::SafePointer<V2LoopPlayer> (this)] {
        auto loop = contentImport::decodeLoop (file);
        juce::MessageManager::callAsync ([self, request, loop, file] {
            // A refused loop says why in the log (the button only turns off).
            if (loop.buffer == nullptr)
                if (auto* log = LogFile::getInstance())
                    log->logMessage ("Loop not played: " + file.getFullPathName() + ": " + loop.refusal);
            if (self != nullptr)
                self->decoded (request, loop.buffer, loop.sampleRate);
        });
    });
}

void V2LoopPlayer::decoded (int request, std::shared_ptr<juce::AudioBuffer<float>> loop, double sampleRate)
{
    if (request != lastRequest || request != decoding)
        return;   // the button was pressed again meanwhile
    decoding = 0;
    if (loop == nullptr)
    {
        playButton->setToggleState (false, juce::dontSendNotification);
        return;
    }
    // Declared outside the locked block so that the buffer it receives outlives the lock: freeing
    // a whole loop under it would hold up the audio callback.
    LoopPlayer::Loop old;
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        old = processor->loopPlayer.setBuffer (std::move (loop), sampleRate);
        processor->loopPlayer.start();
    }
    // old is released here, outside the lock.
}

void V2LoopPlayer::renameLoop()
{
    buttons[renameButton]->setToggleState (false, juce::dontSendNotification);
    const int row = loopList.getSelectedRow();
    if (! juce::isPositiveAndBelow (row, loopRows.names.size()))
        return;
    // Copied into the callback, so the loop renamed is the one selected at the click, even if the
    // list is read again before a name is confirmed.
    const auto name = loopRows.names[row];
    browserDialogs::prompt (promptDialog, editor, "Rename", name, [this, name] (const juce::String& newName) {
        browserDialogs::renameFile (loopsFolder(), name, newName, contentImport::loopExtension, confirmDialog, editor,
                                    [this] { listChanged(); });
    });
}

void V2LoopPlayer::deleteLoop()
{
    buttons[deleteButton]->setToggleState (false, juce::dontSendNotification);
    const int row = loopList.getSelectedRow();
    if (! juce::isPositiveAndBelow (row, loopRows.names.size()))
        return;
    const auto name = loopRows.names[row];
    browserDialogs::confirm (confirmDialog, editor, "Delete", "Confirm to delete '" + name + "'?", [this, name] {
        const auto file = loopsFolder().getChildFile (name + contentImport::loopExtension);
        // The name is tested first, so one that is no legal file name never reaches moveToTrash.
        // The list is read again whether or not the deletion worked.
        if (! V2AlertDialog::isLegalFileName (name) || ! PresetManager::moveToTrash (file))
            browserDialogs::showMessage (confirmDialog, editor, "Delete", "'" + name + "' could not be deleted.");
        listChanged();
    });
}

void V2LoopPlayer::importLoopHandler()
{
    buttons[importButton]->setToggleState (false, juce::dontSendNotification);
    browserDialogs::launchChooser (fileChooser, *this, "Loop import", PresetManager::getMusicFolder(), "*.mp3", false,
                                   [this] (const juce::URL& url) { importLoopFrom (url); });
}

void V2LoopPlayer::importLoopFrom (const juce::URL& url)
{
    juce::File written;
    const auto result = contentImport::importLoop (url, loopsFolder(), written);
    if (result.failed())
        browserDialogs::showMessage (confirmDialog, editor, "Import", result.getErrorMessage());
    refreshList();
}

//==============================================================================
void V2LoopPlayer::resized()
{
    updateLayoutMetrics();
    const int W = getWidth();
    const int H = getHeight();
    // Sizes follow the reference height when there is one. At 400 the rows are 34 high, the margin
    // is 16 and the knob 120; at 100 the knob would be 30 and is held at 50.
    const int R = referenceHeight > 0 ? referenceHeight : H;
    marginX = static_cast<int> (0.01 * W);
    marginY = static_cast<int> (0.04 * R);
    rowHeight = static_cast<int> (0.086 * R);
    knobSize = juce::jmax (50, static_cast<int> (0.3 * R));

    titleLabel->setBounds (2 * marginX, 0, W, rowHeight);
    const int half = W / 2;
    const int f = half - 8;
    levelKnob->setBounds (f / 2 - knobSize / 2, titleLabel->getBottom() + marginY, knobSize, knobSize);
    playButton->setBounds (f / 2 - (3 * rowHeight) / 2, levelKnob->getBottom() + 2 * marginY, 3 * rowHeight, 3 * rowHeight);
    // The list takes the right half: at a width of 800 it runs from 392 to 784. Two row heights
    // stay free below it, and the buttons are centred in that strip.
    loopList.setBounds (f, 0, f, H - 2 * rowHeight);

    const int b = loopList.getBottom();
    const int y = b + (H - b) / 2 - rowHeight / 2;
    const int width = (half - 16) / 3;
    buttons[importButton]->setBounds (loopList.getX(), y, width, rowHeight);
    buttons[renameButton]->setBounds (buttons[importButton]->getRight() + 4, y, width, rowHeight);
    buttons[deleteButton]->setBounds (buttons[renameButton]->getRight() + 4, y, width, rowHeight);
    confirmDialog.resized();
    promptDialog.resized();
}

void V2LoopPlayer::paint (juce::Graphics& g)
{
    paintBackground (g, getHeight());
    paintEdges (g, 4 | 16);
}

} // namespace vost
