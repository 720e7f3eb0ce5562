#pragma once

// Scene masks as grey images: 8-bit, one channel, no alpha, rows top to bottom, bytes per row =
// width, tagged linear grey; 255 inside and 0 outside. Scene-class masks, the sky mask and the
// semantic mask actions all wrap their byte masks with it. The segmentation service's grey masks
// are the same images (Brisane/segmentation/GrayMaskImage.h); this is the scene-analysis face of
// them, with scene analysis's own error.

#include <cstdint>
#include <span>

#include "Brisane/platform/Image.h"

namespace quessel {

// The bytes (copied) as a grey mask of width × height. Throws RVSceneAnalysis::RVSceneAnalysisError
// bufferConversionFailed when a side is below 1, the bytes are not exactly width × height, or the
// image cannot be made.
brisane::Image makeGrayMaskImage(std::span<const std::uint8_t> bytes, std::int64_t width, std::int64_t height);

}  // namespace quessel
