#pragma once

#include <optional>
#include <opencv2/core.hpp>

namespace brisane {

// `source` shrunk to `size` by area averaging, sample for sample as OpenCV's INTER_AREA
// resizing computes it when the factors are not both whole numbers: every destination pixel
// covers a scale_x × scale_y rectangle of source pixels (scale = source side / destination
// side), each source pixel weighted by the part of it inside that rectangle (float sums, a
// row of horizontal sums at a time, rounded to the nearest integer for integer types).
//
// Unlike OpenCV, which works out a small destination on one thread, the destination is split
// into bands of rows on the processors (each destination row is summed from its own source
// rows alone, so the split changes nothing), and an 8-bit source is read as it is: its
// samples are scaled by 257 into a 16-bit result, as shrinking a 16-bit copy of it would,
// without making that copy.
//
// `source`: 8-bit, 16-bit or float samples, 1 to 4 channels. Nothing for any other resizing
// (a side that grows, or whole factors in both directions, which OpenCV copies or averages by
// another method); the caller resizes those with OpenCV.
std::optional<cv::Mat> shrinkByAreaAveraging(const cv::Mat& source, cv::Size size);

}  // namespace brisane
