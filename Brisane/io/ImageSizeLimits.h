#pragma once

#include <cstdint>

namespace brisane {

// The largest images the loader makes. A file header (or a caller) asking for more is
// treated as broken rather than trusted with a multi-gigabyte allocation. Real scans and
// RAW files stay far below: a 150-megapixel medium-format file is 15% of the limit.
inline constexpr std::int64_t maximumImagePixelCount = 1'000'000'000;
inline constexpr std::int64_t maximumImageSide = 1 << 18;  // 262144 pixels

// Whether an image of this size (any channels, up to 16 bytes per pixel) may be allocated.
constexpr bool isSaneImageSize(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= maximumImageSide && height <= maximumImageSide
        && width * height <= maximumImagePixelCount;
}

}  // namespace brisane
