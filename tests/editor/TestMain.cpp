// The editor test runners' main: JUCE's GUI side is set up only when tests
// run (not when CTest lists them at build time). A display, when the runner
// needs one, comes from the X server that the ctest fixture started: its
// number is in VESSIK_XVFB_DISPLAY_FILE.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef VESSIK_XVFB_DISPLAY_FILE
void createWindowManagerAtoms();   // XAtoms.cpp
#endif

namespace
{

class JuceGuiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
#ifdef VESSIK_XVFB_DISPLAY_FILE
        const auto number = juce::File (VESSIK_XVFB_DISPLAY_FILE).loadFileAsString().trim();
        if (number.isNotEmpty())
            ::setenv ("DISPLAY", (":" + number).toRawUTF8(), 1);
        createWindowManagerAtoms();
#else
        // Runners without windows must not reach an X server that happens to
        // run (such as the one the GUI runner's fixture stops while this one
        // may still be running): JUCE would take ":0" for an unset DISPLAY.
        ::setenv ("DISPLAY", ":65535", 1);
#endif
        juce::initialiseJuce_GUI();
    }

    void TearDown() override { juce::shutdownJuce_GUI(); }
};

} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());
    return RUN_ALL_TESTS();
}
