/*
 * Turns a one-byte mask through OpenCV: the degrees are reduced first, the format is checked only
 * when pixels have to move, and the turned bytes are copied into a new grey image.
 */
#include "app/workspace/segmentation/RotatedGrayMask.h"

#include <span>

#include <opencv2/core.hpp>

#include "app/scene/GrayMaskImage.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {

namespace {

bool isOneByteChannel(const brisane::Image& image)
{
    return !image.isNull() && image.width() > 0 && image.height() > 0 && image.channels() == 1 &&
           image.depth() == brisane::PixelDepth::uint8 && !image.hasAlpha();
}

}  // namespace

std::optional<brisane::Image> rotatedGrayMask(const brisane::Image& image, std::int64_t degrees)
{
    const int turn = reducedRotationDegrees(degrees);
    if (turn == 0)
        return image;
    // Checked after the zero turn, so an image of another format still passes through a turn of 0
    // but gives none for any other.
    if (!isOneByteChannel(image))
        return std::nullopt;
    // A view of the mask's rows as they are stored (the stride may be wider than the mask).
    const cv::Mat source(image.height(), image.width(), CV_8UC1, const_cast<std::uint8_t*>(image.row(0)),
                         image.bytesPerRow());
    // OpenCV allocates this matrix itself, so its rows lie without gaps and total() is the byte
    // count: a 6 by 4 mask gives 24.
    cv::Mat turned;
    cv::rotate(source, turned,
               turn == 180 ? cv::ROTATE_180 : turn == 270 ? cv::ROTATE_90_COUNTERCLOCKWISE : cv::ROTATE_90_CLOCKWISE);
    try {
        return makeGrayMaskImage(std::span<const std::uint8_t>(turned.data, turned.total()), turned.cols, turned.rows);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quessel
