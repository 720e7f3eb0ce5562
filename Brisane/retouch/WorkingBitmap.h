#pragma once

// The working pixel format of the retouching passes: 16-bit RGBA, premultiplied, row 0 at the
// top, in the image's own colour space when that is RGB, otherwise sRGB, drawn without
// interpolation. Include only from .cpp files: it brings in OpenCV.

#include <opencv2/core.hpp>

#include <optional>

#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// The image drawn into a working bitmap of its own size in `space` (an RGB space), with pixels
// the caller owns (continuous). None when it cannot be made (a null or empty image, no memory).
std::optional<cv::Mat> tryWorkingBitmap(const Image& image, const ColorSpace& space);

// The same; throws DenoisePass::PassError contextCreationFailed when it cannot be made.
cv::Mat workingBitmap(const Image& image, const ColorSpace& space);

// The image's pixels when they already are a working bitmap in `space` (CV_16UC4, premultiplied),
// shared and only to be read; otherwise none.
std::optional<cv::Mat> workingPixelsInPlace(const Image& image, const ColorSpace& space);

// The image as a working bitmap in `space` that is only read: its own pixels when they already are
// one, else drawn. Throws as workingBitmap.
cv::Mat readOnlyWorkingBitmap(const Image& image, const ColorSpace& space);

// An unwritten working bitmap of width × height with pixels the caller owns (continuous, on huge
// pages as a whole frame's), for a result written from sources read in place: the caller writes
// every sample, since the memory may be a freed bitmap's, reused (allocateLargeMatToOverwrite).
// None when it cannot be made.
std::optional<cv::Mat> tryUnwrittenWorkingBitmap(int width, int height);

// The bitmap a pass reads and the one it writes its result into: the image's own pixels read in
// place into a new bitmap when they already are a working bitmap in `space`, else one drawn copy
// that is both (written over as the pass goes). Throws DenoisePass::PassError
// contextCreationFailed when a bitmap cannot be made.
struct WorkingReadAndWrite {
    cv::Mat read;
    cv::Mat write;
};
WorkingReadAndWrite workingReadAndWrite(const Image& image, const ColorSpace& space);

}  // namespace brisane
