// Parameters made by createParameter behave in the tree as the convention
// says: snapping before the text, clamping after the parse, attributes kept.

#include "synth/params/ParameterConvention.h"
#include "tests/support/ParameterTreeHost.h"

#include <gtest/gtest.h>

namespace
{
// Four parameters of different kinds are created from records, and their texts, values and
// attributes are then read back through the tree. Creation comes first and the host is finished
// afterwards; only then do the tests look parameters up. A value passes through the range before
// it becomes text, and a parsed text passes through the range before it becomes a normalised
// value, so results outside the range end at its limits. The source list starts empty and is
// shared with one parameter, which follows later refills.
class ParameterCreation : public testing::Test
{
protected:
    vost::test::ParameterTreeHost host;
    vost::NameList sources;

    void SetUp() override
    {
        // The range holds start, end, step and skew. The step is 1 / 128 dB, and the skew places 0
        // dB at the middle of the travel. The last two flags are meta and automatable, and the
        // enable parameter below has them the other way round.
        vost::createParameter (host.tree, { "FLT1 cutoff", "FLT1 Cutoff", "Hz", { -96.0f, 12.0f, 0.0078125f, 5.8849497f },
                                            0.0f, vost::decibelConversion(), false, true });
        vost::createParameter (host.tree, { "FLT1 enable", "FLT1 Enable", "", vost::choiceRange (vost::offOnNames), 1.0f,
                                            vost::choiceConversion (vost::offOnNames), true, false });
        // The flags are left out here, so this parameter takes the record's defaults.
        vost::createParameter (host.tree, { "LFO1 rate", "LFO1 Rate", "Hz", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f,
                                            vost::exponentialRateConversion() });
        // The range is far longer than the list will be, so the list can be refilled with more
        // names without changing the parameter's range.
        vost::createParameter (host.tree, { "model1", "Source A", "", { 0.0f, 65535.0f, 1.0f, 1.0f }, 0.0f,
                                            vost::choiceConversion (sources), false, false });
        host.finishCreation();
    }
};

TEST_F(ParameterCreation, RecordCarriesIdNameLabelDefaultAndFlags)
{
    auto& cutoff = host.parameter ("FLT1 cutoff");
    EXPECT_EQ (cutoff.getParameterID(), "FLT1 cutoff");
    EXPECT_EQ (cutoff.getVersionHint(), 1);
    EXPECT_EQ (cutoff.getName (100), "FLT1 Cutoff");
    EXPECT_EQ (cutoff.getLabel(), "Hz");
    EXPECT_TRUE (cutoff.isAutomatable());
    EXPECT_FALSE (cutoff.isMetaParameter());
    EXPECT_FALSE (cutoff.isDiscrete());
    EXPECT_FALSE (cutoff.isBoolean());
    EXPECT_EQ (cutoff.getCategory(), juce::AudioProcessorParameter::genericParameter);
    // The tree reports the default as a normalised value, so it is converted back before it is
    // compared with the 0 dB of the record.
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getDefaultValue()), 0.0f, 1.0e-4f);
    EXPECT_EQ (cutoff.getCurrentValueAsText(), "+0.00 dB");

    auto& enable = host.parameter ("FLT1 enable");
    EXPECT_TRUE (enable.isMetaParameter());
    EXPECT_FALSE (enable.isAutomatable());
    EXPECT_EQ (enable.getCurrentValueAsText(), "On");

    // A second parameter with a taken id is refused.
    EXPECT_EQ (vost::createParameter (host.tree, { "FLT1 cutoff", "Again", "", {}, 0.0f, vost::plainNumberConversion() }),
               nullptr);
}

TEST_F(ParameterCreation, TextsRoundTripThroughTheTree)
{
    auto& cutoff = host.parameter ("FLT1 cutoff");
    // Both -6 and 3.5 lie on the 1 / 128 step, for example (-6 + 96) * 128 = 11520, so snapping
    // leaves them as they are.
    host.setPlainValue ("FLT1 cutoff", -6.0f);
    EXPECT_EQ (cutoff.getCurrentValueAsText(), "-6.00 dB");
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValueForText ("+3.50 dB")), 3.5f, 1.0e-3f);
    // "-INF dB" gives -100, which the range clamps to its start.
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValueForText ("-INF dB")), -96.0f, 1.0e-3f);

    auto& rate = host.parameter ("LFO1 rate");
    EXPECT_EQ (rate.getCurrentValueAsText(), "1.03");
    // The tolerance covers the two decimals of the text, which cannot carry the exact rate.
    EXPECT_NEAR (rate.getValueForText ("1.03"), 0.5f, 0.01f);
    EXPECT_EQ (rate.getValueForText ("0.1"), 0.0f); // below the curve: the range's start
}

TEST_F(ParameterCreation, UnknownChoiceTextSelectsTheFirstItem)
{
    auto& enable = host.parameter ("FLT1 enable");
    EXPECT_EQ (enable.getValueForText ("On"), 1.0f);

    testing::internal::CaptureStderr();
    const float value = enable.getValueForText ("on");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "value not found 'on'\n");
    // The miss parses to -1, and the range raises that to its start, 0, which is "Off".
    EXPECT_EQ (value, 0.0f);
}

TEST_F(ParameterCreation, ChoiceOverARefilledListShowsItsCurrentTexts)
{
    auto& model = host.parameter ("model1");
    EXPECT_EQ (model.getCurrentValueAsText(), "empty");

    // The list is filled after the parameter was made, so the texts below are right only if the
    // conversion reads the list at each call.
    sources.replace ({ "/Bass/Sub", "/Synth/Saw Lead", "/Synth/Sine" });
    host.setPlainValue ("model1", 1.0f);
    EXPECT_EQ (model.getCurrentValueAsText(), "/Synth/Saw Lead");
    // The range allows 40, so only the text is limited, to the last index 2.
    host.setPlainValue ("model1", 40.0f); // beyond the list: the last source
    EXPECT_EQ (model.getCurrentValueAsText(), "/Synth/Sine");
    // The index 2 becomes 2 / 65535 when normalised. The conversion back snaps to whole steps,
    // which is why an exact comparison holds.
    EXPECT_EQ (model.convertFrom0to1 (model.getValueForText ("/Synth/Sine")), 2.0f);
}

TEST(ChoiceRange, EndsAtTheLastIndexWithWholeSteps)
{
    const auto range = vost::choiceRange (vost::morphModeNames);
    EXPECT_EQ (range.start, 0.0f);
    // Four names give the last index 3, the value that selects the last mode.
    EXPECT_EQ (range.end, 3.0f);
    EXPECT_EQ (range.interval, 1.0f);
    EXPECT_EQ (range.skew, 1.0f);
}
} // namespace
