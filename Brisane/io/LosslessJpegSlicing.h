#pragma once

#include <cstdint>

#include "Brisane/io/LosslessJpegFrame.h"

namespace brisane {

// How a lossless JPEG frame's samples land on the raw image in LibRaw 0.20's lossless-JPEG loading
// (lossless_jpeg_load_raw: Canon's CR2 and the other formats loaded alike). Taken one after another,
// row by row, the samples either fill the image row by row, or, when the file states Canon's
// slicing (LibRaw's cr2_slice), fill `count` slices `width` photosites wide and then one
// `lastWidth` wide, each slice top down over every row of the image, side by side from the left.
struct LosslessJpegSlicing {
    std::uint32_t count = 0;  // none: no slicing
    std::uint32_t width = 0;
    std::uint32_t lastWidth = 0;

    bool sliced() const { return count != 0; }
};

// Whether `frame` writes every photosite of the raw image by `slicing`, and its slices tile the
// frame exactly: slices of some width that together are as wide as the image, and a frame of as
// many samples as they hold. Without slicing, the frame holds at least a sample for every
// photosite (LibRaw drops those of the row after the last and reports any further as corrupt).
// A slicing that misses the image or the frame leaves photosites never decoded, or places them
// elsewhere, while LibRaw reports success; a slice of no width ends LibRaw's loading with a
// division by zero.
bool frameFillsSlices(const LosslessJpegFrame& frame, const LosslessJpegSlicing& slicing, std::uint32_t rawWidth,
                      std::uint32_t rawHeight);

}  // namespace brisane
