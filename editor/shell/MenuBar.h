#pragma once

// The strip across the top of both roots: the logo (a click opens the about
// box), the preset selector with "All Off" beside it, the dice (a random
// source in each of the four slots) and the settings button (a click opens
// the settings menu, a 2000 ms press the debug menu). The standalone layout
// adds the view button, the touch keyboard's octave arrows with the octave
// number and the red "Audio engine inactive" warning.
//
// The bar owns its menus, the about box and the factory-restore
// confirmation; the roots react to it through V2MenuBar::Listener (open or
// close the preset browser, reload lists after a factory restore, expand the
// standalone panel area).
//
// Threads: message thread, except parameterValueChanged (any thread; it only
// records the change, see ParameterHandOver.h). The factory restore runs on
// the installer's worker and reports back on the message thread.

#include "editor/browsers/PresetRange.h"
#include "editor/framework/AlertDialog.h"
#include "editor/framework/ArrowButton.h"
#include "editor/framework/ButtonLooks.h"
#include "editor/framework/ComponentHelper.h"
#include "editor/framework/ParameterHandOver.h"
#include "editor/framework/PopupMenuLook.h"

#include <functional>
#include <memory>

namespace vost
{

class FactoryInstallerThread;

// A text button that also reports a long press: holding it longPressMs calls
// onLongPress while it is still held; the release after a long press is no
// click.
class V2SettingsButton : public juce::TextButton, private juce::Timer
{
public:
    static constexpr int longPressMs = 2000;

    V2SettingsButton() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onLongPress;

private:
    void timerCallback() override;

    bool longPressed = false;
};

// The about box: a message box with Ok only.
class V2AboutDialog : public V2AlertDialog
{
public:
    V2AboutDialog() { setShowCancel (false); }
};

class V2MenuBar : public V2ComponentHelper,
                  public juce::AudioProcessorParameter::Listener,
                  public juce::MessageListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Open (true) or close (false) the preset browser.
        virtual void presetEditorShown (bool shown) = 0;
        // The preset content was replaced (factory restore): reload lists.
        virtual void presetsChanged() = 0;
        // Cycle the standalone panel area's expansion (view button).
        virtual void toggleViewExpand() {}
        // Writes the expansion state 0, 1 or 2 into state.
        virtual void getViewExpandState (int& /*state*/) {}
    };

    struct AsyncCreateMessage : juce::Message
    {
        AsyncCreateMessage (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    // Menu item ids.
    enum MenuItem
    {
        debugTitleItem = 1,
        allOffItem = 1000,
        audioSettingsItem = 1002,
        helpItem = 1003,
        fullFactoryResetItem = 1004,
        aboutItem = 1006,
        undoItem = 1007,
        redoItem = 1008,
        expandLargerItem = 1010,
        copyLogsItem = 1011,
        deleteLogsItem = 1012,
        restorePresetsItem = 1014,
        checkUpdatesItem = 1015
    };

    static constexpr int timerHz = 15;
    static constexpr const char* engineWarningText = "Audio engine inactive";
    static constexpr const char* restoreQuestion = "Confirm to restore ALL factory Presets and Sources?";

    V2MenuBar (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2MenuBar() override;

    void addListener (Listener*);
    void removeListener (Listener*);
    // Turns the preset name button on without notification.
    void setPresetEditorButtonOn();

    // The menus: built afresh, shown at the settings button; the chosen id
    // goes to the result handlers (0, a dismissed menu, does nothing).
    void showSettingsMenu();
    void showDebugMenu();
    juce::PopupMenu buildSettingsMenu();
    juce::PopupMenu buildDebugMenu();
    void settingsMenuResult (int itemId);
    void debugMenuResult (int itemId);

    void showAbout();
    // Asks, then reinstalls the factory content on the installer's worker;
    // the lists are reloaded and the outcome shown when it reports.
    void restoreFactory();
    // The about box's text: the credits, then "\nv" and the version.
    static juce::String aboutText();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;

    // Runs the preset name's click: open or close the browser.
    void togglePresetEditor();
    // Runs the view button's click.
    void toggleView();
    // Sets the slot's parameter to a random source of those the content
    // manager knows; nothing without sources.
    void randomizeSources (const juce::String& id);
    // Steps the keyboard's octave (standalone layout).
    void stepOctave (int direction);
    // The logo's place as last painted, in bar coordinates.
    juce::Rectangle<float> getLogoBounds() const noexcept { return logoBounds; }

    juce::Image logo;
    int logoWidth = 0;
    LookAndFeel::V2Button buttonLook;
    LookAndFeel::V2Button iconLook;
    std::unique_ptr<V2PresetRange> presetRange;
    std::unique_ptr<juce::TextButton> allOffButton;
    std::unique_ptr<V2SettingsButton> settingsButton;
    std::unique_ptr<juce::TextButton> diceButton;
    std::unique_ptr<juce::TextButton> viewButton;
    std::unique_ptr<V2CustomArrowButton> octaveDownButton;
    std::unique_ptr<V2CustomArrowButton> octaveUpButton;
    std::unique_ptr<juce::Label> octaveLabel;
    std::unique_ptr<juce::Label> engineWarningLabel;
    V2AboutDialog aboutDialog;
    LookAndFeel::V2PopupMenu popupMenuLook { 20.0f };
    juce::PopupMenu menu;
    bool presetEditorOpen = false;
    juce::RangedAudioParameter* ribbonOctaveParameter = nullptr;
    V2AlertDialog confirmDialog;
    juce::ListenerList<Listener> listeners;
    // The factory restore's worker, while one runs.
    std::unique_ptr<FactoryInstallerThread> restoreThread;

private:
    void allNotesOff();
    void showMenu (juce::PopupMenu built, std::function<void (int)> onResult);
    void restoreFinished (const juce::String& report);
    void showMessage (const juce::String& title, const juce::String& message);
    bool showsAllOffInMenus() const;

    ParameterHandOver<AsyncCreateMessage> handOver { *this };
    juce::Rectangle<float> logoBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2MenuBar)
};

} // namespace vost
