/*
 * Checks how stored instance anchors are found again among fresh ones. matchScore rates a pair
 * from 0 to 1, optimalAssignment gives rows distinct columns with the largest total, and
 * matchedInstanceOffsets returns one candidate offset for each stored anchor or nothing at all. A
 * match needs a score of at least 0.62 and a lead of at least 0.1 over the runner-up. The boundary
 * test finds its inputs by bisection on matchScore itself, so it works at the exact double where
 * the answer changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "Brisane/segmentation/InstanceMatching.h"

using brisane::CGRectCodable;
using brisane::SemanticInstanceAnchor;
namespace seg = brisane::SegmentationService;

namespace {

// The box, centroid and area are set independently and need not agree, which lets a test change
// one term of the score alone. Only the number of faces is chosen; their boxes are identical
// placeholders in the corner of the bounds.
SemanticInstanceAnchor anchorOf(CGRectCodable bounds, double cx, double cy, double area, int faces = 0)
{
    SemanticInstanceAnchor anchor;
    anchor.bounds = bounds;
    anchor.centroid = {cx, cy};
    anchor.areaFraction = area;
    for (int k = 0; k < faces; ++k)
        anchor.faceBounds.push_back({bounds.x, bounds.y, 0.01, 0.01});
    return anchor;
}

// A person-shaped anchor whose box, centroid and area follow from its box.
SemanticInstanceAnchor personAt(double x, double y, double width, double height, int faces = 0)
{
    return anchorOf({x, y, width, height}, x + width / 2, y + height / 2, width * height * 0.7, faces);
}

// The stored anchor of the boundary tests and a candidate that overlaps it `share` of its height:
// same centroid, area and faces, so only the box overlap moves the score.
const SemanticInstanceAnchor boundaryStored = anchorOf({0.1, 0.1, 0.5, 0.5}, 0.35, 0.35, 0.2);
SemanticInstanceAnchor overlapping(double height)
{
    return anchorOf({0.1, 0.1, 0.5, height}, 0.35, 0.35, 0.2);
}

// The smallest candidate height whose score reaches `target` (bisection down to adjacent doubles).
double smallestHeightScoring(double target)
{
    // The loop keeps low under the target and high at or above it. This needs a target between the
    // scores of the two ends, about 0.5501 and 1, and a score that does not fall as the height
    // grows. For 0.62 the height comes out near 0.0778.
    double low = 0.0001, high = 0.5;  // scores below and at or above the target
    while (true) {
        const double middle = low + (high - low) / 2;
        // Once the middle equals one of the ends there is no double left between them, so high is
        // the exact smallest height and not just close to it.
        if (middle <= low || middle >= high)
            break;
        (seg::matchScore(boundaryStored, overlapping(middle)) >= target ? high : low) = middle;
    }
    return high;
}

// Brute-force reference: tries each order of the columns and gives row i the i-th of them. With
// more columns than rows the surplus entries are not read, so the same choice turns up several
// times, which does not change the maximum. It needs at least one row, no more rows than columns,
// and scores that are not negative, since best starts at -1.
double bestTotal(const std::vector<std::vector<double>>& scores)
{
    const std::size_t m = scores.front().size();
    std::vector<std::size_t> columns(m);
    // next_permutation goes through all orders only when it starts from the sorted one.
    std::iota(columns.begin(), columns.end(), 0);
    double best = -1;
    do {
        double total = 0;
        for (std::size_t i = 0; i < scores.size(); ++i)
            total += scores[i][columns[i]];
        best = std::max(best, total);
    } while (std::next_permutation(columns.begin(), columns.end()));
    return best;
}

}  // namespace

TEST(MatchScore, TermsAndWeights)
{
    const SemanticInstanceAnchor stored = anchorOf({0.1, 0.1, 0.2, 0.2}, 0.2, 0.2, 0.1);
    struct Row {
        const char* label;
        SemanticInstanceAnchor stored, candidate;
        double score;
    };
    // The weights are 0.45 for the box overlap (shared area over joint area), 0.3 for centroid
    // proximity, 0.15 for the area ratio and 0.1 for faces. In the shifted row the boxes share
    // 0.02 of a joint 0.06, giving 1/3, and proximity is 1 - 0.07 / 0.35 = 0.8. It reaches 0 at a
    // distance of 0.35, which the offsets 0.21 and 0.28 give exactly. Two zero areas earn nothing,
    // not a full match. Face counts are compared as smaller over larger, so 1 against 2 and 4
    // against 2 both give half of 0.1.
    const Row rows[] = {
        {"identical", stored, stored, 1.0},
        {"identical, with faces", anchorOf({0.1, 0.1, 0.2, 0.2}, 0.2, 0.2, 0.1, 2),
         anchorOf({0.1, 0.1, 0.2, 0.2}, 0.2, 0.2, 0.1, 2), 1.0},
        // half the box shifted: overlap 1/3 (0.15), centroid 0.07 away: proximity 0.8 (0.24)
        {"shifted by half a box", stored, anchorOf({0.2, 0.1, 0.2, 0.2}, 0.27, 0.2, 0.1), 0.15 + 0.24 + 0.15 + 0.1},
        // boxes apart, centroids 0.35 or more apart, half the area: 0.075 + 0.1 for faces
        {"far apart", stored, anchorOf({0.6, 0.6, 0.2, 0.2}, 0.2 + 0.21, 0.2 + 0.28, 0.05), 0.075 + 0.1},
        {"boxes touching only", stored, anchorOf({0.3, 0.1, 0.2, 0.2}, 0.55, 0.2, 0.1), 0.15 + 0.1},
        {"no areas", anchorOf({0.6, 0.6, 0.2, 0.2}, 0.9, 0.9, 0), anchorOf({0, 0, 0.1, 0.1}, 0, 0, 0), 0.1},
        {"empty boxes at one point", anchorOf({0.5, 0.5, 0, 0}, 0, 0.9, 0.1), anchorOf({0.5, 0.5, 0, 0}, 0.9, 0, 0.1),
         0.15 + 0.1},
        // faces: a stored anchor without faces keeps its 0.1; with faces it loses them against none
        {"stored without faces, candidate with 3", anchorOf({0.6, 0.6, 0.2, 0.2}, 0.9, 0.9, 0),
         anchorOf({0, 0, 0.1, 0.1}, 0, 0, 0, 3), 0.1},
        {"stored 2 faces, candidate none", anchorOf({0.6, 0.6, 0.2, 0.2}, 0.9, 0.9, 0, 2),
         anchorOf({0, 0, 0.1, 0.1}, 0, 0, 0), 0},
        {"stored 2 faces, candidate 1", anchorOf({0.6, 0.6, 0.2, 0.2}, 0.9, 0.9, 0, 2),
         anchorOf({0, 0, 0.1, 0.1}, 0, 0, 0, 1), 0.05},
        {"stored 2 faces, candidate 4", anchorOf({0.6, 0.6, 0.2, 0.2}, 0.9, 0.9, 0, 2),
         anchorOf({0, 0, 0.1, 0.1}, 0, 0, 0, 4), 0.05},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(seg::matchScore(row.stored, row.candidate), row.score, 1e-12) << row.label;
    EXPECT_EQ(seg::matchScore(stored, stored), 1.0) << "exactly 1";
}

TEST(MatchScore, TermsAreSummedLeftToRight)
{
    // Overlap 0.18343…, proximity 0.74127…, similarity 0.81632…, faces 0.05. Summed as
    // ((overlap + proximity) + similarity) + faces the score is 0.47737577139174087; grouping the
    // last two terms first gives the next double up, 0.4773757713917409.
    const SemanticInstanceAnchor stored = anchorOf({0.1, 0.2, 0.3, 0.4}, 0.25, 0.4, 0.12, 2);
    // The boxes share 0.12 x 0.31 = 0.0372 of a joint 0.2028. The centroids are about 0.0906
    // apart, which is 0.259 of 0.35. The areas give 0.12 / 0.147, and one face against two gives
    // half of 0.1.
    const SemanticInstanceAnchor candidate = anchorOf({0.28, 0.11, 0.3, 0.4}, 0.24, 0.49, 0.147, 1);
    // Compared exactly, because the two ways of grouping differ by a single double and a tolerance
    // would hide that.
    EXPECT_EQ(seg::matchScore(stored, candidate), 0.47737577139174087);
}

TEST(OptimalAssignment, AgreesWithBruteForceOnRandomMatrices)
{
    // The fixed seed makes a failing trial number repeatable with the same standard library.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> score(0.0, 1.0);
    for (int trial = 0; trial < 300; ++trial) {
        // Gives 1 to 5 rows and from that many up to 6 columns. There are never more rows than
        // columns, which optimalAssignment would answer with an empty result, and the brute force
        // stays at 6! = 720 orders or fewer.
        const std::size_t rows = 1 + random() % 5;
        const std::size_t columns = rows + random() % (7 - rows);
        std::vector<std::vector<double>> scores(rows, std::vector<double>(columns));
        for (auto& row : scores)
            for (double& value : row)
                value = score(random);
        const std::vector<std::int64_t> assignment = seg::optimalAssignment(scores);
        ASSERT_EQ(assignment.size(), rows) << "trial " << trial;
        // Sorting a copy puts equal columns side by side, so a column given to two rows is found
        // by adjacent_find. The original keeps its row order for the sum below.
        std::vector<std::int64_t> sorted = assignment;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "one column per row";
        double total = 0;
        for (std::size_t i = 0; i < rows; ++i)
            total += scores[i][std::size_t(assignment[i])];
        // The totals are compared and not the columns, so another choice with the same total would
        // also be accepted.
        EXPECT_NEAR(total, bestTotal(scores), 1e-12) << "trial " << trial;
    }
}

TEST(OptimalAssignment, TiesGoToTheLowestColumnAndMalformedMatricesGiveNothing)
{
    EXPECT_EQ(seg::optimalAssignment({{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}), (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(seg::optimalAssignment({{0.9, 0.9}}), (std::vector<std::int64_t>{0}));
    // Both rows score best in column 1. Giving it to the first row makes 0.9 + 0.1 = 1.0, giving
    // it to the second 0.2 + 0.95 = 1.15.
    EXPECT_EQ(seg::optimalAssignment({{0.2, 0.9}, {0.1, 0.95}}), (std::vector<std::int64_t>{0, 1}))
        << "the larger total, not each row's best";
    // Unusable input gives an empty assignment and no exception, so a caller has to compare the
    // result's size with the number of rows before indexing it.
    EXPECT_TRUE(seg::optimalAssignment({}).empty()) << "no rows";
    EXPECT_TRUE(seg::optimalAssignment({{0.5}, {0.5}}).empty()) << "more rows than columns";
    EXPECT_TRUE(seg::optimalAssignment({{0.5, 0.5}, {0.5}}).empty()) << "rows of unequal length";
    EXPECT_TRUE(seg::optimalAssignment({{}, {}}).empty()) << "rows without columns";
}

TEST(MatchedInstanceOffsets, AcceptsOnlyGoodClearMatches)
{
    const SemanticInstanceAnchor left = personAt(0.05, 0.2, 0.2, 0.6, 1);
    const SemanticInstanceAnchor middle = personAt(0.4, 0.2, 0.2, 0.6, 1);
    const SemanticInstanceAnchor right = personAt(0.72, 0.25, 0.2, 0.6, 1);
    // The same people found again, slightly moved.
    const SemanticInstanceAnchor leftAgain = personAt(0.06, 0.21, 0.2, 0.6, 1);
    const SemanticInstanceAnchor rightAgain = personAt(0.71, 0.24, 0.21, 0.6, 1);

    struct Row {
        const char* label;
        std::vector<SemanticInstanceAnchor> anchors, candidates;
        std::optional<std::vector<std::int64_t>> offsets;
    };
    // An offset is a position in the candidate list, given in the order of the stored anchors:
    // right is found at 2 and left at 1. In the runner-up row the scores are about 0.93 and 0.90,
    // both good but too close to tell apart. left against middle has no overlap and centroids 0.35
    // apart, which leaves about 0.25. In the last row that kind of miss for middle also discards
    // the good match for left.
    const Row rows[] = {
        {"no stored anchors", {}, {left}, std::nullopt},
        {"fewer candidates than anchors", {left, right}, {leftAgain}, std::nullopt},
        {"one to one", {left}, {leftAgain}, std::vector<std::int64_t>{0}},
        {"two stored against three fresh, in stored order", {right, left}, {middle, leftAgain, rightAgain},
         std::vector<std::int64_t>{2, 1}},
        {"identical candidates: no margin", {left}, {leftAgain, leftAgain}, std::nullopt},
        {"the runner-up within 0.1", {left}, {leftAgain, personAt(0.07, 0.2, 0.2, 0.6, 1)}, std::nullopt},
        {"only a poor candidate", {left}, {middle}, std::nullopt},
        {"one good match, one refused: nothing", {left, middle}, {leftAgain, right}, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(seg::matchedInstanceOffsets(row.anchors, row.candidates), row.offsets) << row.label;
}

TEST(MatchedInstanceOffsets, TheScoreAndMarginBoundariesIncludeEquality)
{
    const double atThreshold = smallestHeightScoring(0.62);
    // The next double down. By the way the bisection ends, it is the largest height that still
    // scores under 0.62.
    const double belowThreshold = std::nextafter(atThreshold, 0.0);
    const double score = seg::matchScore(boundaryStored, overlapping(atThreshold));
    // These checks are asserted because the expectations below mean something only if the two
    // heights really lie on either side of 0.62.
    ASSERT_GE(score, 0.62);
    ASSERT_LT(score - 0.62, 1e-12);
    ASSERT_LT(seg::matchScore(boundaryStored, overlapping(belowThreshold)), 0.62);

    const std::vector<SemanticInstanceAnchor> stored = {boundaryStored};
    const std::vector<SemanticInstanceAnchor> alone = {overlapping(atThreshold)};
    const std::vector<SemanticInstanceAnchor> justBelow = {overlapping(belowThreshold)};
    EXPECT_EQ(seg::matchedInstanceOffsets(stored, alone), std::vector<std::int64_t>{0})
        << "0.62 alone: the missing runner-up counts as 0";
    EXPECT_FALSE(seg::matchedInstanceOffsets(stored, justBelow).has_value()) << "just under 0.62";

    // A runner-up beside the stored box whose centroid lies `distance` from the stored one: the
    // nearer it is, the higher it scores. Find where the margin reaches 0.1 (adjacent doubles).
    auto runnerUp = [](double distance) { return anchorOf({0.7, 0.7, 0.2, 0.2}, 0.35 + distance, 0.35, 0.2); };
    // The runner-up's box does not overlap the stored one, so it scores 0.25 + 0.3 * (1 - distance
    // / 0.35). At distance 0 that is 0.55, a margin of 0.07; at 0.35 it is 0.25, a margin of 0.37.
    // The loop narrows this down as before, to a distance near 0.035 where the runner-up scores
    // 0.52.
    double within = 0.0, beyond = 0.35;  // margins under and at least 0.1
    while (true) {
        const double middle = within + (beyond - within) / 2;
        if (middle <= within || middle >= beyond)
            break;
        (score - seg::matchScore(boundaryStored, runnerUp(middle)) >= 0.1 ? beyond : within) = middle;
    }
    ASSERT_LT(std::fabs(score - seg::matchScore(boundaryStored, runnerUp(beyond)) - 0.1), 1e-12);
    const std::vector<SemanticInstanceAnchor> withMargin = {overlapping(atThreshold), runnerUp(beyond)};
    // The two lists differ only in the last double of the runner-up's distance. The better
    // candidate stays first in both, so the margin alone decides between offset 0 and no result.
    const std::vector<SemanticInstanceAnchor> withinMargin = {overlapping(atThreshold), runnerUp(within)};
    EXPECT_EQ(seg::matchedInstanceOffsets(stored, withMargin), std::vector<std::int64_t>{0}) << "a margin of 0.1";
    EXPECT_FALSE(seg::matchedInstanceOffsets(stored, withinMargin).has_value()) << "a margin just under 0.1";
}
