#pragma once

// What the editor asks of the content manager when it opens: install the
// factory content when it is missing (on the installer thread), whether a
// preset document was applied to the processor already (a restored host
// state or a preset the user loaded), and the load of the default preset.
//
// Until the content manager offers these operations itself, the defaults
// below stand in: installing does nothing, no document counts as applied,
// and the default preset load does nothing. Tests replace them to watch the
// editor's start-up.
//
// Threads: installFactoryContent on the installer thread, the rest on the
// message thread.

#include <functional>

class CalveronAudioProcessor;

namespace vost
{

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
