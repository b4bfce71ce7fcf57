#pragma once

// What the standalone program does for the editor through
// vost::standaloneHooks(), written once for the program (StandaloneHooks.cpp)
// and for the tests that build the program's window. Include it after JUCE's
// standalone window (juce_StandaloneFilterWindow.h), in a file compiled as
// the standalone program (JucePlugin_Build_Standalone), never into the editor
// library or the LV2 plug-in.
//
// Threads: message thread.

#include "editor/shell/StandaloneHooks.h"

namespace vost
{

// The instrument never sends its audio input to its output: block processing
// clears the output on every path, and while the recorder takes the input the
// output is silent. So the program needs no guard against a feedback loop,
// and the input has to reach the processor for the sample editor to record
// it. Told so, JUCE's window shows no "input is muted" strip above the editor
// and no mute switch in its audio settings, and lets the input through.
// Takes effect when called before the window lays itself out around the
// editor, that is from the editor's constructor.
inline void letInputThrough (juce::StandalonePluginHolder& holder)
{
    holder.processorHasPotentialFeedbackLoop = false;
    holder.getMuteInputValue().setValue (false);
}

inline void installStandaloneProgramHooks()
{
    auto& hooks = standaloneHooks();
    hooks.showAudioSettings = [] {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->showAudioSettingsDialog();
    };
    hooks.letInputThrough = [] {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            letInputThrough (*holder);
    };
}

} // namespace vost
