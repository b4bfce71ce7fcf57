#pragma once

// The worker that makes sure the factory content is installed before the
// user sees the editor: started by every editor construction, it installs
// what is missing and then posts an AsyncInstallerMessage to the editor. On
// the message thread the editor first reloads the sources when anything was
// unpacked, then shows its root and, when no preset document was applied
// yet, loads the default preset. It never looks at its exit flag: an
// unpacking in progress always completes (the editor's destructor waits).

#include <juce_events/juce_events.h>

class CalveronAudioProcessorEditor;

class AsyncInstallerMessage : public juce::Message
{
public:
    explicit AsyncInstallerMessage (bool wasUnpacked) : unpacked (wasUnpacked) {}
    const bool unpacked;   // the sources must be reloaded first
};

class InstallerThread : public juce::Thread
{
public:
    explicit InstallerThread (CalveronAudioProcessorEditor* editor);

    void run() override;

private:
    CalveronAudioProcessorEditor* const editor;
};
