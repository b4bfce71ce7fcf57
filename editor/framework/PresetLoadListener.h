#pragma once

// What a widget or panel hears of a preset load: the content manager's
// listener, told once before a preset document is applied and once after.
// Widgets register with the processor's presetManager.
//
// Threads: message thread.

#include "content/PresetManager.h"

namespace vost
{

using PresetLoadListener = PresetManager::Listener;

} // namespace vost
