#pragma once

#include <optional>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/HealSpot.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// What the rest of the system (the heal compositor above all) needs of a conversion engine:
// analyse a negative, render a preview or an export of it, and heal spots into a source.
// Every operation is a synchronous, thread-safe call that blocks its (background) caller and
// throws; `cancellation` stands for the calling task: a request cancelled before its work
// starts ends with CancellationError.
class NegativeConversionEngine {
public:
    virtual ~NegativeConversionEngine() = default;

    // The automatic analysis of a source with default options.
    virtual NegativeAutoAnalysis analyze(const Image& source) = 0;
    // An 8-bit sRGB positive of the whole frame, at full detail, without component masks.
    virtual Image renderPreview(const Image& from, const NegativeConversionRecipe& recipe,
                                const std::optional<NegativeAutoAnalysis>& analysis,
                                const CancellationToken& cancellation = CancellationToken()) = 0;
    // A 16-bit sRGB positive, scaled down so that its long side is at most `maxLongEdge`
    // (absent: full size), without component masks.
    virtual Image renderExport(const Image& from, const NegativeConversionRecipe& recipe,
                               const std::optional<NegativeAutoAnalysis>& analysis, std::optional<int> maxLongEdge,
                               const CancellationToken& cancellation = CancellationToken()) = 0;
    // The source with `spots` healed by the filter healing, 16-bit, in the source's colour space.
    virtual Image renderHealedSource(const Image& from, const std::vector<HealSpot>& spots) = 0;
};

}  // namespace brisane
