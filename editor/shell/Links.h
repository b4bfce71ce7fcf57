#pragma once

// The addresses the editor opens or fetches, kept as settings in the
// editor's settings file ("tevarind2.props", beside the log) so they can be
// changed without a new build: the online manual ("helpPage"), the update
// document ("updateEndpoint") and the download page ("downloadPage"). A key
// that is absent reads as its default.
//
// Files and pages open in the desktop's default application through
// xdg-open; without it nothing opens and the caller tells the user.
//
// Threads: message thread (the update check reads its address there too).

#include <juce_core/juce_core.h>

namespace vost::links
{

constexpr const char* helpPageKey = "helpPage";
constexpr const char* updateEndpointKey = "updateEndpoint";
constexpr const char* downloadPageKey = "downloadPage";

constexpr const char* defaultHelpPage = "https://brisko.example/tevarind-vessik/manual";
constexpr const char* defaultUpdateEndpoint = "https://brisko.example/tevarind-vessik/version.json";
constexpr const char* defaultDownloadPage = "https://brisko.example/tevarind-vessik/download";

// The setting's value, read from the settings file, or its default.
juce::String read (const char* key, const char* defaultValue);

juce::String helpPage();
juce::String updateEndpoint();
juce::String downloadPage();

// Whether xdg-open is on the PATH.
bool canOpenInDefaultApplication();

// Hands the address (a web page or a file URL) to xdg-open; false when it
// is missing or could not be started.
bool openInDefaultApplication (const juce::URL& url);

// The sentence the user sees when nothing could be opened.
juce::String cannotOpenMessage (const juce::String& what);

} // namespace vost::links
