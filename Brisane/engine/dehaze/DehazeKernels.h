#pragma once

#include <array>
#include <memory>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/AffineTransform.h"

namespace brisane {

class PixelBuffer;
struct RenderSettings;

// The stages of the dehaze application (DehazeEvaluator.h), each on its own.

// The airlight-normalised dark channel: each of red, green and blue divided by its airlight
// component (raised to at least 0.05), the smallest quotient clamped to 0…1, as grey (v, v, v)
// with alpha 1. A point stage.
RenderImage normalizedDark(const RenderImage& image, const std::array<double, 3>& airlight);

// The parameters of boundedTransmission, in the order the stage reads them.
struct TransmissionParameters {
    std::array<double, 3> airlight{1, 1, 1};
    double slider = 0;  // −1…1
    double transmissionFloor = 0.4;
    double positiveAuthority = 0.64;
    double negativeAuthority = 0.18;
    double edgeProtection = 0.35;
};

// The dehaze itself, per pixel, from the depth maps (`depth`: the eroded dark channel in red, the
// smoothed one in green), with smoothstep s(e0, e1, x) = t² (3 − 2 t), t = clamp((x − e0) / (e1 − e0), 0, 1):
//   colour c = red, green, blue clamped to 0…1
//   depth = clamp(smoothed + (dark − smoothed) · clamp(edgeProtection · s(0.002, 0.060, |dark − smoothed|), 0, 1), 0, 1)
//   luminance Y of c; shadows kept by s(0.012, 0.075, Y), highlights by 1 − s(0.82, 0.985, Y)
//   slider > 0: transmission t = max(1 − slider · positiveAuthority · (both protections) · depth, floor),
//               target = (c − A (1 − t)) / t   (haze removed)
//   otherwise:  veil = −slider · negativeAuthority · (0.18 + 0.82 depth) · (1 − s(0.90, 1, Y)),
//               target = c + (A − c) · clamp(veil, 0, 0.45)   (a veil added)
//   the move c → target is shortened by the largest g ≤ 1 that keeps every channel in 0…1, and the
//   result clamped to 0…1; alpha kept. A point stage.
RenderImage boundedTransmission(const RenderImage& image, const RenderImage& depth, const TransmissionParameters& parameters);

// How areaAverage reads its input's values.
enum class AreaAverageValues { asTheyAre, sRGBEncoded };

// An exact box average with partial coverage at the edges: output pixel (i, j) of `working`
// averages the input over the image rectangle [originX + i · stepX, originX + (i + 1) · stepX) ×
// [originY + j · stepY, originY + (j + 1) · stepY), each input pixel weighted by the area of it
// the rectangle covers, all four components alike (read sRGB-encoded when asked). Edge policy:
// clamp to the input's extent (positions outside read the nearest edge pixel). Weights are
// separable, so each input pixel is read and encoded once: rows first, then columns, in a fixed
// order. An area stage whose extent is `working`.
RenderImage areaAverage(const RenderImage& image, double originX, double originY, double stepX, double stepY,
                        const PixelRect& working, AreaAverageValues values);

// The depth maps of a normalised dark channel (its red component) over its extent: red the
// disc minimum of `erosionRadius`, green that blurred with `blurRadius` (both clamped to the
// extent, computed on grey planes), blue 0, alpha 1. An area stage of the image's extent.
RenderImage depthMaps(const RenderImage& dark, double erosionRadius, double blurRadius);

// The same maps made now with `settings` and kept as their two grey planes (half the memory of
// four components, and half of what a stage reading them brings in): the image reads them, a
// point stage (a source). Its pixels are those of render(depthMaps(…)).
RenderImage keptDepthMaps(const RenderImage& dark, double erosionRadius, double blurRadius, const RenderSettings& settings);

// keptDepthMaps(normalizedDark(image, airlight), …), bit for bit: the dark channel of an image
// held in memory is read from its pixels straight into its plane, the other band by band.
RenderImage keptDepthMapsOfImage(const RenderImage& image, const std::array<double, 3>& airlight, double erosionRadius,
                                 double blurRadius, const RenderSettings& settings);

// `small` (rendered pixels) placed by `placement` over `extent` with bilinear interpolation and its
// edge repeated: the pixels of transformed(imageFromBuffer(small).clampedToExtent(), placement)
// cropped to `extent`, but computed where they are read, so nothing of the size of `extent` is
// kept. A point stage (a source).
RenderImage bilinearlyPlaced(std::shared_ptr<const PixelBuffer> small, const AffineTransform& placement,
                             const PixelRect& extent);

}  // namespace brisane
