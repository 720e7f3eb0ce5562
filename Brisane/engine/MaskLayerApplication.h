#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Brisane/engine/ComponentMaskBitmaps.h"
#include "Brisane/engine/dehaze/DehazeEvidenceCache.h"
#include "Brisane/engine/dehaze/DehazeInputMemo.h"
#include "Brisane/engine/dehaze/DehazeMaskBitmapIdentity.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

class CoreImageConversionEngine;
struct MaskLayer;

// What the local adjustment layers of a render are given besides the image and the recipe.
// The layers work in the coordinates of the unrotated, uncropped source.
struct MaskLayerContext {
    FilmType filmType = FilmType::colorNegative;  // resolved
    const ComponentMaskBitmaps* componentMasks = nullptr;
    // The dehaze evidence keys' names of the source bitmap and of the component-mask bitmaps
    // (sortedMaskBitmapIdentities), made once by the chain.
    ImageWitness sourceIdentity;
    std::vector<DehazeMaskBitmapIdentity> componentMaskIdentities;
    // The region the render is made for, in engine coordinates (origin bottom left); absent for
    // a whole-image render.
    std::optional<Rect> frameRect;
    double detailScale = 1.0;
};

// The recipe's mask layers, in list order. Every brush component of every layer (enabled or
// not) is first retained in the engine's brush raster cache. Then each layer that is enabled,
// has adjustments (MaskLayer::hasAdjustments) and has components gets, after a cancellation
// check, its mask (CoreImageConversionEngine::composeLayerMask: the current image as guide,
// `image` — what entered this step — as the source of its ranges, the extent of `image` as
// rectangle) and its adjusted image (applyLayerAdjustments, its dehaze evidence keyed by
// layerDehazeEvidenceKey with the layer's position), blended over the current image
// through the mask: where the mask is white the adjusted image shows, where black the current
// one. The blend becomes the current image, so each layer starts from the layers before it. A
// layer without a mask, or whose adjustments leave the image as it is, adds nothing to the
// graph; without a layer that applies, `image` itself is returned. For an image made from the
// source (`madeFromSource` given), each dehazing layer's input is kept in the engine's memo
// (DehazeInputMemo.h) under its evidence key.
// Throws CancellationError, and the errors of applyLayerAdjustments.
RenderImage applyMaskLayers(CoreImageConversionEngine& engine, const RenderImage& image,
                            const NegativeConversionRecipe& recipe, const MaskLayerContext& context,
                            const CancellationToken& cancellation,
                            const std::optional<SourceConversion>& madeFromSource = std::nullopt);

// What one layer's adjustments depend on besides the layer itself.
struct LayerAdjustmentSettings {
    bool identityStage = false;  // the recipe's conversion stage is `identity`
    FilmType filmType = FilmType::colorNegative;  // resolved
    std::optional<std::string> presenceAlgorithmVersion;  // the recipe's
    std::optional<std::string> dehazeAlgorithmVersion;    // the recipe's
    double detailScale = 1.0;
    // The region the render is made for, in engine coordinates; absent for a whole-image render.
    std::optional<Rect> frameRect;
    // Where the layer's dehaze evidence is looked up and stored (layerDehazeEvidenceKey); without
    // a key a layer that dehazes measures its evidence for this call alone.
    std::optional<DehazeEvidenceCacheKey> dehazeEvidenceKey;
    // Where the image the layer dehazes and its depth maps are kept across renders (the engine's
    // DehazeInputMemo); set only when that image is made from the source as the key says.
    std::optional<DehazeInputKey> dehazeInputKey;
};

// One layer's adjustments on the whole of `image`, unmasked, in this order: black and white
// points, midpoint (Levels.h: the same guard as the frame's), exposure, tone bands (linear sRGB;
// the highlights band of the identity stage when `identityStage`), vibrance, contrast and
// saturation, temperature and tint, channel balance, tone curve, presence (with the recipe's
// version and the settings' detail scale), dehaze, colour grading. Vibrance, temperature and
// tint, the channel balance and grading are left out for black-and-white film; contrast and
// saturation are not. A layer has no monochrome mixer, calibration or unsharp mask. Each step
// whose values are neutral is left out, so a layer without adjustments returns `image` itself.
// The steps from exposure to the tone curve (to the grading when neither presence nor dehaze
// runs) are one lookup in a colour table, and so is the grading (ColorRunFolding.h).
// The dehaze runs under the recipe's dehaze version (DehazeSemantics::supports), a finite
// non-zero amount and a usable detail scale: the image after presence is kept in memory (taken
// with its depth maps from the engine's memo under the settings' input key when one is given
// and an earlier render kept them), its evidence taken from the engine's cache under the settings' key or measured on the evidence
// queue and stored there, and DehazeEvaluator::apply pulls it with the layer's amount (held to
// −100…100) over the settings' frame rectangle.
// Throws CancellationError when the token is cancelled while evidence is measured, and the
// errors of the dehaze (DehazeEvaluator::EvaluationError).
RenderImage applyLayerAdjustments(CoreImageConversionEngine& engine, const RenderImage& image, const MaskLayer& layer,
                                  const LayerAdjustmentSettings& settings,
                                  const CancellationToken& cancellation = CancellationToken());

}  // namespace brisane
