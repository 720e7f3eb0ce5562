/*
 * Fits a positive to a requested long edge without ever enlarging it, taking the long side
 * straight from the request so that rounding affects only the short side and the origin.
 */
#include "Brisane/engine/ExportScaling.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/LanczosScale.h"

namespace brisane {

RenderImage exportScaledImage(const RenderImage& positive, std::optional<int> maxLongEdge)
{
    const PixelRect extent = positive.extent();
    const int w = extent.width;
    const int h = extent.height;
    const int longSide = std::max(w, h);
    if (!maxLongEdge || longSide <= *maxLongEdge)
        return positive;
    assert(*maxLongEdge >= 1);

    const double s = double(*maxLongEdge) / double(longSide);
    const int shortSide = w >= h ? h : w;
    // A 10000 × 3 strip at 100 gives 0.03, which rounds to 0 and is raised to 1.
    const int scaledShort = std::max(1, int(std::round(s * shortSide)));

    RenderImage scaled = lanczosScale(positive, s, LanczosEdge::clampToExtent);
    const PixelRect target{int(std::round(s * extent.x)), int(std::round(s * extent.y)),
                           w >= h ? *maxLongEdge : scaledShort, w >= h ? scaledShort : *maxLongEdge};
    ColorMatrix opaque;
    // The zero row drops the incoming alpha and the bias puts 1 in its place, including where
    // resampling left it partial.
    opaque.alpha = {0, 0, 0, 0};
    opaque.bias = {0, 0, 0, 1};
    return colorMatrix(scaled.cropped(target), opaque).cropped(target);
}

}  // namespace brisane
