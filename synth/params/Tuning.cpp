/*
 * Reads scales in the SCL text format and works out, from a scale and a keyboard mapping, the
 * pitch and scale degree of each note in the tables. Text passes from readLine through
 * parseScaleTone into a Scale, and the Tuning constructor combines that with a KeyboardMapping.
 * Pitches are kept as base-2 logarithms, so intervals add, and a tone's octavePosition is its
 * distance in octaves plus 1. Input that cannot be used ends in a TuningError, so a finished
 * Tuning holds finite pitches throughout.
 */
#include "synth/params/Tuning.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <locale.h>
#include <sstream>

namespace Tunings
{

namespace
{
constexpr double octavesPerCent = 0.0008333333333333334; // 1 / 1200
constexpr double centsPerNaturalLog = 1731.2340490667561; // 1200 / ln 2
// Equals 1 / ln 2 and turns a natural logarithm into a base-2 one.
constexpr double log2OfE = 1.4426950408889634;

// The C library's whole-number reading (leading blanks, an optional sign,
// digits up to the first other character, 0 without digits), kept inside int.
int readCount (const std::string& text)
{
    // Text after the digits is ignored, so "12 notes" reads as 12. A line without digits gives 0,
    // which readScaleFromStream refuses as a note count.
    const long value = std::strtol (text.c_str(), nullptr, 10);
    return static_cast<int> (std::clamp<long> (value, INT_MIN, INT_MAX));
}

// The C library's 64-bit reading; false when the number does not fit.
bool readWholeNumber (const std::string& text, int64_t& value)
{
    // strtoll sets errno on overflow but does not reset it on success, so an older ERANGE would
    // otherwise look like a failure here. Text without digits gives 0 and counts as fitting;
    // parseScaleTone refuses the 0.
    errno = 0;
    const long long read = std::strtoll (text.c_str(), nullptr, 10);
    value = static_cast<int64_t> (read);
    return errno != ERANGE;
}

// A negative lineNumber means that the line number is unknown and leaves it out.
std::string invalidToneMessage (const std::string& line, int lineNumber)
{
    std::string message = "Invalid tone in SCL file.";
    if (lineNumber >= 0)
        message += "Line " + std::to_string (lineNumber) + ".";
    return message + " Line is '" + line + "'.";
}

// Floor division and the matching remainder, for negative numbers too.
int64_t floorDivide (int64_t value, int64_t divisor)
{
    // C++ division rounds towards zero: -1 / 12 is 0 with remainder -1. The signs differ, so the
    // quotient drops to -1, and the remainder that callers work out is -1 + 12 = 11. The divisor
    // must not be 0.
    int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}
} // namespace

// Ends a line at "\n", "\r\n" or a lone "\r", so texts from different systems read alike. It reads
// the stream's buffer directly and sets the stream's state itself, which lets callers loop on the
// returned stream as with std::getline.
std::istream& readLine (std::istream& input, std::string& line)
{
    line.clear();
    // The second argument keeps the leading blanks, which belong to the line.
    const std::istream::sentry guard (input, true);
    if (! guard)
        return input;

    std::streambuf* buffer = input.rdbuf();
    for (;;)
    {
        const int character = buffer->sbumpc();
        if (character == '\n')
            return input;
        if (character == '\r')
        {
            // Looks at the next character without taking it, so a lone "\r" does not swallow the
            // start of the following line.
            if (buffer->sgetc() == '\n')
                buffer->sbumpc();
            return input;
        }
        if (character == std::char_traits<char>::eof())
        {
            // A last line without a line end sets eofbit alone, so the caller's loop still handles
            // it and stops at the next call. With nothing read, failbit ends the loop at once, and
            // "a\n" counts as one line, not two.
            input.setstate (line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
            return input;
        }
        line += static_cast<char> (character);
    }
}

// Reads a decimal with "." as the point whatever locale the program or host has set; strtod could
// expect a comma instead.
double parseDecimal (const char* text)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped here. "+-5"
    // keeps its plus and reads as 0 instead of -5.
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+' && text[1] != '-' && text[1] != '+')
        ++text;

    double value = 0.0;
    // Reads as far as the number goes: "701.955 cents" gives 701.955.
    const auto result = std::from_chars (text, text + std::strlen (text), value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // from_chars reports too small and too large alike; strtod in the
        // "C" locale tells them apart (0 or a subnormal, or +-HUGE_VAL).
        static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", locale_t {});
        // The locale is created at the first use and kept for the life of the program. "1e400"
        // comes back as infinity, which parseScaleTone turns into an error.
        return strtod_l (text, nullptr, cLocale);
    }
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

// A point anywhere in the line makes it cents; otherwise it is a ratio, and a number alone stands
// over 1. "3/2" gives ln 1.5 * 1731.234 = 701.955 cents and an octavePosition of 1.585,
// practically the same as the line "701.955".
ScaleTone parseScaleTone (const std::string& line, int lineNumber)
{
    ScaleTone tone;
    tone.text = line;
    tone.line = lineNumber;

    if (line.find ('.') != std::string::npos)
    {
        tone.kind = ScaleTone::Cents;
        tone.cents = parseDecimal (line.c_str());
    }
    else
    {
        tone.kind = ScaleTone::Ratio;
        const auto slash = line.find ('/');
        bool fits = true;
        if (slash == std::string::npos)
        {
            fits = readWholeNumber (line, tone.numerator);
            tone.denominator = 1;
        }
        else
        {
            fits = readWholeNumber (line.substr (0, slash), tone.numerator)
                && readWholeNumber (line.substr (slash + 1), tone.denominator);
        }
        // A frequency ratio is positive: a zero, a sign or a number too large
        // for 64 bits makes the line unusable.
        if (! fits || tone.numerator <= 0 || tone.denominator <= 0)
            throw TuningError (invalidToneMessage (line, lineNumber));

        // Divided as doubles, since a whole-number division would turn 3/2 into 1.
        tone.cents = std::log (static_cast<double> (tone.numerator) / static_cast<double> (tone.denominator))
                     * centsPerNaturalLog;
    }
    // The added 1 is taken off again in the Tuning constructor, through baseLog2 or directly.
    tone.octavePosition = tone.cents * octavesPerCent + 1.0;
    // Cents too large for a double ("1e400.") are no interval either.
    if (! std::isfinite (tone.cents) || ! std::isfinite (tone.octavePosition))
        throw TuningError (invalidToneMessage (line, lineNumber));
    return tone;
}

// A small state machine: the first line that is no comment is the description, the next one the
// count, then come the tones. Reading goes on after the last tone, so that sourceText holds the
// whole text, with line ends turned into "\n".
Scale readScaleFromStream (std::istream& input)
{
    enum class State
    {
        readingHeader,
        readingScaleCount,
        readingNotes,
        complete
    };

    Scale scale;
    State state = State::readingHeader;
    int linesRead = 0;
    std::string line;

    while (readLine (input, line))
    {
        ++linesRead;
        scale.sourceText += line + "\n";
        // An exclamation mark counts in the first column alone; after a blank it is ordinary text.
        const bool comment = ! line.empty() && line[0] == '!';

        switch (state)
        {
            // An empty line is accepted as the description, so a scale without one must still have
            // its blank line.
            case State::readingHeader:
                if (! comment)
                {
                    scale.description = line;
                    state = State::readingScaleCount;
                }
                break;

            case State::readingScaleCount:
                if (! comment)
                {
                    scale.noteCount = readCount (line);
                    if (scale.noteCount <= 0)
                        throw TuningError ("Invalid SCL note count.");
                    state = State::readingNotes;
                }
                break;

            case State::readingNotes:
                // Blank lines are skipped among the tones, but not before the count, where one
                // would read as 0 and be refused.
                if (line.empty() || comment)
                    break;
                // linesRead includes comments and blank lines, so an error names the line as an
                // editor counts it.
                scale.tones.push_back (parseScaleTone (line, linesRead));
                if (static_cast<int> (scale.tones.size()) == scale.noteCount)
                    state = State::complete;
                break;

            case State::complete:
                break;
        }
    }

    if (state == State::readingHeader || state == State::readingScaleCount)
        throw TuningError ("Incomplete SCL content. Only able to read " + std::to_string (linesRead)
                           + " lines of data. Found content up to "
                           + (state == State::readingHeader ? "reading header." : "reading scale count."));

    // Reached with a valid count but too few tones, for example 11 lines after a count of 12.
    // Surplus lines do not get here, because the complete state ignores them.
    if (static_cast<int> (scale.tones.size()) != scale.noteCount)
        throw TuningError ("Read fewer notes than count in file. Count = " + std::to_string (scale.noteCount)
                           + " notes. Array size = " + std::to_string (scale.tones.size()));
    return scale;
}

Scale readScaleText (const std::string& text)
{
    std::istringstream input (text);
    Scale scale = readScaleFromStream (input);
    // Set after reading, as the text's own description goes into a different field.
    scale.name = "Scale from patch";
    return scale;
}

KeyboardMapping::KeyboardMapping()
{
    std::ostringstream text;
    // The program's global locale could otherwise group digits or print a decimal comma.
    text.imbue (std::locale::classic());
    text << "! Default KBM file\n"
         << keyCount << "\n" << firstNote << "\n" << lastNote << "\n" << scaleRootNote << "\n"
         << tuningConstantNote << "\n" << constantNoteFrequency << "\n" << periodDegree << "\n";
    sourceText = text.str();
}

// Works on the copies s and k, which may be extended below, while the members keep the scale and
// mapping as given. The steps depend on one another: check the sizes, extend the scale, find the
// offset between root and tuning key, fill the tables, check the result.
Tuning::Tuning (const Scale& scaleIn, const KeyboardMapping& mappingIn, bool allowUnmapped)
    : scale (scaleIn), mapping (mappingIn), allowUnmappedTuningKey (allowUnmapped)
{
    Scale s = scaleIn;
    KeyboardMapping k = mappingIn;

    if (s.noteCount <= 0)
        throw TuningError ("Unable to tune to a scale with no notes. Your scale provided "
                           + std::to_string (s.noteCount) + " notes.");

    // A scale or mapping put together by hand (not read from a text) could
    // declare more entries than it holds; refuse it rather than read past the end.
    if (static_cast<int64_t> (s.tones.size()) < s.noteCount)
        throw TuningError ("Unable to tune to a scale of " + std::to_string (s.noteCount) + " notes holding only "
                           + std::to_string (s.tones.size()) + " tones.");
    // A keyCount of 0 is valid and means no key map: successive keys take successive scale
    // degrees.
    if (k.keyCount < 0 || static_cast<int64_t> (k.keys.size()) < k.keyCount)
        throw TuningError ("Unable to apply a mapping of " + std::to_string (k.keyCount) + " keys holding only "
                           + std::to_string (k.keys.size()) + " entries.");

    // Key-map entries beyond the scale reach into later periods: extend the
    // scale by whole periods so that every entry names a tone.
    if (! k.keys.empty())
    {
        // The number of periods that covers the highest entry: entry 14 on a 12-tone scale gives
        // ceil (14 / 12) = 2. Unmapped keys, stored as -1, do not raise it.
        int64_t factor = 1;
        for (const int entry : k.keys)
            factor = std::max<int64_t> (factor, static_cast<int64_t> (std::ceil (entry * (1.0 / s.noteCount))));

        if (factor > 1)
        {
            // The last tone is the period. It and the original count are read before the loop,
            // because the vector grows while it is being copied.
            const double period = s.tones.back().cents;
            const std::size_t originalCount = s.tones.size();
            for (int64_t repeat = 1; repeat < factor; ++repeat)
            {
                for (std::size_t t = 0; t < originalCount; ++t)
                {
                    ScaleTone extended = s.tones[t];
                    extended.kind = ScaleTone::Cents;
                    // A tone of 200 cents in a scale of 1200 becomes 1400 in the first repeat. The
                    // tone is marked as cents because its old ratio no longer describes it.
                    extended.cents = s.tones[t].cents + static_cast<double> (repeat) * period;
                    extended.octavePosition = extended.cents * octavesPerCent + 1.0;
                    s.tones.push_back (extended);
                }
            }
            // Uses the old noteCount, so it must come before the next statement. With factor 2, a
            // period degree of 12 becomes 24; 0, the whole scale, becomes twice the old note
            // count.
            k.periodDegree = (k.periodDegree == 0) ? static_cast<int> (factor * s.noteCount)
                                                   : static_cast<int> (factor * k.periodDegree);
            s.noteCount = static_cast<int> (factor * s.noteCount);
        }
    }

    // Entry 0 later reads tone periodDegree - 1, which must lie inside the scale.
    if (k.periodDegree > s.noteCount)
        throw TuningError ("Unable to apply mapping of size " + std::to_string (k.periodDegree)
                           + " to smaller scale of size " + std::to_string (s.noteCount));

    const int64_t n = s.noteCount;
    // The last tone less the built-in 1: a period of 1200 cents gives 1.0.
    const double periodOctaves = s.tones[static_cast<std::size_t> (n - 1)].octavePosition - 1.0;
    const double tuningLog2 = std::log (k.tuningRatio) * log2OfE;
    const double baseLog2 = tuningLog2 - 1.0;

    // Scale degree of the tuning key.
    int64_t p = static_cast<int64_t> (k.tuningConstantNote) - k.scaleRootNote;
    // Folds the tuning key into the map. With the root at 60 and 12 keys, key 57 gives p = -3 and
    // j = 9.
    if (k.keyCount > 0)
    {
        const int64_t j = p - floorDivide (p, k.keyCount) * k.keyCount;
        p = k.keys[static_cast<std::size_t> (j)];
        // When unmapped keys are allowed, -1 goes on as the degree one step below the root.
        if (p == -1 && ! allowUnmapped)
            throw TuningError ("Keyboard mapping is tuning an unmapped key. Your tuning mapping is mapping key "
                               + std::to_string (k.tuningConstantNote)
                               + " as the tuning constant note, but that is scale note " + std::to_string (j)
                               + " given your scale root of " + std::to_string (k.scaleRootNote)
                               + " which your mapping does not assign. Please set your tuning constant note to a mapped key.");
    }

    // Offset of the scale's root from the tuning key, in octaves. The degree
    // is brought into 0 .. n (n itself stays) one period at a time.
    double centreOffset = 0.0;
    if (p != 0)
    {
        double shift = 0.0;
        if (p < 0)
        {
            // Rounded up, so that p reaches at least 0. With 12 tones, p = -3 takes one period and
            // becomes 9, with a shift of +1 octave if the period is an octave.
            const int64_t periods = (-p + n - 1) / n;
            p += periods * n;
            shift += static_cast<double> (periods) * periodOctaves;
        }
        if (p > n)
        {
            // p = 14 loses one period and becomes 2. p = n is left alone, since the last tone
            // already names it.
            const int64_t periods = (p - 1) / n;
            p -= periods * n;
            shift -= static_cast<double> (periods) * periodOctaves;
        }
        // The root itself is not in the list: tones[0] is degree 1, hence p - 1. In a scale of
        // twelve equal steps, p = 9 gives an offset of 0.75 octave.
        centreOffset = (p == 0) ? -shift
                                : s.tones[static_cast<std::size_t> (p - 1)].octavePosition - 1.0 - shift;
    }

    for (int i = 0; i < tableSize; ++i)
    {
        // The tuning key gets its pitch directly, free of rounding from the sum below and even
        // when its key is unmapped. Table place i stands for note i - noteOffset.
        if (i == static_cast<int64_t> (k.tuningConstantNote) + noteOffset)
        {
            log2Table[i] = tuningLog2;
            ratioTable[i] = std::pow (2.0, tuningLog2);
            // p can be n here, the period itself, which counts as degree 0.
            degreeTable[i] = static_cast<int> (((p % n) + n) % n);
            continue;
        }

        const int64_t d = static_cast<int64_t> (i) - noteOffset - k.scaleRootNote;
        int64_t periods = 0;
        int64_t index = 0;
        bool fromStep = true; // whether periods and index come from a step count m

        // One less than the distance from the root, since the list starts at degree 1. The root is
        // thus reached as the last tone of the period below: d = 0 gives m = -1, which is period
        // -1 and index n - 1.
        int64_t m = d - 1;
        if (k.keyCount > 0)
        {
            const int64_t repeats = floorDivide (d, k.keyCount);
            const int64_t j = d - repeats * k.keyCount;
            const int64_t entry = k.keys[static_cast<std::size_t> (j)];
            // An unmapped key is marked by degree -1. Its pitch is half the tuning ratio, a finite
            // value that passes the check at the end.
            if (entry < 0)
            {
                log2Table[i] = baseLog2;
                ratioTable[i] = std::pow (2.0, baseLog2);
                degreeTable[i] = -1;
                continue;
            }
            if (k.periodDegree <= 0 || k.periodDegree == k.keyCount)
            {
                // Replaces the key's place in the map by its entry. With 12 keys and 12 tones, d =
                // 13 falls on j = 1; entry 2 gives m = 13, that is tone index 1, one period up.
                m = d - 1 + (entry - j);
            }
            else
            {
                fromStep = false;
                // Here one repeat of the map moves the pitch by one period, however many keys it
                // has. Entry 0 is taken as the closing tone of the repeat below: with 12 keys and
                // a period degree of 7, d = 12 gives period 0 and index 6.
                periods = (entry == 0) ? repeats - 1 : repeats;
                index = (entry == 0) ? k.periodDegree - 1 : entry - 1;
            }
        }
        if (fromStep)
        {
            // Rounding down keeps index within 0 .. n - 1 below the root too.
            periods = floorDivide (m, n);
            index = m - periods * n;
        }

        // baseLog2 removes the 1 inside octavePosition. For the root, with an octave period and an
        // offset of 0.75, this is -1 + (2 - 0.75) + tuningLog2 - 1 = tuningLog2 - 0.75, so the
        // root lies 0.75 octave below the tuning key.
        const double value = periodOctaves * static_cast<double> (periods)
                              + (s.tones[static_cast<std::size_t> (index)].octavePosition - centreOffset) + baseLog2;
        log2Table[i] = value;
        ratioTable[i] = std::pow (2.0, value);
        // The last tone, index n - 1, wraps to degree 0, the root.
        degreeTable[i] = static_cast<int> ((index + 1) % n);
    }

    // Pitches beyond what a double holds (a scale of huge steps, or many
    // periods of a wide one) would reach the voices as 0 or infinity.
    for (int i = 0; i < tableSize; ++i)
        if (! (std::isfinite (log2Table[i]) && std::isfinite (ratioTable[i]) && ratioTable[i] > 0.0))
            throw TuningError ("Unable to tune to this scale: note " + std::to_string (i - noteOffset)
                               + " falls outside the range of frequencies that can be played.");
}

} // namespace Tunings
