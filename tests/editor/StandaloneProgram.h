#pragma once

// The editor as the standalone program builds it, for tests of the
// standalone layout and of what only the standalone program offers.
//
// The editor asks two questions: is the process the standalone program
// (juce::JUCEApplicationBase::isStandaloneApp, which chooses the
// "Audio/MIDI Settings" and "Check for Updates..." items and the
// arpeggiator's "Tempo"), and was it started without "--no-keyboard" (then
// the root is the standalone layout, CalveronAudioProcessorEditor::
// isStandalone). ScopedStandaloneProgram answers both as the program would
// while it lives: it sets JUCE's application factory (which only the program
// sets) and the command line JUCE reads its arguments from, and puts both
// back afterwards. The program installs its crash handler over the
// process's signal handlers; those of the test runner (and of the
// sanitizers) are put back too.
//
//     class MyTest : public vost::test::StandaloneEditorFixture {};
//     TEST_F (MyTest, Something)
//     {
//         openStandaloneEditor();                  // standalone layout
//         auto& root = standaloneRoot();
//         ...
//     }
//
// openStandaloneEditor ({ "--no-keyboard" }) gives the program with the
// plug-in layout. The test runner has no standalone holder, so an
// "Audio/MIDI Settings" item reaches only the hook a test sets.

#include "EditorTestSupport.h"

#include "editor/shell/CrashHandler.h"
#include "editor/shell/Roots.h"

#include <array>
#include <csignal>
#include <string>
#include <vector>

namespace juce
{
// The command line JUCE's getCommandLineParameterArray reads (juce_core).
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

namespace vost::test
{

class ScopedStandaloneProgram
{
public:
    explicit ScopedStandaloneProgram (const juce::StringArray& arguments = {})
        : previousFactory (juce::JUCEApplicationBase::createInstance),
          previousArgv (juce::juce_argv),
          previousArgc (juce::juce_argc)
    {
        for (std::size_t i = 0; i < crashSignals.size(); ++i)
            ::sigaction (crashSignals[i], nullptr, &previousActions[i]);

        storage.push_back ("Tevarind Vessik");
        for (const auto& argument : arguments)
            storage.push_back (argument.toStdString());
        for (const auto& text : storage)
            argv.push_back (text.c_str());
        argv.push_back (nullptr);

        juce::JUCEApplicationBase::createInstance = &noApplication;
        juce::juce_argv = argv.data();
        juce::juce_argc = static_cast<int> (storage.size());
    }

    ~ScopedStandaloneProgram()
    {
        juce::JUCEApplicationBase::createInstance = previousFactory;
        juce::juce_argv = previousArgv;
        juce::juce_argc = previousArgc;
        vost::crash::reset();
        for (std::size_t i = 0; i < crashSignals.size(); ++i)
            ::sigaction (crashSignals[i], &previousActions[i], nullptr);
    }

    ScopedStandaloneProgram (const ScopedStandaloneProgram&) = delete;
    ScopedStandaloneProgram& operator= (const ScopedStandaloneProgram&) = delete;

private:
    // Never called: only JUCE's own main creates the application.
    static juce::JUCEApplicationBase* noApplication() { return nullptr; }

    // The signals JUCE's crash handler takes over.
    static constexpr std::array<int, 6> crashSignals { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };

    juce::JUCEApplicationBase::CreateInstanceFunction previousFactory;
    const char* const* previousArgv;
    int previousArgc;
    std::vector<std::string> storage;
    std::vector<const char*> argv;
    std::array<struct sigaction, crashSignals.size()> previousActions {};
};

// An editor opened as the standalone program opens it; the program's flags
// hold until the editor is gone.
class StandaloneEditorFixture : public EditorFixture
{
protected:
    std::unique_ptr<ScopedStandaloneProgram> program;

    // The program with these arguments, then its editor, shown once the
    // installer has reported.
    void openStandaloneEditor (const juce::StringArray& arguments = {})
    {
        // The program's automatic update check asks this machine's discard
        // port, never the network.
        juce::PropertiesFile settings (CalveronAudioProcessorEditor::settingsOptions());
        if (! settings.containsKey ("updateEndpoint"))
        {
            settings.setValue ("updateEndpoint", "http://127.0.0.1:9/version.json");
            settings.saveIfNeeded();
        }
        program = std::make_unique<ScopedStandaloneProgram> (arguments);
        openEditorAndWaitForInstaller();
    }

    vost::V2StandaloneComponent& standaloneRoot()
    {
        return dynamic_cast<vost::V2StandaloneComponent&> (*editor->getMainComponent());
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        program.reset();
    }
};

} // namespace vost::test
