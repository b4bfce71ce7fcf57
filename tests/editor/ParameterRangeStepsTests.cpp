// The stepped selector's arithmetic: which values it offers (choice
// parameters up to their last choice, whole-number settings one below their
// range end), arrow steps that stop at the ends, typed values, the value
// menu, and the texts it shows, over every stepped parameter of the tree.

#include "editor/framework/ParameterRangeSteps.h"
#include "editor/framework/SourcesRange.h"
#include "synth/params/ParameterConvention.h"
#include "tests/editor/TestProcessor.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/ParameterTreeHost.h"

#include <gtest/gtest.h>

namespace
{
namespace steps = vost::parameterSteps;

// Each test gets its own processor as a member, so values applied in one test cannot leak into
// another.
class SteppedSelector : public testing::Test
{
protected:
    vost::test::TestProcessor instrument;

    // Takes a plain value and sends its normalised form to the parameter, the way the host would.
    // Values outside the range may be passed, and the clamping tests depend on that.
    void apply (const juce::String& id, int value)
    {
        auto& p = instrument.parameter (id);
        p.setValueNotifyingHost (steps::normalisedFor (p, static_cast<float> (value)));
    }
};

TEST_F (SteppedSelector, EveryOfferedValueOfEveryStepParameterReadsBackAsItsOwnText)
{
    int walked = 0;
    for (auto* base : instrument.processor->getParameters())
    {
        // The range functions need a ranged parameter. A null here means that the tree holds
        // another kind, and the test stops instead of skipping it.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (p, nullptr);
        if (! steps::isStepped (*p))
            continue;
        ++walked;
        const auto offered = steps::offeredValues (*p);
        const auto entries = steps::menuEntries (*p, {});
        ASSERT_FALSE (entries.empty()) << p->getParameterID();
        // Item ids are the value plus one, because JUCE popup menus use 0 to mean that nothing was
        // chosen.
        EXPECT_EQ (entries.front().itemId, offered.first + 1) << p->getParameterID();
        for (const auto& entry : entries)
        {
            const int value = entry.itemId - 1;
            EXPECT_TRUE (entry.text.isNotEmpty()) << p->getParameterID() << " " << value;
            // Reads each menu text back through the parameter's own parser. Two values sharing one
            // text, or a text the parser does not know, would come back as the wrong number.
            const float readBack = p->convertFrom0to1 (p->getValueForText (entry.text));
            // The cast cuts off the fraction, so a read-back that falls slightly short, such as
            // 2.999 for 3, fails as well.
            EXPECT_EQ (static_cast<int> (readBack), value) << p->getParameterID() << " '" << entry.text << "'";
        }
        // A choice parameter's menu ends at its last choice unless its texts
        // run out first (the source slots beyond the list of sources).
        if (steps::offersRangeEnd (*p) && ! p->getParameterID().startsWith ("model"))
        {
            EXPECT_EQ (entries.back().itemId - 1, offered.last) << p->getParameterID();
        }
    }
    // Guards against an empty walk: if isStepped stopped recognising parameters, the loop would
    // check nothing and still pass.
    EXPECT_GT (walked, 100);
}

// For these parameters the end of the range is a real choice and must be offered. \"ARP
// direction\" ends at 5, for example, so its menu has the six entries 0 to 5.
TEST_F (SteppedSelector, ChoiceParametersOfferTheirLastChoice)
{
    struct Case
    {
        const char* id;
        int last;
        const char* lastText;
    };
    for (const auto& c : { Case { "polyphony", 1, "poly" }, Case { "midi mode", 1, "MPE" },
                           Case { "morph linear", 3, "Single" }, Case { "ARP direction", 5, "Chord" },
                           Case { "ARP octave", 3, "4 OCT" }, Case { "ARP ratchet", 7, "8" },
                           Case { "MFX_DS mode", 20, "WS Sigmoid" } })
    {
        SCOPED_TRACE (c.id);
        auto& p = instrument.parameter (c.id);
        EXPECT_TRUE (steps::offersRangeEnd (p));
        EXPECT_EQ (steps::offeredValues (p).last, c.last);
        const auto entries = steps::menuEntries (p, {});
        // Stops before back() is called, because reading the last entry of an empty list is
        // undefined.
        ASSERT_EQ (static_cast<int> (entries.size()), c.last + 1);
        EXPECT_EQ (entries.back().text, juce::String (c.lastText));

        apply (c.id, c.last);
        // Stepping up from the last choice, or down from 0, gives the same value again, so the
        // arrows never wrap round.
        EXPECT_EQ (steps::stepUpValue (p), c.last);
        apply (c.id, 0);
        EXPECT_EQ (steps::stepDownValue (p), 0);
    }
}

// The last value offered lies one below the end of the parameter's range. bendup reaches 97 and
// offers 96, and bpm reaches 256 and offers 255.
TEST_F (SteppedSelector, WholeNumberSettingsStopOneBelowTheirRangeEnd)
{
    struct Case
    {
        const char* id;
        int first;
        int last;
    };
    for (const auto& c : { Case { "bendup", 0, 96 }, Case { "benddown", 0, 96 }, Case { "bpm", 20, 255 },
                           Case { "ribbon octave", 0, 8 }, Case { "ribbon width", 1, 74 }, Case { "ARP length", 1, 16 } })
    {
        SCOPED_TRACE (c.id);
        auto& p = instrument.parameter (c.id);
        EXPECT_FALSE (steps::offersRangeEnd (p));
        EXPECT_EQ (steps::offeredValues (p).first, c.first);
        EXPECT_EQ (steps::offeredValues (p).last, c.last);

        // Both ends are tried from the end itself and from one step inside. For bpm, up from 255
        // stays and up from 254 gives 255, while down from 20 stays and down from 21 gives 20.
        apply (c.id, c.last);
        EXPECT_EQ (steps::stepUpValue (p), c.last);
        apply (c.id, c.last - 1);
        EXPECT_EQ (steps::stepUpValue (p), c.last);
        apply (c.id, c.first);
        EXPECT_EQ (steps::stepDownValue (p), c.first);
        apply (c.id, c.first + 1);
        EXPECT_EQ (steps::stepDownValue (p), c.first);
    }
}

// Typing can reach the end of the range that arrows and menu leave out, so 150 becomes 97 for
// bendup and not 96. Fractions are cut, so 12.7 gives 12, text without a number counts as 0, and
// words after the number are ignored.
TEST_F (SteppedSelector, TypedNumbersAreClampedToTheWholeRange)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float expected;
    };
    for (const auto& c : { Case { "bendup", "150", 97.0f }, Case { "bendup", "12.7", 12.0f },
                           Case { "bendup", "abc", 0.0f }, Case { "bendup", " -3", 0.0f },
                           Case { "bpm", "5", 20.0f }, Case { "bpm", "300", 256.0f }, Case { "bpm", "96 bpm", 96.0f } })
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.typed + "'");
        apply (c.id, steps::typedValue (c.typed));
        EXPECT_FLOAT_EQ (instrument.plain (c.id), c.expected);
    }
}

TEST_F (SteppedSelector, MenuTicksTheCurrentValueAndNumbersItemsFromOnePastTheValue)
{
    apply ("ribbon width", 13);
    const auto entries = steps::menuEntries (instrument.parameter ("ribbon width"), {});
    // The values 1 to 74 give 74 entries with the ids 2 to 75. The current value 13 is therefore
    // the entry with id 14, and no other entry may be ticked.
    ASSERT_EQ (entries.size(), 74u);
    EXPECT_EQ (entries.front().itemId, 2);
    EXPECT_EQ (entries.front().text, juce::String ("1"));
    for (const auto& entry : entries)
        EXPECT_EQ (entry.ticked, entry.itemId == 14) << entry.itemId;
}

TEST_F (SteppedSelector, SourceSlotsShowTheSourceNameAndTheirMenuEndsAtTheLastSource)
{
    auto& model = instrument.parameter ("model1");
    const auto entries = steps::menuEntries (model, {});
    // More than one entry shows that sources were found. With a single one the checks below could
    // not tell a source name from a placeholder.
    ASSERT_GT (entries.size(), 1u);
    const auto lastPath = entries.back().text;
    EXPECT_TRUE (lastPath.startsWithChar ('/')) << lastPath;

    apply ("model1", entries.back().itemId - 1);
    // The menu lists full paths, while the selector shows only the part after the last slash.
    EXPECT_EQ (steps::displayText (model, {}, 0), lastPath.fromLastOccurrenceOf ("/", false, false));
    EXPECT_FALSE (steps::displayText (model, {}, 0).containsChar ('/'));

    // Past the last source the text stays the last source's.
    apply ("model1", static_cast<int> (entries.size()) + 5);
    // The entries cover the values 0 to size - 1, so size + 5 lies well past them and still has to
    // show a name.
    EXPECT_EQ (steps::displayText (model, {}, 0), lastPath.fromLastOccurrenceOf ("/", false, false));
}

// Uses no fixture, because the processor must be built without sources, which the false argument
// asks for.
TEST (SteppedSelectorTexts, WithoutSourcesTheSlotReadsEmpty)
{
    vost::test::TestProcessor instrument (false);
    auto& model = instrument.parameter ("model2");
    EXPECT_EQ (steps::displayText (model, {}, 0), juce::String ("empty"));
    vost::V2SourcesRange selector (nullptr, instrument.processor.get(), "model2", juce::Colours::purple);
    EXPECT_EQ (selector.getValueButton().getButtonText(), juce::String ("empty"));
    const auto entries = steps::menuEntries (model, {});
    // Every value of the slot would read \"empty\". The menu stops at the first repeated text, so
    // one entry is left.
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries.front().text, juce::String ("empty"));
}

// A parameter of our own whose texts are given, for the text rules alone.
class TextParameters : public testing::Test
{
protected:
    // Declared first so that it is destroyed last: JUCE's message system must outlive the
    // parameter tree below it.
    juce::ScopedJuceInitialiser_GUI juce;
    vost::test::ParameterTreeHost host;
    // Chosen for the path rules: a space, a dot inside a number, a dot between words, and a name
    // without any slash.
    std::vector<std::string> names { "/Synth/Saw Lead", "/Pads/Pad 1.5", "/sources/My.Voice", "plain" };
    // Both pointers refer to parameters created in the host's tree, so they are valid only as long
    // as the host is.
    juce::RangedAudioParameter* named = nullptr;
    juce::RangedAudioParameter* repeating = nullptr;

    void SetUp() override
    {
        named = vost::createParameter (host.tree, { "named", "Named", "", vost::choiceRange (names), 0.0f,
                                                    vost::choiceConversion (names) });
        // Texts that stop naming new values after 2.
        repeating = vost::createParameter (host.tree, { "repeating", "Repeating", "", { 0.0f, 7.0f, 1.0f }, 0.0f,
                                                        { [] (float v) { return juce::String (juce::jmin (2, (int) v)) + " x"; },
                                                          [] (const juce::String& t) { return t.getFloatValue(); } } });
        // Called once both parameters are in the tree. Further parameters for these tests have to
        // be created above this line.
        host.finishCreation();
    }
};

TEST_F (TextParameters, SourcePathsShowTheirLastComponentWithItsDotsKept)
{
    // \"Pad 1.5\" and \"My.Voice\" must stay whole. Treating the text as a file name would cut
    // them at the dot as if an extension followed.
    const char* expected[] = { "Saw Lead", "Pad 1.5", "My.Voice", "plain" };
    for (int v = 0; v < 4; ++v)
    {
        named->setValueNotifyingHost (steps::normalisedFor (*named, (float) v));
        EXPECT_EQ (steps::displayText (*named, {}, 0), juce::String (expected[v]));
    }
}

TEST_F (TextParameters, ItemTextsReplaceTheDisplayAndExtendTheMenu)
{
    const std::vector<std::string> items { "zero", "one", "two", "three" };
    // When item texts are given, the index in the last argument picks the text, and the
    // parameter's own text is not used.
    EXPECT_EQ (steps::displayText (*named, items, 2), juce::String ("two"));
    const auto entries = steps::menuEntries (*named, items);
    ASSERT_EQ (entries.size(), 4u);
    // The menu keeps the parameter's text and adds the item text in brackets, so the user sees
    // both.
    EXPECT_EQ (entries[1].text, juce::String ("/Pads/Pad 1.5 (one)"));
}

// The range runs to 7, but value 3 reads \"2 x\" just as value 2 does. The menu therefore ends
// after the values 0, 1 and 2.
TEST_F (TextParameters, TheMenuEndsWhereTheTextRepeats)
{
    const auto entries = steps::menuEntries (*repeating, {});
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries.back().text, juce::String ("2 x"));
}
} // namespace
