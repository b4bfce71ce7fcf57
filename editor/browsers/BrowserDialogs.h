#pragma once

// What every content browser asks its dialogs and file choosers: a message
// (Ok alone), a confirmation (Cancel and Ok), a name prompt, a failed
// result shown, and an asynchronous native chooser held by the browser.
// Messages use the browsers' message colour (palevioletred).
//
// Threads: message thread only.

#include "editor/framework/AlertDialog.h"

#include <functional>
#include <memory>

namespace vost::browserDialogs
{

extern const juce::Colour messageColour;   // palevioletred, ARGB FFDB7093

void showMessage (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
                  const juce::String& message);
void confirm (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
              const juce::String& message, std::function<void()> onOk);
void prompt (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
             const juce::String& text, std::function<void (const juce::String&)> onOk);
// Shows a failed result under title; true when it succeeded.
bool reportResult (V2AlertDialog& dialog, CalveronAudioProcessorEditor* editor, const juce::String& title,
                   const juce::Result& result);

// Launches a native chooser into holder (replacing the one before), parented
// to owner's window in a host and to nothing in the standalone program. An
// empty result (cancel) calls nothing, nor does one that arrives after owner
// went.
void launchChooser (juce::Component& owner, std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                    const juce::File& start, const juce::String& pattern, bool saving,
                    std::function<void (const juce::URL&)> onResult);

} // namespace vost::browserDialogs
