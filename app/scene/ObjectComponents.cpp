/*
 * Grows pixel regions breadth first, once to size same-id object regions and once to split a
 * component around its interior. The split has a fixed order: the mask is eroded, the surviving
 * pixels are flooded into cores, each core grows back through the uneroded mask, and a pixel goes
 * to the core that reaches it in the fewest steps. The erosion count is also the growth limit, so
 * a core wins back about as much rim as erosion took. Visited flags and queues are local to a
 * call, so calls share no state.
 */
#include "app/scene/ObjectComponents.h"

#include <algorithm>
#include <climits>

#include "app/scene/FeatureChecks.h"
#include "app/scene/PixelNeighbourhoods.h"
#include "app/scene/RefinementStatistics.h"

namespace quessel::RVSceneFamilyRefinement {

std::vector<std::int64_t> objectComponentSizes(std::span<const SceneClassID> classIDs, std::int64_t width,
                                               std::int64_t height, const FamilyTable& table)
{
    if (width <= 0 || height <= 0 || std::size_t(width * height) != classIDs.size())
        return {};
    const auto n = std::int64_t(classIDs.size());
    std::vector<std::int64_t> sizes(std::size_t(n), 0);
    std::vector<bool> visited(std::size_t(n), false);
    std::vector<std::int64_t> component;
    for (std::int64_t p = 0; p < n; ++p) {
        if (visited[std::size_t(p)])
            continue;
        visited[std::size_t(p)] = true;
        const SceneClassID c = classIDs[std::size_t(p)];
        // The family is looked up only for model ids; another id counts as an object unless it is
        // noSceneClass or unassigned.
        const bool namedFamily = isModelClassID(c) && familyOf(c, table) != RVSceneFamily::other;
        if (c == noSceneClass || namedFamily || isUnassignedClass(c))
            continue;
        // The list doubles as the flood's queue. It grows while head walks it, so it is read by
        // index: push_back may move its storage.
        component.assign(1, p);
        for (std::size_t head = 0; head < component.size(); ++head)
            for (std::int64_t q : fourNeighbours(component[head], width, height))
                if (!visited[std::size_t(q)] && classIDs[std::size_t(q)] == c) {
                    // Marked when queued, not when taken out, so a pixel touching the region on
                    // two sides is counted once.
                    visited[std::size_t(q)] = true;
                    component.push_back(q);
                }
        // The size is known only once the flood has run dry, hence the second walk. Three pixels
        // of one id in a row get 3 each; a fourth that touches them only diagonally gets 1.
        for (std::int64_t q : component)
            sizes[std::size_t(q)] = std::int64_t(component.size());
    }
    return sizes;
}

namespace {

// Each core costs a flood of its own in ownershipOf, so this also bounds that work.
constexpr std::size_t maximumCores = 16;

std::int64_t erosionIterations(std::int64_t width, std::int64_t height)
{
    const std::int64_t side = std::min(width, height);
    // Integer division: a 1920 × 1080 frame gives 1080 / 128 = 8 rounds, and a shorter side of 255
    // still gives 1.
    return side < 128 ? 1 : side / 128;
}

// The component mask eroded `iterations` times; only the component's own pixels are examined.
std::vector<bool> erodedMask(std::span<const std::int64_t> indices, const std::vector<bool>& mask,
                             std::int64_t width, std::int64_t height, std::int64_t iterations)
{
    std::vector<bool> previous = mask;
    for (std::int64_t iteration = 0; iteration < iterations; ++iteration) {
        // Starts all false, so border pixels and pixels outside the list drop out simply by not
        // being set.
        std::vector<bool> next(previous.size(), false);
        for (std::int64_t p : indices) {
            const std::int64_t row = p / width, column = p % width;
            if (row == 0 || row + 1 >= height || column == 0 || column + 1 >= width)
                continue;
            bool solid = previous[std::size_t(p)];
            for (std::int64_t q : eightNeighbours(p, width, height))
                solid = solid && previous[std::size_t(q)];
            next[std::size_t(p)] = solid;
        }
        // Replaced only after the whole round. Clearing pixels in place would let one removal
        // spread to pixels visited later in the same round and eat deeper than one ring.
        previous = std::move(next);
    }
    return previous;
}

// Cores: floods of similar eroded pixels, seeded in list order; the ones of at least `minimumSize`
// pixels, in core order.
std::vector<std::vector<std::int64_t>> coresOf(std::span<const std::int64_t> indices, const std::vector<bool>& eroded,
                                                const RVSceneImageFeatures& features, std::int64_t width,
                                                std::int64_t height, std::int64_t minimumSize)
{
    std::vector<bool> visited(eroded.size(), false);
    std::vector<std::vector<std::int64_t>> cores;
    for (std::int64_t seed : indices) {
        if (!eroded[std::size_t(seed)] || visited[std::size_t(seed)])
            continue;
        visited[std::size_t(seed)] = true;
        std::vector<std::int64_t> core = {seed};
        for (std::size_t head = 0; head < core.size(); ++head) {
            const std::int64_t p = core[head];
            for (std::int64_t q : fourNeighbours(p, width, height))
                if (eroded[std::size_t(q)] && !visited[std::size_t(q)] && pixelsAreSimilar(p, q, features)) {
                    visited[std::size_t(q)] = true;
                    core.push_back(q);
                }
        }
        // A flood below the floor is dropped but its pixels stay visited, so they cannot seed
        // another core. They can still join a kept core's group through ownershipOf.
        if (std::int64_t(core.size()) >= minimumSize)
            cores.push_back(std::move(core));
    }
    // Positions in this order become the owner numbers and fix the order of the groups, so sorting
    // has to come before ownership.
    sortInCoreOrder(cores);
    return cores;
}

// Which core each frame pixel is nearest to, in similar eight-neighbour steps within the
// component, up to `reach` steps.
struct Ownership {
    // INT32_MAX until a core reaches the pixel.
    std::vector<std::int32_t> bestDistance;
    // Index into the core list, or -1 while no core has reached the pixel.
    std::vector<std::int32_t> owner;
    // Set when another core equals the best distance. The owner then still names the earlier core,
    // so a reader must test this flag as well.
    std::vector<bool> tied;

    Ownership(std::size_t n) : bestDistance(n, INT32_MAX), owner(n, -1), tied(n, false) {}
};

// Runs one breadth-first flood per core, with all of the core's pixels starting at distance 0, and
// keeps the best result for each pixel.
Ownership ownershipOf(const std::vector<std::vector<std::int64_t>>& cores, const std::vector<bool>& mask,
                      const RVSceneImageFeatures& features, std::int64_t width, std::int64_t height,
                      std::int64_t reach)
{
    Ownership ownership(mask.size());
    // One distance array for every core: only the pixels a core reached are reset after it.
    std::vector<std::int16_t> distance(mask.size(), -1);
    std::vector<std::int64_t> reached;
    for (std::size_t m = 0; m < cores.size(); ++m) {
        reached.assign(cores[m].begin(), cores[m].end());
        for (std::int64_t p : reached)
            distance[std::size_t(p)] = 0;
        for (std::size_t head = 0; head < reached.size(); ++head) {
            const std::int64_t p = reached[head];
            const auto i = std::size_t(p);
            const std::int32_t d = distance[i];
            // A strictly nearer core takes the pixel and clears an earlier tie: distances 3, 3 and
            // then 2 leave the third core as sole owner.
            if (d < ownership.bestDistance[i]) {
                ownership.bestDistance[i] = d;
                ownership.owner[i] = std::int32_t(m);
                ownership.tied[i] = false;
            } else if (d == ownership.bestDistance[i] && ownership.owner[i] != std::int32_t(m)) {
                ownership.tied[i] = true;
            }
            // A pixel at the limit is recorded but not grown from, so no distance exceeds reach.
            if (d >= reach)
                continue;
            for (std::int64_t q : eightNeighbours(p, width, height))
                if (mask[std::size_t(q)] && distance[std::size_t(q)] < 0 && pixelsAreSimilar(p, q, features)) {
                    // Breadth-first order makes the first distance written the shortest one, so it
                    // is never revised within a core.
                    distance[std::size_t(q)] = std::int16_t(d + 1);
                    reached.push_back(q);
                }
        }
        // Without this reset the next core would take these pixels for ones it had already visited
        // and stop at them.
        for (std::int64_t p : reached)
            distance[std::size_t(p)] = -1;
    }
    return ownership;
}

bool featuresCover(const RVSceneImageFeatures& f, std::size_t n)
{
    for (const std::vector<float>* plane : {&f.luma, &f.logLuma, &f.chromaR, &f.chromaG, &f.chromaB, &f.saturation,
                                            &f.gradientMagnitude, &f.localTexture})
        if (plane->size() != n)
            return false;
    return true;
}

}  // namespace

std::vector<std::vector<std::int64_t>> splitIntoCoreGroups(std::span<const std::int64_t> indices,
                                                           const std::vector<bool>& mask,
                                                           const RVSceneImageFeatures& features, std::int64_t width,
                                                           std::int64_t height)
{
    if (indices.empty() || width <= 0 || height <= 0)
        return {};
    const auto n = std::size_t(width * height);
    // The later steps index the mask and features by pixel without checking, so one index outside
    // the frame rejects the whole call.
    if (mask.size() != n || !featuresCover(features, n)
        || std::any_of(indices.begin(), indices.end(), [&](std::int64_t p) { return p < 0 || std::size_t(p) >= n; }))
        return {};
    const std::int64_t iterations = erosionIterations(width, height);
    const std::vector<bool> eroded = erodedMask(indices, mask, width, height, iterations);
    const auto count = std::int64_t(indices.size());
    // The two rules meet at 6,400 pixels, where 6,400 / 200 = 32; a component of 20,000 pixels
    // needs cores of at least 100.
    const std::int64_t minimumSize = count >= 6'400 ? count / 200 : 32;
    const std::vector<std::vector<std::int64_t>> cores = coresOf(indices, eroded, features, width, height, minimumSize);
    if (cores.empty() || cores.size() > maximumCores)
        return {};
    const Ownership ownership = ownershipOf(cores, mask, features, width, height, iterations);
    std::vector<std::vector<std::int64_t>> groups(cores.size());
    // Walking the list keeps each group in the order of the indices. Tied and unreached pixels are
    // left out, so the groups together may not cover the component.
    for (std::int64_t p : indices) {
        const auto i = std::size_t(p);
        if (!ownership.tied[i] && ownership.bestDistance[i] <= iterations && ownership.owner[i] >= 0)
            groups[std::size_t(ownership.owner[i])].push_back(p);
    }
    std::erase_if(groups, [](const std::vector<std::int64_t>& group) { return group.empty(); });
    return groups;
}

}  // namespace quessel::RVSceneFamilyRefinement
