#pragma once

// The standalone program's update check: it fetches a small JSON document
// ({"version": "1.2.0"}) from the update address (a setting, Links.h) and
// compares its version with this build's. The automatic check starts with
// the editor, waits 10 s and speaks only when a newer release exists; the
// manual one ("Check for Updates...") reports every outcome. Inside a
// plug-in host no check runs.
//
// What it accepts: an https address, or plain http to 127.0.0.1 only (the
// tests' local server), as the address it asks (redirects are followed as
// JUCE does by default, up to five); at most 4 KiB of document, within 8 s;
// a version text compared by the leading digits of its first three
// dot-separated pieces ("1.2" is 1.2.0, "1.2.0-beta" 1.2.0, "soon" 0.0.0).
// Junk, a larger or slower answer, ends the check without a word. It downloads
// and runs nothing: "Download Update" opens the download page (a setting)
// in the browser.
//
// One check object per process (instance). stopCheck, which the editor's
// destructor calls, cancels a request in flight, so the thread ends at once
// and is never ended by force.
//
// Threads: the static calls on the message thread; run on the check thread,
// which shows nothing itself: every notice is posted to the message thread
// with its own copy of the texts. The document itself is read by
// UpdateDocument.h.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vost
{

struct VersionCheckTiming
{
    int automaticDelayMs = 10000;
    int connectionTimeoutMs = 8000;
    int totalTimeMs = 8000;   // connection and reading together
};

class VersionCheckThread : public juce::Thread
{
public:
    static constexpr const char* builtInVersion = "1.1.4";
    static constexpr int maximumDocumentBytes = 4096;

    using Timing = VersionCheckTiming;

    // What the user is told.
    struct Notice
    {
        enum class Kind
        {
            updateAvailable,
            upToDate,
            unreachable
        };
        Kind kind = Kind::unreachable;
        juce::String version;   // the document's version text, as received (updateAvailable)
    };

    VersionCheckThread (bool manual, const juce::String& endpoint, Timing timing = {});
    // Cancels the request in flight and waits for the thread.
    ~VersionCheckThread() override;

    // Standalone program only: a new automatic check, replacing the instance.
    static void startAutomaticCheck();
    // A manual check, unless one is running.
    static void startManualCheck();
    // Stops and deletes the instance.
    static void stopCheck();
    static VersionCheckThread* getInstance();

    // Asks the thread to stop and cancels its request.
    void cancel();

    // https anywhere; http only to 127.0.0.1.
    static bool isAllowedAddress (const juce::URL& url);
    // The texts of a notice: title, message, buttons.
    static juce::String noticeTitle (const Notice&);
    static juce::String noticeMessage (const Notice&);

    // Shows a notice on the message thread; tests replace it. The default
    // shows a message box with the information icon ("Download Update" opens
    // the download page).
    static std::function<void (const Notice&)>& presenter();
    static void showNotice (const Notice&);

    const bool manual;

private:
    void run() override;
    void post (Notice::Kind kind, const juce::String& version = {});
    // False when the server could not be reached; else received holds its
    // answer, or nothing when the answer was unusable (too large, too slow).
    bool fetch (juce::MemoryBlock& received);

    const juce::String endpoint;
    const Timing timing;
    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;   // under streamLock, while a request runs

    static std::unique_ptr<VersionCheckThread> instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionCheckThread)
};

} // namespace vost
