/*
 * Holds the choice texts that the rest of the program looks up by position, and the reading and
 * replacing of the two lists that change at run time. The constants are built from top to bottom,
 * which matters where one list is made from another. For the changing lists, size and item work on
 * a snapshot while replace swaps in a finished list, so the mutex guards just the shared pointer
 * and the texts are read without it.
 */
#include "synth/params/Vocabulary.h"

namespace vost
{

const std::vector<std::string> polyphonyNames { "mono", "poly" };

const std::vector<std::string> midiModeNames { "MIDI", "MPE" };

const std::vector<std::string> delaySyncNames {
    "1/16.", "1/16", "1/8.", "1/16T", "1/8", "1/4.", "1/8T", "1/4", "1/2.",
    "1/4T", "1/2", "1/1.", "1/2T", "1/1", "2/1.", "1/1T", "2/1", "2/1T"
};

// Copies the list above back to front, so it must stay below it in this file. Index i here is
// index 17 - i there: 0 gives "2/1T" and 17 gives "1/16.".
const std::vector<std::string> lfoSyncNames (delaySyncNames.rbegin(), delaySyncNames.rend());

const std::vector<std::string> arpDirectionNames { "Up", "Down", "Up/Down", "Random", "Played", "Chord" };

const std::vector<std::string> arpOctaveNames { "1 OCT", "2 OCT", "3 OCT", "4 OCT" };

const std::vector<std::string> arpDivisionNames {
    "1/32", "1/24", "1/16", "1/12", "1/8", "1/6", "1/4", "1/3",
    "3/8", "1/2", "2/3", "3/4", "1/1", "3/2", "2/1"
};

// The index is not the number shown: 0 is "0", 1 is "2", and from there the text is the index plus
// one, up to "8" at 7.
const std::vector<std::string> arpRatchetNames { "0", "2", "3", "4", "5", "6", "7", "8" };

const std::vector<std::string> arpLatchNames { "Lat Off", "Lat On" };

const std::vector<std::string> distortionModeNames {
    "Soft Clip", "Digital", "Distortion 1", "Distortion 2", "Hack", "Decimate",
    "Bit Saturator", "WS Arctan", "WS Asym", "WS Asym2", "WS Pow", "WS Pow2",
    "WS Sine", "WS Quantize", "WS Zigzag", "WS Limiter", "WS Up Lim",
    "WS Low Lim", "WS Inv Lim", "WS Clip", "WS Sigmoid"
};

const std::vector<std::string> bitDepthNames { "2bit", "3bit", "4bit", "6bit", "8bit", "12bit", "16bit" };

const std::vector<std::string> sampleRateNames { "4K", "8K", "16K", "24K", "32K", "48K", "96K" };

const std::vector<std::string> offOnNames { "Off", "On" };

const std::vector<std::string> morphModeNames { "Off", "On", "TwoWay", "Single" };

const std::vector<std::string> noteNames {
    "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"
};

// Indexed by modulation source slot; the 24th slot has no name.
const std::vector<std::string> modSourceShortNames {
    "LFO 1", "LFO 2", "LFO 3", "LFO 4", "EG 1", "EG 2", "EG 3", "EG 4",
    "RAND", "NOTE", "VEL", "R.VEL", "PRES", "AT", "MW", "VOL", "EXPR",
    "SLIDE", "CC14", "CC15", "CC16", "CC17", "PB"
};

// Indexed by destination. D's volume comes before B's and C's; "VCA Lev" and
// "Delay Left, Time" are stored in presets exactly so.
const std::vector<std::string> modDestinationNames {
    "None",
    "LFO1 Rate", "LFO1 PW", "LFO1 Shape",
    "LFO2 Rate", "LFO2 PW", "LFO2 Shape",
    "LFO3 Rate", "LFO3 PW", "LFO3 Shape",
    "LFO4 Rate", "LFO4 PW", "LFO4 Shape",
    "EG1 Attack", "EG1 Decay", "EG1 Sustain", "EG1 Release",
    "EG2 Attack", "EG2 Decay", "EG2 Sustain", "EG2 Release",
    "EG3 Attack", "EG3 Decay", "EG3 Sustain", "EG3 Release",
    "EG4 Attack", "EG4 Decay", "EG4 Sustain", "EG4 Release",
    "Morph Vector X", "Morph Vector Y", "Pitch",
    "Source A Vol", "Source D Vol", "Source B Vol", "Source C Vol",
    "Filter Multi", "Filter Cutoff", "Filter Resonance",
    "VCA Lev", "VCA Pan",
    "Dist Mix", "Dist Overdrive", "Dist Saturation", "Dist Gain",
    "Chorus Mix", "Chorus Rate", "Chorus Depth", "Chorus Cross Mix", "Chorus Hi Cut", "Chorus Level",
    "Delay Mix", "Delay Left, Time", "Delay Right Time", "Delay Feedback",
    "Reverb Mix", "Reverb Low Cut", "Reverb Width",
    "Arp Tune", "Arp Velocity", "Arp Mod Wheel", "Arp Slide", "Arp Expr"
};

// Both start as an empty list, not a null pointer, so before the first replace size gives 0 and
// item gives empty text.
NameList ribbonScaleNames;
NameList sourceModelNames;

std::shared_ptr<const NameList::Items> NameList::snapshot() const
{
    // The returned pointer is copied before the guard is destroyed, so the copy cannot overlap the
    // swap in replace.
    const std::lock_guard<std::mutex> guard (lock);
    return items;
}

std::size_t NameList::size() const
{
    return snapshot()->size();
}

std::string NameList::item (std::size_t index) const
{
    // One snapshot serves both the bounds check and the read. With two, a list shrinking from 10
    // items to 3 in between could let index 5 pass the check and then read past the end.
    const auto current = snapshot();
    return index < current->size() ? (*current)[index] : std::string();
}

void NameList::replace (Items newItems)
{
    // Allocated before the lock is taken, and declared before the guard so that it is destroyed
    // after it: the old list, swapped into it, is released with the mutex already free.
    auto published = std::make_shared<const Items> (std::move (newItems));
    const std::lock_guard<std::mutex> guard (lock);
    items.swap (published);
    // The old list is released here, or by the last reader still holding it.
}

} // namespace vost
