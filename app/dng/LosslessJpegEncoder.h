#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quessel {

// Unsigned 16-bit samples to encode: `height` rows of `width` pixels, each pixel holding
// `components` interleaved samples, rows `rowStride` samples apart.
struct LosslessJpegSamples {
    const std::uint16_t* data = nullptr;
    std::ptrdiff_t rowStride = 0;
    int width = 0;
    int height = 0;
    int components = 0;
};

// One lossless JPEG frame (SOF3, 16-bit precision, no point transform) of the samples, as a
// DNG tile or strip holds it: predictor 1 (the sample to the left; the first column predicts
// from the row above, the very first sample from 32768), all components interleaved in one
// scan and coded with one Huffman table built for these samples. Differences are taken
// modulo 65536; a difference of 32768 is the 16-bit category without extra bits, which DNG
// readers decode from DNG 1.1 on. Width and height must be 1 to 65535, components 1 to 4.
// Writes the frame at the start of `buffer`, growing it first when it could be too small (it is
// never shrunk, so a buffer used for frame after frame is allocated once), and returns the
// frame's length in bytes.
std::size_t encodeLosslessJpeg(const LosslessJpegSamples& samples, std::vector<std::uint8_t>& buffer);
std::vector<std::uint8_t> encodeLosslessJpeg(const LosslessJpegSamples& samples);

}  // namespace quessel
