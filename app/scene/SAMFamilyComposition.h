#pragma once

// One family's composition: the coarse seed grid of a scene family turned into a mask at the
// proxy's resolution. The seed is split into connected components, SAM is prompted once per
// component, decoded masks that pass the score, growth and identity tests are laid over an
// upsampled copy of the seed, and the family's own rules finish it (sky: colour-guided seed,
// reclaim and a two-row downward extension, keeping out the water reference; water: the other
// water subtypes kept out and small holes absorbed; land, vegetation and buildings: a territory
// rule keeping out water, sky, other families' cells and the classes not asked for).
//
// Whatever cannot proceed ends the composition with one of the fixed reasons below and no pixels,
// so a doubtful mask is never delivered as SAM's. Runs on the delineation queue only; nested
// compositions for the references and the arbitration run inline there.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Brisane/platform/Image.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/SAMDelineationRecords.h"

namespace quessel::RVSAMDelineation {

class DelineationContext;

inline constexpr std::string_view seedOutOfRangeReason = "seed empty or geometry out of range";
inline constexpr std::string_view noComponentReason = "no component clears the 0.5% floor";
inline constexpr std::string_view encodeFailedReason = "image encode failed or embedding insane";
inline constexpr std::string_view noComponentAcceptedReason = "no SAM component accepted";
inline constexpr std::string_view assemblyOutOfShapeReason = "assembly inputs out of shape";
inline constexpr std::string_view emptiedReason = "composition emptied a present family";
inline constexpr std::string_view fullFrameReason = "composition reached full frame from a partial seed";

// The largest proxy a composition accepts, in pixels.
inline constexpr std::int64_t maximumProxyPixels = 16'777'216;

struct ComposedOutcome {
    std::optional<std::vector<std::uint8_t>> pixels;  // the proxy mask (0 or 255), only when delivered
    Diagnostics diagnostics;
    std::vector<SeedComponent> acceptedComponents;  // in processing order
};

// `seedGrid` and `siblingGrid` lie over the result's cell grid (non-zero = member); the sibling grid
// names the family's classes the caller did not ask for. The ground families consult the scene
// arbitration only with `arbitrate` on (the arbitration composes with it off). Never throws.
//
// Decodes of one composition may run on several threads; acceptance, counts, scores and the
// accepted list follow the component order (largest first) all the same.
ComposedOutcome composeFamily(DelineationContext& context, Family family, std::span<const std::uint8_t> seedGrid,
                              const RVSceneAnalysis::Result& result, const brisane::Image& proxy,
                              std::optional<std::span<const std::uint8_t>> siblingGrid, bool arbitrate);

}  // namespace quessel::RVSAMDelineation
