/*
 * Lists, loads, checks, saves and moves named curve shapes, which are either a table in the code
 * or XML files below the user curves folder. Nothing about user files is cached: a lookup scans
 * the folder again, so a call sees the files as they are at that moment. XML becomes a curve
 * through isCurveDocument and parseCurvePreset, and checkCurve then decides whether it may be
 * used; saving and importing run that same check before they write. Renaming, deleting and
 * exporting find their file through findUserCurveFile and treat it as a whole, without parsing it.
 */
#include "content/CurvePresets.h"

#include "content/CheckedFiles.h"
#include "content/ContentFiles.h"
#include "content/DocumentGate.h"
#include "content/PresetDocument.h"
#include "content/PresetManager.h"

#include <algorithm>
#include <cmath>

namespace vost
{

// Serves both as the search pattern and as the ending of newly written files, so files saved under
// another ending would drop out of the "User" list.
const juce::String CurvePresets::curveExtension (".tevarind2curve");
// Required by isCurveDocument and written by both document builders below; the two sides have to
// change together or saved curves no longer load.
const juce::String CurvePresets::rootTag ("tevarind2_curve_preset");

namespace
{
using Curve = CurvePresets::Curve;

struct BuiltIn
{
    const char* name;
    // The four numbers of a segment are initialValue, finalValue, curvature and lengthSamples, the
    // order parseCurvePreset also fills. { 0.0f, 1.0f, 0.0f, 128.0f } therefore goes from 0 to 1
    // over 128 steps.
    Curve segments;
};

// The six built-in shapes. The four periodic ones are 410 steps long in all,
// the two ramps 128.
const std::vector<BuiltIn>& builtIns()
{
    // Built on the first call and kept until the program ends, so references handed out from it
    // stay valid. A periodic shape's lengths have to add up to 410, as in "Saw": 96 + 215 + 99.
    static const std::vector<BuiltIn> shapes {
        { "Sine", { { 0.5f, 1.0f, 2.0f, 97.0f }, { 1.0f, 0.5f, -2.0f, 110.0f }, { 0.5f, 0.0f, 2.0f, 106.0f }, { 0.0f, 0.5f, -2.0f, 97.0f } } },
        { "Saw", { { 0.5f, 1.0f, 0.0f, 96.0f }, { 1.0f, 0.0f, -0.000008f, 215.0f }, { 0.0f, 0.5f, 0.0f, 99.0f } } },
        { "Triangle", { { 0.0f, 1.0f, 0.0f, 205.0f }, { 1.0f, 0.0f, -0.000008f, 205.0f } } },
        { "Square", { { 0.0f, 1.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 0.0f, 95.0f }, { 1.0f, 0.0f, 0.0f, 2.0f }, { 0.0f, 0.0f, 0.0f, 109.0f },
                      { 0.0f, 1.0f, 0.0f, 2.0f }, { 1.0f, 1.0f, 0.0f, 102.0f }, { 1.0f, 0.0f, 0.0f, 2.0f }, { 0.0f, 0.0f, 0.0f, 97.0f } } },
        { "Linear", { { 0.0f, 1.0f, 0.0f, 128.0f } } },
        { "Stepped", { { 0.0f, 0.0f, 0.0f, 20.0f }, { 0.0f, 1.0f, 0.0f, 88.0f }, { 1.0f, 1.0f, 0.0f, 20.0f } } },
    };
    return shapes;
}

// The fallback of loadCurve. It takes the first row of the table, so "Sine" has to stay in front
// when shapes are added or reordered.
const Curve& sineShape()
{
    return builtIns().front().segments;
}

juce::File curvesFolder()
{
    return juce::File (PresetManager::getUserCurvesPath());
}

// The files come back in the order the directory scan yields them, which is not sorted.
// getCurveNames sorts its own copy, while findUserCurveFile takes the first match in scan order.
juce::Array<juce::File> userCurveFiles()
{
    return curvesFolder().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*" + CurvePresets::curveExtension);
}

void log (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}
} // namespace

juce::StringArray CurvePresets::getCurveCategories()
{
    return { "Defaults", "User" };
}

juce::StringArray CurvePresets::getCurveNames (const juce::String& category)
{
    juce::StringArray names;
    if (category == "Defaults")
    {
        for (const auto& shape : builtIns())
            names.add (shape.name);
    }
    else if (category == "User")
    {
        auto files = userCurveFiles();
        std::sort (files.begin(), files.end(),
                   [] (const juce::File& a, const juce::File& b) { return PresetManager::compareFileNames (a, b) < 0; });
        // Only the bare file name is listed, not its sub-folder, so two files of one name in
        // different folders give two equal entries.
        for (const auto& file : files)
            names.add (file.getFileNameWithoutExtension());
    }
    return names;
}

bool CurvePresets::curveExists (const juce::String& name)
{
    // The false turns off case-insensitive matching: with "Pluck" on disk, "pluck" does not count
    // as existing.
    return getCurveNames ("User").contains (name, false);
}

bool CurvePresets::isCurveDocument (const juce::XmlElement& document)
{
    // The default of 1.0 lets a root without a "version" pass, which includes the documents
    // createCurvePresetXml returns. The test for the "curve" child is what allows parseCurvePreset
    // to dereference it unchecked.
    return document.hasTagName (rootTag) && presetdoc::numberAttribute (document, "version", 1.0) == 1.0
           && document.getChildByName ("curve") != nullptr;
}

Curve CurvePresets::parseCurvePreset (const juce::XmlElement& document)
{
    Curve curve;
    if (! isCurveDocument (document))
        return curve;
    // Segments are counted by walking the elements; the "size" attribute is not consulted, so a
    // wrong count there has no effect.
    for (const auto* segment : document.getChildByName ("curve")->getChildWithTagNameIterator ("segment"))
    {
        // Tested before each push, so the curve never grows past the limit and the remaining
        // elements are not read.
        if (int (curve.size()) >= presetdoc::maxSegmentsPerCurve)
            break;
        curve.push_back ({ float (presetdoc::numberAttribute (*segment, "initialValue")), float (presetdoc::numberAttribute (*segment, "finalValue")),
                           float (presetdoc::numberAttribute (*segment, "curvature")), float (presetdoc::numberAttribute (*segment, "lengthSamples")) });
    }
    return curve;
}

std::optional<Curve> CurvePresets::readCurveFile (const juce::File& file)
{
    const auto document = presetdoc::parseFile (file);
    if (document == nullptr || ! isCurveDocument (*document))
        return std::nullopt;
    auto curve = parseCurvePreset (*document);
    // parseCurvePreset does not judge the numbers, so this check is what keeps an empty,
    // out-of-range or zero-length curve from reaching the caller.
    if (const auto refusal = checkCurve (curve); refusal.isNotEmpty())
    {
        log ("Curve file refused: " + refusal + ": " + file.getFullPathName());
        return std::nullopt;
    }
    return curve;
}

Curve CurvePresets::loadCurve (const juce::String& category, const juce::String& name)
{
    if (category == "Defaults")
    {
        for (const auto& shape : builtIns())
            if (name == shape.name)
                return shape.segments;
    }
    else if (category == "User")
    {
        if (const auto file = findUserCurveFile (name); file != juce::File())
                if (const auto document = presetdoc::parseFile (file))
                {
                    auto curve = parseCurvePreset (*document);
                    // An empty curve is passed on although checkCurve would refuse it: it tells
                    // the caller that the file is XML without any curve segments. Only a curve
                    // that has segments and fails the check is replaced by the sine.
                    if (curve.empty() || isStorable (curve))
                        return curve;
                    log ("Curve file refused: " + checkCurve (curve) + ": " + file.getFullPathName());
                    return sineShape();
                }
    }
    // Reached for an unknown category or name and for a user file that does not parse, so the
    // caller gets a playable shape in these cases.
    return sineShape();
}

std::unique_ptr<juce::XmlElement> CurvePresets::createCurvePresetXml (const Curve& segments)
{
    // This root carries no "version" or "name", because the function is not told a name; saveCurve
    // adds both on a root of its own.
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    auto* curve = root->createNewChildElement ("curve");
    curve->setAttribute ("size", int (segments.size()));
    for (const auto& s : segments)
    {
        auto* segment = curve->createNewChildElement ("segment");
        segment->setAttribute ("initialValue", presetdoc::formatNumber (s.initialValue));
        segment->setAttribute ("finalValue", presetdoc::formatNumber (s.finalValue));
        segment->setAttribute ("curvature", presetdoc::formatNumber (s.curvature));
        segment->setAttribute ("lengthSamples", presetdoc::formatNumber (s.lengthSamples));
    }
    return root;
}

juce::String CurvePresets::checkValues (const Curve& segments)
{
    // A NaN or an infinity fails here as well as a number beyond the limit. The limit itself is
    // allowed, so a value of exactly 1000000 passes.
    const auto within = [] (float value, float limit) { return std::isfinite (value) && std::abs (value) <= limit; };
    for (size_t i = 0; i < segments.size(); ++i)
    {
        const auto& s = segments[i];
        // Counted from 1 for the reader of the message: index 0 is reported as "segment 1".
        const auto where = " in segment " + juce::String (int (i) + 1);
        if (! within (s.initialValue, maxValueMagnitude) || ! within (s.finalValue, maxValueMagnitude))
            return "a value" + where + " is not a number between -1000000 and 1000000";
        if (! within (s.curvature, maxCurvatureMagnitude))
            return "the curvature" + where + " is not a number between -1000000 and 1000000";
        if (! within (s.lengthSamples, maxLengthMagnitude))
            return "the length" + where + " is not a number between -1000000000 and 1000000000";
    }
    return {};
}

juce::String CurvePresets::checkCurve (const Curve& segments)
{
    if (segments.empty())
        return "it holds no segment";
    if (int (segments.size()) > presetdoc::maxSegmentsPerCurve)
        return "it holds more than " + juce::String (presetdoc::maxSegmentsPerCurve) + " segments";
    if (const auto refusal = checkValues (segments); refusal.isNotEmpty())
        return refusal;
    // One segment with some length is enough, so zero-length jumps may stand between others:
    // lengths 0, 64, 0 pass, while 0, 0 is refused.
    if (std::all_of (segments.begin(), segments.end(), [] (const auto& s) { return s.lengthSamples == 0.0f; }))
        return "every segment has length 0";
    return {};
}

bool CurvePresets::isStorable (const Curve& segments)
{
    return checkCurve (segments).isEmpty();
}

bool CurvePresets::saveCurve (const juce::String& name, const Curve& segments)
{
    // The legal form serves as both the file name and the "name" attribute, so the curve may be
    // listed under a slightly different name than the one passed in.
    const auto legal = PresetManager::toLegalName (name);
    if (legal.isEmpty() || ! isStorable (segments))
        return false;
    auto document = createCurvePresetXml (segments);
    // The root's attributes in the order files keep them: version, then name.
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("version", "1.0");
    root->setAttribute ("name", legal);
    // Moves the children over without copying them. The false detaches a child without deleting
    // it, and that has to come before addChildElement, since an element can be linked into only
    // one parent. Each pass removes the first child, which ends the loop.
    while (auto* child = document->getFirstChildElement())
    {
        document->removeChildElement (child, false);
        root->addChildElement (child);
    }
    const auto folder = curvesFolder();
    if (! contentfiles::createFolder (folder))
        return false;
    // The target is always directly in the top folder; a file of the same name in a sub-folder is
    // left alone.
    const bool written = presetdoc::writeToFile (*root, folder.getChildFile (legal + curveExtension));
    log ("saveCurve: " + legal + (written ? " ok" : " failed"));
    return written;
}

juce::Result CurvePresets::importCurve (const juce::URL& url, juce::String* placedName)
{
    if (! url.isLocalFile())
        return juce::Result::fail ("Only local files can be imported.");
    const auto source = url.getLocalFile();
    // The file is read once, through the gate. The checks below and the bytes finally written all
    // derive from this one parsed document, so a later change to the source file makes no
    // difference.
    const auto outcome = documentgate::readFile (source);
    if (! outcome)
        return juce::Result::fail ("\"" + source.getFileName() + "\" cannot be read as a document: " + outcome.refusal + ".");
    const auto& document = outcome.document;
    if (! isCurveDocument (*document))
        return juce::Result::fail ("\"" + source.getFileName() + "\" is not a curve.");
    if (const auto refusal = checkCurve (parseCurvePreset (*document)); refusal.isNotEmpty())
        return juce::Result::fail ("\"" + source.getFileName() + "\" holds no usable curve: " + refusal + ".");
    // Filled from the parsed document by layoutForImport; these bytes are stored, not those of the
    // source file.
    juce::MemoryBlock checkedBytes;
    if (const auto refusal = presetdoc::layoutForImport (*document, checkedBytes); refusal.isNotEmpty())
        return juce::Result::fail ("\"" + source.getFileName() + "\" was not imported: " + refusal + ".");

    const auto base = PresetManager::toLegalName (source.getFileNameWithoutExtension());
    if (base.isEmpty())
        return juce::Result::fail ("\"" + source.getFileName() + "\" has no usable name.");
    // The folder is made only after the document and its name have passed, so a refused import
    // leaves nothing behind.
    const auto folder = curvesFolder();
    if (! contentfiles::createFolder (folder))
        return juce::Result::fail ("The curves folder cannot be created.");
    const auto placed = contentfiles::writeUnderFreeName (folder, base, curveExtension, checkedBytes);
    if (placed.file == juce::File())
        return juce::Result::fail ("Could not import \"" + source.getFileName() + "\" into " + folder.getFullPathName() + ": "
                                   + placed.failure + ".");
    log ("importCurve: " + placed.file.getFullPathName());
    // Set on success only, and taken from the placed file because the name may have gained a
    // number: "Pluck" can end up as "Pluck-1".
    if (placedName != nullptr)
        *placedName = placed.file.getFileNameWithoutExtension();
    return juce::Result::ok();
}

juce::File CurvePresets::findUserCurveFile (const juce::String& name)
{
    if (name.isEmpty())
        return {};
    for (const auto& file : userCurveFiles())
        if (file.getFileNameWithoutExtension() == name)
            return file;
    return {};
}

juce::Result CurvePresets::renameCurve (const juce::String& name, const juce::String& newName)
{
    const auto source = findUserCurveFile (name);
    // Covers two cases at once: findUserCurveFile found nothing and returned an empty File, or the
    // file vanished after the scan.
    if (! source.existsAsFile())
        return juce::Result::fail ("There is no curve named \"" + name + "\".");
    if (newName == name)
        return juce::Result::ok();
    // A name that would need changing is refused instead of being adjusted, so the curve never
    // ends up under a name the caller did not ask for.
    if (newName.isEmpty() || PresetManager::toLegalName (newName) != newName)
        return juce::Result::fail ("\"" + newName + "\" cannot be the name of a file.");

    const auto existing = findUserCurveFile (newName);
    if (existing.existsAsFile())
    {
        // The existing file takes the renamed curve's bytes, then the old
        // file goes: the replaced curve is never lost before its successor
        // stands in its place.
        if (const auto copied = contentfiles::copyFile (source, existing, presetdoc::maxDocumentBytes); copied.failed())
            return juce::Result::fail ("\"" + newName + "\" cannot be replaced: " + copied.getErrorMessage() + ".");
        // If this fails, both files remain and hold the same curve, so nothing is lost.
        if (! source.deleteFile())
            return juce::Result::fail ("\"" + name + "\" was copied to \"" + newName + "\" but cannot be removed.");
    }
    else
    {
        // A sibling of the source, so a curve in a sub-folder stays there.
        const auto target = source.getSiblingFile (newName + curveExtension);
        // One step: a file that takes the name meanwhile is never replaced.
        if (contentfiles::renameToFreeName (source, target).failed())
            return juce::Result::fail ("\"" + name + "\" cannot be renamed to \"" + newName + "\".");
    }
    log ("renameCurve: " + name + " -> " + newName);
    return juce::Result::ok();
}

juce::Result CurvePresets::deleteCurve (const juce::String& name)
{
    const auto file = findUserCurveFile (name);
    if (! file.existsAsFile())
        return juce::Result::fail ("There is no curve named \"" + name + "\".");
    if (! PresetManager::moveToTrash (file))
        return juce::Result::fail ("\"" + name + "\" cannot be moved to the trash.");
    log ("deleteCurve: " + file.getFullPathName());
    return juce::Result::ok();
}

juce::Result CurvePresets::exportCurve (const juce::String& name, const juce::URL& destination)
{
    const auto source = findUserCurveFile (name);
    if (! source.existsAsFile())
        return juce::Result::fail ("There is no curve named \"" + name + "\".");
    if (! destination.isLocalFile())
        return juce::Result::fail ("Curves can only be exported to local files.");
    const auto target = destination.getLocalFile();
    // Exporting a curve onto its own file counts as done; no copy is started with one file as both
    // source and target.
    if (target == source)
        return juce::Result::ok();
    if (const auto copied = contentfiles::copyFile (source, target, presetdoc::maxDocumentBytes); copied.failed())
        return juce::Result::fail ("Could not export the curve to \"" + target.getFullPathName() + "\": " + copied.getErrorMessage() + ".");
    log ("exportCurve: " + target.getFullPathName());
    return juce::Result::ok();
}

} // namespace vost
