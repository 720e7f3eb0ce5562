/*
 * Shrinks an image to fit a longest edge by area averaging. The target size is worked out first,
 * and an image already of that size is returned untouched. Straight alpha takes a detour through
 * floating point, where colour is weighted by alpha before the resize and divided by it
 * afterwards; other images are resized directly.
 */
#include "Brisane/io/ThumbnailDownsampler.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "Brisane/platform/ImageMat.h"

namespace brisane {

ThumbnailSize thumbnailSize(int width, int height, int maxPixelSize)
{
    int longest = std::max(width, height);
    if (maxPixelSize <= 0 || longest <= maxPixelSize)
        return {width, height};
    double scale = double(maxPixelSize) / longest;
    // For 6000 × 4000 and a limit of 256 the short side is 170.67, so 171; for 10000 × 10 it would
    // round to 0, hence the floor of 1.
    auto shorter = [&](int side) { return std::max(1, static_cast<int>(std::lround(side * scale))); };
    return width >= height ? ThumbnailSize{maxPixelSize, shorter(height)} : ThumbnailSize{shorter(width), maxPixelSize};
}

namespace {

// Area averaging of straight (unassociated) alpha: average colour × alpha and alpha, then
// divide back, so that the colour of a transparent pixel carries no weight.
cv::Mat resizeStraightAlpha(const cv::Mat& pixels, cv::Size size)
{
    int channels = pixels.channels();
    double maximum = pixels.depth() == CV_8U ? 255.0 : pixels.depth() == CV_16U ? 65535.0 : 1.0;
    cv::Mat working;
    // Brings alpha to 0 to 1 for integer depths, so that it can serve directly as the weight.
    pixels.convertTo(working, CV_32F, 1.0 / maximum);
    for (int y = 0; y < working.rows; ++y) {
        auto* row = working.ptr<float>(y);
        for (int x = 0; x < working.cols; ++x, row += channels)
            for (int c = 0; c < channels - 1; ++c)
                row[c] *= row[channels - 1];
    }
    cv::Mat small;
    cv::resize(working, small, size, 0, 0, cv::INTER_AREA);
    for (int y = 0; y < small.rows; ++y) {
        auto* row = small.ptr<float>(y);
        for (int x = 0; x < small.cols; ++x, row += channels) {
            // Opaque red averaged equally with transparent green gives red 0.5, green 0 and alpha
            // 0.5, which divides back to pure red. Zero alpha has no colour to recover and would
            // divide by zero, so it becomes black.
            float alpha = row[channels - 1];
            for (int c = 0; c < channels - 1; ++c)
                row[c] = alpha > 0 ? std::min(1.0f, row[c] / alpha) : 0.0f;
        }
    }
    cv::Mat result;
    // Scales back to the source's depth, rounding and saturating for integer types.
    small.convertTo(result, pixels.type(), maximum);
    return result;
}

}  // namespace

Image downsampledThumbnail(const Image& image, int maxPixelSize)
{
    ThumbnailSize target = thumbnailSize(image.width(), image.height(), maxPixelSize);
    if (target.width == image.width() && target.height == image.height())
        return image;
    const cv::Mat& pixels = imagePixels(image);
    cv::Size size(target.width, target.height);
    cv::Mat small;
    if (image.alphaMode() == AlphaMode::straight)
        small = resizeStraightAlpha(pixels, size);
    else
        cv::resize(pixels, small, size, 0, 0, cv::INTER_AREA);
    return makeImage(small, image.colorSpace(), image.alphaMode());
}

}  // namespace brisane
