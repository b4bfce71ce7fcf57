#pragma once

// Archives and folder listings the content tests share.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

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

} // namespace vost::test
