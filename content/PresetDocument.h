#pragma once

// The file side of the preset document: its text layout, its numbers, the
// limits every document read from outside is held to, and the embedded user
// sources ("user_model": a zip archive of the source's set file in
// juce::MemoryBlock's base-64 form). The processor builds and applies the
// document itself (CalveronAudioProcessor::createPresetXml / applyPreset);
// these helpers never touch the running instrument.
//
// Threads: any but the audio thread (everything here allocates, and the
// user-model functions touch files).

#include "content/DocumentGate.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vost::presetdoc
{

// Root tag, format version and the extra attribute of a host state's "param"
// elements that carries the exact normalised value (older readers ignore it).
inline const char* const rootTag = "tevarind2_preset";
inline const char* const exactValueAttribute = "normalised";

// Limits for documents read from outside (files, host states).
constexpr juce::int64 maxDocumentBytes = documentgate::maxDocumentBytes;
constexpr int maxSegmentsPerCurve = 1024;
constexpr int maxRoutesPerSource = 64;
constexpr int maxUserModelTextLength = 16 * 1024 * 1024;
constexpr int maxZipEntries = 16;
constexpr juce::int64 maxUnpackedSourceBytes = 64 * 1024 * 1024;
// Embedded user sources per document: how many, and their unpacked bytes in
// all (a small document can hold archives that unpack to gigabytes).
constexpr int maxEmbeddedSources = 16;
constexpr juce::int64 maxEmbeddedSourceBytes = 256 * 1024 * 1024;

// A number as the document writes it: the shortest text that reads back as
// the same double, always with a point and at least one digit after it
// ("0.0", "-2.0", "44100.0", "4409.99951171875"); never an exponent. A value
// that is not finite is written "0.0".
juce::String formatNumber (double value);

// The number a text from outside (a document's attribute, a typed value)
// begins with, as juce::String::getDoubleValue reads it, except that an
// exponent of more than five digits (beyond any double's range, so the value
// is infinite or zero either way) is read as five nines: JUCE's parser would
// overflow its int on it. Every reader of outside numbers goes through here.
double readNumber (const juce::String& text);
// An attribute's number as readNumber reads it; fallback when it is absent.
double numberAttribute (const juce::XmlElement& element, juce::StringRef name, double fallback = 0.0);

// The text layout of every written document: UTF-8 declaration and a blank
// line, two spaces per level, attribute lists wrapped at 60 columns, CR LF.
juce::XmlElement::TextFormat textFormat();
juce::String toText (const juce::XmlElement& document);

// The bytes an import stores for a document it read: its text in the
// document layout, read back through the document gate and compared with
// the document, so that what is stored is what was checked (a text that
// grows past the cap once laid out, or reads back as anything else, is
// refused). Empty when bytes hold the text, else the refusal.
juce::String layoutForImport (const juce::XmlElement& document, juce::MemoryBlock& bytes);

// Makes a document we write fit the readers' cap (maxDocumentBytes as
// text): while it is larger, its largest embedded user source is taken out
// (logged). False when it is still larger without any.
bool fitWithinCap (juce::XmlElement& document);

// Writes the document to the file, replacing it (through
// contentfiles::FileWriter, so a failed write leaves the old file whole).
// Fails, logged with the reason ("the disk is full"), on any failure, and
// for a document whose text is larger than maxDocumentBytes (no reader would
// take it back).
juce::Result writeToFile (const juce::XmlElement& document, const juce::File& file);

// Parses a document through the document gate (DocumentGate.h); null, with
// the refusal logged, for anything the gate refuses or a missing file.
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

// Whether the reader applies this document at all: root tag rootTag, version
// (as a number, missing = 1.0) exactly 1.0, at least one child.
bool isApplicable (const juce::XmlElement& document);

// A source name read from a document as one legal file name (no folder
// separators, no "." or "..", no control characters, at most 128
// characters); empty when nothing legal is left.
juce::String legalFileName (const juce::String& name);

// Whether the document's embedded user sources ("user_model" elements below
// "models") stay within maxEmbeddedSources and, by the sizes their archives
// state for the entries extractUserModel would take, maxEmbeddedSourceBytes.
// Checked before any of them is unpacked: empty when they do, else the
// refusal ("it embeds 17 sources (at most 16)").
juce::String checkEmbeddedSources (const juce::XmlElement& document);

// The text of a "user_model" element for a user source's set file: a zip
// archive holding "<name>.tvset" at its top level, base-64 encoded. Empty
// when the file cannot be read.
juce::String encodeUserModel (const juce::File& setFile);

// Unpacks a "user_model" into the user sources folder and says which source
// the preset's slots should name. The archive must decode and open, and only
// one entry is taken: "<name>.tvset" at the top level (no folders, no
// absolute or parent paths, no links), stating at most
// maxUnpackedSourceBytes and unpacking to exactly the size it states; every
// other entry is skipped and logged. An
// existing file with the same bytes is used as it is; one with other bytes
// is never overwritten: the source goes under a free name ("Pad-1").
struct UserModelResult
{
    bool ok = false;          // a file now holds the source
    juce::String sourceName;  // the name the slots should use (maybe renamed)
    bool written = false;     // a new file was written
};
UserModelResult extractUserModel (const juce::String& name, const juce::String& encodedText, const juce::File& userSourcesFolder);

} // namespace vost::presetdoc
