/*
 * Converts between canvas points, fractions of the fitted image and the source's own orientation.
 * A finished drag goes through normalizedDragBox and then filmBaseSourceBox; sampleBoxOnCanvas
 * takes the way back for drawing.
 */
#include "app/canvas/FilmBaseDragGeometry.h"

#include <algorithm>
#include <cmath>

#include "Brisane/model/CropGeometry.h"

namespace quessel {

brisane::Point clampedIntoImage(brisane::Point point, const brisane::Rect& imageRect)
{
    return {std::min(std::max(point.x, imageRect.minX()), imageRect.maxX()),
            std::min(std::max(point.y, imageRect.minY()), imageRect.maxY())};
}

std::optional<brisane::Rect> normalizedDragBox(brisane::Point start, brisane::Point current, const brisane::Rect& imageRect)
{
    // Written as a negated comparison so that a NaN side is refused as well as zero or negative
    // ones, before the divisions below.
    if (!(imageRect.width > 0) || !(imageRect.height > 0))
        return std::nullopt;
    // In an image at (100, 50) of 400 × 200, a drag from (300, 150) to (200, 100) gives 0.25 for
    // x, y, width and height, whichever corner came first.
    return brisane::Rect{(std::min(current.x, start.x) - imageRect.minX()) / imageRect.width,
                         (std::min(current.y, start.y) - imageRect.minY()) / imageRect.height,
                         std::abs(current.x - start.x) / imageRect.width,
                         std::abs(current.y - start.y) / imageRect.height};
}

brisane::Rect filmBaseSourceBox(const brisane::Rect& displayBox, std::int64_t rotationDegrees, bool mirrored)
{
    return brisane::CropGeometry::sourceRect(displayBox, brisane::CropGeometry::reducedDegrees(rotationDegrees), mirrored);
}

brisane::Rect sampleBoxOnCanvas(const brisane::Rect& sourceBox, std::int64_t rotationDegrees, bool mirrored,
                                const brisane::Rect& imageRect)
{
    const brisane::Rect display =
        brisane::CropGeometry::displayRect(sourceBox, brisane::CropGeometry::reducedDegrees(rotationDegrees), mirrored);
    return {imageRect.minX() + display.minX() * imageRect.width, imageRect.minY() + display.minY() * imageRect.height,
            display.width * imageRect.width, display.height * imageRect.height};
}

}  // namespace quessel
