#pragma once

// The stepped value selector: a control bound to one stepped parameter that
// shows its value text on a button, steps it down or up with two arrows or
// by dragging sideways, and, when the text is clicked, opens a menu of every
// offered value or a field for a typed number. Which values it offers is
// ParameterRangeSteps.h's rule (choice parameters up to their last choice,
// whole-number settings one below their range end).
//
// One press is one undo step: the press begins a new transaction. A drag that
// steps is one change gesture for the host from its first step to the
// release; an arrow click, a menu choice or a typed number is a gesture of
// its own.
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h).

#include "editor/framework/ArrowButton.h"
#include "editor/framework/ButtonLooks.h"
#include "editor/framework/LabelLooks.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/PopupMenuLook.h"

#include <string>
#include <vector>

class CalveronAudioProcessor;
class CalveronAudioProcessorEditor;

namespace vost
{

class V2ParameterRange : public juce::Component,
                         public juce::Label::Listener,
                         public juce::AudioProcessorParameter::Listener,
                         public juce::MessageListener,
                         public juce::ComponentListener
{
public:
    struct AsyncCreateMessage : juce::Message
    {
        AsyncCreateMessage (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    // layout 0: the value text alone; 1: the text with the two arrows at its
    // right end; 2: the text with the menu arrow.
    V2ParameterRange (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor,
                      const juce::String& parameterId, int layout, const juce::Colour& accentColour, bool usesMenu,
                      juce::Component* owner, const std::vector<std::string>& itemTexts);
    ~V2ParameterRange() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void handleMessage (const juce::Message&) override;

    // Opens the value menu or the text field (a source selector overrides it).
    virtual void showMenu();
    virtual void populateMenu();

    void setDisplayValue (int value);
    void stepDown();
    void stepUp();
    // Sets the parameter to the plain value v (snapped and clamped), shows it.
    void applyValue (int value);
    // The menu's answer: item n applies n - 1; 0 (dismissed) does nothing.
    void menuItemChosen (int result);

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    juce::TextButton& getValueButton() noexcept { return valueButton; }
    juce::Label& getEditLabel() noexcept { return editLabel; }
    juce::PopupMenu& getValueMenu() noexcept { return valueMenu; }
    juce::Button& getDecrementArrow() noexcept { return decrementArrow; }
    juce::Button& getIncrementArrow() noexcept { return incrementArrow; }
    bool wasDragged() const noexcept { return dragged; }

protected:
    CalveronAudioProcessorEditor* editor;
    CalveronAudioProcessor* processor;
    juce::RangedAudioParameter* parameter = nullptr;
    const juce::String parameterId;

private:
    void createControls();

    LookAndFeel::V2TextButton buttonLook;
    LookAndFeel::V2PopupMenu menuLook;
    LookAndFeel::V2Label labelLook;
    V2CustomArrowButton decrementArrow;
    V2CustomArrowButton incrementArrow;
    V2CustomArrowButton menuArrow;
    juce::TextButton valueButton;
    juce::Label editLabel;
    juce::PopupMenu valueMenu;
    juce::Component* owner;
    int layout;
    bool usesMenu;
    std::vector<std::string> itemTexts;
    juce::Point<float> dragPoint;
    bool dragged = false;
    bool gestureOpen = false;
    ParameterHandOver<AsyncCreateMessage> handOver { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ParameterRange)
};

} // namespace vost
