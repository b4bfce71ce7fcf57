/*
 * Supplies the editor's start-up actions as three replaceable functions, with defaults() building
 * a new set and editorContentHooks() sharing one set across the process.
 */
#include "editor/shell/ContentHooks.h"

#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

EditorContentHooks EditorContentHooks::defaults()
{
    EditorContentHooks hooks;
    hooks.installFactoryContent = [] (CalveronAudioProcessor&) {
        return FactoryInstaller::createDefaults (false).unpacked();
    };
    hooks.documentWasApplied = [] (CalveronAudioProcessor& processor) {
        return processor.presetManager->hasAppliedDocument();
    };
    hooks.loadDefaultPreset = [] (CalveronAudioProcessor& processor) { processor.loadStartUpPreset (true); };
    return hooks;
}

EditorContentHooks& editorContentHooks()
{
    // Built on the first call; replacements made through the returned reference stay until
    // overwritten.
    static EditorContentHooks hooks = EditorContentHooks::defaults();
    return hooks;
}

} // namespace vost
