/*
 * Common dialog and file chooser steps for the content browsers. A message, a question or a prompt
 * configures a dialog the caller owns and replaces its handlers before showing it, so one dialog
 * can serve several purposes in turn. Nothing here waits for an answer: whatever follows an Ok or
 * a chosen file lies in a callback that runs later. The rename builds on these pieces and moves
 * the file either at once or after a confirmed overwrite.
 */
#include "editor/browsers/BrowserDialogs.h"

#include "content/CheckedFiles.h"
#include "content/ContentFiles.h"

namespace vost::browserDialogs
{

const juce::Colour messageColour { 0xffdb7093 };

void showMessage (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
                  const juce::String& message)
{
    dialog.setMessage (message, false);
    dialog.setMessageColour (messageColour);
    dialog.setShowCancel (false);
    // Both handlers are overwritten even though nothing is to be done: in a reused dialog, an onOk
    // left from an earlier question would otherwise run when this message is acknowledged.
    dialog.onOk = [] (const juce::String&) {};
    dialog.onCancel = nullptr;
    dialog.show (title, editor);
}

void confirm (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
              const juce::String& message, std::function<void()> onOk)
{
    dialog.setMessage (message, false);
    dialog.setMessageColour (messageColour);
    dialog.setShowCancel (true);
    dialog.onOk = [onOk = std::move (onOk)] (const juce::String&) { onOk(); };
    dialog.onCancel = nullptr;
    dialog.show (title, editor);
}

void prompt (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
             const juce::String& text, std::function<void (const juce::String&)> onOk)
{
    dialog.setMessage (text, true);
    dialog.setShowCancel (true);
    dialog.onOk = std::move (onOk);
    dialog.onCancel = nullptr;
    dialog.show (title, editor);
}

bool reportResult (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
                   const juce::Result& result)
{
    if (result.wasOk())
        return true;
    showMessage (dialog, editor, title,
                 result.getErrorMessage().isNotEmpty() ? result.getErrorMessage() : juce::String ("It failed."));
    return false;
}

void launchChooser (std::unique_ptr<juce::FileChooser>& holder, juce::Component& owner, const juce::String& title,
                    const juce::File& start, const juce::String& pattern, bool saving,
                    std::function<void (const juce::URL&)> onResult)
{
    auto* parent = juce::JUCEApplicationBase::isStandaloneApp() ? nullptr : owner.getTopLevelComponent();
    holder = std::make_unique<juce::FileChooser> (title, start, pattern, true, false, parent);
    const int flags = (saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;
    // The chooser has to outlive this call, so holder keeps it until the next launch. The
    // SafePointer turns null once owner is deleted, and a cancelled chooser gives an empty URL.
    holder->launchAsync (flags, [self = juce::Component::SafePointer<juce::Component> (&owner),
                                 onResult = std::move (onResult)] (const juce::FileChooser& chooser) {
        const auto url = chooser.getURLResult();
        if (self != nullptr && ! url.isEmpty())
            onResult (url);
    });
}

void renameFile (const juce::File& folder, const juce::String& oldName, const juce::String& newName,
                 const juce::String& extension, V2AlertDialog& confirmDialog, CalveronAudioProcessorEditor* editor,
                 std::function<void()> afterRename)
{
    // The old name is checked too, since both names are joined to the folder to form paths that
    // are then moved, overwritten or deleted.
    if (! V2AlertDialog::isLegalFileName (newName) || ! V2AlertDialog::isLegalFileName (oldName))
        return;
    const auto source = folder.getChildFile (oldName + extension);
    const auto target = folder.getChildFile (newName + extension);
    if (target == source || ! contentfiles::isInside (target, folder))
        return;

    // Holds the dialog by reference and may run long after this function has returned, so
    // confirmDialog and editor must still exist when the question is answered.
    auto failed = [&confirmDialog, editor, newName] (const juce::String& reason) {
        showMessage (confirmDialog, editor, "Rename", "Could not rename to '" + newName + "': " + reason + ".");
    };
    if (target.exists())
    {
        // Renaming "A" to an existing "B" copies A over B, deletes A and then calls afterRename. A
        // failed copy returns before the delete, so A is kept.
        confirm (confirmDialog, editor, "Replace", "Overwrite existing '" + newName + "'?",
                 [source, target, afterRename, failed] {
                     // The replaced file stays whole until the copy stands in its place.
                     if (const auto copied = contentfiles::copyFile (source, target, contentfiles::maxContentFileBytes); copied.failed())
                     {
                         failed (copied.getErrorMessage());
                         return;
                     }
                     source.deleteFile();
                     afterRename();
                 });
        // The question has only been shown by now. Falling through would attempt the rename before
        // the user has agreed.
        return;
    }
    // One step: a file that takes the name meanwhile is never replaced unasked.
    if (const auto renamed = contentfiles::renameToFreeName (source, target); renamed.failed())
    {
        failed ("it cannot be moved (" + renamed.getErrorMessage() + ")");
        return;
    }
    afterRename();
}

} // namespace vost::browserDialogs
