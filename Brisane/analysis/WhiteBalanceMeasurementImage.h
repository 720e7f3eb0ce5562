#pragma once

#include <optional>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

class CoreImageConversionEngine;
class Image;
class WhiteBalanceMeasurementScope;
struct NegativeAutoAnalysis;

// The recipe a white-balance patch is measured on: no rotation, mirroring, crop or
// straightening, no mask layers and no unsharp mask, so that the image covers the source pixel
// for pixel. For the global scope also every colour adjustment at its neutral value
// (temperature, tint, the channel balance, saturation, vibrance, texture, clarity, dehaze,
// calibration, grading hues and amounts) and the identity tone curve; exposure, the tone
// sliders, film, profile and base settings, grade blending and balance, the mixer and the rest
// stay. The mask scope keeps the frame's colour adjustments.
NegativeConversionRecipe whiteBalanceMeasurementRecipe(const NegativeConversionRecipe& recipe,
                                                       const WhiteBalanceMeasurementScope& scope);

// The copy of a layer whose adjustments a mask-scope patch is measured under: its white balance,
// colour, presence, dehaze and grading hues and amounts neutral and its tone curve the
// identity; exposure, levels, contrast, the tone bands, saturation, grade blending and balance
// stay.
MaskLayer whiteBalanceMeasurementLayer(const MaskLayer& layer);

// The lazy image a white-balance patch is measured on: the measurement recipe through the
// render chain (no component masks, detail scale 1, the whole frame) and, for a mask scope, the
// measurement layer's adjustments over the whole of it (no mask), with the film type the
// caller's recipe resolves to. Throws CancellationError, EngineError and the errors of the
// chain and of the layer stage.
RenderImage whiteBalanceMeasurementImage(CoreImageConversionEngine& engine, const Image& source,
                                         const NegativeConversionRecipe& recipe,
                                         const std::optional<NegativeAutoAnalysis>& analysis,
                                         const WhiteBalanceMeasurementScope& scope,
                                         const CancellationToken& cancellation = CancellationToken());

}  // namespace brisane
