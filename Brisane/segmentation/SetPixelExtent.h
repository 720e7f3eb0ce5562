#pragma once

// The set pixels of a mask, gathered in the same pass that makes or reads the mask: the
// segmentation service's own helpers for anchors and the instance order.

#include <cstdint>
#include <optional>

#include "Brisane/model/SemanticInstanceAnchor.h"
#include "Brisane/platform/Image.h"

namespace brisane::SegmentationService {

class FloatMaskBuffer;

// Counts and sums are whole numbers, so the result does not depend on how rows are split
// between threads.
struct SetPixelExtent {
    std::int64_t count = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    std::int64_t columnSum = 0;  // Σ column over the set pixels
    std::int64_t rowSum = 0;     // Σ row over the set pixels
};

// A float mask converted to a grey mask, with the extent of its set pixels (nothing when none is
// set). Throws SegmentationError bufferConversionFailed as grayMaskImage(pixelBuffer) does.
struct ExtentOfMask {
    Image mask;
    std::optional<SetPixelExtent> extent;
};
ExtentOfMask grayMaskImageWithExtent(const FloatMaskBuffer& pixelBuffer);

// The extent of a readable grey mask's set pixels; nothing when none is set or it is unreadable.
std::optional<SetPixelExtent> setPixelExtent(const Image& mask);

// The anchor (empty face list) of a mask of `width` × `height` with that extent.
SemanticInstanceAnchor anchorOfExtent(const SetPixelExtent& extent, int width, int height);

}  // namespace brisane::SegmentationService
