#pragma once

#include <optional>
#include <vector>

#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Image.h"

namespace brisane {

struct NegativeConversionRecipe;
struct NegativeAutoAnalysis;

// What the heal compositor and the application hold of the conversion engine: four
// operations, in this order. Each runs its work on the engine's own queues and throws its
// errors (EngineError, CancellationError, the analysis's errors); callers are background tasks.
// CoreImageConversionEngine is the only implementation; it takes this protocol on together with
// its render entry points, which need the recipe and the analysis.
class NegativeConversionEngine {
public:
    virtual ~NegativeConversionEngine() = default;

    // The automatic analysis of a negative with default options.
    virtual NegativeAutoAnalysis analyze(const Image& source) = 0;
    // The preview bitmap of a frame (no analysis: nullptr).
    virtual Image renderPreview(const Image& source, const NegativeConversionRecipe& recipe,
                                const NegativeAutoAnalysis* analysis) = 0;
    // The export bitmap, its long side limited to `maxLongEdge` when given. Checks for
    // cancellation on the lane before building anything.
    virtual Image renderExport(const Image& source, const NegativeConversionRecipe& recipe,
                               const NegativeAutoAnalysis* analysis, std::optional<int> maxLongEdge) = 0;
    // The source with the spots healed by the engine's own spot healing.
    virtual Image renderHealedSource(const Image& source, const std::vector<HealSpot>& spots) = 0;
};

}  // namespace brisane
