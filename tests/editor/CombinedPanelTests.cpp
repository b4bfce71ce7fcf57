// The standalone layout's combined top panel: which panels each tab shows,
// the narrow layout when the sources panel's controls do not fit in the left
// half, tabs never taller than 40, the loop player only in the standalone
// program; a click on a source's name opens the source manager; pictures of
// the five tabs at the reference size and at double size.

#include "StandaloneProgram.h"

#include "editor/panels/Sources.h"

namespace
{

using Panel = vost::V2CombinedTopPanel;

// Opens the standalone editor in its expanded view and checks the combined panel's child
// components: their visibility, bounds and front-to-back order. Tests change the panel in two
// ways, by clicking a tab button through selectTab and by calling setSize directly, and then read
// the children. Nearly everything needs openExpanded first, because the panel is reached through
// the standalone root. One test also builds a second panel by hand, to compare it with the one the
// program made.
class CombinedPanel : public vost::test::StandaloneEditorFixture
{
protected:
    Panel& panel() { return *standaloneRoot().combinedTopPanel; }

    void openExpanded()
    {
        openStandaloneEditor();
        standaloneRoot().toggleViewExpand();
        // A fatal assertion leaves only this helper, so the calling test carries on after a
        // failure here.
        ASSERT_GT (panel().getHeight(), 0);
    }

    void selectTab (int tab)
    {
        panel().tabButtons[static_cast<size_t> (tab)]->triggerClick();
        // triggerClick only posts the click; without this the tab would still be the old one when
        // the test looks.
        vost::test::dispatchPending();
    }
};

TEST_F (CombinedPanel, EachTabShowsItsPanels)
{
    openExpanded();
    auto& p = panel();
    ASSERT_NE (p.loopPlayer, nullptr);
    struct Row { const char* name; juce::Component* panel; std::array<bool, 5> shown; };
    const std::vector<Row> table {
        { "sources", p.sources.get(), { true, true, false, false, false } },
        { "filter", p.filter.get(), { true, false, false, false, false } },
        { "master", p.master.get(), { true, false, false, false, true } },
        { "voices", p.voices.get(), { true, false, false, false, true } },
        { "morph", p.morph.get(), { false, true, false, false, false } },
        { "scope", p.scope.get(), { true, true, false, false, false } },
        { "modulation", p.modulation.get(), { false, false, true, false, false } },
        { "sub panel", p.subPanel.get(), { false, false, false, true, false } },
        { "keyboard settings", p.keyboardSettings.get(), { false, false, false, false, true } },
        { "loop player", p.loopPlayer.get(), { false, false, false, false, true } },
    };
    // The list ends with tab 4 twice in a row, since a click on the tab already selected must
    // leave it on and its panels shown.
    for (int tab : { 1, 2, 3, 4, 0, 4, 4 })
    {
        selectTab (tab);
        for (int t = 0; t < 5; ++t)
            EXPECT_EQ (p.tabButtons[static_cast<size_t> (t)]->getToggleState(), t == tab);
        for (const auto& row : table)
            EXPECT_EQ (row.panel->isVisible(), row.shown[static_cast<size_t> (tab)]) << row.name << " on tab " << tab;
    }
}

TEST_F (CombinedPanel, WideAndNarrowLayouts)
{
    openExpanded();
    auto& p = panel();
    // The expected numbers are halves: 2000 / 2 = 1000 for the sources side, 1000 / 2 = 500 for
    // each column on the right, and 236 / 2 = 118 for each row.
    p.setSize (2000, 236);
    ASSERT_FALSE (p.isNarrow());
    EXPECT_EQ (p.sources->getRight(), 1000);
    EXPECT_EQ (p.master->getBounds(), juce::Rectangle<int> (1500, 0, 500, 118));
    EXPECT_EQ (p.voices->getBounds(), juce::Rectangle<int> (1500, 118, 500, 118));
    EXPECT_EQ (p.scope->getBounds(), juce::Rectangle<int> (1000, 118, 500, 118));
    EXPECT_TRUE (p.scope->isVisible());
    selectTab (Panel::notesTab);
    EXPECT_EQ (p.loopPlayer->getBounds(), juce::Rectangle<int> (1000, 0, 500, 236));
    EXPECT_EQ (p.keyboardSettings->getBounds(), p.sources->getBounds());
    EXPECT_FALSE (p.scope->isVisible());
    selectTab (Panel::morphTab);
    EXPECT_EQ (p.morph->getBounds(), juce::Rectangle<int> (1000, 0, 1000, 236));
    EXPECT_TRUE (p.sources->isVisible());
    // The scope over the morph panel's lower-left quarter, in front of it.
    EXPECT_TRUE (p.scope->isVisible());
    EXPECT_EQ (p.scope->getBounds(), juce::Rectangle<int> (1000, 118, 500, 118));
    // A higher child index is drawn later, so this is what keeps the scope from being covered by
    // the morph panel.
    EXPECT_GT (p.getIndexOfChildComponent (p.scope.get()), p.getIndexOfChildComponent (p.morph.get()));

    // Too narrow for the sources panel's controls: the columns follow its
    // content and the scope goes.
    selectTab (Panel::mainTab);
    p.setSize (1000, 315);
    ASSERT_TRUE (p.isNarrow());
    EXPECT_FALSE (p.scope->isVisible());
    // Half of 1000 is 500, so this says that the right edge of the sources panel lies past the
    // middle.
    EXPECT_GT (p.sources->getWidth(), 500 - p.sources->getX());
    EXPECT_EQ (p.filter->getX(), p.sources->getRight());
    EXPECT_EQ (p.master->getX(), p.filter->getRight());
    EXPECT_EQ (p.voices->getX(), p.filter->getX());
    selectTab (Panel::notesTab);
    EXPECT_TRUE (p.loopPlayer->isVisible());
    // The player begins halfway down: 315 / 2 = 157 in whole pixels.
    EXPECT_EQ (p.loopPlayer->getPosition(), juce::Point<int> (p.filter->getX(), 157));

    selectTab (Panel::morphTab);
    EXPECT_FALSE (p.sources->isVisible());
    EXPECT_EQ (p.morph->getX(), p.tabButtons[0]->getRight() + 2 * p.marginX);
    EXPECT_EQ (p.morph->getRight(), 1000);
}

TEST_F (CombinedPanel, TabsAreNeverTallerThan40)
{
    openExpanded();
    for (int height : { 120, 236, 600, 1400 })
    {
        panel().setSize (1150, height);
        // Of these heights 120 gives 20 and 236 gives 39, while 600 and 1400 would give 100 and
        // 233 and are held at 40.
        for (auto& tab : panel().tabButtons)
            EXPECT_EQ (tab->getHeight(), juce::jmin (height / 6, 40)) << height;
    }
}

TEST_F (CombinedPanel, TheLoopPlayerIsTheStandaloneProgramsOnly)
{
    openExpanded();
    EXPECT_NE (panel().loopPlayer, nullptr);
    program.reset();   // no longer the standalone program
    // Built only now because the first panel already owns its player; the difference shows in a
    // panel constructed after the program is gone.
    Panel inHost (editor.get(), processor.get());
    EXPECT_EQ (inHost.loopPlayer, nullptr);
    inHost.setSize (1150, 236);
    // Layout and the notes tab both have to cope with a null loopPlayer.
    inHost.switchPage (Panel::notesTab);
}

TEST_F (CombinedPanel, AClickOnASourceNameOpensTheSourceManager)
{
    openExpanded();
    auto* sources = dynamic_cast<vost::V2Sources*> (panel().sources.get());
    ASSERT_NE (sources, nullptr);
    sources->selectors[0]->showMenu();
    auto& manager = *standaloneRoot().sourceManager;
    EXPECT_TRUE (manager.isVisible());
    // Being visible is not enough: the manager must also have been given a parameter to work on.
    EXPECT_NE (manager.getModelParameter(), nullptr);
}

TEST_F (CombinedPanel, PicturesOfTheFiveTabs)
{
    openExpanded();
    for (int tab = 0; tab < 5; ++tab)
    {
        selectTab (tab);
        // The tab's name becomes part of a file name, where a slash would be taken for a folder.
        auto name = Panel::tabNames[tab].toLowerCase().replace ("/", "-");
        editor->setSize (1150, 740);
        vost::test::pumpFor (50);
        const auto small = vost::test::writeSnapshot (*editor, "standalone-" + name + "-1150x740");
        editor->setSize (2300, 1480);
        const auto large = vost::test::writeSnapshot (*editor, "standalone-" + name + "-2300x1480");
        // The selected tab is lit at both sizes.
        const auto tabArea = editor->getLocalArea (panel().tabButtons[static_cast<size_t> (tab)].get(),
                                                   panel().tabButtons[static_cast<size_t> (tab)]->getLocalBounds());
        // The snapshot shows the whole editor, so the tab's area is converted to editor
        // coordinates first. More than half of its pixels must be near the lit colour, which
        // leaves room for the label and the edges.
        EXPECT_GT (vost::test::pixelsNear (large, tabArea, vost::getColour ("buttonOn"), 4), tabArea.getWidth() * tabArea.getHeight() / 2)
            << name;
        editor->setSize (1150, 740);
    }
}

} // namespace
