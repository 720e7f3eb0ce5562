#pragma once

#include <optional>
#include <vector>

#include "Brisane/engine/dehaze/DehazeInputMemo.h"
#include "Brisane/engine/dehaze/DehazeMaskBitmapIdentity.h"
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
    // What the dehaze evidence is keyed by: the source bitmap and the component-mask bitmaps
    // (sortedMaskBitmapIdentities).
    ImageWitness sourceIdentity;
    std::vector<DehazeMaskBitmapIdentity> componentMasks;
};


// The adjustments of the whole frame between the base inversion and the local layers, in this
// order: calibration, black and white points, midpoint, exposure, vibrance, contrast and
// saturation, temperature and tint, channel balance, monochrome mixer, tone curve, presence,
// dehaze, colour grading, unsharp mask (Brisane/engine/stages/). Temperature and tint and the
// channel balance are left out for black-and-white film. A step whose values are neutral is
// left out of the graph, so a neutral recipe returns the input image itself. The cancellation
// is checked after the channel balance and after every later step.
// The steps from exposure to the tone curve run as one lookup in a colour table, and so does the
// grading (ColorRunFolding.h); pixels outside the tables' domain run through the steps themselves.
//
// Dehaze (step 16) looks its airlight evidence up in the engine's cache and, on a miss, measures
// it on the evidence queue and stores it; the image up to presence is then rendered once and
// read from memory by the evidence, the depth maps and the rest of the chain; for an image made
// from the source (`madeFromSource` given), that image and its depth maps come from the
// engine's memo (DehazeInputMemo.h) when an earlier render kept them, and are stored there
// otherwise; an image made again there starts from the memo's kept image before exposure when
// two renders in a row asked for the same image (a drag of exposure, of a colour slider, of the
// tone curve, of texture or of clarity), which gives the same pixels as the source converted
// again. Its errors (DehazeEvaluator::EvaluationError) fail the render.
RenderImage applyGlobalAdjustments(CoreImageConversionEngine& engine, const RenderImage& image,
                                   const NegativeConversionRecipe& recipe, const GlobalAdjustmentContext& context,
                                   const CancellationToken& cancellation,
                                   const std::optional<SourceConversion>& madeFromSource = std::nullopt);

}  // namespace brisane
