#pragma once

// Scala scales (".scl" text), keyboard mappings and the tuning table built
// from them: the frequency ratio of every note number -256 .. 255 relative to
// the mapping's reference frequency (8.17579891564371 Hz by default, MIDI
// note 0 in twelve-tone equal temperament).
//
// Scale texts are outside input: every malformed text ends in a TuningError
// with a message, never in a crash or a read out of bounds.
//
// Values only; no threads inside. The voice bank builds its tuning once when
// it is constructed and afterwards only reads its tables (on the audio
// thread, one read per note).

#include <array>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tunings
{

class TuningError : public std::exception
{
public:
    explicit TuningError (std::string text) : message (std::move (text)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

// One step of a scale, given in cents or as a ratio.
struct ScaleTone
{
    enum Kind
    {
        Cents = 0,
        Ratio = 1
    };

    int kind = Ratio;
    double cents = 0.0;          // above the scale's root
    int64_t denominator = 1;     // 1 for a cents tone
    int64_t numerator = 1;       // 1 for a cents tone
    std::string text = "1/1";    // the line exactly as read
    double octavePosition = 1.0; // cents / 1200 + 1
    int line = -1;               // 1-based line number in the scale text
};

struct Scale
{
    std::string name = "empty scale";
    std::string description;     // first line that is not a comment
    std::string sourceText;      // every line read, each ended by "\n"
    int noteCount = 0;           // as the text declares it
    std::vector<ScaleTone> tones; // noteCount tones after a read; the last one is the period
};

// Which key plays which scale degree and which key is tuned to what.
struct KeyboardMapping
{
    KeyboardMapping(); // the default mapping: linear, root and tuning key 60

    int keyCount = 0;            // 0: linear mapping
    int firstNote = 0;           // carried, unused by the tuning
    int lastNote = 127;          // carried, unused by the tuning
    int scaleRootNote = 60;
    int tuningConstantNote = 60;
    double constantNoteFrequency = 261.62556530059874; // Hz, carried
    double tuningRatio = 32.0;   // constantNoteFrequency / reference frequency
    int periodDegree = 0;        // 0: the key map spans the whole scale
    std::vector<int> keys;       // scale degree per key-map entry, -1 unmapped
    std::string sourceText;
    std::string name;
};

class Tuning
{
public:
    static constexpr int tableSize = 512;
    static constexpr int noteOffset = 256; // note n sits at index n + 256

    // Throws TuningError; no tuning exists then.
    Tuning (const Scale& scale, const KeyboardMapping& mapping, bool allowUnmappedTuningKey);

    Scale scale;
    KeyboardMapping mapping;
    std::array<double, tableSize> ratioTable {}; // frequency / reference frequency
    std::array<double, tableSize> log2Table {};  // log2 of ratioTable
    std::array<int, tableSize> degreeTable {};   // scale degree played, -1 unmapped
    bool allowUnmappedTuningKey = false;
};

// Reads a scale text; the result is named "Scale from patch". Throws TuningError.
Scale readScaleText (const std::string& text);

// The scale reader; the result is named "empty scale". Throws TuningError.
Scale readScaleFromStream (std::istream& input);

// Reads one line ended by LF, CR or CR LF (not stored). A last line without
// an end counts; at the end of input before any character the read fails.
std::istream& readLine (std::istream& input, std::string& line);

// One tone line: cents when it holds a ".", else a ratio "a/b" or a whole
// number "a". Throws TuningError naming the line (when lineNumber >= 0).
ScaleTone parseScaleTone (const std::string& line, int lineNumber);

// Leading number of a text, decimal point "." whatever the locale; 0 when the
// text does not start with a number (after blanks).
double parseDecimal (const char* text);

} // namespace Tunings
