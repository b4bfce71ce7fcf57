/*
 * Joins a curve-preset browser and a pair of rate knobs to the panel that holds them. A click on
 * the toggle builds the browser if needed and hands it the curve editor's segments; a chosen
 * preset travels back through the editor's setCurve. The rate part looks up three parameters by
 * prefix, registers the panel's listener with them, and picks the visible knob from the sync
 * parameter's current value. The panel must call stopListening before that listener is destroyed.
 */
#include "editor/curves/CurvePanelParts.h"

#include "content/CurvePresets.h"
#include "editor/curves/CurveEditor.h"
#include "editor/framework/Colours.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/modulation/ModulationSlots.h"

namespace vost
{

namespace curvePanelParts
{
// The order is shared with the parameters array, so syncParameter must stay the index of " sync".
// The leading space belongs to the id: prefix "X" gives "X freq sync".
constexpr const char* rateSuffixes[] { " freq", " sync", " freq sync" };
constexpr std::size_t syncParameter = 1;
} // namespace curvePanelParts

void makeCurveBrowser (V2ComponentHelper& owner, FreeCurveEditor& curveEditor, juce::LookAndFeel& buttonLook,
                       juce::Colour accent, std::unique_ptr<juce::TextButton>& button,
                       std::unique_ptr<V2CurvePresets>& browser)
{
    button = std::make_unique<juce::TextButton> ("Curve");
    button->setLookAndFeel (&buttonLook);
    button->setClickingTogglesState (true);
    auto* toggle = button.get();
    auto& presets = browser;
    // JUCE flips the toggle before it calls onClick, so the handler reads the new state. It refers
    // to the caller's unique_ptr itself, which must therefore outlive the button.
    button->onClick = [toggle, &owner, &presets, &curveEditor, accent] {
        if (! toggle->getToggleState())
        {
            if (presets != nullptr)
                presets->setVisible (false);
            return;
        }
        if (presets == nullptr)
        {
            presets = std::make_unique<V2CurvePresets> (owner.editor, owner.processor);
            presets->setAccentColour (accent);
            presets->onCurveChosen = [&curveEditor] (const juce::String& category, const juce::String& name) {
                curveEditor.setCurve (CurvePresets::loadCurve (category, name));
            };
            presets->curveOnScreen = [&curveEditor] { return curveEditor.segments; };
            owner.addChildComponent (*presets);
            // The owner's earlier layouts passed over the browser while it was null, so it needs
            // its bounds here.
            layOutCurveBrowser (owner, curveEditor, presets.get());
        }
        presets->showForCurve (curveEditor.segments);
    };
    owner.addAndMakeVisible (*button);
}

// The editor's bounds are relative to its parent, so they fit the browser only if both are
// children of owner. The reference height goes first because setBounds can run the browser's
// resized at once.
void layOutCurveBrowser (const V2ComponentHelper& owner, const juce::Component& curveEditor, V2CurvePresets* browser)
{
    if (browser == nullptr)
        return;
    browser->referenceHeight = owner.referenceHeight;
    browser->setBounds (curveEditor.getBounds());
}

void closeCurveBrowser (juce::TextButton& button, V2CurvePresets* browser)
{
    // Without a notification onClick doesn't run, so the browser is hidden separately below.
    button.setToggleState (false, juce::dontSendNotification);
    if (browser != nullptr)
        browser->setVisible (false);
}

//==============================================================================
RateKnobs::RateKnobs (V2ComponentHelper& owner, const juce::String& prefix, int rateDestination,
                      juce::Colour syncOnColour, ParameterHandOverBase& handOver,
                      juce::AudioProcessorParameter::Listener& listener)
{
    const auto knob = [&owner] (const juce::String& id, int destination) {
        auto* made = new V2ParameterKnob (owner.editor, owner.processor, id, destination, knobStyle, "Rate",
                                          getColour ("buttonOn"));
        owner.ownedComponents.add (made);
        owner.addChildComponent (made);
        return made;
    };
    freeKnob = knob (prefix + curvePanelParts::rateSuffixes[0], rateDestination);
    syncButton = static_cast<V2ParameterButton*> (owner.createParameterButton (
        "Sync", prefix + curvePanelParts::rateSuffixes[curvePanelParts::syncParameter], -1, syncOnColour,
        getColour ("buttonOff")));
    owner.ownedComponents.add (syncButton);
    owner.addAndMakeVisible (syncButton);
    syncedKnob = knob (prefix + curvePanelParts::rateSuffixes[2], destinationNone);

    auto* tree = owner.processor->getValueTreeState();
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = tree->getParameter (prefix + curvePanelParts::rateSuffixes[i]);
        // A missing parameter stops a debug build here; otherwise its entry stays null, which the
        // methods below check for.
        jassert (parameter != nullptr);
        parameters[i] = parameter;
        if (parameter != nullptr)
        {
            handOver.watch (*parameter);
            parameter->addListener (&listener);
        }
    }
    showRateKnob();
}

void RateKnobs::stopListening (juce::AudioProcessorParameter::Listener& listener)
{
    for (auto* parameter : parameters)
        if (parameter != nullptr)
            parameter->removeListener (&listener);
}

bool RateKnobs::isSyncParameter (int parameterIndex) const noexcept
{
    const auto* sync = parameters[curvePanelParts::syncParameter];
    return sync != nullptr && sync->getParameterIndex() == parameterIndex;
}

void RateKnobs::showRateKnob()
{
    const auto* sync = parameters[curvePanelParts::syncParameter];
    // getValue is normalised, so it is converted to the parameter's own range and truncated: 1
    // shows the synced knob, 0 the free one. A missing sync parameter counts as free.
    const bool synced = sync != nullptr && static_cast<int> (sync->convertFrom0to1 (sync->getValue())) != 0;
    freeKnob->setVisible (! synced);
    syncedKnob->setVisible (synced);
}

} // namespace vost
