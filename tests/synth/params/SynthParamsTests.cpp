// The 44 global parameters: their order and records, default texts, the
// controller entries, the source texts and the lists they refill.

#include "synth/params/SynthParams.h"
#include "synth/params/Vocabulary.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/ParameterTreeHost.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One row of the reference table, compared field by field with the parameter at the same position
// in the host list. Ranges and defaults are in plain units, such as dB or ms, not in the 0 to 1
// form a host sees.
struct Expected
{
    const char* id;
    const char* name;
    const char* label;
    // The skew follows from the plain value meant to sit at the middle of the control: ln 0.5 / ln
    // ((centre - start) / (end - start)). For portamento with centre 500 that is ln 0.5 / ln (500
    // / 5000) = 0.30103. A skew of 1 is linear, and an interval of 0 means no snapping.
    float start, end, interval, skew;
    float defaultValue;
    bool automatable;
    // The text of a parameter nobody has touched yet, so it pins the default and the formatter
    // together: 32 / 127 = 0.25197 must read "0.25".
    const char* defaultText;
};

// 0.0078125 is a power of two, so a float holds it exactly and multiples of it add no rounding
// error of their own.
constexpr float step = 1.0f / 128.0f;

// The table every host and preset depends on, in host order.
const Expected table[] = {
    { "MASTER level", "Master Level", "", -96, 12, step, 5.8849497f, 0, true, "+0.00 dB" },
    { "MASTER pan", "Master Pan", "", -1, 1, step, 1, 0, true, "0.00" },
    { "MASTER coarse", "Master Coarse", "", -12, 12, 1, 1, 0, true, "0" },
    { "MASTER fine", "Master Fine", "", -50, 50, 1, 1, 0, true, "0" },
    { "bendup", "Bend Up", "", 0, 97, 1, 1, 48, false, "48" },
    { "benddown", "Bend Down", "", 0, 97, 1, 1, 48, false, "48" },
    { "bpm", "Tempo", "bpm", 20, 256, 1, 1, 120, false, "120" },
    { "polyphony", "Polyphony", "", 0, 1, 1, 1, 1, false, "poly" },
    { "midi mode", "MIDI Mode", "", 0, 1, 1, 1, 0, false, "MIDI" },
    { "ribbon octave", "Ribbon Octave", "", 0, 9, 1, 1, 4, false, "4" },
    { "ribbon snap", "Ribbon Snap", "", 0, 1, 1, 1, 1, false, "On" },
    { "ribbon pitch lock", "Ribbon Pitch Lock", "", 0, 1, 1, 1, 0, false, "Off" },
    { "ribbon auto octave", "Ribbon Auto Octave", "", 0, 1, 1, 1, 0, false, "Off" },
    { "ribbon scale", "Ribbon Scale", "", 0, 89, 1, 1, 0, false, "chromatic" },
    { "ribbon root note", "Ribbon Root Note", "", 0, 11, 1, 1, 0, false, "C" },
    { "ribbon base note", "Ribbon Base Note", "", 0, 11, 1, 1, 11, false, "B" },
    { "ribbon speed", "Ribbon Speed", "%", 0, 1, 0, 1, 32.0f / 127.0f, false, "0.25" },
    { "ribbon width", "Ribbon Width", "", 1, 75, 1, 1, 13, false, "13" },
    { "ribbon height", "Ribbon Height", "", 1, 7, 1, 1, 1, false, "1" },
    { "models", "Source Models", "", 1, 4, 1, 1, 1, true, "1" },
    { "model1", "Source A", "", 0, 65535, 1, 1, 0, false, "empty" },
    { "model2", "Source B", "", 0, 65535, 1, 1, 0, false, "empty" },
    { "model3", "Source C", "", 0, 65535, 1, 1, 0, false, "empty" },
    { "model4", "Source D", "", 0, 65535, 1, 1, 0, false, "empty" },
    { "model1_amp", "Source A Level", "", -1, 1, step, 1, 0, true, "0.00" },
    { "model2_amp", "Source B Level", "", -1, 1, step, 1, 0, true, "0.00" },
    { "model3_amp", "Source C Level", "", -1, 1, step, 1, 0, true, "0.00" },
    { "model4_amp", "Source D Level", "", -1, 1, step, 1, 0, true, "0.00" },
    { "model1_solo", "Source A Solo", "", 0, 1, 1, 1, 0, true, "Off" },
    { "model2_solo", "Source B Solo", "", 0, 1, 1, 1, 0, true, "Off" },
    { "model3_solo", "Source C Solo", "", 0, 1, 1, 1, 0, true, "Off" },
    { "model4_solo", "Source D Solo", "", 0, 1, 1, 1, 0, true, "Off" },
    { "portamento", "Porta Time", "ms", 0, 5000, step, 0.30103f, 0, true, "0" },
    { "portamento control", "Portamento", "", 0, 1, 1, 1, 0, true, "Off" },
    { "morph linear", "Morph Linear", "", 0, 3, 1, 1, 1, true, "On" },
    { "vector x", "Vector X", "", 0, 1, 0, 1, 0, true, "0.00" },
    { "vector y", "Vector Y", "", 0, 1, 0, 1, 0, true, "0.00" },
    { "MFX reverb type", "MFX Reverb Type", "", 0, 1, 0, 1, 0, true, "0.00" },
    { "display blobby", "Ribbon Blobby", "", 0, 1, 0, 1, 1, false, "1.00" },
    { "display frets", "Ribbon Frets", "", 0, 1, 1, 1, 1, false, "On" },
    { "display note names", "Ribbon Note Names", "", 0, 1, 1, 1, 1, false, "On" },
    { "display blobby colour", "Ribbon Blobby Colour", "", 0, 1, step, 1, 0.5f, false, "0.50" },
    { "display blobby size", "Ribbon Blobby Size", "", 0, 1, step, 1, 0, false, "0.00" },
    { "loop level", "Loop Level", "", -96, 6, step, 11.433428f, -6, true, "-6.00 dB" },
};

// Every test gets its own object of this class, so values set in one test do not carry over to the
// next. The name lists in the vost namespace are not part of it: they are shared by the whole
// process and keep what the last refresh put there.
class GlobalParameters : public testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the temporary home exists
    // before the parameters are created and goes away after them.
    vost::test::TemporaryHome home;
    vost::test::ParameterTreeHost host;
    // Both maps are filled by initParameters, and the controller test reads them afterwards to see
    // which of the two received an entry.
    vost::MidiControllerMap first, second;
    // Declared last so that it is destroyed first, while the tree and the two maps it was given
    // are still alive.
    std::unique_ptr<vost::SynthParams> params;

    void SetUp() override { build(); }

    // The order matters: the object is constructed on the host's tree, initParameters then adds
    // the parameters and the controller entries, and only after that does the host close the
    // creation phase. Tests can use host.parameter() once this has run.
    void build()
    {
        params = std::make_unique<vost::SynthParams> (host.tree, nullptr, nullptr);
        params->initParameters (first, second);
        host.finishCreation();
    }

    // Only puts a file on disk. The source list does not change until refreshNameLists() is
    // called, so a test adds its files first and refreshes once.
    void addFactorySource (const juce::String& relative)
    {
        home.createFile ("Music/Brisko/Tevarind Vessik/sources/" + relative);
    }
};

TEST_F(GlobalParameters, TableOrderIdsRangesDefaultsAndTexts)
{
    const auto& parameters = host.getParameters();
    // These two checks are fatal because the loop below uses one index for both the parameter list
    // and the table; with unequal sizes it would read past the end of the shorter one.
    ASSERT_EQ (parameters.size(), 44);
    ASSERT_EQ (std::size (table), 44u);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& e = table[i];
        // The host list holds base class pointers, while the range and the conversion to plain
        // units belong to RangedAudioParameter. The null check must stay fatal, as the following
        // lines dereference the result.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        // Adds the parameter id to any failure message in this pass of the loop; without it a
        // failure would not say which of the 44 rows was wrong.
        SCOPED_TRACE (e.id);
        EXPECT_EQ (p->getParameterID(), e.id);
        // The object's own id list must run parallel to the host order, so an index means the same
        // parameter in both.
        EXPECT_EQ (params->getParameterIds()[static_cast<std::size_t> (i)], e.id);
        // The argument is a maximum length; 100 is longer than any name in the table, so nothing
        // is cut off.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, e.start);
        EXPECT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        // The table gives the skews as rounded decimals, hence a tolerance here, while start and
        // end are whole numbers and compare exactly.
        EXPECT_NEAR (range.skew, e.skew, 1.0e-5f);
        EXPECT_FALSE (range.symmetricSkew);
        // getDefaultValue() is normalised, so it is taken back to plain units first. The trip
        // through a skewed range rounds a little, which the tolerance absorbs.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue, 1.0e-4f);
        EXPECT_EQ (p->isAutomatable(), e.automatable);
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText);
    }
}

TEST_F(GlobalParameters, SkewsPutTheirCentresMidway)
{
    // Position 0.5 maps to start + (end - start) * 0.5^(1 / skew). For the master level that is
    // -96 + 108 * 0.8889 = 0 dB, so unity gain lies at mid travel.
    EXPECT_NEAR (host.parameter ("MASTER level").convertFrom0to1 (0.5f), 0.0f, 0.01f);
    EXPECT_NEAR (host.parameter ("portamento").convertFrom0to1 (0.5f), 500.0f, 0.01f);
    EXPECT_NEAR (host.parameter ("loop level").convertFrom0to1 (0.5f), 0.0f, 0.01f);
}

TEST_F(GlobalParameters, TextsOfSetValues)
{
    // The text is rounded to a whole number, not cut: 499.6 must give "500", where cutting would
    // give "499".
    host.setPlainValue ("portamento", 499.6f);
    EXPECT_EQ (host.parameter ("portamento").getCurrentValueAsText(), "500");
    host.setPlainValue ("bpm", 137.0f);
    EXPECT_EQ (host.parameter ("bpm").getCurrentValueAsText(), "137");
    // 89 is the end of the range and also the last index of the 90 scale names, so the two have to
    // change together.
    host.setPlainValue ("ribbon scale", 89.0f);
    EXPECT_EQ (host.parameter ("ribbon scale").getCurrentValueAsText(), "six tone symmetric");

    auto& solo = host.parameter ("model2_solo");
    // getValueForText() returns the normalised value, which convertFrom0to1() turns back into the
    // list index: "On" is item 1.
    EXPECT_EQ (solo.convertFrom0to1 (solo.getValueForText ("On")), 1.0f);
    // The capture has to begin before the lookup, because the message is written while the text is
    // being parsed.
    testing::internal::CaptureStderr();
    // The lookup is case sensitive. "on" matches no item, so a message goes to stderr and the
    // value falls back to 0, the first item.
    const float lower = solo.convertFrom0to1 (solo.getValueForText ("on"));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "value not found 'on'\n");
    EXPECT_EQ (lower, 0.0f);

    // "-INF dB" reads as -100, which the range holds at its start.
    auto& level = host.parameter ("MASTER level");
    EXPECT_NEAR (level.convertFrom0to1 (level.getValueForText ("-INF dB")), -96.0f, 1.0e-3f);
}

TEST_F(GlobalParameters, VectorControllersMapToTheMorphPosition)
{
    EXPECT_EQ (first.getParameterId (113), "vector x");
    EXPECT_EQ (first.getParameterId (114), "vector y");
    // Controllers 113 and 114 belong to the first map only; a map without an entry answers with an
    // empty id.
    EXPECT_TRUE (second.getParameterId (113).isEmpty());
    EXPECT_TRUE (second.getParameterId (114).isEmpty());

    // What the instrument does with controller value v: the normalised v / 127.
    auto& y = host.parameter (first.getParameterId (114));
    y.setValueNotifyingHost (127.0f / 127.0f);
    EXPECT_FLOAT_EQ (host.getPlainValue ("vector y"), 1.0f);
    // 64 / 127 = 0.5039 has to arrive unchanged, which is why the range has interval 0. With a
    // step of 1/128 it would snap to 65 / 128 = 0.5078.
    y.setValueNotifyingHost (64.0f / 127.0f);
    EXPECT_FLOAT_EQ (host.getPlainValue ("vector y"), 64.0f / 127.0f);
}

TEST_F(GlobalParameters, ReverbTypeFollowsItsParameter)
{
    EXPECT_EQ (params->reverbType.load(), 0.0);
    host.setPlainValue ("MFX reverb type", 0.75f);
    // 0.75 is exact in both float and double, so widening the parameter's value adds no difference
    // here.
    EXPECT_DOUBLE_EQ (params->reverbType.load(), 0.75);

    // After destruction no change reaches the object.
    params.reset();
    // The host and its tree are still alive here, so a listener left registered would be called on
    // a destroyed object. There is no expectation to fail: the step passes by completing.
    host.setPlainValue ("MFX reverb type", 0.25f);
}

TEST_F(GlobalParameters, ScaleNamesAreFilledOnceAndNotDoubled)
{
    ASSERT_EQ (vost::ribbonScaleNames.size(), 90u);
    EXPECT_EQ (vost::ribbonScaleNames.item (0), "chromatic");
    EXPECT_EQ (vost::ribbonScaleNames.item (89), "six tone symmetric");

    vost::refreshNameLists();
    // The list is shared by the process, so a refresh has to replace its contents. Appending would
    // give 180 names here and move nothing into view as an error until an index ran past 89.
    EXPECT_EQ (vost::ribbonScaleNames.size(), 90u);
}

TEST(RibbonScaleNames, TheNinetyNamesInTableOrder)
{
    vost::test::TemporaryHome home;
    // No fixture is used, so the test fills the list itself and does not rely on another test
    // having run before it.
    vost::refreshNameLists();
    // The position of a name is the value the "ribbon scale" parameter holds, so inserting or
    // reordering names would change the scale that a stored value selects.
    const std::vector<std::string> expected {
        "chromatic", "lydian", "major", "mixolydian", "dorian", "aeolian", "phrygian", "locrian", "melodic minor",
        "melodic minor second mode", "lydian augmented", "lydian dominant", "melodic minor fifth mode", "locrian #2",
        "locrian major", "altered", "major pentatonic", "lydian pentatonic", "mixolydian pentatonic",
        "locrian pentatonic", "minor pentatonic", "minor six pentatonic", "minor hexatonic", "flat three pentatonic",
        "flat six pentatonic", "major flat two pentatonic", "whole tone pentatonic", "ionian pentatonic",
        "lydian #5 pentatonic", "lydian dominant pentatonic", "minor #7 pentatonic", "super locrian pentatonic",
        "in-sen", "iwato", "hirajoshi", "kumoijoshi", "pelog", "vietnamese 1", "vietnamese 2", "prometheus",
        "prometheus neopolitan", "ritusen", "scriabin", "piongio", "major blues", "minor blues", "composite blues",
        "augmented", "augmented heptatonic", "dorian #4", "lydian diminished", "whole tone", "leading whole tone",
        "harmonic minor", "lydian minor", "neopolitan", "neopolitan minor", "neopolitan major",
        "neopolitan major pentatonic", "romanian minor", "double harmonic lydian", "diminished", "harmonic major",
        "double harmonic major", "egyptian", "hungarian minor", "hungarian major", "oriental", "spanish",
        "spanish heptatonic", "flamenco", "balinese", "todi raga", "malkos raga", "kafi raga", "purvi raga",
        "persian", "bebop", "bebop dominant", "bebop minor", "bebop major", "bebop locrian", "minor bebop",
        "mystery #1", "enigmatic", "minor six diminished", "ionian augmented", "lydian #9", "ichikosucho",
        "six tone symmetric"
    };
    // snapshot() yields a pointer to the whole list; comparing the vectors checks count, order and
    // spelling in one go.
    EXPECT_EQ (*vost::ribbonScaleNames.snapshot(), expected);
}

TEST(SourceModelNames, FollowTheSourceFilesAndTheirOrder)
{
    vost::test::TemporaryHome home;
    const juce::String factory = "Music/Brisko/Tevarind Vessik/sources/";
    home.createFile (factory + "Synth/Saw Lead.tvset");
    home.createFile (factory + "Synth/Sine.tvset");
    // This file lies directly in the sources folder, so its text begins with "/sources". Only the
    // last extension is dropped: "Pad 1.5.tvset" becomes "Pad 1.5", keeping the earlier dot.
    home.createFile ("Documents/Brisko/Tevarind Vessik/sources/Pad 1.5.tvset");
    vost::refreshNameLists();
    EXPECT_EQ (*vost::sourceModelNames.snapshot(),
               (std::vector<std::string> { "/Synth/Saw Lead", "/Synth/Sine", "/sources/Pad 1.5" }));

    // A new source takes its sorted place; every index after it grows by one.
    home.createFile (factory + "Synth/Pluck.tvset");
    // "Pluck" sorts before "Saw Lead", so Saw Lead moves from index 0 to 1 and Sine from 1 to 2.
    // An index kept from before the refresh then names a different source.
    vost::refreshNameLists();
    EXPECT_EQ (*vost::sourceModelNames.snapshot(),
               (std::vector<std::string> { "/Synth/Pluck", "/Synth/Saw Lead", "/Synth/Sine", "/sources/Pad 1.5" }));

    home.folder.getChildFile ("Music").deleteRecursively();
    home.folder.getChildFile ("Documents").deleteRecursively();
    // With both folders gone the refresh must empty the list and not keep the old names. It also
    // leaves the shared list empty for tests that run later.
    vost::refreshNameLists();
    EXPECT_EQ (vost::sourceModelNames.size(), 0u);
}

TEST_F(GlobalParameters, SourceParametersShowTheSourceTexts)
{
    // With no sources in the list there is no item to show for index 0, and the text is "empty".
    EXPECT_EQ (host.parameter ("model1").getCurrentValueAsText(), "empty");

    addFactorySource ("Synth/Saw Lead.tvset");
    addFactorySource ("Synth/Sine.tvset");
    vost::refreshNameLists();

    // Indices start at 0 in sorted order: 0 is Saw Lead, 1 is Sine.
    host.setPlainValue ("model1", 1.0f);
    EXPECT_EQ (host.parameter ("model1").getCurrentValueAsText(), "/Synth/Sine");
    host.setPlainValue ("model3", 5000.0f); // beyond the list: the last source
    EXPECT_EQ (host.parameter ("model3").getCurrentValueAsText(), "/Synth/Sine");
    auto& model4 = host.parameter ("model4");
    // Reading a text goes the other way, from the source text to its index in the current list.
    EXPECT_EQ (model4.convertFrom0to1 (model4.getValueForText ("/Synth/Saw Lead")), 0.0f);
}
} // namespace
