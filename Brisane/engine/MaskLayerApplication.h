#pragma once

#include <optional>

#include "Brisane/engine/ComponentMaskBitmaps.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

class CoreImageConversionEngine;

// What the local adjustment layers of a render are given besides the image and the recipe.
// The layers work in the coordinates of the unrotated, uncropped source.
struct MaskLayerContext {
    FilmType filmType = FilmType::colorNegative;  // resolved
    const ComponentMaskBitmaps* componentMasks = nullptr;
    Image source;  // the source bitmap the render started from (identity of the evidence caches)
    // The region the render is made for, in engine coordinates (origin bottom left); absent for
    // a whole-image render.
    std::optional<Rect> frameRect;
    double detailScale = 1.0;
};

// The recipe's mask layers, in list order, each applying its own adjustments through its mask.
// The layer stages are not built yet: the image passes through unchanged.
RenderImage applyMaskLayers(CoreImageConversionEngine& engine, const RenderImage& image,
                            const NegativeConversionRecipe& recipe, const MaskLayerContext& context,
                            const CancellationToken& cancellation);

}  // namespace brisane
