// The touch keyboard in a real window under the X server, drawn with Mesa's
// software OpenGL: a read-back of the GL frame (written to
// build/snapshots/keyboard-gl.png), the display switches, the mouse playing
// a note, the context closed and opened around a dialog, the software
// drawing that takes over when the shader programs fail, and the "KEYBOARD"
// settings panel's pictures.

#include "StandaloneProgram.h"

#include "editor/keyboard/KeyboardScene.h"
#include "editor/keyboard/RibbonKeyboard.h"
#include "editor/keyboard/RibbonSettings.h"

#include <cstdlib>

namespace keyboardGLTests
{
using namespace juce::gl;

class KeyboardWindow : public vost::test::StandaloneEditorFixture
{
protected:
    vost::V2RibbonKeyboard* keyboard = nullptr;
    std::vector<juce::MidiMessage> messages;

    void SetUp() override
    {
        setenv ("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        StandaloneEditorFixture::SetUp();
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
    }

    void TearDown() override
    {
        vost::V2RibbonKeyboard3D::failProgramsForTesting = false;
        if (editor != nullptr)
            editor->removeFromDesktop();
        StandaloneEditorFixture::TearDown();
    }

    // The standalone editor in a window; false when no OpenGL context came
    // up (then the GL checks are skipped).
    bool openWindow()
    {
        openStandaloneEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        keyboard = standaloneRoot().keyboard.get();
        return waitForRenderer();
    }

    bool waitForRenderer()
    {
        return vost::test::pumpUntil (
            [this] {
                bool ready = false;
                keyboard->withRenderer ([&ready] (vost::V2RibbonKeyboard3D& r) { ready = r.hasTouchHandler(); });
                return ready;
            },
            8000);
    }

    void playBlocks (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
            for (const auto meta : midi)
                messages.push_back (meta.getMessage());
        }
    }

    int countOf (bool (*is) (const juce::MidiMessage&)) const
    {
        int n = 0;
        for (const auto& m : messages)
            n += is (m) ? 1 : 0;
        return n;
    }

    juce::MouseEvent mouseAt (float x, float y)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y },
                                 juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, keyboard, keyboard,
                                 now, { x, y }, now, 1, false);
    }

    // One frame rendered on the GL thread and read back from its buffer.
    juce::Image readBackFrame()
    {
        const int w = keyboard->getWidth();
        const int h = keyboard->getHeight();
        juce::Image image (juce::Image::RGB, w, h, true);
        std::vector<juce::uint8> pixels ((size_t) (w * h * 4));
        std::atomic<bool> done { false };
        auto* view = keyboard;
        keyboard->getContext().executeOnGLThread (
            [&, view] (juce::OpenGLContext&) {
                view->withRenderer ([&] (vost::V2RibbonKeyboard3D& r) {
                    glBindFramebuffer (GL_FRAMEBUFFER, 0);
                    r.render();
                    glFinish();
                    glPixelStorei (GL_PACK_ALIGNMENT, 1);
                    glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                });
                done = true;
            },
            false);
        EXPECT_TRUE (vost::test::pumpUntil ([&done] { return done.load(); }, 8000));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto* p = &pixels[(size_t) (((h - 1 - y) * w + x) * 4)];
                image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
            }
        return image;
    }

    static int fretPixels (const juce::Image& image, vost::keyboardScene::Rgba c)
    {
        return vost::test::pixelsNear (image, image.getBounds(),
                                       juce::Colour::fromFloatRGBA (c.r, c.g, c.b, 1.0f), 6);
    }

    void setDisplay (const char* id, float normalised)
    {
        auto* p = parameter (id);
        keyboard->handleMessage (vost::V2RibbonKeyboard::AsyncCreateMessage (p->getParameterIndex(), normalised));
    }
};

void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (VESSIK_SNAPSHOT_DIR).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

bool noteOn (const juce::MidiMessage& m) { return m.isNoteOn(); }
bool noteOff (const juce::MidiMessage& m) { return m.isNoteOff(); }
bool pitchWheel (const juce::MidiMessage& m) { return m.isPitchWheel(); }

} // namespace keyboardGLTests

using namespace keyboardGLTests;

TEST_F (KeyboardWindow, TheGLFrameShowsFretsStringsMarkersAndLabelsAndTheSwitchesHideThem)
{
    if (! openWindow())
        GTEST_SKIP() << "no OpenGL context under this X server";
    bool software = true;
    keyboard->withRenderer ([&software] (vost::V2RibbonKeyboard3D& r) { software = r.usesSoftwareDrawing(); });
    ASSERT_FALSE (software) << "the shader programs did not build";

    const auto frame = readBackFrame();
    savePng (frame, "keyboard-gl");
    using namespace vost::keyboardScene;
    EXPECT_GT (fretPixels (frame, rootFretColour), 20);
    EXPECT_GT (fretPixels (frame, blackKeyFretColour), 20);
    EXPECT_GT (fretPixels (frame, otherFretColour), 20);
    // Labels: white text.
    EXPECT_GT (vost::test::pixelsNear (frame, frame.getBounds(), juce::Colours::white, 10), 50);

    setDisplay ("display frets", 0.4f);
    EXPECT_FALSE (keyboard->getShowFrets());
    const auto hidden = readBackFrame();
    EXPECT_EQ (fretPixels (hidden, otherFretColour), 0);
    EXPECT_EQ (fretPixels (hidden, rootFretColour), 0);

    setDisplay ("display frets", 0.5f);
    EXPECT_TRUE (keyboard->getShowFrets());
    EXPECT_GT (fretPixels (readBackFrame(), otherFretColour), 20);

    setDisplay ("display note names", 0.0f);
    const auto unlabelled = readBackFrame();
    EXPECT_EQ (vost::test::pixelsNear (unlabelled, unlabelled.getBounds(), juce::Colours::white, 10), 0);

    // The blobby size changes nothing.
    setDisplay ("display blobby size", 1.0f);
    EXPECT_TRUE (keyboard->getShowFrets());
    EXPECT_FALSE (keyboard->getShowNoteNames());
}

TEST_F (KeyboardWindow, AMousePressDragAndReleasePlaysOneBentNote)
{
    if (! openWindow())
        GTEST_SKIP() << "no OpenGL context under this X server";
    playBlocks (2);
    messages.clear();
    const float y = (float) keyboard->getHeight() / 2.0f;
    keyboard->mouseDown (mouseAt (200.0f, y));
    for (int step = 1; step <= 10; ++step)
        keyboard->mouseDrag (mouseAt (200.0f + 20.0f * (float) step, y));
    keyboard->mouseUp (mouseAt (400.0f, y));
    playBlocks (4);
    EXPECT_EQ (countOf (noteOn), 1);
    EXPECT_EQ (countOf (noteOff), 1);
    EXPECT_GT (countOf (pitchWheel), 0);
}

TEST_F (KeyboardWindow, ADialogClosesTheContextAndNoNoteIsLeftSounding)
{
    if (! openWindow())
        GTEST_SKIP() << "no OpenGL context under this X server";
    playBlocks (2);
    messages.clear();
    keyboard->mouseDown (mouseAt (300.0f, (float) keyboard->getHeight() / 2.0f));
    playBlocks (2);
    ASSERT_EQ (countOf (noteOn), 1);

    editor->setKeyboardRenderingActive (false);
    EXPECT_FALSE (keyboard->isRenderingActive());
    EXPECT_FALSE (keyboard->withRenderer ([] (vost::V2RibbonKeyboard3D&) {}));
    playBlocks (2);
    EXPECT_EQ (countOf (noteOff), 1);

    editor->setKeyboardRenderingActive (true);
    ASSERT_TRUE (waitForRenderer());
    // The held finger's drag and release after the dialog play nothing, and
    // a new finger plays as before.
    keyboard->mouseDrag (mouseAt (350.0f, (float) keyboard->getHeight() / 2.0f));
    keyboard->mouseUp (mouseAt (350.0f, (float) keyboard->getHeight() / 2.0f));
    playBlocks (4);
    EXPECT_EQ (countOf (noteOn), 1);
    EXPECT_EQ (countOf (noteOff), 1);
    keyboard->mouseDown (mouseAt (500.0f, (float) keyboard->getHeight() / 2.0f));
    keyboard->mouseUp (mouseAt (500.0f, (float) keyboard->getHeight() / 2.0f));
    playBlocks (4);
    EXPECT_EQ (countOf (noteOn), 2);
    EXPECT_EQ (countOf (noteOff), 2);
}

TEST_F (KeyboardWindow, WhenTheProgramsFailTheSoftwareDrawingTakesOverAndTheKeyboardStillPlays)
{
    vost::V2RibbonKeyboard3D::failProgramsForTesting = true;
    if (! openWindow())
        GTEST_SKIP() << "no OpenGL context under this X server";
    bool software = false;
    juce::String status;
    keyboard->withRenderer ([&] (vost::V2RibbonKeyboard3D& r) {
        software = r.usesSoftwareDrawing();
        status = r.getStatusText();
    });
    ASSERT_TRUE (software);
    EXPECT_FALSE (status.startsWith ("GLSL: v")) << status;

    const auto picture = vost::test::writeSnapshot (*keyboard, "keyboard-software");
    using namespace vost::keyboardScene;
    EXPECT_GT (fretPixels (picture, otherFretColour), 20);
    EXPECT_GT (fretPixels (picture, rootFretColour), 20);

    playBlocks (2);
    messages.clear();
    keyboard->mouseDown (mouseAt (300.0f, (float) keyboard->getHeight() / 2.0f));
    keyboard->mouseUp (mouseAt (300.0f, (float) keyboard->getHeight() / 2.0f));
    playBlocks (4);
    EXPECT_EQ (countOf (noteOn), 1);
    EXPECT_EQ (countOf (noteOff), 1);
}

//==============================================================================
namespace keyboardGLTests
{
class KeyboardSettingsPictures : public vost::test::EditorFixture
{
};
} // namespace keyboardGLTests

TEST_F (KeyboardSettingsPictures, AtReferenceAndDoubleSize)
{
    openEditorAndWaitForInstaller();
    vost::V2Ribbon panel (editor.get(), processor.get());
    // The "NOTES" tab's panel area in the expanded standalone layout.
    panel.setBounds (0, 0, 575, 219);
    vost::test::writeSnapshot (panel, "keyboard-settings-1150x740");
    const auto large = vost::test::writeSnapshot (panel, "keyboard-settings-2300x1480", 2.0f);
    ASSERT_EQ (large.getWidth(), 1150);

    // Every control inside the panel (the title's box runs to the panel's
    // width from its indent, like every panel's).
    for (auto* child : panel.getChildren())
    {
        if (child->isVisible() && child != panel.titleLabel.get())
        {
            EXPECT_TRUE (panel.getLocalBounds().contains (child->getBounds())) << child->getName();
        }
    }
    EXPECT_EQ (panel.octaveValueLabel->getText(), "4");
}
