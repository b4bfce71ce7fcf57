#pragma once

// Archives and folder listings the content tests share.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace vost::test
{

// Writes the builder's archive to file (its folder made, an older file
// replaced).
inline juce::File writeZip (juce::ZipFile::Builder& builder, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (builder.writeToStream (out, nullptr));
    return file;
}

// The sorted relative paths of what lies below folder (files, or files and
// folders), leaving out one folder below it and what it holds.
inline juce::StringArray pathsBelow (const juce::File& folder, const juce::File& leftOut, int whatToFind)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (whatToFind, true, "*", juce::File::FollowSymlinks::no))
        if (! f.isAChildOf (leftOut) && f != leftOut)
            names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// A zip archive of stored entries built byte by byte, so that entry names
// can hold any bytes (juce::ZipFile::Builder writes only valid UTF-8).
// Checksums are left 0: no reader here checks them.
inline juce::MemoryBlock rawZip (const std::vector<std::pair<std::string, std::string>>& entries)
{
    juce::MemoryOutputStream out;
    juce::MemoryOutputStream directory;
    for (const auto& [name, data] : entries)
    {
        const auto offset = (int) out.getPosition();
        out.writeInt (0x04034b50);
        out.writeShort (20);
        out.writeShort (0);
        out.writeShort (0); // stored
        out.writeShort (0);
        out.writeShort (0x21); // 1980-01-01
        out.writeInt (0);
        out.writeInt ((int) data.size());
        out.writeInt ((int) data.size());
        out.writeShort ((short) name.size());
        out.writeShort (0);
        out.write (name.data(), name.size());
        out.write (data.data(), data.size());

        directory.writeInt (0x02014b50);
        directory.writeShort (20);
        directory.writeShort (20);
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeShort (0x21);
        directory.writeInt (0);
        directory.writeInt ((int) data.size());
        directory.writeInt ((int) data.size());
        directory.writeShort ((short) name.size());
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeInt (0);
        directory.writeInt (offset);
        directory.write (name.data(), name.size());
    }
    const auto directoryOffset = (int) out.getPosition();
    out.write (directory.getData(), directory.getDataSize());
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) directory.getDataSize());
    out.writeInt (directoryOffset);
    out.writeShort (0);
    return out.getMemoryBlock();
}

} // namespace vost::test
