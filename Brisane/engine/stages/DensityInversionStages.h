#pragma once

// The builders that turn a negative into a positive, as the render chain's base inversion uses
// them: clipped-channel reconstruction, density curves, pre-saturation, print curves, tone bands
// and the two combined curves; below, the forms that take the recipe and the analysis records.

#include "Brisane/analysis/ClippedChannelReconstruction.h"
#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/stages/ClippedChannelReconstructionStage.h"
#include "Brisane/engine/stages/DensityCurvesStage.h"
#include "Brisane/engine/stages/DensityPrintAndToneBandsStage.h"
#include "Brisane/engine/stages/PreSaturationStage.h"
#include "Brisane/engine/stages/PrintAndToneBandsStage.h"
#include "Brisane/engine/stages/PrintCurvesStage.h"
#include "Brisane/engine/stages/ToneBandsStage.h"

namespace brisane {

struct NegativeConversionRecipe;

// The analysis points of the three channels, red, green and blue.
DensityEndpoints densityEndpoints(const NegativeAutoAnalysis::ChannelPoints& red,
                                  const NegativeAutoAnalysis::ChannelPoints& green,
                                  const NegativeAutoAnalysis::ChannelPoints& blue);

// The analysis's plan: its channel, donor, threshold and ratio.
RenderImage applyClippedChannelReconstruction(const RenderImage& image, const ClippedChannelReconstruction& plan);

RenderImage applyToneBands(const RenderImage& image, const NegativeConversionRecipe& recipe, ToneBandSpace space,
                           double highlightsCentre, double highlightsHalfWidth);

RenderImage applyPrintAndToneBands(const RenderImage& image, const NegativeAutoAnalysis::ChannelPoints& red,
                                   const NegativeAutoAnalysis::ChannelPoints& green,
                                   const NegativeAutoAnalysis::ChannelPoints& blue,
                                   const NegativeConversionRecipe& recipe);

RenderImage applyDensityPrintAndToneBands(const RenderImage& image, const NegativeAutoAnalysis::ChannelPoints& red,
                                          const NegativeAutoAnalysis::ChannelPoints& green,
                                          const NegativeAutoAnalysis::ChannelPoints& blue,
                                          const NegativeConversionRecipe& recipe);

}  // namespace brisane
