#pragma once

// What the editor asks of the content manager when it opens: install the
// factory content when it is missing (on the installer thread), whether a
// preset document was applied to the processor already (a restored host
// state or a preset the user loaded), and the load of the default preset.
//
// The defaults: the factory installer (unpacking only when neither the
// factory presets nor the factory sources folder exists; true when it
// unpacked), the content manager's "a document was applied", and the
// processor's start-up preset (its defaultFactoryPreset of
// defaultFactoryBank, else the first preset of the first bank), which keeps
// every value a host or a user has set. Tests replace the hooks to watch the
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
    std::function<bool (CalveronAudioProcessor&)> installFactoryContent;
    std::function<bool (CalveronAudioProcessor&)> documentWasApplied;
    std::function<void (CalveronAudioProcessor&)> loadDefaultPreset;

    // The built-in behaviour.
    static EditorContentHooks defaults();
};

// The hooks the editor uses; set them back with EditorContentHooks::defaults().
EditorContentHooks& editorContentHooks();

} // namespace vost
