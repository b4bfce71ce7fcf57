#pragma once

// What only the standalone program can do for the editor. The program sets
// these at start-up (plugin/StandaloneProgramHooks.h, through
// plugin/StandaloneHooks.cpp, compiled into the program alone), so the editor
// library, and with it the LV2 plug-in, never refers to JUCE's standalone
// wrapper. In the plug-in and in tests they stay empty unless a test sets
// them.
//
// Threads: message thread.

#include <functional>

namespace vost
{

struct StandaloneHooks
{
    // Opens the program's audio and MIDI device dialog ("Audio/MIDI Settings").
    std::function<void()> showAudioSettings;
    // Lets the program's audio input through to the processor, without the
    // window's muted-input strip: the editor's constructor calls it, before
    // the window lays itself out around the editor.
    std::function<void()> letInputThrough;
};

StandaloneHooks& standaloneHooks();

} // namespace vost
