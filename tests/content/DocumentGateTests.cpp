// The document gate: every hostile class refused quickly with its reason,
// real documents read into the same tree juce::XmlDocument builds, the limits
// exact at their edges, and the host-state form unwrapped.

#include "content/DocumentGate.h"
#include "content/PresetDocument.h"
#include "content/PresetManager.h"
#include "tests/content/HostileDocuments.h"
#include "tests/support/JucePrinters.h"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/resource.h>

namespace
{
namespace gate = vost::documentgate;

gate::Outcome read (const std::string& bytes)
{
    return gate::readBytes (bytes.data(), bytes.size());
}

long peakResidentKilobytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A second in a release build; the sanitizers slow the largest cases (a
// quarter of a million elements built before the refusal) several times,
// so there the bound only tells a bounded read from a hang.
#if defined(__SANITIZE_ADDRESS__)
constexpr double secondsPerHostileDocument = 10.0;
#else
constexpr double secondsPerHostileDocument = 1.0;
#endif

TEST (DocumentGate, RefusesEveryHostileClassQuicklyWithItsReason)
{
    const auto peakBefore = peakResidentKilobytes();
    for (const auto& hostile : vost::test::hostileDocuments())
    {
        SCOPED_TRACE (hostile.label);
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = read (hostile.bytes);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ (outcome.document, nullptr);
        EXPECT_TRUE (outcome.refusal.contains (hostile.reason)) << outcome.refusal;
        EXPECT_LT (seconds, secondsPerHostileDocument);
    }
#if ! defined(__SANITIZE_ADDRESS__)
    // Every case above at most 16 MiB of input: the tree built while reading
    // stays within a small multiple of it.
    EXPECT_LT (peakResidentKilobytes() - peakBefore, 512L * 1024);
#else
    (void) peakBefore;
#endif
}

TEST (DocumentGate, ReadsRealDocumentsAsJuceDoes)
{
    juce::XmlElement written ("tevarind2_preset");
    written.setAttribute ("version", "1.0");
    written.setAttribute ("name", juce::String::fromUTF8 ("Pad & \"Strings\" <2>\r\nline \xc3\xa9"));
    written.createNewChildElement ("param")->setAttribute ("id", "bpm");
    written.createNewChildElement ("models")->createNewChildElement ("user_model")->addTextElement ("12.abcd+/==");

    const juce::String documents[] {
        vost::PresetManager::getInitPresetText(),
        vost::presetdoc::toText (written),
    };
    for (const auto& text : documents)
    {
        const auto outcome = gate::readText (text);
        ASSERT_NE (outcome.document, nullptr) << outcome.refusal;
        const auto expected = juce::parseXML (text);
        ASSERT_NE (expected, nullptr);
        EXPECT_TRUE (outcome.document->isEquivalentTo (expected.get(), false)) << text.substring (0, 200);
    }

    // A byte order mark, the declaration, comments, processing instructions
    // and character data sections are all XML a file may hold.
    const std::string decorated = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><a x=\"1&amp;2\"><?pi data?>"
                                  "<b>text</b><c><![CDATA[<raw>]]></c></a>";
    const auto outcome = read (decorated);
    ASSERT_NE (outcome.document, nullptr) << outcome.refusal;
    EXPECT_EQ (outcome.document->getStringAttribute ("x"), "1&2");
    EXPECT_EQ (outcome.document->getChildByName ("b")->getAllSubText(), "text");
    EXPECT_EQ (outcome.document->getChildByName ("c")->getAllSubText(), "<raw>");
}

TEST (DocumentGate, LimitsHoldExactlyAtTheirEdges)
{
    EXPECT_TRUE (read (vost::test::nested (size_t (gate::maxDepth))));
    // Exactly the size cap: "<a>" + text + "</a>".
    EXPECT_TRUE (read ("<a>" + std::string (size_t (gate::maxDocumentBytes) - 7, 'x') + "</a>"));
    // The root and maxNodes - 1 children.
    EXPECT_TRUE (read ("<a>" + vost::test::repeated ("<b/>", size_t (gate::maxNodes) - 1) + "</a>"));
}

TEST (DocumentGate, Utf8RuleMatchesTheStandardAtEveryBoundary)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    const Case cases[] {
        { "\x7f", true },           { "\xc2\x80", true },          { "\xc1\xbf", false },       { "\xdf\xbf", true },
        { "\xe0\xa0\x80", true },   { "\xe0\x9f\xbf", false },     { "\xed\x9f\xbf", true },    { "\xed\xa0\x80", false },
        { "\xef\xbf\xbf", true },   { "\xf0\x90\x80\x80", true },  { "\xf0\x8f\xbf\xbf", false }, { "\xf4\x8f\xbf\xbf", true },
        { "\xf4\x90\x80\x80", false }, { "\xf5\x80\x80\x80", false }, { "\xe1\x80", false },      { "\x80", false },
        { "\xe1\x80\x41", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (gate::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << juce::String::toHexString (c.bytes.data(), int (c.bytes.size()));
    size_t bad = 0;
    EXPECT_FALSE (gate::isValidUtf8 ("ab\xff", 3, &bad));
    EXPECT_EQ (bad, 2u);
}

TEST (DocumentGate, UnwrapsTheHostStateForm)
{
    juce::MemoryBlock state;
    // The form juce::AudioProcessor::copyXmlToBinary writes.
    const std::string text = "<tevarind2_preset version=\"1.0\"><param/></tevarind2_preset>";
    juce::MemoryOutputStream out (state, false);
    out.writeInt (0x21324356);
    out.writeInt (int (text.size() + 1));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    const auto outcome = gate::readHostState (state.getData(), state.getSize());
    ASSERT_NE (outcome.document, nullptr) << outcome.refusal;
    EXPECT_TRUE (outcome.document->hasTagName ("tevarind2_preset"));

    // A wrong magic number, and a hostile text inside the right wrapping.
    EXPECT_FALSE (gate::readHostState (text.data(), text.size()));
    juce::MemoryBlock hostile;
    juce::MemoryOutputStream hostileOut (hostile, false);
    hostileOut.writeInt (0x21324356);
    hostileOut.writeInt (0x7fffffff);
    hostileOut.write ("<n>\xff", 4);
    hostileOut.flush();
    EXPECT_TRUE (gate::readHostState (hostile.getData(), hostile.getSize()).refusal.contains ("UTF-8"));
}

TEST (DocumentGate, FilesAreCheckedBeforeAndWhileReading)
{
    const auto folder = juce::File::createTempFile ("gate");
    ASSERT_TRUE (folder.createDirectory());
    const auto big = folder.getChildFile ("big.xml");
    {
        juce::FileOutputStream out (big);
        out.writeRepeatedByte ('x', size_t (gate::maxDocumentBytes) + 1);
    }
    EXPECT_TRUE (gate::readFile (big).refusal.contains ("larger"));
    EXPECT_TRUE (gate::readFile (folder.getChildFile ("missing.xml")).refusal.contains ("exist"));
    // A device reports no size: the read itself stops at the cap.
    EXPECT_TRUE (gate::readFile (juce::File ("/dev/zero")).refusal.isNotEmpty());
    folder.deleteRecursively();
}

} // namespace
