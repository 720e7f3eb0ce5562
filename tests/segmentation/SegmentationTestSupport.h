#pragma once

// Helpers of the segmentation tests: masks made from and read back into byte grids.

#include <cstdint>
#include <vector>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/GrayMaskImage.h"

namespace quessel::test {

// A grey mask of width × height from row-major bytes.
inline brisane::Image maskOf(const std::vector<std::uint8_t>& bytes, int width, int height)
{
    return brisane::SegmentationService::grayMaskImage(bytes, width, height);
}

// A mask of the size with the rectangle [x0, x1) × [y0, y1) at `inside` and the rest at 0.
inline brisane::Image rectangleMask(int width, int height, int x0, int y0, int x1, int y1, std::uint8_t inside = 255)
{
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height), 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            bytes[std::size_t(y) * std::size_t(width) + std::size_t(x)] = inside;
    return maskOf(bytes, width, height);
}

// The mask's bytes, row-major, one per pixel.
inline std::vector<std::uint8_t> bytesOf(const brisane::Image& mask)
{
    std::vector<std::uint8_t> bytes;
    const cv::Mat& pixels = brisane::imagePixels(mask);
    for (int y = 0; y < pixels.rows; ++y)
        bytes.insert(bytes.end(), pixels.ptr<std::uint8_t>(y), pixels.ptr<std::uint8_t>(y) + pixels.cols * pixels.channels());
    return bytes;
}

}  // namespace quessel::test
