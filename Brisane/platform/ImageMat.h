#pragma once

// The OpenCV side of Image: how pixels get in and out. Include only where pixels are
// computed (decoders, encoders, engine stages), never from a widely included header.

#include <opencv2/core.hpp>

#include "Brisane/platform/Image.h"

namespace brisane {

struct ImageStorage {
    cv::Mat pixels;  // CV_8UC(n), CV_16UC(n) or CV_32FC(n), n = 1…4; never written after construction
    AlphaMode alphaMode = AlphaMode::none;
    ColorSpace colorSpace;
};

struct ImageStorageInit {
    cv::Mat pixels;
    AlphaMode alphaMode;
    ColorSpace colorSpace;
};

// Wraps pixels as an image. The matrix is taken over: the caller must not write it afterwards.
// The channel order is R, G, B(, A) (not OpenCV's usual BGR).
Image makeImage(const ImageStorageInit& init);

inline Image makeImage(cv::Mat pixels, ColorSpace colorSpace, AlphaMode alphaMode = AlphaMode::none)
{
    return makeImage(ImageStorageInit{std::move(pixels), alphaMode, std::move(colorSpace)});
}

// The image's pixels (R, G, B, A order). Read only.
const cv::Mat& imagePixels(const Image& image);

}  // namespace brisane
