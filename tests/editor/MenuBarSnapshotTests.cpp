// Pictures of the menu bar in both roots, the selector with the preset
// browser open on the factory bank, and the about box, each at 1150 x 740
// and 2300 x 1480, with pixel probes at the places the layout fixes.

#include "EditorTestSupport.h"
#include "StandaloneProgram.h"

#include "editor/shell/MenuBar.h"
#include "editor/shell/Roots.h"

namespace
{

class MenuBarSnapshots : public vost::test::StandaloneEditorFixture
{
protected:
    // The editor at both sizes; returns the reference-size picture.
    juce::Image snapshotBothSizes (const juce::String& name)
    {
        editor->setSize (1150, 740);
        const auto small = vost::test::writeSnapshot (*editor, name + "-1150x740");
        editor->setSize (2300, 1480);
        const auto large = vost::test::writeSnapshot (*editor, name + "-2300x1480");
        EXPECT_EQ (large.getWidth(), 2300);
        editor->setSize (1150, 740);
        return small;
    }

    vost::V2PluginComponent& pluginRoot() { return dynamic_cast<vost::V2PluginComponent&> (*editor->getMainComponent()); }
};

TEST_F (MenuBarSnapshots, PluginMenuBar)
{
    openEditorAndWaitForInstaller();
    processor->setCurrentProgram (0);
    const auto image = snapshotBothSizes ("menubar-plugin");
    EXPECT_EQ (image.getPixelAt (900, 3), vost::getColour ("menuBackground"));
    EXPECT_EQ (image.getPixelAt (760, 14), vost::getColour ("buttonOff"));   // "All Off"
    // No view button in the plug-in: its place is the bar's own colour.
    EXPECT_EQ (image.getPixelAt (1024, 18), vost::getColour ("menuBackground"));
}

TEST_F (MenuBarSnapshots, StandaloneMenuBar)
{
    openStandaloneEditor();
    processor->setCurrentProgram (0);
    ASSERT_TRUE (vost::test::pumpUntil ([this] { return standaloneRoot().menuBar->engineWarningLabel->isVisible(); }));
    snapshotBothSizes ("menubar-standalone");
}

TEST_F (MenuBarSnapshots, SelectorOpenWithTheBrowserOnTheFactoryBank)
{
    openEditorAndWaitForInstaller();
    processor->setCurrentProgram (4);
    auto& name = pluginRoot().menuBar->presetRange->nameButton;
    name.triggerClick();
    vost::test::dispatchPending();
    ASSERT_TRUE (pluginRoot().presetEditor->isVisible());
    const auto image = snapshotBothSizes ("preset-browser");
    // The name button is lit, the bank row "Brisko" selected.
    EXPECT_EQ (image.getPixelAt (420, 14), vost::getColour ("buttonOn"));
    auto& browser = *pluginRoot().presetEditor;
    const auto bankRow = browser.bankList.getBounds().getTopLeft() + browser.getPosition() + juce::Point<int> (200, 4);
    EXPECT_EQ (image.getPixelAt (bankRow.x, bankRow.y), vost::getColour ("buttonOn"));
}

TEST_F (MenuBarSnapshots, AboutBox)
{
    openEditorAndWaitForInstaller();
    pluginRoot().menuBar->showAbout();
    snapshotBothSizes ("about-box");
    // Shown, it follows the window's size.
    editor->setSize (2300, 1480);
    EXPECT_EQ (pluginRoot().menuBar->aboutDialog.getBounds(), editor->getLocalBounds());
    editor->setSize (1150, 740);
    EXPECT_EQ (pluginRoot().menuBar->aboutDialog.getBounds(), editor->getLocalBounds());
}

// The menus open in windows of their own at the settings button: the
// settings menu on a click, the debug menu on the long press.
TEST_F (MenuBarSnapshots, TheSettingsAndDebugMenusOpenInWindows)
{
    openEditorAndWaitForInstaller();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& bar = *pluginRoot().menuBar;
    struct Case
    {
        const char* name;
        std::function<void()> open;
    };
    for (const auto& c : { Case { "settings-menu", [&bar] { bar.settingsButton->onClick(); } },
                           Case { "debug-menu", [&bar] { bar.settingsButton->onLongPress(); } } })
    {
        // Without a window manager a menu may close again soon after it
        // opens (no window has the focus yet; on a loaded machine, every
        // time within 50 ms): it is photographed as soon as it is laid out,
        // and opened again if it closed before that.
        juce::Component::SafePointer<juce::Component> window;
        juce::Image image;
        for (int attempt = 0; attempt < 10 && image.isNull(); ++attempt)
        {
            window = nullptr;
            c.open();
            ASSERT_TRUE (vost::test::pumpUntil ([&] {
                for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                    if (auto* w = juce::Desktop::getInstance().getComponent (i); w != editor.get() && w->isShowing())
                        window = w;
                return window != nullptr && window->getHeight() > 0;
            }));
            if (window == nullptr)
                continue;
            image = vost::test::writeSnapshot (*window, juce::String (c.name) + "-1150x740");
            vost::test::writeSnapshot (*window, juce::String (c.name) + "-2300x1480", 2.0f);
        }
        ASSERT_FALSE (image.isNull()) << c.name;
        ASSERT_NE (window, nullptr) << c.name;
        EXPECT_GT (image.getHeight(), 100) << c.name;
        // It opens by the settings button, at the right of the editor.
        EXPECT_GT (window->getScreenX(), editor->getScreenX() + 800) << c.name;
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << c.name;
        vost::test::pumpFor (50);
    }
    editor->removeFromDesktop();
}

} // namespace
