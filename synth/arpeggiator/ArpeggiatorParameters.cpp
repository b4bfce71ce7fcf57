// The arpeggiator's 122 "ARP" parameters: ids, creation, and the hand-over
// of their changes to the audio thread.

#include "synth/arpeggiator/Arpeggiator.h"

#include "synth/params/ParameterConvention.h"
#include "synth/params/Vocabulary.h"

#include <algorithm>

namespace vost
{

namespace
{
// Builds the parameter ids, creates the parameters in the tree and carries their changes from
// whichever thread reports them into the engine's own settings. A parameter's position in
// parameterIds is its index everywhere: in the name tables, the incoming values, the changed bits
// and the decoding in applyParameter. parameterChanged stores a value and marks its bit;
// applyParameterChanges later collects the marked indices, converts the values and rebuilds the
// tick table at most once. init_parameters sends the starting values through the same path, so
// start-up and later changes share one conversion.
const juce::String ownerPrefix { "ARP" };

// The ten global parameters in creation order: id suffix, display-name
// suffix. Ids and names are the prefix followed directly by the suffix.
struct GlobalName
{
    const char* id;
    const char* name;
};

// The order must match GlobalParameter, because the enum value indexes this table as well as
// parameterIds.
constexpr GlobalName globalNames[Arpeggiator::numGlobalParameters] = {
    { " enabled", " Enable" },   { " direction", " Direction" }, { " octave", " Octave" },
    { " division", " Division" }, { " latch", " Latch" },         { " swing", " Swing" },
    { " length", " Length" },     { " track", " Track" },         { " ratchet", " Ratchet" },
    { " chance", " Chance" },
};

// Lane ids (and display names) are the text followed by the step number, in
// the order the lanes are created for each step.
constexpr const char* laneNames[Arpeggiator::numLanes] = {
    "ARP State ", "ARP Velocity ", "ARP Pitch ", "ARP CC1 ", "ARP CC2 ", "ARP Duration ", "ARP Expr ",
};

// Snapping interval of the continuous parameters.
constexpr float fineInterval = 0.0078125f;

// A skew of 1 keeps the mapping between normalised and plain values linear.
juce::NormalisableRange<float> linearRange (float start, float end, float interval)
{
    return { start, end, interval, 1.0f };
}

// A 0 .. 1 value as a 7-bit MIDI value, truncated.
std::uint8_t sevenBitValue (float value)
{
    // Limiting before the cast keeps an out-of-range value from wrapping in eight bits. For
    // example 0.5 gives 63.5 and is stored as 63, and 1.0 gives 127.
    return static_cast<std::uint8_t> (std::clamp (value * 127.0f, 0.0f, 127.0f));
}

// Turns a plain choice value into an index that exists in arpDivisionNames: below 0 becomes 0,
// above the last entry becomes the last entry, and a fraction is dropped. Shared by the global
// division and the duration lanes.
std::uint8_t divisionIndexOf (float value)
{
    return static_cast<std::uint8_t> (std::clamp (value, 0.0f, static_cast<float> (arpDivisionNames.size() - 1)));
}
} // namespace

// Must run before init_parameters and parameterChanged, which both find parameters through these
// ids.
void Arpeggiator::buildParameterIds()
{
    for (int i = 0; i < numGlobalParameters; ++i)
        parameterIds[(std::size_t) i] = ownerPrefix + globalNames[i].id;

    // Step numbers in the ids count from 0, so the first step's state lane is "ARP State 0" and
    // the last step's is "ARP State 15".
    for (int step = 0; step < maximumSteps; ++step)
        for (int lane = 0; lane < numLanes; ++lane)
            parameterIds[(std::size_t) parameterIndexOf (step, static_cast<Lane> (lane))] = laneNames[lane] + juce::String (step);
}

void Arpeggiator::init_parameters (juce::AudioProcessorValueTreeState* treeToUse)
{
    tree = treeToUse;

    // This one id stands for the whole set: if it exists, nothing is created, but the engine is
    // still synchronised and the listeners are still added below.
    if (tree->getParameter (parameterIds[directionParameter]) == nullptr)
    {
        const auto global = [this] (GlobalParameter parameter, const char* label, juce::NormalisableRange<float> range,
                                    float defaultValue, ValueTextConversion conversion)
        {
            const int index = parameterIndexOf (parameter);
            createParameter (*tree, { parameterIds[(std::size_t) index], ownerPrefix + globalNames[index].name, label,
                                      range, defaultValue, std::move (conversion), false, true });
        };

        global (enabledParameter, "", choiceRange (offOnNames), 0.0f, choiceConversion (offOnNames));
        global (directionParameter, "", choiceRange (arpDirectionNames), 0.0f, choiceConversion (arpDirectionNames));
        global (octaveParameter, "", choiceRange (arpOctaveNames), 0.0f, choiceConversion (arpOctaveNames));
        global (divisionParameter, "", choiceRange (arpDivisionNames), 9.0f, choiceConversion (arpDivisionNames));
        global (latchParameter, "", choiceRange (arpLatchNames), 0.0f, choiceConversion (arpLatchNames));
        global (swingParameter, "%", linearRange (0.0f, 1.0f, fineInterval), 0.0f, twoDecimalsConversion());
        // 17 is kept so stored normalised values keep their meaning; the engine plays at most 16 steps.
        global (lengthParameter, "", linearRange (1.0f, 17.0f, 1.0f), 16.0f, plainNumberConversion());
        global (trackParameter, "", linearRange (0.0f, 65535.0f, 1.0f), 1.0f, plainNumberConversion());
        global (ratchetParameter, "", choiceRange (arpRatchetNames), 0.0f, choiceConversion (arpRatchetNames));
        global (chanceParameter, "%", linearRange (0.0f, 1.0f, fineInterval), 0.0f, twoDecimalsConversion());

        for (int step = 0; step < maximumSteps; ++step)
        {
            const auto lane = [this, step] (Lane laneIndex, const char* label, juce::NormalisableRange<float> range,
                                            float defaultValue, ValueTextConversion conversion)
            {
                const auto& id = parameterIds[(std::size_t) parameterIndexOf (step, laneIndex)];
                const bool meta = laneIndex != stateLane;
                createParameter (*tree, { id, id, label, range, defaultValue, std::move (conversion), meta, false });
            };

            lane (stateLane, "", choiceRange (offOnNames), 1.0f, choiceConversion (offOnNames));
            lane (velocityLane, "%", linearRange (0.0f, 1.0f, fineInterval), 0.5f, twoDecimalsConversion());
            lane (pitchLane, "%", linearRange (-48.0f, 48.0f, fineInterval), 0.0f, twoDecimalsConversion());
            lane (cc1Lane, "%", linearRange (0.0f, 1.0f, fineInterval), 0.0f, twoDecimalsConversion());
            lane (cc2Lane, "%", linearRange (0.0f, 1.0f, fineInterval), 0.0f, twoDecimalsConversion());
            lane (durationLane, "", choiceRange (arpDivisionNames), 0.5f, choiceConversion (arpDivisionNames));
            lane (exprLane, "%", linearRange (0.0f, 1.0f, fineInterval), 0.5f, twoDecimalsConversion());
        }
    }

    // The engine starts from the values the parameters actually hold, so a
    // later state restore, which only reports values that differ, leaves no
    // setting behind.
    for (int index = 0; index < numParameters; ++index)
        if (const auto* value = tree->getRawParameterValue (parameterIds[(std::size_t) index]))
            parameterChanged (parameterIds[(std::size_t) index], value->load());
    // Applied here directly, so the settings and the tick table are ready before the first block
    // instead of waiting for it.
    applyParameterChanges();

    for (const auto& id : parameterIds)
        tree->addParameterListener (id, this);
}

void Arpeggiator::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The id's position in the array is the parameter's index, so ids that are not in it end here
    // without touching any state.
    const auto found = std::find (parameterIds.begin(), parameterIds.end(), parameterID);
    if (found == parameterIds.end())
        return;

    const auto index = static_cast<std::size_t> (found - parameterIds.begin());
    // The value is stored before its bit is set. The release on the bit pairs with the acquire in
    // applyParameterChanges, so a reader that sees the bit reads this value or a newer one.
    // Several changes before the next block collapse into the latest value. Index 69, for example,
    // is bit 5 of word 1.
    incomingValues[index].store (newValue, std::memory_order_relaxed);
    changedParameters[index / 64].fetch_or (std::uint64_t { 1 } << (index % 64), std::memory_order_release);
}

// Applies changes in ascending index order, not in order of arrival. "ARP enabled" therefore comes
// before "ARP latch", whose handling reads the enabled flag.
void Arpeggiator::applyParameterChanges()
{
    bool rebuild = false;

    for (std::size_t word = 0; word < changedParameters.size(); ++word)
    {
        // Reads and clears the word in one atomic step. A bit set after this point stays for the
        // next call, so a change that arrives during the loop is not lost.
        auto changed = changedParameters[word].exchange (0, std::memory_order_acquire);
        while (changed != 0)
        {
            const int bit = __builtin_ctzll (changed);
            // Clears the lowest set bit, the one just found: binary 1010 gives bit 1 and leaves
            // 1000.
            changed &= changed - 1;
            const int index = static_cast<int> (word * 64) + bit;
            // applyParameter stands on the left of the || so that it runs for every changed
            // parameter; with the operands swapped, the first rebuild request would skip the ones
            // after it.
            rebuild = applyParameter (index, incomingValues[(std::size_t) index].load (std::memory_order_relaxed)) || rebuild;
        }
    }

    // Done after the loop so the table is built from the complete new settings, for instance when
    // length and division change together.
    if (rebuild)
        rebuildTickTable (division);
}

// Converts one plain value into engine state and returns whether the tick table depends on a
// rebuild for it.
bool Arpeggiator::applyParameter (int index, float value)
{
    if (index >= numGlobalParameters)
    {
        // Reverses parameterIndexOf: index 69 leaves 59 after the ten global parameters, and 59 /
        // 7 is step 8 with remainder 3, its cc1 lane.
        const int laneIndex = index - numGlobalParameters;
        return applyLane (laneIndex / numLanes, static_cast<Lane> (laneIndex % numLanes), value);
    }

    switch (static_cast<GlobalParameter> (index))
    {
        case enabledParameter:
            // Even a repeated "on" drops the held notes and stops the voices.
            enabled = value >= 0.5f;
            heldNotes.clear();
            // Only a request, so changes of enable and latch in one block lead to a single voice
            // reset, carried out by processMidi.
            voiceResetRequested = true;
            return false;

        case directionParameter:
            // Choice indices start at 0 and mode codes at 1, so 0 becomes Up and 5 becomes Chord.
            // Code 0 cannot come back once a value has been applied.
            modeCode = static_cast<std::uint8_t> (std::clamp (static_cast<int> (value + 1.0), int { upMode }, int { chordMode }));
            // A run in progress turns at once; Up/Down keeps the way it is going.
            if (walkDirection != 0 && modeCode != upDownMode)
                walkDirection = modeCode == downMode ? -1 : 1;
            break;

        case octaveParameter:
            // The choice index is limited first and then raised by one, so index 0 plays one
            // octave.
            octaveCount = std::clamp (static_cast<int> (value), 0, static_cast<int> (arpOctaveNames.size()) - 1) + 1;
            break;

        case divisionParameter:
            division = divisionIndexOf (value);
            break;

        case latchParameter:
            latched = value > 0.0f;
            if (! latched)
            {
                heldNotes.clear();
                // Turning latch off while the arpeggiator is disabled leaves sounding voices
                // alone; a request already made is kept.
                voiceResetRequested = voiceResetRequested || enabled;
            }
            return false;

        case swingParameter:
        case trackParameter:
            // Swing and track are kept by the parameters only; the engine
            // plays neither, but a change still rebuilds the table.
            break;

        case lengthParameter:
            // The parameter reaches 17, but 16 steps is the limit: 16 * 96 = 1536 ticks, exactly
            // the size of the tick table.
            length = std::clamp (static_cast<int> (value), 1, maximumSteps);
            loopTicks = length * ticksPerBeat;
            break;

        case ratchetParameter:
            // Index 0 ("0") gives no ratchets, index k gives k + 1 hits.
            ratchetCount = value > 0.0f ? std::clamp (static_cast<int> (value + 1.0f), 2, static_cast<int> (arpRatchetNames.size())) : 0;
            break;

        case chanceParameter:
            chance = value;
            break;
    }

    return true;
}

bool Arpeggiator::applyLane (int step, Lane lane, float value)
{
    auto& record = steps[(std::size_t) step];

    switch (lane)
    {
        case stateLane:    record.state = value >= 0.5f ? 1 : 0; break;
        case velocityLane: record.velocity = sevenBitValue (value); break;
        case pitchLane:    record.pitch = static_cast<std::int8_t> (std::clamp (static_cast<int> (value + 0.5f), -48, 48)); break;
        case cc1Lane:      record.cc1 = sevenBitValue (value); break;
        case cc2Lane:      record.cc2 = sevenBitValue (value); break;
        case exprLane:     record.expr = sevenBitValue (value); break;
        // The one lane that asks for a rebuild, since the table marks where notes end and that
        // depends on the step's duration.
        case durationLane: record.duration = divisionIndexOf (value); return true;
    }

    return false;
}

} // namespace vost
