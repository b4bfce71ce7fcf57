/*
 * Declares the global parameters in one table and turns their changes into calls on the synth, the
 * engine and the processor. The table's row order ties everything together: initParameters copies
 * the ids in that order, and parameterChanged turns an id's place back into a row to pick the
 * target. Work that has to wait for the message thread is left in atomics, a value first and then
 * its flag, and applyPendingChanges takes it out again. The source indices are kept apart from the
 * parameters, so that a layout change can set the four sources again. The name lists must be
 * filled before the table is built, and the ids before the handler is first called.
 */
#include "synth/params/SynthParams.h"

#include "content/PresetManager.h"
#include "synth/Synth.h"
#include "synth/SynthInstrument.h"
#include "synth/params/ParameterConvention.h"
#include "synth/params/Vocabulary.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vost
{

namespace
{
// A power of two, so the knob positions are exact in binary floating point. The master level, for
// example, has 108 * 128 = 13824 steps.
constexpr float fineStep = 1.0f / 128.0f;   // interval of the continuous knobs
// The range raises the travelled proportion to this power: 0 dB lies 96 / 108 = 0.889 of the way
// up, and 0.889 to the power 5.885 is 0.5.
constexpr float masterLevelSkew = 5.8849497f; // ln 0.5 / ln (96 / 108): 0 dB mid-travel
constexpr int vectorXController = 113;
constexpr int vectorYController = 114;

// Keeps the value the parameter shows (the default in spec) apart from the value sent to the
// handler at start. The two differ for "polyphony", which shows 1 but is applied as 2.
struct GlobalParameter
{
    ParameterSpec spec;
    std::optional<float> initialValue; // applied by initParameters; none: no action
};

// An interval of 1 snaps to whole numbers from start, and a skew of 1 keeps the travel linear.
juce::NormalisableRange<float> steps (float start, float end)
{
    return { start, end, 1.0f, 1.0f };
}

// An interval of 0 turns snapping off in NormalisableRange, as "vector x" and "ribbon speed" need;
// fineStep gives 128 steps per unit.
juce::NormalisableRange<float> continuous (float start, float end, float interval, float skew = 1.0f)
{
    return { start, end, interval, skew };
}

// The table, in creation order (the host's order). Built when
// initParameters runs, so the choice ranges take the lists' current sizes.
std::vector<GlobalParameter> globalParameterTable()
{
    const bool automatable = true;
    // Hides the parameter from host automation; the editor and presets can still change its value.
    const bool fixed = false; // not automatable
    const auto choiceOf = [] (const auto& list) { return choiceConversion (list); };
    const float ribbonSpeedDefault = 32.0f / 127.0f;
    // Read once, so that the four source rows share the same index, as default and as initial
    // value. A float holds whole numbers up to 65535 exactly, so the index survives the way
    // through the parameter.
    const float defaultSource = float (PresetManager::getDefaultSourceIndex());

    // Keeps a row to one line and fills the one spec field that is false in the whole table. The
    // arguments follow the order id, name, label, range, default, text conversion, automatable,
    // initial value.
    const auto entry = [] (const char* id, const char* name, const char* label, juce::NormalisableRange<float> range,
                           float defaultValue, ValueTextConversion conversion, bool isAutomatable,
                           std::optional<float> initial) {
        return GlobalParameter { ParameterSpec { id, name, label, range, defaultValue, std::move (conversion), false, isAutomatable },
                                 initial };
    };

    // A row's place here must equal its place in row::Position, because the handler finds its
    // target by position. Inserting, removing or moving a row therefore means the same edit in the
    // enum, and in numParameters when the count changes; it also changes the order the host sees.
    // The braced list copies its elements into the vector, so GlobalParameter has to stay
    // copyable.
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
        // the list's size; the texts are the list's. They start at the default
        // source ("/Synth/Sine"), wherever it stands in the list.
        entry ("model1", "Source A", "", steps (0.0f, 65535.0f), defaultSource, choiceOf (sourceModelNames), fixed, defaultSource),
        entry ("model2", "Source B", "", steps (0.0f, 65535.0f), defaultSource, choiceOf (sourceModelNames), fixed, defaultSource),
        entry ("model3", "Source C", "", steps (0.0f, 65535.0f), defaultSource, choiceOf (sourceModelNames), fixed, defaultSource),
        entry ("model4", "Source D", "", steps (0.0f, 65535.0f), defaultSource, choiceOf (sourceModelNames), fixed, defaultSource),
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

// Rows of the table, which is the host's order.
namespace row
{
// An unscoped enum, so that rows serve as array indices and can be subtracted. The handler relies
// on model1 to model4, the four levels and the four solo switches each being an unbroken run:
// "model3" is row 22 and model1 row 20, which makes it slot 22 - 20 + 1 = 3.
enum Position : int
{
    masterLevel, masterPan, masterCoarse, masterFine, bendUp, bendDown, bpm, polyphony, midiMode,
    ribbonOctave, ribbonSnap, ribbonPitchLock, ribbonAutoOctave, ribbonScale, ribbonRootNote, ribbonBaseNote,
    ribbonSpeed, ribbonWidth, ribbonHeight, models, model1, model2, model3, model4,
    model1Amp, model2Amp, model3Amp, model4Amp, model1Solo, model2Solo, model3Solo, model4Solo,
    portamento, portamentoControl, morphLinear, vectorX, vectorY, reverbType,
    displayBlobby, displayFrets, displayNoteNames, displayBlobbyColour, displayBlobbySize, loopLevel,
    count
};
}
// Catches a row added to the enum without a change of numParameters. Two swapped rows pass this
// check.
static_assert (row::count == SynthParams::numParameters);

// The engine's text for source file: the name of its folder, "/", and its
// file name ("Synth/Sine.tvset", "sources/My Pad.tvset"), every backslash
// turned into "/"; empty for an empty path.
std::string enginePathOf (const juce::String& fullPath)
{
    // The split is at "/" alone, and a leading slash yields an empty first piece:
    // "/a/Synth/Sine.tvset" becomes "", "a", "Synth", "Sine.tvset", of which the last two are
    // returned.
    const auto pieces = juce::StringArray::fromTokens (fullPath, "/", "");
    // Fewer than three pieces means that no folder name stands between two slashes: "/Sine.tvset"
    // has two pieces and gives an empty result, as does an empty path with none.
    if (pieces.size() < 3)
        return {};
    return (pieces[pieces.size() - 2] + "/" + pieces[pieces.size() - 1]).replaceCharacter ('\\', '/').toStdString();
}
} // namespace

SynthParams::SynthParams (juce::AudioProcessorValueTreeState& treeToUse, Synth* synthToUse, SynthInstrument* instrumentToUse)
    : tree (treeToUse), synth (synthToUse), instrument (instrumentToUse)
{
    // 0 is a real controller value, so "nothing waits" needs a value outside 0 .. 127. Relaxed
    // order is enough while no other thread knows the object.
    for (auto& value : pendingControllerValues)
        value.store (-1, std::memory_order_relaxed);
    // Has to come before globalParameterTable, which takes the sizes of the choice ranges from
    // these lists.
    refreshNameLists();
}

SynthParams::~SynthParams()
{
    // False when initParameters has not run; the ids are then still empty and nothing was
    // registered.
    if (listening)
        for (const auto& id : ids)
            tree.removeParameterListener (id, this);
}

// Goes through the rows three times: create, apply, listen. The initial values go straight to the
// handler and leave the parameters at their defaults, which is how "polyphony" can show 1 while
// the synth got 2. The host has to be set by now, or the initial "loop level" reaches nobody. The
// first map is kept by address for controllerMoved and must stay alive.
void SynthParams::initParameters (MidiControllerMap& first, MidiControllerMap&)
{
    const auto table = globalParameterTable();
    // These checks run in debug builds. They test the size and two late rows, 37 and 43, which
    // move when a row before them is added or dropped.
    jassert (table.size() == ids.size());
    jassert (juce::String (table[row::reverbType].spec.id) == "MFX reverb type");
    jassert (juce::String (table[row::loopLevel].spec.id) == "loop level");
    controllerMap = &first;

    for (std::size_t i = 0; i < table.size(); ++i)
    {
        // The handler looks a change up in ids, so this pass has to be complete before the first
        // parameterChanged below.
        ids[i] = table[i].spec.id;
        createParameter (tree, table[i].spec);
        if (ids[i] == "vector x")
            first.add (vectorXController, ids[i]);
        else if (ids[i] == "vector y")
            first.add (vectorYController, ids[i]);
    }

    // Row order matters here: the four source rows store their indices before "morph linear" sets
    // the layout and puts those same indices in again. The two rows without a value, the blobby's
    // colour and size, are skipped.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].initialValue.has_value())
            parameterChanged (ids[i], *table[i].initialValue);

    // Registered last, so that creating the parameters and applying the initial values cause no
    // calls through the tree.
    for (const auto& id : ids)
        tree.addParameterListener (id, this);
    listening = true;
}

bool SynthParams::onMessageThread() noexcept
{
    return isMessageThread();
}

// Finds the row by a linear search and then works by position. The reverb, loop level and source
// rows come before the test for a synth because they do not need one; the remaining rows end in a
// setter, a stored request or, for the display settings, nothing.
void SynthParams::parameterChanged (const juce::String& parameterId, float newValue)
{
    const auto match = std::find (ids.begin(), ids.end(), parameterId);
    if (match == ids.end())
        return;
    // Valid because ids was filled in table order, which the enum repeats.
    const auto position = static_cast<row::Position> (match - ids.begin());
    const float v = newValue;

    if (position == row::reverbType)
    {
        // A single value with no other data depending on it, so relaxed order is enough for the
        // render's reads.
        reverbType.store (static_cast<double> (v), std::memory_order_relaxed);
        return;
    }
    if (position == row::loopLevel)
    {
        if (host != nullptr)
            host->setLoopLevelDecibels (v);
        return;
    }
    if (position >= row::model1 && position <= row::model4)
    {
        // Sources count from 1 here and in setModel; the arrays and the bits of pendingSources
        // count from 0.
        const int slot = position - row::model1 + 1;
        if (onMessageThread())
        {
            setModel (slot, v);
        }
        else
        {
            // The index is written before its bit, and the release makes it visible to the thread
            // that takes the bit. Slot 3 sets bit 2, the value 4. Several changes of one source
            // before the next pick-up merge into one, with the last index.
            sourceIndex[std::size_t (slot - 1)].store (static_cast<int> (v), std::memory_order_relaxed);
            pendingSources.fetch_or (1u << (slot - 1), std::memory_order_release);
        }
        return;
    }
    if (synth == nullptr)
        return; // a table without a synth (tests) keeps values only

    // The setters called directly run on whatever thread changed the parameter, possibly the audio
    // thread. A row that loads files or rebuilds something must branch on onMessageThread, as
    // "models" and "morph linear" do.
    switch (position)
    {
        case row::masterLevel: synth->setMasterLevel (v); break;
        case row::masterPan: synth->setMasterPan (static_cast<double> (v)); break;
        case row::masterCoarse: synth->setCoarseTune (v); break;
        case row::masterFine: synth->setFineTune (v); break;
        case row::bendUp: synth->setBendUp (v); break;
        case row::bendDown: synth->setBendDown (v); break;
        case row::bpm: synth->setBpm (static_cast<double> (v)); break;
        case row::polyphony: synth->setPolyphony (v); break;
        case row::midiMode: synth->setMidiMode (v); break;
        case row::ribbonOctave: synth->setRibbonOctave (v); break;
        case row::ribbonSnap: synth->setRibbonSnap (v); break;
        case row::ribbonPitchLock: synth->setRibbonPitchLock (v); break;
        case row::ribbonAutoOctave: synth->setRibbonAutoOctave (v); break;
        case row::ribbonScale: synth->setRibbonScale (v); break;
        case row::ribbonRootNote: synth->setRibbonRootNote (v); break;
        case row::ribbonBaseNote: synth->setRibbonBaseNote (v); break;
        case row::ribbonSpeed: synth->setRibbonSpeed (v); break;
        case row::ribbonWidth: synth->setRibbonWidth (v); break;
        case row::ribbonHeight: synth->setRibbonHeight (v); break;
        // The value v is not passed on, since the voices read the count themselves. A flag alone
        // is therefore enough to hand the work over.
        case row::models:
            if (onMessageThread())
                modelCountChanged();
            else
                modelCountPending.store (true, std::memory_order_release);
            break;
        // Counts from 0, unlike setModel: "model2_amp" is row 25, less row 24 gives 1.
        case row::model1Amp: case row::model2Amp: case row::model3Amp: case row::model4Amp:
            synth->setSourceLevel (position - row::model1Amp, v);
            break;
        case row::model1Solo: case row::model2Solo: case row::model3Solo: case row::model4Solo:
            synth->setSourceSolo (position - row::model1Solo, v);
            break;
        case row::portamento: synth->setPortamentoTime (v); break;
        case row::portamentoControl: synth->setPortamentoControl (v); break;
        case row::morphLinear:
            if (onMessageThread())
            {
                changeMorphLayout (v);
            }
            else
            {
                // The value goes before the flag, whose release pairs with the acquire in
                // applyPendingChanges. With several changes waiting, the last mode wins.
                pendingLayout.store (v, std::memory_order_relaxed);
                layoutPending.store (true, std::memory_order_release);
            }
            break;
        case row::vectorX: synth->setVectorX (v); break;
        case row::vectorY: synth->setVectorY (v); break;
        default: break; // the display settings: the touch keyboard's views read the tree
    }
}

void SynthParams::controllerMoved (int controller, int value) noexcept
{
    // Besides the missing map, this keeps controller a valid index into pendingControllerValues.
    if (controllerMap == nullptr || controller < 0 || controller >= numControllers)
        return;
    const auto parameterId = controllerMap->getParameterId (controller); // a shared copy: no allocation
    auto* parameter = tree.getParameter (parameterId);
    // An id that the tree does not know ends here, before a value is stored.
    if (parameter == nullptr)
        return;
    // Maps the controller's 0 .. 127 to the parameter's normalised 0 .. 1, so 64 becomes 0.504.
    // The parameter's own range and skew come in later, in convertFrom0to1.
    const float normalised = static_cast<float> (std::clamp (value, 0, 127)) / 127.0f;
    if (onMessageThread())
    {
        // The tree's listener then calls parameterChanged, so the handler needs no separate call
        // on this path.
        parameter->setValueNotifyingHost (normalised);
        return;
    }
    // Setting the parameter here would take the tree's and the parameter's
    // listener locks and call the host's listeners on the audio thread:
    // the handler takes the value now, the parameter later.
    parameterChanged (parameterId, parameter->convertFrom0to1 (normalised));
    // Keeps the raw controller value, not the converted one. A newer movement overwrites it, so a
    // fast sweep reaches the host as its latest position. The flag follows the value, as with the
    // other requests.
    pendingControllerValues[static_cast<std::size_t> (controller)].store (std::clamp (value, 0, 127), std::memory_order_relaxed);
    controllersPending.store (true, std::memory_order_release);
}

void SynthParams::applyControllerValues()
{
    // The flag is cleared before the values are read. A controller that moves during the scan
    // raises it again, so its value is found now or at the next call.
    if (! controllersPending.exchange (false, std::memory_order_acquire) || controllerMap == nullptr)
        return;
    for (int controller = 0; controller < numControllers; ++controller)
    {
        // Reading and marking as taken are one step; a separate store of -1 could wipe out a value
        // written in between.
        const int value = pendingControllerValues[static_cast<std::size_t> (controller)].exchange (-1, std::memory_order_relaxed);
        if (value < 0)
            continue;
        // The handler has this value already; the parameter and the host learn it.
        if (auto* parameter = tree.getParameter (controllerMap->getParameterId (controller)))
            parameter->setValueNotifyingHost (static_cast<float> (value) / 127.0f);
    }
}

void SynthParams::applyPendingChanges()
{
    // Comes first because setting these parameters can run parameterChanged on this thread, where
    // sources and layout are changed at once.
    applyControllerValues();
    if (synth != nullptr)
        synth->applyDeferredChanges();
    if (layoutPending.exchange (false, std::memory_order_acquire))
    {
        // changeMorphLayout reads the latest indices from sourceIndex, so leaving the bits set
        // would load the same files a second time below.
        pendingSources.store (0, std::memory_order_relaxed); // the layout change sets all four
        changeMorphLayout (pendingLayout.load (std::memory_order_relaxed));
    }
    // Takes the waiting sources in one step: a mask of 5, binary 101, sets slots 1 and 3. A bit
    // raised after this waits for the next call.
    const auto sources = pendingSources.exchange (0, std::memory_order_acquire);
    for (int slot = 1; slot <= 4; ++slot)
        if ((sources & (1u << (slot - 1))) != 0)
            setModel (slot, static_cast<float> (sourceIndex[std::size_t (slot - 1)].load (std::memory_order_relaxed)));
    // Last, so that the voices re-read the count after the layout and the sources of this round
    // have been set.
    if (modelCountPending.exchange (false, std::memory_order_acquire))
        modelCountChanged();
}

void SynthParams::setModel (int slot, float value)
{
    // Drops any fraction; the source rows have an interval of 1, so their values are whole
    // already.
    const int index = static_cast<int> (value);
    // Stored before the test for an instrument, since changeMorphLayout takes its indices from
    // here.
    sourceIndex[std::size_t (slot - 1)].store (index, std::memory_order_relaxed);
    if (instrument == nullptr)
        return;

    // The list is fetched for each call, so the index refers to the list as it stands now.
    const auto files = PresetManager::getAllSourceFiles (false);
    // The cast to unsigned turns a negative index into a huge one, so a single comparison refuses
    // both ends: -1 becomes 4294967295. Such an index leaves the path empty, and enginePathOf then
    // returns an empty name.
    const auto path = static_cast<unsigned> (index) < static_cast<unsigned> (files.size())
                          ? files.getReference (index).getFullPathName()
                          : juce::String();
    instrument->getEngine().set_source (slot, enginePathOf (path));
}

void SynthParams::changeMorphLayout (float mode)
{
    // Both objects are needed; with one missing the layout is left entirely as it was, not half
    // changed.
    if (instrument == nullptr || synth == nullptr)
        return;
    instrument->getEngine().set_grid_layout (mode);
    // Puts the current sources in again after the new grid. setModel writes back the index just
    // read, so the choice itself does not change.
    for (int slot = 1; slot <= 4; ++slot)
        setModel (slot, static_cast<float> (sourceIndex[std::size_t (slot - 1)].load (std::memory_order_relaxed)));
    synth->setMorphLinear (mode);
}

void SynthParams::modelCountChanged()
{
    // While a preset is being applied the call is dropped, not queued. Without a host there is
    // nothing to ask, and the voices are updated at once.
    if (instrument == nullptr || (host != nullptr && host->isApplyingPreset()))
        return;
    instrument->updateVoiceModels();
}

} // namespace vost
