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
// dehaze, colour grading, unsharp mask (Brisane/engine/stages/). Temperature and tint and the
// channel balance are left out for black-and-white film. A step whose values are neutral is
// left out of the graph, so a neutral recipe returns the input image itself. The cancellation
// is checked after the channel balance and after every later step.
//
// Dehaze is not built yet: it passes the image through, in its place in the order.
RenderImage applyGlobalAdjustments(CoreImageConversionEngine& engine, const RenderImage& image,
                                   const NegativeConversionRecipe& recipe, const GlobalAdjustmentContext& context,
                                   const CancellationToken& cancellation);

}  // namespace brisane
