#pragma once

// The process-wide diagnostic log: one text file per user, every line stamped
// with the date and time. A part logs by making sure the log exists
// (LogFile::getInstance()) and then calling juce::Logger::writeToLog.
//
// File: <user application data>/Tevarind Vessik/tevarind2Log.txt
// (~/.config/... on Linux). Opening cuts an existing file to its last 128 KiB,
// starting at a line start, then appends a welcome block. The log holds
// diagnostics only: no secret, no user content.
//
// Threads: created on the message thread (the processor's constructor) before
// any worker logs; afterwards any thread but the audio thread may write
// (FileLogger serialises the appends and opens the file for each line).

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace vost
{

class LogFile : public juce::FileLogger,
                public juce::DeletedAtShutdown
{
public:
    // Most bytes kept of an existing log when it is opened.
    static constexpr juce::int64 maximumInitialFileSize = 131072;

    // Installs itself as JUCE's current logger. Use getInstance().
    LogFile();
    // Uninstalls itself as the current logger (when it still is).
    ~LogFile() override;

    // Any thread. Where the log is written.
    static juce::File getLogFile();

    // Any thread but the audio thread: "<date> <time>: <message>".
    void logMessage (const juce::String& message) override;

    // Message thread. Writes the system-information block, once per object.
    void logSystemInfo();

    // Message thread only (single-threaded holder): a request made while the
    // object is being built gets null.
    JUCE_DECLARE_SINGLETON_SINGLETHREADED (LogFile, false)

private:
    bool infoLogged = false;

    JUCE_DECLARE_NON_COPYABLE (LogFile)
};

} // namespace vost
