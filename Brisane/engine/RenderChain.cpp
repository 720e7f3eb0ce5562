/*
 * Builds the chain from negative to framed positive as a graph on the pipeline lane. The source is
 * brought into the working space, healed, inverted, adjusted and framed, each step taking the
 * image the previous one returned, with cancellation checks in between. The stages before framing
 * work in source coordinates, which the frame rectangle and the mask layers rely on, so
 * orientation and crop have to come last. A source without pixels ends in EngineError, a cancelled
 * request in CancellationError.
 */
#include "Brisane/engine/RenderChain.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Brisane/engine/BaseInversionPlan.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineColorStatics.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/GlobalAdjustmentStages.h"
#include "Brisane/engine/MaskLayerApplication.h"
#include "Brisane/engine/WorkingSpaceSource.h"
#include "Brisane/engine/filters/ColorInvert.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/stages/DensityInversionStages.h"
#include "Brisane/engine/stages/LegacySpotHealing.h"
#include "Brisane/engine/stages/ProfileLook.h"
#include "Brisane/io/CancellationError.h"

namespace brisane {

std::optional<Rect> engineFrameRect(const std::optional<Rect>& frameRect, int sourceHeight)
{
    if (!frameRect)
        return std::nullopt;
    // With a source 1000 high, a rectangle at y = 100 and 200 high has maxY 300 and so starts at
    // 700 from the bottom; x and the size stay as they are.
    return Rect{frameRect->x, double(sourceHeight) - frameRect->maxY(), frameRect->width, frameRect->height};
}

namespace {

void checkCancellation(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

// Luminance weights in every row: the grey of a black-and-white negative before it is inverted.
RenderImage greyByLuminanceWeights(const RenderImage& image)
{
    // One row used for all three outputs makes red, green and blue equal; its last entry, 0, keeps
    // alpha out of the sum.
    const std::array<double, 3>& w = workingLuminanceWeights();
    const std::array<float, 4> row{float(w[0]), float(w[1]), float(w[2]), 0};
    ColorMatrix matrix;
    matrix.red = row;
    matrix.green = row;
    matrix.blue = row;
    return colorMatrix(image, matrix);
}

// Carries the analysis points over by position. applyBaseInversion unpacks the channels as red,
// green and blue, so the order must be the same on both sides.
DensityEndpoints densityEndpoints(const std::array<NegativeAutoAnalysis::ChannelPoints, 3>& points)
{
    DensityEndpoints endpoints;
    for (std::size_t c = 0; c < 3; ++c)
        endpoints.channels[c] = {points[c].tWhite, points[c].tBase, points[c].gammaOverride};
    return endpoints;
}

// Step 4: exactly one way from negative to positive, as the plan says.
RenderImage applyBaseInversion(const RenderImage& input, const BaseInversionPlan& plan,
                               const NegativeConversionRecipe& recipe)
{
    using Inversion = BaseInversionPlan::Inversion;
    // Read once for all branches; only the plain invert branch leaves the bands unused.
    const ToneBandAmounts bands = ToneBandAmounts::of(recipe);
    // Returns before reconstruction and the grey matrix, so with this inversion those parts of the
    // plan have no effect.
    if (plan.inversion == Inversion::toneBandsOnly)
        return applyToneBands(input, bands, ToneBandSpace::linearSRGB, 0.87, 0.35);

    RenderImage image = input;
    // Has to come before the grey matrix: it rebuilds one channel with the help of another, and
    // after the matrix all three are equal, so a donor would have nothing of its own to give.
    if (plan.reconstruction)
        image = applyClippedChannelReconstruction(image, channelIndex(plan.reconstruction->channel),
                                                  channelIndex(plan.reconstruction->donor), plan.reconstruction->threshold,
                                                  plan.reconstruction->ratio);
    if (plan.greyMatrix)
        image = greyByLuminanceWeights(image);

    const DensityEndpoints points = densityEndpoints(plan.points);
    const auto& [red, green, blue] = points.channels;
    switch (plan.inversion) {
    case Inversion::invert:
        return colorInvert(image);
    // The profile's path. Pre-saturation, when planned, lies between the density and print curves;
    // the look follows the print curves and precedes the tone bands, which work here in linear
    // Display P3, not in linear sRGB as in the early return above.
    case Inversion::profileCurves:
        image = applyDensityCurves(image, points);
        if (plan.applyPreSaturation)
            image = applyPreSaturation(image, plan.preSaturation);
        image = applyPrintCurves(image, red.gammaOverride, green.gammaOverride, blue.gammaOverride,
                                 recipe.qsConversionProfile);
        image = applyProfileLook(image, recipe.qsConversionProfile, recipe.qsConversionProfileVersion);
        return applyToneBands(image, bands, ToneBandSpace::linearDisplayP3, 0.95, 0.25);
    // Pre-saturation has to act on the result of the density curves and ahead of the print curves,
    // so the density step is a call of its own here, unlike in singleCurve.
    case Inversion::preSaturatedNeutral:
        image = applyDensityCurves(image, points);
        image = applyPreSaturation(image, plan.preSaturation);
        return applyPrintAndToneBands(image, points, bands);
    case Inversion::singleCurve:
        return applyDensityPrintAndToneBands(image, points, bands);
    // Already handled by the early return above; listed here so that the switch covers it.
    case Inversion::toneBandsOnly:
        break;
    }
    return image;
}

}  // namespace

RenderImage CoreImageConversionEngine::pipelineImage(const Image& source, const NegativeConversionRecipe& recipe,
                                                     const std::optional<NegativeAutoAnalysis>& analysis,
                                                     const ComponentMaskBitmaps& componentMasks, double detailScale,
                                                     const std::optional<Rect>& frameRect,
                                                     const CancellationToken& cancellation)
{
    // Capturing by reference works because run returns only after the job has finished. When
    // renderExport calls from its own lane job, the body runs in place.
    return pipelineLane_.run([&] {
        // Null when there is no analysis. It points into the caller's optional, so it must not be
        // kept beyond this call.
        const NegativeAutoAnalysis* analysisPointer = analysis ? &*analysis : nullptr;

        // 1. The source, wrapped (not copied) and matched into the working space, and the names
        // of the source and component-mask bitmaps the dehaze evidence is keyed by. A source
        // without pixels has nothing to render.
        if (source.isNull() || source.width() <= 0 || source.height() <= 0)
            throw EngineError(EngineError::Case::renderFailed);
        RenderImage image = workingSpaceImage(source);
        // Flipped against the height of the source, not of the result, because the stages that use
        // it see the frame before it is turned or cropped.
        const std::optional<Rect> engineFrame = engineFrameRect(frameRect, source.height());
        // Taken from the bitmap as it was passed in, so the identity does not change with the
        // recipe's healing or inversion.
        const ImageWitness sourceIdentity = source.witness();
        const std::vector<DehazeMaskBitmapIdentity> maskIdentities = sortedMaskBitmapIdentities(componentMasks);
        checkCancellation(cancellation);

        // 2. Filter healing of the spots no heal engine has baked into the source.
        std::vector<HealSpot> legacySpots;
        std::copy_if(recipe.spots.begin(), recipe.spots.end(), std::back_inserter(legacySpots),
                     [](const HealSpot& spot) { return !spot.engine; });
        // Healed while still a negative, so that the inversion and the later adjustments treat
        // repaired pixels like their surroundings.
        image = applyLegacySpotHealing(image, legacySpots);
        checkCancellation(cancellation);

        // 3. Film type.
        const FilmType filmType = resolvedFilmType(recipe, analysisPointer);

        // 4. Base inversion.
        image = applyBaseInversion(image, planBaseInversion(recipe, filmType, analysisPointer), recipe);
        // A request cancelled during the inversion is noticed here, before the frame-wide
        // adjustments start.
        checkCancellation(cancellation);

        // 5–18. Frame-wide adjustments (cancellation checked inside).
        image = applyGlobalAdjustments(
            *this, image, recipe,
            GlobalAdjustmentContext{filmType, detailScale, engineFrame, sourceIdentity, maskIdentities}, cancellation,
            SourceConversion{analysis});

        // 19. Local adjustment layers, in source coordinates.
        image = applyMaskLayers(*this, image, recipe,
                                MaskLayerContext{filmType, &componentMasks, sourceIdentity, maskIdentities,
                                                 engineFrame, detailScale},
                                cancellation, SourceConversion{analysis});
        checkCancellation(cancellation);

        // 20. Orientation and crop.
        return applyOrientationAndCrop(image, FrameGeometry::of(recipe));
    });
}

}  // namespace brisane
