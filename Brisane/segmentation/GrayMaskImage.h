#pragma once

// Grey mask images: the mask format of the segmentation service.
//
// A grey mask is an `Image` of one 8-bit channel without alpha, rows top first, bytes per row
// equal to the width, tagged linear grey (a byte maps linearly to coverage). 255 is inside, 0
// outside, values between are soft edges; wherever the service tests a pixel, it is set when its
// byte is 128 or more. Masks are read one byte a pixel at row × bytes per row + column: an image
// of any other layout (deeper samples, more channels) is not a readable mask.
//
// These operations are pure functions of their inputs and may run on any thread.

#include <cstdint>
#include <optional>
#include <span>

#include "Brisane/platform/Image.h"

namespace brisane::SegmentationService {

class FloatMaskBuffer;

// A byte of a mask at or above this counts as a set pixel.
inline constexpr std::uint8_t maskSetThreshold = 128;

// The grid of `width` × `height` bytes, row-major, as a grey mask (the bytes are copied).
// Throws SegmentationError bufferConversionFailed when either side is not positive, the size
// cannot be represented, or the grid does not hold exactly width × height bytes.
Image grayMaskImage(std::span<const std::uint8_t> bytes, std::int64_t width, std::int64_t height);

// A float mask as a grey mask: a value of 0 or less (or NaN) gives 0, anything else
// min(value, 1) × 255 truncated (0.999 gives 254, 1 and above 255). The values past `width` at
// the end of each row are not read. Throws SegmentationError bufferConversionFailed for a buffer
// without pixels or of an empty size.
Image grayMaskImage(const FloatMaskBuffer& pixelBuffer);

// An all-zero mask; nothing when the size is not positive, cannot be represented, or the image
// cannot be made.
std::optional<Image> emptyMask(std::int64_t width, std::int64_t height);

// The pixel-wise maximum of the masks (overlapping soft edges keep the larger value), at the
// first mask's size; nothing for an empty list, masks of unequal sizes or an unreadable mask.
std::optional<Image> unionMask(std::span<const Image> masks);

// Whether `image` is in the layout the service reads masks in (8-bit, one channel).
bool isReadableMask(const Image& image);

}  // namespace brisane::SegmentationService
