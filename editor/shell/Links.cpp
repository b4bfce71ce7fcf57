/*
 * Reads the editor's web addresses from its settings file and hands pages or files to the desktop
 * through xdg-open. Opening takes two steps: search the PATH for the program, then start it with
 * the address as its argument. Failure comes back as false, and the caller can build its message
 * with cannotOpenMessage.
 */
#include "editor/shell/Links.h"

#include "editor/shell/CalveronAudioProcessorEditor.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vost::links
{

juce::String read (const char* key, const char* defaultValue)
{
    juce::PropertiesFile file (CalveronAudioProcessorEditor::settingsOptions());
    // The default stands in for an absent key; a key stored empty yields an empty string.
    return file.getValue (key, defaultValue).trim();
}

juce::String helpPage() { return read (helpPageKey, defaultHelpPage); }
juce::String updateEndpoint() { return read (updateEndpointKey, defaultUpdateEndpoint); }
juce::String downloadPage() { return read (downloadPageKey, defaultDownloadPage); }

namespace
{

juce::File findXdgOpen()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        // A relative entry such as "." would depend on the current directory.
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile ("xdg-open");
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

} // namespace

bool canOpenInDefaultApplication()
{
    return findXdgOpen() != juce::File();
}

bool openInDefaultApplication (const juce::URL& url)
{
    // Searched on each call, so an xdg-open installed meanwhile is found.
    const auto program = findXdgOpen();
    if (program == juce::File())
        return false;
    const auto address = url.isLocalFile() ? url.getLocalFile().getFullPathName() : url.toString (true);
    if (address.isEmpty())
        return false;
    // No shell between us and xdg-open: the address is one argument. The
    // children are kept until they have ended, so each is reaped.
    static std::vector<std::unique_ptr<juce::ChildProcess>> children;
    // An ended child is dropped at the next call, not when it ends.
    children.erase (std::remove_if (children.begin(), children.end(), [] (auto& c) { return ! c->isRunning(); }),
                    children.end());
    auto child = std::make_unique<juce::ChildProcess>();
    if (! child->start (juce::StringArray { program.getFullPathName(), address }, 0))
        return false;
    children.push_back (std::move (child));
    return true;
}

juce::String cannotOpenMessage (const juce::String& what)
{
    return "Could not open " + what + ": xdg-open was not found.\nInstall xdg-utils, or open it by hand.";
}

} // namespace vost::links
