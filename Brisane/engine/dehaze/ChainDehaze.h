#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Brisane/engine/dehaze/DehazeEvidenceCache.h"
#include "Brisane/engine/dehaze/DehazeInputMemo.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

class CoreImageConversionEngine;

// A dehaze of the chain (the frame's or a layer's) as one request.
struct ChainDehaze {
    double amount = 0;  // held to −100…100
    std::optional<std::string> algorithmVersion;
    double detailScale = 1.0;
    std::optional<Rect> frameRect;
    // Where the evidence is looked up and stored; without a key it is measured for this call alone.
    std::optional<DehazeEvidenceCacheKey> evidenceKey;
    // Where the image and its depth maps are kept across renders (the engine's DehazeInputMemo);
    // given only when the image is made from the source as the key says.
    std::optional<DehazeInputKey> inputKey;
    // How the image is rendered into memory when it is not found kept: the same pixels as
    // DehazeEvaluator::keptImage of the image (used when absent), made another way (from a kept
    // image of an earlier step).
    std::function<RenderImage()> keep;
};

// The dehaze of `image`: its pixels kept in memory (from the engine's memo under the input key
// when an earlier render kept them), the evidence from the engine's cache or measured on the
// evidence queue on a miss, and DehazeEvaluator::apply with the depth maps (kept too). The
// caller has checked that the dehaze runs (version, amount, detail scale).
RenderImage applyChainDehaze(CoreImageConversionEngine& engine, const RenderImage& image, const ChainDehaze& dehaze,
                             const CancellationToken& cancellation);

}  // namespace brisane
