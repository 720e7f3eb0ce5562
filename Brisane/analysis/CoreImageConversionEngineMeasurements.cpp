// The engine's measurements of the positive: each builds its measuring image on the pipeline
// lane, the one place it looks at cancellation, then runs its body as one work item on the
// render queue, so measurements, solves and analyses of one engine never overlap.

#include "Brisane/analysis/AutomaticWhiteBalance.h"
#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/analysis/RangeMaskSampling.h"
#include "Brisane/analysis/WhiteBalanceMeasurementImage.h"
#include "Brisane/analysis/WhiteBalanceMeasurementScope.h"
#include "Brisane/analysis/WhiteBalancePatchStatistics.h"
#include "Brisane/analysis/WhiteBalanceSolver.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

namespace {

// The recipe range samples are measured on: the frame's positive without framing and layers,
// every global adjustment kept.
NegativeConversionRecipe rangeMeasurementRecipe(const NegativeConversionRecipe& recipe)
{
    // Works on a copy, so the caller's recipe keeps its framing and layers. With rotation,
    // mirroring, crop or straightening left in, a point given in source coordinates would fall on
    // another part of the picture.
    NegativeConversionRecipe measured = recipe;
    measured.rotationDegrees = 0;
    measured.mirrored = false;
    measured.cropRect.reset();
    measured.straightenDegrees = 0;
    measured.maskLayers.clear();
    return measured;
}

void checkCancellation(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

}  // namespace

// The scope pointer selects the kind of image: with a scope, the white balance image for it; with
// null, the positive of the reduced range recipe. The pointer is used only during the call, so
// callers may pass the address of a local.
RenderImage CoreImageConversionEngine::measuringImage(const Image& source, const NegativeConversionRecipe& recipe,
                                                      const std::optional<NegativeAutoAnalysis>& analysis,
                                                      const WhiteBalanceMeasurementScope* scope,
                                                      const CancellationToken& cancellation)
{
    return pipelineLane_.run([&] {
        // Tested inside the lane, so a request cancelled while it waited for its turn stops before
        // any image is built. The token is also handed on to the image building.
        checkCancellation(cancellation);
        if (scope)
            return whiteBalanceMeasurementImage(*this, source, recipe, analysis, *scope, cancellation);
        return pipelineImage(source, rangeMeasurementRecipe(recipe), analysis, {}, 1.0, std::nullopt, cancellation);
    });
}

WhiteBalancePatchMeasurement CoreImageConversionEngine::measureWhiteBalancePatch(
    const Image& source, const NegativeConversionRecipe& recipe, const std::optional<NegativeAutoAnalysis>& analysis,
    Point sourcePoint, const WhiteBalanceMeasurementScope& scope, const CancellationToken& cancellation)
{
    // The image is finished before the work item is queued, so the pipeline lane is no longer held
    // while this waits for the render queue. The token is not passed on to the measurement, so a
    // cancellation arriving after this line does not stop it.
    const RenderImage image = measuringImage(source, recipe, analysis, &scope, cancellation);
    return renderQueue_.sync(
        [&] { return performWhiteBalancePatchMeasurement(whiteBalanceContext_, image, sourcePoint.x, sourcePoint.y); });
}

// Needs no source image, only a measurement taken earlier, so one measurement can be solved again
// from other starting values. It takes no cancellation token and skips the pipeline lane.
WhiteBalanceSolution CoreImageConversionEngine::solveWhiteBalance(const WhiteBalancePatchMeasurement& measurement,
                                                                  double startingTemperature, double startingTint)
{
    return renderQueue_.sync(
        [&] { return performWhiteBalanceSolve(*this, measurement, startingTemperature, startingTint); });
}

AutomaticWhiteBalanceResult CoreImageConversionEngine::automaticWhiteBalance(
    const Image& source, const NegativeConversionRecipe& recipe, const std::optional<NegativeAutoAnalysis>& analysis,
    AutomaticWhiteBalanceMode mode, const CancellationToken& cancellation)
{
    const WhiteBalanceMeasurementScope global = WhiteBalanceMeasurementScope::global();
    const RenderImage image = measuringImage(source, recipe, analysis, &global, cancellation);
    // The recipe is passed along with the image because the solve starts from its temperature and
    // tint.
    return renderQueue_.sync([&] { return performAutomaticWhiteBalance(*this, image, recipe, mode); });
}

RangeMaskPatchMeasurement CoreImageConversionEngine::measureRangeMaskPatch(
    const Image& source, const NegativeConversionRecipe& recipe, const std::optional<NegativeAutoAnalysis>& analysis,
    Point sourcePoint, const CancellationToken& cancellation)
{
    // The null scope asks for the range recipe's image, so the sample sees the global adjustments
    // but not the recipe's mask layers.
    const RenderImage image = measuringImage(source, recipe, analysis, nullptr, cancellation);
    // whiteBalanceContext_ is shared with the white balance patch measurement; the measurements
    // here touch it only within render queue items, which keeps their uses apart.
    return renderQueue_.sync(
        [&] { return performRangeMaskPatchMeasurement(whiteBalanceContext_, image, sourcePoint.x, sourcePoint.y); });
}

RangeMaskRegionMeasurement CoreImageConversionEngine::measureRangeMaskRegion(
    const Image& source, const NegativeConversionRecipe& recipe, const std::optional<NegativeAutoAnalysis>& analysis,
    const Rect& sourceRect, const CancellationToken& cancellation)
{
    // Builds the same kind of image as measureRangeMaskPatch, so a region and a point measured
    // with one recipe are comparable.
    const RenderImage image = measuringImage(source, recipe, analysis, nullptr, cancellation);
    return renderQueue_.sync(
        [&] { return performRangeMaskRegionMeasurement(whiteBalanceContext_, image, sourceRect); });
}

}  // namespace brisane
