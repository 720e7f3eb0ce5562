/*
 * Draws an image into 8-bit sRGB pixels and packs the rows into one gapless byte vector; a drawing
 * that throws becomes an empty answer.
 */
#include "app/scene/RgbaBytes.h"

#include <opencv2/core.hpp>

#include <exception>

#include "Brisane/platform/ImageDrawing.h"

namespace quessel {

std::optional<std::vector<std::uint8_t>> rgbaBytes(const brisane::Image& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    try {
        const cv::Mat pixels = brisane::drawImagePixels(
            image, {image.width(), image.height(), brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
            brisane::DrawingInterpolation::none);
        std::vector<std::uint8_t> bytes(std::size_t(image.width()) * std::size_t(image.height()) * 4);
        const std::size_t rowBytes = std::size_t(image.width()) * 4;
        // Rows are copied one by one because a cv::Mat may pad its rows, while the returned bytes
        // must have no gaps.
        for (int y = 0; y < pixels.rows; ++y)
            std::copy_n(pixels.ptr<std::uint8_t>(y), rowBytes, bytes.data() + std::size_t(y) * rowBytes);
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quessel
