// Source categories, path texts, the list of all sources and its order, and
// following an index across a rebuild.

#include "content/PresetManager.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using vost::PresetManager;

// Factory sources lie in category folders below Music, user sources directly in one folder below
// Documents. The tests call static functions only, so the source list they build outlives each
// fixture and its home.
class SourceLists : public testing::Test
{
protected:
    vost::test::TemporaryHome home;

    juce::File factorySource (const juce::String& relative) const
    {
        return home.createFile ("Music/Brisko/Tevarind Vessik/sources/" + relative);
    }

    juce::File userSource (const juce::String& name) const
    {
        return home.createFile ("Documents/Brisko/Tevarind Vessik/sources/" + name);
    }

    // Turns files into the texts users see, which leaves the location of the temporary home out of
    // the comparison.
    static juce::StringArray pathTexts (const juce::Array<juce::File>& files)
    {
        juce::StringArray texts;
        for (const auto& file : files)
            texts.add (vost::getSourcePathText (file));
        return texts;
    }
};

TEST_F(SourceLists, CategoriesInNaturalOrderIgnoringCaseThenUser)
{
    for (const auto* folder : { "Synth", "bass", "Pads", "Pads 10", "Pads 9", ".hidden" })
        home.folder.getChildFile ("Music/Brisko/Tevarind Vessik/sources").getChildFile (folder).createDirectory();

    EXPECT_EQ (PresetManager::getSourceCategories(),
               juce::StringArray ({ "bass", "Pads", "Pads 9", "Pads 10", "Synth", "User" }));
}

TEST_F(SourceLists, NoContentGivesOnlyTheUserCategoryAndNoSources)
{
    EXPECT_EQ (PresetManager::getSourceCategories(), juce::StringArray ({ "User" }));
    EXPECT_TRUE (PresetManager::getSourceNames ("User").isEmpty());
    EXPECT_TRUE (PresetManager::getAllSourceFiles (true).isEmpty());
    // An empty list also gives index 0, so a default index does not prove that there is an entry
    // to read.
    EXPECT_EQ (PresetManager::getDefaultSourceIndex(), 0);
}

TEST_F(SourceLists, PathTextsOfFactoryAndUserSources)
{
    factorySource ("Synth/Saw Lead.tvset");
    factorySource ("Synth/Sine.tvset");
    factorySource ("Synth/notes.txt");        // not a set file
    factorySource ("Synth/.Hidden.tvset");    // hidden
    factorySource ("Synth/deeper/Far.tvset"); // not directly in the category
    userSource ("My Pad 1.0.tvset");
    userSource ("My Pad 1.5.tvset");
    userSource ("Back\\slash.tvset");

    EXPECT_EQ (PresetManager::getSourceNames ("Synth"), juce::StringArray ({ "/Synth/Saw Lead", "/Synth/Sine" }));
    // User sources show "/sources/" in place of a category. Only the final extension is removed,
    // so 1.0 and 1.5 keep their dots and remain two sources. A backslash, legal in a Linux file
    // name, is shown as a slash.
    EXPECT_EQ (PresetManager::getSourceNames ("User"),
               juce::StringArray ({ "/sources/Back/slash", "/sources/My Pad 1.0", "/sources/My Pad 1.5" }));
    EXPECT_TRUE (PresetManager::getSourceNames ("Missing").isEmpty());
}

TEST_F(SourceLists, ListIsEmptyBeforeTheFirstRebuild)
{
    // A source exists on disk, so an empty list can only mean that none has been built yet.
    factorySource ("Synth/Sine.tvset");
    // The list is process-wide: only a process that has not rebuilt it yet
    // can show this (ctest runs every test in a process of its own).
    if (PresetManager::getSourceListGeneration() != 0)
        GTEST_SKIP() << "the list was already built in this process";
    EXPECT_TRUE (PresetManager::getAllSourceFiles (false).isEmpty());
}

TEST_F(SourceLists, AllSourcesInCategoryThenNaturalNameOrder)
{
    factorySource ("Synth/Sine.tvset");
    factorySource ("Synth/saw 10.tvset");
    factorySource ("Synth/Saw 9.tvset");
    factorySource ("bass/Sub.tvset");
    userSource ("Mine.tvset");

    const auto all = PresetManager::getAllSourceFiles (true);
    // bass comes before Synth regardless of case, 9 before 10 by value, and user sources come
    // last.
    EXPECT_EQ (pathTexts (all),
               juce::StringArray ({ "/bass/Sub", "/Synth/Saw 9", "/Synth/saw 10", "/Synth/Sine", "/sources/Mine" }));
    // Counting from zero: Sub 0, Saw 9 1, saw 10 2, Sine 3.
    EXPECT_EQ (PresetManager::getDefaultSourceIndex(), 3);
    EXPECT_EQ (all[3].getFileName(), "Sine.tvset");

    // Without a rebuild the list stays as built, whatever changes on disk.
    factorySource ("bass/Another.tvset");
    EXPECT_EQ (PresetManager::getAllSourceFiles (false), all);
}

TEST_F(SourceLists, RebuildKeepsTheMeansToFollowAnIndexToItsFile)
{
    factorySource ("Synth/B.tvset");
    factorySource ("Synth/D.tvset");
    const auto removed = factorySource ("Synth/C.tvset");
    // This build becomes the previous list once the next one is made: B 0, C 1, D 2.
    PresetManager::getAllSourceFiles (true);
    // The counter belongs to the process and may already be above zero, so the test compares
    // against its value here and not against a fixed number.
    const int generation = PresetManager::getSourceListGeneration();

    factorySource ("Synth/A.tvset"); // inserted before every other source
    removed.deleteFile();
    const auto rebuilt = PresetManager::getAllSourceFiles (true);

    // One rebuild advances the counter by exactly one.
    EXPECT_EQ (PresetManager::getSourceListGeneration(), generation + 1);
    EXPECT_EQ (pathTexts (PresetManager::getPreviousSourceFiles()),
               juce::StringArray ({ "/Synth/B", "/Synth/C", "/Synth/D" }));
    EXPECT_EQ (pathTexts (rebuilt), juce::StringArray ({ "/Synth/A", "/Synth/B", "/Synth/D" }));
    EXPECT_EQ (PresetManager::remapSourceIndex (0), 1);  // B moved up by one
    EXPECT_EQ (PresetManager::remapSourceIndex (1), -1); // C is gone
    // D keeps its index because A was inserted ahead of it and C removed ahead of it.
    EXPECT_EQ (PresetManager::remapSourceIndex (2), 2);
    // The previous list ended at index 2, so 3 has no file to follow, just like -1.
    EXPECT_EQ (PresetManager::remapSourceIndex (3), -1);
    EXPECT_EQ (PresetManager::remapSourceIndex (-1), -1);
}

TEST_F(SourceLists, DefaultSourceIsTheLastSynthSine)
{
    factorySource ("Synth/Saw.tvset");
    factorySource ("Synth/Sine.tvset");
    factorySource ("Synth/Sine.tvset.tvset"); // also lists as "/Synth/Sine.tvset", not the default
    // Saw is 0 and Sine is 1. The test asks without requesting a rebuild, so the index has to come
    // from the files just created.
    EXPECT_EQ (PresetManager::getDefaultSourceIndex(), 1);

    factorySource ("Synth/Sine.wav.tvset"); // "/Synth/Sine.wav"
    EXPECT_EQ (PresetManager::getDefaultSourceIndex(), 1);
}

TEST_F(SourceLists, DottedCategoryFolderKeepsItsSources)
{
    // The extension must be cut from the file name alone: cutting at the first dot of the whole
    // path would turn "/Vol. 2/Bell" into "/Vol".
    factorySource ("Vol. 2/Bell.tvset");
    EXPECT_EQ (PresetManager::getSourceCategories(), juce::StringArray ({ "Vol. 2", "User" }));
    EXPECT_EQ (PresetManager::getSourceNames ("Vol. 2"), juce::StringArray ({ "/Vol. 2/Bell" }));
    EXPECT_EQ (pathTexts (PresetManager::getAllSourceFiles (true)), juce::StringArray ({ "/Vol. 2/Bell" }));
}
} // namespace
