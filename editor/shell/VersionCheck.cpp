/*
 * Fetches the newest version text on a background thread and reports the outcome on the message
 * thread. A start call creates the single instance; its run waits if automatic, fetches the
 * answer, lets updateDocument read and compare it, and posts a notice. Automatic checks speak up
 * only for a newer version, manual ones also for being up to date or unreachable. cancel may come
 * from another thread while a request runs, so the exit flag and streamLock guard the stream while
 * it exists.
 */
#include "editor/shell/VersionCheck.h"

#include "editor/shell/Links.h"
#include "editor/shell/UpdateDocument.h"
#include "plugin/LogFile.h"

namespace vost
{

// Replaced and cleared without a lock, so the start and stop calls belong on one thread.
std::unique_ptr<VersionCheckThread> VersionCheckThread::instance;

namespace versionCheck
{

void log (const juce::String& line)
{
    if (auto* file = LogFile::getInstance())
        file->logMessage ("Update check: " + line);
}

// JUCE loads libcurl on first use; without it a request would crash, so the
// check asks first.
bool curlAvailable()
{
    for (const auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
    {
        // Only a probe: the handle closes again at the end of each pass.
        juce::DynamicLibrary library;
        if (library.open (name))
            return true;
    }
    return false;
}

} // namespace versionCheck

VersionCheckThread::VersionCheckThread (bool isManual, const juce::String& address, Timing timingToUse)
    : juce::Thread ("VersionCheck"), manual (isManual), endpoint (address), timing (timingToUse)
{
}

VersionCheckThread::~VersionCheckThread()
{
    // The thread uses members of this class, so it must have ended before they are destroyed.
    cancel();
    // The cancelled request returns at once; the time-out is only a last
    // resort that a working check never reaches.
    stopThread (10000);
}

void VersionCheckThread::cancel()
{
    // The flag is set before the lock is taken. fetch tests it under the same lock before
    // publishing its stream, so either fetch gives up or this call finds the stream and cancels
    // it.
    signalThreadShouldExit();
    notify();   // ends the automatic check's wait
    const juce::ScopedLock lock (streamLock);
    if (stream != nullptr)
        stream->cancel();
}

VersionCheckThread* VersionCheckThread::getInstance()
{
    return instance.get();
}

void VersionCheckThread::startAutomaticCheck()
{
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return;
    // Ends an earlier check and waits for its thread before the next one is created.
    instance.reset();
    instance = std::make_unique<VersionCheckThread> (false, links::updateEndpoint());
    instance->startThread (juce::Thread::Priority::low);
}

void VersionCheckThread::startManualCheck()
{
    // A check under way, even an automatic one still waiting, is left to finish.
    if (instance != nullptr && instance->isThreadRunning())
        return;
    instance.reset();
    instance = std::make_unique<VersionCheckThread> (true, links::updateEndpoint());
    instance->startThread (juce::Thread::Priority::low);
}

void VersionCheckThread::stopCheck()
{
    instance.reset();
}

bool VersionCheckThread::isAllowedAddress (const juce::URL& url)
{
    const auto scheme = url.getScheme();
    if (scheme == "https")
        return url.getDomain().isNotEmpty();
    // Plain HTTP can be read and changed on the way: only a server on this
    // machine (the tests') may speak it.
    return scheme == "http" && url.getDomain() == "127.0.0.1";
}

void VersionCheckThread::run()
{
    if (! manual)
        wait (timing.automaticDelayMs);
    if (threadShouldExit())
        return;

    juce::MemoryBlock document;
    const bool reached = fetch (document);
    if (threadShouldExit())
        return;
    if (! reached)
    {
        // Only a manual check tells the user; an automatic one shows nothing when it fails.
        if (manual)
            post (Notice::Kind::unreachable);
        return;
    }

    const auto version = updateDocument::versionOf (document.getData(), document.getSize());
    if (version.isEmpty())
    {
        versionCheck::log ("no usable version in the answer");
        return;
    }
    // Compared as numbers: 1.10.0 is newer than 1.9.3. An equal or older answer counts as up to
    // date.
    if (updateDocument::isNewer (version, builtInVersion))
        post (Notice::Kind::updateAvailable, version);
    else if (manual)
        post (Notice::Kind::upToDate);
}

bool VersionCheckThread::fetch (juce::MemoryBlock& received)
{
    const juce::URL url (endpoint);
    if (! isAllowedAddress (url))
    {
        versionCheck::log ("refused address " + endpoint);
        return false;
    }
    if (! versionCheck::curlAvailable())
    {
        versionCheck::log ("libcurl is not installed");
        return false;
    }

    // Counted from before the connection, so connecting uses up part of the same time.
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timing.totalTimeMs);
    // Redirects as JUCE follows them by default (up to five): an answer
    // moved elsewhere is still found.
    juce::WebInputStream web (url, false);
    web.withConnectionTimeout (timing.connectionTimeoutMs);
    {
        const juce::ScopedLock lock (streamLock);
        if (threadShouldExit())
            return false;
        stream = &web;
    }
    // Declared after web and so destroyed before it: stream is null on every later return path
    // before web goes, and cancel never touches a dead object.
    struct Unhook
    {
        VersionCheckThread& owner;
        ~Unhook()
        {
            const juce::ScopedLock lock (owner.streamLock);
            owner.stream = nullptr;
        }
    } unhook { *this };

    // A cancelled check returns false too, but run tests the exit flag first and posts nothing.
    if (! web.connect (nullptr) || threadShouldExit())
        return false;
    const int status = web.getStatusCode();
    if (status < 200 || status >= 300)
    {
        versionCheck::log ("the server answered " + juce::String (status));
        return false;
    }

    // The server answered: whatever follows, the check reached it. An
    // answer that is not read whole (too large, too slow) is left empty,
    // which says nothing. One byte more than a document may hold tells an
    // oversized answer.
    char buffer[64];
    while (! web.isExhausted() && ! threadShouldExit())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            versionCheck::log ("the answer was too slow");
            received.reset();
            return true;
        }
        // At most 64 bytes a time, and never past 4097 in total: after 4096 bytes wanted is 1, and
        // if that byte arrives the answer is too large. Exactly 4096 is accepted.
        const int wanted = juce::jmin (static_cast<int> (sizeof (buffer)),
                                       updateDocument::maximumBytes + 1 - static_cast<int> (received.getSize()));
        const int n = web.read (buffer, wanted);
        if (n < 0)
        {
            received.reset();
            return true;
        }
        if (n == 0)
            break;
        received.append (buffer, static_cast<size_t> (n));
        if (received.getSize() > static_cast<size_t> (updateDocument::maximumBytes))
        {
            versionCheck::log ("the answer was larger than 4 KiB");
            received.reset();
            return true;
        }
    }
    // The last read may itself run past the deadline and end the loop before the test there.
    if (juce::Time::getMillisecondCounter() > deadline)
        received.reset();
    return true;
}

void VersionCheckThread::post (Notice::Kind kind, const juce::String& version)
{
    Notice notice;
    notice.kind = kind;
    notice.version = version;
    // The notice is copied into the callback, since this thread may have ended by the time it
    // runs.
    juce::MessageManager::callAsync ([notice] { showNotice (notice); });
}

std::function<void (const VersionCheckThread::Notice&)>& VersionCheckThread::presenter()
{
    // Returned by reference so that it can be replaced; an empty function turns notices off in
    // showNotice.
    static std::function<void (const Notice&)> show = [] (const Notice& notice) {
        auto options = juce::MessageBoxOptions()
                           .withIconType (juce::MessageBoxIconType::InfoIcon)
                           .withTitle (noticeTitle (notice))
                           .withMessage (noticeMessage (notice));
        if (notice.kind == Notice::Kind::updateAvailable)
        {
            options = options.withButton ("Download Update").withButton ("Later");
            juce::NativeMessageBox::showAsync (options, [] (int button) {
                // Zero is the first button added, the download.
                if (button == 0)
                    links::openInDefaultApplication (juce::URL (links::downloadPage()));
            });
            return;
        }
        juce::NativeMessageBox::showAsync (options.withButton ("OK"), nullptr);
    };
    return show;
}

void VersionCheckThread::showNotice (const Notice& notice)
{
    if (auto& show = presenter())
        show (notice);
}

juce::String VersionCheckThread::noticeTitle (const Notice& notice)
{
    return notice.kind == Notice::Kind::updateAvailable ? "Update Available" : "Check for Updates";
}

juce::String VersionCheckThread::noticeMessage (const Notice& notice)
{
    switch (notice.kind)
    {
        case Notice::Kind::updateAvailable:
            return "Tevarind Vessik " + notice.version + " is available.\n\nClick below to download the latest installer.";
        case Notice::Kind::upToDate:
            return juce::String ("Tevarind Vessik ") + builtInVersion + " is up to date.";
        case Notice::Kind::unreachable:
        // Sharing this text with default gives every path a return value.
        default:
            return "Could not reach the update server.\nPlease check your internet connection.";
    }
}

} // namespace vost
