#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Brisane/engine/pipeline/PixelRect.h"

namespace brisane {

class RenderContext;
class RenderImage;

// The round patch a white-balance or range-mask click measures: a disk of radius r about the
// clicked pixel, read back from the smallest box that holds its part inside the image.
struct MeasurementPatch {
    std::int64_t radius = 0;
    // Centre, in the image's pixels from its extent origin, rows counted from the bottom.
    int centreX = 0;
    int centreY = 0;
    std::int64_t expectedPixelCount = 0;  // integer offsets (dx, dy) with dx² + dy² ≤ r²
    // The disk's bounding box clipped to the image: columns x0…x1 and rows y0…y1 (inclusive,
    // rows from the bottom), as a rectangle relative to the extent origin.
    PixelRect box;
};

// r = the long edge × 0.003, rounded half away from zero, held to 5…32 pixels.
std::int64_t measurementPatchRadius(int width, int height);

// The count of integer offsets (dx, dy), each from −r to r, with dx² + dy² ≤ r².
std::int64_t diskOffsetCount(std::int64_t radius);

// The patch about the normalised point (x from 0 at the left to 1 at the right, y from 0 at the
// top to 1 at the bottom, both ends allowed) of an image `extent` wide and high: the centre is
// (round(x · (W − 1)), (H − 1) − round(y · (H − 1))). None when the point is not finite or lies
// outside 0…1, when the image is under one pixel wide or high, or when the box is empty.
std::optional<MeasurementPatch> measurementPatch(const PixelRect& extent, double x, double y);

// What a patch holds: its in-bounds pixels, the clipped ones among them and the channels of
// the valid ones, in visiting order.
struct PatchPixels {
    std::int64_t inBoundsPixelCount = 0;
    std::int64_t clippedPixelCount = 0;
    std::vector<double> red;
    std::vector<double> green;
    std::vector<double> blue;

    std::int64_t validPixelCount() const { return std::int64_t(red.size()); }
};

// Renders the patch's box of `image` through `context` as linear sRGB floats and visits it as
// a bitmap of the box would be visited, its top row first: row i of the box from the top is
// paired with the offset dy = y0 + i − cy (so a box cut by the top or bottom border takes its
// disk mirrored within the box), column c with dx = x0 + c − cx. A pixel with dx² + dy² ≤ r² is
// in bounds; one with a channel that is not finite counts nowhere else; one with a channel at
// or above `clippedLevel` is clipped; the others are valid.
PatchPixels readPatchPixels(const RenderContext& context, const RenderImage& image, const MeasurementPatch& patch,
                            double clippedLevel);

}  // namespace brisane
