#pragma once

// The OpenCV side of grey masks, for the segmentation service's own sources.

#include <opencv2/core.hpp>

#include "Brisane/platform/Image.h"

namespace brisane::SegmentationService {

// Wraps a CV_8UC1 matrix (taken over: the caller must not write it afterwards) as a grey mask.
Image grayMaskImageFromPixels(cv::Mat pixels);

// The pixels of a readable mask (see isReadableMask); read only.
const cv::Mat& maskPixels(const Image& mask);

}  // namespace brisane::SegmentationService
