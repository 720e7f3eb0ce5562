#pragma once

#include <optional>

#include "Brisane/model/SemanticInstanceAnchor.h"
#include "Brisane/platform/Image.h"

namespace brisane::SegmentationService {

// The identity evidence of one instance from its grey mask of W × H pixels, over the set pixels
// (byte 128 or more; n of them, extreme columns minX…maxX and rows minY…maxY, row 0 at the top):
//   bounds        (minX / W, minY / H, (maxX − minX + 1) / W, (maxY − minY + 1) / H)
//   centroid      mean of (column + 0.5) / W, mean of (row + 0.5) / H
//   areaFraction  n / (W × H)
//   faceBounds    empty (a people analysis fills it afterwards)
// Nothing for a mask without a set pixel or one that is not a readable mask.
std::optional<SemanticInstanceAnchor> instanceAnchor(const Image& mask);

}  // namespace brisane::SegmentationService
