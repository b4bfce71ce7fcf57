/*
 * Checks what a choice of scale and root produces: pitch classes in degree order, and the pitch
 * mapper's snap table, sorted by pitch with a weight per entry. The tests change the scale object
 * and read the table back through the mapper, because a change of scale or root rebuilds it there.
 * A few scales are compared entry by entry, while rules such as starting on the root are checked
 * over the whole scale table. The rest covers input out of range, the restart of snap activity,
 * and a change that arrives while the table is being read.
 */
#include "ribbon/RibbonScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace
{
struct ScaleFixture : ::testing::Test
{
    RibbonPitchMapper mapper { [](int) {} };
    RibbonScale scale { mapper };

    std::vector<int> pitchClasses()
    {
        int32_t out[RibbonScale::maxPitchClasses] {};
        const int count = scale.getPitchClasses(out);
        // The buffer has room for the maximum, but only the first count entries are filled in; the
        // braces pick vector's iterator-range constructor.
        return { out, out + count };
    }

    // The snap table as (pitch, weight) pairs.
    std::vector<std::pair<float, int>> snapTable()
    {
        // Filled inside the reader and returned as a copy, so the table's lock is no longer held
        // when a test compares the entries.
        std::vector<std::pair<float, int>> entries;
        mapper.readSnapTable([&](const RibbonSnapTable& table) {
            for (int i = 0; i < table.count; ++i)
                entries.emplace_back(table.pitches[(size_t) i], table.weights[(size_t) i]);
        });
        return entries;
    }
};

int scaleIndexOf(const std::string& name)
{
    for (int i = 0; i < RibbonScale::getNumScales(); ++i)
        if (RibbonScale::getScaleName(i) == name)
            return i;
    return -1;
}
} // namespace

TEST(RibbonScaleNames, NinetyDistinctNamesInTableOrder)
{
    ASSERT_EQ(RibbonScale::getNumScales(), 90);
    EXPECT_EQ(RibbonScale::getScaleName(0), "chromatic");
    EXPECT_EQ(RibbonScale::getScaleName(2), "major");
    EXPECT_EQ(RibbonScale::getScaleName(89), "six tone symmetric");

    // The names form a choice list that is searched by text, so each must be
    // unique and non-empty.
    std::set<std::string> names;
    for (int i = 0; i < RibbonScale::getNumScales(); ++i)
    {
        const auto name = RibbonScale::getScaleName(i);
        EXPECT_FALSE(name.empty()) << i;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 90u);
}

TEST(RibbonScaleNames, IndexOutsideTheTableGivesAnEmptyName)
{
    EXPECT_EQ(RibbonScale::getScaleName(-1), "");
    EXPECT_EQ(RibbonScale::getScaleName(90), "");
}

struct ScaleCase
{
    const char* name;
    int root;
    std::vector<int> pitchClasses;                 // in degree order
    std::vector<std::pair<float, int>> snapTable;  // sorted, with weights
};

class RibbonScaleDegrees : public ScaleFixture, public ::testing::WithParamInterface<ScaleCase>
{
};

// Each case finds its scale by name, so it does not depend on table order. Major at root 2 shows
// how the two results differ: its last degree, 11, becomes 13 and wraps to 1, so it ends the pitch
// classes but opens the sorted snap table.
TEST_P(RibbonScaleDegrees, FillsPitchClassesAndWeightedSnapTable)
{
    const auto& c = GetParam();
    const int index = scaleIndexOf(c.name);
    ASSERT_GE(index, 0) << c.name;

    scale.setScale(index);
    scale.setRootNote(c.root);

    EXPECT_EQ(pitchClasses(), c.pitchClasses);
    EXPECT_EQ(snapTable(), c.snapTable);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, RibbonScaleDegrees,
    ::testing::Values(
        ScaleCase { "major", 0, { 0, 2, 4, 5, 7, 9, 11 },
                    { { 0.f, 4 }, { 2.f, 2 }, { 4.f, 2 }, { 5.f, 2 }, { 7.f, 2 }, { 9.f, 2 }, { 11.f, 2 } } },
        // Root D: the pitch classes wrap past B; black keys weigh 3, the root 4.
        ScaleCase { "major", 2, { 2, 4, 6, 7, 9, 11, 1 },
                    { { 1.f, 3 }, { 2.f, 4 }, { 4.f, 2 }, { 6.f, 3 }, { 7.f, 2 }, { 9.f, 2 }, { 11.f, 2 } } },
        ScaleCase { "chromatic", 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
                    { { 0.f, 4 }, { 1.f, 3 }, { 2.f, 2 }, { 3.f, 3 }, { 4.f, 2 }, { 5.f, 2 },
                      { 6.f, 3 }, { 7.f, 2 }, { 8.f, 3 }, { 9.f, 2 }, { 10.f, 3 }, { 11.f, 2 } } },
        // "4d" is a natural fourth.
        ScaleCase { "super locrian pentatonic", 0, { 0, 3, 5, 6, 10 },
                    { { 0.f, 4 }, { 3.f, 3 }, { 5.f, 2 }, { 6.f, 3 }, { 10.f, 3 } } },
        // "A" raises like "#".
        ScaleCase { "hungarian major", 0, { 0, 3, 4, 6, 7, 9, 10 },
                    { { 0.f, 4 }, { 3.f, 3 }, { 4.f, 2 }, { 6.f, 3 }, { 7.f, 2 }, { 9.f, 2 }, { 10.f, 3 } } },
        ScaleCase { "minor pentatonic", 11, { 11, 2, 4, 6, 9 },
                    { { 2.f, 2 }, { 4.f, 2 }, { 6.f, 3 }, { 9.f, 2 }, { 11.f, 4 } } }),
    [](const auto& testInfo) {
        // Test names must be unique and made of letters, digits and underscores. Major appears
        // twice, so the root is added: major_root0 and major_root2.
        std::string name = std::string(testInfo.param.name) + "_root" + std::to_string(testInfo.param.root);
        for (auto& ch : name)
            if (! std::isalnum((unsigned char) ch))
                ch = '_';
        return name;
    });

TEST_F(ScaleFixture, EveryScaleStartsOnItsRootWithDistinctPitchClasses)
{
    for (int index = 0; index < RibbonScale::getNumScales(); ++index)
    {
        // Both ends of the octave and a value between. At root 11 every degree above the root
        // wraps, the smallest step giving 1 + 11 = 12, so 0.
        for (int root : { 0, 5, 11 })
        {
            scale.setScale(index);
            scale.setRootNote(root);
            const auto classes = pitchClasses();
            ASSERT_FALSE(classes.empty()) << index;
            EXPECT_EQ(classes.front(), root) << RibbonScale::getScaleName(index);
            for (int pc : classes)
                EXPECT_TRUE(pc >= 0 && pc < 12) << RibbonScale::getScaleName(index);
            // No degree string names one pitch class twice, so the table
            // holds one entry per degree.
            EXPECT_EQ(snapTable().size(), classes.size()) << RibbonScale::getScaleName(index);
        }
    }
}

TEST_F(ScaleFixture, IndexOutsideTheTableChangesNothing)
{
    scale.setScale(2);
    const auto before = snapTable();

    for (int index : { 90, -1, 1000 })
    {
        scale.setScale(index);
        EXPECT_EQ(scale.getScale(), 2);
        EXPECT_EQ(scale.getCurrentScaleName(), "major");
        EXPECT_EQ(snapTable(), before);
    }
}

TEST_F(ScaleFixture, RootOutsideTheOctaveIsLimited)
{
    scale.setScale(2);
    // Limited, not wrapped: 12 becomes 11 where wrapping would give 0, and -3 becomes 0 where it
    // would give 9.
    scale.setRootNote(12);
    EXPECT_EQ(scale.getRootNote(), 11);
    EXPECT_EQ(pitchClasses().front(), 11);

    scale.setRootNote(-3);
    EXPECT_EQ(scale.getRootNote(), 0);
    EXPECT_EQ(pitchClasses().front(), 0);
}

TEST_F(ScaleFixture, RebuildRestartsSnapActivity)
{
    mapper.setSnapEnabled(1);
    // An entry at rest has an activity of 1 / weight, so 0.25 for the root. The touch snaps and
    // raises the activity above that; the loop takes the largest excess over all entries.
    mapper.updateTouch(0, 0, 0, 0.5f, 0.1f);
    float rootActivityAfterSnap = 0;
    mapper.readSnapTable([&](const RibbonSnapTable& t) {
        for (int i = 0; i < t.count; ++i)
            rootActivityAfterSnap = std::max(rootActivityAfterSnap, t.activity[(size_t) i] - 1.0f / (float) t.weights[(size_t) i]);
    });
    // Without this the last check could pass even if the rebuild left the activity alone.
    ASSERT_GT(rootActivityAfterSnap, 0.0f);

    scale.setRootNote(3);
    mapper.readSnapTable([&](const RibbonSnapTable& t) {
        for (int i = 0; i < t.count; ++i)
            EXPECT_FLOAT_EQ(t.activity[(size_t) i], 1.0f / (float) t.weights[(size_t) i]);
    });
}

TEST_F(ScaleFixture, ChangeMadeWhileTheTableIsLockedIsAppliedBeforeTheLockIsReleased)
{
    // A parameter change that arrives while the table is in use (here: from
    // inside a reader, so the lock is certainly held) must not wait, and must
    // not be lost.
    mapper.readSnapTable([&](const RibbonSnapTable& table) {
        EXPECT_EQ(table.count, 12);
        // The reader still sees 12 entries after this call: the change is held back while the
        // table is in use and is in place once readSnapTable returns. Waiting for the lock here
        // would hang, as the same thread holds it.
        scale.setScale(16); // "major pentatonic"
        EXPECT_EQ(table.count, 12);
    });
    EXPECT_EQ(pitchClasses(), (std::vector<int> { 0, 2, 4, 7, 9 }));
    EXPECT_EQ(snapTable().size(), 5u);
}
