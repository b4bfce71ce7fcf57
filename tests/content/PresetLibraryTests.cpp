// The preset library against a recording stand-in for the processor: list
// orders, loading and the current preset, program changes and bank select,
// saving, deleting, banks, the trash and hostile names.

#include "content/PresetDocument.h"
#include "content/PresetManager.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using vost::PresetManager;

// Records what the library asks of the instrument.
class RecordingHost : public PresetManager::Host
{
public:
    // Returns a new document that the caller owns, with the requested name and a single param
    // child. This is what savePreset gets to write in the saving test, so no real instrument state
    // is needed.
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& name) override
    {
        auto root = std::make_unique<juce::XmlElement> ("tevarind2_preset");
        root->setAttribute ("version", "1.0");
        root->setAttribute ("name", name);
        root->createNewChildElement ("param")->setAttribute ("id", "bpm");
        return root;
    }
    // Accepts whatever it is given, so a load that returns false in these tests was turned down by
    // the library before it reached the host. The name is taken from the document as handed over,
    // which shows whether the library renamed it first.
    bool applyPreset (const juce::XmlElement& document) override
    {
        applied.add (document.getStringAttribute ("name"));
        events.add ("apply");
        return true;
    }
    void setSuspended (bool suspended) override { events.add (suspended ? "suspend" : "resume"); }
    void resetSound() override { events.add ("reset"); }
    void reloadSources() override { events.add ("reload"); }

    // The first list holds document names, the second the order of the calls. Both keep growing
    // through a test unless it clears them.
    juce::StringArray applied, events;
};

// Counts the notifications around a load. Tests create it as a local and register its address with
// the fixture's library, which lives longer, so each test removes it again before returning.
class CountingListener : public PresetManager::Listener
{
public:
    void presetLoadStarted() override { ++started; }
    void presetLoaded() override { ++loaded; }
    int started = 0, loaded = 0;
};

// The inner name matches none of the file names used here, so a host that receives "C" or "Warm"
// proves that the name came from the file and not from the text.
const char* const presetText = "<tevarind2_preset version=\"1.0\" name=\"Inner\"><param id=\"bpm\" value=\"120\"/></tevarind2_preset>";

// Members are built in the order written and destroyed in reverse: the home stands before the
// library exists and goes after it, and the host outlives the library that points to it.
// Reordering them would break that.
class PresetLibrary : public testing::Test
{
protected:
    vost::test::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    RecordingHost host;
    PresetManager library { &host };

    // Both path helpers only name a place below the factory or the user presets folder. Creating
    // it is left to the test or to preset().
    juce::File factory (const juce::String& relative) const { return juce::File (PresetManager::getLocalPresetsPath()).getChildFile (relative); }
    juce::File user (const juce::String& relative) const { return juce::File (PresetManager::getUserPresetsPath()).getChildFile (relative); }

    // Creates missing parent folders first, because the text cannot be written into a folder that
    // does not exist. Writing Mine/Pads/A therefore also brings the bank Mine and its category
    // Pads into being.
    static juce::File preset (const juce::File& file, const juce::String& text = presetText)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    juce::StringArray everythingBelowHome() const
    {
        juce::StringArray names;
        // The search is recursive and does not skip hidden entries, so the trash under .local is
        // listed as well. Relative paths keep the home's own location out of the comparison.
        for (const auto& f : home.folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (home.folder));
        names.sort (false);
        return names;
    }
};

TEST_F(PresetLibrary, BanksSortBrandFirstAuthorsNextUserLastAndTheRestNaturally)
{
    for (const auto* bank : { "Zeta", "alpha", "User", "Brisko", "Author Two" })
        user (juce::String (bank) + "/Synth").createDirectory();
    factory ("Brisko/Synth").createDirectory();
    PresetManager::setAuthorBanks ({ "Author One", "Author Two" });
    // Brisko exists as a user folder and as a factory folder and is listed once for each. Author
    // One has no folder and so no entry, and alpha comes before Zeta because case is ignored.
    EXPECT_EQ (PresetManager::getBankNames(), juce::StringArray ({ "Brisko", "Brisko", "Author Two", "alpha", "Zeta", "User" }));
    // The author list is static and outlives this fixture, so it is emptied for whatever test runs
    // next in the process. A failed EXPECT does not return, so this line is still reached.
    PresetManager::setAuthorBanks ({});
}

TEST_F(PresetLibrary, PresetsSortNaturallyIgnoringCase)
{
    for (const auto* name : { "Pad 10", "pad 2", "Pad 1" })
        preset (user ("Mine/Pads/" + juce::String (name) + ".tevarind2preset"));
    // Digits compare as numbers: 2 comes before 10, where a plain text order would put "Pad 10"
    // ahead of "pad 2".
    EXPECT_EQ (PresetManager::getPresetNames ("Mine", "Pads"), juce::StringArray ({ "Pad 1", "pad 2", "Pad 10" }));
    // "All" is no folder on disk; it is put in front of the real categories.
    EXPECT_EQ (PresetManager::getCategoryNames ("Mine"), juce::StringArray ({ "All", "Pads" }));
}

TEST_F(PresetLibrary, ProgramNNLoadsTheNthPresetOfTheWholeBankAndItsFileBecomesCurrent)
{
    preset (user ("Mine/Bass/B.tevarind2preset"));
    preset (user ("Mine/Pads/A.tevarind2preset"));
    preset (user ("Mine/Pads/D.tevarind2preset"));
    const auto c = preset (user ("Mine/Leads/C.tevarind2preset"));
    preset (user ("Other/Leads/C.tevarind2preset")); // same name, other bank: sorts first by name alone
    library.setCurrentBank ("Mine");
    library.setCurrentCategory ("Pads");

    CountingListener listener;
    library.addListener (&listener);
    // By name across the bank the order is A, B, C, D, so program 2 is C. Ordered by category
    // folder first it would be A, and the current category Pads holds only two presets, so neither
    // of those readings would pass.
    library.changeProgram (2);
    library.removeListener (&listener);

    EXPECT_EQ (host.applied, juce::StringArray ("C")); // renamed to the file's name
    // The sound is reset and the document applied only between suspend and resume.
    EXPECT_EQ (host.events, juce::StringArray ({ "suspend", "reset", "apply", "resume" }));
    EXPECT_EQ (listener.started, 1);
    EXPECT_EQ (listener.loaded, 1);
    // Comparing the whole file, not just the name, tells this C from the one in the bank Other.
    EXPECT_EQ (library.getCurrentPresetFile(), c);
    EXPECT_EQ (library.getCurrentBank(), "Mine");
    // The category stays as chosen although C lies in Leads.
    EXPECT_EQ (library.getCurrentCategory(), "Pads");
    EXPECT_EQ (library.getCurrentProgram(), 2);
    EXPECT_TRUE (library.hasAppliedDocument());

    host.applied.clear();
    // Mine holds programs 0 to 3, so 4 is the first number past the end and -1 lies before the
    // start. Both are ignored.
    library.changeProgram (4);
    library.changeProgram (-1);
    EXPECT_TRUE (host.applied.isEmpty());
}

TEST_F(PresetLibrary, ProgramNamesSplitBankAndProgramAndAreEmptyOutsideTheLists)
{
    // An empty bank that sorts first pushes Mine to index 1, so a lookup that ignored the bank
    // number would find nothing at program 2.
    user ("AAA").createDirectory();
    for (int i = 0; i < 3; ++i)
        preset (user ("Mine/Pads/P" + juce::String (i) + ".tevarind2preset"));
    EXPECT_EQ (PresetManager::getProgramName (1, 2), "P2");
    EXPECT_EQ (PresetManager::getProgramName (1, 500), "");
    EXPECT_EQ (PresetManager::getProgramName (7, 0), "");
    EXPECT_EQ (PresetManager::getProgramName (-1, 0), "");
}

TEST_F(PresetLibrary, BankSelectOutsideTheListKeepsTheCurrentBank)
{
    // A folder is enough to make a bank, even without presets. First gets index 0 and Second index
    // 1.
    user ("First/Pads").createDirectory();
    user ("Second/Pads").createDirectory();
    library.selectBank (1);
    EXPECT_EQ (library.getCurrentBank(), "Second");
    library.selectBank (7);
    EXPECT_EQ (library.getCurrentBank(), "Second");
    library.selectBank (-1);
    EXPECT_EQ (library.getCurrentBank(), "Second");
}

TEST_F(PresetLibrary, AHostStateMatchesAPresetByNameOrKeepsTheCurrentPreset)
{
    const auto bright = preset (user ("Mine/Leads/Bright.tevarind2preset"));
    // The current bank is set to one that does not hold the preset, so the match has to be found
    // across banks and has to switch the bank.
    library.setCurrentBank ("Elsewhere");
    const auto state = juce::parseXML ("<tevarind2_preset version=\"1.0\" name=\"BRIGHT\"><param/></tevarind2_preset>");
    EXPECT_TRUE (library.loadPresetXml (*state));
    EXPECT_EQ (library.getCurrentBank(), "Mine");
    EXPECT_EQ (library.getCurrentPresetFile(), bright);
    // BRIGHT in the state matches the file Bright regardless of case, and the file's spelling is
    // the one kept.
    EXPECT_EQ (library.getCurrentPresetName(), "Bright");

    const auto unknown = juce::parseXML ("<tevarind2_preset version=\"1.0\" name=\"Nobody\"><param/></tevarind2_preset>");
    // No file has this name, yet the state is still applied. Bank and program stay where the
    // previous load left them, and only the name follows the document.
    EXPECT_TRUE (library.loadPresetXml (*unknown));
    EXPECT_EQ (library.getCurrentBank(), "Mine");
    EXPECT_EQ (library.getCurrentProgram(), 0);
    EXPECT_EQ (library.getCurrentPresetName(), "Nobody");
}

// Covers a foreign root element, text that is no XML, a version other than 1.0 and a missing file.
// The empty event list shows that the host was not even suspended.
TEST_F(PresetLibrary, DocumentsThatDoNotApplyChangeNothingAndTellTheCaller)
{
    CountingListener listener;
    library.addListener (&listener);
    const auto foreign = juce::parseXML ("<other version=\"1.0\"><param/></other>");
    EXPECT_FALSE (library.loadPresetXml (*foreign));
    EXPECT_FALSE (library.loadPresetText ("not xml at all"));
    EXPECT_FALSE (library.loadPresetText ("<tevarind2_preset version=\"1.1\"><param/></tevarind2_preset>"));
    EXPECT_FALSE (library.loadPresetFile (home.folder.getChildFile ("missing.tevarind2preset")));
    library.removeListener (&listener);
    EXPECT_TRUE (host.events.isEmpty());
    EXPECT_EQ (listener.started, 0);
    EXPECT_FALSE (library.hasAppliedDocument());
}

TEST_F(PresetLibrary, SelectPresetByNameSetsTheBankEvenWhenNothingMatches)
{
    preset (user ("User/Pads/Warm.tevarind2preset"));
    // Here case counts, unlike in the match of a host state: "warm" does not find Warm, but the
    // bank has already been switched.
    EXPECT_FALSE (library.selectPresetByName ("User", "warm"));
    EXPECT_EQ (library.getCurrentBank(), "User");
    EXPECT_TRUE (library.selectPresetByName ("User", "Warm"));
    EXPECT_EQ (host.applied, juce::StringArray ("Warm"));
}

TEST_F(PresetLibrary, SavingWritesTheDocumentIntoTheCurrentBankAndCategory)
{
    library.setCurrentBank ("Mine");
    // "All" cannot serve as a folder to save into, so the preset is expected under Other.
    library.setCurrentCategory ("All");
    ASSERT_TRUE (library.savePreset ("New Sound"));
    const auto file = user ("Mine/Other/New Sound.tevarind2preset");
    ASSERT_TRUE (file.existsAsFile());
    // The XML declaration is followed by two CRLF line ends, and the comparison includes them.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"));
    EXPECT_EQ (library.getCurrentPresetFile(), file);
    EXPECT_TRUE (library.presetExists ("New Sound"));

    // Saving again under the name goes over the file found, whatever the category.
    library.setCurrentCategory ("Pads");
    ASSERT_TRUE (library.savePreset ("New Sound"));
    EXPECT_FALSE (user ("Mine/Pads/New Sound.tevarind2preset").exists());
}

TEST_F(PresetLibrary, HostileNamesWriteNothingOutsideThePresetsFolders)
{
    const juce::StringArray hostile { "../x", "/abs", "a/b", "", "..", ".", "../../../../tmp/evil" };
    for (const auto& name : hostile)
    {
        // Each name is used as bank, category and preset at once, so it appears at every level of
        // the path. Return values are ignored because only what lands on disk matters here.
        library.setCurrentBank (name);
        library.setCurrentCategory (name);
        library.savePreset (name);
        PresetManager::bankNew (name);
        PresetManager::deleteBank (name);
        library.deletePreset (name);
    }
    // A path passes if it lies below the presets folder or the trash, or is a parent of either.
    // "Documents" passes because the presets path starts with it.
    for (const auto& path : everythingBelowHome())
        EXPECT_TRUE (path.startsWith ("Documents/Brisko/Tevarind Vessik/presets") || path.startsWith (".local/share/Trash")
                     || juce::String ("Documents/Brisko/Tevarind Vessik/presets").startsWith (path) || juce::String (".local/share/Trash").startsWith (path))
            << path;
    // The walk above covers the home only, so an absolute target needs a check of its own.
    EXPECT_FALSE (juce::File ("/tmp/evil.tevarind2preset").exists());
}

TEST_F(PresetLibrary, ALinkedBankFolderDoesNotLeadWritesOrDeletesOutOfThePresetsTree)
{
    const auto outside = home.folder.getChildFile ("outside");
    preset (outside.getChildFile ("Pads/Victim.tevarind2preset"));
    // A link can only be made in a folder that exists.
    user ({}).createDirectory();
    // The link is created at the path given as argument and points to the outside folder. Without
    // it the refusals below would prove nothing.
    ASSERT_TRUE (outside.createSymbolicLink (user ("Linked"), true));

    library.setCurrentBank ("Linked");
    library.setCurrentCategory ("Pads");
    EXPECT_FALSE (library.savePreset ("Planted"));
    EXPECT_FALSE (library.deletePreset ("Victim"));
    EXPECT_FALSE (PresetManager::deleteBank ("Linked"));
    EXPECT_FALSE (PresetManager::bankNew ("Linked"));
    // Refusals alone do not show that the disk was left alone, so the link's target is checked for
    // a planted file, a new category folder and the surviving preset.
    EXPECT_FALSE (outside.getChildFile ("Pads/Planted.tevarind2preset").exists());
    EXPECT_FALSE (outside.getChildFile ("Bass").exists());
    EXPECT_TRUE (outside.getChildFile ("Pads/Victim.tevarind2preset").existsAsFile());
}

TEST_F(PresetLibrary, BankNewMakesTheNineCategoriesAndStopsAt128Banks)
{
    ASSERT_TRUE (PresetManager::bankNew ("Mine"));
    juce::StringArray categories;
    for (const auto& f : user ("Mine").findChildFiles (juce::File::findDirectories, false))
        categories.add (f.getFileName());
    // A directory listing has no guaranteed order, so both sides are sorted, the expected one as a
    // copy of the static list.
    categories.sort (false);
    auto expected = PresetManager::newBankCategories;
    expected.sort (false);
    EXPECT_EQ (categories, expected);

    // Runs from 1 to 127; together with Mine that makes exactly 128 banks, so the next one must be
    // refused.
    for (int i = 1; i < PresetManager::maxBanks; ++i)
        user ("Bank " + juce::String (i)).createDirectory();
    EXPECT_EQ (PresetManager::getBankNames().size(), 128);
    EXPECT_FALSE (PresetManager::bankNew ("One Too Many"));
    EXPECT_FALSE (user ("One Too Many").exists());
}

TEST_F(PresetLibrary, DeletingMovesToTheFreedesktopTrashAndNeverTouchesAFactoryBank)
{
    preset (user ("Mine/Pads/Gone.tevarind2preset"));
    preset (user ("Mine/Leads/Twice.tevarind2preset"));
    preset (user ("Mine/Pads/Twice.tevarind2preset"));
    preset (factory ("Brisko/Pads/Factory.tevarind2preset"));
    library.setCurrentBank ("Mine");
    library.setCurrentCategory ("All");

    EXPECT_TRUE (library.deletePreset ("Gone"));
    EXPECT_FALSE (user ("Mine/Pads/Gone.tevarind2preset").exists());
    const auto trash = home.folder.getChildFile (".local/share/Trash");
    EXPECT_TRUE (trash.getChildFile ("files/Gone.tevarind2preset").existsAsFile());
    const auto info = trash.getChildFile ("info/Gone.tevarind2preset.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=/")) << info;
    // The recorded path is absolute and percent-encoded, so the space in the folder name appears
    // as %20.
    EXPECT_TRUE (info.contains ("Tevarind%20Vessik/presets/Mine/Pads/Gone.tevarind2preset")) << info;
    EXPECT_TRUE (info.contains ("DeletionDate="));

    // With "All" as the category both copies match, so the name is ambiguous.
    EXPECT_FALSE (library.deletePreset ("Twice")); // two matches: nothing deleted
    EXPECT_TRUE (user ("Mine/Leads/Twice.tevarind2preset").exists());

    EXPECT_FALSE (PresetManager::deleteBank ("Brisko"));
    EXPECT_TRUE (factory ("Brisko/Pads/Factory.tevarind2preset").exists());
    EXPECT_TRUE (PresetManager::deleteBank ("Mine"));
    EXPECT_FALSE (user ("Mine").exists());
    EXPECT_TRUE (trash.getChildFile ("files/Mine").isDirectory());

    // A second item of the same name gets a free name in the trash.
    preset (user ("Mine/Pads/Gone.tevarind2preset"));
    // Mine is still the current bank by name, so the folder made anew is found without selecting
    // it again.
    EXPECT_TRUE (library.deletePreset ("Gone"));
    // The wildcard counts both items without fixing which free name the second one received.
    EXPECT_EQ (trash.getChildFile ("files").findChildFiles (juce::File::findFiles, false, "Gone*").size(), 2);
}

TEST_F(PresetLibrary, TheInitPresetLoadsBetweenTheNotifications)
{
    CountingListener listener;
    library.addListener (&listener);
    // The second registration must have no effect: the load is counted once, and the single
    // removal below is enough to take the local listener off.
    library.addListener (&listener); // registered once
    EXPECT_TRUE (library.loadInitPreset());
    library.removeListener (&listener);
    EXPECT_EQ (host.applied, juce::StringArray ("INIT"));
    EXPECT_EQ (listener.started, 1);
    EXPECT_EQ (listener.loaded, 1);
}

} // namespace
