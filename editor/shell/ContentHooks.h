#pragma once

// What the editor asks of the content manager when it opens: install the
// factory content when it is missing (on the installer thread), whether a
// preset document was applied to the processor already (a restored host
// state or a preset the user loaded), and the load of the default preset.
//
// The defaults ask the processor's content manager: whether it applied a
// document, and the default factory preset (defaultFactoryPreset of the bank
// "Brisko"), else the first preset of the first bank. Installing does nothing
// until the factory installer is wired in. Tests replace the hooks to watch
// the editor's start-up.
//
// Threads: installFactoryContent on the installer thread, the rest on the
// message thread.

#include <juce_core/juce_core.h>

#include <functional>

class CalveronAudioProcessor;

namespace vost
{

// The factory preset a new instrument starts with (a setting).
inline const juce::String defaultFactoryBank { "Brisko" };
inline const juce::String defaultFactoryPreset { "Welcome" };

struct EditorContentHooks
{
    std::function<void (CalveronAudioProcessor&)> installFactoryContent;
    std::function<bool (CalveronAudioProcessor&)> documentWasApplied;
    std::function<void (CalveronAudioProcessor&)> loadDefaultPreset;

    // The built-in behaviour.
    static EditorContentHooks defaults();
};

// The hooks the editor uses; set them back with EditorContentHooks::defaults().
EditorContentHooks& editorContentHooks();

} // namespace vost
