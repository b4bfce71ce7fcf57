// Touch mapping, widget tree, touch handler and router, over the objects the
// synth builds.

#include "RibbonTestSupport.h"

#include "ribbon/RibbonRouter.h"
#include "ribbon/RibbonScale.h"
#include "ribbon/RibbonTouchHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace RibbonTest;

namespace
{
// The keyboard objects in the synth's construction order, with its poly
// mode, and the boot's set-up already taken.
struct SynthKeyboard : ::testing::Test
{
    // The octave callback does nothing, so a base-note change passed to it has no effect here.
    // Members are built in this order and destroyed in reverse; the mapper and the state come
    // before the scale and router that refer to them.
    RibbonPitchMapper mapper { [](int) {} };
    StatePointer owned = makeState();
    Ribbon_state* state = owned.get();
    RibbonScale scale { mapper };
    RibbonRouter router { mapper, state };

    // Auto octave is off so that the base stays at 47, which xOf relies on. The last call drains
    // the set-up messages, so a test's first take holds only what that test caused.
    SynthKeyboard()
    {
        router.setPolyMode(RibbonRouter::polyModeGroupPerFinger);
        mapper.setAutoOctave(0);
        takeAll(state);
    }

    // Snapping off: a touch sounds the centre of the cell it is in.
    void unsnapped()
    {
        mapper.setSnapEnabled(0);
        mapper.setSnapRate(0.0f);
    }

    // x of a surface pitch on row 0 (width 5, base 47).
    static float xOf(float surfacePitch) { return surfacePitch / 5.0f; }
};

int identities[20];
const void* source(int i) { return &identities[i]; }
} // namespace

//==============================================================================
TEST(RibbonTouchMapping, SourcesTakeTheLowestFreeSlot)
{
    TouchMapping mapping;
    TouchMapping_init(&mapping);
    EXPECT_EQ(TouchMapping_mapFinger(&mapping, source(0)), 0);
    EXPECT_EQ(TouchMapping_mapFinger(&mapping, source(1)), 1);
    EXPECT_EQ(TouchMapping_mapFinger(&mapping, source(0)), 0);
    TouchMapping_unmapFinger(&mapping, source(0));
    EXPECT_EQ(TouchMapping_mapFinger(&mapping, source(2)), 0);
    EXPECT_EQ(TouchMapping_mapFinger(&mapping, source(1)), 1);
}

TEST(RibbonTouchMapping, SeventeenthSourceGetsNoSlotAndUnknownUnmapFreesAll)
{
    TouchMapping mapping;
    TouchMapping_init(&mapping);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(TouchMapping_mapFinger(&mapping, source(i)), i);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TouchMapping_mapFinger(&mapping, source(16)), -1);
    // Source 17 was never mapped. Unmapping it not only reports the error but clears all slots, as
    // the last check shows: source 5 held slot 5 and now gets 0, as in an empty mapping.
    TouchMapping_unmapFinger(&mapping, source(17));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "TouchMapping_mapFinger ran out of slots!TouchMapping_unmapFinger tried to unmap an unmapped pointer");
    EXPECT_EQ(TouchMapping_mapFinger(&mapping, source(5)), 0) << "every slot was freed";
}

TEST(RibbonWidgetTree, EveryTouchLandsOnTheRootUntilAnAreaIsAdded)
{
    WidgetTree tree;
    WidgetTree_init(&tree);
    ASSERT_EQ(WidgetTree_count(&tree), 256);
    EXPECT_EQ(WidgetTree_hitTest(&tree, 0.5f, 0.5f), WidgetTree_get(&tree, 0));

    WidgetArea* area = WidgetTree_add(&tree, 0.0f, 0.0f, 0.5f, 0.5f);
    EXPECT_EQ(area->id, 1);
    // The area spans 0 to 0.5 on both axes, so this point is its far corner; x = 0.6 below is past
    // the edge and falls back to the root.
    EXPECT_EQ(WidgetTree_hitTest(&tree, 0.5f, 0.5f), area) << "edges belong to the area";
    EXPECT_EQ(WidgetTree_hitTest(&tree, 0.6f, 0.5f), WidgetTree_get(&tree, 0));

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(WidgetTree_get(&tree, 257), nullptr);
    WidgetTree empty;
    EXPECT_EQ(WidgetTree_hitTest(&empty, 0.5f, 0.5f), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "out of bounds widget tree index: 257\nCan't hit test.  Root widget must be added first.");
}

//==============================================================================
TEST_F(SynthKeyboard, DownSoundsTheSnappedNoteWithTheHeightAsExpression)
{
    // Chromatic snapping: surface pitch 49.5 (cell centre 49) lands on 49.
    router.touchDownOrMove(0, 0, 0, xOf(2.5f), 0.1f);
    router.flush();
    // Bend and expression come before the note-on, so the note starts at its right pitch and
    // level. The bend is the centre value 8192 because the snapped pitch is exactly 49.
    EXPECT_EQ(takeAll(state).flat(), concat({ bend(1, 8192), expression(1, 38), noteOn(1, 49, 127) }));
    EXPECT_EQ(mapper.getTouch(0).velocity, 1.0f);
}

TEST_F(SynthKeyboard, PolyModeDecidesWhichFingersSuppressEachOther)
{
    unsnapped();
    struct Case
    {
        int polyMode;
        float secondY;
        bool firstSuppressed;
    };
    // The first finger rests at y = 0.1. A second at 0.1 shares its row and one at 0.9 does not,
    // so the two per-row cases differ only in that, and the one-group case shows suppression
    // reaching across rows.
    for (const auto& c : { Case { RibbonRouter::polyModeOneGroup, 0.9f, true },
                           Case { RibbonRouter::polyModeGroupPerRow, 0.1f, true },
                           Case { RibbonRouter::polyModeGroupPerRow, 0.9f, false },
                           Case { RibbonRouter::polyModeGroupPerFinger, 0.1f, false } })
    {
        router.setPolyMode(c.polyMode);
        router.touchDownOrMove(0, 0, 0, 0.2f, 0.1f);
        router.touchDownOrMove(1, 0, 0, 0.8f, c.secondY);
        EXPECT_EQ(state->fingers[0].isSupressed != 0, c.firstSuppressed) << c.polyMode << " " << c.secondY;
        router.touchUp(1);
        EXPECT_EQ(state->fingers[0].isSupressed, 0);
        router.touchUp(0);
    }
    SynthModel synth;
    synth.play(takeAll(state));
    EXPECT_TRUE(synth.sounding.empty());
}

TEST_F(SynthKeyboard, MoveWithinARowBendsAndMoveAcrossRowsRetriggers)
{
    unsnapped();
    router.touchDownOrMove(0, 0, 0, xOf(1.5f), 0.1f); // note 48 on channel 1
    takeBytes(state);

    router.touchDownOrMove(0, 1, 0, xOf(3.5f), 0.1f); // note 50: a bend of 2 semitones
    router.flush();
    // 8192 is no bend; two semitones add 2 * 8192 / 48 = 341.3, giving 8533 when cut to a whole
    // number. That matches a bend range of 48 semitones each way.
    EXPECT_EQ(takeAll(state).flat(), bend(1, 8533));

    // Into row 1 (5 semitones up, same x): note 55 is within bend reach of
    // 48, so no tie, but the row change re-triggers on a new channel; the
    // finger keeps its own group.
    router.touchDownOrMove(0, 1, 0, xOf(3.5f), 0.4f);
    router.flush();
    const auto taken = takeAll(state);
    ASSERT_EQ(taken.messages.size(), 4u);
    EXPECT_EQ(taken.messages.front(), noteOff(1, 48));
    EXPECT_EQ(taken.messages.back(), noteOn(2, 55, 127));
    EXPECT_EQ(state->fingers[0].polyGroup, 0);
}

TEST_F(SynthKeyboard, TickGlidesARestingFingerOntoItsSnapTarget)
{
    mapper.setSnapRate(0.5f);
    router.touchDownOrMove(0, 0, 0, xOf(2.5f), 0.1f); // lands on 49
    router.touchDownOrMove(0, 1, 0, xOf(2.8f), 0.1f); // half-way toward the raw pitch 49.3
    takeBytes(state);

    // Larger than any distance a 14-bit bend can have from 8192, so the first bend passes the
    // check below. If no bend came at all, this value would survive and fail the final check.
    int previousDistance = 1 << 14;
    for (int tick = 0; tick < 30; ++tick)
    {
        router.tick();
        for (const auto& m : takeAll(state).messages)
        {
            ASSERT_EQ(m[0], 0xE1) << "only bends while gliding";
            // Joins the low and high 7 bits of the bend. Note 49 is both the sounding note and the
            // snap target, so the distance from 8192 is what is left to glide; it must shrink with
            // every bend until it is 0 or 1.
            const int distance = std::abs((m[1] | (m[2] << 7)) - 8192);
            if (previousDistance > 1)
                EXPECT_LT(distance, previousDistance);
            else
                EXPECT_LE(distance, 1) << "settled within one bend step";
            previousDistance = distance;
        }
    }
    EXPECT_LE(previousDistance, 1);
}

TEST_F(SynthKeyboard, TickWithoutTouchesOnlyFlushesAndFadesActivity)
{
    scale.setScale(16); // five pitches: activity fades by 4/5 per tick
    router.touchDownOrMove(0, 0, 0, 0.5f, 0.5f);
    router.touchUp(0);
    takeAll(state);
    float before = 0.0f;
    mapper.readSnapTable([&](const RibbonSnapTable& t) { before = t.activity[0]; });

    // Queued before the tick, and the only message expected afterwards: with no finger down the
    // tick writes no MIDI of its own.
    Ribbon_allNotesOff(state);
    router.tick();
    EXPECT_EQ(takeAll(state).flat(), (Bytes { 0xB0, 123, 0 }));
    mapper.readSnapTable([&](const RibbonSnapTable& t) { EXPECT_FLOAT_EQ(t.activity[0], before * 0.8f); });
}

TEST_F(SynthKeyboard, ResetEndsHeldNotesForgetsTouchesAndSendsTheSetupAgain)
{
    router.touchDownOrMove(0, 0, 0, 0.2f, 0.1f);
    router.touchDownOrMove(1, 0, 0, 0.8f, 0.9f);
    SynthModel synth;
    synth.play(takeAll(state));
    ASSERT_EQ(synth.sounding.size(), 2u);

    router.reset();
    const auto taken = takeAll(state);
    synth.play(taken);
    EXPECT_TRUE(synth.sounding.empty());
    // Two note-offs for the held fingers plus the 75 set-up messages, whose first copy the
    // fixture's constructor had drained.
    EXPECT_EQ(taken.messages.size(), 2u + 75u);
    EXPECT_EQ(mapper.getTouch(0).active, 0);
}

TEST_F(SynthKeyboard, NegativeFingerIsReported)
{
    ::testing::internal::CaptureStdout();
    router.touchDownOrMove(-1, 0, 0, 0.5f, 0.5f);
    router.touchUp(-1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "touch did not map to a finger1\ntouch did not map to a finger1");
}

//==============================================================================
TEST_F(SynthKeyboard, HandlerConstructionResetsTheRouter)
{
    router.touchDownOrMove(0, 0, 0, 0.2f, 0.1f);
    SynthModel synth;
    synth.play(takeAll(state));

    // Constructing the handler is the whole action under test: the note was pressed on the router
    // directly, and the constructor's reset has to end it. That makes one note-off plus the 75
    // set-up messages.
    RibbonTouchHandler handler(router);
    const auto taken = takeAll(state);
    synth.play(taken);
    EXPECT_TRUE(synth.sounding.empty()) << "a new renderer must not strand a held note";
    EXPECT_EQ(taken.messages.size(), 1u + 75u);
}

TEST_F(SynthKeyboard, HandlerGivesEachSourceItsOwnFinger)
{
    RibbonTouchHandler handler(router);
    handler.touchesDown(source(0), 0, 0, 0.2f, 0.1f);
    handler.touchesDown(source(1), 0, 0, 0.6f, 0.1f);
    // The second argument is 0 for a new touch and 1 for a move. The move finds source 0's finger
    // again, so the count stays at two and only finger 0 changes its x.
    handler.touchesDown(source(0), 1, 0, 0.3f, 0.1f);
    handler.flush();
    EXPECT_EQ(state->fingersDownCount, 2);
    EXPECT_EQ(mapper.getTouch(0).x, 0.3f);
    EXPECT_EQ(mapper.getTouch(1).x, 0.6f);

    handler.touchesUp(source(0));
    handler.touchesDown(source(2), 0, 0, 0.9f, 0.1f);
    EXPECT_EQ(mapper.getTouch(0).x, 0.9f) << "the freed finger is taken again";
}

TEST_F(SynthKeyboard, ReleaseOfASourceThatNeverWentDownResetsEverything)
{
    RibbonTouchHandler handler(router);
    handler.touchesDown(source(0), 0, 0, 0.2f, 0.1f);
    takeAll(state);
    const int heldNote = state->fingers[0].note;

    ::testing::internal::CaptureStdout();
    // Source 0 holds finger 0, so the lookup gives the unknown source finger 1, which has no
    // current widget. The handler then resets everything, the mapping included, so the unmap that
    // follows no longer finds source 7 and prints the second message.
    handler.touchesUp(source(7));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "impossible state touchesUp: currentWidget for finger 1 is not set.\n"
              "TouchMapping_unmapFinger tried to unmap an unmapped pointer");
    const auto taken = takeAll(state);
    EXPECT_EQ(taken.messages.front(), noteOff(1, heldNote)) << "the held note ends first";
    EXPECT_EQ(taken.messages.size(), 1u + 75u);
    EXPECT_EQ(state->fingersDownCount, 0);
}

TEST_F(SynthKeyboard, MoveOfASourceThatNeverWentDownResetsEverything)
{
    RibbonTouchHandler handler(router);
    // Clears out the set-up written by the handler's constructor, so the 75 messages counted below
    // can only come from the reset that the stray move sets off.
    takeAll(state);
    ::testing::internal::CaptureStdout();
    handler.touchesDown(source(3), 1, 0, 0.2f, 0.1f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "impossible state touchesDown: currentWidget for finger 0 is not set.\n");
    EXPECT_EQ(takeAll(state).messages.size(), 75u) << "the set-up, written by the reboot";
}

TEST_F(SynthKeyboard, SeventeenthTouchIsIgnoredAndTheSixteenHeldOnesStillEnd)
{
    unsnapped();
    RibbonTouchHandler handler(router);
    // The x positions run from 0/16 to 15/16 on one row. Cells are a fifth of the width, so
    // neighbours share a note (0/16 to 3/16 all lie in the first cell), and each finger must still
    // end its own.
    for (int i = 0; i < 16; ++i)
        handler.touchesDown(source(i), 0, 0, (float) i / 16.0f, 0.5f);

    ::testing::internal::CaptureStdout();
    handler.touchesDown(source(16), 0, 0, 0.5f, 0.5f);
    // The lift looks up the source's slot again, and with all 16 still taken it fails just like
    // the press; hence the same pair of messages twice.
    handler.touchesUp(source(16));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "TouchMapping_mapFinger ran out of slots!impossible state: finger is invalid: -1\n"
              "TouchMapping_mapFinger ran out of slots!impossible state: finger is invalid: -1\n");

    for (int i = 15; i >= 0; --i)
        handler.touchesUp(source(i));
    handler.flush();

    SynthModel synth;
    synth.play(takeAll(state));
    EXPECT_EQ(synth.noteOns, 16);
    EXPECT_TRUE(synth.sounding.empty());
}
