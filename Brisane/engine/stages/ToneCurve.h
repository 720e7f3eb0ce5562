#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

struct ToneCurveSettings;

// The tone curve of the frame or of a local layer, in two stages, each left out when it is the
// identity (so an untouched curve costs nothing):
//  1. the luminance stage (applyLuminanceCurve), when a sanitised luminance point lies off the
//     diagonal (|x − y| ≥ 1e-12);
//  2. the RGB stage, unless the parametric amounts are all 0 and the master, red, green and
//     blue points lie on the diagonal: per-channel curves of 1024 samples of the evaluator's
//     linear RGB table (parametric, master, then the channel's own curve on the encoded scale,
//     indexed and valued in linear sRGB).
// The luminance stage changes brightness and keeps each pixel's colour ratios; the RGB stage
// changes each channel through its own curve.
RenderImage applyToneCurve(const RenderImage& image, const ToneCurveSettings& settings);

// The luminance half: the kit's luminance curve with the evaluator's encoded luminance table of
// 1024 samples, cropped to the input's extent; each stage built raises the engine's luminance
// stage engagement count by one. A black pixel stays black whatever the curve (the stage
// multiplies, it never offsets).
RenderImage applyLuminanceCurve(const RenderImage& image, const ToneCurveSettings& settings);

}  // namespace brisane
