/*
 * Turns a request for some scene classes into two grid masks, the cells asked for and the family's
 * remaining cells, and hands both to composeFamily. The grids are built before anything is queued,
 * so the delineation queue is held for the composition alone. The three calls differ in the masks
 * they read: water takes the water subtypes, the others the resolved classes. They share
 * composeOnQueue, which picks the thread and repacks the outcome.
 */
#include "app/scene/SAMDelineationEntryPoints.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "app/scene/SAMDelineationQueue.h"
#include "app/scene/SAMFamilyComposition.h"

namespace quessel::RVSAMDelineation {
namespace {

using Grid = std::vector<std::uint8_t>;

// The family's classes that `classIDs` leaves out.
SceneClassIDSet siblingClassIDs(Family family, const SceneClassIDSet& classIDs)
{
    const SceneClassIDSet all = familyClassIDs(family);
    SceneClassIDSet siblings;
    // std::set_difference needs both ranges sorted in the same order, which the two sets'
    // iteration has to provide.
    std::set_difference(all.begin(), all.end(), classIDs.begin(), classIDs.end(),
                        std::inserter(siblings, siblings.end()));
    return siblings;
}

// The composition on the delineation queue (inline from a work item of that queue, where waiting
// for it would wait for itself), then its outcome as the caller's answer.
Delineation composeOnQueue(DelineationContext& context, Family family, const Grid& seedGrid,
                           const std::optional<Grid>& siblingGrid, const RVSceneAnalysis::Result& result,
                           const brisane::Image& proxy)
{
    // Everything is captured by reference, and the sibling span points into siblingGrid. That
    // holds because the work is finished before composeOnQueue returns, inline or through sync.
    auto compose = [&] {
        std::optional<std::span<const std::uint8_t>> sibling;
        if (siblingGrid)
            sibling = std::span<const std::uint8_t>(*siblingGrid);
        return composeFamily(context, family, seedGrid, result, proxy, sibling, true);
    };
    brisane::SerialQueue& delineationQueue = queue();
    ComposedOutcome outcome = delineationQueue.isCurrent() ? compose() : delineationQueue.sync(std::move(compose));
    Delineation answer{std::nullopt, std::move(outcome.diagnostics)};
    if (outcome.pixels)
        answer.composed = ComposedPixels{std::move(*outcome.pixels), proxy.width(), proxy.height()};
    return answer;
}

}  // namespace

Delineation composedSkyPixels(DelineationContext& context, const RVSceneAnalysis::Result& result,
                              const brisane::Image& proxy)
{
    const Grid seedGrid = result.resolvedClassMask(familyClassIDs(Family::sky));
    // The whole family is asked for, so there are no siblings to keep out.
    return composeOnQueue(context, Family::sky, seedGrid, std::nullopt, result, proxy);
}

Delineation composedWaterPixels(DelineationContext& context, const RVSceneAnalysis::Result& result,
                                const SceneClassIDSet& classIDs, const brisane::Image& proxy)
{
    const Grid seedGrid = result.waterSubtypeMask(classIDs);
    const SceneClassIDSet siblings = siblingClassIDs(Family::water, classIDs);
    std::optional<Grid> siblingGrid;
    // When classIDs covers the whole family the grid stays absent, and the composition then has no
    // sibling cells to exclude.
    if (!siblings.empty())
        siblingGrid = result.waterSubtypeMask(siblings);
    return composeOnQueue(context, Family::water, seedGrid, siblingGrid, result, proxy);
}

Delineation composedScenePixels(DelineationContext& context, const RVSceneAnalysis::Result& result, Family family,
                                const SceneClassIDSet& classIDs, const brisane::Image& proxy)
{
    // Refused before any grid is built; the diagnostics keep their defaults apart from the reason.
    if (family == Family::sky || family == Family::water) {
        Delineation refused;
        refused.diagnostics.reason = std::string(noComposedSceneContractReason);
        return refused;
    }
    const Grid seedGrid = result.resolvedClassMask(classIDs);
    const SceneClassIDSet siblings = siblingClassIDs(family, classIDs);
    std::optional<Grid> siblingGrid;
    if (!siblings.empty())
        siblingGrid = result.resolvedClassMask(siblings);
    return composeOnQueue(context, family, seedGrid, siblingGrid, result, proxy);
}

}  // namespace quessel::RVSAMDelineation
