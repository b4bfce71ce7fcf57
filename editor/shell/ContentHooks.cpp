#include "editor/shell/ContentHooks.h"

#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

EditorContentHooks EditorContentHooks::defaults()
{
    EditorContentHooks hooks;
    hooks.installFactoryContent = [] (CalveronAudioProcessor&) {};
    hooks.documentWasApplied = [] (CalveronAudioProcessor&) { return false; };
    hooks.loadDefaultPreset = [] (CalveronAudioProcessor&) {};
    return hooks;
}

EditorContentHooks& editorContentHooks()
{
    static EditorContentHooks hooks = EditorContentHooks::defaults();
    return hooks;
}

} // namespace vost
