#pragma once

// Checks and unpacking shared by everything that reads a zip archive from
// outside (the factory archive, bank files): entry paths are split into
// legal, relative parts, and an entry is unpacked reading no more than the
// size its header states. And the one date rule of every zip we write.
//
// Threads: any but the audio thread.

#include <juce_core/juce_core.h>

#include <memory>

namespace vost::archive
{

// Zip dates start in 1980: an earlier time cannot be stored (and trips the
// zip writer's date arithmetic), so it is stored as of then.
juce::Time zipTime (juce::Time time);

// One folder or file name of an entry path: not empty, not "." or "..", and
// unchanged by juce::File::createLegalFileName.
bool isLegalPart (const juce::String& part);

// The parts of a relative entry path ("Leads/Lead.tevarind2preset" gives
// {"Leads", "Lead.tevarind2preset"}; a folder entry's trailing "/" is
// dropped), or nothing when the path is refused: empty, absolute, holding a
// backslash, a drive colon or a NUL, or a part that isLegalPart refuses.
juce::StringArray relativeParts (const juce::String& entryName);

// A zip archive from outside, opened only once its entry names passed
// checkEntryNames.
struct CheckedZip
{
    std::unique_ptr<juce::ZipFile> zip; // null when refused
    juce::String refusal;               // why, when refused
};

// The one rule for entry names, applied to their bytes before juce::ZipFile
// makes strings of them (invalid UTF-8 there corrupts memory in later string
// operations): every name must be valid UTF-8 without NUL, and no two names
// may be equal once case and a trailing "/" are set aside. Reads the central
// directory exactly as juce::ZipFile does, so both see the same names.
// Empty when the names pass, else the refusal ("an entry name is not valid
// UTF-8", "the entry "a/B" appears twice").
juce::String checkEntryNames (juce::InputStream& archive);

// The largest archive file opened (bank files and the factory archive are
// far smaller: both unpack to at most 512 MiB).
constexpr juce::int64 maxArchiveBytes = 1ll << 30;

// Checks the names, then opens the archive on the same stream. A file is
// opened as a file from outside (contentfiles::openForReading: a regular
// file of at most maxArchiveBytes).
CheckedZip openChecked (std::unique_ptr<juce::InputStream> archive);
CheckedZip openChecked (const juce::File& archive);

// Writes entry `index` to target (its folder made first; an existing file
// is replaced through contentfiles::FileWriter), reading at most
// statedSize + 1 bytes; an entry that unpacks to another size than it
// states is damaged. False, with the old target as it was and error set
// ("cannot write ...: the disk is full"), when the entry cannot be read or
// the file cannot be written.
bool writeEntry (juce::ZipFile& zip, int index, juce::int64 statedSize, const juce::File& target, juce::String& error);

} // namespace vost::archive
