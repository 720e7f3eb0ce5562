#pragma once

#include <optional>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

class CoreImageConversionEngine;

// What the frame-wide adjustments of a render are given besides the image and the recipe.
struct GlobalAdjustmentContext {
    FilmType filmType = FilmType::colorNegative;  // resolved
    double detailScale = 1.0;
    // The region the render is made for, in engine coordinates (origin bottom left); absent for
    // a whole-image render.
    std::optional<Rect> frameRect;
};

// The adjustments of the whole frame between the base inversion and the local layers, in this
// order: calibration, black and white points, midpoint, exposure, vibrance, contrast and
// saturation, temperature and tint, channel balance, monochrome mixer, tone curve, presence,
// dehaze, colour grading, unsharp mask. A step whose values are neutral is left out of the
// graph. The cancellation is checked after the channel balance and after every later step.
//
// None of the adjustment stages is built yet: each step passes the image through unchanged,
// in its place in the order, so that the chain around it is final.
RenderImage applyGlobalAdjustments(CoreImageConversionEngine& engine, const RenderImage& image,
                                   const NegativeConversionRecipe& recipe, const GlobalAdjustmentContext& context,
                                   const CancellationToken& cancellation);

}  // namespace brisane
