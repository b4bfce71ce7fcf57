// The standalone program's side of vost::standaloneHooks(): compiled into
// the program alone, so the editor library (and the LV2 plug-in) never
// refers to JUCE's standalone wrapper. The hooks are set while the program's
// static objects are made, before JUCE starts the application.

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/StandaloneProgramHooks.h"

namespace
{

const bool hooksSet = [] {
    vost::installStandaloneProgramHooks();
    return true;
}();

} // namespace
