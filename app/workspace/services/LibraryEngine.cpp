/*
 * Puts the library's conversion engine behind the engine port, one engine object per port
 * instance. Calls pass straight through to it, with the caller's cancellation token where the
 * library call accepts one. The analysis and film-base calls accept none, so for them the token is
 * tested once beforehand and a cancelled request ends in an exception. White balance from a picked
 * point takes two steps: a patch is measured from the image, then the measurement is solved into a
 * solution without the image.
 */
#include "app/workspace/services/LibraryServices.h"

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/CancellationError.h"
#include "app/workspace/ports/EnginePort.h"

namespace quessel {

namespace {

class LibraryEngine final : public EnginePort {
public:
    // Scene masks are hardened at a zero edge feather, as every engine of the model does.
    LibraryEngine()
        : engine_(true)
    {
    }

    // An analysis cannot be stopped once it runs; a cancelled request does not start.
    brisane::NegativeAutoAnalysis qsAnalyzeNegative(const brisane::Image& source,
                                                    const brisane::QSAnalysisOptions& options,
                                                    const brisane::CancellationToken& cancellation) override
    {
        // The only point at which the token counts: cancelling after this test has no effect, and
        // the caller still receives the finished analysis. A request cancelled earlier leaves by
        // exception, so no empty analysis can be mistaken for a real one.
        if (cancellation.isCancelled())
            throw brisane::CancellationError();
        return engine_.qsAnalyzeNegative(source, options);
    }

    // A measurement cannot be stopped once it runs; a cancelled request does not start.
    brisane::FilmBaseSample qsFilmBaseSample(const brisane::Image& source, const brisane::CGRectCodable& normalizedRect,
                                             const brisane::CancellationToken& cancellation) override
    {
        if (cancellation.isCancelled())
            throw brisane::CancellationError();
        // The rectangle goes on as given, in normalized coordinates; no conversion to pixels or
        // clamping happens at this level.
        return engine_.qsFilmBaseSample(source, normalizedRect);
    }

    // The whole-frame case of the region call below: both reach the same library function, here
    // with a detail scale of 1.0 and no frame rectangle. A change in how previews are rendered
    // therefore has to suit both.
    brisane::Image renderPreview(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                 const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                 const brisane::ComponentMaskBitmaps& componentMasks,
                                 const brisane::CancellationToken& cancellation) override
    {
        return engine_.renderPreview(source, recipe, analysis, componentMasks, 1.0, std::nullopt, cancellation);
    }

    // Differs from the plain preview only in letting the caller choose the detail scale and the
    // frame rectangle. An absent rectangle with a scale of 1.0 makes exactly the call that the
    // plain preview makes.
    brisane::Image renderPreviewRegion(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                       const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                       const brisane::ComponentMaskBitmaps& componentMasks, double detailScale,
                                       const std::optional<brisane::Rect>& frameRect,
                                       const brisane::CancellationToken& cancellation) override
    {
        return engine_.renderPreview(source, recipe, analysis, componentMasks, detailScale, frameRect, cancellation);
    }

    // The order of arguments differs from the other render calls: the layer and the recipe come
    // before the source image.
    brisane::Image renderMaskPreview(const brisane::MaskLayer& layer, const brisane::NegativeConversionRecipe& recipe,
                                     const brisane::Image& source,
                                     const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                     const brisane::ComponentMaskBitmaps& componentMasks,
                                     const brisane::CancellationToken& cancellation) override
    {
        return engine_.renderMaskPreview(layer, recipe, source, analysis, componentMasks, cancellation);
    }

    // An empty `maxLongEdge` is passed on as empty rather than replaced by a number here, so the
    // library can tell "no limit given" from a real size.
    brisane::Image renderExport(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                std::optional<int> maxLongEdge, const brisane::ComponentMaskBitmaps& componentMasks,
                                const brisane::CancellationToken& cancellation) override
    {
        return engine_.renderExport(source, recipe, analysis, maxLongEdge, componentMasks, cancellation);
    }

    // First half of picking white balance from a point. It needs the image, recipe and analysis,
    // and can be cancelled; the returned measurement is all that the solving step takes from them.
    brisane::WhiteBalancePatchMeasurement measureWhiteBalancePatch(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::Point sourcePoint,
        const brisane::WhiteBalanceMeasurementScope& scope, const brisane::CancellationToken& cancellation) override
    {
        return engine_.measureWhiteBalancePatch(source, recipe, analysis, sourcePoint, scope, cancellation);
    }

    // Measures around one source point, while the region variant below takes a rectangle. The two
    // return different measurement types, so their results cannot be interchanged.
    brisane::RangeMaskPatchMeasurement measureRangeMaskPatch(const brisane::Image& source,
                                                             const brisane::NegativeConversionRecipe& recipe,
                                                             const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                                             brisane::Point sourcePoint,
                                                             const brisane::CancellationToken& cancellation) override
    {
        return engine_.measureRangeMaskPatch(source, recipe, analysis, sourcePoint, cancellation);
    }
    brisane::RangeMaskRegionMeasurement measureRangeMaskRegion(const brisane::Image& source,
                                                               const brisane::NegativeConversionRecipe& recipe,
                                                               const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                                               const brisane::Rect& sourceRect,
                                                               const brisane::CancellationToken& cancellation) override
    {
        return engine_.measureRangeMaskRegion(source, recipe, analysis, sourceRect, cancellation);
    }

    // Second half of the pick: it works from the measurement and the starting temperature and tint
    // alone, so it can be repeated from other starting values without measuring the image again.
    // It takes no token, and a caller that wants to stop must do so before calling.
    brisane::WhiteBalanceSolution solveWhiteBalance(const brisane::WhiteBalancePatchMeasurement& measurement,
                                                    double startingTemperature, double startingTint) override
    {
        return engine_.solveWhiteBalance(measurement, startingTemperature, startingTint);
    }

    // Does in one call, from the image itself, what the point pick splits into measuring and
    // solving; `mode` selects the automatic method and no source point is needed.
    brisane::AutomaticWhiteBalanceResult automaticWhiteBalance(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::AutomaticWhiteBalanceMode mode,
        const brisane::CancellationToken& cancellation) override
    {
        return engine_.automaticWhiteBalance(source, recipe, analysis, mode, cancellation);
    }

private:
    // Held by value, so the engine lives exactly as long as this port, and every call on the port
    // uses this same engine object.
    brisane::CoreImageConversionEngine engine_;
};

}  // namespace

// Returns a new engine on each call. Callers that should share an engine must share the returned
// pointer, not call again.
std::shared_ptr<EnginePort> makeLibraryEngine()
{
    return std::make_shared<LibraryEngine>();
}

}  // namespace quessel
