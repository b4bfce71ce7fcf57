/*
 * Turns preset documents into text and back, and packs user models into them as base-64 zip
 * archives. Reading goes through documentgate, file access through contentfiles, and refusals are
 * mostly logged here and returned as null, an empty string or an unsuccessful result. An embedded
 * model passes the same steps whether it is only measured by checkEmbeddedSources or unpacked by
 * extractUserModel: decode the text, open the archive, pick the one entry with the model's name.
 * The first adds up the sizes the entries state, and the second accepts an entry only if it
 * unpacks to exactly that size, so the two must stay in step.
 */
#include "content/PresetDocument.h"

#include "content/ArchiveEntries.h"
#include "content/CheckedFiles.h"
#include "content/ContentFiles.h"
#include "content/DocumentGate.h"

#include <algorithm>

#include <charconv>
#include <cmath>


namespace vost::presetdoc
{

namespace
{
void logLine (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}

// Reads the entry into memory, refusing more than limit bytes whatever the
// archive's header claims.
bool readLimited (juce::InputStream& in, juce::int64 limit, juce::MemoryBlock& bytes)
{
    // The stream starts the block afresh and trims it to the written length when it is destroyed
    // on return, so the caller can rely on getSize().
    juce::MemoryOutputStream out (bytes, false);
    char buffer[65536];
    juce::int64 total = 0;
    for (;;)
    {
        const int n = in.read (buffer, int (sizeof (buffer)));
        if (n <= 0)
            break;
        total += n;
        // Tested before the write, so the block never holds more than limit bytes, though after a
        // refusal it keeps the chunks read earlier.
        if (total > limit)
            return false;
        out.write (buffer, size_t (n));
    }
    return true;
}

bool sameBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock existing;
    // The expected size doubles as the read limit, so a longer file need not be loaded just to
    // find that it differs.
    return contentfiles::readFile (file, juce::int64 (bytes.getSize()), existing).isEmpty() && existing == bytes;
}

// Decodes juce::MemoryBlock's base-64 form, refusing a byte count that the
// text cannot hold (a hostile count would allocate without bound).
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& bytes)
{
    const auto trimmed = text.trim();
    if (trimmed.length() > maxUserModelTextLength)
        return false;
    const int dot = trimmed.indexOfChar ('.');
    // The form is a decimal byte count, a dot, then the data. Both a missing dot (-1) and an empty
    // count (0) are refused.
    if (dot <= 0)
        return false;
    const auto countText = trimmed.substring (0, dot);
    // Ten digits at most keep the value well inside 64 bits.
    if (! countText.containsOnly ("0123456789") || countText.length() > 10)
        return false;
    const auto count = countText.getLargeIntValue();
    // A character carries 6 bits: with 4 characters after the dot, 4 * 6 / 8 = 3 bytes are
    // available, so "3." passes and "4." is refused before anything is allocated.
    const auto available = juce::int64 (trimmed.length() - dot - 1) * 6 / 8;
    if (count <= 0 || count > available)
        return false;
    return bytes.fromBase64Encoding (trimmed);
}
} // namespace

// Parses a number after cutting overlong exponents, so that the parser never has to take in an
// endless run of exponent digits. "1e1234567" is read as "1e99999", while "1e0000005" stays as it
// is because leading zeros do not count.
double readNumber (const juce::String& text)
{
    constexpr int maxExponentDigits = 5;
    auto shortened = text;
    for (int i = 0; i < shortened.length(); ++i)
    {
        const auto c = shortened[i];
        if (c != 'e' && c != 'E')
            continue;
        int first = i + 1;
        if (first < shortened.length() && (shortened[first] == '+' || shortened[first] == '-'))
            ++first;
        while (first < shortened.length() && shortened[first] == '0')
            ++first;
        int end = first;
        while (end < shortened.length() && juce::CharacterFunctions::isDigit (shortened[end]))
            ++end;
        if (end - first > maxExponentDigits)
            shortened = shortened.replaceSection (first, end - first, juce::String::repeatedString ("9", maxExponentDigits));
        // The loop goes on behind the sign and zeros; the remaining digits are passed over as
        // ordinary characters.
        i = first;
    }
    return shortened.getDoubleValue();
}

// The fallback stands in for a missing attribute only. One that is present but holds no number
// reads as 0.
double numberAttribute (const juce::XmlElement& element, juce::StringRef name, double fallback)
{
    return element.hasAttribute (name) ? readNumber (element.getStringAttribute (name)) : fallback;
}

// Writes the shortest fixed-point text that reads back as the same double, independent of the
// locale and with at least one decimal: 1 gives "1.0". Infinity and NaN have no usable text and
// become "0.0".
juce::String formatNumber (double value)
{
    if (! std::isfinite (value))
        return "0.0";
    // Large enough for fixed notation at both ends of the range: about 310 characters for the
    // largest double, and under 350 for the tiniest.
    char text[400];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return "0.0";
    // to_chars writes no terminating zero, so the length has to be passed.
    juce::String written (text, size_t (result.ptr - text));
    if (! written.containsChar ('.'))
        written << ".0";
    // Negative zero arrives as "-0", gets its ".0" above and loses its sign here, so equal values
    // give equal text.
    if (written == "-0.0")
        written = "0.0";
    return written;
}

juce::XmlElement::TextFormat textFormat()
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    return format;
}

// The size checks, the read-back and the file writer all use this layout, so the bytes measured
// are the bytes written.
juce::String toText (const juce::XmlElement& document)
{
    return document.toString (textFormat());
}

// Returns an empty string on success, otherwise the reason. The bytes are replaced only once the
// text has passed the reader and given back an equal document, so a refusal leaves the caller's
// block alone.
juce::String layoutForImport (const juce::XmlElement& document, juce::MemoryBlock& bytes)
{
    const auto text = toText (document);
    const auto readBack = documentgate::readText (text);
    if (! readBack)
        return "laid out as a document " + readBack.refusal;
    // With false the order of attributes counts too.
    if (! readBack.document->isEquivalentTo (&document, false))
        return "laid out as a document it reads back differently";
    bytes = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return {};
}

// Removes embedded user models from the caller's document, largest first, until its text fits. It
// ends because a pass either returns or removes one model. False means that the document is too
// large even without them, and by then they are gone from it.
bool fitWithinCap (juce::XmlElement& document)
{
    for (;;)
    {
        if (juce::int64 (toText (document).getNumBytesAsUTF8()) <= maxDocumentBytes)
            return true;
        juce::XmlElement* largestParent = nullptr;
        juce::XmlElement* largest = nullptr;
        // Starting at -1 lets a model with empty text be chosen as well. Among equal lengths the
        // first found goes: of 5, 9 and 9 characters, the first 9.
        int largestLength = -1;
        for (auto* models : document.getChildWithTagNameIterator ("models"))
        {
            for (auto* model : models->getChildWithTagNameIterator ("user_model"))
            {
                const int length = model->getAllSubText().length();
                if (length > largestLength)
                    largestParent = models, largest = model, largestLength = length;
            }
        }
        if (largest == nullptr)
            return false;
        // Logged before the removal, which deletes the element and its name with it.
        logLine ("User model left out of the document (over " + juce::String (maxDocumentBytes >> 20)
                 + " MiB with it): " + largest->getStringAttribute ("name"));
        largestParent->removeChildElement (largest, true);
    }
}

// Does not shrink an oversized document but fails with a refusal; fitWithinCap is the step that
// makes room beforehand.
juce::Result writeToFile (const juce::XmlElement& document, const juce::File& file)
{
    const auto text = toText (document);
    auto written = juce::int64 (text.getNumBytesAsUTF8()) > maxDocumentBytes
                       ? juce::Result::fail (contentfiles::sizeRefusal (maxDocumentBytes))
                       : contentfiles::writeFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (written.failed())
        logLine ("Document not written: " + written.getErrorMessage() + ": " + file.getFullPathName());
    return written;
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    auto outcome = documentgate::readText (text);
    if (! outcome)
        logLine ("Preset document refused: " + outcome.refusal);
    // The document is a member of a local, which return does not move by itself, and a unique_ptr
    // cannot be copied.
    return std::move (outcome.document);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    // A missing file gives null without a log line, unlike a file that is refused.
    if (! file.existsAsFile())
        return nullptr;
    auto outcome = documentgate::readFile (file);
    if (! outcome)
        logLine ("Preset file refused: " + outcome.refusal + ": " + file.getFullPathName());
    return std::move (outcome.document);
}

bool isApplicable (const juce::XmlElement& document)
{
    if (! document.hasTagName (rootTag))
        return false;
    // A document without a version counts as 1.0, and "1" is equal to it, whereas 1.1 is turned
    // away.
    const double version = numberAttribute (document, "version", 1.0);
    return version == 1.0 && document.getNumChildElements() > 0;
}

// Drops control characters, slashes, backslashes and colons, so "a/b: c" becomes "ab c". An empty
// result means that no usable name is left. Callers also use it as a test: a name is legal when it
// comes back unchanged.
juce::String legalFileName (const juce::String& name)
{
    juce::String legal;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':')
            continue;
        legal << juce::String::charToString (c);
    }
    legal = legal.trim();
    // Trimmed a second time because the cut can fall just after a space.
    if (legal.length() > 128)
        legal = legal.substring (0, 128).trim();
    if (legal == "." || legal == "..")
        return {};
    return legal;
}

// Packs the file as the single entry of a zip archive, under its own file name, which is the name
// userModelEntry later looks for. Returns an empty string when the file cannot be read or the
// archive cannot be built.
juce::String encodeUserModel (const juce::File& setFile)
{
    juce::MemoryBlock fileBytes;
    if (const auto refusal = contentfiles::readFile (setFile, maxUnpackedSourceBytes, fileBytes); refusal.isNotEmpty())
    {
        logLine ("User model not embedded: " + refusal + ": " + setFile.getFullPathName());
        return {};
    }

    juce::ZipFile::Builder builder;
    // The input stream refers to fileBytes without copying, so that block has to outlive
    // writeToStream. The builder owns the stream.
    builder.addEntry (new juce::MemoryInputStream (fileBytes, false), 9, setFile.getFileName(),
                      vost::archive::zipTime (setFile.getLastModificationTime()));
    juce::MemoryOutputStream archive;
    if (! builder.writeToStream (archive, nullptr))
        return {};
    return archive.getMemoryBlock().toBase64Encoding();
}

namespace
{
// The one entry of a user model's archive that extractUserModel takes:
// "<name>.tvset" at the top level, no link, stating at most
// maxUnpackedSourceBytes. -1 when the archive has none.
int userModelEntry (juce::ZipFile& archive, const juce::String& legalName)
{
    const auto wanted = legalName + ".tvset";
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        // The whole entry name is compared, so an entry inside a folder does not match.
        if (entry == nullptr || entry->filename != wanted || entry->isSymbolicLink)
            continue;
        // The first match decides: a later entry with the same name is not tried when this one is
        // too large.
        if (entry->uncompressedSize < 0 || entry->uncompressedSize > maxUnpackedSourceBytes)
            return -1;
        return i;
    }
    return -1;
}

// A user model's archive, decoded and opened; null (logged) when it does not
// decode, is not an archive, has hostile names or too many entries.
std::unique_ptr<juce::ZipFile> openUserModel (const juce::String& name, const juce::String& encodedText, juce::MemoryBlock& archiveBytes)
{
    if (! decodeBase64 (encodedText, archiveBytes))
    {
        logLine ("User model refused: its text does not decode: " + name);
        return nullptr;
    }
    // The archive reads from archiveBytes without a copy. That is why the block belongs to the
    // caller, who must declare it before the archive so that it is destroyed after it.
    auto checked = vost::archive::openChecked (std::make_unique<juce::MemoryInputStream> (archiveBytes, false));
    if (checked.zip == nullptr)
    {
        logLine ("User model refused: " + checked.refusal + ": " + name);
        return nullptr;
    }
    if (checked.zip->getNumEntries() == 0)
    {
        logLine ("User model refused: not an archive: " + name);
        return nullptr;
    }
    if (checked.zip->getNumEntries() > maxZipEntries)
    {
        logLine ("User model refused: too many archive entries: " + name);
        return nullptr;
    }
    return std::move (checked.zip);
}
} // namespace

// Adds up what the embedded models would unpack to, without unpacking them. Returns an empty
// string when the document is within the limits, else a reason worded to follow other text.
juce::String checkEmbeddedSources (const juce::XmlElement& document)
{
    int count = 0;
    juce::int64 total = 0;
    for (const auto* models : document.getChildWithTagNameIterator ("models"))
    {
        for (const auto* model : models->getChildWithTagNameIterator ("user_model"))
        {
            // Counted before the name is looked at, so models that would not be unpacked use up
            // the limit as well.
            if (++count > maxEmbeddedSources)
                return "it embeds more than " + juce::String (maxEmbeddedSources) + " sources";
            const auto name = model->getStringAttribute ("name");
            if (legalFileName (name) != name || name.isEmpty())
                continue; // never unpacked
            juce::MemoryBlock archiveBytes;
            const auto archive = openUserModel (name, model->getAllSubText(), archiveBytes);
            const int index = archive != nullptr ? userModelEntry (*archive, name) : -1;
            // A model that does not open, or has no fitting entry, adds nothing, since
            // extractUserModel refuses it by the same tests.
            if (index < 0)
                continue;
            total += archive->getEntry (index)->uncompressedSize;
            if (total > maxEmbeddedSourceBytes)
                return "its embedded sources unpack to more than " + juce::String (maxEmbeddedSourceBytes >> 20) + " MiB";
        }
    }
    return {};
}

// Unpacks one model into the folder. The result is marked ok only when the bytes are in place
// there, whether newly written or found already present.
UserModelResult extractUserModel (const juce::String& name, const juce::String& encodedText, const juce::File& userSourcesFolder)
{
    UserModelResult result;
    const auto legalName = legalFileName (name);
    // A name that would need changing is refused, not repaired, so the name asked for and the name
    // looked up in the archive are the same.
    if (legalName.isEmpty() || legalName != name)
    {
        logLine ("User model refused: not a plain file name: '" + name + "'");
        return result;
    }

    juce::MemoryBlock archiveBytes;
    const auto archive = openUserModel (name, encodedText, archiveBytes);
    if (archive == nullptr)
        return result;
    const int index = userModelEntry (*archive, legalName);
    if (index < 0)
    {
        logLine ("User model refused: no entry \"" + legalName + ".tvset\" within the limit: " + name);
        return result;
    }

    // Exactly the size the entry states, so the checked total holds.
    const auto stated = archive->getEntry (index)->uncompressedSize;
    juce::MemoryBlock setBytes;
    std::unique_ptr<juce::InputStream> in (archive->createStreamForEntry (index));
    // One byte more than stated stops readLimited, and one byte fewer fails the size comparison.
    const bool found = in != nullptr && readLimited (*in, stated, setBytes) && juce::int64 (setBytes.getSize()) == stated;
    if (! found)
        logLine ("User model entry refused: does not unpack to the size it states: '" + legalName + ".tvset'");
    if (! found)
        return result;

    // Left until the model has unpacked, so a refused one creates no folder.
    if (! contentfiles::createFolder (userSourcesFolder))
    {
        logLine ("User model not written: cannot create " + userSourcesFolder.getFullPathName());
        return result;
    }

    // The same bytes under the same name: already here. Other bytes: a free
    // name, so that nothing is overwritten and nothing silently replaced.
    const auto placed = contentfiles::writeUnderFreeName (userSourcesFolder, legalName, ".tvset", setBytes, [&setBytes] (const juce::File& existing) {
        // A link does not count as the same file, even when it leads to equal bytes.
        return existing.existsAsFile() && ! existing.isSymbolicLink() && sameBytes (existing, setBytes);
    }, 1000);
    if (placed.file != juce::File())
    {
        result.ok = true;
        result.written = placed.written;
        // Taken from the file, not from the request, because a free name can differ from it.
        // Whoever refers to the source has to use this one.
        result.sourceName = placed.file.getFileNameWithoutExtension();
        return result;
    }
    logLine ("User model not written: " + name + ": " + placed.failure);
    return result;
}

} // namespace vost::presetdoc
