#pragma once

// Plain grey sRGB images the workspace tests decode for their scans.

#include <opencv2/core.hpp>

#include "Brisane/platform/ImageMat.h"

namespace quessel::test {

// 6 × 4, one channel of 90.
inline brisane::Image smallGreyImage()
{
    return brisane::makeImage(cv::Mat(4, 6, CV_8UC1, cv::Scalar(90)), brisane::ColorSpace::sRGB());
}

// 60 × 40, three channels of 90.
inline brisane::Image greyColourImage()
{
    return brisane::makeImage(cv::Mat(40, 60, CV_8UC3, cv::Scalar(90, 90, 90)), brisane::ColorSpace::sRGB());
}

}  // namespace quessel::test
