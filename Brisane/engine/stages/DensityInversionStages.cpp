/*
 * Adapts the analysis records and the recipe to the plain values the stage builders work on,
 * without arithmetic of its own. The functions that return an image unpack their arguments and
 * hand them to an overload of the same name, which does the work. Channel points travel through
 * densityEndpoints, recipe sliders through ToneBandAmounts::of.
 */
#include "Brisane/engine/stages/DensityInversionStages.h"

#include "Brisane/analysis/QSColorChannel.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

namespace {

DensityEndpoints::Channel endpoints(const NegativeAutoAnalysis::ChannelPoints& points)
{
    // Filled by position in the order of Channel's members. Swapping the first two would still
    // compile, but log10(tBase / tWhite) would turn negative and the density range would drop to
    // its 0.05 floor.
    return {points.tWhite, points.tBase, points.gammaOverride};
}

}  // namespace

DensityEndpoints densityEndpoints(const NegativeAutoAnalysis::ChannelPoints& red,
                                  const NegativeAutoAnalysis::ChannelPoints& green,
                                  const NegativeAutoAnalysis::ChannelPoints& blue)
{
    return DensityEndpoints{{endpoints(red), endpoints(green), endpoints(blue)}};
}

RenderImage applyClippedChannelReconstruction(const RenderImage& image, const ClippedChannelReconstruction& plan)
{
    return applyClippedChannelReconstruction(image, channelIndex(plan.channel), channelIndex(plan.donor),
                                             plan.threshold, plan.ratio);
}

RenderImage applyToneBands(const RenderImage& image, const NegativeConversionRecipe& recipe, ToneBandSpace space,
                           double highlightsCentre, double highlightsHalfWidth)
{
    return applyToneBands(image, ToneBandAmounts::of(recipe), space, highlightsCentre, highlightsHalfWidth);
}

RenderImage applyPrintAndToneBands(const RenderImage& image, const NegativeAutoAnalysis::ChannelPoints& red,
                                   const NegativeAutoAnalysis::ChannelPoints& green,
                                   const NegativeAutoAnalysis::ChannelPoints& blue,
                                   const NegativeConversionRecipe& recipe)
{
    return applyPrintAndToneBands(image, densityEndpoints(red, green, blue), ToneBandAmounts::of(recipe));
}

RenderImage applyDensityPrintAndToneBands(const RenderImage& image, const NegativeAutoAnalysis::ChannelPoints& red,
                                          const NegativeAutoAnalysis::ChannelPoints& green,
                                          const NegativeAutoAnalysis::ChannelPoints& blue,
                                          const NegativeConversionRecipe& recipe)
{
    // The amounts go on as the recipe gives them; densityPrintAndToneBandSamples sanitizes them
    // before sampling.
    return applyDensityPrintAndToneBands(image, densityEndpoints(red, green, blue), ToneBandAmounts::of(recipe));
}

}  // namespace brisane
