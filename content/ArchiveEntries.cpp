/*
 * Checks the entry names of a zip archive before juce::ZipFile gets to see it, and copies single
 * entries out to disk. openChecked runs checkEntryNames over the raw central directory and builds
 * the ZipFile when that returns an empty string, so a refusal text and a zip don't come together.
 * relativeParts splits an entry name into path parts, and writeEntry copies one entry to a target.
 * writeEntry uses the entry's name for its messages alone, so its caller has to settle the target
 * path beforehand.
 */
#include "content/ArchiveEntries.h"

#include "content/CheckedFiles.h"
#include "content/ContentFiles.h"
#include "content/DocumentGate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace vost::archive
{

namespace
{
juce::uint32 littleEndian32 (const char* bytes)
{
    return juce::ByteOrder::littleEndianInt (bytes);
}

juce::uint16 littleEndian16 (const char* bytes)
{
    return juce::ByteOrder::littleEndianShort (bytes);
}

// juce::ZipFile's search for the central directory, step for step (the same
// buffered reads from the end, the same 1 MiB window, the same offset
// correction), so the names checked here are the ones it will read.
juce::int64 findCentralDirectory (juce::InputStream& input, int& numEntries)
{
    juce::BufferedInputStream in (input, 8192);

    in.setPosition (in.getTotalLength());
    auto pos = in.getPosition();
    const auto lowestPos = std::max ((juce::int64) 0, pos - 1048576);
    char buffer[32] = {};

    while (pos > lowestPos)
    {
        in.setPosition (pos - 22);
        pos = in.getPosition();
        // Carries the first four bytes of the later window behind this one, so that a signature
        // lying across the border is still found: one starting at i = 20 has its last two bytes in
        // buffer[22] and buffer[23].
        std::memcpy (buffer + 22, buffer, 4);

        if (in.read (buffer, 22) != 22)
            return 0;

        for (int i = 0; i < 22; ++i)
        {
            if (littleEndian32 (buffer + i) == 0x06054b50)
            {
                // Reads the record again from its own start, since the window may hold just its
                // beginning; the field offsets 10 and 16 below count from there.
                in.setPosition (pos + i);
                in.read (buffer, 22);
                numEntries = littleEndian16 (buffer + 10);
                auto offset = (juce::int64) littleEndian32 (buffer + 16);

                if (offset >= 4)
                {
                    in.setPosition (offset);
                    if (in.readInt() != 0x02014b50)
                    {
                        in.setPosition (offset - 4);
                        if (in.readInt() == 0x02014b50)
                            offset -= 4;
                    }
                }
                return offset;
            }
        }
    }
    // With no end record found numEntries keeps the caller's 0, so checkEntryNames walks no entry
    // and refuses nothing.
    return 0;
}
} // namespace

juce::String checkEntryNames (juce::InputStream& archive)
{
    int numEntries = 0;
    const auto directory = findCentralDirectory (archive, numEntries);
    if (directory < 0 || directory >= archive.getTotalLength())
        return {}; // juce::ZipFile reads no entry either

    // The central directory as juce::ZipFile reads it: whole, then entry by
    // entry while the stated sizes stay inside it.
    const auto size = size_t (archive.getTotalLength() - directory);
    archive.setPosition (directory);
    juce::MemoryBlock headers;
    if (archive.readIntoMemoryBlock (headers, (ssize_t) size) != size)
        return {};

    std::set<std::string> seen;
    size_t pos = 0;
    for (int i = 0; i < numEntries; ++i)
    {
        if (pos + 46 > size)
            break;
        const auto* header = static_cast<const char*> (headers.getData()) + pos;
        const size_t nameLength = littleEndian16 (header + 28);
        if (pos + 46 + nameLength > size)
            break;
        const auto* name = header + 46;
        // Tested on the raw bytes, because the juce::String made below would end at the NUL and
        // hide the rest of the name.
        if (std::memchr (name, 0, nameLength) != nullptr)
            return "an entry name holds a NUL byte";
        if (! documentgate::isValidUtf8 (name, nameLength))
            return "an entry name is not valid UTF-8";
        auto key = juce::String::fromUTF8 (name, int (nameLength));
        const auto shown = key;
        // Folder and file spellings share one key, as do upper and lower case: after "Pads/", an
        // entry "pads" counts as a repeat. The message shows the name as it was written.
        while (key.endsWithChar ('/'))
            key = key.dropLastCharacters (1);
        if (! seen.insert (key.toLowerCase().toStdString()).second)
            return "the entry \"" + shown + "\" appears twice";
        // A header is 46 fixed bytes, then the name, the extra field and the comment: a 9-byte
        // name with neither of the others moves pos by 55.
        pos += 46 + nameLength + littleEndian16 (header + 30) + littleEndian16 (header + 32);
    }
    return {};
}

CheckedZip openChecked (std::unique_ptr<juce::InputStream> archive)
{
    CheckedZip result;
    if (archive == nullptr)
    {
        result.refusal = "it cannot be read";
        return result;
    }
    result.refusal = checkEntryNames (*archive);
    // The ZipFile takes over the stream and deletes it; after a refusal the stream dies with the
    // parameter and zip stays null.
    if (result.refusal.isEmpty())
        result.zip = std::make_unique<juce::ZipFile> (archive.release(), true);
    return result;
}

CheckedZip openChecked (const juce::File& archive)
{
    auto opened = contentfiles::openForReading (archive, maxArchiveBytes);
    if (! opened)
        return { nullptr, opened.refusal };
    return openChecked (std::move (opened.stream));
}

juce::Time zipTime (juce::Time time)
{
    // Zip time stamps can't express years before 1980, so earlier times are raised to its first
    // day; juce counts months from 0.
    return std::max (time, juce::Time (1980, 0, 1, 0, 0));
}

bool isLegalPart (const juce::String& part)
{
    // The two dot names consist of legal characters and need their own test. Any name
    // createLegalFileName would alter is refused rather than renamed, so two entries can't merge
    // into one file.
    return part.isNotEmpty() && part != "." && part != ".." && juce::File::createLegalFileName (part) == part;
}

// An empty result means the name is refused. One bad part refuses the whole name, so "a//b" fails
// on its empty middle part.
juce::StringArray relativeParts (const juce::String& entryName)
{
    if (entryName.isEmpty() || entryName.containsChar ('\\') || entryName.startsWithChar ('/') || entryName.containsChar (':')
        || entryName.containsChar (0))
        return {};
    auto parts = juce::StringArray::fromTokens (entryName, "/", "");
    // A folder entry such as "Pads/Warm/" splits into "Pads", "Warm" and an empty string, which
    // would otherwise fail the check below.
    if (entryName.endsWithChar ('/'))
        parts.remove (parts.size() - 1);
    if (parts.isEmpty())
        return {};
    for (const auto& part : parts)
        if (! isLegalPart (part))
            return {};
    return parts;
}

bool writeEntry (juce::ZipFile& zip, int index, juce::int64 statedSize, const juce::File& target, juce::String& error)
{
    const auto* entry = zip.getEntry (index);
    const auto name = entry != nullptr ? entry->filename : juce::String (index);
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
    {
        error = "the entry \"" + name + "\" cannot be read";
        return false;
    }
    if (! contentfiles::createFolder (target.getParentDirectory()))
    {
        error = "cannot create " + target.getParentDirectory().getFullPathName();
        return false;
    }
    contentfiles::FileWriter out (target);
    juce::int64 written = 0;
    char buffer[16384];
    while (out.isOk())
    {
        // Asks for up to one byte more than stated, so an entry that is too long shows itself
        // without being unpacked to its end. With statedSize 10 the first read wants 11 bytes:
        // getting 11 makes written differ from 10, while getting 10 leads to one more read that
        // finds the end.
        const auto wanted = (int) juce::jmin<juce::int64> ((juce::int64) sizeof (buffer), statedSize + 1 - written);
        if (wanted <= 0)
            break;
        const int got = in->read (buffer, wanted);
        if (got <= 0)
            break;
        if (out.write (buffer, (size_t) got))
            written += got;
    }
    // Nothing reaches the target unless the whole entry was written.
    if (out.isOk() && written != statedSize)
    {
        error = "the entry \"" + name + "\" is damaged";
        return false;
    }
    // A failed write also ends the loop and arrives here, past the size test, so that it is
    // reported as a write error and not as a damaged entry.
    if (const auto placed = out.commit(); placed.failed())
    {
        error = "cannot write " + target.getFullPathName() + ": " + placed.getErrorMessage();
        return false;
    }
    return true;
}

} // namespace vost::archive
