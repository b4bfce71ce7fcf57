// The log file: where it lives, how an old log is cut when it is opened, the
// time stamp of every line and the system-information block once per object.

#include "plugin/LogFile.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>


namespace
{
using vost::LogFile;

class Log : public testing::Test
{
protected:
    vost::test::TemporaryHome home;

    // The log is a singleton that would outlive the test. Deleting it here, while the temporary
    // home still exists, lets the next test open a log in its own home.
    void TearDown() override { LogFile::deleteInstance(); }

    // Reads the file again at each call, so a test sees what has reached the disk and not what the
    // object holds in memory.
    static juce::String contents() { return LogFile::getLogFile().loadFileAsString(); }
};

TEST_F(Log, LivesInTheApplicationDataFolder)
{
    EXPECT_EQ (LogFile::getLogFile(), home.folder.getChildFile (".config/Tevarind Vessik/tevarind2Log.txt"));
}

TEST_F(Log, OpeningA200KiBLogKeepsItsLast128KiBFromALineStartThenTheWelcome)
{
    // Each line is 16 bytes, with the newline: 9 for the words, 6 digits and the break. The loop
    // ends after 12800 lines, exactly 200 KiB.
    juce::String old;
    for (int line = 0; old.length() < 200 * 1024; ++line)
        old << "old line " << juce::String (line).paddedLeft ('0', 6) << "\n";
    LogFile::getLogFile().getParentDirectory().createDirectory();
    LogFile::getLogFile().replaceWithText (old, false, false, "\n");

    // The first getInstance opens the file and cuts it, so the old log has to be on disk before
    // this line.
    ASSERT_NE (LogFile::getInstance(), nullptr);
    const auto text = contents();
    const int welcome = text.indexOf ("**********");
    ASSERT_GT (welcome, 0);
    // What was kept: from a line break, then whole lines up to the end.
    const auto kept = text.substring (0, welcome).trimEnd();
    EXPECT_LE (kept.getNumBytesAsUTF8(), size_t (LogFile::maximumInitialFileSize));
    // Starting at a line costs at most about one 16-byte line, so the kept part must lie within
    // 100 bytes of the limit.
    EXPECT_GT (kept.getNumBytesAsUTF8(), size_t (LogFile::maximumInitialFileSize - 100));
    EXPECT_TRUE (kept.startsWith ("\nold line ")) << kept.substring (0, 40);
    // trimEnd took the last newline off the kept part; it is put back before comparing with the
    // end of the old text.
    EXPECT_TRUE (old.endsWith (kept + "\n"));
    EXPECT_TRUE (text.fromFirstOccurrenceOf ("\n", false, false).contains ("Tevarind Vessik"));
    EXPECT_TRUE (text.contains ("Log started: "));
}

TEST_F(Log, EveryLineWrittenThroughTheLoggerIsStamped)
{
    ASSERT_NE (LogFile::getInstance(), nullptr);
    juce::Logger::writeToLog ("a diagnostic");
    const auto lines = juce::StringArray::fromLines (contents().trimEnd());
    const auto& last = lines[lines.size() - 1];
    ASSERT_TRUE (last.endsWith (": a diagnostic")) << last;

    // "15 Dec 2026 9:32:58": day, month, year, 24-hour time with seconds.
    const auto stamp = juce::StringArray::fromTokens (last.dropLastCharacters (14), " ", "");
    // The 14 characters of ": a diagnostic" were cut off, which leaves the stamp; split at spaces
    // it gives day, month, year and time.
    ASSERT_EQ (stamp.size(), 4) << last;
    // Accepts a run of digits whose length lies in a range: the hour may be "9" or "14", but the
    // minutes need two digits.
    const auto digits = [] (const juce::String& t, int low, int high) {
        return t.length() >= low && t.length() <= high && t.containsOnly ("0123456789");
    };
    EXPECT_TRUE (digits (stamp[0], 1, 2)) << last;
    EXPECT_TRUE (stamp[1].length() == 3 && juce::CharacterFunctions::isUpperCase (stamp[1][0])) << last;
    EXPECT_TRUE (digits (stamp[2], 4, 4)) << last;
    const auto time = juce::StringArray::fromTokens (stamp[3], ":", "");
    ASSERT_EQ (time.size(), 3) << last;
    EXPECT_TRUE (digits (time[0], 1, 2) && digits (time[1], 2, 2) && digits (time[2], 2, 2)) << last;
}

TEST_F(Log, TheSystemInformationBlockIsWrittenOncePerLogObject)
{
    LogFile::getInstance()->logSystemInfo();
    LogFile::getInstance()->logSystemInfo();
    // The first and the last position of the text agree when it stands in the log once; a second
    // block would move the last one.
    EXPECT_EQ (contents().indexOf ("JUCE Version: "), contents().lastIndexOf ("JUCE Version: "));
    for (const char* line : { "Tevarind Vessik Version: 1.1.4", "OS name: ", "Num CPUs: ", "Memory Size in MB: ", "Host: " })
        EXPECT_TRUE (contents().contains (line)) << line;

    LogFile::deleteInstance(); // a later object writes its own block
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    // The new object appends to the same file, so the text now stands there twice and the two
    // positions differ.
    LogFile::getInstance()->logSystemInfo();
    EXPECT_NE (contents().indexOf ("JUCE Version: "), contents().lastIndexOf ("JUCE Version: "));
}

} // namespace
