#pragma once

// What every content browser (presets, sources, loops) does with its two
// dialogs and its file chooser: an error or a confirmation in the message
// colour, a name prompt, an asynchronous native chooser; and the rename of
// one file inside its own folder, asked first when it would replace another.
//
// Threads: message thread only.

#include "editor/framework/AlertDialog.h"

#include <functional>
#include <memory>

namespace vost::browserDialogs
{

// palevioletred: confirmations and error messages.
extern const juce::Colour messageColour;

// A message with Ok only.
void showMessage (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
                  const juce::String& message);
// A question with Ok and Cancel; onOk runs on Ok.
void confirm (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
              const juce::String& message, std::function<void()> onOk);
// A text field showing text; onOk gets the trimmed answer.
void prompt (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
             const juce::String& text, std::function<void (const juce::String&)> onOk);

// Shows a failed result under title ("It failed." when it says nothing);
// true when it succeeded.
bool reportResult (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
                   const juce::Result& result);

// Launches a native chooser held in holder (replacing the one before): in
// the standalone program it stands on its own, in a host it belongs to the
// owner's window. onResult runs only for a chosen file while owner lives.
void launchChooser (std::unique_ptr<juce::FileChooser>& holder, juce::Component& owner, const juce::String& title,
                    const juce::File& start, const juce::String& pattern, bool saving,
                    std::function<void (const juce::URL&)> onResult);

// Renames folder/<oldName><extension> to folder/<newName><extension>. The
// same name (as the file system compares names) or a name that is not one
// legal file name does nothing; an existing target is replaced only after
// confirmDialog's "Overwrite existing '<newName>'?" under "Replace" got Ok.
// afterRename runs once the file has its new name; a failed move is shown
// on confirmDialog.
void renameFile (const juce::File& folder, const juce::String& oldName, const juce::String& newName,
                 const juce::String& extension, V2AlertDialog& confirmDialog, CalveronAudioProcessorEditor* editor,
                 std::function<void()> afterRename);

} // namespace vost::browserDialogs
