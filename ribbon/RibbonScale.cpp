/*
 * Turns a scale's degree text and a root note into the pitch classes and weights of the mapper's
 * snap table. The setters only store a value and ask the mapper for a refill; the refill runs
 * fillSnapTable, which reads both values afresh, parses the degrees and writes the table together
 * with this object's own pitch class list. getPitchClasses reads that list back under the same
 * lock. The constructor registers the filler before its first request, and the destructor
 * withdraws it.
 */
#include "ribbon/RibbonScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A scale is known by its position here, so moving a row changes what an index selects. There must
// be exactly numScales rows: a missing one would leave null strings, which getScaleName and the
// parser cannot take. The parser stops after maxPitchClasses degrees; chromatic uses all 12.
const RibbonScaleEntry ribbonScales[RibbonScale::numScales] = {
    { "chromatic", "1 1# 2 2# 3 4 4# 5 5# 6 6# 7" },
    { "lydian", "1 2 3 4# 5 6 7" },
    { "major", "1 2 3 4 5 6 7" },
    { "mixolydian", "1 2 3 4 5 6 7b" },
    { "dorian", "1 2 3b 4 5 6 7b" },
    { "aeolian", "1 2 3b 4 5 6b 7b" },
    { "phrygian", "1 2b 3b 4 5 6b 7b" },
    { "locrian", "1 2b 3b 4 5b 6b 7b" },
    { "melodic minor", "1 2 3b 4 5 6 7" },
    { "melodic minor second mode", "1 2b 3b 4 5 6 7b" },
    { "lydian augmented", "1 2 3 4# 5A 6 7" },
    { "lydian dominant", "1 2 3 4# 5 6 7b" },
    { "melodic minor fifth mode", "1 2 3 4 5 6b 7b" },
    { "locrian #2", "1 2 3b 4 5b 6b 7b" },
    { "locrian major", "1 2 3 4 5b 6b 7b" },
    { "altered", "1 2b 3b 3 5b 6b 7b" },
    { "major pentatonic", "1 2 3 5 6" },
    { "lydian pentatonic", "1 3 4# 5 7" },
    { "mixolydian pentatonic", "1 3 4 5 7b" },
    { "locrian pentatonic", "1 3b 4 5b 7b" },
    { "minor pentatonic", "1 3b 4 5 7b" },
    { "minor six pentatonic", "1 3b 4 5 6" },
    { "minor hexatonic", "1 2 3b 4 5 7" },
    { "flat three pentatonic", "1 2 3b 5 6" },
    { "flat six pentatonic", "1 2 3 5 6b" },
    { "major flat two pentatonic", "1 2b 3 5 6" },
    { "whole tone pentatonic", "1 3 5b 6b 7b" },
    { "ionian pentatonic", "1 3 4 5 7" },
    { "lydian #5 pentatonic", "1 3 4# 5A 7" },
    { "lydian dominant pentatonic", "1 3 4# 5 7b" },
    { "minor #7 pentatonic", "1 3b 4 5 7" },
    { "super locrian pentatonic", "1 3b 4d 5b 7b" },
    { "in-sen", "1 2b 4 5 7b" },
    { "iwato", "1 2b 4 5b 7b" },
    { "hirajoshi", "1 2 3b 5 6b" },
    { "kumoijoshi", "1 2b 4 5 6b" },
    { "pelog", "1 2b 3b 5 6b" },
    { "vietnamese 1", "1 3b 4 5 6b" },
    { "vietnamese 2", "1 3b 4 5 7b" },
    { "prometheus", "1 2 3 4# 6 7b" },
    { "prometheus neopolitan", "1 2b 3 4# 6 7b" },
    { "ritusen", "1 2 4 5 6" },
    { "scriabin", "1 2b 3 5 6" },
    { "piongio", "1 2 4 5 6 7b" },
    { "major blues", "1 2 3b 3 5 6" },
    { "minor blues", "1 3b 4 5b 5 7b" },
    { "composite blues", "1 2 3b 3 4 5b 5 6 7b" },
    { "augmented", "1 2A 3 5 5A 7" },
    { "augmented heptatonic", "1 2A 3 4 5 5A 7" },
    { "dorian #4", "1 2 3b 4# 5 6 7b" },
    { "lydian diminished", "1 2 3b 4# 5 6 7" },
    { "whole tone", "1 2 3 4# 5A 7b" },
    { "leading whole tone", "1 2 3 4# 5A 7b 7" },
    { "harmonic minor", "1 2 3b 4 5 6b 7" },
    { "lydian minor", "1 2 3 4# 5 6b 7b" },
    { "neopolitan", "1 2b 3b 4 5 6b 7" },
    { "neopolitan minor", "1 2b 3b 4 5 6b 7b" },
    { "neopolitan major", "1 2b 3b 4 5 6 7" },
    { "neopolitan major pentatonic", "1 3 4 5b 7b" },
    { "romanian minor", "1 2 3b 5b 5 6 7b" },
    { "double harmonic lydian", "1 2b 3 4# 5 6b 7" },
    { "diminished", "1 2 3b 4 5b 6b 6 7" },
    { "harmonic major", "1 2 3 4 5 6b 7" },
    { "double harmonic major", "1 2b 3 4 5 6b 7" },
    { "egyptian", "1 2 4 5 7b" },
    { "hungarian minor", "1 2 3b 4# 5 6b 7" },
    { "hungarian major", "1 2A 3 4# 5 6 7b" },
    { "oriental", "1 2b 3 4 5b 6 7b" },
    { "spanish", "1 2b 3 4 5 6b 7b" },
    { "spanish heptatonic", "1 2b 3b 3 4 5 6b 7b" },
    { "flamenco", "1 2b 3b 3 4# 5 7b" },
    { "balinese", "1 2b 3b 4 5 6b 7" },
    { "todi raga", "1 2b 3b 4# 5 6b 7" },
    { "malkos raga", "1 3b 4 6b 7b" },
    { "kafi raga", "1 3b 3 4 5 6 7b 7" },
    { "purvi raga", "1 2b 3 4 4# 5 6b 7" },
    { "persian", "1 2b 3 4 5b 6b 7" },
    { "bebop", "1 2 3 4 5 6 7b 7" },
    { "bebop dominant", "1 2 3 4 5 6 7b 7" },
    { "bebop minor", "1 2 3b 3 4 5 6 7b" },
    { "bebop major", "1 2 3 4 5 5A 6 7" },
    { "bebop locrian", "1 2b 3b 4 5b 5 6b 7b" },
    { "minor bebop", "1 2 3b 4 5 6b 7b 7" },
    { "mystery #1", "1 2b 3 5b 6b 7b" },
    { "enigmatic", "1 2b 3 5b 6b 7b 7" },
    { "minor six diminished", "1 2 3b 4 5 6b 6 7" },
    { "ionian augmented", "1 2 3 4 5A 6 7" },
    { "lydian #9", "1 2b 3 4# 5 6 7" },
    { "ichikosucho", "1 2 3 4 5b 5 6 7" },
    { "six tone symmetric", "1 2b 3 4 5A 6" },
};

namespace
{
constexpr int semitonesPerOctave = 12;
constexpr int degreesPerOctave = 7;

// Snap weight by absolute pitch class (0 = C): the black keys of a piano 3,
// the white keys 2. The root's entry becomes rootWeight.
constexpr int32_t pitchClassWeights[semitonesPerOctave] = { 2, 3, 2, 3, 2, 2, 3, 2, 3, 2, 3, 2 };
constexpr int32_t rootWeight = 4;

// Semitones an accidental adds: "#" and "A" (augmented) raise, "b" lowers;
// any other last character (such as the "d" of "4d") leaves the degree natural.
int accidentalOf(char last) noexcept
{
    if (last == '#' || last == 'A')
        return 1;
    if (last == 'b')
        return -1;
    return 0;
}
} // namespace

RibbonScale::RibbonScale(RibbonPitchMapper& m)
    : mapper(m)
{
    mapper.setSnapTableFiller(&RibbonScale::fillSnapTable, this);
    rebuild();
}

RibbonScale::~RibbonScale()
{
    // Without this the mapper, which outlives the scale, would keep a dangling pointer to it.
    mapper.setSnapTableFiller(nullptr, nullptr);
}

void RibbonScale::rebuild() noexcept
{
    mapper.requestSnapTableRefill();
}

void RibbonScale::setScale(int index) noexcept
{
    if (index < 0 || index >= numScales)
        return;

    // Stored before the refill is requested; in the other order the table could be filled from the
    // old index and stay so.
    scaleIndex.store(index, std::memory_order_relaxed);
    rebuild();
}

void RibbonScale::setRootNote(int root) noexcept
{
    // Limits rather than wraps: 14 becomes 11, not 2. fillSnapTable uses the root as an array
    // index, so it must stay in 0..11.
    rootNote.store(std::clamp(root, 0, semitonesPerOctave - 1), std::memory_order_relaxed);
    rebuild();
}

void RibbonScale::reset() noexcept
{
    // The root note is kept.
    setScale(0);
}

std::string RibbonScale::getScaleName(int index)
{
    if (index < 0 || index >= numScales)
        return {};

    return ribbonScales[index].name;
}

int RibbonScale::getPitchClasses(int32_t (&out)[maxPitchClasses])
{
    int count = 0;
    // The table itself is not needed; readSnapTable is called for its lock, which keeps the count
    // and the list from changing during the copy. Entries of out past the count are left as they
    // were.
    mapper.readSnapTable([&](const RibbonSnapTable&) {
        count = pitchClassCount;
        std::copy_n(pitchClasses, count, out);
    });
    return count;
}

// Degrees become semitones above the root, wrapped into one octave. Dorian, "1 2 3b 4 5 6 7b", at
// root 2 gives 2, 4, 5, 7, 9, 11, 0: the list follows the degrees and is not sorted.
void RibbonScale::fillSnapTable(void* owner, RibbonSnapTable& table) noexcept
{
    auto& scale = *static_cast<RibbonScale*>(owner);
    const int root = scale.getRootNote();

    int32_t weights[semitonesPerOctave];
    std::copy_n(pitchClassWeights, semitonesPerOctave, weights);
    // Replaces the weight of the root's own key, in a local copy so that the next refill starts
    // from the plain weights.
    weights[root] = rootWeight;

    table.clear();
    scale.pitchClassCount = 0;

    const char* token = ribbonScales[scale.getScale()].degrees;
    while (*token != '\0' && scale.pitchClassCount < maxPitchClasses)
    {
        // Counts up to the next space or the end of the text, so the step past the last token
        // lands on the terminator and ends the loop.
        const size_t length = std::strcspn(token, " ");
        if (length > 0)
        {
            int degree = 0;
            // Stops at the accidental: "5A" gives degree 5.
            for (size_t i = 0; i < length && token[i] >= '0' && token[i] <= '9'; ++i)
                degree = degree * 10 + (token[i] - '0');

            // floor(12 d / 7) - 1 is 0, 2, 4, 5, 7, 9, 11 for the degrees 1..7.
            const int natural = (semitonesPerOctave * degree) / degreesPerOctave - 1;
            // For "7b" at root 2 the sum is 2 - 1 + 11 = 12, which wraps to 0.
            int pitchClass = (int) std::fmod((double) (root + accidentalOf(token[length - 1]) + natural),
                                             (double) semitonesPerOctave);
            // fmod keeps the sign of its dividend: a "1b" at root 0 would give -1, which becomes
            // 11 here.
            if (pitchClass < 0)
                pitchClass += semitonesPerOctave;

            scale.pitchClasses[scale.pitchClassCount++] = pitchClass;
            table.addPitch(weights[pitchClass], (float) pitchClass);
        }
        token += length;
        while (*token == ' ')
            ++token;
    }
}
