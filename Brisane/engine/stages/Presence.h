#pragma once

#include <optional>
#include <string>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/model/PresenceSemantics.h"

namespace brisane {

// Presence: texture adds back fine luma detail measured against a small blur; clarity adds back
// coarser detail measured between a fine-suppressed image and a large blur, faded out in deep
// shadows and bright highlights. Both act on luma only, limit the detail they add and never
// push a channel outside 0…1. Radii are full-resolution pixels scaled by the detail scale.
// Every blur is the luma blur clamped to the extent: edges are repeated, not darkened.

// The frame's or a layer's presence. The image itself unless `algorithmVersion` is
// "presence-v1" and the detail scale is finite and above 0; amounts that are not numbers count
// as 0, others are clamped to −100…100, and both 0 return the image. With ds = max(detail
// scale, 0.01) and radii never below 0.01:
//   texture T ≠ 0: p = applyPresenceStage(image, image, lumaBlur(image, ds × radius), none,
//                  T / 100 × maximumGain, detailLimit); otherwise p = image;
//   clarity C ≠ 0: fine = lumaBlur(p, ds × fineSuppressionRadius),
//                  coarse = lumaBlur(fine, ds × radius),
//                  p = applyPresenceStage(p, fine, coarse, clarity, C / 100 × maximumGain, detailLimit).
// Blurring the luma plane gives what blurring the four channels and taking the luma would: both
// are linear. The whole runs as one area stage on grey planes (a quarter of an image each): the
// image's luma, its texture blur, the textured luma and its two blurs.
RenderImage applyPresence(const RenderImage& image, double texture, double clarity,
                          const std::optional<std::string>& algorithmVersion, double detailScale,
                          const PresenceSemantics::TextureCalibration& textureCalibration,
                          const PresenceSemantics::ClarityCalibration& clarityCalibration);

// One presence stage on source S with detail images A and B, amount a and limit L: per pixel,
// with D = luma(A) − luma(B),
//   D' = max(min(a · clamp(D, −L, L), 1 − max(R, G, B)), −min(R, G, B))
// is added to each colour channel of S and the result clamped to 0…1, alpha kept: hue is kept,
// and a pixel brightens at most until its largest channel reaches 1 and darkens at most until
// its smallest reaches 0. With a clarity calibration the result is mixed back into S by
// presenceToneMask(S): S + m · (result − S). The source itself unless a is finite and L finite
// and above 0.
RenderImage applyPresenceStage(const RenderImage& source, const RenderImage& detailA, const RenderImage& detailB,
                               const PresenceSemantics::ClarityCalibration* calibration, double amount, double limit);

// The tone mask of clarity as grey, alpha 1: with Y the luma of the image clamped to 0…1,
//   m = s((Y − shadowFadeStart) / (shadowFadeEnd − shadowFadeStart))
//       × (1 − s((Y − highlightFadeStart) / (highlightFadeEnd − highlightFadeStart))),
// s(t) = t² (3 − 2 t) of t clamped to 0…1: 0 in deep shadows and bright highlights, 1 between
// (for the shipped calibrations 0 below luma 0.03, 1 from 0.2 to 0.8, 0 above 0.97).
RenderImage presenceToneMask(const RenderImage& image, const PresenceSemantics::ClarityCalibration& calibration);

}  // namespace brisane
