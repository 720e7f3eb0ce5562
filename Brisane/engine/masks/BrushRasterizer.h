#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Brisane/model/MaskBrushStroke.h"
#include "Brisane/platform/Image.h"

namespace brisane {

class BrushRasterCache;
struct MaskComponent;

// The size of a brush raster: 2048 pixels on the long side of the rectangle (w, h) the mask
// covers, the short side in proportion (the nearest integer, halves away from zero, at least 1).
// It depends only on the rectangle's aspect ratio, never on the render's resolution.
struct BrushRasterSize {
    int width = 0;
    int height = 0;

    friend bool operator==(const BrushRasterSize&, const BrushRasterSize&) = default;
};
BrushRasterSize brushRasterSize(double rectWidth, double rectHeight);

// Paints `strokes`, in order, onto `raster` (width × height bytes, row 0 at the top of the
// image, 0 = not painted, 255 = fully painted). Strokes without points are skipped.
//
// Numbers are sanitised first: a NaN coordinate or radius counts as 0, and every coordinate and
// radius is clamped to ±1 000 000 (normalised units). Per stroke:
//   B = max(1, radius · width) pixels (the radius is a fraction of the width, also for portrait
//   rasters); rim f = 0 for a NaN or non-positive feather, B for a feather above 1, else
//   feather · B, and at least 0.75; core = B − f; value I = intensity clamped to 0…1 (NaN as 0);
//   dab spacing max(1, B / 8). Point (x, y) lands at (x · width, y · height).
// A dab at (cx, cy) covers rows max(0, trunc(cy − B)) … min(height − 1, trunc(cy + B) + 1) and
// the columns likewise; a pixel at distance d < B from the centre (measured to its integer
// position) gets v = I within the core and I (B − d) / f on the rim, as the byte trunc(min(v, 1)
// · 255) (0 when v ≤ 0), written only when it is larger than the byte there: painting combines
// by maximum, never by sum. The first point gets one dab; each following segment P0 → P1 is
// divided into n = max(1, ceil(|P1 − P0| / spacing)) steps, clipped to the raster grown by
// B + 2 pixels, and gets dabs at P0 + (j / n)(P1 − P0) for the steps j ≥ 1 the clipped part
// covers (one step of margin on either side); a segment's start is not painted again.
// An erasing stroke paints its dabs into a scratch raster over its bounding box instead and
// then takes each scratch byte s off the raster (0 where the raster byte is smaller than s):
// erasing removes what earlier strokes painted in proportion to its own coverage and
// intensity; later painting strokes paint over it again.
void paintBrushStrokes(std::span<const MaskBrushStroke> strokes, std::span<std::uint8_t> raster, int width, int height);

// The raster of a brush component over a rectangle of `rectWidth` × `rectHeight` pixels: an
// 8-bit grey image of brushRasterSize, or the null image when no stroke has a point or the
// rectangle is under one pixel in either direction. The engine's cache makes repeats cheap: an
// exact hit paints nothing, a component whose strokes were only appended to continues from the
// cached raster and paints just the new strokes (byte for byte the raster painted from
// scratch), and every raster painted is stored.
Image rasterizeBrushStrokes(const MaskComponent& component, double rectWidth, double rectHeight, BrushRasterCache& cache);

}  // namespace brisane
