/*
 * Finds which current instance each stored anchor refers to. matchScore rates a pair by box
 * overlap, centroid distance, area and face count; matchedInstanceOffsets fills a table of these
 * scores, and optimalAssignment picks distinct candidates with the highest total. The choice is
 * then tested pair by pair, and one weak or ambiguous pair rejects the whole match, so callers get
 * an offset for every anchor or nothing.
 */
#include "Brisane/segmentation/InstanceMatching.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Brisane/model/SemanticMaskSemantics.h"

namespace brisane::SegmentationService {

namespace {

// The four weights add up to 1, so two equal anchors with non-empty bounds and area score 1,
// within rounding.
constexpr double overlapWeight = 0.45;
constexpr double proximityWeight = 0.3;
constexpr double similarityWeight = 0.15;
constexpr double faceWeight = 0.1;
constexpr double proximityReach = 0.35;

double boxOverlap(const CGRectCodable& a, const CGRectCodable& b)
{
    const Rect first = a.rect(), second = b.rect();
    if (!first.intersects(second))
        return 0;
    const Rect common = first.intersection(second);
    const double intersection = common.width * common.height;
    const double unionArea = a.width * a.height + b.width * b.height - intersection;
    // Two 0.4 × 0.4 boxes shifted by 0.2 sideways share 0.08 of a union of 0.16 + 0.16 − 0.08 =
    // 0.24, giving 1/3.
    return unionArea > 0 ? intersection / unionArea : 0;
}

double centroidProximity(const MaskBrushPoint& a, const MaskBrushPoint& b)
{
    // Falls in a straight line from 1 at the same spot to 0 at the reach: a distance of 0.07 gives
    // 0.8, and 0.35 or more gives 0.
    return std::max(0.0, 1 - std::hypot(a.x - b.x, a.y - b.y) / proximityReach);
}

double areaSimilarity(double a, double b)
{
    const double larger = std::max(a, b);
    return larger > 0 ? std::min(a, b) / larger : 0;
}

double faceAgreement(std::size_t storedFaces, std::size_t candidateFaces)
{
    // An anchor stored without faces has no face evidence to contradict, so every candidate gets
    // the full share and the ranking is left to the other terms.
    if (storedFaces == 0)
        return faceWeight;
    if (candidateFaces == 0)
        return 0;
    // The weight is already included here, unlike in the other terms: 2 stored and 3 found faces
    // give 0.1 × 2/3, about 0.067.
    return faceWeight * (double(std::min(storedFaces, candidateFaces)) / double(std::max(storedFaces, candidateFaces)));
}

}  // namespace

double matchScore(const SemanticInstanceAnchor& stored, const SemanticInstanceAnchor& candidate)
{
    return ((overlapWeight * boxOverlap(stored.bounds, candidate.bounds)
             + proximityWeight * centroidProximity(stored.centroid, candidate.centroid))
            + similarityWeight * areaSimilarity(stored.areaFraction, candidate.areaFraction))
           + faceAgreement(stored.faceBounds.size(), candidate.faceBounds.size());
}

// Gives each row its own column so that the sum of scores is largest, which can differ from each
// row's best. For rows {0.9, 0.8} and {0.85, 0.1} the result is {1, 0} with total 1.65, although
// row 0 prefers column 0.
std::vector<std::int64_t> optimalAssignment(const std::vector<std::vector<double>>& scores)
{
    const std::size_t n = scores.size();
    if (n == 0)
        return {};
    const std::size_t m = scores.front().size();
    for (const std::vector<double>& row : scores)
        if (row.size() != m)
            return {};
    // Every row needs a column of its own, so more rows than columns cannot be assigned.
    if (n > m)
        return {};

    // Shortest augmenting paths with row potentials u and column potentials v; column 0 is a
    // virtual column, owner[j] the 1-based row assigned to column j (0 for none).
    constexpr double largest = std::numeric_limits<double>::max();
    std::vector<double> u(n + 1, 0), v(m + 1, 0);
    std::vector<std::size_t> owner(m + 1, 0), way(m + 1, 0);
    for (std::size_t r = 1; r <= n; ++r) {
        // The new row starts in the virtual column, and the search grows from there until it
        // reaches a column without an owner. In the example, row 2 reaches column 1, finds it
        // owned by row 1, and goes on through that row to the free column 2.
        owner[0] = r;
        std::size_t c0 = 0;
        std::vector<double> slack(m + 1, largest);
        std::vector<bool> used(m + 1, false);
        do {
            used[c0] = true;
            const std::size_t i0 = owner[c0];
            double delta = largest;
            std::size_t c1 = 0;
            for (std::size_t j = 1; j <= m; ++j) {
                if (used[j])
                    continue;
                // Scores are maximised by minimising 1 − score; the potentials reduce this cost,
                // and `slack` keeps the cheapest way found so far into each unused column.
                const double cost = 1 - scores[i0 - 1][j - 1] - u[i0] - v[j];
                if (cost < slack[j]) {
                    slack[j] = cost;
                    way[j] = c0;
                }
                if (slack[j] < delta) {  // strict: among equal slacks the lowest column wins
                    delta = slack[j];
                    c1 = j;
                }
            }
            // Shifting the potentials by delta brings the chosen column's slack to 0 and keeps the
            // pairs already assigned at reduced cost 0.
            for (std::size_t j = 0; j <= m; ++j) {
                if (used[j]) {
                    u[owner[j]] += delta;
                    v[j] -= delta;
                } else {
                    slack[j] -= delta;
                }
            }
            c0 = c1;
        } while (owner[c0] != 0);
        // Walks back along `way`, handing each column the owner of the one before it, so earlier
        // rows move over and the new row gets a place. In the example, column 2 takes row 1 and
        // column 1 takes row 2.
        do {
            const std::size_t c1 = way[c0];
            owner[c0] = owner[c1];
            c0 = c1;
        } while (c0 != 0);
    }

    std::vector<std::int64_t> assignment(n, -1);
    // Back from 1-based columns and rows to 0-based offsets; unowned columns are left out.
    for (std::size_t j = 1; j <= m; ++j)
        if (owner[j] != 0)
            assignment[owner[j] - 1] = std::int64_t(j - 1);
    if (std::find(assignment.begin(), assignment.end(), -1) != assignment.end())
        return {};
    return assignment;
}

std::optional<std::vector<std::int64_t>> matchedInstanceOffsets(std::span<const SemanticInstanceAnchor> anchors,
                                                                std::span<const SemanticInstanceAnchor> candidates)
{
    if (anchors.empty() || candidates.size() < anchors.size())
        return std::nullopt;
    std::vector<std::vector<double>> scores(anchors.size(), std::vector<double>(candidates.size()));
    for (std::size_t i = 0; i < anchors.size(); ++i)
        for (std::size_t j = 0; j < candidates.size(); ++j)
            scores[i][j] = matchScore(anchors[i], candidates[j]);
    std::vector<std::int64_t> assignment = optimalAssignment(scores);
    // An empty or short result means there was no full assignment; past this check each offset can
    // index its row of scores.
    if (assignment.size() != anchors.size())
        return std::nullopt;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const std::size_t chosen = std::size_t(assignment[i]);
        const double score = scores[i][chosen];
        double runnerUp = 0;  // no other candidate counts as 0
        // The runner-up may be a candidate assigned to another anchor. Two near-identical
        // candidates therefore leave a small margin even when the assignment gave them to
        // different anchors.
        for (std::size_t j = 0; j < candidates.size(); ++j)
            if (j != chosen)
                runnerUp = std::max(runnerUp, scores[i][j]);
        if (!(score >= SemanticMaskSemantics::minimumMatchScore)
            || !(score - runnerUp >= SemanticMaskSemantics::minimumWinnerMargin))
            return std::nullopt;
    }
    return assignment;
}

}  // namespace brisane::SegmentationService
