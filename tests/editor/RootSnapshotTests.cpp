// Pictures of the empty roots: the plug-in layout at its reference size and
// at double size, the standalone layout expanded, and the editor in a real
// window of the X server.

#include "EditorTestSupport.h"

#include "editor/shell/Roots.h"

namespace
{

class RootSnapshots : public vost::test::EditorFixture
{
};

TEST_F (RootSnapshots, PluginRootAtReferenceAndDoubleSize)
{
    openEditorAndWaitForInstaller();
    const auto small = vost::test::writeSnapshot (*editor, "root-plugin-1150x740");
    editor->setSize (2300, 1480);
    const auto large = vost::test::writeSnapshot (*editor, "root-plugin-2300x1480");
    ASSERT_EQ (large.getWidth(), 2300);
    ASSERT_EQ (large.getHeight(), 1480);

    // The "MAIN" tab is on, "MORPH" off; the tab column and the frames are in
    // the panel background.
    const auto on = vost::getColour ("buttonOn");
    const auto off = vost::getColour ("buttonOff");
    EXPECT_EQ (small.getPixelAt (13, 55 + 11), on);
    EXPECT_EQ (small.getPixelAt (13, 55 + 46), off);
    EXPECT_EQ (large.getPixelAt (26, 110 + 22), on);
    EXPECT_EQ (large.getPixelAt (26, 110 + 92), off);
    EXPECT_EQ (small.getPixelAt (40, 200), vost::getColour ("componentBackground"));   // tab column
    // The same place at both sizes.
    for (const auto& p : { juce::Point<int> (545, 150), juce::Point<int> (30, 470), juce::Point<int> (40, 600) })
        EXPECT_EQ (small.getPixelAt (p.x, p.y), large.getPixelAt (2 * p.x + 1, 2 * p.y + 1)) << p.toString();
}

TEST_F (RootSnapshots, StandaloneRootExpanded)
{
    openEditorAndWaitForInstaller();
    vost::V2StandaloneComponent root (editor.get(), processor.get());
    root.setSize (1150, 740);
    root.toggleViewExpand();
    vost::test::writeSnapshot (root, "root-standalone-1150x740");
    EXPECT_EQ (root.combinedTopPanel->getHeight(), 236);
}

TEST_F (RootSnapshots, TheEditorOpensInAWindowAtItsSize)
{
    openEditorAndWaitForInstaller();
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);
    vost::test::pumpFor (100);
    EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), 1150);
    EXPECT_EQ (editor->getPeer()->getBounds().getHeight(), 740);
    editor->removeFromDesktop();
}

} // namespace
