// The "MAIN" and "MORPH" tabs of the plug-in editor with a note held, at the
// reference size and at double size, written to build/snapshots/, with pixel
// probes at the colours the panels must show; and the mouse on the morph pad
// and the stepped selector (one drag, one gesture, one undo step).

#include "EditorTestSupport.h"

#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "editor/framework/ParameterRange.h"
#include "editor/framework/XYPad.h"
#include "editor/panels/Morph.h"
#include "editor/panels/Sources.h"
#include "editor/shell/Roots.h"
#include "synth/SynthInstrument.h"
#include "synth/SynthVoiceBank.h"

namespace
{

using vost::test::pixelsNear;

class Tabs : public vost::test::EditorFixture
{
protected:
    vost::V2TopPanel* top = nullptr;

    // Opens the editor on the parameters set so far (so the knobs show their
    // captions, not the values just set).
    void open()
    {
        openEditorAndWaitForInstaller();
        auto* root = dynamic_cast<vost::V2PluginComponent*> (editor->getMainComponent());
        ASSERT_NE (root, nullptr);
        top = root->topPanel.get();
    }

    // Plays a held note for a while, then lets the panels' timers read it.
    void holdNote()
    {
        playBlocks ({ juce::MidiMessage::noteOn (1, 52, 0.9f) }, 40);
        vost::test::pumpFor (150);
    }

    // The component's bounds in the editor's 1150 x 740 picture.
    juce::Rectangle<int> inEditor (juce::Component& c) const
    {
        return editor->getLocalArea (&c, c.getLocalBounds());
    }
};

TEST_F (Tabs, MainTabWithANoteHeld)
{
    setPlain ("morph linear", 0.0f);
    setPlain ("models", 4.0f);
    setPlain ("vector x", 0.3f);
    setPlain ("vector y", 0.7f);
    open();
    holdNote();
    vost::test::writeSnapshot (*editor, "main-1150x740");   // the scope takes the spectrum here
    const auto small = vost::test::writeSnapshot (*editor, "main-1150x740");
    auto* sources = dynamic_cast<vost::V2Sources*> (top->sourcesPanel.get());
    ASSERT_NE (sources, nullptr);

    // Oscilloscope A draws the held note in source A's colour; each letter
    // toggle shows its source's colour.
    const auto traceA = inEditor (*sources->oscilloscopes[0]);
    EXPECT_GT (pixelsNear (small, traceA, vost::getColour ("source1")), 20) << traceA.toString();
    const char* letterColours[] { "source1", "source4", "source2", "source3" };
    for (size_t slot = 0; slot < 4; ++slot)
    {
        const auto toggle = inEditor (*sources->toggles[slot]);
        EXPECT_GT (pixelsNear (small, toggle.reduced (2), vost::getColour (letterColours[slot])), toggle.getWidth())
            << slot;
    }

    editor->setSize (2300, 1480);
    holdNote();
    vost::test::writeSnapshot (*editor, "main-2300x1480");
    const auto large = vost::test::writeSnapshot (*editor, "main-2300x1480");
    EXPECT_GT (pixelsNear (large, traceA * 2, vost::getColour ("source1")), 40);
}

TEST_F (Tabs, MorphTabWithANoteHeld)
{
    setPlain ("morph linear", 0.0f);
    setPlain ("vector x", 0.25f);
    setPlain ("vector y", 0.75f);
    setPlain ("models", 4.0f);
    open();
    top->tabButtons[1]->triggerClick();
    ASSERT_TRUE (vost::test::pumpUntil ([this] { return top->morphPanel->isVisible(); }));
    EXPECT_FALSE (top->scopePanel->isVisible());
    EXPECT_FALSE (top->scopePanel->isTimerRunning());
    holdNote();
    const auto small = vost::test::writeSnapshot (*editor, "morph-1150x740");

    auto* morph = dynamic_cast<vost::V2Morph*> (top->morphPanel.get());
    ASSERT_NE (morph, nullptr);
    auto& pad = *morph->pad;
    const auto padArea = inEditor (pad);
    const auto dot = vost::xyPad::dotCentre (pad.getGridPoint(), pad.getWidth(), pad.getHeight());
    const auto dotColour = vost::xyPad::dotColour (0, 4, dot, pad.getWidth(), pad.getHeight(), vost::getColour ("source1"),
                                                   vost::getColour ("source2"), vost::getColour ("source3"),
                                                   vost::getColour ("source4"));
    EXPECT_EQ (small.getPixelAt (padArea.getX() + dot.x, padArea.getY() + dot.y), dotColour);
    // The corner letters in their sources' colours.
    EXPECT_GT (pixelsNear (small, { padArea.getX(), padArea.getY(), 20, 20 }, vost::getColour ("source1")), 5);
    EXPECT_GT (pixelsNear (small, { padArea.getRight() - 20, padArea.getBottom() - 20, 20, 20 }, vost::getColour ("source3")), 5);

    editor->setSize (2300, 1480);
    const auto large = vost::test::writeSnapshot (*editor, "morph-2300x1480");
    EXPECT_EQ (large.getPixelAt (2 * (padArea.getX() + dot.x), 2 * (padArea.getY() + dot.y)), dotColour);

    // The linear modes: a line down the middle and the dot pinned to it.
    setPlain ("morph linear", 1.0f);
    editor->setSize (1150, 740);
    const auto linear = vost::test::writeSnapshot (*editor, "morph-linear-1150x740");
    EXPECT_EQ (pad.getGridPoint().x, 63.0f);
    EXPECT_GT (pixelsNear (linear, { padArea.getCentreX() - 3, padArea.getY() + 30, 4, 40 }, vost::getColour ("separator"), 8), 20);

    setPlain ("morph linear", 2.0f);
    const auto twoWay = vost::test::writeSnapshot (*editor, "morph-twoway-1150x740");
    EXPECT_EQ (pixelsNear (twoWay, { padArea.getCentreX(), padArea.getY() + padArea.getHeight() / 4, 20, 20 },
                           vost::getColour ("source2"), 8), 0);

    setPlain ("morph linear", 3.0f);
    const auto single = vost::test::writeSnapshot (*editor, "morph-single-1150x740");
    EXPECT_EQ (pixelsNear (single, padArea.reduced (12), vost::getColour ("source1"), 30), 0);
}

class PadMouse : public vost::test::EditorFixture
{
protected:
    std::unique_ptr<vost::V2ParameterXYPad> pad;
    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();

    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        pad = std::make_unique<vost::V2ParameterXYPad> (editor.get(), processor.get());
        pad->setBounds (0, 0, 254, 254);
    }

    void TearDown() override
    {
        pad.reset();
        EditorFixture::TearDown();
    }

    juce::MouseEvent at (juce::Component& c, float x, float y, bool dragged = false) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { mouse, { x, y }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, { x, y }, now, 1, dragged };
    }

    // Plays blocks with the given MIDI at the start of the first and hands
    // the pad the editor's tick with that MIDI, as the editor's timer does.
    void playAndTick (const std::vector<juce::MidiMessage>& first, int blocks = 8)
    {
        processBlocks (first, blocks);
        pad->midiMessagesReceived (first);
    }
};

TEST_F (PadMouse, TopWritesOneStepBelowOneBottomZeroAndLinearModesPinX)
{
    setPlain ("morph linear", 0.0f);
    setPlain ("vector x", 0.5f);
    setPlain ("vector y", 0.5f);
    const auto dot = vost::xyPad::dotPixel (pad->getGridPoint(), 254, 254);

    pad->mouseDown (at (*pad, (float) dot.x + 3.0f, (float) dot.y));
    ASSERT_TRUE (pad->isDragging());
    pad->mouseDrag (at (*pad, 30.0f, -20.0f, true));
    EXPECT_FLOAT_EQ (parameter ("vector y")->getValue(), 126.0f / 127.0f);
    EXPECT_FLOAT_EQ (parameter ("vector x")->getValue(), 15.0f / 127.0f);
    pad->mouseDrag (at (*pad, 30.0f, 400.0f, true));
    pad->mouseUp (at (*pad, 30.0f, 400.0f, true));
    EXPECT_FLOAT_EQ (parameter ("vector y")->getValue(), 0.0f);

    setPlain ("morph linear", 2.0f);
    const auto pinned = vost::xyPad::dotPixel (pad->getGridPoint(), 254, 254);
    pad->mouseDown (at (*pad, (float) pinned.x, (float) pinned.y));
    pad->mouseDrag (at (*pad, 250.0f, 100.0f, true));
    pad->mouseUp (at (*pad, 250.0f, 100.0f, true));
    EXPECT_FLOAT_EQ (parameter ("vector x")->getValue(), 63.0f / 127.0f);
    EXPECT_EQ (pad->getGridPoint().x, 63.0f);
}

TEST_F (PadMouse, TheDotShowsTheMorphPositionTheVoicesPlay)
{
    // The default routes send the mod wheel into "Morph Vector Y".
    setPlain ("morph linear", 0.0f);
    setPlain ("vector x", 0.5f);
    setPlain ("vector y", 0.25f);
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    pad->setVisible (true);
    playAndTick ({ juce::MidiMessage::controllerEvent (1, 1, 64), juce::MidiMessage::noteOn (1, 57, 0.8f) });

    auto& voices = processor->synth->getInstrument().getVoiceBank();
    const auto heard = [&voices] {
        for (int i = vost::SynthVoiceBank::numVoices; --i >= 0;)
            if (voices.getVoice (i).isActive())
                return juce::Point<float> (voices.getVoice (i).displayX.load(), voices.getVoice (i).displayY.load());
        return juce::Point<float> (-1.0f, -1.0f);
    };
    ASSERT_GT (heard().y, 0.6f) << "the wheel moves the sound up";
    EXPECT_NEAR (pad->getGridPoint().x, 127.0f * heard().x, 0.01f);
    EXPECT_NEAR (pad->getGridPoint().y, 127.0f * (1.0f - heard().y), 0.01f);

    // Drawn there, at the editor's scales, and grabbed there.
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        const auto image = pad->createComponentSnapshot (pad->getLocalBounds(), true, scale);
        const auto centre = vost::xyPad::dotCentre (pad->getGridPoint(), 254, 254).toFloat() * scale;
        const auto colour = vost::xyPad::dotColour (0, 4, vost::xyPad::dotCentre (pad->getGridPoint(), 254, 254), 254, 254,
                                                    vost::getColour ("source1"), vost::getColour ("source2"),
                                                    vost::getColour ("source3"), vost::getColour ("source4"));
        EXPECT_GT (pixelsNear (image, juce::Rectangle<int> (4, 4).withCentre (centre.toInt()), colour, 12), 8) << scale;
    }
    const auto dot = vost::xyPad::dotPixel (pad->getGridPoint(), 254, 254);
    pad->mouseDown (at (*pad, (float) dot.x, (float) dot.y));
    ASSERT_TRUE (pad->isDragging());

    // Dragged to the bottom with the wheel held: the parameter goes to 0, the
    // sound (and the dot, after the drag) to where the wheel puts it.
    pad->mouseDrag (at (*pad, (float) dot.x, 400.0f, true));
    pad->mouseUp (at (*pad, (float) dot.x, 400.0f, true));
    EXPECT_FLOAT_EQ (parameter ("vector y")->getValue(), 0.0f);
    playAndTick ({});
    EXPECT_GT (heard().y, 0.3f);
    EXPECT_NEAR (pad->getGridPoint().y, 127.0f * (1.0f - heard().y), 0.01f);

    // With no voice sounding the dot shows the parameters.
    playAndTick ({ juce::MidiMessage::allNotesOff (1) }, 40);
    ASSERT_EQ (heard().x, -1.0f);
    EXPECT_EQ (pad->getGridPoint().y, 127.0f);
}

TEST_F (PadMouse, InTheLinearModeTheDotWalksBackFromThePositionPlayed)
{
    using vost::xyPad::gridPointForMorphPosition;
    // "On": D (0, 0), C (1, 0), B (1, 1), A (0, 1) a third of the value each.
    const struct
    {
        float across, up, value;
    } walk[] { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.0f, 0.165f }, { 1.0f, 0.0f, 0.33f }, { 1.0f, 0.5f, 0.495f },
               { 1.0f, 1.0f, 0.66f }, { 0.5f, 1.0f, 0.825f }, { 0.0f, 1.0f, 0.99f } };
    for (const auto& w : walk)
    {
        const auto p = gridPointForMorphPosition (vost::xyPad::modeOn, w.across, w.up);
        EXPECT_EQ (p.x, 63.0f);
        EXPECT_NEAR (p.y, 127.0f * (1.0f - w.value), 0.01f) << w.across << ", " << w.up;
    }
    EXPECT_EQ (gridPointForMorphPosition (vost::xyPad::modeTwoWay, 0.9f, 0.25f).y, 127.0f * 0.75f);
    EXPECT_EQ (gridPointForMorphPosition (vost::xyPad::modeOff, 0.25f, 0.75f).x, 127.0f * 0.25f);

    // Played: the dot sits where the voice's walk puts the value.
    setPlain ("morph linear", 1.0f);
    setPlain ("vector y", 0.5f);
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    pad->setVisible (true);
    vost::test::dispatchPending();
    playAndTick ({ juce::MidiMessage::controllerEvent (1, 1, 0), juce::MidiMessage::noteOn (1, 57, 0.8f) });
    EXPECT_NEAR (pad->getGridPoint().y, 127.0f * 0.5f, 0.05f);
    EXPECT_EQ (pad->getGridPoint().x, 63.0f);
}

TEST_F (PadMouse, APressBesideTheDotDoesNotMoveIt)
{
    setPlain ("morph linear", 0.0f);
    setPlain ("vector x", 0.5f);
    const float before = parameter ("vector y")->getValue();
    const auto dot = vost::xyPad::dotPixel (pad->getGridPoint(), 254, 254);
    pad->mouseDown (at (*pad, (float) dot.x + 24.0f, (float) dot.y));
    EXPECT_FALSE (pad->isDragging());
    pad->mouseDrag (at (*pad, 10.0f, 10.0f, true));
    pad->mouseUp (at (*pad, 10.0f, 10.0f, true));
    EXPECT_EQ (parameter ("vector y")->getValue(), before);
}

TEST_F (PadMouse, ADragIsOneGestureOnEachAxisAndOneUndoStep)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    } x, y;
    setPlain ("morph linear", 0.0f);
    setPlain ("vector x", 0.5f);
    setPlain ("vector y", 0.5f);
    vost::test::pumpFor (600);   // the tree stores the start
    parameter ("vector x")->addListener (&x);
    parameter ("vector y")->addListener (&y);
    const auto dot = vost::xyPad::dotPixel (pad->getGridPoint(), 254, 254);
    pad->mouseDown (at (*pad, (float) dot.x, (float) dot.y));
    for (float p : { 100.0f, 80.0f, 60.0f, 40.0f })
    {
        pad->mouseDrag (at (*pad, p, p, true));
        vost::test::pumpFor (120);   // the tree's timer writes in between
    }
    pad->mouseUp (at (*pad, 40.0f, 40.0f, true));
    vost::test::pumpFor (600);
    parameter ("vector x")->removeListener (&x);
    parameter ("vector y")->removeListener (&y);
    EXPECT_EQ (x.begins, 1);
    EXPECT_EQ (x.ends, 1);
    EXPECT_EQ (y.begins, 1);
    EXPECT_EQ (y.ends, 1);

    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_NEAR (parameter ("vector x")->getValue(), 0.5f, 1.0e-3f);
    EXPECT_NEAR (parameter ("vector y")->getValue(), 0.5f, 1.0e-3f);
}

TEST_F (PadMouse, DraggingTheSelectorStepsOncePerTenthAndThenOpensNothing)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    } gestures;
    vost::V2ParameterRange bend (editor.get(), processor.get(), "bendup", 1, juce::Colours::orange, false, nullptr, {});
    bend.setBounds (0, 0, 140, 20);   // value button 100 wide: a step per 10 pixels
    setPlain ("bendup", 10.0f);
    auto& button = bend.getValueButton();
    parameter ("bendup")->addListener (&gestures);
    bend.mouseDown (at (button, 5.0f, 5.0f));
    bend.mouseDrag (at (button, 16.0f, 5.0f, true));
    bend.mouseDrag (at (button, 27.0f, 5.0f, true));
    bend.mouseDrag (at (button, 32.0f, 5.0f, true));   // not a tenth further yet
    bend.mouseDrag (at (button, 10.0f, 5.0f, true));   // back left: one step down
    bend.mouseUp (at (button, 10.0f, 5.0f, true));
    bend.mouseUp (at (button, 10.0f, 5.0f, true));     // also heard as its own mouse listener
    parameter ("bendup")->removeListener (&gestures);
    EXPECT_FLOAT_EQ (plain ("bendup"), 11.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (bend.wasDragged());
    bend.showMenu();
    EXPECT_FALSE (bend.getEditLabel().isVisible());
    bend.mouseDown (at (button, 5.0f, 5.0f));
    bend.showMenu();
    EXPECT_TRUE (bend.getEditLabel().isVisible());
}

} // namespace
