#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "content/CurvePresets.h"
#include "editor/browsers/ContentImport.h"

#include "editor/curves/MatrixUndo.h"
#include "editor/framework/AlertDialog.h"
#include "editor/framework/Colours.h"
#include "editor/shell/ContentHooks.h"
#include "editor/shell/CrashHandler.h"
#include "editor/shell/InstallerThread.h"
#include "editor/shell/Roots.h"
#include "editor/shell/StandaloneHooks.h"
#include "editor/shell/VersionCheck.h"
#include "plugin/CalveronAudioProcessor.h"
#include "content/FactoryInstaller.h"
#include "plugin/LogFile.h"

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

juce::Rectangle<int> CalveronAudioProcessorEditor::designBounds { 0, 0, designWidth, designHeight };

CalveronAudioProcessorEditor::CalveronAudioProcessorEditor (CalveronAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processor (&processorToEdit)
{
    setOpaque (true);
    vost::initColourScheme();

    if (auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (0)))
        window->setUsingNativeTitleBar (true);

    logVersion();

    // Only the standalone program owns the process's signal handlers.
    if (juce::JUCEApplicationBase::isStandaloneApp()
        && vost::crash::prepare (juce::File (vost::PresetManager::getUserRootPath())))
        vost::crash::install();

    designBounds.setSize (designWidth, designHeight);

    // What the instrument played before the editor opened is of no interest
    // to its panels.
    processor->editorMidiQueue.drain ([] (const juce::MidiMessage&) {});

    createMainComponent();
    addAndMakeVisible (*mainComponent);

    // The program's window decides on its muted-input strip right after it
    // has built the editor.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        if (auto& letInputThrough = vost::standaloneHooks().letInputThrough)
            letInputThrough();

    settings.setStorageParameters (settingsOptions());

    processor->presetManager->addListener (this);
    mainComponent->setVisible (false);
    setShowBlobby (getShowBlobby());
    vost::VersionCheckThread::startAutomaticCheck();   // the standalone program only
    startTimerHz (60);
}

CalveronAudioProcessorEditor::~CalveronAudioProcessorEditor()
{
    stopTimer();
    if (installerThread != nullptr)
        installerThread->stopThread (-1);
    processor->presetManager->removeListener (this);
    vost::VersionCheckThread::stopCheck();
    resizableCorner.reset();
    mainComponent.reset();
}

juce::PropertiesFile::Options CalveronAudioProcessorEditor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "tevarind2";
    options.filenameSuffix = ".props";
    // An absolute folder: the settings lie beside the log.
    options.folderName = vost::LogFile::getLogFile().getParentDirectory().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

void CalveronAudioProcessorEditor::logVersion()
{
    if (auto* log = vost::LogFile::getInstance())
        log->logMessage ("Tevarind 2: " + CalveronAudioProcessor::getVersionString());
}

bool CalveronAudioProcessorEditor::choosesStandaloneLayout (bool isStandaloneApp, const juce::StringArray& commandLine)
{
    return isStandaloneApp && ! commandLine.contains ("--no-keyboard");
}

void CalveronAudioProcessorEditor::createMainComponent()
{
    const auto isApp = juce::JUCEApplicationBase::isStandaloneApp();
    standalone = choosesStandaloneLayout (isApp, isApp ? juce::JUCEApplicationBase::getCommandLineParameterArray()
                                                       : juce::StringArray());
    if (standalone)
        mainComponent = std::make_unique<vost::V2StandaloneComponent> (this, processor);
    else
        mainComponent = std::make_unique<vost::V2PluginComponent> (this, processor);

    resizableCorner = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizableCorner);

    constrainer.setSizeLimits (321, 207, 2300, 1480);
    constrainer.setFixedAspectRatio (static_cast<double> (static_cast<float> (designWidth) / static_cast<float> (designHeight)));
    setConstrainer (&constrainer);

    setSize (designWidth, designHeight);
    mainComponent->setSize (designWidth, designHeight);

    vost::FactoryInstaller::isInstalled();   // its log line records the state at start-up
    installerThread = std::make_unique<InstallerThread> (this);
    installerThread->startThread();
}

void CalveronAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void CalveronAudioProcessorEditor::resized()
{
    if (mainComponent == nullptr)
        return;
    const auto scale = static_cast<float> (getWidth()) / static_cast<float> (designWidth);
    mainComponent->setTransform (juce::AffineTransform::scale (scale, scale));
    mainComponent->setBounds (designBounds);
    // The dialogs lie over the whole editor, unscaled: a dialog shown while
    // the window changes size keeps covering it.
    for (auto* child : getChildren())
        if (auto* dialog = dynamic_cast<vost::V2AlertDialog*> (child))
            dialog->setBounds (getLocalBounds());
}

bool CalveronAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    // Changes the parameter tree has not recorded yet (it does so on a
    // timer) are recorded first, so undo takes back the latest change.
    if (key == undoKey)
    {
        if (processor != nullptr)
        {
            vost::matrixUndo::flushParameterChanges (*processor);
            processor->undoManager.undo();
        }
        return true;
    }
    if (key == redoKey)
    {
        if (processor != nullptr)
        {
            vost::matrixUndo::flushParameterChanges (*processor);
            processor->undoManager.redo();
        }
        return true;
    }
    return false;
}

void CalveronAudioProcessorEditor::presetLoadStarted()
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    setEnabled (false);
}

void CalveronAudioProcessorEditor::presetLoaded()
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    setEnabled (true);
}

void CalveronAudioProcessorEditor::handleMessage (const juce::Message& message)
{
    const auto* installed = dynamic_cast<const AsyncInstallerMessage*> (&message);
    if (installed == nullptr)
        return;

    if (installed->unpacked && processor != nullptr)
        processor->reloadSources();
    mainComponent->setVisible (true);
    // The default preset only for an instrument no document was applied to:
    // reopening the editor, or a restored host state, keeps what is there.
    auto& hooks = vost::editorContentHooks();
    if (processor != nullptr && ! hooks.documentWasApplied (*processor))
        hooks.loadDefaultPreset (*processor);

    // JUCE's standalone wrapper passes a second instance's files nowhere:
    // the command line of this one is how files reach the program.
    static std::atomic<bool> commandLineImported { false };
    if (juce::JUCEApplicationBase::isStandaloneApp() && ! commandLineImported.exchange (true))
        for (const auto& file : commandLineFiles (juce::JUCEApplicationBase::getCommandLineParameterArray()))
            importFile (juce::URL (file));
}

juce::Array<juce::File> CalveronAudioProcessorEditor::commandLineFiles (const juce::StringArray& arguments)
{
    juce::Array<juce::File> files;
    for (const auto& argument : arguments)
    {
        if (argument.isEmpty() || argument.startsWith ("-"))
            continue;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        if (file.existsAsFile())
            files.add (file);
    }
    return files;
}

void CalveronAudioProcessorEditor::importFile (const juce::URL& url)
{
    if (processor == nullptr || ! url.isLocalFile())
        return;
    processor->reset();
    const auto file = url.getLocalFile();
    auto* root = dynamic_cast<vost::V2StandaloneComponent*> (mainComponent.get());
    auto report = [&file] (const juce::Result& result) {
        if (result.failed())
            if (auto* log = vost::LogFile::getInstance())
                log->logMessage ("Not imported: " + file.getFullPathName() + ": " + result.getErrorMessage());
        return result.wasOk();
    };
    const auto is = [&file] (const char* extension) { return vost::contentImport::hasExtension (file, extension); };

    if (is (".tevarind2bank") || is (".tevarind2preset"))
    {
        const auto result = is (".tevarind2bank") ? processor->presetManager->importBank (url)
                                                  : processor->presetManager->importPreset (url);
        if (report (result) && root != nullptr)
            root->presetEditorShown (true);
    }
    else if (is (".tevarind2curve"))
    {
        report (vost::CurvePresets::importCurve (url));
    }
    else if (is (vost::contentImport::loopExtension))
    {
        juce::File written;
        report (vost::contentImport::importLoop (url, juce::File (vost::PresetManager::getUserLoopsPath()), written));
    }
    else if ((is (vost::contentImport::sourceExtension) || vost::contentImport::isAudioFile (file)) && root != nullptr)
    {
        root->openSourceFile (url);
    }
}

void CalveronAudioProcessorEditor::timerCallback()
{
    // One list kept between ticks: a tick without MIDI allocates nothing.
    auto& messages = tickMessages;
    messages.clear();
    if (processor != nullptr)
        processor->editorMidiQueue.drain ([&messages] (const juce::MidiMessage& m) { messages.push_back (m); });
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [&messages] (Listener& l) { l.midiMessagesReceived (messages); });
}

void CalveronAudioProcessorEditor::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void CalveronAudioProcessorEditor::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void CalveronAudioProcessorEditor::setShowBlobby (bool show)
{
    if (auto* file = settings.getUserSettings())
    {
        file->setValue ("showBlobby", show ? "true" : "false");
        file->saveIfNeeded();
    }
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [show] (Listener& l) { l.showBlobbyChanged (show); });
}

bool CalveronAudioProcessorEditor::getShowBlobby()
{
    auto* file = settings.getUserSettings();
    return file != nullptr && file->getValue ("showBlobby", "true") == "true";
}

bool CalveronAudioProcessorEditor::setShowBigView (bool show)
{
    auto* file = settings.getUserSettings();
    if (file == nullptr)
        return false;
    file->setValue ("showBigView", show ? "true" : "false");
    return file->saveIfNeeded();
}

bool CalveronAudioProcessorEditor::getShowBigView()
{
    auto* file = settings.getUserSettings();
    return file != nullptr && file->getValue ("showBigView", "false") == "true";
}

bool CalveronAudioProcessorEditor::canUndo() const
{
    return processor != nullptr && processor->undoManager.canUndo();
}

bool CalveronAudioProcessorEditor::canRedo() const
{
    return processor != nullptr && processor->undoManager.canRedo();
}

void CalveronAudioProcessorEditor::setKeyboardRenderingActive (bool active)
{
    // Only the standalone layout has a touch keyboard.
    if (auto* root = dynamic_cast<vost::V2StandaloneComponent*> (mainComponent.get()))
        if (root->keyboard != nullptr)
            root->keyboard->setRenderingActive (active);
}

void CalveronAudioProcessorEditor::resetProcessor()
{
    if (processor != nullptr)
        processor->reset();
}

#pragma GCC diagnostic pop
