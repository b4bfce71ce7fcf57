#pragma once

// The editor's own message box: a title, a message, optionally one text field
// with a clear button, and Ok with an optional Cancel, drawn as a box on a
// dark veil over the whole editor. Owners keep it as a member, add it hidden
// to the editor, fill it and show it; the answer comes back through onOk
// (with the field's text, trimmed) or onCancel. Ok and Cancel hide the dialog
// before calling back, so a callback may show it again.
//
// A name prompt (setRequiresFileName) refuses a text that cannot be one file
// name: Ok then leaves the dialog open and says so in the title.
//
// The text field exists only while a prompt uses it: every juce::TextEditor
// registers a global mouse listener for its lifetime, which keeps JUCE's
// desktop asking the window system for the pointer ten times a second. A
// field that has been hidden (the dialog hidden, or a message without field
// set) is destroyed on a later message, never from inside its own callback.
//
// Threads: message thread only.

#include "editor/framework/ButtonLooks.h"

#include <cstdint>
#include <functional>
#include <memory>

class CalveronAudioProcessorEditor;

namespace vost
{

class V2AlertDialog : public juce::Component
{
public:
    V2AlertDialog();
    ~V2AlertDialog() override;

    // The message; with withTextField the text field shows it for editing.
    void setMessage (const juce::String& message, bool withTextField);
    void setMessageColour (const juce::Colour& colour);
    void setShowCancel (bool show);
    // Ok accepts only a text that is one legal file name.
    void setRequiresFileName (bool requires) { requiresFileName = requires; }
    // Shows the dialog over the whole editor, taking the keyboard focus.
    void show (const juce::String& title, CalveronAudioProcessorEditor* editor);

    // A text that can be the name of one file in a folder of ours: not
    // empty, not "." or "..", no path separators, no characters that some
    // file systems refuse (: * ? " < > |), no control characters, no leading
    // or trailing blank or dot, at most 255 bytes of UTF-8.
    static bool isLegalFileName (const juce::String& name);

    // The text field, made (hidden, empty) when there is none.
    juce::TextEditor& textField();
    // Whether the dialog holds a text field now.
    bool holdsTextField() const noexcept { return field != nullptr; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    std::function<void (const juce::String&)> onOk;
    std::function<void()> onCancel;

    LookAndFeel::V2TextButton buttonLook;
    LookAndFeel::V2Button clearButtonLook;
    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::TextButton clearButton;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    bool showCancel = true;
    CalveronAudioProcessorEditor* editor = nullptr;
    int messageHeight = 0;

private:
    void okClicked();
    void cancelClicked();
    void resumeKeyboard();
    int layoutWidth() const;
    int layoutHeight() const;
    bool fieldShown() const noexcept { return field != nullptr && field->isVisible(); }
    // Destroys the field on a later message if nothing used it meanwhile
    // and it is still not shown.
    void releaseFieldLater();

    bool requiresFileName = false;
    juce::String shownTitle;
    std::unique_ptr<juce::TextEditor> field;
    std::uint64_t fieldUses = 0; // counts textField() calls, so a field taken again is kept

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2AlertDialog)
};

} // namespace vost
