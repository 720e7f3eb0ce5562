#pragma once

// The three calls through which the scene-mask work asks for a SAM-delineated family mask of one
// frame: sky, water (the water-surface classes asked for) and the ground families land, vegetation
// and buildings (the scene classes asked for). Each prepares the seed grid and the sibling grid (the
// family's classes not asked for) from the scene analysis on the caller's thread, runs the family's
// composition on the delineation queue and waits for it: synchronous calls for background callers
// (inline when already on the queue). Nothing is thrown: when SAM cannot deliver, the pixels are
// absent and the diagnostics say why.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Brisane/platform/Image.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/SAMDelineationRecords.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSAMDelineation {

class DelineationContext;

inline constexpr std::string_view noComposedSceneContractReason = "family has no composed-scene contract";

// A delivered mask: 0 or 255 for each pixel of the proxy, row-major.
struct ComposedPixels {
    std::vector<std::uint8_t> pixels;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// What an entry point hands back: the mask when one was delivered, and the run's diagnostics on
// every path.
struct Delineation {
    std::optional<ComposedPixels> composed;
    Diagnostics diagnostics;
};

// `proxy` is the image `result` was computed from.
Delineation composedSkyPixels(DelineationContext& context, const RVSceneAnalysis::Result& result,
                              const brisane::Image& proxy);

// `classIDs`: the water-surface classes the caller's mask asks for.
Delineation composedWaterPixels(DelineationContext& context, const RVSceneAnalysis::Result& result,
                                const SceneClassIDSet& classIDs, const brisane::Image& proxy);

// Land, vegetation or buildings restricted to `classIDs`; sky and water give the reason
// "family has no composed-scene contract" at once, without queueing anything.
Delineation composedScenePixels(DelineationContext& context, const RVSceneAnalysis::Result& result, Family family,
                                const SceneClassIDSet& classIDs, const brisane::Image& proxy);

}  // namespace quessel::RVSAMDelineation
