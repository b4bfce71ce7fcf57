#include "ribbon/RibbonPitchMapper.h"
#include "ribbon/RibbonScale.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A snap table of fixed pitch classes, all of weight 2.
struct FixedPitches
{
    std::vector<float> pitches;

    static void fill(void* owner, RibbonSnapTable& table)
    {
        table.clear();
        for (float p : static_cast<FixedPitches*>(owner)->pitches)
            table.addPitch(2, p);
    }
};

// The mapper as built, with the defaults the edge cases start from: height 3,
// width 5, base 47.
struct MapperFixture : ::testing::Test
{
    std::vector<int> octaveCalls;
    RibbonPitchMapper mapper { [this](int base) { octaveCalls.push_back(base); } };
    FixedPitches fixed;

    void useFixedPitches(std::vector<float> pitches)
    {
        fixed.pitches = std::move(pitches);
        mapper.setSnapTableFiller(&FixedPitches::fill, &fixed);
        mapper.requestSnapTableRefill();
    }

    void unsnapped()
    {
        mapper.setSnapEnabled(0);
        mapper.setSnapRate(0.0f);
        mapper.setAutoOctave(0);
    }

    // x of a surface pitch (semitones from the left edge) on row 0.
    float xOf(float surfacePitch) const { return surfacePitch / mapper.getWidth(); }
};
} // namespace

//==============================================================================
TEST(RibbonSnapTable, KeepsPitchesSortedAndMergesEqualOnes)
{
    RibbonSnapTable table;
    table.addPitch(2, 7.0f);
    table.addPitch(3, 1.0f);
    table.addPitch(4, 19.0f); // 7 again, an octave up: only the weight changes
    table.addPitch(2, -2.0f); // 10

    ASSERT_EQ(table.count, 3);
    EXPECT_EQ(table.pitches[0], 1.0f);
    EXPECT_EQ(table.pitches[1], 7.0f);
    EXPECT_EQ(table.pitches[2], 10.0f);
    EXPECT_EQ(table.weights[1], 4);
    EXPECT_FLOAT_EQ(table.activity[0], 1.0f / 3.0f);
}

TEST(RibbonSnapTable, IndicesRunAcrossOctaves)
{
    RibbonSnapTable table;
    table.addPitch(2, 0.0f);
    table.addPitch(2, 7.0f);

    EXPECT_EQ(table.pitchAt(0), 0.0f);
    EXPECT_EQ(table.pitchAt(3), 19.0f);
    EXPECT_EQ(table.pitchAt(-2), -12.0f);
    EXPECT_EQ(table.pitchAt(-1), -5.0f);
    EXPECT_EQ(table.pitchAt(-7), -41.0f); // far below: no out-of-range entry
}

TEST(RibbonSnapTable, NearestComparesWithTheCellCentreAndLowerIndexWinsATie)
{
    RibbonSnapTable table;
    table.addPitch(2, 0.0f);
    table.addPitch(2, 6.0f);

    int index = 99;
    EXPECT_EQ(table.findNearest(49.3f, index), 48.0f);
    // 51.5 - 0.5 = 51 lies 3 from both 48 and 54: the lower wins.
    EXPECT_EQ(table.findNearest(51.5f, index), 48.0f);
    EXPECT_EQ(table.findNearest(51.6f, index), 54.0f);
    EXPECT_EQ(index, 9);

    RibbonSnapTable empty;
    index = 5;
    EXPECT_EQ(empty.findNearest(49.3f, index), 49.3f);
    EXPECT_EQ(index, 5);
}

//==============================================================================
struct PositionCase
{
    float x, y;
    int row;
    float note;
};

class RibbonPitchMapperLayout : public MapperFixture, public ::testing::WithParamInterface<PositionCase>
{
};

TEST_P(RibbonPitchMapperLayout, DownGivesRowAndCellCentreNote)
{
    unsnapped();
    const auto& c = GetParam();
    const auto touch = mapper.updateTouch(0, 0, 0, c.x, c.y);
    EXPECT_EQ(touch.row, c.row);
    EXPECT_FLOAT_EQ(touch.note, c.note);
    EXPECT_EQ(touch.active, 1);
}

// Height 3, width 5, base 47: rows start 5 semitones apart; a note sounds at
// the centre of its cell (half a semitone left of the surface pitch).
INSTANTIATE_TEST_SUITE_P(Positions, RibbonPitchMapperLayout,
                         ::testing::Values(PositionCase { 0.0f, 0.0f, 0, 46.5f },
                                           PositionCase { 1.0f, 0.0f, 0, 51.5f },
                                           PositionCase { 0.0f, 0.34f, 1, 51.5f },
                                           PositionCase { 0.0f, 0.7f, 2, 56.5f },
                                           PositionCase { 0.0f, 1.0f, 2, 56.5f },   // top edge is the top row
                                           PositionCase { 0.5f, 1.5f, 2, 59.0f },   // beyond the surface: clamped
                                           PositionCase { -1.0f, NAN, 0, 46.5f }), // NaN and negative: clamped
                         [] (const ::testing::TestParamInfo<PositionCase>& c) { return vost::test::caseName ("x", c.param.x, "y", c.param.y); });

TEST_F(MapperFixture, ExpressionIsTheHeightInsideTheRow)
{
    unsnapped();
    mapper.updateTouch(0, 0, 0, 0.5f, 0.1f);                    // row 0
    EXPECT_NEAR(mapper.updateTouch(0, 1, 0, 0.5f, 0.2f).expression, 0.6f, 1e-5f);
    // First update in row 1: measured against row 0, 1.3 wraps to 1 - 1.3, then to 0.7.
    const auto crossed = mapper.updateTouch(0, 1, 0, 0.5f, 0.1f + 1.0f / 3.0f);
    EXPECT_EQ(crossed.row, 1);
    EXPECT_EQ(crossed.previousRow, 0);
    EXPECT_NEAR(crossed.expression, 0.7f, 1e-5f);
    EXPECT_NEAR(mapper.updateTouch(0, 1, 0, 0.5f, 0.1f + 1.0f / 3.0f).expression, 0.3f, 1e-5f);
    EXPECT_EQ(mapper.updateTouch(0, 1, 0, 0.5f, 1.0f).expression, 1.0f);
}

TEST_F(MapperFixture, SnapDrawsADownOntoTheScaleAndMovesGlideAtTheRate)
{
    mapper.setAutoOctave(0);
    mapper.setSnapEnabled(1);
    mapper.setSnapRate(0.1f);
    useFixedPitches({ 0.0f }); // C only

    // Surface pitch 49.3: its cell centre 48.8 is nearer 48 than 60.
    const auto down = mapper.updateTouch(0, 0, 0, xOf(2.3f), 0.0f);
    EXPECT_NEAR(down.pitch, 49.3f, 1e-4f);
    EXPECT_EQ(down.target, 48.0f);
    EXPECT_NEAR(down.note, 48.0f, 1e-4f);

    // Moving to 50.3 (same target): a tenth of the remaining distance per update.
    const auto first = mapper.updateTouch(0, 1, 0, xOf(3.3f), 0.0f);
    EXPECT_NEAR(first.note, 50.3f - 1.4f, 1e-4f);
    const auto second = mapper.updateTouch(0, 1, 0, xOf(3.3f), 0.0f);
    EXPECT_NEAR(second.note, 50.3f - 1.49f, 1e-4f);
}

TEST_F(MapperFixture, SnapOffDownSoundsTheCellCentreAndRateZeroKeepsIt)
{
    unsnapped();
    useFixedPitches({ 0.0f });
    EXPECT_NEAR(mapper.updateTouch(0, 0, 0, xOf(2.3f), 0.0f).note, 48.8f, 1e-4f);
    EXPECT_NEAR(mapper.updateTouch(0, 1, 0, xOf(3.3f), 0.0f).note, 49.8f, 1e-4f);
}

TEST_F(MapperFixture, AutoOctaveShiftsTheBaseByWholeOctavesAndReports)
{
    mapper.setSnapEnabled(0);
    mapper.setSnapRate(0.0f);
    mapper.setWidth(13.0f);
    ASSERT_EQ(mapper.isAutoOctave(), 1);

    // Reference note 47 (not re-armed). A at note 50: within a tritone.
    EXPECT_NEAR(mapper.updateTouch(0, 0, 0, xOf(3.5f), 0.0f).note, 50.0f, 1e-4f);
    mapper.releaseTouch(0);
    EXPECT_TRUE(octaveCalls.empty());

    // B at note 58 jumps 8 up from the reference: the base drops an octave
    // and B sounds an octave lower.
    EXPECT_NEAR(mapper.updateTouch(1, 0, 0, xOf(11.5f), 0.0f).note, 46.0f, 1e-4f);
    EXPECT_EQ(mapper.getBaseNote(), 35);
    EXPECT_EQ(octaveCalls, std::vector<int> { 35 });

    // B keeps its shifted base while it moves.
    EXPECT_NEAR(mapper.updateTouch(1, 1, 0, xOf(11.5f), 0.0f).note, 46.0f, 1e-4f);
    EXPECT_EQ(octaveCalls.size(), 1u);
}

TEST_F(MapperFixture, AutoOctaveOffNeverShifts)
{
    unsnapped();
    mapper.setWidth(13.0f);
    mapper.updateTouch(0, 0, 0, 0.0f, 0.0f);
    EXPECT_NEAR(mapper.updateTouch(1, 0, 0, 1.0f, 0.0f).note, 59.5f, 1e-4f);
    EXPECT_EQ(mapper.getBaseNote(), 47);
    EXPECT_TRUE(octaveCalls.empty());
}

struct OctaveLimitCase
{
    int base;
    float firstX, secondX;
    int shiftedBase;
};

class RibbonPitchMapperOctaveLimits : public MapperFixture, public ::testing::WithParamInterface<OctaveLimitCase>
{
};

TEST_P(RibbonPitchMapperOctaveLimits, ShiftStopsAtTheEndsOfTheRange)
{
    const auto& c = GetParam();
    mapper.setSnapEnabled(0);
    mapper.setSnapRate(0.0f);
    mapper.setWidth(13.0f);
    mapper.resetBaseNote(c.base); // re-armed: the next down becomes the reference

    mapper.updateTouch(0, 0, 0, c.firstX, 0.0f);
    EXPECT_TRUE(octaveCalls.empty());
    mapper.updateTouch(1, 0, 0, c.secondX, 0.0f);
    EXPECT_EQ(mapper.getBaseNote(), c.shiftedBase);
    EXPECT_EQ(octaveCalls, std::vector<int> { c.shiftedBase });
}

INSTANTIATE_TEST_SUITE_P(Limits, RibbonPitchMapperOctaveLimits,
                         ::testing::Values(OctaveLimitCase { 11, 0.0f, 0.9f, 0 },
                                           OctaveLimitCase { 40, 0.0f, 0.9f, 28 },
                                           OctaveLimitCase { 85, 0.9f, 0.0f, 96 },
                                           OctaveLimitCase { 40, 0.9f, 0.0f, 52 }),
                         [] (const ::testing::TestParamInfo<OctaveLimitCase>& c) { return vost::test::caseName ("base", c.param.base, "x", c.param.firstX, "then", c.param.secondX); });

TEST_F(MapperFixture, TheReferenceNoteStaysInsideTheMidiRange)
{
    unsnapped();
    mapper.setWidth(75.0f);
    mapper.setBaseNote(90);
    const auto touch = mapper.updateTouch(0, 0, 0, 1.0f, 0.0f); // 90 + 75 - 0.5
    EXPECT_GE(touch.note, -0.5f);
    EXPECT_LT(touch.note, 127.5f);
    EXPECT_NEAR(std::fmod(touch.note - 164.5f, 12.0f), 0.0f, 1e-3f);
}

TEST_F(MapperFixture, ResetClearsTouchesAndDecayFadesActivity)
{
    useFixedPitches({ 0.0f });
    mapper.updateTouch(3, 0, 0, 0.5f, 0.5f);
    EXPECT_EQ(mapper.getTouch(3).active, 1);
    mapper.reset();
    EXPECT_EQ(mapper.getTouch(3).active, 0);

    // With one pitch in the table the decay factor (count - 1) / count is 0.
    mapper.decaySnapWeights();
    mapper.readSnapTable([](const RibbonSnapTable& t) { EXPECT_EQ(t.activity[0], 0.0f); });
}

//==============================================================================
namespace
{
struct Fret
{
    float absolutePitch, x, y;
    int weight;
};

std::vector<Fret> onScreenFrets(RibbonPitchMapper& mapper)
{
    std::vector<Fret> frets;
    mapper.beginFretIteration();
    float pitch, x, y, activity;
    int weight, entry;
    int guard = 0;
    while (mapper.nextFret(pitch, x, y, weight, activity, entry))
    {
        if (++guard > 10000)
        {
            ADD_FAILURE() << "fret walk does not end";
            break;
        }
        if (x >= 0.0f && x <= 1.0f)
            frets.push_back({ pitch + (float) mapper.getBaseNote(), x, y, weight });
    }
    return frets;
}
} // namespace

TEST_F(MapperFixture, FretWalkPlacesEveryScalePitchOfEveryRowWhereItSounds)
{
    RibbonScale scale(mapper);
    scale.setScale(2); // major, root C; base 47 (B), three rows of five semitones

    const auto frets = onScreenFrets(mapper);
    std::vector<float> pitches;
    for (const auto& fret : frets)
    {
        pitches.push_back(fret.absolutePitch);
        // Touching the fret's position sounds its pitch (cell centre).
        EXPECT_NEAR(mapper.pitchAt(fret.x, fret.y) - 0.5f, fret.absolutePitch, 1e-4f);
        EXPECT_EQ(fret.weight, std::fmod(fret.absolutePitch, 12.0f) == 0.0f ? 4 : 2);
    }
    EXPECT_EQ(pitches, (std::vector<float> { 47, 48, 50, 52, 53, 55, 57, 59, 60 }));
}

TEST_F(MapperFixture, FretWalkOfAnEmptyTableYieldsNothing)
{
    mapper.beginFretIteration();
    float pitch, x, y, activity;
    int weight, entry;
    EXPECT_FALSE(mapper.nextFret(pitch, x, y, weight, activity, entry));
}

TEST(RibbonPitchMapperCallback, MayCallBackIntoTheMapperAndTheScale)
{
    // The synth's callback sets the octave parameter, whose handler moves the
    // base note again; it may also touch the scale. None of it may deadlock.
    RibbonPitchMapper* mapperSeen = nullptr;
    RibbonScale* scaleSeen = nullptr;
    int calls = 0;
    RibbonPitchMapper mapper([&](int newBase) {
        ++calls;
        mapperSeen->resetBaseNote(newBase);
        EXPECT_EQ(mapperSeen->getTouch(1).active, 1);
        scaleSeen->setRootNote(7);
    });
    RibbonScale scale(mapper);
    mapperSeen = &mapper;
    scaleSeen = &scale;
    mapper.setSnapEnabled(0);
    mapper.setWidth(13.0f);

    mapper.updateTouch(0, 0, 0, 0.0f, 0.0f);
    mapper.updateTouch(1, 0, 0, 0.9f, 0.0f);
    EXPECT_EQ(calls, 1);
    int32_t classes[RibbonScale::maxPitchClasses];
    ASSERT_GT(scale.getPitchClasses(classes), 0);
    EXPECT_EQ(classes[0], 7);
}
