// HEIC pictures through the checked HEVC decoding. An image item whose data is damaged: libheif
// hands on whatever picture its HEVC decoder outputs, with no error and no warning, even where the
// decoder left blocks it never reached (zeros, or whatever the memory held). Each damaged file is
// made from an intact sample, which must decode, and must fail. And valid pictures of every form
// must decode, whatever checks them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Brisane/io/HeifDecoder.h"
#include "io/DecodeTestFiles.h"
#include "io/HeicTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace heif_damage {
namespace {

using quessel::test::decoderRefusal;
using quessel::test::fileContents;
using quessel::test::TemporaryDirectory;
using quessel::test::CodedHeicPicture;
using quessel::test::gridHeic;
using quessel::test::singleImageHeic;
using quessel::test::withSliceCutTo;
using quessel::test::writeFileContents;

TEST(HeifDamagedItem, APictureTheHevcDecoderLeftPartlyUndecodedOrWarnedAboutIsRefused)
{
    TemporaryDirectory folder;
    const std::string intact = fileContents(quessel::test::fixturePath("heic/exiv2_stonehenge_300x200.heic"));
    // The sample's image item is the last thing in the file: its one slice takes the last 13,457
    // bytes, the hostile fixture overwrites the last 6,731.
    const std::string secondHalfFF = fileContents(quessel::test::fixturePath("hostile/heic-item-second-half-ff.heic"));
    ASSERT_EQ(secondHalfFF.size(), intact.size());
    ASSERT_EQ(secondHalfFF.substr(0, intact.size() - 6731), intact.substr(0, intact.size() - 6731));
    auto withTail = [&](std::size_t length, char fill) {
        return intact.substr(0, intact.size() - length) + std::string(length, fill);
    };
    struct Row {
        const char* name;
        std::string file;
        bool decodes;
    };
    const std::vector<Row> rows = {
        {"intact", intact, true},
        // The slice breaks off: the lower third is never decoded.
        {"the item's second half 0xFF", secondHalfFF, false},
        {"the item's second half zeroed", withTail(6731, '\0'), false},
        // Only the last rows of blocks lose their data.
        {"the item's last 64 bytes 0xFF", withTail(64, '\xff'), false},
        {"the item's last 552 bytes zeroed", withTail(552, '\0'), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        quessel::test::writeFileContents(folder / "item.heic", row.file);
        EXPECT_EQ(decoderRefusal([&] { decodeHeif(folder / "item.heic"); }), row.decodes ? "(decoded)" : "damaged HEIF data");
    }
}

// The 320 × 240 HEIC libheif's encoder made of a crop of a negative: one slice of 18,652 bytes.
CodedHeicPicture encodedPicture()
{
    return quessel::test::readCodedHeicPicture(
        fileContents(quessel::test::fixturePath("hostile/heic-encoded-320x240-intact.heic")), 320, 240);
}

// A copy of the picture's data with `length` bytes from `from` (counted in the slice, after the
// length before it) set to `fill`.
std::string withSliceBytes(const std::string& data, std::size_t from, std::size_t length, char fill)
{
    std::string damaged = data;
    std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(4 + from), length, fill);
    return damaged;
}

// The two HEVC decoders each find some damage the other decodes past; either finding it, or their
// pictures differing, or a slice ending in erased bytes, fails the picture.
TEST(HeifDamagedItem, APictureWhoseSliceLostOrChangedDataIsRefused)
{
    TemporaryDirectory folder;
    const CodedHeicPicture picture = encodedPicture();
    const std::size_t slice = picture.data.size() - 4;
    struct Row {
        const char* name;
        std::string file;
        bool decodes;
    };
    auto fixture = [](const char* name) {
        return fileContents(quessel::test::fixturePath(std::string("hostile/") + name));
    };
    auto made = [&](const std::string& data) { return singleImageHeic(picture, data); };
    const std::vector<Row> rows = {
        {"intact", fixture("heic-encoded-320x240-intact.heic"), true},
        {"made again from its configuration and data", made(picture.data), true},
        // libde265 decodes neither, without a word, leaving its picture as it allocated it.
        {"the item's second half 0xFF", fixture("heic-encoded-item-second-half-ff.heic"), false},
        {"the slice cut to 8 bytes", fixture("heic-encoded-slice-cut-to-8-bytes.heic"), false},
        // The rows of blocks after the cut start past the data: libde265 leaves them undecoded,
        // FFmpeg decodes the bytes it has on into them.
        {"the slice cut to half its length", made(withSliceCutTo(picture.data, slice / 2)), false},
        {"the slice without its last byte", made(withSliceCutTo(picture.data, slice - 1)), false},
        {"the slice's last 64 bytes zeroed", made(withSliceBytes(picture.data, slice - 64, 64, '\0')), false},
        {"64 bytes in the middle of the slice zeroed", made(withSliceBytes(picture.data, slice / 2, 64, '\0')), false},
        // The last blocks decode from 0xFF bytes to the end of the picture in both decoders alike.
        {"the slice's last 400 bytes 0xFF", made(withSliceBytes(picture.data, slice - 400, 400, '\xff')), false},
        {"the slice's last 8 bytes 0xFF", made(withSliceBytes(picture.data, slice - 8, 8, '\xff')), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFileContents(folder / "item.heic", row.file);
        EXPECT_EQ(decoderRefusal([&] { decodeHeif(folder / "item.heic"); }),
                  row.decodes ? "(decoded)" : "damaged HEIF data");
    }
}

// Each tile of a grid is an HEVC picture of its own, decoded and checked on its own: a damaged one
// would otherwise show zeros or the samples of a tile decoded before it.
TEST(HeifDamagedGrid, ATileWithDamagedDataIsRefusedWhereverItIs)
{
    TemporaryDirectory folder;
    const CodedHeicPicture picture = encodedPicture();
    const std::string& intact = picture.data;
    const std::size_t slice = intact.size() - 4;
    writeFileContents(folder / "tile.heic", singleImageHeic(picture, intact));
    writeFileContents(folder / "grid.heic", gridHeic(picture, {intact, intact, intact, intact}, 2));
    const DecodedRaster tile = decodeHeif(folder / "tile.heic");
    const DecodedRaster grid = decodeHeif(folder / "grid.heic");
    ASSERT_EQ(grid.pixels.size(), cv::Size(640, 480));
    for (int index = 0; index < 4; ++index) {
        const cv::Rect place(index % 2 * 320, index / 2 * 240, 320, 240);
        EXPECT_EQ(cv::norm(grid.pixels(place), tile.pixels, cv::NORM_INF), 0.0) << "tile " << index;
    }

    const std::string secondHalfFF = withSliceBytes(intact, slice / 2, slice - slice / 2, '\xff');
    const std::string cutInHalf = withSliceCutTo(intact, slice / 2);
    struct Row {
        const char* name;
        std::vector<std::string> tiles;
    };
    const std::vector<Row> rows = {
        {"the first tile's second half 0xFF", {secondHalfFF, intact, intact, intact}},
        {"the last tile's second half 0xFF", {intact, intact, intact, secondHalfFF}},
        {"the second tile cut in half", {intact, cutInHalf, intact, intact}},
        {"the third tile cut to 8 bytes", {intact, intact, withSliceCutTo(intact, 8), intact}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFileContents(folder / "grid.heic", gridHeic(picture, row.tiles, 2));
        EXPECT_EQ(decoderRefusal([&] { decodeHeif(folder / "grid.heic"); }), "damaged HEIF data");
    }
}

// A smooth picture (lossy coding keeps it close) of `channels` channels whose samples span the
// `bits` of their depth, in 8- or 16-bit pixels.
cv::Mat smoothPicture(int width, int height, int channels, int bits)
{
    cv::Mat picture(height, width, CV_MAKETYPE(bits > 8 ? CV_16U : CV_8U, channels));
    const double top = (1 << bits) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const double value = c == 3 ? (x < width / 3 ? 0.0 : 1.0)
                                            : 0.5 + 0.4 * std::sin(0.05 * x + c) * std::cos(0.04 * y - c);
                if (bits > 8)
                    picture.ptr<std::uint16_t>(y)[x * channels + c] = static_cast<std::uint16_t>(value * top);
                else
                    picture.ptr<std::uint8_t>(y)[x * channels + c] = static_cast<std::uint8_t>(value * top);
            }
    return picture;
}

// Every picture passes both HEVC decoders and their comparison: the main path of each form a HEIC
// holds (subsampled chroma or none, deep samples, a gray picture, an alpha picture beside it, a
// size the coded picture is cropped to).
TEST(HeifDecoding, ValidPicturesOfEveryFormDecodeCloseToWhatWasEncoded)
{
    TemporaryDirectory folder;
    struct Row {
        const char* name;
        int width, height, channels, bits;
        const char* chroma;
    };
    const std::vector<Row> rows = {
        {"8-bit 4:2:0 of an odd size", 97, 63, 3, 8, "420"},
        {"8-bit 4:2:2", 96, 64, 3, 8, "422"},
        {"8-bit 4:4:4", 96, 64, 3, 8, "444"},
        {"10-bit 4:2:0", 96, 64, 3, 10, "420"},
        {"12-bit 4:4:4", 80, 48, 3, 12, "444"},
        {"8-bit gray", 96, 64, 1, 8, "420"},
        {"8-bit 4:2:0 with alpha", 96, 64, 4, 8, "420"},
        {"10-bit 4:2:0 with alpha", 96, 64, 4, 10, "420"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const cv::Mat encoded = smoothPicture(row.width, row.height, row.channels, row.bits);
        quessel::test::writeHeic(folder / "picture.heic", encoded, {.bitDepth = row.bits, .chroma = row.chroma});
        DecodedRaster decoded;
        ASSERT_EQ(decoderRefusal([&] { decoded = decodeHeif(folder / "picture.heic"); }), "(decoded)");
        ASSERT_EQ(decoded.pixels.size(), encoded.size());
        ASSERT_EQ(decoded.pixels.channels(), row.channels == 1 ? 3 : row.channels);
        // Both in 0…1: the decoder stretches deep samples to the 16-bit range.
        cv::Mat expected, actual;
        encoded.convertTo(expected, CV_32F, 1.0 / ((1 << row.bits) - 1));
        decoded.pixels.convertTo(actual, CV_32F, 1.0 / (decoded.pixels.depth() == CV_16U ? 65535.0 : 255.0));
        if (row.channels == 1)
            cv::extractChannel(actual, actual, 0);
        const double samples = static_cast<double>(expected.total() * expected.channels());
        EXPECT_LT(cv::norm(actual, expected, cv::NORM_L1) / samples, 0.02);
    }
}

}  // namespace
}  // namespace heif_damage
}  // namespace brisane
