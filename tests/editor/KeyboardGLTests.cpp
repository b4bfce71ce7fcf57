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

// Stands between the context and the view: forwards every callback, counts
// the frames drawn and reads back the one it is asked for, whole: JUCE's
// viewport, the view's area in physical pixels.
class FrameTap : public juce::OpenGLRenderer
{
public:
    explicit FrameTap (vost::V2RibbonKeyboard& viewToTap) : view (viewToTap) {}

    void newOpenGLContextCreated() override { view.newOpenGLContextCreated(); }
    void openGLContextClosing() override { view.openGLContextClosing(); }

    void renderOpenGL() override
    {
        GLint viewport[4] {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        view.renderOpenGL();
        ++frames;
        if (! wanted.exchange (false))
            return;
        glFinish();
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        const juce::ScopedLock sl (lock);
        width = viewport[2];
        height = viewport[3];
        pixels.resize ((size_t) (width * height * 4));
        glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        taken = true;
    }

    juce::Image takenImage() const
    {
        const juce::ScopedLock sl (lock);
        juce::Image image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = &pixels[(size_t) (((height - 1 - y) * width + x) * 4)];
                image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
            }
        return image;
    }

    std::atomic<int> frames { 0 };
    std::atomic<bool> wanted { false }, taken { false };

private:
    vost::V2RibbonKeyboard& view;
    juce::CriticalSection lock;
    std::vector<juce::uint8> pixels;
    int width = 0, height = 0;
};

class KeyboardWindow : public vost::test::StandaloneEditorFixture
{
protected:
    vost::V2RibbonKeyboard* keyboard = nullptr;
    std::unique_ptr<FrameTap> tap;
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
        tap.reset();
    }

    // The standalone editor in a window, its frames tapped; false when no
    // OpenGL context came up (then the GL checks are skipped).
    bool openWindow()
    {
        openStandaloneEditor();
        keyboard = standaloneRoot().keyboard.get();
        tap = std::make_unique<FrameTap> (*keyboard);
        keyboard->setRenderingActive (false);
        keyboard->getContext().setRenderer (tap.get());
        keyboard->setRenderingActive (true);
        editor->addToDesktop (0);
        editor->setVisible (true);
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

    // The next frame the context draws, read back whole.
    juce::Image readBackFrame()
    {
        tap->taken = false;
        tap->wanted = true;
        keyboard->getContext().triggerRepaint();
        EXPECT_TRUE (vost::test::pumpUntil ([this] { return tap->taken.load(); }, 8000));
        return tap->takenImage();
    }

    // Frames drawn while the message loop turns for this long.
    int framesDuring (int milliseconds)
    {
        const int before = tap->frames.load();
        vost::test::pumpFor (milliseconds);
        return tap->frames.load() - before;
    }

    // Turns the message loop until no frame has been drawn for 300 ms;
    // false when frames still come after the time given.
    bool waitForRest (int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
            if (framesDuring (300) == 0)
                return true;
        return false;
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

// Pixels of the area that are not black: something is drawn there.
int drawnPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            count += (p.getRed() > 40 || p.getGreen() > 40 || p.getBlue() > 40) ? 1 : 0;
        }
    return count;
}

// A note-name label of the scene: its centre in surface units (y up) and
// its pitch class.
struct Label
{
    float x = 0, y = 0;
    int pitchClass = -1;
};

std::vector<Label> labelsOf (CalveronAudioProcessor& processor, float width, float height)
{
    using namespace vost::keyboardScene;
    static VertexArray vertices; // 288 KiB: not on the stack
    std::vector<Label> labels;
    // The frets are left out: their walk state is the render thread's.
    buildFrame (vertices, processor.synth->getRibbonPitchMapper(), processor.synth->getRibbonScale(),
                Settings { false, true, width, height }, [&labels] (const VertexArray& v, const PassInfo& info) {
                    if (info.program != Program::textured)
                        return;
                    for (int i = 0; i + 5 < v.size(); i += 6)
                        labels.push_back ({ (v[i].x + v[i + 2].x) / 2.0f, (v[i].y + v[i + 2].y) / 2.0f,
                                            (int) std::lround (v[i].u * 16.0f) });
                });
    return labels;
}

// The pitch a finger's note sounds at: its note and its channel's bend
// (48 semitones each way), from the messages of one press.
double soundingPitch (const std::vector<juce::MidiMessage>& messages)
{
    int channel = -1, note = -1, bend = 8192;
    for (const auto& m : messages)
        if (m.isNoteOn() && channel < 0)
        {
            channel = m.getChannel();
            note = m.getNoteNumber();
        }
    for (const auto& m : messages)
    {
        if (m.isNoteOff() && m.getChannel() == channel)
            break;
        if (m.isPitchWheel() && m.getChannel() == channel)
            bend = m.getPitchWheelValue();
    }
    return note < 0 ? -1.0 : note + 48.0 * (bend - 8192) / 8192.0;
}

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

TEST_F (KeyboardWindow, AtEverySizeTheSurfaceFillsItsAreaAndTheKeyUnderThePointerIsTheKeyDrawnThere)
{
    if (! openWindow())
        GTEST_SKIP() << "no OpenGL context under this X server";
    bool software = true;
    keyboard->withRenderer ([&software] (vost::V2RibbonKeyboard3D& r) { software = r.usesSoftwareDrawing(); });
    ASSERT_FALSE (software) << "the shader programs did not build";

    // The "A" farthest from the lower-left corner.
    const auto labels = labelsOf (*processor, (float) keyboard->getWidth(), (float) keyboard->getHeight());
    Label a;
    for (const auto& label : labels)
        if (label.pitchClass == 9 && (a.pitchClass < 0 || label.x + label.y > a.x + a.y))
            a = label;
    ASSERT_EQ (a.pitchClass, 9);

    std::vector<double> pitches;
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        editor->setSize (juce::roundToInt (1150.0f * scale), juce::roundToInt (740.0f * scale));
        const auto area = editor->getLocalArea (keyboard, keyboard->getLocalBounds());
        juce::Image frame;
        ASSERT_TRUE (vost::test::pumpUntil (
            [&] {
                frame = readBackFrame();
                return std::abs (frame.getWidth() - area.getWidth()) <= 1 && std::abs (frame.getHeight() - area.getHeight()) <= 1;
            },
            8000))
            << frame.getWidth() << " x " << frame.getHeight() << " for an area of " << area.getWidth() << " x "
            << area.getHeight();
        const int w = frame.getWidth();
        const int h = frame.getHeight();

        // The window as the player sees it: the editor's picture with the
        // surface's frame in its place.
        auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        {
            juce::Graphics g (picture);
            g.drawImageAt (frame, area.getX(), area.getY());
        }
        savePng (picture, "standalone-keyboard-" + juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()));

        // Drawn up to every edge: the strings and frets of the top row, the
        // right end of every row.
        EXPECT_GT (drawnPixels (frame, { 0, 0, w, h / 10 }), w * h / 400);
        EXPECT_GT (drawnPixels (frame, { w - w / 10, 0, w / 10, h }), w * h / 400);

        // The label drawn where the scene puts it, in physical pixels.
        const juce::Point<float> at (a.x * (float) w, (1.0f - a.y) * (float) h);
        const int half = juce::roundToInt (0.012f * (float) w);
        const auto labelBox = juce::Rectangle<int> (2 * half, 2 * half).withCentre (at.roundToInt());
        EXPECT_GT (vost::test::pixelsNear (frame, labelBox, juce::Colours::white, 10), half);

        // The pointer there, through the window, plays an A.
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inWindow = editor->getLocalPoint (keyboard, juce::Point<float>()) + at;
        playBlocks (2);
        messages.clear();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, inWindow, juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier),
                                1.0f, 0.0f, juce::Time::currentTimeMillis());
        playBlocks (2);
        peer->handleMouseEvent (mouse, inWindow, juce::ModifierKeys(), 1.0f, 0.0f, juce::Time::currentTimeMillis());
        playBlocks (2);
        const double pitch = soundingPitch (messages);
        ASSERT_GE (pitch, 0.0) << "no note";
        EXPECT_EQ (((int) std::lround (pitch)) % 12, 9) << pitch;
        pitches.push_back (pitch);
    }
    // The same key at every size.
    for (auto pitch : pitches)
        EXPECT_NEAR (pitch, pitches.front(), 0.01);
}

TEST_F (KeyboardWindow, FramesAreDrawnOnlyWhileSomethingMoves)
{
    if (! openWindow())
        GTEST_SKIP() << "no OpenGL context under this X server";

    // A new scale restarts the root markers' glow (five notes: it fades in
    // about a second); once it has faded, nothing more is drawn.
    auto* scale = parameter ("ribbon scale");
    scale->setValueNotifyingHost (scale->getValueForText ("major pentatonic"));
    ASSERT_EQ (scale->getCurrentValueAsText(), "major pentatonic");
    ASSERT_TRUE (waitForRest()) << "frames never stop";
    EXPECT_EQ (framesDuring (500), 0);

    // A display switch and a change of the surface's shape draw the change.
    setDisplay ("display frets", 0.0f);
    EXPECT_GT (framesDuring (200), 0);
    ASSERT_TRUE (waitForRest());
    setPlain ("ribbon width", plain ("ribbon width") + 2.0f);
    EXPECT_GT (framesDuring (200), 0);
    ASSERT_TRUE (waitForRest());

    // A finger dragged off its note and then held still keeps the frames
    // and with them the router's tick going: its pitch glides on to the snap
    // target.
    playBlocks (2);
    messages.clear();
    const float cell = (float) keyboard->getWidth() / processor->synth->getRibbonPitchMapper().getWidth();
    const float y = (float) keyboard->getHeight() / 2.0f;
    keyboard->mouseDown (mouseAt (3.5f * cell, y));
    keyboard->mouseDrag (mouseAt (4.3f * cell, y));
    playBlocks (2);
    const int bendsOfTheDrag = countOf (pitchWheel);
    EXPECT_GT (framesDuring (500), 4);
    playBlocks (2);
    EXPECT_GT (countOf (pitchWheel), bendsOfTheDrag);
    keyboard->mouseUp (mouseAt (4.3f * cell, y));
    playBlocks (2);
    EXPECT_EQ (countOf (noteOff), 1);

    // After the release the glow of the snap fades, and the frames stop.
    ASSERT_TRUE (waitForRest());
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
