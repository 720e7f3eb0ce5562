/*
 * Supplies a scene's water mask, sky mask and per-cell ground-family winners, each looked up under
 * the analysis result's key and computed only on a miss. The two masks start as a grid taken from
 * the result, pass through composeFamily and end as its pixels or, failing those, as the upsampled
 * grid. The arbitration composes three families and keeps just their accepted components. The key
 * leaves the proxy out, so calls that share a key must share the proxy too. The mask union uses no
 * cache.
 */
#include "app/scene/SAMSceneReferences.h"

#include <algorithm>

#include "app/scene/ColorGuidedUpsampling.h"
#include "app/scene/RgbaBytes.h"
#include "app/scene/SAMFamilyComposition.h"
#include "app/scene/SAMMaskMorphology.h"
#include "app/scene/SAMModelSet.h"
#include "app/scene/SAMSeedComponents.h"

namespace quessel::RVSAMDelineation {
namespace {

bool hasSetCell(std::span<const std::uint8_t> grid)
{
    return std::any_of(grid.begin(), grid.end(), [](std::uint8_t cell) { return cell != 0; });
}

std::vector<std::uint8_t> nearestToProxy(std::span<const std::uint8_t> grid, const RVSceneAnalysis::Result& result,
                                         const brisane::Image& proxy)
{
    return nearestUpsampledMask(grid, result.width, result.height, proxy.width(), proxy.height());
}

// The sky grid brought to the proxy when its composition delivered nothing: with colour guidance
// when the proxy's bytes can be read and the guidance answers at proxy size, else nearest.
std::vector<std::uint8_t> skyFallback(std::span<const std::uint8_t> skyGrid, const RVSceneAnalysis::Result& result,
                                      const brisane::Image& proxy)
{
    const std::int64_t proxyPixels = std::int64_t(proxy.width()) * proxy.height();
    if (const auto rgba = rgbaBytes(proxy)) {
        auto guided = upsampleLabelMapColorGuided(skyGrid, result.width, result.height, *rgba, proxy.width(),
                                                  proxy.height());
        if (std::int64_t(guided.size()) == proxyPixels) {
            // Whatever non-zero label the guidance returns becomes 255, because a proxy mask holds
            // only 0 and 255.
            for (std::uint8_t& pixel : guided)
                pixel = pixel != 0 ? 255 : 0;
            return guided;
        }
    }
    return nearestToProxy(skyGrid, result, proxy);
}

// The grid cells of the components' members, as flags over the result's grid.
std::vector<std::uint8_t> confirmedCells(const std::vector<SeedComponent>& components, std::int64_t cellCount)
{
    // A negative count is raised to zero before the cast, which would otherwise turn it into an
    // enormous size.
    std::vector<std::uint8_t> cells(std::size_t(std::max<std::int64_t>(cellCount, 0)), 0);
    for (const SeedComponent& component : components)
        for (std::int64_t index : component.memberIndices)
            if (index >= 0 && index < cellCount)
                cells[std::size_t(index)] = 1;
    return cells;
}

}  // namespace

OptionalProxyMask waterReferencePixels(DelineationContext& context, const RVSceneAnalysis::Result& result,
                                       const brisane::Image& proxy)
{
    // The return type is spelled out because the branches return nullopt, an optional and a plain
    // vector, from which no common type could be deduced.
    return context.sceneReferences().waterReference.valueFor(result.key, [&]() -> OptionalProxyMask {
        const std::vector<std::uint8_t> waterGrid = result.waterSubtypeMask(familyClassIDs(Family::water));
        if (!hasSetCell(waterGrid))
            return std::nullopt;
        ComposedOutcome outcome = composeFamily(context, Family::water, waterGrid, result, proxy, std::nullopt, true);
        if (outcome.pixels)
            return std::move(outcome.pixels);
        return nearestToProxy(waterGrid, result, proxy);
    });
}

OptionalProxyMask skyReferencePixels(DelineationContext& context, const RVSceneAnalysis::Result& result,
                                     const brisane::Image& proxy)
{
    return context.sceneReferences().skyReference.valueFor(result.key, [&]() -> OptionalProxyMask {
        const std::vector<std::uint8_t> skyGrid = result.resolvedClassMask(familyClassIDs(Family::sky));
        if (!hasSetCell(skyGrid))
            return std::nullopt;
        ComposedOutcome outcome = composeFamily(context, Family::sky, skyGrid, result, proxy, std::nullopt, true);
        if (outcome.pixels)
            return std::move(outcome.pixels);
        return skyFallback(skyGrid, result, proxy);
    });
}

SceneArbitration arbitrateSceneFamilies(DelineationContext& context, const RVSceneAnalysis::Result& result,
                                        const brisane::Image& proxy)
{
    // The entry is stored only after this lambda returns, so a composition inside it that asked
    // for the same key's arbitration would miss and start over.
    return context.sceneReferences().arbitration.valueFor(result.key, [&] {
        const std::int64_t cellCount = result.width * result.height;
        std::array<std::vector<std::uint8_t>, 3> confirmed;
        for (std::size_t i = 0; i < groundFamilies.size(); ++i) {
            const std::vector<std::uint8_t> familyGrid = result.resolvedClassMask(familyClassIDs(groundFamilies[i]));
            const ComposedOutcome outcome =
                composeFamily(context, groundFamilies[i], familyGrid, result, proxy, std::nullopt, false);
            confirmed[i] = confirmedCells(outcome.acceptedComponents, cellCount);
        }
        // The positions are fixed as land, vegetation, buildings, so groundFamilies must keep that
        // order. In a single row with land confirmed at x = 0 and buildings at x = 4, cell 2 has
        // squared distance 4 to both and goes to land, while cell 3 has 9 against 1 and goes to
        // buildings.
        return SceneArbitration{
            result.width, result.height,
            sceneArbitrationWinners(confirmed[0], confirmed[1], confirmed[2], result.width, result.height)};
    });
}

void formMaskUnion(const OptionalProxyMask& mask, std::int64_t width, std::int64_t height,
                   OptionalProxyMask& accumulated)
{
    // The signs are tested first because two negative sizes multiply to a positive one: -2 × -3
    // would match a mask of 6 pixels.
    if (!mask || width < 0 || height < 0 || std::int64_t(mask->size()) != width * height)
        return;
    if (!accumulated) {
        accumulated = mask;
        return;
    }
    // An accumulated mask of another length is folded over the shared prefix only, so neither
    // index runs past its end.
    const std::size_t count = std::min(mask->size(), accumulated->size());
    for (std::size_t i = 0; i < count; ++i)
        if ((*mask)[i] != 0)
            (*accumulated)[i] = 255;
}

}  // namespace quessel::RVSAMDelineation
