#pragma once

#include <optional>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

struct NegativeConversionRecipe;

// The recipe's framing: quarter turns, mirroring, straightening and the normalised crop
// (origin top left, in source orientation).
struct FrameGeometry {
    int rotationDegrees = 0;
    bool mirrored = false;
    double straightenDegrees = 0;
    std::optional<Rect> cropRect = std::nullopt;

    // The recipe's rotationDegrees (reduced to 0…359 first), mirrored, straightenDegrees and cropRect.
    static FrameGeometry of(const NegativeConversionRecipe& recipe);

    friend bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
};

// The last stage of every render: orients, straightens and crops the positive.
//  1. mirrored: orientation 2 (up, mirrored) first;
//  2. rotationDegrees reduced to 0…359: 90 applies orientation 8 (left), 180 orientation 3
//     (down), any other non-zero value orientation 6 (right); W × H is then the extent's size;
//  3. straighten st clamped to ±45 (non-finite counts as 0); when st ≠ 0, θ = st · π / 180,
//     A = |cos θ| W + |sin θ| H, B = |sin θ| W + |cos θ| H, the image moves by
//     translate(A/2, B/2) · rotate(θ) · translate(−midX, −midY) (counter-clockwise, y up) and is
//     cropped to (0, 0, round(A), round(B)), halves away from zero;
//  4. the normalised crop: without a crop (or one `CropGeometry::validated` rejects) the image is
//     returned as it is when st = 0, else the crop is constrainedCrop of the unit rectangle; with
//     one, its displayRect for the turn and mirroring, then constrainedCrop when st ≠ 0;
//  5. in the current extent E: x = minX + crop.x · width, y = minY + (1 − crop.y − crop.height) ·
//     height, size crop.width · width × crop.height · height; made integral and intersected with
//     E; a null intersection or one under 1 pixel wide or high leaves the image uncropped.
// Never fails.
RenderImage applyOrientationAndCrop(const RenderImage& image, const FrameGeometry& geometry);
inline RenderImage applyOrientationAndCrop(const RenderImage& image, const NegativeConversionRecipe& recipe)
{
    return applyOrientationAndCrop(image, FrameGeometry::of(recipe));
}

// Step 3 alone: the image turned by `degrees` (clamped to ±45, non-finite as 0) about its centre
// into its bounding box (0, 0, round(A), round(B)); the image itself for 0.
RenderImage straightenedImage(const RenderImage& image, double degrees);

}  // namespace brisane
