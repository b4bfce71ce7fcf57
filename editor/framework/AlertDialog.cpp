/*
 * Asks the user a question over the editor and hands the answer to onOk or onCancel. An owner
 * fills it with setMessage and then calls show, which turns the editor's keyboard rendering off,
 * covers the editor and takes the focus. okClicked and cancelClicked turn the rendering on again,
 * hide the dialog and only then call back. resized and paint work out the same box from the same
 * numbers, so a change to one needs the other. The text field comes from textField on demand and
 * goes through releaseFieldLater, where fieldUses tells an outdated release from a current one.
 */
#include "editor/framework/AlertDialog.h"

#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"

namespace vost
{

namespace
{
constexpr int titleHeight = 18;
}

V2AlertDialog::V2AlertDialog()
    : buttonLook (getColour ("buttonOn")),
      clearButtonLook (juce::Colour (0x00000000), juce::Colour (0x00000000))
{
    titleLabel.setFont (LookAndFeel::embeddedFont (static_cast<float> (titleHeight)));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setBorderSize ({});
    titleLabel.setColour (juce::Label::textColourId, getColour ("text"));
    messageLabel.setFont (LookAndFeel::embeddedFont (16.0f));
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setBorderSize ({});
    messageLabel.setColour (juce::Label::textColourId, getColour ("textGrey"));

    clearButton.setButtonText (icons::cancelGreyMarker);
    clearButton.setLookAndFeel (&clearButtonLook);
    // Going through textField() also raises fieldUses, so a release still waiting leaves the field
    // alone.
    clearButton.onClick = [this] {
        textField().clear();
        textField().grabKeyboardFocus();
    };
    okButton.setButtonText ("Ok");
    okButton.setLookAndFeel (&buttonLook);
    okButton.onClick = [this] { okClicked(); };
    cancelButton.setButtonText ("Cancel");
    cancelButton.setClickingTogglesState (true);
    cancelButton.setLookAndFeel (&buttonLook);
    cancelButton.onClick = [this] { cancelClicked(); };

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (okButton);
    // Both start hidden: resized shows cancelButton while showCancel is set, and setMessage shows
    // clearButton together with the field.
    addChildComponent (cancelButton);
    addChildComponent (clearButton);
    setVisible (false);
}

V2AlertDialog::~V2AlertDialog()
{
    clearButton.setLookAndFeel (nullptr);
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void V2AlertDialog::setMessage (const juce::String& message, bool withTextField)
{
    if (withTextField)
    {
        textField().setText (message, false);
        textField().setVisible (true);
    }
    else if (field != nullptr)
    {
        field->setVisible (false);
        // Hiding the field does not hide the dialog, so visibilityChanged does not run and the
        // release has to be asked for here.
        releaseFieldLater();
    }
    clearButton.setVisible (withTextField);
    messageLabel.setText (message, juce::dontSendNotification);

    // One piece per carriage return and per line feed: "a\r\nb" is three.
    int pieces = 0;
    if (message.isNotEmpty())
    {
        pieces = 1;
        for (auto p = message.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '\r' || *p == '\n')
                ++pieces;
    }
    // With a font height of 16, "a\nb" gives 2 x 16 = 32, and an empty message gives 0.
    messageHeight = pieces * static_cast<int> (messageLabel.getFont().getHeight());
    // A new message leaves the bounds as they are, so JUCE would not lay the dialog out again by
    // itself.
    resized();
}

void V2AlertDialog::setMessageColour (const juce::Colour& colour)
{
    messageLabel.setColour (juce::Label::textColourId, colour);
}

void V2AlertDialog::setShowCancel (bool show)
{
    showCancel = show;
    resized();
}

// Call it after setMessage, which decides whether there is a field to focus. The editor is stored
// before setBounds because the layout reads its size, and the field takes the focus last, since
// toFront has just asked for it on behalf of the dialog.
void V2AlertDialog::show (const juce::String& title, CalveronAudioProcessorEditor* editorToCover)
{
    okButton.setToggleState (false, juce::dontSendNotification);
    cancelButton.setToggleState (false, juce::dontSendNotification);
    shownTitle = title;
    titleLabel.setText (title, juce::dontSendNotification);
    editor = editorToCover;
    if (editor != nullptr)
        editor->setKeyboardRenderingActive (false);
    setVisible (true);
    toFront (true);
    if (editor != nullptr)
        setBounds (0, 0, editor->getWidth(), editor->getHeight());
    if (fieldShown() && field->isShowing())
        field->grabKeyboardFocus();
}

juce::TextEditor& V2AlertDialog::textField()
{
    ++fieldUses;
    if (field == nullptr)
    {
        field = std::make_unique<juce::TextEditor>();
        field->setFont (LookAndFeel::embeddedFont (16.0f));
        field->onReturnKey = [this] { okClicked(); };
        // Without a Cancel button Escape does nothing, so a message that offers only Ok cannot be
        // dismissed as cancelled.
        field->onEscapeKey = [this] {
            if (showCancel)
                cancelClicked();
        };
        // Below the clear button, which sits on its right end.
        addChildComponent (*field, getIndexOfChildComponent (&clearButton));
        resized();
    }
    return *field;
}

// Catches every way of hiding the dialog, whether by Ok, by Cancel or by its owner.
void V2AlertDialog::visibilityChanged()
{
    if (! isVisible())
        releaseFieldLater();
}

void V2AlertDialog::releaseFieldLater()
{
    if (field == nullptr)
        return;
    // The count is captured now and compared later: a release asked for at 3 finds 4 if
    // textField() ran in between, and keeps the field. The SafePointer is null if the dialog was
    // deleted before the message arrived.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<V2AlertDialog> (this), uses = fieldUses] {
        auto* self = safe.getComponent();
        if (self == nullptr || self->field == nullptr || self->fieldUses != uses)
            return;
        // A callback may show the dialog again without calling textField(), which leaves the count
        // unchanged, so visibility is checked as well.
        if (self->isVisible() && self->field->isVisible())
            return;
        self->removeChildComponent (self->field.get());
        self->field.reset();
    });
}

bool V2AlertDialog::isLegalFileName (const juce::String& name)
{
    // The limit is in bytes, not characters: 128 times "é" is 256 bytes and is refused.
    if (name.isEmpty() || name == "." || name == ".." || name.getNumBytesAsUTF8() > 255)
        return false;
    if (name != name.trim() || name.startsWithChar ('.') || name.endsWithChar ('.'))
        return false;
    // Walks whole characters, not bytes, so accented letters pass, as does a blank inside the
    // name.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c))
            return false;
    }
    return true;
}

void V2AlertDialog::resumeKeyboard()
{
    if (editor != nullptr)
        editor->setKeyboardRenderingActive (true);
}

// Without a field the text is empty, which isLegalFileName refuses. requiresFileName keeps its
// value between uses, so turn it off before reusing the dialog for a plain message.
void V2AlertDialog::okClicked()
{
    const auto text = field != nullptr ? field->getText().trim() : juce::String();
    if (requiresFileName && ! isLegalFileName (text))
    {
        // Built from shownTitle and not from the label, so repeated refusals do not pile up in the
        // title.
        titleLabel.setText (shownTitle + ": that cannot be a file name", juce::dontSendNotification);
        okButton.setToggleState (false, juce::dontSendNotification);
        return;
    }
    resumeKeyboard();
    setVisible (false);
    // A callback may fill and show this dialog again, replacing onOk: the
    // running one is kept alive until it returns.
    if (auto callback = onOk)
        callback (text);
}

void V2AlertDialog::cancelClicked()
{
    resumeKeyboard();
    setVisible (false);
    if (auto callback = onCancel)
        callback();
}

int V2AlertDialog::layoutWidth() const
{
    return editor != nullptr ? editor->getWidth() : getWidth();
}

int V2AlertDialog::layoutHeight() const
{
    return editor != nullptr ? editor->getHeight() : getHeight();
}

// The box is centred at half the height, or at a quarter while the field is shown. For an 800 x
// 600 editor and a 16 px message without field, the title starts at 300 - 54 / 2 = 273, the
// message at 301 and the buttons at 327.
void V2AlertDialog::resized()
{
    const int w = layoutWidth();
    const int h = layoutHeight();
    const int d = fieldShown() ? 4 : 2;
    const int x = w / 2 - w / 4;

    titleLabel.setBounds (x, h / d - (titleHeight + 20 + messageHeight) / 2, w / 2, titleHeight);
    messageLabel.setBounds (x, titleLabel.getBottom() + 10, w / 2, messageHeight);
    const juce::Rectangle<int> fieldBounds (x + 10, titleLabel.getBottom() + 10, w / 2 - 20, titleHeight);
    if (field != nullptr)
        field->setBounds (fieldBounds);
    // A square as high as the field, flush with its right end.
    clearButton.setBounds (fieldBounds.getRight() - fieldBounds.getHeight(), fieldBounds.getY(), fieldBounds.getHeight(),
                           fieldBounds.getHeight());

    const int y = messageLabel.getBottom() + 10;
    // The pair is centred on the middle: at width 800 Cancel spans 325 to 395 and Ok 405 to 475.
    if (showCancel)
    {
        cancelButton.setVisible (true);
        cancelButton.setBounds (w / 2 - 75, y, 70, 20);
        okButton.setBounds (cancelButton.getRight() + 10, y, 70, 20);
    }
    else
    {
        cancelButton.setVisible (false);
        okButton.setBounds (w / 2 - 35, y, 70, 20);
    }
}

void V2AlertDialog::paint (juce::Graphics& g)
{
    const int w = layoutWidth();
    const int h = layoutHeight();
    const int d = fieldShown() ? 4 : 2;

    g.fillAll (getColour ("black").withAlpha (0.4f));
    // Uses the height resized gave okButton. In the 800 x 600 example it is 18 + 60 + 16 + 20 =
    // 114, so the box runs from 243 to 357 around contents from 273 to 347.
    const int boxHeight = titleHeight + 60 + messageHeight + okButton.getHeight();
    const juce::Rectangle<int> box (w / 2 - w / 4, h / d - boxHeight / 2, w / 2, boxHeight);
    g.setColour (getColour ("componentBackground"));
    g.fillRect (box);
    g.setColour (getColour ("separator"));
    g.drawRect (box, 1);
}

} // namespace vost
