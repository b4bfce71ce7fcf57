#pragma once

// What a widget or panel hears of a preset load: once before the document is
// applied and once after. The editor relays the content manager's two
// notifications to everything registered with it
// (CalveronAudioProcessorEditor::addPresetLoadListener).
//
// Threads: message thread.

namespace vost
{

class PresetLoadListener
{
public:
    virtual ~PresetLoadListener() = default;
    virtual void presetLoadStarted() {}
    virtual void presetLoaded() {}
};

} // namespace vost
