// The touch keyboard without a window: what each drawing pass holds, the
// renderer's touch entry and tick pacing, and the "KEYBOARD" settings panel.

#include "EditorTestSupport.h"

#include "editor/framework/ParameterRangeSteps.h"
#include "editor/keyboard/KeyboardScene.h"
#include "editor/keyboard/RibbonKeyboard3D.h"
#include "editor/keyboard/RibbonSettings.h"
#include "editor/framework/ArrowButton.h"
#include "ribbon/RibbonPitchMapper.h"
#include "ribbon/RibbonScale.h"
#include "tests/support/PitchEstimate.h"

#include <map>
#include <set>
#include <vector>

namespace keyboardTests
{
using namespace vost::keyboardScene;

// Every pass of one frame, copied.
struct Frame
{
    // One draw call with its own copy of the vertices. The array handed to the drawing callback is
    // a static that the next buildFrameOf call reuses, so a pointer into it would not keep this
    // frame's data.
    struct Pass
    {
        PassInfo info;
        std::vector<Vertex> vertices;
    };
    std::vector<Pass> passes;

    // The passes of one program in the order they were drawn, which is how the tests tell the two
    // flat passes apart. The pointers lead into this frame, so they are valid only while it lives
    // and its passes stay unchanged.
    std::vector<const Pass*> of (Program program) const
    {
        std::vector<const Pass*> found;
        for (const auto& p : passes)
            if (p.info.program == program)
                found.push_back (&p);
        return found;
    }
};

Frame buildFrameOf (CalveronAudioProcessor& processor, Settings settings = {})
{
    static VertexArray vertices; // 288 KiB: not on the stack
    Frame frame;
    buildFrame (vertices, processor.synth->getRibbonPitchMapper(), processor.synth->getRibbonScale(), settings,
                [&frame] (const VertexArray& v, const PassInfo& info) {
                    // Copies the vertices in use, not the array's whole capacity. A pass without
                    // vertices is recorded too, so a test can tell an empty pass from one that was
                    // not drawn.
                    frame.passes.push_back ({ info, std::vector<Vertex> (v.data(), v.data() + v.size()) });
                });
    return frame;
}

bool sameColour (const Vertex& v, Rgba c)
{
    // Alpha is not compared. The tolerance is far below one 8-bit colour step (1/255, about
    // 0.004), so neighbouring colours stay distinct.
    return std::abs (v.r - c.r) < 1e-4f && std::abs (v.g - c.g) < 1e-4f && std::abs (v.b - c.b) < 1e-4f;
}

// The pitch classes whose texture cell a label pass shows.
std::set<int> labelledPitchClasses (const Frame::Pass& labels)
{
    std::set<int> classes;
    // A label is a quad of six vertices, and the first one's u gives its column in a texture 16
    // cells wide: u = 0.25 gives cell 4, an E. Rounding absorbs an offset of less than half a
    // cell.
    for (size_t i = 0; i < labels.vertices.size(); i += 6)
        classes.insert ((int) std::lround (labels.vertices[i].u * 16.0f));
    return classes;
}

// Ribbon MIDI messages of the processor's blocks (the block output is the
// touch keyboard's MIDI alone), and the audio.
struct Played
{
    std::vector<juce::MidiMessage> messages;
    std::vector<float> left;
};

// Appends to what was played before, so counts run on over several calls and block b of a fresh
// recording starts at sample 256 * b. At 48 kHz a block lasts about 5.3 ms.
void playRibbon (CalveronAudioProcessor& processor, int blocks, Played& played)
{
    juce::AudioBuffer<float> buffer (2, 256);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        // A new, empty buffer for each block: no note comes in from outside, and the previous
        // block's output is not fed back as input.
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        for (const auto meta : midi)
            played.messages.push_back (meta.getMessage());
        played.left.insert (played.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
    }
}

enum class MidiKind { noteOn, noteOff, pitchWheel };

int count (const std::vector<juce::MidiMessage>& messages, MidiKind kind)
{
    int n = 0;
    // JUCE's defaults sort a note-on with velocity 0 as a note-off, so a note ended that way is
    // counted as an end and not as a second start.
    for (const auto& m : messages)
        n += (kind == MidiKind::noteOn ? m.isNoteOn() : kind == MidiKind::noteOff ? m.isNoteOff() : m.isPitchWheel()) ? 1 : 0;
    return n;
}

class KeyboardScene : public vost::test::ProcessorFixture
{
protected:
    void setPlainValue (const char* id, float value) { setPlain (id, value); }
};

class KeyboardRenderer : public vost::test::ProcessorFixture
{
protected:
    // Built on the fixture's processor, so TearDown destroys it before the base class tears down
    // its own state.
    std::unique_ptr<vost::V2RibbonKeyboard3D> renderer;
    Played played;

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        renderer = std::make_unique<vost::V2RibbonKeyboard3D> (*processor, nullptr);
        // With this size the touch positions below are easy to read: x = 500, y = 250 is the
        // middle, and 10 pixels across are a hundredth of the ribbon's width.
        renderer->setRenderSize (1000.0f, 500.0f);
        // The handler is built by the first update, on the message thread.
        ASSERT_FALSE (renderer->hasTouchHandler());
        vost::test::dispatchPending();
        ASSERT_TRUE (renderer->hasTouchHandler());
        playRibbon (*processor, 2, played); // the library's set-up
        // Discards the set-up messages and audio, so that the tests count messages from zero and
        // sample 0 is the first one they play.
        played = {};
    }

    void TearDown() override
    {
        renderer.reset();
        ProcessorFixture::TearDown();
    }
};

} // namespace keyboardTests

using namespace keyboardTests;

TEST_F (KeyboardScene, FretBarsTakeTheirColourFromTheWeightRootBlackKeyAndOther)
{
    const std::map<int, Rgba> expected { { 4, rootFretColour }, { 3, blackKeyFretColour }, { 2, otherFretColour },
                                         { 0, otherFretColour } };
    for (const auto& [weight, colour] : expected)
    {
        SCOPED_TRACE (weight);
        const auto c = fretColour (weight);
        EXPECT_FLOAT_EQ (c.r, colour.r);
        EXPECT_FLOAT_EQ (c.g, colour.g);
        EXPECT_FLOAT_EQ (c.b, colour.b);
    }
    // The loop above compares against the same constants that it tests with, so a changed constant
    // would pass there. One channel of each colour is pinned to its 8-bit value here.
    EXPECT_EQ (juce::roundToInt (rootFretColour.r * 255), 113);
    EXPECT_EQ (juce::roundToInt (blackKeyFretColour.b * 255), 140);
    EXPECT_EQ (juce::roundToInt (otherFretColour.g * 255), 214);

    // The chromatic scale on C: every fret colour appears, the root's on C.
    const auto frame = buildFrameOf (*processor);
    const auto frets = frame.of (Program::borderedCell);
    ASSERT_EQ (frets.size(), 1u);
    std::set<int> colours;
    // One vertex per quad is enough to read its colour. Weights 0 and 2 share a colour and both
    // match such a quad, so 0 is entered as 2 and the set names each colour once.
    for (size_t i = 0; i < frets[0]->vertices.size(); i += 6)
        for (const auto& [weight, colour] : expected)
            if (sameColour (frets[0]->vertices[i], colour))
                colours.insert (weight == 0 ? 2 : weight);
    EXPECT_EQ (colours, (std::set<int> { 2, 3, 4 }));
}

TEST_F (KeyboardScene, AFrameWithoutFingersHasFretsStringsMarkersAndLabelsAndNoTouches)
{
    const auto frame = buildFrameOf (*processor);
    ASSERT_EQ (frame.of (Program::borderedCell).size(), 1u);
    ASSERT_EQ (frame.of (Program::textured).size(), 1u);
    // Two flat passes are expected, in this order: strings with root markers, then touches. The
    // touch pass is drawn even when it is empty, so its index does not depend on a finger being
    // down.
    const auto flat = frame.of (Program::flat);
    ASSERT_EQ (flat.size(), 2u);
    EXPECT_FALSE (frame.of (Program::borderedCell)[0]->vertices.empty());
    EXPECT_FALSE (flat[0]->vertices.empty());   // strings and root markers
    EXPECT_TRUE (flat[1]->vertices.empty());    // touches
    EXPECT_TRUE (frame.of (Program::pattern).empty());
    EXPECT_FALSE (frame.of (Program::textured)[0]->vertices.empty());
}

TEST_F (KeyboardScene, TheDisplaySwitchesLeaveOutFretsStringsAndMarkersOrLabels)
{
    struct Case { bool frets, names; size_t bordered, textured, flat; };
    // Hiding the frets removes the bordered pass and also the first flat pass with strings and
    // markers, so flat drops from 2 to 1. The touch pass remains in each case. Hiding the names
    // removes only the textured pass.
    for (const auto c : { Case { false, true, 0, 1, 1 }, Case { true, false, 1, 0, 2 }, Case { false, false, 0, 0, 1 } })
    {
        Settings settings;
        settings.showFrets = c.frets;
        settings.showNoteNames = c.names;
        const auto frame = buildFrameOf (*processor, settings);
        EXPECT_EQ (frame.of (Program::borderedCell).size(), c.bordered);
        EXPECT_EQ (frame.of (Program::textured).size(), c.textured);
        EXPECT_EQ (frame.of (Program::flat).size(), c.flat);
    }
}

TEST_F (KeyboardScene, LabelsShowOnlyTheScalesPitchClasses)
{
    auto& scale = processor->synth->getRibbonScale();
    // The scale is looked up by name, so reordering the list does not break the test. If the name
    // is gone, -1 stays and the assertion stops before it is used as an index.
    int pentatonic = -1;
    for (int k = 0; k < RibbonScale::getNumScales(); ++k)
        if (RibbonScale::getScaleName (k) == "major pentatonic")
            pentatonic = k;
    ASSERT_GE (pentatonic, 0);
    setPlain ("ribbon width", 24.0f); // two octaves in a row: every class can show

    scale.setScale (0);
    scale.setRootNote (0);
    // The temporary frame lives until the end of this statement, long enough for the pitch classes
    // to be read from its pass. Keeping the pass pointer for a later line would leave it dangling.
    const auto chromatic = labelledPitchClasses (*buildFrameOf (*processor).of (Program::textured)[0]);
    EXPECT_EQ (chromatic, (std::set<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));

    scale.setScale (pentatonic);
    const auto labelled = labelledPitchClasses (*buildFrameOf (*processor).of (Program::textured)[0]);
    // With root 0 the major pentatonic is C, D, E, G and A.
    EXPECT_EQ (labelled, (std::set<int> { 0, 2, 4, 7, 9 }));
}

TEST_F (KeyboardScene, NoPassWritesPastTheBuffersVertices)
{
    // Far more labels than fit: 200 cells in each of 16 rows.
    auto& mapper = processor->synth->getRibbonPitchMapper();
    // 200 * 16 = 3200 labels would need 19200 vertices at six each.
    mapper.setWidth (200.0f);
    mapper.setHeight (16.0f);
    const auto frame = buildFrameOf (*processor);
    for (const auto& pass : frame.passes)
        EXPECT_LE (pass.vertices.size(), (size_t) VertexArray::capacity);
    EXPECT_EQ (frame.of (Program::textured)[0]->vertices.size() % 6, 0u); // whole quads only

    static VertexArray full;
    // The array is static and keeps its contents and drop count when the test is repeated in one
    // process, so both are reset first.
    full.clear();
    full.resetDroppedShapes();
    int quads = 0;
    // The quad that ends the loop is refused and counts as the first dropped shape; the diamond
    // below is the second, hence the expected 2.
    while (full.addQuad (0, 0, 1, 1, {}, {}))
        ++quads;
    EXPECT_EQ (quads, VertexArray::capacity / 6);
    EXPECT_FALSE (full.addDiamond (0.5f, 0.5f, 0.1f, 0.1f, {}, {}));
    EXPECT_EQ (full.getDroppedShapes(), 2);
    EXPECT_LE (full.size(), VertexArray::capacity);
}

TEST (KeyboardSurface, PointerPositionsMapToTheUnitSquareClampedAtTheEdges)
{
    struct Case { float px, py, x, y; };
    // Pixel y grows downward and surface y upward, so the top left pixel (0, 0) becomes (0, 1).
    // The last two cases lie outside the view and land on the nearest corner.
    for (const auto c : { Case { 0, 0, 0, 1 }, Case { 500, 250, 0.5f, 0.5f }, Case { 1000, 500, 1, 0 },
                          Case { -40, -30, 0, 1 }, Case { 1200, 900, 1, 0 } })
    {
        // Both start outside the 0 to 1 range, so an output that is never written fails the
        // comparison.
        float x = -1, y = -1;
        surfacePosition (c.px, c.py, 1000, 500, x, y);
        EXPECT_FLOAT_EQ (x, c.x) << c.px;
        EXPECT_FLOAT_EQ (y, c.y) << c.py;
    }
}

TEST_F (KeyboardRenderer, EveryFourthFrameAsksForExactlyOneTick)
{
    for (int round = 0; round < 3; ++round)
    {
        for (int frame = 1; frame <= 3; ++frame)
        {
            renderer->render();
            EXPECT_FALSE (renderer->isUpdatePending()) << frame;
        }
        renderer->render();
        EXPECT_TRUE (renderer->isUpdatePending());
        EXPECT_EQ (renderer->getFrameCounter(), 0);
        // Delivers the requested tick. Otherwise the update would still be pending in the next
        // round, and its first three frames would fail.
        vost::test::dispatchPending();
    }
}

// What keeps the view drawing frames: a finger down, or a root marker's glow
// (its snap activity) that the ticks have not yet faded out of sight.
TEST_F (KeyboardRenderer, ItMovesWhileAFingerIsDownOrARootGlowIsFading)
{
    // Calls the tick directly, without frames or the message loop, and returns how many it took.
    // The limit of 1000 turns a glow that never fades into a failed expectation instead of a hang.
    const auto ticksUntilStill = [this] {
        int ticks = 0;
        while (renderer->isMoving() && ticks < 1000)
        {
            renderer->handleAsyncUpdate();
            ++ticks;
        }
        return ticks;
    };

    // A new scale starts every root marker with a glow; the ticks fade it.
    setPlain ("ribbon scale", 1.0f);
    EXPECT_TRUE (renderer->isMoving());
    const int fade = ticksUntilStill();
    EXPECT_GT (fade, 0);
    EXPECT_LT (fade, 1000);
    EXPECT_FALSE (renderer->isMoving());

    // A held finger moves however long it rests; its release leaves the glow
    // of its snaps, which fades too.
    int identity = 0;
    // The address of the local variable identifies the finger, so the same address must be passed
    // to the release.
    renderer->touchDownOrMove (&identity, 0, { 500.0f, 250.0f });
    for (int tick = 0; tick < 300; ++tick)
        renderer->handleAsyncUpdate();
    EXPECT_TRUE (renderer->isMoving());
    renderer->touchUp (&identity);
    EXPECT_LT (ticksUntilStill(), 1000);
    EXPECT_FALSE (renderer->isMoving());
}

TEST_F (KeyboardRenderer, APressDragAndReleasePlaysOneNoteWithBendAndEndsIt)
{
    int identity = 0;
    // Blocks 0..47 held still, 48..127 the drag, 128..175 held at its end.
    renderer->touchDownOrMove (&identity, 0, { 300.0f, 250.0f });
    playRibbon (*processor, 48, played);
    // Twenty steps of 10 pixels move the finger from x = 300 to 500, with four blocks each: 80
    // blocks of drag.
    for (int step = 1; step <= 20; ++step)
    {
        renderer->touchDownOrMove (&identity, 1, { 300.0f + 10.0f * (float) step, 250.0f });
        playRibbon (*processor, 4, played);
    }
    playRibbon (*processor, 48, played);
    renderer->touchUp (&identity);
    playRibbon (*processor, 4, played);

    // The whole drag must stay one note, carried by pitch bend: starting a new note at each scale
    // step would raise the count.
    EXPECT_EQ (count (played.messages, MidiKind::noteOn), 1);
    EXPECT_EQ (count (played.messages, MidiKind::noteOff), 1);
    EXPECT_GT (count (played.messages, MidiKind::pitchWheel), 0);

    // What a listener hears: the pitch glides up by about the drag's
    // semitones (snapping draws it toward the scale). The estimate looks
    // within half an octave of the played note, so an upper partial of the
    // source cannot pass for the pitch.
    int note = -1;
    for (const auto& m : played.messages)
        if (m.isNoteOn())
            note = m.getNoteNumber();
    ASSERT_GE (note, 0);
    // Equal temperament with note 69 at 440 Hz; note 57, for example, gives 220 Hz.
    const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    const auto rate = 48000.0;
    // 8192 samples are 32 blocks. This window covers blocks 8 to 39, after the onset and before
    // the drag; the next covers 136 to 167, after the drag and before the release. Moving or
    // lengthening a phase above means moving these offsets.
    const auto before = vost::test::pitchOf (played.left.data() + 256 * 8, 8192, rate, f0 / 1.5, f0 * 1.5);
    const auto after = vost::test::pitchOf (played.left.data() + 256 * 136, 8192, rate, f0 / 1.5, f0 * 1.5);
    // Both must be positive before their ratio goes into the logarithm.
    ASSERT_GT (before, 0.0);
    ASSERT_GT (after, 0.0);
    const float width = processor->synth->getRibbonPitchMapper().getWidth();
    // The drag covers a fifth of the ribbon. With a width of 12 semitones that is 2.4, and a glide
    // between 1.2 and 3.6 would pass.
    const double expectedSemitones = width * 200.0 / 1000.0;
    const double glide = 12.0 * std::log2 (after / before);
    EXPECT_GT (glide, expectedSemitones * 0.5);
    EXPECT_LT (glide, expectedSemitones * 1.5);
    for (auto s : played.left)
        ASSERT_TRUE (std::isfinite (s));
}

TEST_F (KeyboardRenderer, SeveralFingersWithDistinctIdentitiesPlayAChord)
{
    // Three array elements give three distinct addresses, and so three separate fingers, at x =
    // 200, 450 and 700.
    int fingers[3] {};
    for (int k = 0; k < 3; ++k)
        renderer->touchDownOrMove (&fingers[k], 0, { 200.0f + 250.0f * (float) k, 250.0f });
    playRibbon (*processor, 4, played);
    std::set<int> channels, notes;
    for (const auto& m : played.messages)
        if (m.isNoteOn())
        {
            channels.insert (m.getChannel());
            notes.insert (m.getNoteNumber());
        }
    // Pitch bend acts on a whole MIDI channel, so each finger needs its own channel to bend
    // without moving the others.
    EXPECT_EQ (channels.size(), 3u);
    EXPECT_EQ (notes.size(), 3u);

    for (auto& finger : fingers)
        renderer->touchUp (&finger);
    playRibbon (*processor, 4, played);
    EXPECT_EQ (count (played.messages, MidiKind::noteOff), 3);
}

TEST_F (KeyboardRenderer, ResettingTheTouchesEndsAHeldNote)
{
    int identity = 0;
    renderer->touchDownOrMove (&identity, 0, { 500.0f, 250.0f });
    playRibbon (*processor, 2, played);
    ASSERT_EQ (count (played.messages, MidiKind::noteOn), 1);
    renderer->resetTouches();
    playRibbon (*processor, 2, played);
    EXPECT_EQ (count (played.messages, MidiKind::noteOff), 1);
    // A release that comes after the reset sounds nothing more.
    renderer->touchUp (&identity);
    playRibbon (*processor, 2, played);
    // The recording runs on from the start of the test, so this 1 is the original press.
    EXPECT_EQ (count (played.messages, MidiKind::noteOn), 1);
}

TEST_F (KeyboardRenderer, TouchesBeforeTheHandlerExistsAreDropped)
{
    vost::V2RibbonKeyboard3D fresh (*processor, nullptr);
    int identity = 0;
    fresh.touchDownOrMove (&identity, 0, { 500.0f, 250.0f });
    fresh.touchUp (&identity);
    // Withdraws the update that would build the handler, so it cannot run later. The fixture's own
    // renderer is not touched here, so a note-on could only come from the dropped touch.
    fresh.cancelPendingUpdate();
    playRibbon (*processor, 2, played);
    EXPECT_EQ (count (played.messages, MidiKind::noteOn), 0);
}

//==============================================================================
namespace keyboardTests
{
class KeyboardSettings : public vost::test::ProcessorFixture
{
protected:
    std::unique_ptr<vost::V2Ribbon> panel;

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        panel = std::make_unique<vost::V2Ribbon> (nullptr, processor.get());
        panel->setBounds (0, 0, 400, 220);
    }

    void TearDown() override
    {
        panel.reset();
        ProcessorFixture::TearDown();
    }

    // Reads the label itself, so the tests check what the panel displays and not only the
    // parameter's value.
    juce::String octaveText() const { return panel->octaveValueLabel->getText(); }
};
} // namespace keyboardTests

TEST_F (KeyboardSettings, OctaveArrowsStopAtZeroAndEightAndTheNumberFollowsTheParameter)
{
    EXPECT_EQ (octaveText(), "4");
    struct Case { float start; int direction; float expected; };
    // The arrows step by one within 0 to 8, while the parameter itself also accepts 9. From 9 both
    // arrows lead to 8: down is a plain step, up is held at the limit.
    for (const auto c : { Case { 4, 1, 5 }, Case { 8, 1, 8 }, Case { 9, 1, 8 }, Case { 1, -1, 0 }, Case { 0, -1, 0 },
                          Case { 9, -1, 8 } })
    {
        setPlain ("ribbon octave", c.start);
        EXPECT_EQ (octaveText(), juce::String ((int) c.start)); // a host value of 9 shows 9
        (c.direction > 0 ? panel->octaveUpButton : panel->octaveDownButton)->triggerClick();
        // triggerClick only posts the click, so the parameter changes once the message queue has
        // run.
        vost::test::dispatchPending();
        EXPECT_FLOAT_EQ (plain ("ribbon octave"), c.expected) << c.start << " " << c.direction;
        EXPECT_EQ (octaveText(), juce::String ((int) c.expected));
    }
}

TEST_F (KeyboardSettings, TheOctaveNumberFollowsChangesFromAnotherThread)
{
    std::thread host ([this] { setPlain ("ribbon octave", 7.0f); });
    // The change is complete before the wait begins. The label is then updated on the message
    // thread, which is why the test pumps messages instead of reading it at once.
    host.join();
    EXPECT_TRUE (vost::test::pumpUntil ([this] { return octaveText() == "7"; }));
}

TEST_F (KeyboardSettings, TheLockKeepsTheRibbonSettingsThroughAPresetLoad)
{
    EXPECT_EQ (panel->lockButton->getButtonText(), "unlocked");
    // A value other than the init preset's 0, so that a kept setting and a reset one can be told
    // apart.
    setPlain ("ribbon scale", 5.0f);
    panel->lockButton->triggerClick();
    vost::test::dispatchPending();
    EXPECT_TRUE (processor->keyboardLocked.load());
    EXPECT_EQ (panel->lockButton->getButtonText(), "locked");
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    EXPECT_FLOAT_EQ (plain ("ribbon scale"), 5.0f);

    panel->lockButton->triggerClick();
    vost::test::dispatchPending();
    EXPECT_FALSE (processor->keyboardLocked.load());
    EXPECT_EQ (panel->lockButton->getButtonText(), "unlocked");
    // The same load without the lock does reset the scale, which shows that the lock kept it
    // above.
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    EXPECT_FLOAT_EQ (plain ("ribbon scale"), 0.0f);
}

TEST_F (KeyboardSettings, TheLockButtonShowsTheLockAsItStandsWhenThePanelIsBuilt)
{
    // Sets the flag without a click, so the second panel can learn of it only from the processor.
    processor->keyboardLocked = true;
    vost::V2Ribbon reopened (nullptr, processor.get());
    EXPECT_TRUE (reopened.lockButton->getToggleState());
    EXPECT_EQ (reopened.lockButton->getButtonText(), "locked");
}

TEST_F (KeyboardSettings, TheScaleMenuListsTheNinetyScales)
{
    const auto entries = vost::parameterSteps::menuEntries (*parameter ("ribbon scale"), {});
    // The count together with the first and last names (indices 0 and 89) reveals a list that is
    // shifted or cut short.
    ASSERT_EQ (entries.size(), 90u);
    EXPECT_EQ (entries.front().text, juce::String (RibbonScale::getScaleName (0)));
    EXPECT_EQ (entries.back().text, juce::String (RibbonScale::getScaleName (89)));
}
