#pragma once

// The orientation a file records for its pixels (the EXIF/TIFF orientation values 1…8) and
// the turn that makes stored pixels upright.

#include <filesystem>

#include <opencv2/core.hpp>

namespace brisane {

// The EXIF orientation of a JPEG, PNG or TIFF file read with Exiv2 (Exif.Image.Orientation).
// 1 (upright) when the file records none, records a value outside 1…8, or cannot be read.
int readExifOrientation(const std::filesystem::path& url);

// Whether pixels stored with this orientation exchange width and height when turned upright
// (values 5 to 8).
bool orientationSwapsSides(int orientation);

// The upright picture of pixels stored with the given EXIF orientation. Values outside 1…8
// count as 1; orientation 1 returns the same matrix.
cv::Mat uprightPixels(const cv::Mat& stored, int orientation);

}  // namespace brisane
