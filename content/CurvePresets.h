#pragma once

// Curve presets: named multi-segment shapes that the curve editors (LFO
// shapes, transform curves, envelopes) load and save. Two categories:
// "Defaults", six shapes built into the program, and "User", the curve files
// (".tevarind2curve") anywhere below the user curves folder.
//
// A curve file is XML in UTF-8 with the preset document's text layout: root
// "tevarind2_curve_preset" (attributes "version" "1.0" and "name"), one child
// "curve" (attribute "size"), and in it one "segment" per segment with the
// attributes "initialValue", "finalValue", "curvature" and "lengthSamples".
//
// Threads: message thread (files are read and written on the calling thread).

#include "synth/modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace vost
{

class CurvePresets
{
public:
    using Curve = MultiSegmentEnvelopeGenerator::Curve;

    static const juce::String curveExtension; // ".tevarind2curve"
    static const juce::String rootTag;        // "tevarind2_curve_preset"

    // {"Defaults", "User"}.
    static juce::StringArray getCurveCategories();

    // "Defaults": the six built-in names in their order ("Sine", "Saw",
    // "Triangle", "Square", "Linear", "Stepped"). "User": the names of every
    // curve file below the user curves folder (recursive, hidden files
    // skipped), in natural case-insensitive order. Any other category: none.
    static juce::StringArray getCurveNames (const juce::String& category);

    // Whether the user list holds exactly this name (case matters).
    static bool curveExists (const juce::String& name);

    // A built-in shape by exact name, or the first user file of that name
    // that parses as XML (its segments; empty when it is XML but not a
    // curve). Anything else, a curve checkCurve refuses included, gives the
    // "Sine" shape.
    static Curve loadCurve (const juce::String& category, const juce::String& name);

    // The curve a file holds, or nothing when the file is missing, is not
    // XML, is not a version 1.0 curve document with a "curve" child, or holds
    // segments checkCurve refuses: "not a curve" stays apart from any shape.
    static std::optional<Curve> readCurveFile (const juce::File& file);

    // The segments of a curve document in order; empty unless the root is
    // "tevarind2_curve_preset" of version 1.0 (missing counts as 1.0) with a
    // "curve" child.
    static Curve parseCurvePreset (const juce::XmlElement& document);
    static bool isCurveDocument (const juce::XmlElement& document);

    // A new curve document (root, "curve" with "size", one "segment" each).
    static std::unique_ptr<juce::XmlElement> createCurvePresetXml (const Curve& segments);

    // The range a curve's numbers must keep. The runner computes
    // start + (end - start) * t, so values far beyond any real curve (levels
    // and positions of 0 to 1) would give infinity; its step counter is a
    // 32-bit integer, so lengths stay below 2^31 steps; curvatures are only
    // the bend of a table that limits its own span, kept finite and in a
    // like range.
    static constexpr float maxValueMagnitude = 1.0e6f;
    static constexpr float maxCurvatureMagnitude = 1.0e6f;
    static constexpr float maxLengthMagnitude = 1.0e9f;

    // Why the curve's numbers cannot be played ("a value in segment 2 is not
    // a number between ..."), or empty when every one is finite and within
    // the range above.
    static juce::String checkValues (const Curve& segments);

    // Why the curve cannot be stored, or empty when it can: at least one
    // segment and at most presetdoc::maxSegmentsPerCurve, checkValues finds
    // nothing, and some length (not every segment of length 0).
    static juce::String checkCurve (const Curve& segments);

    // A curve that can be stored: checkCurve finds nothing.
    static bool isStorable (const Curve& segments);

    // Writes the curve as <legal name>.tevarind2curve directly in the user
    // curves folder (made when missing), replacing a file of that name. False
    // when the name has nothing legal in it, the curve is not storable, or
    // the file cannot be written (an old file then stays whole).
    static bool saveCurve (const juce::String& name, const Curve& segments);

    // Files a curve file into the user curves folder under its own name, or
    // <name>-1, -2, ... when that is taken (never overwriting). Only local
    // files are read; a file that is not a storable curve is refused and
    // nothing is written. The result says why it failed; placedName (when
    // given) receives the list name the curve was filed under.
    static juce::Result importCurve (const juce::URL& url, juce::String* placedName = nullptr);

    // The file the "User" list shows under this name (sub-folders included),
    // or no file.
    static juce::File findUserCurveFile (const juce::String& name);

    // Gives the user curve a new name, its file staying in its folder. The
    // new name must be one legal file name; a curve that holds the new name
    // already is replaced (its file takes the renamed curve's bytes, the old
    // file goes). Renaming a curve to its own name changes nothing.
    static juce::Result renameCurve (const juce::String& name, const juce::String& newName);

    // Moves the user curve's file to the trash.
    static juce::Result deleteCurve (const juce::String& name);

    // Copies the user curve's file, byte for byte, to a local file (replacing
    // it: the caller's chooser asked).
    static juce::Result exportCurve (const juce::String& name, const juce::URL& destination);
};

} // namespace vost
