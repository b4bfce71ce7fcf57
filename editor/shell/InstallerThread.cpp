/*
 * Installs the factory content on a worker thread, then posts the outcome to the editor.
 */
#include "editor/shell/InstallerThread.h"

#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "editor/shell/ContentHooks.h"

InstallerThread::InstallerThread (CalveronAudioProcessorEditor* editorToTell)
    : juce::Thread ("InstallerThread"), editor (editorToTell)
{
}

void InstallerThread::run()
{
    bool unpacked = false;
    if (auto* processor = editor->getProcessor())
        unpacked = vost::editorContentHooks().installFactoryContent (*processor);
    // Posted without a processor too, then carrying false.
    editor->postMessage (new AsyncInstallerMessage (unpacked));
}
