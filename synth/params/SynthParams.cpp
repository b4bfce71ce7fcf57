#include "synth/params/SynthParams.h"

#include "synth/params/ParameterConvention.h"
#include "synth/params/Vocabulary.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vost
{

namespace
{
constexpr float fineStep = 1.0f / 128.0f;   // interval of the continuous knobs
constexpr float masterLevelSkew = 5.8849497f; // ln 0.5 / ln (96 / 108): 0 dB mid-travel
constexpr int vectorXController = 113;
constexpr int vectorYController = 114;

struct GlobalParameter
{
    ParameterSpec spec;
    std::optional<float> initialValue; // applied by initParameters; none: no action
};

juce::NormalisableRange<float> steps (float start, float end)
{
    return { start, end, 1.0f, 1.0f };
}

juce::NormalisableRange<float> continuous (float start, float end, float interval, float skew = 1.0f)
{
    return { start, end, interval, skew };
}

// The table, in creation order (the host's order). Built when
// initParameters runs, so the choice ranges take the lists' current sizes.
std::vector<GlobalParameter> globalParameterTable()
{
    const bool automatable = true;
    const bool fixed = false; // not automatable
    const auto choiceOf = [] (const auto& list) { return choiceConversion (list); };
    const float ribbonSpeedDefault = 32.0f / 127.0f;

    const auto entry = [] (const char* id, const char* name, const char* label, juce::NormalisableRange<float> range,
                           float defaultValue, ValueTextConversion conversion, bool isAutomatable,
                           std::optional<float> initial) {
        return GlobalParameter { ParameterSpec { id, name, label, range, defaultValue, std::move (conversion), false, isAutomatable },
                                 initial };
    };

    return {
        entry ("MASTER level", "Master Level", "", continuous (-96.0f, 12.0f, fineStep, masterLevelSkew), 0.0f, decibelConversion(), automatable, 0.0f),
        entry ("MASTER pan", "Master Pan", "", continuous (-1.0f, 1.0f, fineStep), 0.0f, twoDecimalsConversion(), automatable, 0.0f),
        entry ("MASTER coarse", "Master Coarse", "", steps (-12.0f, 12.0f), 0.0f, plainNumberConversion(), automatable, 0.0f),
        entry ("MASTER fine", "Master Fine", "", steps (-50.0f, 50.0f), 0.0f, plainNumberConversion(), automatable, 0.0f),
        entry ("bendup", "Bend Up", "", steps (0.0f, 97.0f), 48.0f, plainNumberConversion(), fixed, 48.0f),
        entry ("benddown", "Bend Down", "", steps (0.0f, 97.0f), 48.0f, plainNumberConversion(), fixed, 48.0f),
        entry ("bpm", "Tempo", "bpm", steps (20.0f, 256.0f), 120.0f, wholeNumberTruncatedConversion(), fixed, 120.0f),
        // Applied with 2 at start: poly like 1, without the side effect of exactly 1.
        entry ("polyphony", "Polyphony", "", choiceRange (polyphonyNames), 1.0f, choiceOf (polyphonyNames), fixed, 2.0f),
        entry ("midi mode", "MIDI Mode", "", choiceRange (midiModeNames), 0.0f, choiceOf (midiModeNames), fixed, 0.0f),
        entry ("ribbon octave", "Ribbon Octave", "", steps (0.0f, 9.0f), 4.0f, plainNumberConversion(), fixed, 4.0f),
        entry ("ribbon snap", "Ribbon Snap", "", choiceRange (offOnNames), 1.0f, choiceOf (offOnNames), fixed, 1.0f),
        entry ("ribbon pitch lock", "Ribbon Pitch Lock", "", choiceRange (offOnNames), 0.0f, choiceOf (offOnNames), fixed, 0.0f),
        entry ("ribbon auto octave", "Ribbon Auto Octave", "", choiceRange (offOnNames), 0.0f, choiceOf (offOnNames), fixed, 0.0f),
        entry ("ribbon scale", "Ribbon Scale", "", choiceRange (ribbonScaleNames), 0.0f, choiceOf (ribbonScaleNames), fixed, 0.0f),
        entry ("ribbon root note", "Ribbon Root Note", "", choiceRange (noteNames), 0.0f, choiceOf (noteNames), fixed, 0.0f),
        entry ("ribbon base note", "Ribbon Base Note", "", choiceRange (noteNames), 11.0f, choiceOf (noteNames), fixed, 11.0f),
        entry ("ribbon speed", "Ribbon Speed", "%", continuous (0.0f, 1.0f, 0.0f), ribbonSpeedDefault, twoDecimalsConversion(), fixed, ribbonSpeedDefault),
        entry ("ribbon width", "Ribbon Width", "", steps (1.0f, 75.0f), 13.0f, plainNumberConversion(), fixed, 13.0f),
        entry ("ribbon height", "Ribbon Height", "", steps (1.0f, 7.0f), 1.0f, plainNumberConversion(), fixed, 1.0f),
        entry ("models", "Source Models", "", steps (1.0f, 4.0f), 1.0f, plainNumberConversion(), automatable, 1.0f),
        // Source indices into the list of all sources: the range never follows
        // the list's size; the texts are the list's.
        entry ("model1", "Source A", "", steps (0.0f, 65535.0f), 0.0f, choiceOf (sourceModelNames), fixed, 0.0f),
        entry ("model2", "Source B", "", steps (0.0f, 65535.0f), 0.0f, choiceOf (sourceModelNames), fixed, 0.0f),
        entry ("model3", "Source C", "", steps (0.0f, 65535.0f), 0.0f, choiceOf (sourceModelNames), fixed, 0.0f),
        entry ("model4", "Source D", "", steps (0.0f, 65535.0f), 0.0f, choiceOf (sourceModelNames), fixed, 0.0f),
        entry ("model1_amp", "Source A Level", "", continuous (-1.0f, 1.0f, fineStep), 0.0f, twoDecimalsConversion(), automatable, 0.0f),
        entry ("model2_amp", "Source B Level", "", continuous (-1.0f, 1.0f, fineStep), 0.0f, twoDecimalsConversion(), automatable, 0.0f),
        entry ("model3_amp", "Source C Level", "", continuous (-1.0f, 1.0f, fineStep), 0.0f, twoDecimalsConversion(), automatable, 0.0f),
        entry ("model4_amp", "Source D Level", "", continuous (-1.0f, 1.0f, fineStep), 0.0f, twoDecimalsConversion(), automatable, 0.0f),
        entry ("model1_solo", "Source A Solo", "", choiceRange (offOnNames), 0.0f, choiceOf (offOnNames), automatable, 0.0f),
        entry ("model2_solo", "Source B Solo", "", choiceRange (offOnNames), 0.0f, choiceOf (offOnNames), automatable, 0.0f),
        entry ("model3_solo", "Source C Solo", "", choiceRange (offOnNames), 0.0f, choiceOf (offOnNames), automatable, 0.0f),
        entry ("model4_solo", "Source D Solo", "", choiceRange (offOnNames), 0.0f, choiceOf (offOnNames), automatable, 0.0f),
        entry ("portamento", "Porta Time", "ms", continuous (0.0f, 5000.0f, fineStep, skewForCentre (0.0f, 5000.0f, 500.0f)), 0.0f, wholeNumberRoundedConversion(), automatable, 0.0f),
        entry ("portamento control", "Portamento", "", choiceRange (offOnNames), 0.0f, choiceOf (offOnNames), automatable, 0.0f),
        entry ("morph linear", "Morph Linear", "", choiceRange (morphModeNames), 1.0f, choiceOf (morphModeNames), automatable, 1.0f),
        entry ("vector x", "Vector X", "", continuous (0.0f, 1.0f, 0.0f), 0.0f, twoDecimalsConversion(), automatable, 0.0f),
        entry ("vector y", "Vector Y", "", continuous (0.0f, 1.0f, 0.0f), 0.0f, twoDecimalsConversion(), automatable, 0.0f),
        entry ("MFX reverb type", "MFX Reverb Type", "", continuous (0.0f, 1.0f, 0.0f), 0.0f, twoDecimalsConversion(), automatable, 0.0f),
        entry ("display blobby", "Ribbon Blobby", "", continuous (0.0f, 1.0f, 0.0f), 1.0f, twoDecimalsConversion(), fixed, 1.0f),
        entry ("display frets", "Ribbon Frets", "", choiceRange (offOnNames), 1.0f, choiceOf (offOnNames), fixed, 1.0f),
        entry ("display note names", "Ribbon Note Names", "", choiceRange (offOnNames), 1.0f, choiceOf (offOnNames), fixed, 1.0f),
        entry ("display blobby colour", "Ribbon Blobby Colour", "", continuous (0.0f, 1.0f, fineStep), 0.5f, twoDecimalsConversion(), fixed, std::nullopt),
        entry ("display blobby size", "Ribbon Blobby Size", "", continuous (0.0f, 1.0f, fineStep), 0.0f, twoDecimalsConversion(), fixed, std::nullopt),
        entry ("loop level", "Loop Level", "", continuous (-96.0f, 6.0f, fineStep, skewForCentre (-96.0f, 6.0f, 0.0f)), -6.0f, decibelConversion(), automatable, -6.0f),
    };
}

// Positions in the table of the ids the handler acts on here.
constexpr std::size_t reverbTypeIndex = 37;
} // namespace

SynthParams::SynthParams (juce::AudioProcessorValueTreeState& treeToUse, Synth* synthToUse, SynthInstrument* instrumentToUse)
    : tree (treeToUse), synth (synthToUse), instrument (instrumentToUse)
{
    refreshNameLists();
}

SynthParams::~SynthParams()
{
    if (listening)
        for (const auto& id : ids)
            tree.removeParameterListener (id, this);
}

void SynthParams::initParameters (MidiControllerMap& first, MidiControllerMap&)
{
    const auto table = globalParameterTable();
    jassert (table.size() == ids.size());
    jassert (juce::String (table[reverbTypeIndex].spec.id) == "MFX reverb type");

    for (std::size_t i = 0; i < table.size(); ++i)
    {
        ids[i] = table[i].spec.id;
        createParameter (tree, table[i].spec);
        if (ids[i] == "vector x")
            first.add (vectorXController, ids[i]);
        else if (ids[i] == "vector y")
            first.add (vectorYController, ids[i]);
    }

    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].initialValue.has_value())
            parameterChanged (ids[i], *table[i].initialValue);

    for (const auto& id : ids)
        tree.addParameterListener (id, this);
    listening = true;
}

void SynthParams::parameterChanged (const juce::String& parameterId, float newValue)
{
    const auto match = std::find (ids.begin(), ids.end(), parameterId);
    if (match == ids.end())
        return;

    // The reactions of the synth, the instrument, the engine and the loop
    // player to the other ids arrive with the synth object.
    if (static_cast<std::size_t> (match - ids.begin()) == reverbTypeIndex)
        reverbType.store (static_cast<double> (newValue), std::memory_order_relaxed);
}

} // namespace vost
