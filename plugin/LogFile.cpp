/*
 * Gives the process a text log that JUCE's logging calls reach. Constructing the object opens the
 * file, makes it the current juce::Logger and routes reports of missing content to it. From then
 * on juce::Logger::writeToLog arrives in logMessage, which adds the time and leaves the writing to
 * FileLogger. The destructor removes these hooks before the object goes.
 */
#include "plugin/LogFile.h"

#include "engine/streams.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vost
{

namespace
{
constexpr const char* productName = "Tevarind Vessik";
constexpr const char* releaseNumber = "1.1.4";
constexpr int ruleLength = 58; // width of the lines that frame the information block

juce::String yesNo (bool value)
{
    return value ? "yes" : "no";
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (LogFile)

LogFile::LogFile()
    : juce::FileLogger (getLogFile(), productName, maximumInitialFileSize)
{
    // The base constructor has already written its welcome block by now. It did not pass through
    // this class's logMessage, so that block carries no stamp in front.
    juce::Logger::setCurrentLogger (this);
    // Content the instrument looks for but does not find (a source a preset
    // names, say) is noted here once per file, not on standard error.
    Prism::set_missing_file_reporter ([] (const std::string& path) {
        juce::Logger::writeToLog ("missing content: " + juce::String::fromUTF8 (path.c_str()));
    });
}

LogFile::~LogFile()
{
    Prism::set_missing_file_reporter ({});
    // Another logger may have been installed since; that one must stay.
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);
    // Without this the singleton holder would keep pointing at the deleted object, also when JUCE
    // deletes it at shutdown.
    clearSingletonInstance();
}

juce::File LogFile::getLogFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (productName)
        .getChildFile ("tevarind2Log.txt");
}

void LogFile::logMessage (const juce::String& message)
{
    // Date, time, seconds and the 24-hour clock are all switched on. A message of several lines
    // gets one stamp, before its first line.
    const auto stamp = juce::Time::getCurrentTime().toString (true, true, true, true);
    juce::FileLogger::logMessage (stamp + ": " + message);
}

void LogFile::logSystemInfo()
{
    if (infoLogged)
        return;

    using juce::SystemStats;
    const juce::String rule = juce::String::repeatedString ("-", ruleLength);
    const juce::PluginHostType host;
    const auto location = [] (juce::File::SpecialLocationType type) {
        return juce::File::getSpecialLocation (type).getFullPathName();
    };

    const juce::StringArray lines {
        rule,
        juce::String (productName) + " Version: " + releaseNumber,
        "JUCE Version: " + SystemStats::getJUCEVersion(),
        "OS name: " + SystemStats::getOperatingSystemName(),
        "OS is 64 bit: " + yesNo (SystemStats::isOperatingSystem64Bit()),
        "Device Description: " + SystemStats::getDeviceDescription(),
        "Num CPUs: " + juce::String (SystemStats::getNumCpus()),
        "Num Physical CPUs: " + juce::String (SystemStats::getNumPhysicalCpus()),
        "CPU speed in MHz: " + juce::String (SystemStats::getCpuSpeedInMegahertz()),
        "CPU Vendor: " + SystemStats::getCpuVendor(),
        "CPU model: " + SystemStats::getCpuModel(),
        "Memory Size in MB: " + juce::String (SystemStats::getMemorySizeInMegabytes()),
        "Is Running in App Extension Sandbox: " + yesNo (SystemStats::isRunningInAppExtensionSandbox()),
        "Host: " + juce::String (host.getHostDescription()),
        "Host path: " + juce::PluginHostType::getHostPath(),
        "Current Executable File: " + location (juce::File::currentExecutableFile),
        "Current Application File: " + location (juce::File::currentApplicationFile),
        rule,
    };

    for (const auto& line : lines)
        juce::Logger::writeToLog (line);
    // Set after the last line is written. A plain bool is enough because the check and this store
    // belong to the message thread.
    infoLogged = true;
}

} // namespace vost
