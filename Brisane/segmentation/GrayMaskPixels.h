#pragma once

// The OpenCV side of grey masks, for the segmentation service's own sources.

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>

#include "Brisane/platform/Image.h"

namespace brisane::SegmentationService {

// An uninitialised height × width CV_8UC1 matrix for a mask. Fresh memory costs a page fault per
// 4 KB page, which for a whole-frame mask takes longer than filling it, so masks of 2 MB and more
// come on huge pages.
cv::Mat allocateMaskPixels(int height, int width);

// Wraps a CV_8UC1 matrix (taken over: the caller must not write it afterwards) as a grey mask.
Image grayMaskImageFromPixels(cv::Mat pixels);

// A float mask value as a mask byte: 0 for 0 or less (and NaN), else min(value, 1) × 255
// truncated towards zero. Written without branches so that row loops compile to vector code.
inline std::uint8_t maskByte(float value)
{
    const float positive = value > 0.0f ? value : 0.0f;
    const float limited = positive < 1.0f ? positive : 1.0f;
    return std::uint8_t(int(limited * 255.0f));
}

// A row of float mask values as mask bytes, in blocks of 16 a vector instruction takes at once.
inline void convertMaskRow(const float* values, std::uint8_t* bytes, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16)
        for (int k = 0; k < 16; ++k)
            bytes[x + k] = maskByte(values[x + k]);
    for (; x < width; ++x)
        bytes[x] = maskByte(values[x]);
}

// The pixels of a readable mask (see isReadableMask); read only.
const cv::Mat& maskPixels(const Image& mask);

}  // namespace brisane::SegmentationService
