/*
 * Works out the rectangles, sizes and positions the canvas draws with, from plain numbers. The
 * functions keep no state, so they can be called in any order. A divisor that a caller passes in
 * is first checked to be finite and above zero.
 */
#include "app/canvas/CanvasGeometry.h"

#include <algorithm>
#include <cmath>

#include "Brisane/model/CropGeometry.h"

namespace quessel {

namespace {

bool isUsableExtent(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

brisane::Rect fittedImageRect(brisane::Size canvas, brisane::Size imagePixels)
{
    if (!isUsableExtent(imagePixels.width) || !isUsableExtent(imagePixels.height))
        return {canvas.width / 2, canvas.height / 2, 0, 0};
    // The bound of one point keeps the scale positive in a canvas no larger than its margins.
    const double scale = std::min(std::max(canvas.width - 2 * fittedImageMargin, 1.0) / imagePixels.width,
                                  std::max(canvas.height - 2 * fittedImageMargin, 1.0) / imagePixels.height);
    const double width = scale * imagePixels.width;
    const double height = scale * imagePixels.height;
    // The smaller scale wins and the other direction gets the spare room: 6000 × 4000 pixels in
    // 1000 × 800 points give min(952/6000, 752/4000) ≈ 0.159, so 952 × 634.7 at (24, 82.7).
    return {(canvas.width - width) / 2, (canvas.height - height) / 2, width, height};
}

brisane::Size actualSizeDocument(brisane::Size imagePixels, double devicePixelRatio)
{
    const double ratio = isUsableExtent(devicePixelRatio) ? devicePixelRatio : 2.0;
    return {imagePixels.width / ratio, imagePixels.height / ratio};
}

brisane::Rect analysisOutlineRect(brisane::Rect imageRect, double edgeExclusion, std::int64_t rotationDegrees,
                                  bool mirrored)
{
    // NaN is caught first because std::clamp would pass it through.
    const double inset = std::isnan(edgeExclusion) ? 0.0 : std::clamp(edgeExclusion, 0.0, 0.25);
    const brisane::Rect source{inset, inset, 1 - 2 * inset, 1 - 2 * inset};
    const brisane::Rect shown = brisane::CropGeometry::displayRect(
        source, brisane::CropGeometry::reducedDegrees(rotationDegrees), mirrored);
    // `shown` is in fractions of the frame: an unturned inset of 0.1 on 600 × 400 points starts 60
    // and 40 points in.
    return {imageRect.minX() + shown.minX() * imageRect.width, imageRect.minY() + shown.minY() * imageRect.height,
            shown.width * imageRect.width, shown.height * imageRect.height};
}

CaptionPlacement captionPlacement(brisane::Rect box, double imageMidX, double visibleTop)
{
    return {box.minX() > imageMidX, box.minY() - visibleTop >= 20 ? -20.0 : 3.0};
}

double splitPositionForPointer(double x, double width)
{
    if (!isUsableExtent(width) || std::isnan(x))
        return 0.5;
    // An infinite x also ends at a limit.
    return std::min(std::max(x / width, 0.05), 0.95);
}

bool splitDragHasBegun(brisane::Point press, brisane::Point current)
{
    return std::hypot(current.x - press.x, current.y - press.y) >= splitDragMinimumDistance;
}

}  // namespace quessel
