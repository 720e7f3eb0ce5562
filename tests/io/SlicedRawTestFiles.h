#pragma once

// Writers of Canon-style RAW files for the RAW loading tests: a TIFF whose one strip is a lossless
// JPEG cut into vertical slices, made by the test itself so that its photosites, codes and damage
// are known exactly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace quessel::test {

// Code lengths of one Huffman table by difference class (0–16); zero: the class has no code.
using CodeLengths = std::array<int, 17>;

// Every class a 5-bit code: the 5-bit codes from 17 on (all ones among them) are no class's.
constexpr CodeLengths fiveBitCodes = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
// Short codes for the common classes as cameras write them, up to 13 bits for the rare ones.
constexpr CodeLengths cameraCodes = {5, 5, 4, 3, 2, 2, 3, 4, 5, 6, 7, 9, 8, 10, 11, 12, 13};
// The common classes with codes of 9 to 16 bits: code and difference seldom fit one lookup.
constexpr CodeLengths longCodes = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 2, 2};

// How a test's lossless JPEG is made, and what damage it carries.
struct LosslessJpegOptions {
    int components = 2;
    int bits = 12;
    int predictor = 1;  // 1: from the left; 2: from above (rows after the first)
    // Table i codes component i; components past the last table use the last, as LibRaw reads it.
    std::vector<CodeLengths> tables{fiveBitCodes};
    int restartRows = 0;  // rows between restart markers; 0: none
    // Zero bytes after the scan in place of its end-of-image marker: more data than the scan needs.
    std::size_t trailingZeroBytes = 0;
    enum class Damage {
        none,
        truncatedScan,          // the file ends two thirds into the scan
        lastByteMissing,        // the scan's last byte left out: its last bits are missing
        markerInsideTheScan,    // an end-of-image marker halfway through the scan
        restartMarkersMissing,  // an interval declared, no restart marker written
        codeNoTableHas,         // a 5-bit code of all ones, which no class has, in the fourth row
        noHuffmanTables,        // the header defines no Huffman table
    } damage = Damage::none;
};

// A lossless JPEG of `options.components` interleaved components holding `samples` row by row,
// `jpegWidth` pixels a row.
std::vector<std::uint8_t> losslessJpeg(const std::vector<std::uint16_t>& samples, int jpegWidth, int jpegHeight,
                                       const LosslessJpegOptions& options = {});

// A Canon-style RAW: a TIFF whose one strip is the lossless JPEG of `samples` (rawWidth /
// components pixels a row) cut into vertical slices: `sliceCount` slices `sliceWidth` wide,
// then the rest of the width (or, stated, `lastSliceWidth`).
void writeSlicedRaw(const std::filesystem::path& path, const std::vector<std::uint16_t>& samples, int rawWidth,
                    int rawHeight, int sliceCount, int sliceWidth, const LosslessJpegOptions& options = {},
                    int lastSliceWidth = -1);

// Samples of `bits` bits: a ramp with noise, every 13th anywhere in the range so that the large
// difference classes occur too.
std::vector<std::uint16_t> noisySamples(int width, int height, int bits = 12);

}  // namespace quessel::test
