/*
 * Pins down how tone curve settings are cleaned and edited: point lists are brought into one
 * canonical form, edits go through add, move, remove and reset calls on a channel, and region
 * boundaries are kept in order and apart. An empty point list stands for an untouched channel that
 * reads as the straight diagonal, so several tests check whether an operation fills the list or
 * leaves it empty. The fields can also be written directly, which skips the cleaning, and some
 * tests use that to see which calls repair such values. Most tests run a table of rows through one
 * call and print the row's name on failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Brisane/model/ToneCurveSettings.h"

using brisane::ToneCurveChannel;
using brisane::ToneCurveParametricModel;
using brisane::ToneCurvePoint;
using brisane::ToneCurveSettings;
using Points = std::vector<ToneCurvePoint>;

namespace {

// NaN never compares equal, not even to itself, so these two values appear only as inputs and
// never in an expected result that is compared.
constexpr double nanCoordinate = std::numeric_limits<double>::quiet_NaN();
constexpr double infiniteCoordinate = std::numeric_limits<double>::infinity();
// The point separation, about 0.000978, written as a quotient so that rows can place points a
// chosen number of separations from a limit.
constexpr double sep = 1.0 / 1023.0;

// Builds the failure text for a list. std::to_string prints six decimals, which is enough to tell
// 0.5 from 0.5 + 2 * sep (0.501955), but points that differ by less than that look the same.
std::string describe(const Points& points)
{
    std::string text;
    for (const auto& p : points)
        text += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
    return text;
}

}  // namespace

TEST(ToneCurveSettings, ConstantsAndDefaults)
{
    EXPECT_EQ(ToneCurveSettings::maximumPointCount, 16);
    EXPECT_DOUBLE_EQ(ToneCurveSettings::minimumPointSeparation, 0.0009775171065493646);
    EXPECT_EQ(ToneCurveSettings::minimumBoundarySeparation, 0.05);
    ToneCurveSettings s;
    EXPECT_EQ(s.parametricModel, ToneCurveParametricModel::fiveRegion);
    EXPECT_EQ(s.shadowBoundary, 0.2);
    EXPECT_EQ(s.midpointBoundary, 0.4);
    EXPECT_EQ(s.lightBoundary, 0.6);
    EXPECT_EQ(s.highlightBoundary, 0.8);
    EXPECT_TRUE(s.masterPoints.empty());
    EXPECT_TRUE(s.isIdentity());
    // points() answers for an empty stored list with the two ends of the diagonal, so a reader
    // needs no special case for an untouched channel.
    EXPECT_EQ(s.points(ToneCurveChannel::red), (Points{{0, 0}, {1, 1}}));
}

// Canonical form means finite values in 0 to 1, sorted by x, neighbours kept apart, and end points
// at x = 0 and x = 1 unless the list is empty. The cleaning has to run in an order that lets a
// snapped or repaired point take part in the later sorting and crowding checks.
TEST(ToneCurveSettings, CanonicalPointsTable)
{
    struct Row {
        const char* name;
        Points input;
        Points expected;
    };
    // Worked numbers: 0.0005 lies below 1/1023 (0.000978) and snaps to 0, while 0.9995 lies above
    // 1022/1023 (0.999022) and snaps to 1. The point at 0.5005 is only 0.0005 from 0.5 and is
    // dropped, though it was given first, because crowding is judged after sorting. With equal x
    // the first given wins, so the sort must keep the given order among equals.
    const Row rows[] = {
        {"empty stays empty", {}, {}},
        {"NaN y becomes x", {{0.5, nanCoordinate}}, {{0, 0}, {0.5, 0.5}, {1, 1}}},
        {"NaN x becomes 0.5", {{nanCoordinate, 0.2}}, {{0, 0}, {0.5, 0.2}, {1, 1}}},
        {"infinite x becomes 0.5, y clamped", {{infiniteCoordinate, 3.0}}, {{0, 0}, {0.5, 1.0}, {1, 1}}},
        {"both ends snap, nothing added", {{0.0005, 0.3}, {1.2, 0.9}}, {{0, 0.3}, {1, 0.9}}},
        {"x just above 1022/1023 snaps to 1", {{0.9995, 0.4}}, {{0, 0}, {1, 0.4}}},
        {"negative values clamp", {{-0.5, -1.0}, {0.5, 0.5}}, {{0, 0}, {0.5, 0.5}, {1, 1}}},
        {"sorted by x", {{0.7, 0.1}, {0.3, 0.9}}, {{0, 0}, {0.3, 0.9}, {0.7, 0.1}, {1, 1}}},
        {"crowding points: leftmost wins", {{0.5 + 1.0 / 2000.0, 0.9}, {0.5, 0.1}}, {{0, 0}, {0.5, 0.1}, {1, 1}}},
        {"equal x: first given wins", {{0.5, 0.9}, {0.5, 0.1}}, {{0, 0}, {0.5, 0.9}, {1, 1}}},
        {"two separations apart: both kept", {{0.5, 0.2}, {0.5 + 2 * sep, 0.3}}, {{0, 0}, {0.5, 0.2}, {0.5 + 2 * sep, 0.3}, {1, 1}}},
        {"just over one separation from the start: kept", {{0.0, 0.1}, {0.0015, 0.5}}, {{0, 0.1}, {0.0015, 0.5}, {1, 1}}},
        {"snapped point crowds against the start", {{0.0, 0.1}, {0.0005, 0.5}}, {{0, 0.1}, {1, 1}}},
        {"negative zero stored as zero", {{-0.0, 0.25}}, {{0, 0.25}, {1, 1}}},
    };
    for (const Row& row : rows) {
        Points out = ToneCurveSettings::canonicalPoints(row.input);
        EXPECT_EQ(out, row.expected) << row.name << ": " << describe(out);
        // front() on an empty vector is undefined, and the first row gives an empty list.
        if (!out.empty()) {
            // -0.0 equals 0.0, so the comparison above would pass for either. Only the sign bit
            // shows that the stored zero is positive.
            EXPECT_FALSE(std::signbit(out.front().x)) << row.name;
        }
    }
}

TEST(ToneCurveSettings, CapKeepsFirstFifteenAndLast)
{
    // Twenty points at a spacing of 1/19 (about 0.053) are far enough apart that crowding removes
    // none, so only the cap shortens the list. The y values cycle through 0, 1/3 and 2/3, so a
    // wrongly chosen neighbour would show.
    Points twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back({i / 19.0, (i % 3) / 3.0});
    Points out = ToneCurveSettings::canonicalPoints(twenty);
    // An ASSERT, because the lines below index up to 15. Points 15 to 18 are the ones dropped; the
    // last is kept since the curve must still end at x = 1.
    ASSERT_EQ(out.size(), 16u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(out[i], twenty[i]) << i;
    EXPECT_EQ(out[15], twenty[19]);
}

TEST(ToneCurveSettings, MaterializedPointsOfEmptyListIsDiagonal)
{
    // Where canonicalPoints leaves an empty list empty, this call gives the diagonal's two ends. A
    // list with points comes out in the usual canonical form.
    EXPECT_EQ(ToneCurveSettings::materializedPoints({}), (Points{{0, 0}, {1, 1}}));
    EXPECT_EQ(ToneCurveSettings::materializedPoints({{0.5, 0.6}}), (Points{{0, 0}, {0.5, 0.6}, {1, 1}}));
}

TEST(ToneCurveSettings, AddPoint)
{
    struct Row {
        const char* name;
        double x;
        double y;
        bool accepted;
    };
    // Both limits are exclusive: x must lie strictly between 1/1023 and 1022/1023, so that a new
    // point never lands on or crowds an end. Values that are not finite are refused here, whereas
    // canonicalPoints repairs them.
    const Row rows[] = {
        {"at 1/1023", sep, 0.5, false},
        {"below 1/1023", 0.0005, 0.5, false},
        {"at 1022/1023", 1022.0 / 1023.0, 0.5, false},
        {"above 1022/1023", 0.9999, 0.5, false},
        {"NaN x", nanCoordinate, 0.5, false},
        {"infinite y", 0.5, infiniteCoordinate, false},
        {"middle", 0.5, 0.7, true},
        {"just inside the lower end", 1.5 * sep, 0.1, true},
    };
    for (const Row& row : rows) {
        ToneCurveSettings s;
        auto index = s.addPoint(row.x, row.y, ToneCurveChannel::green);
        EXPECT_EQ(index.has_value(), row.accepted) << row.name;
        if (!row.accepted) {
            // A refused add must not even fill the untouched channel with its two end points, or
            // the settings would no longer equal the default.
            EXPECT_EQ(s, ToneCurveSettings()) << row.name << " changes nothing";
        }
    }

    ToneCurveSettings s;
    // The first add to an untouched channel puts in both ends as well, so the new point gets index
    // 1. A finite y outside the range is clamped, here 1.7 to 1.0, and not refused.
    EXPECT_EQ(s.addPoint(0.5, 1.7, ToneCurveChannel::master), 1);
    EXPECT_EQ(s.masterPoints, (Points{{0, 0}, {0.5, 1.0}, {1, 1}}));
    // The returned index is the place after sorting. 0.25 goes in at 1 and pushes 0.5 to 2, so
    // 0.75 then lands at 3, before the end point.
    EXPECT_EQ(s.addPoint(0.25, 0.1, ToneCurveChannel::master), 1);
    EXPECT_EQ(s.addPoint(0.75, 0.9, ToneCurveChannel::master), 3);
    // Too close to an existing point.
    EXPECT_FALSE(s.addPoint(0.5 + 0.5 * sep, 0.2, ToneCurveChannel::master));
    EXPECT_EQ(s.masterPoints.size(), 5u);
}

TEST(ToneCurveSettings, AddPointRefusesTheSeventeenth)
{
    // Fourteen inner points and the two ends fill the limit of 16. The extra point at 0.51 has its
    // nearest neighbours at 7/15 (0.467) and 8/15 (0.533), far beyond the separation, so only the
    // count can be the reason for the refusal.
    ToneCurveSettings s;
    for (int i = 1; i <= 14; ++i)
        ASSERT_TRUE(s.addPoint(i / 15.0, 0.5, ToneCurveChannel::red)) << i;
    EXPECT_EQ(s.redPoints.size(), 16u);
    EXPECT_FALSE(s.addPoint(0.51, 0.5, ToneCurveChannel::red));
    EXPECT_EQ(s.redPoints.size(), 16u);
}

TEST(ToneCurveSettings, MovePoint)
{
    ToneCurveSettings base;
    base.setPoints({{0.3, 0.3}, {0.6, 0.6}}, ToneCurveChannel::blue);  // (0,0) (0.3,0.3) (0.6,0.6) (1,1)

    struct Row {
        const char* name;
        int index;
        double x;
        double y;
        bool accepted;
        Points expected;
    };
    // The ends ignore the requested x and take only the clamped y, so the curve always spans 0 to
    // 1. Inner points cannot pass a neighbour: asking index 1 for 0.9 stops at 0.6 - 0.000978 =
    // 0.599022, and asking index 2 for 0.1 stops at 0.300978. That keeps indexes valid during a
    // drag, since a move never reorders the list.
    const Row rows[] = {
        {"first point keeps x = 0", 0, 0.3, 1.4, true, {{0, 1}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}}},
        {"last point keeps x = 1", 3, 0.2, -2, true, {{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 0}}},
        {"inner point moves freely", 1, 0.4, 0.5, true, {{0, 0}, {0.4, 0.5}, {0.6, 0.6}, {1, 1}}},
        {"inner point stops before its right neighbour", 1, 0.9, 0.5, true,
         {{0, 0}, {0.6 - sep, 0.5}, {0.6, 0.6}, {1, 1}}},
        {"inner point stops after its left neighbour", 2, 0.1, 0.5, true,
         {{0, 0}, {0.3, 0.3}, {0.3 + sep, 0.5}, {1, 1}}},
        {"negative index", -1, 0.5, 0.5, false, {}},
        {"index past the end", 4, 0.5, 0.5, false, {}},
        {"NaN", 1, nanCoordinate, 0.5, false, {}},
    };
    for (const Row& row : rows) {
        ToneCurveSettings s = base;
        EXPECT_EQ(s.movePoint(row.index, row.x, row.y, ToneCurveChannel::blue), row.accepted) << row.name;
        if (row.accepted) {
            // The loop below indexes both lists, so differing sizes have to end the test here.
            ASSERT_EQ(s.bluePoints.size(), row.expected.size()) << row.name << ": " << describe(s.bluePoints);
            for (std::size_t i = 0; i < row.expected.size(); ++i) {
                // x may come from adding or subtracting the separation and so can differ in the
                // last bits. y is only passed through or clamped and is compared exactly.
                EXPECT_NEAR(s.bluePoints[i].x, row.expected[i].x, 1e-12) << row.name << " point " << i;
                EXPECT_EQ(s.bluePoints[i].y, row.expected[i].y) << row.name << " point " << i;
            }
        } else {
            EXPECT_EQ(s, base) << row.name;
        }
    }

    // Index 0 is accepted although the stored list is empty: the move works on the diagonal's two
    // ends and then stores them.
    ToneCurveSettings untouched;
    EXPECT_TRUE(untouched.movePoint(0, 0.3, 1.4, ToneCurveChannel::luminance));
    EXPECT_EQ(untouched.luminancePoints, (Points{{0, 1}, {1, 1}}));
}

TEST(ToneCurveSettings, RemovePoint)
{
    ToneCurveSettings s;
    // Unlike a move, a removal does not fill an untouched channel. Indexes 0 and 1 would name the
    // diagonal's ends, which cannot be removed anyway.
    for (int index : {-1, 0, 1, 2})
        EXPECT_FALSE(s.removePoint(index, ToneCurveChannel::master)) << "untouched channel, index " << index;
    EXPECT_TRUE(s.masterPoints.empty());

    s.setPoints({{0.5, 0.8}}, ToneCurveChannel::master);
    EXPECT_FALSE(s.removePoint(0, ToneCurveChannel::master));
    EXPECT_FALSE(s.removePoint(2, ToneCurveChannel::master));
    EXPECT_TRUE(s.removePoint(1, ToneCurveChannel::master));
    // Removing the last inner point leaves the two ends stored; the list does not go back to
    // empty.
    EXPECT_EQ(s.masterPoints, (Points{{0, 0}, {1, 1}}));
}

TEST(ToneCurveSettings, ResetAndResetAll)
{
    ToneCurveSettings s;
    s.parametricModel = ToneCurveParametricModel::fourRegion;
    s.parametricDarks = 30;
    s.setPoints({{0.5, 0.8}}, ToneCurveChannel::red);
    s.setPoints({{0.5, 0.2}}, ToneCurveChannel::green);
    s.reset(ToneCurveChannel::red);
    EXPECT_TRUE(s.redPoints.empty());
    EXPECT_FALSE(s.greenPoints.empty());
    // Comparing with a fresh object also covers the model and the parametric amount set above,
    // which resetting one channel does not concern.
    s.resetAll();
    EXPECT_EQ(s, ToneCurveSettings());
}

TEST(ToneCurveSettings, SetBoundary)
{
    struct Row {
        const char* name;
        ToneCurveParametricModel model;
        int index;
        double value;
        std::array<double, 4> expected;  // shadow, midpoint, light, highlight
    };
    using M = ToneCurveParametricModel;
    // A boundary stops 0.05 short of its neighbours, or at 0 or 1 where it has none. In the
    // four-region model the light boundary takes no part: index 2 means the highlight, whose floor
    // is 0.4 + 0.05 = 0.45, and the midpoint may rise to 0.8 - 0.05 = 0.75, past the stored light
    // value of 0.6.
    const Row rows[] = {
        {"shadow stops 0.05 below midpoint", M::fiveRegion, 0, 0.9, {0.35, 0.4, 0.6, 0.8}},
        {"shadow down to 0", M::fiveRegion, 0, -1, {0, 0.4, 0.6, 0.8}},
        {"midpoint between neighbours", M::fiveRegion, 1, 0.5, {0.2, 0.5, 0.6, 0.8}},
        {"midpoint stops above shadow", M::fiveRegion, 1, 0.0, {0.2, 0.25, 0.6, 0.8}},
        {"light stops below highlight", M::fiveRegion, 2, 0.99, {0.2, 0.4, 0.75, 0.8}},
        {"highlight up to 1", M::fiveRegion, 3, 3, {0.2, 0.4, 0.6, 1.0}},
        {"unknown index changes nothing", M::fiveRegion, 4, 0.5, {0.2, 0.4, 0.6, 0.8}},
        {"four-region: index 2 is the highlight", M::fourRegion, 2, 0.3, {0.2, 0.4, 0.6, 0.45}},
        {"four-region: index 3 changes nothing", M::fourRegion, 3, 0.9, {0.2, 0.4, 0.6, 0.8}},
        {"four-region: midpoint stops below highlight", M::fourRegion, 1, 0.9, {0.2, 0.75, 0.6, 0.8}},
    };
    for (const Row& row : rows) {
        ToneCurveSettings s;
        // The model must be set first, since it decides which boundary an index names and which
        // neighbours limit it.
        s.parametricModel = row.model;
        s.setBoundary(row.index, row.value);
        EXPECT_NEAR(s.shadowBoundary, row.expected[0], 1e-12) << row.name;
        EXPECT_NEAR(s.midpointBoundary, row.expected[1], 1e-12) << row.name;
        EXPECT_NEAR(s.lightBoundary, row.expected[2], 1e-12) << row.name;
        EXPECT_NEAR(s.highlightBoundary, row.expected[3], 1e-12) << row.name;
    }
}

TEST(ToneCurveSettings, SetBoundaryCanonicalisesFirstUnlessTheValueIsNotFinite)
{
    ToneCurveSettings s;
    s.shadowBoundary = 0.9;  // out of order as stored
    ToneCurveSettings untouched = s;
    // A value that is not finite ends the call before any cleaning, so even the out-of-order
    // boundaries stay as stored.
    s.setBoundary(0, nanCoordinate);
    EXPECT_EQ(s, untouched);
    // Index 7 names no boundary, yet the stored ones are still put in order. A shadow of 0.9
    // leaves no room for three more at steps of 0.05, so the four end at 0.85, 0.9, 0.95 and 1.0.
    s.setBoundary(7, 0.5);
    EXPECT_NEAR(s.shadowBoundary, 0.85, 1e-12);
    EXPECT_NEAR(s.midpointBoundary, 0.9, 1e-12);
    EXPECT_NEAR(s.lightBoundary, 0.95, 1e-12);
    EXPECT_NEAR(s.highlightBoundary, 1.0, 1e-12);
}

TEST(ToneCurveSettings, BoundaryCanonicalisation)
{
    struct Row {
        const char* name;
        ToneCurveParametricModel model;
        std::array<double, 4> input;
        std::array<double, 4> expected;
    };
    using M = ToneCurveParametricModel;
    // Infinite values take the default and are not clamped to 0 or 1. The four-region defaults
    // differ, with 0.25, 0.5 and 0.75 for the three boundaries in use. Light is then only clamped
    // by itself: 1.5 becomes 1.0 and stays above a highlight of 0.3. Reversed four-region values
    // need room for two steps, so the shadow ends at 1 - 2 * 0.05 = 0.9.
    const Row rows[] = {
        {"five-region reversed", M::fiveRegion, {0.9, 0.1, 0.2, 0.3}, {0.85, 0.9, 0.95, 1.0}},
        {"five-region non-finite take defaults", M::fiveRegion, {nanCoordinate, infiniteCoordinate, -infiniteCoordinate, nanCoordinate}, {0.2, 0.4, 0.6, 0.8}},
        {"four-region non-finite take defaults", M::fourRegion, {nanCoordinate, nanCoordinate, nanCoordinate, nanCoordinate}, {0.25, 0.5, 0.6, 0.75}},
        {"four-region light kept apart", M::fourRegion, {0.1, 0.2, 1.5, 0.3}, {0.1, 0.2, 1.0, 0.3}},
        {"four-region reversed", M::fourRegion, {0.95, 0.1, -1, 0.2}, {0.9, 0.95, 0.0, 1.0}},
    };
    for (const Row& row : rows) {
        ToneCurveSettings s(0, 0, 0, 0, 0, row.input[0], row.input[1], row.input[2], row.input[3], {}, {}, {}, {},
                            {}, row.model);
        EXPECT_NEAR(s.shadowBoundary, row.expected[0], 1e-12) << row.name;
        EXPECT_NEAR(s.midpointBoundary, row.expected[1], 1e-12) << row.name;
        EXPECT_NEAR(s.lightBoundary, row.expected[2], 1e-12) << row.name;
        EXPECT_NEAR(s.highlightBoundary, row.expected[3], 1e-12) << row.name;
    }
}

TEST(ToneCurveSettings, MemberInitialiserSanitisesLists)
{
    // The constructor cleans each list as canonicalPoints does, while empty lists stay empty and
    // so keep their channel untouched.
    ToneCurveSettings s(10, 0, 0, 0, 0, 0.2, 0.4, 0.6, 0.8, {{0.5, nanCoordinate}}, {}, {}, {}, {{0.0005, 0.3}});
    EXPECT_EQ(s.masterPoints, (Points{{0, 0}, {0.5, 0.5}, {1, 1}}));
    EXPECT_EQ(s.luminancePoints, (Points{{0, 0.3}, {1, 1}}));
    EXPECT_TRUE(s.redPoints.empty());
    EXPECT_EQ(s.parametricShadows, 10);
}

TEST(ToneCurveSettings, IdentityTests)
{
    struct Row {
        const char* name;
        ToneCurveSettings settings;
        bool rgb;
        bool luminance;
    };
    // Builds a changed default inside the table. The changes write fields directly, so no cleaning
    // happens before the identity checks see them.
    auto with = [](auto change) {
        ToneCurveSettings s;
        change(s);
        return s;
    };
    // Boundaries and model do not matter while the amounts are zero, but an amount of 1e-9 already
    // counts, so there is no tolerance. Points lying on the diagonal are still identity. A lone
    // {0.5, 0.5} is judged as if its ends had been added.
    const Row rows[] = {
        {"default", {}, true, true},
        {"odd boundaries and four-region",
         with([](auto& s) {
             s.parametricModel = ToneCurveParametricModel::fourRegion;
             s.shadowBoundary = 0.7;
             s.luminancePoints = {};
         }),
         true, true},
        {"an amount", with([](auto& s) { s.parametricMidtones = 1e-9; }), false, true},
        {"diagonal points", with([](auto& s) { s.redPoints = {{0, 0}, {0.5, 0.5}, {1, 1}}; }), true, true},
        {"off-diagonal blue", with([](auto& s) { s.bluePoints = {{0.5, 0.6}}; }), false, true},
        {"off-diagonal luminance", with([](auto& s) { s.luminancePoints = {{0.5, 0.6}}; }), true, false},
        {"unsanitised end points read sanitised", with([](auto& s) { s.masterPoints = {{0.5, 0.5}}; }), true, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.settings.rgbCurveIsIdentity(), row.rgb) << row.name;
        EXPECT_EQ(row.settings.luminanceCurveIsIdentity(), row.luminance) << row.name;
        EXPECT_EQ(row.settings.isIdentity(), row.rgb && row.luminance) << row.name;
    }
}

TEST(ToneCurveSettings, EqualityAndHashingFollowValues)
{
    ToneCurveSettings a;
    ToneCurveSettings b;
    // 0.0 and -0.0 compare equal but differ in their bits, so the hash must treat them alike;
    // equal keys with different hashes would break unordered containers.
    b.parametricShadows = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ToneCurveSettings>{}(a), std::hash<ToneCurveSettings>{}(b));
    b.setPoints({{0.5, 0.6}}, ToneCurveChannel::green);
    EXPECT_NE(a, b);
    std::unordered_set<ToneCurveSettings> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}
