#include "Brisane/io/HidingAlpha.h"

#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace brisane {

namespace {

template <typename Sample>
bool alphaIsZeroEverywhere(const cv::Mat& pixels)
{
    const int channels = pixels.channels();
    const int samples = pixels.cols * channels;
    for (int y = 0; y < pixels.rows; ++y) {
        const Sample* row = pixels.ptr<Sample>(y);
        for (int x = channels - 1; x < samples; x += channels)
            if (row[x] != 0)
                return false;
    }
    return true;
}

bool alphaHidesEveryPixel(const DecodedRaster& raster)
{
    const cv::Mat& pixels = raster.pixels;
    if (raster.alphaMode == AlphaMode::none || (pixels.channels() != 2 && pixels.channels() != 4))
        return false;
    switch (pixels.depth()) {
    case CV_8U: return alphaIsZeroEverywhere<std::uint8_t>(pixels);
    case CV_16U: return alphaIsZeroEverywhere<std::uint16_t>(pixels);
    case CV_32F: return alphaIsZeroEverywhere<float>(pixels);
    default: return false;
    }
}

}  // namespace

bool dropAlphaHidingEveryPixel(DecodedRaster& raster)
{
    if (!alphaHidesEveryPixel(raster))
        return false;
    cv::Mat colours;
    if (raster.pixels.channels() == 4)
        cv::cvtColor(raster.pixels, colours, cv::COLOR_RGBA2RGB);
    else
        cv::extractChannel(raster.pixels, colours, 0);
    raster.pixels = std::move(colours);
    raster.alphaMode = AlphaMode::none;
    return true;
}

}  // namespace brisane
