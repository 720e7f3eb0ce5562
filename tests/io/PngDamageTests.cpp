// Damage in a PNG's image data that libpng goes on past: a palette index beyond the palette
// (libpng says nothing and gives black), and what libpng reports as warnings while the rows are
// read. Each damaged file is made beside its intact twin, which must decode.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Brisane/io/DecodedRaster.h"
#include "Brisane/io/PngDecoder.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace png_damage {
namespace {

namespace fs = std::filesystem;
using quessel::test::TemporaryDirectory;
using quessel::test::writeFileContents;
using Bytes = std::string;

// Most significant byte first, the order PNG uses for chunk lengths, checksums and the sizes in
// IHDR: 300 (0x0000012C) becomes the bytes 00 00 01 2C.
Bytes bigEndian32(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// The length field counts only the data, while the checksum covers type and data together, so the
// two are joined first. An empty IEND therefore has length 0 but still a checksum over its four
// letters.
Bytes chunk(const Bytes& type, const Bytes& data)
{
    Bytes body = type + data;
    auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + body + bigEndian32(crc);
}

// A chunk whose checksum is wrong.
Bytes damagedChunk(const Bytes& type, const Bytes& data)
{
    Bytes whole = chunk(type, data);
    // Flipping one bit of the last checksum byte leaves length, type and data whole, so nothing
    // but the checksum comparison can object.
    whole.back() = char(whole.back() ^ 1);
    return whole;
}

Bytes deflated(const Bytes& raw, int level = Z_BEST_COMPRESSION)
{
    // compressBound gives the worst case. compress2 then overwrites `size` with the bytes it
    // really wrote, and the resize below cuts the zero padding that would otherwise follow the
    // stream.
    uLongf size = compressBound(raw.size());
    Bytes out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
              level);
    out.resize(size);
    return out;
}

// Colour type 3 is palette and 0 is gray. The two zero bytes are the compression and filter
// methods, and the last byte is 1 for Adam7. The sum starts from a string, so each char is
// appended as a byte instead of being added as a number.
Bytes header(int width, int height, int bitDepth, int colourType, bool interlaced = false)
{
    return chunk("IHDR", bigEndian32(width) + bigEndian32(height) + char(bitDepth) + char(colourType) + '\0' + '\0'
                             + char(interlaced ? 1 : 0));
}

Bytes pngFile(const Bytes& chunks)
{
    // Callers pass the chunks in file order from IHDR on; the signature and the closing IEND come
    // from here.
    return Bytes("\x89PNG\r\n\x1a\n", 8) + chunks + chunk("IEND", "");
}

// Rows of `indices` (one per pixel, < 2^bitDepth) packed at `bitDepth`, each after filter byte 0;
// in Adam7's seven passes when interlaced.
Bytes packedRows(const cv::Mat& indices, int bitDepth, bool interlaced)
{
    struct Pass {
        int x0, y0, dx, dy;
    };
    // Each pass starts at (x0, y0) and steps by (dx, dy). In a 37 × 23 image the first pass takes
    // columns 0, 8, 16, 24, 32 of rows 0, 8, 16. Without interlacing a single pass visits every
    // pixel.
    const std::vector<Pass> passes = interlaced
        ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
        : std::vector<Pass>{{0, 0, 1, 1}};
    Bytes raw;
    for (const Pass& pass : passes)
        for (int y = pass.y0; y < indices.rows; y += pass.dy) {
            // A pass without columns has no rows in the stream, not even filter bytes: an image 4
            // pixels wide has nothing in the pass that starts at column 4.
            if (pass.x0 >= indices.cols)
                continue;
            raw.push_back('\0');
            int bits = 0, used = 0;
            for (int x = pass.x0; x < indices.cols; x += pass.dx) {
                // The leftmost pixel ends up in the highest bits: indices 1 and 2 at 4 bits give
                // 0x12. Bit depths 1, 2, 4 and 8 divide 8, so `used` reaches 8 exactly.
                bits = (bits << bitDepth) | indices.at<std::uint8_t>(y, x);
                used += bitDepth;
                if (used == 8) {
                    raw.push_back(char(bits));
                    bits = used = 0;
                }
            }
            // Every row starts on a new byte, so leftover bits move to the high end: 37 pixels at
            // 4 bits leave one index, and a 3 is stored as 0x30.
            if (used > 0)
                raw.push_back(char(bits << (8 - used)));
        }
    return raw;
}

struct PaletteImage {
    // Nothing checks these against `colours`. palettePng writes an index beyond the palette as it
    // is, but expectedPixels looks each one up, so call that only while the image is intact.
    cv::Mat indices;                 // CV_8UC1
    std::vector<cv::Vec3b> colours;  // the PLTE entries
    Bytes alphas;                    // the tRNS entries; none when empty
    int bitDepth = 8;
    bool interlaced = false;
};

Bytes palettePng(const PaletteImage& image)
{
    Bytes palette;
    for (const cv::Vec3b& colour : image.colours)
        palette += Bytes{char(colour[0]), char(colour[1]), char(colour[2])};
    Bytes chunks = header(image.indices.cols, image.indices.rows, image.bitDepth, 3, image.interlaced)
        + chunk("PLTE", palette);
    // PNG wants tRNS after PLTE and before IDAT, so it is appended at this point.
    if (!image.alphas.empty())
        chunks += chunk("tRNS", image.alphas);
    return pngFile(chunks + chunk("IDAT", deflated(packedRows(image.indices, image.bitDepth, image.interlaced))));
}

// What the palette image shows: RGB, or RGBA when it has a tRNS chunk (opaque past its end).
cv::Mat expectedPixels(const PaletteImage& image)
{
    const int channels = image.alphas.empty() ? 3 : 4;
    cv::Mat pixels(image.indices.size(), CV_8UC(channels));
    for (int y = 0; y < pixels.rows; ++y)
        for (int x = 0; x < pixels.cols; ++x) {
            const int index = image.indices.at<std::uint8_t>(y, x);
            auto* pixel = pixels.ptr<std::uint8_t>(y) + x * channels;
            for (int c = 0; c < 3; ++c)
                pixel[c] = image.colours[index][c];
            // With the single alpha 0x40, index 0 gets 64 and indices 1 and up get 255.
            if (channels == 4)
                pixel[3] = index < static_cast<int>(image.alphas.size()) ? std::uint8_t(image.alphas[index]) : 255;
        }
    return pixels;
}

// Indices cycling through the first `count` entries.
cv::Mat cyclingIndices(int width, int height, int count)
{
    // The remainder keeps each index below `count`: for 3 entries the first row runs 0, 1, 2, 0.
    // `count` may be at most 256, or the cast to a byte would wrap.
    cv::Mat indices(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>((x * 7 + y * 3) % count);
    return indices;
}

// The components wrap at 256, but red steps by the odd number 7, so no two of up to 256 entries
// are the same and a wrong index shows as a wrong colour.
std::vector<cv::Vec3b> paletteOf(int count)
{
    std::vector<cv::Vec3b> colours;
    for (int i = 0; i < count; ++i)
        colours.emplace_back(static_cast<std::uint8_t>(10 + i * 7), static_cast<std::uint8_t>(250 - i * 5),
                             static_cast<std::uint8_t>(i * 13 % 256));
    return colours;
}

// The text of the refusal, which the tests compare with "damaged PNG", or "(decoded)" when the
// decoder accepts the file.
std::string refusal(const fs::path& path)
{
    return quessel::test::decoderRefusal([&] { decodePng(path); });
}

TEST(PngPalette, AnIndexBeyondThePaletteIsRefusedAndEveryIntactPaletteImageDecodesExactly)
{
    TemporaryDirectory folder;
    struct Row {
        const char* name;
        int bitDepth;
        int paletteSize;
        Bytes alphas;
        bool interlaced;
    };
    // Each palette is smaller than its bit depth could address, which leaves room for an index
    // past it: 5 entries at 4 bits allow index 5, and 1 entry at 1 bit allows index 1. A full
    // palette, such as 4 entries at 2 bits, could not be damaged this way.
    const std::vector<Row> rows = {
        {"8-bit, 8 entries", 8, 8, "", false},
        {"8-bit, 200 entries, interlaced", 8, 200, "", true},
        {"8-bit, transparency for the first 3 of 8", 8, 8, Bytes("\x00\x80\xff", 3), false},
        {"4-bit, 5 entries", 4, 5, "", false},
        {"4-bit, 5 entries, interlaced, transparency", 4, 5, Bytes("\x40", 1), true},
        {"2-bit, 3 entries", 2, 3, "", false},
        {"1-bit, 1 entry", 1, 1, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PaletteImage image{cyclingIndices(37, 23, row.paletteSize), paletteOf(row.paletteSize), row.alphas,
                           row.bitDepth, row.interlaced};
        writeFileContents(folder / "intact.png", palettePng(image));
        DecodedRaster decoded = decodePng(folder / "intact.png");
        // Checked first and fatally, because cv::norm throws when the two types differ.
        ASSERT_EQ(decoded.pixels.type(), expectedPixels(image).type());
        EXPECT_EQ(cv::norm(decoded.pixels, expectedPixels(image), cv::NORM_INF), 0.0);
        EXPECT_EQ(decoded.alphaMode, row.alphas.empty() ? AlphaMode::none : AlphaMode::straight);

        // One pixel, the last read, names the first index past the palette.
        image.indices.at<std::uint8_t>(22, 36) = static_cast<std::uint8_t>(row.paletteSize);
        // With 5 entries the changed pixel now holds 5, while the last valid index is 4.
        // Everything else, checksums included, is built anew and valid, so only the index can be
        // the reason for the refusal.
        writeFileContents(folder / "beyond.png", palettePng(image));
        EXPECT_EQ(refusal(folder / "beyond.png"), "damaged PNG");
    }
}

TEST(PngReadMessages, WhatLibpngReportsWhileRowsAreReadIsDamageUnlessKnownHarmless)
{
    TemporaryDirectory folder;
    const int width = 16, height = 8;
    // Each row is a filter byte and 16 samples, 136 bytes in all. x fills the high four bits and y
    // the low ones, so all 128 samples differ.
    Bytes rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back('\0');
        for (int x = 0; x < width; ++x)
            rows.push_back(char(x * 16 + y));
    }
    const Bytes gray = header(width, height, 8, 0);
    const Bytes intact = deflated(rows);
    // A stream holding a row more than the header claims, stored, so that its checksum (its last
    // four bytes) can be damaged where libpng checks it only after the last row.
    Bytes longer = deflated(rows + Bytes(width + 1, '\x33'), Z_NO_COMPRESSION);
    // The undamaged longer stream stays as a row of its own: it shows that the surplus row alone
    // is accepted, so the refusal of its twin comes from the checksum.
    Bytes longerBadChecksum = longer;
    longerBadChecksum.back() = char(longerBadChecksum.back() ^ 0x55);
    struct Row {
        const char* name;
        Bytes file;
        bool decodes;
    };
    // The surplus bytes sit inside IDAT, whose length and checksum chunk() computes over them, so
    // the chunk itself is valid. The iCCP data is a name, its NUL, compression method 0 and four
    // compressed bytes, far fewer than the 128 of an ICC header.
    const std::vector<Row> rowsOfFiles = {
        {"intact", pngFile(gray + chunk("IDAT", intact)), true},
        {"bytes after the compressed stream", pngFile(gray + chunk("IDAT", intact + Bytes(4, '\0'))), true},
        {"a compressed stream longer than the image", pngFile(gray + chunk("IDAT", longer)), true},
        {"a damaged text chunk after the image data",
         pngFile(gray + chunk("IDAT", intact) + damagedChunk("tEXt", Bytes("a\0b", 3))), true},
        {"an iCCP profile too short to be one", pngFile(gray + chunk("iCCP", Bytes("x\0\0", 3) + deflated("junk")) + chunk("IDAT", intact)), true},
        {"a gAMA out of range", pngFile(gray + chunk("gAMA", bigEndian32(0)) + chunk("IDAT", intact)), true},
        {"a checksum that fails after the last row", pngFile(gray + chunk("IDAT", longerBadChecksum)), false},
    };
    for (const Row& row : rowsOfFiles) {
        SCOPED_TRACE(row.name);
        writeFileContents(folder / "file.png", row.file);
        EXPECT_EQ(refusal(folder / "file.png"), row.decodes ? "(decoded)" : "damaged PNG");
    }
}

}  // namespace
}  // namespace png_damage
}  // namespace brisane
