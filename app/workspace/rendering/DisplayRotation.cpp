/*
 * Turns the whole image first and then cuts the crop out of the turned pixels. The crop is
 * normalised to the unturned source, so it is converted to a pixel rectangle of the turned image
 * before the cut.
 */
#include "app/workspace/rendering/DisplayRotation.h"

#include <opencv2/core.hpp>

#include "Brisane/io/ImageTransforms.h"
#include "Brisane/model/CropGeometry.h"
#include "Brisane/platform/ImageMat.h"

namespace quessel {

namespace {

// The part of the image inside `rect` (whole pixels), or nothing when it cannot be cut out.
std::optional<brisane::Image> cropped(const brisane::Image& image, const brisane::Rect& rect)
{
    const cv::Rect area(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
                        static_cast<int>(rect.height));
    const cv::Mat& pixels = brisane::imagePixels(image);
    // The intersection equals the area only when the area lies wholly inside the image; OpenCV
    // throws for a submatrix that reaches outside.
    if (area.width < 1 || area.height < 1 || (area & cv::Rect(0, 0, pixels.cols, pixels.rows)) != area)
        return std::nullopt;
    // Without the clone the result would be a view that shares the turned image's pixel buffer.
    return brisane::makeImage(pixels(area).clone(), image.colorSpace(), image.alphaMode());
}

}  // namespace

std::optional<brisane::Image> rotatedForDisplay(const brisane::Image& image, int degrees, bool mirrored,
                                                double straighten, const std::optional<brisane::Rect>& crop)
{
    std::optional<brisane::Image> turned = brisane::rotate(image, degrees, straighten, mirrored);
    if (!turned || !crop)
        return turned;
    // A quarter turn swaps the sides: 3000 × 2000 at 90 degrees becomes 2000 × 3000.
    const bool quarterTurn = degrees == 90 || degrees == 270;
    const int rotatedWidth = quarterTurn ? image.height() : image.width();
    const int rotatedHeight = quarterTurn ? image.width() : image.height();
    const std::optional<brisane::Rect> area = brisane::CropGeometry::displayPixelRect(
        crop, degrees, straighten, rotatedWidth, rotatedHeight, mirrored);
    if (!area || area->width < 1 || area->height < 1)
        return turned;
    return cropped(*turned, *area).value_or(*turned);  // a crop that cannot be cut leaves the turn
}

}  // namespace quessel
