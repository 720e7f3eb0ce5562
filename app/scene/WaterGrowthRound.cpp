/*
 * Grows a water surface outward by one round. Surface pixels that border candidates become seeds,
 * a best-first search spreads from them through candidate pixels, and the pixels it reached are
 * then accepted or rejected as connected components. The cost of a path is its worst step rather
 * than the sum of its steps. Cost, distance and owning profile per pixel live in RoundScratch, and
 * the surface maps stay unchanged until the search is over. The steps must run in the order reset,
 * seed, spread, accept, as growRound does.
 */
#include "app/scene/WaterGrowthRound.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/scene/ComponentGrowth.h"
#include "app/scene/PixelNeighbourhoods.h"
#include "app/scene/WaterFrontier.h"

namespace quessel::RVWaterMask {

namespace {

using RVSceneFamilyRefinement::fourNeighbours;

// How far from its profile a pixel may lie, worked out once a profile.
struct ProfileReach {
    // Spatial window for pixels without two crop votes: a profile taller than wide limits the
    // columns beside it; any other limits only how far above its top row growth may go.
    bool limitsColumns = false;
    std::int64_t firstColumn = 0, lastColumn = 0;  // when limitsColumns
    std::int64_t firstRow = 0;                     // otherwise
    // Appearance tolerances, each clamped so a very uniform or very varied seed stays usable.
    float chroma = 0, logLuma = 0, texture = 0, gradient = 0;
    // The sharpest step between neighbours that growth may cross.
    float edgeGradient = 0;
};

// A margin of `spanFactor` × the profile's extent, at least side / `sideShare`, at most side / 6,
// and 6 when that leaves less than 7.
std::int64_t windowMargin(std::int64_t span, std::int64_t spanFactor, std::int64_t side, std::int64_t sideShare)
{
    // The cap of a sixth of the side overrides both lower bounds. With a height of 480, a span of
    // 10 rows gives max(60, 30) = 60, a span of 3 gives max(18, 30) = 30, and a span of 20 is cut
    // from 120 to 80.
    std::int64_t margin = std::max(spanFactor * span, side / sideShare);
    margin = std::min(margin, side / 6);
    return margin < 7 ? 6 : margin;
}

ProfileReach reachOf(const SeedProfile& profile, std::int64_t width, std::int64_t height)
{
    ProfileReach reach;
    const std::int64_t rowSpan = profile.maximumRow - profile.minimumRow + 1;
    const std::int64_t columnSpan = profile.maximumColumn - profile.minimumColumn + 1;
    const std::int64_t rowMargin = windowMargin(rowSpan, 6, height, 16);
    const std::int64_t columnMargin = windowMargin(columnSpan, 3, width, 24);
    // A profile as wide as it is tall counts as wide and gets the row limit.
    reach.limitsColumns = columnSpan < rowSpan;
    // These bounds may lie outside the grid. They are only compared with a pixel's position and
    // never used as an index.
    reach.firstColumn = profile.minimumColumn - columnMargin;
    reach.lastColumn = profile.maximumColumn + columnMargin;
    reach.firstRow = profile.minimumRow - rowMargin;

    // A chroma spread of 0.01 gives 0.085, while spreads of 0 and 0.03 are clamped to 0.075 and
    // 0.145. All lower bounds are above zero, which the divisions in stepCost depend on. The edge
    // limit has the larger factor and bounds, so it is never tighter than the plain gradient limit
    // of the same profile.
    reach.chroma = std::clamp(3.5f * profile.chromaSpread + 0.05f, 0.075f, 0.145f);
    reach.logLuma = std::clamp(3.0f * profile.logLumaSpread + 0.4f, 0.65f, 1.35f);
    reach.texture = std::clamp(1.35f * profile.textureP90 + 0.025f, 0.12f, 0.38f);
    reach.gradient = std::clamp(1.35f * profile.gradientP90 + 0.025f, 0.18f, 0.42f);
    reach.edgeGradient = std::clamp(1.45f * profile.gradientP90 + 0.025f, 0.22f, 0.48f);
    return reach;
}

bool insideWindow(const ProfileReach& reach, std::int64_t index, std::int64_t width)
{
    if (reach.limitsColumns) {
        const std::int64_t column = index % width;
        return column >= reach.firstColumn && column <= reach.lastColumn;
    }
    // Nothing limits growth downwards: every row from firstRow to the bottom of the frame is
    // inside.
    return index / width >= reach.firstRow;
}

// Every pixel unreached, the frontier empty; memory already taken is reused.
void resetScratch(RoundScratch& scratch, std::size_t count)
{
    // Infinite cost and owner -1 together mean "not reached". The first path to arrive therefore
    // beats the stored cost without a special case.
    scratch.cost.assign(count, std::numeric_limits<float>::infinity());
    scratch.distance.assign(count, std::numeric_limits<std::int64_t>::max());
    scratch.owner.assign(count, -1);
    scratch.frontier.clear();
}

// The state of one round over the caller's maps. It keeps references to the features, surface,
// evidence and scratch and a view of the profiles, so all of them must outlive it.
class Round {
public:
    Round(const RVSceneImageFeatures& features, SurfaceMaps& surface, std::span<const SeedProfile> profiles,
          const WaterEvidenceMaps& evidence, std::int64_t width, std::int64_t height, RoundScratch& scratch)
        : features_(features), surface_(surface), profiles_(profiles), evidence_(evidence), width_(width),
          height_(height), longestPath_(std::max(width, height)), paths_(scratch), frontier_(scratch.frontier)
    {
        // The scratch may still hold the results of an earlier round, and an old finite cost would
        // block new paths or pass for a reached pixel.
        resetScratch(scratch, std::size_t(width * height));
        // Runs parallel to the profiles: the same profile index is used for both.
        reaches_.reserve(profiles.size());
        for (const SeedProfile& profile : profiles)
            reaches_.push_back(reachOf(profile, width, height));
    }

    void seedFromSurface()
    {
        const std::int64_t count = width_ * height_;
        for (std::int64_t p = 0; p < count; ++p) {
            // Surface pixels without a candidate neighbour could not take a single step, so they
            // are kept out of the frontier.
            if (!surface_.onSurface[std::size_t(p)] || !bordersCandidate(p))
                continue;
            // The profile comes from the distance to its bounding box and not from the subtype the
            // pixel already carries.
            const std::int64_t profile = nearestProfile(p, profiles_, width_);
            if (profile < 0)
                continue;
            paths_.cost[std::size_t(p)] = 0;
            paths_.distance[std::size_t(p)] = 0;
            paths_.owner[std::size_t(p)] = profile;
            frontier_.push({0, 0, p, profile, profiles_[std::size_t(profile)].classID});
        }
    }

    // Works like Dijkstra's algorithm with the maximum in place of the sum. Extending a path can
    // never lower its cost, which is why the cheapest path can be settled first.
    void spread()
    {
        while (!frontier_.empty()) {
            const FrontierNode node = frontier_.pop();
            // A pixel is pushed again whenever a better path to it is found; its older entries are
            // dropped here.
            if (isStale(node))
                continue;
            for (std::int64_t next : fourNeighbours(node.index, width_, height_))
                tryStep(node, next);
        }
    }

    // Judges the reached pixels as components; returns the pixels that joined the surface.
    std::int64_t acceptReachedComponents(std::int64_t& rejectedComponentPixels)
    {
        const std::int64_t count = width_ * height_;
        std::vector<bool> visited(std::size_t(count), false);
        std::vector<std::int64_t> component;
        std::int64_t added = 0;
        for (std::int64_t p = 0; p < count; ++p) {
            if (visited[std::size_t(p)] || !isReached(p))
                continue;
            // Connectivity ignores owners, so pixels reached from different profiles are judged
            // together when they touch.
            RVSceneFamilyRefinement::growComponent(p, visited, width_, height_, component,
                                                   [&](std::int64_t, std::int64_t to) { return isReached(to); });
            const auto size = std::int64_t(component.size());
            if (componentIsWater(component)) {
                for (std::int64_t i : component)
                    joinSurface(i);
                added += size;
            } else {
                // Added to the caller's running total, which is not reset here. Rejected pixels
                // keep their candidate kind, so a later round on the same maps can reach them
                // again.
                rejectedComponentPixels += size;
            }
        }
        return added;
    }

private:
    bool isCandidate(std::int64_t index) const
    {
        const CandidateKind kind = surface_.kinds[std::size_t(index)];
        return kind == CandidateKind::open || kind == CandidateKind::owned;
    }

    bool bordersCandidate(std::int64_t index) const
    {
        for (std::int64_t next : fourNeighbours(index, width_, height_))
            if (isCandidate(next))
                return true;
        return false;
    }

    bool isStale(const FrontierNode& node) const
    {
        const auto at = std::size_t(node.index);
        // Owner, cost and distance must all match what tryStep stored last; a difference in one of
        // them means that a later path took the pixel over.
        return paths_.owner[at] != node.profileIndex
               || std::fabs(paths_.cost[at] - node.cost) > frontierCostTolerance
               || paths_.distance[at] != node.distance;
    }

    bool isReached(std::int64_t index) const
    {
        const auto at = std::size_t(index);
        // Seeds also have an owner and a finite cost, but they are already on the surface and must
        // not be counted as newly reached.
        return !surface_.onSurface[at] && paths_.owner[at] >= 0 && std::isfinite(paths_.cost[at]);
    }

    // The cost of the path through `node` to its neighbour `next`; nothing above 1 is usable.
    // Returns infinity when a test refuses the step.
    float stepCost(const FrontierNode& node, std::int64_t next) const
    {
        constexpr float refused = std::numeric_limits<float>::infinity();
        const auto at = std::size_t(next);
        // Paths are at most as long as the longer side of the grid: on 640 × 360 a node at
        // distance 640 takes no further step.
        if (!isCandidate(next) || node.distance >= longestPath_ || surface_.onSurface[at])
            return refused;
        // Land, buildings and the like are water only where the crops or the other maps say so.
        if (surface_.kinds[at] == CandidateKind::owned && !evidence_.anyVote[at] && !evidence_.droppedWater[at])
            return refused;

        const SeedProfile& profile = profiles_[std::size_t(node.profileIndex)];
        const ProfileReach& reach = reaches_[std::size_t(node.profileIndex)];
        const bool twoView = evidence_.twoView[at];
        if (!twoView && !insideWindow(reach, next, width_))
            return refused;
        // Deep shadow looks like any dark water: only two crop votes vouch for it.
        if (!twoView && features_.luma[at] < 0.03f)
            return refused;

        // Local copies, because pixels with two crop votes loosen them without touching the
        // profile's own limits.
        float chromaTolerance = reach.chroma, logLumaTolerance = reach.logLuma;
        float textureLimit = reach.texture, gradientLimit = reach.gradient;
        const float dr = features_.chromaR[at] - profile.meanChromaR;
        const float dg = features_.chromaG[at] - profile.meanChromaG;
        const float db = features_.chromaB[at] - profile.meanChromaB;
        const float chromaDifference = std::sqrt(dr * dr + dg * dg + db * db);
        const float logLumaDifference = std::fabs(features_.logLuma[at] - profile.meanLogLuma);
        const float saturationDifference = std::fabs(features_.saturation[at] - profile.meanSaturation);
        // A fixed tolerance, unlike the others, which follow the spread of the profile.
        float saturationTolerance = 0.34f;
        if (twoView) {
            chromaTolerance *= 1.4f;
            logLumaTolerance *= 1.4f;
            saturationTolerance = 1.0f;
        }
        if (chromaDifference > chromaTolerance || logLumaDifference > logLumaTolerance
            || saturationDifference > saturationTolerance)
            return refused;
        if (twoView) {
            textureLimit *= 1.6f;
            gradientLimit *= 1.6f;
        }
        const float texture = features_.localTexture[at], gradient = features_.gradientMagnitude[at];
        if (texture > textureLimit || gradient > gradientLimit)
            return refused;

        // The share of its tolerance that the worst measure uses up; saturation only admits or
        // refuses. With texture at 0.5 of its limit and chroma at 0.8 of its tolerance the result
        // is 0.8, which one vote lowers to 0.56 and two votes to 0.36.
        float appearance = std::max({texture / textureLimit, gradient / gradientLimit,
                                     logLumaDifference / logLumaTolerance, chromaDifference / chromaTolerance});
        if (twoView)
            appearance *= 0.45f;
        else if (evidence_.anyVote[at])
            appearance *= 0.7f;

        const auto from = std::size_t(node.index);
        // The tests above compare the pixel with the profile's means; these compare it with the
        // pixel the path comes from. A pixel that matches the water colour is thus still refused
        // when a sharp edge lies in between.
        const float step = chromaDistance(node.index, next, features_);
        const float logLumaStep = std::fabs(features_.logLuma[from] - features_.logLuma[at]);
        // The pixel's own gradient is part of this maximum, and the edge limit is below the
        // 1.6-fold gradient limit for every profile. For pixels with two crop votes it is
        // therefore the edge limit that bounds the gradient: a gradientP90 of 0.2 gives 0.472 for
        // the loosened limit but 0.315 for the edge.
        const float edgeGradient = std::max(features_.gradientMagnitude[from], gradient);
        if (step > 0.17f || logLumaStep > 1.35f || edgeGradient > reach.edgeGradient)
            return refused;
        // Votes do not discount this part, so a step close to an edge limit stays expensive even
        // where the crops agree on water.
        const float stepPenalty = std::max({edgeGradient / reach.edgeGradient, logLumaStep / 1.35f, step / 0.17f});

        // The dearest step so far decides: from a node at 0.5, an appearance of 0.56 and a penalty
        // of 0.3 give 0.56, and a following step of 0.4 leaves it there.
        const float cost = std::max({node.cost, appearance, stepPenalty});
        return cost <= 1.0f ? cost : refused;
    }

    // Whether a path of `cost` and `distance` from profile `profileIndex` beats the best path to
    // `index` so far; near-equal costs go to the shorter path, the smaller subtype, the lower
    // profile index.
    bool improves(std::int64_t index, float cost, std::int64_t distance, std::int64_t profileIndex,
                  SceneClassID classID) const
    {
        const auto at = std::size_t(index);
        const float current = paths_.cost[at];
        if (cost < current - frontierCostTolerance)
            return true;
        // Rejects paths that are dearer by more than the tolerance. Written as a negation so that
        // a difference that is not a number is rejected too.
        if (!(std::fabs(cost - current) <= frontierCostTolerance))
            return false;
        if (distance != paths_.distance[at])
            return distance < paths_.distance[at];
        const std::int64_t owner = paths_.owner[at];
        const SceneClassID ownerClass =
            owner < 0 ? std::numeric_limits<SceneClassID>::max() : profiles_[std::size_t(owner)].classID;
        if (classID != ownerClass)
            return classID < ownerClass;
        // Strictly lower, so a path that ties in everything does not replace the stored one and is
        // not pushed again.
        return profileIndex < owner;
    }

    void tryStep(const FrontierNode& node, std::int64_t next)
    {
        const float cost = stepCost(node, next);
        if (!std::isfinite(cost))
            return;
        const std::int64_t distance = node.distance + 1;
        if (!improves(next, cost, distance, node.profileIndex, node.classID))
            return;
        const auto at = std::size_t(next);
        // The three stored values and the pushed node have to agree, since isStale recognises the
        // current entry by comparing them.
        paths_.cost[at] = cost;
        paths_.distance[at] = distance;
        paths_.owner[at] = node.profileIndex;
        frontier_.push({cost, distance, next, node.profileIndex, node.classID});
    }

    // Smooth, even water, either cheaply reached or backed by crop votes.
    bool componentIsWater(const std::vector<std::int64_t>& component) const
    {
        float texture = 0, gradient = 0, cost = 0;
        std::int64_t voted = 0;
        for (std::int64_t i : component) {
            // Every value is averaged over the component, so a few rough or costly pixels do not
            // sink a large even area.
            const auto at = std::size_t(i);
            texture += features_.localTexture[at];
            gradient += features_.gradientMagnitude[at];
            cost += paths_.cost[at];
            voted += evidence_.anyVote[at] ? 1 : 0;
        }
        const auto size = float(std::max<std::size_t>(component.size(), 1));
        const double voteFraction = double(voted) / double(component.size());
        // The texture and gradient limits hold in either case; votes can only make up for a high
        // cost. A component of 200 pixels with a mean cost of 0.7 needs at least 30 voted pixels.
        return texture / size <= 0.35f && gradient / size <= 0.4f && (cost / size <= 0.6f || voteFraction >= 0.15);
    }

    void joinSurface(std::int64_t index)
    {
        const auto at = std::size_t(index);
        const std::int64_t owner = paths_.owner[at];
        surface_.onSurface[at] = 1;
        surface_.subtypes[at] = owner >= 0 ? profiles_[std::size_t(owner)].classID : sceneClass::otherWater;
        // Once it is no longer a candidate, the pixel cannot be stepped on again and does not make
        // its neighbours seeds in a later round.
        surface_.kinds[at] = CandidateKind::none;
    }

    const RVSceneImageFeatures& features_;
    SurfaceMaps& surface_;
    std::span<const SeedProfile> profiles_;
    const WaterEvidenceMaps& evidence_;
    std::int64_t width_, height_, longestPath_;
    std::vector<ProfileReach> reaches_;
    RoundScratch& paths_;
    Frontier& frontier_;
};

// Both ends belong to the range, so a value equal to either bound has gap 0.
std::int64_t boxGap(std::int64_t value, std::int64_t minimum, std::int64_t maximum)
{
    if (value < minimum)
        return minimum - value;
    if (value > maximum)
        return value - maximum;
    return 0;
}

}  // namespace

// Adds the row gap and the column gap to each profile's bounding box. A pixel at row 10, column 20
// is 2 + 2 = 4 away from a box of rows 12 to 15 and columns 5 to 18. On equal gaps, such as inside
// two overlapping boxes, the lower index wins. Without profiles the result is -1.
std::int64_t nearestProfile(std::int64_t index, std::span<const SeedProfile> profiles, std::int64_t width)
{
    const std::int64_t row = index / width, column = index % width;
    std::int64_t nearest = -1, nearestGap = 0;
    for (std::size_t k = 0; k < profiles.size(); ++k) {
        const SeedProfile& profile = profiles[k];
        const std::int64_t gap = boxGap(row, profile.minimumRow, profile.maximumRow)
                                 + boxGap(column, profile.minimumColumn, profile.maximumColumn);
        if (nearest < 0 || gap < nearestGap) {
            nearest = std::int64_t(k);
            nearestGap = gap;
        }
    }
    return nearest;
}

// Euclidean distance over the three chroma planes; both indices must lie within them.
float chromaDistance(std::int64_t a, std::int64_t b, const RVSceneImageFeatures& features)
{
    const auto i = std::size_t(a), j = std::size_t(b);
    const float dr = features.chromaR[i] - features.chromaR[j];
    const float dg = features.chromaG[i] - features.chromaG[j];
    const float db = features.chromaB[i] - features.chromaB[j];
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// Allocates its working memory for this one round. A caller that runs several rounds can pass its
// own scratch to the other overload and reuse the memory.
std::int64_t growRound(const RVSceneImageFeatures& features, SurfaceMaps& surface,
                       std::span<const SeedProfile> profiles, const WaterEvidenceMaps& evidence,
                       std::int64_t& rejectedComponentPixels, std::int64_t width, std::int64_t height)
{
    RoundScratch scratch;
    return growRound(features, surface, profiles, evidence, rejectedComponentPixels, width, height, scratch);
}

std::int64_t growRound(const RVSceneImageFeatures& features, SurfaceMaps& surface,
                       std::span<const SeedProfile> profiles, const WaterEvidenceMaps& evidence,
                       std::int64_t& rejectedComponentPixels, std::int64_t width, std::int64_t height,
                       RoundScratch& scratch)
{
    // Returns before the scratch, the surface or the rejected count is touched. The sizes of the
    // maps are not tested here: each must hold width × height entries.
    if (width <= 0 || height <= 0 || profiles.empty())
        return 0;
    Round round(features, surface, profiles, evidence, width, height, scratch);
    round.seedFromSurface();
    round.spread();
    return round.acceptReachedComponents(rejectedComponentPixels);
}

}  // namespace quessel::RVWaterMask
