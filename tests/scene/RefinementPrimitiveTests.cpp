// The neighbourhoods, feature tests and small statistics the refinement stages share.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/scene/FeatureChecks.h"
#include "app/scene/PixelNeighbourhoods.h"
#include "app/scene/RefinementStatistics.h"

namespace quessel {
namespace {

using namespace RVSceneFamilyRefinement;
using Indices = std::vector<std::int64_t>;

// The comparison is of vectors, so it fixes the order as well as the set: left, right, up, down,
// with a neighbour outside the grid left out rather than marked. An index is y × width + x, so
// index 3 in a 4 × 2 grid ends its row; index 4 is one higher but starts the next row and must not
// appear as its right neighbour, which leaves {2, 7}.
TEST(PixelNeighbourhoods, FourNeighboursLeftRightUpDown)
{
    const struct {
        const char* name;
        std::int64_t index, width, height;
        Indices neighbours;
    } cases[] = {
        {"1 × 1 grid", 0, 1, 1, {}},
        {"top left of 3 × 3", 0, 3, 3, {1, 3}},
        {"centre of 3 × 3", 4, 3, 3, {3, 5, 1, 7}},
        {"bottom right of 3 × 3", 8, 3, 3, {7, 5}},
        {"right edge of 4 × 2", 3, 4, 2, {2, 7}},
        {"single row", 2, 5, 1, {1, 3}},
        {"single column", 1, 1, 3, {0, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fourNeighbours(c.index, c.width, c.height).toVector(), c.neighbours) << c.name;
}

TEST(PixelNeighbourhoods, EightNeighboursInRasterOrder)
{
    // Raster order means the row above, then the pixel's own row without the pixel itself, then
    // the row below, so the indices ascend. Index 2 of a 2 × 3 grid is x 0, y 1: above lie 0 and
    // 1, to the right 3, below 4 and 5, and nothing wraps round from the left edge.
    const struct {
        const char* name;
        std::int64_t index, width, height;
        Indices neighbours;
    } cases[] = {
        {"1 × 1 grid", 0, 1, 1, {}},
        {"top left of 3 × 3", 0, 3, 3, {1, 3, 4}},
        {"centre of 3 × 3", 4, 3, 3, {0, 1, 2, 3, 5, 6, 7, 8}},
        {"bottom middle of 3 × 3", 7, 3, 3, {3, 4, 5, 6, 8}},
        {"left edge of 2 × 3", 2, 2, 3, {0, 1, 3, 4, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eightNeighbours(c.index, c.width, c.height).toVector(), c.neighbours) << c.name;
}

// A valid 2 × 1 feature record; tests spoil one value.
RVSceneImageFeatures validFeatures()
{
    // The values agree with one another: logLuma is the natural logarithm of luma, and the chroma
    // of pixel 0 sums to 0.2 + 0.3 + 0.5 = 1. Its saturation is (0.5 - 0.2) / 0.5 = 0.6, while
    // pixel 1 is grey with saturation 0. A new case can therefore fail only through the value it
    // changes.
    RVSceneImageFeatures f;
    f.width = 2;
    f.height = 1;
    f.luma = {0.5f, 1.0f};
    f.logLuma = {std::log(0.5f), 0.0f};
    f.chromaR = {0.2f, 1.0f / 3.0f};
    f.chromaG = {0.3f, 1.0f / 3.0f};
    f.chromaB = {0.5f, 1.0f / 3.0f};
    f.saturation = {0.6f, 0.0f};
    f.gradientMagnitude = {0.1f, 0.0f};
    f.localTexture = {0.05f, 0.0f};
    return f;
}

TEST(FeatureChecks, FeatureValidity)
{
    const struct {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so a case can change
        // nothing but the record it is handed.
        void (*spoil)(RVSceneImageFeatures&);
        bool valid;
    } cases[] = {
        {"untouched", [](RVSceneImageFeatures&) {}, true},
        {"a single NaN", [](RVSceneImageFeatures& f) { f.localTexture[1] = std::numeric_limits<float>::quiet_NaN(); },
         false},
        {"logLuma 0.002", [](RVSceneImageFeatures& f) { f.logLuma[0] = 0.002f; }, false},
        {"logLuma 0.001", [](RVSceneImageFeatures& f) { f.logLuma[0] = 0.001f; }, true},
        {"logLuma -9", [](RVSceneImageFeatures& f) { f.logLuma[0] = -9.0f; }, true},
        {"logLuma -9.01", [](RVSceneImageFeatures& f) { f.logLuma[0] = -9.01f; }, false},
        {"chroma summing to 1.02", [](RVSceneImageFeatures& f) { f.chromaB[0] = 0.52f; }, false},
        {"chroma summing to 1.005", [](RVSceneImageFeatures& f) { f.chromaB[0] = 0.505f; }, true},
        {"luma 1.001 is the bound", [](RVSceneImageFeatures& f) { f.luma[1] = 1.001f; }, true},
        {"luma 1.002", [](RVSceneImageFeatures& f) { f.luma[1] = 1.002f; }, false},
        {"saturation -0.002", [](RVSceneImageFeatures& f) { f.saturation[1] = -0.002f; }, false},
        {"infinite gradient", [](RVSceneImageFeatures& f) { f.gradientMagnitude[0] = INFINITY; }, false},
        {"a plane one short", [](RVSceneImageFeatures& f) { f.chromaG.pop_back(); }, false},
    };
    // The logLuma cases leave luma at 0.5 and still expect -9 and 0.001 to pass, so the check
    // bounds the two planes separately and does not demand that one be the logarithm of the other.
    for (const auto& c : cases) {
        // A fresh record for each case keeps one spoilt value from leaking into the next.
        RVSceneImageFeatures f = validFeatures();
        c.spoil(f);
        EXPECT_EQ(featuresAreValid(f, 2), c.valid) << c.name;
    }
    // The planes hold two values, so the record is refused when the caller expects three pixels,
    // though its values are in range.
    EXPECT_FALSE(featuresAreValid(validFeatures(), 3)) << "another pixel count";
    EXPECT_TRUE(featuresAreValid(RVSceneImageFeatures{}, 0)) << "no pixels, no values";
}

TEST(FeatureChecks, PixelSimilarity)
{
    const struct {
        const char* name;
        void (*change)(RVSceneImageFeatures&);
        bool similar;
    } cases[] = {
        {"alike", [](RVSceneImageFeatures&) {}, true},
        {"gradient 0.45 at one is still flat", [](RVSceneImageFeatures& f) { f.gradientMagnitude[1] = 0.45f; }, true},
        {"gradient above 0.45 at one", [](RVSceneImageFeatures& f) { f.gradientMagnitude[1] = 0.46f; }, false},
        {"chroma 0.2 apart", [](RVSceneImageFeatures& f) { f.chromaR[1] = f.chromaR[0] + 0.2f; }, false},
        {"chroma 0.15 apart", [](RVSceneImageFeatures& f) { f.chromaR[1] = f.chromaR[0] + 0.15f; }, true},
        {"logLuma 0.7 apart", [](RVSceneImageFeatures& f) { f.logLuma[1] = f.logLuma[0] - 0.7f; }, false},
        {"logLuma 0.5 apart", [](RVSceneImageFeatures& f) { f.logLuma[1] = f.logLuma[0] - 0.5f; }, true},
        {"a NaN is never similar", [](RVSceneImageFeatures& f) { f.logLuma[1] = NAN; }, false},
    };
    // Comparisons with NaN are false, so the likeness must be written as differences within a
    // limit. Rejecting on a difference above the limit would let the NaN case through as similar.
    for (const auto& c : cases) {
        RVSceneImageFeatures f = RVSceneImageFeatures::defaultRecord(2, 1);
        // The baseline is set before the change runs, because the cases offset pixel 1 from what
        // pixel 0 holds: 0.7 apart means -1.0 against -1.7.
        f.logLuma = {-1.0f, -1.0f};
        f.gradientMagnitude = {0.1f, 0.1f};
        c.change(f);
        EXPECT_EQ(pixelsAreSimilar(0, 1, f), c.similar) << c.name;
        // Most changes touch pixel 1 only, so the swapped call shows that the gradient limit
        // applies to either argument and that differences count without their sign.
        EXPECT_EQ(pixelsAreSimilar(1, 0, f), c.similar) << c.name << " (swapped)";
    }
}

// The stricter likeness of the override stages: gradient 0.3, chroma 0.12, logLuma 0.45.
TEST(FeatureChecks, PixelCloseness)
{
    const struct {
        const char* name;
        void (*change)(RVSceneImageFeatures&);
        bool close;
    } cases[] = {
        {"alike", [](RVSceneImageFeatures&) {}, true},
        {"gradient 0.3 at one", [](RVSceneImageFeatures& f) { f.gradientMagnitude[1] = 0.3f; }, true},
        {"gradient 0.31 at one (similar still)", [](RVSceneImageFeatures& f) { f.gradientMagnitude[1] = 0.31f; }, false},
        {"chroma 0.13 apart", [](RVSceneImageFeatures& f) { f.chromaR[1] = f.chromaR[0] + 0.13f; }, false},
        {"chroma 0.11 apart", [](RVSceneImageFeatures& f) { f.chromaR[1] = f.chromaR[0] + 0.11f; }, true},
        {"logLuma 0.5 apart", [](RVSceneImageFeatures& f) { f.logLuma[1] = f.logLuma[0] - 0.5f; }, false},
        {"logLuma 0.4 apart", [](RVSceneImageFeatures& f) { f.logLuma[1] = f.logLuma[0] - 0.4f; }, true},
        {"a NaN is never close", [](RVSceneImageFeatures& f) { f.chromaG[0] = NAN; }, false},
    };
    // Gradient 0.31, chroma 0.13 and logLuma 0.5 apart lie within the similarity limits and are
    // refused here, which keeps the two tests from being merged or exchanged unnoticed.
    for (const auto& c : cases) {
        RVSceneImageFeatures f = RVSceneImageFeatures::defaultRecord(2, 1);
        f.logLuma = {-1.0f, -1.0f};
        f.gradientMagnitude = {0.1f, 0.1f};
        c.change(f);
        EXPECT_EQ(pixelsAreClose(0, 1, f), c.close) << c.name;
        EXPECT_EQ(pixelsAreClose(1, 0, f), c.close) << c.name << " (swapped)";
    }
}

TEST(RefinementStatistics, UpperDecilePosition)
{
    // With 1001 bins, bin k stands for position k / 1000, so the last bin is exactly 1.0.
    std::vector<std::int64_t> bins1001(1001, 0);
    const struct {
        const char* name;
        std::vector<std::pair<std::size_t, std::int64_t>> counts;  // bin, count
        // Passed separately from the histogram, so the two can disagree: with 10 samples the
        // target is 9, but the bins hold only 2, and the search falls through to 1.0.
        std::int64_t samples;
        double position;
    } cases[] = {
        {"one sample in bin 0", {{0, 1}}, 1, 0.0},
        {"ten samples over bins 0…9: target 9 is reached at bin 8", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}, 10, 0.008},
        {"all in the last bin", {{1000, 5}}, 5, 1.0},
        {"no samples", {}, 0, 0.0},
        {"a target never reached", {{3, 2}}, 10, 1.0},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> histogram = bins1001;
        for (const auto& [bin, count] : c.counts)
            histogram[bin] += count;
        EXPECT_DOUBLE_EQ(upperDecilePosition(histogram, c.samples), c.position) << c.name;
    }
    EXPECT_DOUBLE_EQ(upperDecilePosition(std::vector<std::int64_t>{0, 4}, 4), 1.0) << "two bins: k / 1";
    // With a single bin the divisor, bins - 1, would be zero and 0 / 0 would give NaN; the floor
    // of 1 yields 0.0.
    EXPECT_DOUBLE_EQ(upperDecilePosition(std::vector<std::int64_t>{4}, 4), 0.0) << "one bin: k / max(1, 0)";
}

TEST(RefinementStatistics, LongestConsecutiveRun)
{
    // The result counts values in a run, not the distance between its ends: 3, 4, 5 gives 3, and
    // the gap before 7 ends it. Runs may cross zero, and a longer run found later replaces an
    // earlier one, as 20 to 22 does after 7 and 8.
    const struct {
        std::set<std::int64_t> values;
        std::int64_t run;
    } cases[] = {
        {{}, 0}, {{5}, 1}, {{1, 3, 5}, 1}, {{3, 4, 5, 7}, 3}, {{-2, -1, 0, 1, 9, 10}, 4}, {{7, 8, 20, 21, 22}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(longestConsecutiveRun(c.values), c.run);
}

TEST(RefinementStatistics, TreeOverMountain)
{
    const std::vector<SceneClassID> full = {192, 192, 192, 184, 192};
    const std::vector<SceneClassID> current = {184, 184, 192, 184, 184};
    std::vector<RVSceneRawCropEvidence> evidence(5);
    for (std::size_t i = 0; i < 5; ++i)
        evidence[i].treeVotes = 2;
    evidence[1].treeVotes = 1;
    // Index 0 and 4 meet the three conditions together: 192 in full, 184 in current and two tree
    // votes. Index 1 has one vote, index 2 is still 192 in current, and index 3 is already 184 in
    // full.
    const bool expected[] = {true, false, false, false, true};
    for (std::int64_t i = 0; i < 5; ++i)
        EXPECT_EQ(isTreeOverMountain(i, full, current, evidence), expected[i]) << i;
    EXPECT_FALSE(isTreeOverMountain(5, full, current, evidence)) << "outside the arrays";
    // Index 0 is true with evidence, so the false here comes from the empty evidence alone, which
    // must be checked before it is indexed.
    EXPECT_FALSE(isTreeOverMountain(0, full, current, {})) << "without crop evidence";
}

TEST(RefinementStatistics, CoreOrderIsStableBySmallestIndexWithEmptyListsLast)
{
    // The keys are 4, none, 2, 4, none and 3. {9, 4} and {4, 5} tie on 4 and must keep their input
    // order, and the order inside a list stays as given, so the smallest index has to be searched
    // for rather than read from the front.
    std::vector<Indices> lists = {{9, 4}, {}, {7, 2, 8}, {4, 5}, {}, {3}};
    sortInCoreOrder(lists);
    EXPECT_EQ(lists, (std::vector<Indices>{{7, 2, 8}, {3}, {9, 4}, {4, 5}, {}, {}}));
}

}  // namespace
}  // namespace quessel
