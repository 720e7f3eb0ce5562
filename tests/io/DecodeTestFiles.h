#pragma once

// Writers of small image files for the decoding tests: each file is made by the test itself
// with the libraries' encoders, so its pixels, tags and profiles are known exactly.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace quessel::test {

// The reason a decoder gives for refusing a file (its RasterDecodeError's text), or "(decoded)".
std::string decoderRefusal(const std::function<void()>& decode);

// A file's bytes, and a file of these bytes in place of what `path` held.
std::string fileContents(const std::filesystem::path& path);
void writeFileContents(const std::filesystem::path& path, const std::string& bytes);

// A deterministic pattern with distinct values in every channel: value(x, y, c) varies with
// position and channel so that a swapped, mirrored or shifted decode cannot match.
cv::Mat patternImage(int width, int height, int type);

// ICC profiles made with Little CMS.
std::vector<std::uint8_t> srgbProfile();
std::vector<std::uint8_t> displayP3Profile();
std::vector<std::uint8_t> grayGamma22Profile();

struct JpegOptions {
    int orientation = 0;  // EXIF orientation written in an APP1 segment; 0 writes none
    std::vector<std::uint8_t> iccProfile{};
    int quality = 100;
    bool progressive = false;  // libjpeg's standard progressive scan script
    // The first (luma) component's sampling factors, the others' being 1: 2×1 is 4:2:2, 1×1 is
    // 4:4:4. 0 keeps libjpeg's default (2×2, 4:2:0, for colour; 1×1 for gray).
    int lumaHorizontalSampling = 0;
    int lumaVerticalSampling = 0;
    int restartRows = 0;  // a restart marker after every so many rows of MCUs; 0 writes none
    int restartMcus = 0;  // or after every so many MCUs
};
// 8-bit gray or RGB (R, G, B order).
void writeJpeg(const std::filesystem::path& path, const cv::Mat& pixels, const JpegOptions& options = {});

// 8- or 16-bit gray, gray+alpha, RGB or RGBA (straight alpha); `orientation` > 0 writes an
// eXIf chunk with that EXIF orientation.
void writePng(const std::filesystem::path& path, const cv::Mat& pixels, const std::vector<std::uint8_t>& iccProfile = {},
              int orientation = 0);

struct TiffOptions {
    int compression = 1;      // COMPRESSION_NONE; 5 = LZW, 8 = Deflate
    int rowsPerStrip = 0;     // 0: libtiff's default
    int tileSize = 0;         // > 0: square tiles of this size (a multiple of 16)
    bool separatePlanes = false;
    bool minIsWhite = false;  // gray stored with 0 as white (the pixels given are written as they are)
    int orientation = 0;      // 0 writes no orientation tag
    int extraSample = -1;     // EXTRASAMPLE_* for the last channel of 2/4-channel pixels; -1: alpha unassociated
    bool bigEndian = false;   // Motorola byte order ("MM") instead of Intel ("II")
    bool jpegYCbCr = false;   // JPEG-compressed YCbCr (8-bit RGB pixels only; lossy)
    std::vector<std::uint8_t> iccProfile{};
};
// Gray, gray+extra, RGB or RGB+extra at 8 or 16 bits (or 32-bit float).
void writeTiff(const std::filesystem::path& path, const cv::Mat& pixels, const TiffOptions& options = {});

// Overwrites the value at `index` of a SHORT or LONG tag of the first directory of a
// little-endian TIFF, in place: for files no writer makes (tags that disagree with the data, a
// strip's byte count cut short). Throws when the file has no such value.
void patchTiffValue(const std::filesystem::path& path, std::uint16_t tag, std::uint32_t value, std::size_t index = 0);

struct DngOptions {
    int orientation = 1;
    std::vector<float> asShotNeutral{1.0f, 1.0f, 1.0f};
    std::uint16_t blackLevel = 0;
    std::uint16_t whiteLevel = 4095;
    std::array<std::uint8_t, 4> cfaPattern{0, 1, 1, 2};  // 0 red, 1 green, 2 blue: R G / G B
    std::vector<std::uint16_t> photosites{};             // row by row; when given, the frame's values
    // XYZ (D65) → camera, row by row: by default XYZ → linear sRGB.
    std::array<float, 9> colorMatrix{3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};
    // The visible frame within the photosites (top, left, bottom, right); all 0 writes none.
    std::array<std::uint32_t, 4> activeArea{};
    // Bits per photosite: below 16 the values are packed most significant bit first, each row
    // starting on a byte of its own.
    int bitsPerSample = 16;
};
// A Bayer (RGGB) linear DNG of uncompressed photosites (16 bits unless the options say
// otherwise), written with libtiff: `red`, `green` and
// `blue` are the photosite values of each colour (the same over the whole frame, except that
// the left `darkColumns` columns are black), or `options.photosites` when given. Its camera space is linear sRGB (the colour
// matrix is XYZ → linear sRGB), so a neutral stays neutral.
void writeBayerDng(const std::filesystem::path& path, int width, int height, std::uint16_t red, std::uint16_t green,
                   std::uint16_t blue, const DngOptions& options = {}, int darkColumns = 0);

}  // namespace quessel::test
