#pragma once

// The sky of an image without a learned model: the image is drawn into a working grid whose
// long side is at most 384 pixels (at least 8 × 8), a region is seeded from smooth, bright
// pixels of the top rows and grown into 4-connected neighbours that are smooth and close in
// colour to the region's running mean. A region under 1% of the grid is no sky. Masks made this
// way are identified by skyMaskVersion.

#include <cstdint>
#include <span>
#include <vector>

#include "Brisane/platform/Image.h"

namespace brisane::SegmentationService {

// The sky mask at the working grid's size (not the image's), computed on the segmentation
// queue: the caller (a background task) waits for the work item, which runs to its end.
// Throws SegmentationError bufferConversionFailed.
Image skyMask(const Image& image);

// The body of skyMask, run on the calling thread.
Image skyRegionMask(const Image& image);

// Two passes of a clipped box filter of `radius` in integer arithmetic: along each row the mean
// of the bytes at columns x − radius … x + radius that lie inside the row, truncated; then down
// each column the same over the first pass's values. A radius of 0 or less returns the grid.
// Throws std::invalid_argument when the grid does not hold width × height bytes.
std::vector<std::uint8_t> boxBlur(std::span<const std::uint8_t> grid, int width, int height, int radius);

}  // namespace brisane::SegmentationService
