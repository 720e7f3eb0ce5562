/*
 * Runs one dehaze request in three steps: keep the input pixels, find or measure the airlight
 * evidence on them, then apply the dehaze with a maker for the depth maps. The two keys work
 * independently of each other. The input key decides whether pixels and maps go through the
 * engine's memo, the evidence key whether evidence is looked up and stored.
 */
#include "Brisane/engine/dehaze/ChainDehaze.h"

#include <algorithm>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/dehaze/DehazeEvaluator.h"

namespace brisane {

RenderImage applyChainDehaze(CoreImageConversionEngine& engine, const RenderImage& image, const ChainDehaze& dehaze,
                             const CancellationToken& cancellation)
{
    DehazeInputMemo& memo = engine.dehazeInputMemo();
    auto keep = [&] { return dehaze.keep ? dehaze.keep() : DehazeEvaluator::keptImage(image, cancellation); };
    const RenderImage kept = dehaze.inputKey ? memo.keptImage(*dehaze.inputKey, keep) : keep();
    std::optional<DehazeEvidence> evidence;
    if (dehaze.evidenceKey)
        evidence = engine.cachedDehazeEvidence(*dehaze.evidenceKey);
    if (!evidence) {
        evidence = DehazeEvaluator::airlightEvidence(kept, dehaze.detailScale, cancellation);
        if (dehaze.evidenceKey)
            engine.storeDehazeEvidence(*dehaze.evidenceKey, *evidence);
    }
    // Passed as a callable because apply returns early for a zero amount and then needs no maps.
    // The airlight goes into the memo lookup since the maps depend on it.
    auto depthMaps = [&](const RenderImage& keptImage, const std::array<double, 3>& airlight) {
        auto make = [&] {
            return DehazeEvaluator::dehazeStage(keptImage, dehaze.frameRect, airlight, dehaze.detailScale, cancellation);
        };
        return dehaze.inputKey ? memo.depthMaps(*dehaze.inputKey, airlight, make) : make();
    };
    return DehazeEvaluator::apply(kept, std::clamp(dehaze.amount, -100.0, 100.0), dehaze.algorithmVersion, &*evidence,
                                  dehaze.detailScale, depthMaps, cancellation);
}

}  // namespace brisane
