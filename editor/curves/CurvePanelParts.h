#pragma once

// What an LFO panel and a transform row share:
//   - the "Curve" toggle and the curve-preset browser it lays over the
//     panel's curve editor. The browser (a list pair and three dialogs) is
//     built the first time the toggle is switched on, not with the panel:
//     the matrix editor holds 18 such panels, most never opened. A chosen
//     curve goes to the curve editor; Save writes the curve it shows at that
//     moment. Hiding the panel closes the browser and releases the toggle.
//   - a rate that runs free or synced to the tempo: the free knob
//     ("<prefix> freq") and the synced one ("<prefix> freq sync") in one
//     place, one shown as "<prefix> sync" says, also when the host changes
//     it; the "Sync" switch.
//
// Threads: message thread, except that the rate's parameters call the
// owner's listener from any thread (it hands the change over, see
// ParameterHandOver.h).

#include "editor/browsers/CurvePresetBrowser.h"
#include "editor/framework/ParameterHandOver.h"

#include <array>
#include <memory>

namespace vost
{

class FreeCurveEditor;
class V2ParameterButton;
class V2ParameterKnob;

// The "Curve" toggle, added to owner; the browser stays empty until the
// toggle is first switched on.
void makeCurveBrowser (V2ComponentHelper& owner, FreeCurveEditor& curveEditor, juce::LookAndFeel& buttonLook,
                       juce::Colour accent, std::unique_ptr<juce::TextButton>& button,
                       std::unique_ptr<V2CurvePresets>& browser);

// The browser, when built, over the curve editor at the owner's reference
// height (from the owner's resized).
void layOutCurveBrowser (const V2ComponentHelper& owner, const juce::Component& curveEditor, V2CurvePresets* browser);

// The owner was hidden: the browser, when built, closes, and the toggle is
// released.
void closeCurveBrowser (juce::TextButton& button, V2CurvePresets* browser);

class RateKnobs
{
public:
    static constexpr int knobStyle = 21;

    // The free knob (its modulation ring for rateDestination), the "Sync"
    // switch and the synced knob, in that order, owned by and added to owner;
    // the three parameters watched by handOver and heard by listener.
    RateKnobs (V2ComponentHelper& owner, const juce::String& prefix, int rateDestination, juce::Colour syncOnColour,
               ParameterHandOverBase& handOver, juce::AudioProcessorParameter::Listener& listener);

    // Before the listener goes.
    void stopListening (juce::AudioProcessorParameter::Listener& listener);

    bool isSyncParameter (int parameterIndex) const noexcept;
    // The knob the sync parameter names shown, the other hidden.
    void showRateKnob();

    V2ParameterKnob* freeKnob = nullptr;
    V2ParameterButton* syncButton = nullptr;
    V2ParameterKnob* syncedKnob = nullptr;

private:
    // "<prefix> freq", "<prefix> sync", "<prefix> freq sync".
    std::array<juce::RangedAudioParameter*, 3> parameters {};
};

} // namespace vost
