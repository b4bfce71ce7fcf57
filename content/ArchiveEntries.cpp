#include "content/ArchiveEntries.h"

#include <algorithm>
#include <memory>

namespace vost::archive
{

juce::Time zipTime (juce::Time time)
{
    return std::max (time, juce::Time (1980, 0, 1, 0, 0));
}

bool isLegalPart (const juce::String& part)
{
    return part.isNotEmpty() && part != "." && part != ".." && juce::File::createLegalFileName (part) == part;
}

juce::StringArray relativeParts (const juce::String& entryName)
{
    if (entryName.isEmpty() || entryName.containsChar ('\\') || entryName.startsWithChar ('/') || entryName.containsChar (':')
        || entryName.containsChar (0))
        return {};
    auto parts = juce::StringArray::fromTokens (entryName, "/", "");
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
    if (! target.getParentDirectory().createDirectory())
    {
        error = "cannot create " + target.getParentDirectory().getFullPathName();
        return false;
    }
    juce::int64 written = 0;
    {
        juce::FileOutputStream out (target, 16384);
        if (! out.openedOk())
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }
        out.setPosition (0);
        out.truncate();
        char buffer[16384];
        for (;;)
        {
            const auto wanted = (int) juce::jmin<juce::int64> ((juce::int64) sizeof (buffer), statedSize + 1 - written);
            if (wanted <= 0)
                break;
            const int got = in->read (buffer, wanted);
            if (got <= 0)
                break;
            if (! out.write (buffer, (size_t) got))
            {
                error = "cannot write " + target.getFullPathName();
                written = -1;
                break;
            }
            written += got;
        }
        out.flush();
        if (written >= 0 && out.getStatus().failed())
        {
            error = "cannot write " + target.getFullPathName();
            written = -1;
        }
    }
    if (written != statedSize)
    {
        if (error.isEmpty())
            error = "the entry \"" + name + "\" is damaged";
        target.deleteFile();
        return false;
    }
    return true;
}

} // namespace vost::archive
