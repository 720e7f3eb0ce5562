#pragma once

// The sky of a finished scene analysis as a grey mask image at the source image's size: the
// result's sky (class 187 off the water surface) brought up from the proxy grid with the
// colour-guided upsampling, so that its edges follow the image.

#include "Brisane/platform/Image.h"
#include "app/scene/RVSceneAnalysisResult.h"

namespace quessel {

// Images of at most this many pixels (4096 × 4096) are upsampled.
inline constexpr std::int64_t skyMaskUpsamplingPixelLimit = 16'777'216;

// Whether a mask of a grid `width` × `height` is brought up to a source of W × H pixels: the grid
// is at least 2 × 2, the source at least as large on both sides and within the limit.
bool upsamplesSkyMask(std::int64_t width, std::int64_t height, std::int64_t W, std::int64_t H);

// Upsampled when the result holds some sky, its grid is at least 2 × 2, the source is at least as
// large on both sides and within the limit, and its pixels can be read; otherwise (and whenever
// the upsampling falls back) the proxy-sized mask. Throws what makeGrayMaskImage throws.
brisane::Image makeSkyMaskImage(const RVSceneAnalysis::Result& result, const brisane::Image& source);

}  // namespace quessel
