#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quessel {

// A rectangle of pixels, origin at the top left of the image.
struct DNGPixelRegion {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The pixels of an image to be written as a linear DNG, produced one region at a time (and
// from several threads at once) rather than held whole.
struct DNGPixelSource {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Writes the red, green and blue samples (linear, 0…65535) of the pixels of `region` to
    // `rgb`, three per pixel, the rows `rowStride` samples apart. Called concurrently for
    // different regions; what it throws fails the write.
    std::function<void(const DNGPixelRegion& region, std::uint16_t* rgb, std::ptrdiff_t rowStride)> read;
};

}  // namespace quessel
