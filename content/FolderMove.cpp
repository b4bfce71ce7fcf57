// The folder move behind the migration of legacy content: one rename, else
// item by item, each item renamed or, across file systems, copied and removed.

#include "content/PresetManager.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
void log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

juce::String describe (const std::error_code& error)
{
    return juce::String (error.message());
}

// Renames in place; never replaces an existing destination (a plain rename
// would), so nothing already at the destination is lost.
bool renameItem (const fs::path& from, const fs::path& to, std::error_code& error)
{
    if (fs::exists (fs::symlink_status (to)))
    {
        error = std::make_error_code (std::errc::file_exists);
        return false;
    }
    fs::rename (from, to, error);
    return ! error;
}

// Moves one item (file or folder): renamed when the file system allows, else
// copied and the original removed once the copy is complete. A failed copy is
// taken back, so the item then exists only at its source.
bool moveItem (const fs::path& from, const fs::path& to, std::error_code& error)
{
    if (renameItem (from, to, error))
        return true;
    if (error != std::errc::cross_device_link)
        return false;

    error.clear();
    fs::copy (from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
    {
        std::error_code ignored;
        fs::remove_all (to, ignored);
        return false;
    }
    fs::remove_all (from, error);
    return ! error;
}
} // namespace

bool vost_moveDirectory (const char* sourcePath, const char* destinationPath)
{
    const fs::path source = fs::u8path (sourcePath);
    const fs::path destination = fs::u8path (destinationPath);

    std::error_code error;
    if (renameItem (source, destination, error))
        return true;
    log ("vost_moveDirectory direct move failed (" + describe (error) + "), trying child-by-child");

    error.clear();
    fs::create_directory (destination, error);
    if (error)
    {
        log ("vost_moveDirectory mkdir failed: " + describe (error));
        return false;
    }
    fs::permissions (destination, fs::perms (0755), error);
    error.clear();

    // Listed first: the folder shrinks while its items move.
    std::vector<fs::path> items;
    for (fs::directory_iterator entry (source, error), end; ! error && entry != end; entry.increment (error))
        items.push_back (entry->path());
    if (error)
    {
        log ("vost_moveDirectory contentsOfDirectory failed: " + describe (error));
        return false;
    }

    bool allMoved = true;
    for (const auto& item : items)
    {
        std::error_code itemError;
        if (! moveItem (item, destination / item.filename(), itemError))
        {
            log ("vost_moveDirectory child move failed for " + juce::String (item.filename().u8string())
                 + ": " + describe (itemError));
            allMoved = false;
        }
    }
    if (! allMoved)
        return false;

    fs::remove (source, error);
    if (error)
        log ("vost_moveDirectory cleanup of old dir failed (non-fatal): " + describe (error));
    return true;
}
