#pragma once

#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/analysis/RangeMaskPatchMeasurement.h"
#include "Brisane/analysis/RangeMaskRegionMeasurement.h"
#include "Brisane/analysis/WhiteBalanceMeasurementScope.h"
#include "Brisane/engine/ComponentMaskBitmaps.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/AutomaticWhiteBalanceMode.h"
#include "Brisane/model/AutomaticWhiteBalanceResult.h"
#include "Brisane/model/CGRectCodable.h"
#include "Brisane/model/FilmBaseSample.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"

namespace quessel {

// What the model needs of a conversion engine. The model has two, each with its own queues
// and caches: one for previews, analyses and exports, one for the queue's positive
// thumbnails. Calls block their background caller and throw the engine's errors, and
// brisane::CancellationError when `cancellation` was cancelled before the work started.
class EnginePort {
public:
    virtual ~EnginePort() = default;

    // The automatic analysis of a decoded negative under `options`.
    virtual brisane::NegativeAutoAnalysis qsAnalyzeNegative(const brisane::Image& source,
                                                            const brisane::QSAnalysisOptions& options,
                                                            const brisane::CancellationToken& cancellation) = 0;
    // The film base measured in `normalizedRect` of the decoded negative (fractions of the
    // image in its own orientation). Throws QSFilmBaseSampleError when the patch is no film base.
    virtual brisane::FilmBaseSample qsFilmBaseSample(const brisane::Image& source,
                                                     const brisane::CGRectCodable& normalizedRect,
                                                     const brisane::CancellationToken& cancellation) = 0;
    // An 8-bit sRGB positive of the whole frame at full detail, with the bitmaps of the recipe's
    // detected mask components that are at hand (a component without one is left out).
    virtual brisane::Image renderPreview(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                         const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                         const brisane::ComponentMaskBitmaps& componentMasks,
                                         const brisane::CancellationToken& cancellation) = 0;
    // The same of a smaller or partial source: `detailScale` is the source's width over the
    // full-resolution width (a proxy renders below 1), and `frameRect` (source pixels, origin top
    // left) places a tile inside the whole frame, so its crop, gradients and vignette fall as on
    // the whole frame. Without one the source is the whole frame.
    virtual brisane::Image renderPreviewRegion(const brisane::Image& source,
                                               const brisane::NegativeConversionRecipe& recipe,
                                               const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                               const brisane::ComponentMaskBitmaps& componentMasks,
                                               double detailScale, const std::optional<brisane::Rect>& frameRect,
                                               const brisane::CancellationToken& cancellation) = 0;
    // The grey overlay of `layer`'s combined mask over the whole frame as the preview shows it
    // (the recipe's orientation, crop and straightening), made from `source`; range components
    // select on the recipe's positive of it, detected components use their bitmaps at hand.
    virtual brisane::Image renderMaskPreview(const brisane::MaskLayer& layer,
                                             const brisane::NegativeConversionRecipe& recipe,
                                             const brisane::Image& source,
                                             const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                             const brisane::ComponentMaskBitmaps& componentMasks,
                                             const brisane::CancellationToken& cancellation) = 0;
    // The finished 16-bit sRGB positive of an export, with the bitmaps of the recipe's
    // detected mask components, scaled down to `maxLongEdge` on its long side when longer
    // (none: full size). A request cancelled before its render starts is not rendered.
    virtual brisane::Image renderExport(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                        const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                        std::optional<int> maxLongEdge, const brisane::ComponentMaskBitmaps& componentMasks,
                                        const brisane::CancellationToken& cancellation) = 0;

    // White balance of the positive: a neutral patch measured at a normalised source point
    // for the frame or one mask layer, the temperature and tint that neutralise it, and the
    // automatic white balance over the whole frame. The measurements throw
    // brisane::WhiteBalanceError besides the engine's errors; the solve never throws (its
    // status tells how it ended).
    virtual brisane::WhiteBalancePatchMeasurement measureWhiteBalancePatch(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::Point sourcePoint,
        const brisane::WhiteBalanceMeasurementScope& scope, const brisane::CancellationToken& cancellation) = 0;
    virtual brisane::WhiteBalanceSolution solveWhiteBalance(const brisane::WhiteBalancePatchMeasurement& measurement,
                                                            double startingTemperature, double startingTint) = 0;
    virtual brisane::AutomaticWhiteBalanceResult automaticWhiteBalance(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::AutomaticWhiteBalanceMode mode,
        const brisane::CancellationToken& cancellation) = 0;

    // Range-mask samples of a point and of a box (unit source coordinates) of the positive with
    // every global adjustment. Throw brisane::RangeMaskSampleError besides the engine's errors.
    virtual brisane::RangeMaskPatchMeasurement measureRangeMaskPatch(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::Point sourcePoint,
        const brisane::CancellationToken& cancellation) = 0;
    virtual brisane::RangeMaskRegionMeasurement measureRangeMaskRegion(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, const brisane::Rect& sourceRect,
        const brisane::CancellationToken& cancellation) = 0;
};

}  // namespace quessel
