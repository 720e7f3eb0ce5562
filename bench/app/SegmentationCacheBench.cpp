// The segmentation caches as a preview render reads them: the component masks of a recipe of 20
// layers holding 40 detected components (people with current cached masks, subjects, skies and
// scene classes), every one with its cache entry (goal ≤ 50 µs on one core); the segmentation
// request of a render with those caches full (goal ≤ 50 µs); and a quarter turn
// of a 2048 × 1536 grey mask (goal ≤ 5 ms on one core).

#include <benchmark/benchmark.h>

#include <vector>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "app/scene/GrayMaskImage.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/RotatedGrayMask.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;
using brisane::MaskKind;

brisane::Image grayMask(int width, int height)
{
    std::vector<std::uint8_t> bytes(std::size_t(width) * height);
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = std::uint8_t(index * 7);
    return makeGrayMaskImage(bytes, width, height);
}

// A model whose frame holds a recipe of 20 layers with 40 detected components, each with its
// current cache entry.
class FullCaches {
public:
    FullCaches()
    {
        model.modifyProxySources([&](auto& images) { images[frame] = grayMask(64, 48); });
        const brisane::Image mask = grayMask(64, 48);
        const auto land = RVSemanticMask::allTokens(MaskKind::land);
        const MaskKind kinds[] = {MaskKind::person, MaskKind::subject, MaskKind::sky, MaskKind::land};
        recipe.conversionStage = brisane::ConversionStage::identity;
        for (int layerIndex = 0; layerIndex < 20; ++layerIndex) {
            brisane::MaskLayer layer;
            for (int index = 0; index < 2; ++index) {
                brisane::MaskComponent component(kinds[(layerIndex * 2 + index) % 4]);
                if (component.kind == MaskKind::person) {
                    brisane::SemanticInstanceAnchor anchor;
                    anchor.areaFraction = 0.01 * layerIndex;
                    component.semanticAnchors = {anchor};
                    component.semanticMaskVersion = "people-1";
                    WorkspaceModel::SemanticMaskCacheEntry entry;
                    entry.key = brisane::SemanticMaskReplayKey(component);
                    entry.mask = mask;
                    model.modifySemanticMaskCache([&](auto& cache) { cache[frame][component.id] = entry; });
                }
                if (component.kind == MaskKind::land)
                    component.semanticClassTokens = {land.at(std::size_t(layerIndex) % land.size()), land.at(0)};
                if (component.kind != MaskKind::person)
                    model.modifySegmentationCache(
                        [&](auto& cache) { cache[frame][EditorSegmentationKey::forComponent(component)] = mask; });
                layer.components.push_back(std::move(component));
            }
            recipe.maskLayers.push_back(std::move(layer));
        }
    }

    test::ModelTestBench bench;
    WorkspaceModel& model = bench.makeModel();
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    brisane::NegativeConversionRecipe recipe;
};

void BM_CachedComponentMasksOf40Components(benchmark::State& state)
{
    FullCaches caches;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto masks = caches.model.cachedComponentMasks(caches.frame, caches.recipe);
        found = masks.size();
        benchmark::DoNotOptimize(masks);
    }
    state.counters["masks"] = double(found);
}

// What every render pays for its segmentation request when the caches hold everything: nothing is
// started (goal ≤ 50 µs on one core).
void BM_RequestSegmentationWithFullCaches(benchmark::State& state)
{
    FullCaches caches;
    for (auto _ : state)
        caches.model.requestSegmentation(caches.frame, caches.recipe);
    state.counters["tasks"] = caches.model.segmentationTask() ? 1 : 0;
}

void BM_RotatedGrayMaskQuarterTurn(benchmark::State& state)
{
    const brisane::Image mask = grayMask(2048, 1536);
    for (auto _ : state)
        benchmark::DoNotOptimize(rotatedGrayMask(mask, 90));
}

BENCHMARK(BM_CachedComponentMasksOf40Components)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestSegmentationWithFullCaches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotatedGrayMaskQuarterTurn)->Unit(benchmark::kMillisecond);

}  // namespace
