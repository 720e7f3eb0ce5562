// HEIC pictures through the checked HEVC decoding. An image item whose data is damaged: libheif
// hands on whatever picture its HEVC decoder outputs, with no error and no warning, even where the
// decoder left blocks it never reached (zeros, or whatever the memory held). Each damaged file is
// made from an intact sample, which must decode, and must fail. And valid pictures of every form
// must decode, whatever checks them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <libheif/heif.h>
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
using quessel::test::GridSizes;
using quessel::test::HeicOptions;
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

// FFmpeg leaves blocks no slice reached with the pattern laid in its planes and reports errors in
// the data; libde265 reports rows that do not end where they should; and a slice ending in erased
// bytes fails: any of them fails the picture.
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

// A picture with detail in every part of it (so that the encoder uses its whole range of block
// sizes and modes), of `channels` channels spanning the `bits` of their depth.
cv::Mat detailedPicture(int width, int height, int channels, int bits)
{
    cv::Mat picture = smoothPicture(width, height, channels, bits);
    const double top = (1 << bits) - 1;
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                state = state * 1664525u + 1013904223u;
                const double grain = (x / 24 + y / 24) % 3 == 0 ? 0.12 * ((state >> 16) / 65535.0 - 0.5) : 0.0;
                if (bits > 8) {
                    auto& sample = picture.ptr<std::uint16_t>(y)[x * channels + c];
                    sample = static_cast<std::uint16_t>(std::clamp(sample + grain * top, 0.0, top));
                } else {
                    auto& sample = picture.ptr<std::uint8_t>(y)[x * channels + c];
                    sample = static_cast<std::uint8_t>(std::clamp(sample + grain * top, 0.0, top));
                }
            }
    return picture;
}

// Both pictures in 0…1, as 32-bit floats: the decoder stretches deep samples to the 16-bit range.
std::pair<cv::Mat, cv::Mat> inUnitRange(const cv::Mat& encoded, int bits, const cv::Mat& decoded)
{
    cv::Mat expected, actual;
    encoded.convertTo(expected, CV_32F, 1.0 / ((1 << bits) - 1));
    decoded.convertTo(actual, CV_32F, 1.0 / (decoded.depth() == CV_16U ? 65535.0 : 255.0));
    return {expected, actual};
}

// Valid pictures of every coding tool x265 offers, as libheif's encoder passes its options on:
// slices, wavefront rows (on by default) or none, coding tree and coding block sizes, transform
// sizes and depths, scaling lists, transform skip, lossless coding of whole pictures or of chosen
// blocks, RGB coding, 4:2:2 and 4:4:4, 10 and 12 bits, filters off, presets and tunes. x265 writes
// the MD5 hash of its own reconstruction of each picture in the stream (x265:hash), and the
// decoding refuses a picture that is not it (the next test): a picture that converts is what the
// encoder reconstructed, sample for sample. libde265 makes a few wrong samples in several of these
// (two slices, 16 px coding units with slices); they all convert, close to what was encoded.
TEST(HeifDecoding, ValidStreamsOfEveryCodingToolConvertAsTheEncoderReconstructedThem)
{
    TemporaryDirectory folder;
    struct Row {
        const char* name;
        int bits;
        const char* chroma;
        std::vector<std::pair<std::string, std::string>> parameters;
        bool lossless = false;
        bool rgbCoded = false;
    };
    const std::vector<Row> rows = {
        {"the encoder's defaults", 8, "420", {}},
        {"two slices", 8, "420", {{"x265:slices", "2"}}},
        {"four slices", 8, "420", {{"x265:slices", "4"}}},
        {"three slices of 16 px coding tree blocks", 8, "420", {{"x265:slices", "3"}, {"x265:ctu", "16"}}},
        {"four slices of 16 px coding units", 8, "420",
         {{"x265:slices", "4"}, {"x265:ctu", "16"}, {"x265:min-cu-size", "16"}}},
        {"no wavefront rows", 8, "420", {{"x265:wpp", "0"}}},
        {"16 px coding tree blocks", 8, "420", {{"x265:ctu", "16"}}},
        {"32 px coding tree blocks", 8, "420", {{"x265:ctu", "32"}}},
        {"32 px smallest coding units", 8, "420", {{"x265:min-cu-size", "32"}}},
        {"4 px largest transforms", 8, "420", {{"x265:max-tu-size", "4"}}},
        {"transform depth 4", 8, "420", {{"x265:tu-intra-depth", "4"}}},
        {"default scaling lists", 8, "420", {{"x265:scaling-list", "default"}}},
        {"scaling lists in 10-bit 4:4:4", 10, "444", {{"x265:scaling-list", "default"}}},
        {"transform skip", 8, "420", {{"x265:tskip", "1"}}},
        {"lossless blocks", 8, "420", {{"x265:cu-lossless", "1"}}},
        {"constrained intra prediction", 8, "420", {{"x265:constrained-intra", "1"}}},
        {"strong intra smoothing off", 8, "420", {{"x265:strong-intra-smoothing", "0"}}},
        {"no sample adaptive offset", 8, "420", {{"x265:sao", "0"}}},
        {"no deblocking", 8, "420", {{"x265:deblock", "0"}}},
        {"no sign hiding", 8, "420", {{"x265:signhide", "0"}}},
        {"8 px quantization groups", 8, "420", {{"x265:qg-size", "8"}, {"x265:aq-mode", "3"}}},
        {"access unit delimiters and headers in the data", 8, "420", {{"x265:aud", "1"}, {"x265:repeat-headers", "1"}}},
        {"the slowest preset", 8, "420", {{"preset", "placebo"}}},
        {"the fastest preset", 8, "420", {{"preset", "ultrafast"}}},
        {"tuned for grain", 8, "420", {{"tune", "grain"}}},
        {"8-bit 4:2:2", 8, "422", {}},
        {"8-bit 4:4:4 in 16 px coding units", 8, "444", {{"x265:ctu", "16"}, {"x265:min-cu-size", "16"}}},
        {"10-bit 4:2:0 in two slices", 10, "420", {{"x265:slices", "2"}}},
        {"10-bit 4:2:2", 10, "422", {}},
        {"12-bit 4:2:0", 12, "420", {}},
        {"12-bit 4:4:4", 12, "444", {}},
        {"lossless 4:2:0", 8, "420", {}, true},
        {"lossless 12-bit 4:4:4", 12, "444", {}, true},
        {"lossless RGB", 8, "444", {}, true, true},
        {"lossy RGB", 8, "444", {}, false, true},
        {"lossy 10-bit RGB", 10, "444", {}, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const cv::Mat encoded = detailedPicture(199, 133, 3, row.bits);
        HeicOptions options{.bitDepth = row.bits, .chroma = row.chroma, .quality = 90, .lossless = row.lossless,
                            .rgbCoded = row.rgbCoded, .parameters = row.parameters};
        options.parameters.emplace_back("x265:hash", "1");
        quessel::test::writeHeic(folder / "picture.heic", encoded, options);
        DecodedRaster decoded;
        ASSERT_EQ(decoderRefusal([&] { decoded = decodeHeif(folder / "picture.heic"); }), "(decoded)");
        ASSERT_EQ(decoded.pixels.size(), encoded.size());
        const auto [expected, actual] = inUnitRange(encoded, row.bits, decoded.pixels);
        if (row.lossless && row.rgbCoded) {
            EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0.0);
        } else if (row.lossless && std::string(row.chroma) == "444") {
            // The samples are kept; converting to YCbCr and back rounds each by a level or two.
            EXPECT_LE(cv::norm(actual, expected, cv::NORM_INF), 3.0 / ((1 << row.bits) - 1));
        } else {
            EXPECT_GT(cv::PSNR(actual, expected, 1.0), 30.0);
        }
    }
}

// The MD5 hash of the picture x265 writes in the stream is checked: a picture that is not the one
// hashed (here, the hash changed in one byte) is refused.
TEST(HeifDecoding, APictureThatIsNotTheOneHashedInItsStreamIsRefused)
{
    TemporaryDirectory folder;
    const cv::Mat encoded = detailedPicture(96, 64, 3, 8);
    quessel::test::writeHeic(folder / "hashed.heic", encoded, {.parameters = {{"x265:hash", "1"}}});
    const CodedHeicPicture picture = quessel::test::readCodedHeicPicture(fileContents(folder / "hashed.heic"), 96, 64);
    const std::vector<quessel::test::DataUnit> units = quessel::test::dataUnits(picture.data);
    // The decoded picture hash: a suffix SEI message (unit type 40) of payload type 132.
    const auto hash = std::find_if(units.begin(), units.end(), [&](const quessel::test::DataUnit& unit) {
        return unit.type == 40 && static_cast<std::uint8_t>(picture.data[unit.offset + 2]) == 132;
    });
    ASSERT_NE(hash, units.end());
    writeFileContents(folder / "intact.heic", singleImageHeic(picture, picture.data));
    EXPECT_EQ(decoderRefusal([&] { decodeHeif(folder / "intact.heic"); }), "(decoded)");
    std::string changed = picture.data;
    changed[hash->offset + 8] = static_cast<char>(changed[hash->offset + 8] ^ 0x10);  // a byte of the luma plane's MD5
    writeFileContents(folder / "changed.heic", singleImageHeic(picture, changed));
    EXPECT_EQ(decoderRefusal([&] { decodeHeif(folder / "changed.heic"); }), "damaged HEIF data");
}

// A grid's tiles must cover its canvas and each coded picture must fill the size its item states:
// libheif leaves the rest of the canvas at zero. A canvas cropped smaller than its tiles (as
// libheif's encoder writes a picture of an odd size: one tile, cropped by the grid) is valid.
TEST(HeifDamagedGrid, AGridWhoseTilesLeaveItsCanvasUncoveredIsRefused)
{
    TemporaryDirectory folder;
    const CodedHeicPicture picture = encodedPicture();  // 320 × 240
    const std::string& tile = picture.data;
    struct Row {
        const char* name;
        std::string file;
        const char* outcome;
    };
    const std::vector<Row> rows = {
        {"one tile, its canvas cropped to 301 × 201", gridHeic(picture, {tile}, 1, {.canvasWidth = 301, .canvasHeight = 201}),
         "(decoded)"},
        {"2 × 2 tiles, the canvas cropped by 7 px", gridHeic(picture, {tile, tile, tile, tile}, 2, {633, 473}), "(decoded)"},
        {"one tile, the canvas 64 px larger each way", gridHeic(picture, {tile}, 1, {384, 304}),
         "HEIF grid whose tiles leave part of its canvas uncovered"},
        {"2 × 2 tiles, the canvas a row of pixels taller", gridHeic(picture, {tile, tile, tile, tile}, 2, {640, 481}),
         "HEIF grid whose tiles leave part of its canvas uncovered"},
        {"four tiles in one row under a 2 × 2 canvas", gridHeic(picture, {tile, tile, tile, tile}, 4, {640, 480}),
         "HEIF grid whose tiles leave part of its canvas uncovered"},
        {"tiles stated 16 px larger than the pictures coded in them",
         gridHeic(picture, {tile, tile, tile, tile}, 2, {.tileWidth = 336, .tileHeight = 256}),
         "HEIF image larger than the picture coded in it"},
        {"a picture stated a row taller than the one coded in it", singleImageHeic(picture, tile, 320, 241),
         "HEIF image larger than the picture coded in it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFileContents(folder / "grid.heic", row.file);
        DecodedRaster decoded;
        EXPECT_EQ(decoderRefusal([&] { decoded = decodeHeif(folder / "grid.heic"); }), row.outcome);
    }
    writeFileContents(folder / "cropped.heic", gridHeic(picture, {tile}, 1, {.canvasWidth = 301, .canvasHeight = 201}));
    writeFileContents(folder / "tile.heic", singleImageHeic(picture, tile));
    const DecodedRaster cropped = decodeHeif(folder / "cropped.heic");
    const DecodedRaster whole = decodeHeif(folder / "tile.heic");
    ASSERT_EQ(cropped.pixels.size(), cv::Size(301, 201));
    EXPECT_EQ(cv::norm(cropped.pixels, whole.pixels(cv::Rect(0, 0, 301, 201)), cv::NORM_INF), 0.0);
}

// A picture coded as RGB (4:4:4, matrix coefficients 0), which FFmpeg gives as green, blue and red
// planes, converts to what libheif's own decoder (libde265, the planes in the same order) makes.
TEST(HeifDecoding, APictureCodedAsRgbConvertsAsLibheifsOwnDecoderMakesIt)
{
    TemporaryDirectory folder;
    const cv::Mat encoded = detailedPicture(97, 63, 3, 8);
    for (const bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        quessel::test::writeHeic(folder / "rgb.heic", encoded, {.chroma = "444", .lossless = lossless, .rgbCoded = true});
        const DecodedRaster decoded = decodeHeif(folder / "rgb.heic");
        std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
        ASSERT_EQ(heif_context_read_from_file(context.get(), (folder / "rgb.heic").c_str(), nullptr).code, heif_error_Ok);
        heif_image_handle* handle = nullptr;
        ASSERT_EQ(heif_context_get_primary_image_handle(context.get(), &handle).code, heif_error_Ok);
        std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(heif_decoding_options_alloc(),
                                                                                        heif_decoding_options_free);
        options->decoder_id = "libde265";
        heif_image* image = nullptr;
        ASSERT_EQ(heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get()).code,
                  heif_error_Ok);
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const cv::Mat libheifs(63, 97, CV_8UC3, const_cast<std::uint8_t*>(plane), static_cast<std::size_t>(stride));
        ASSERT_EQ(decoded.pixels.size(), libheifs.size());
        EXPECT_EQ(cv::norm(decoded.pixels, libheifs, cv::NORM_INF), 0.0);
        if (lossless) {
            EXPECT_EQ(cv::norm(decoded.pixels, encoded, cv::NORM_INF), 0.0);
        }
        heif_image_release(image);
        heif_image_handle_release(handle);
    }
}

// What the standard error received while `action` ran.
std::string standardErrorOf(const std::function<void()>& action)
{
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    action();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        text.push_back(static_cast<char>(c));
    std::fclose(capture);
    return text;
}

// A damaged picture fails with the program's own message alone: what FFmpeg says of the data goes
// to the program's log at debug level, and sequence parameters libde265 would print about never
// reach it.
TEST(HeifDamagedItem, ADamagedPictureLeavesTheDecodersSilent)
{
    TemporaryDirectory folder;
    CodedHeicPicture picture = encodedPicture();
    // Bit 170 of the SPS is in its picture height: 240 becomes a height no whole number of coding
    // blocks makes ("SPS error: CB alignment" from libde265).
    const std::size_t sps = picture.configuration.find(std::string("\x42\x01", 2));
    ASSERT_NE(sps, std::string::npos);
    CodedHeicPicture unaligned = picture;
    unaligned.configuration[sps + 170 / 8] = static_cast<char>(unaligned.configuration[sps + 170 / 8] ^ (0x80 >> 170 % 8));
    const std::vector<std::pair<const char*, std::string>> files = {
        {"sequence parameters out of the standard", singleImageHeic(unaligned, picture.data)},
        {"the item's second half 0xFF", fileContents(quessel::test::fixturePath("hostile/heic-encoded-item-second-half-ff.heic"))},
        {"the slice cut to 8 bytes", fileContents(quessel::test::fixturePath("hostile/heic-encoded-slice-cut-to-8-bytes.heic"))},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        writeFileContents(folder / "damaged.heic", file);
        std::string refusal;
        EXPECT_EQ(standardErrorOf([&] { refusal = decoderRefusal([&] { decodeHeif(folder / "damaged.heic"); }); }), "");
        EXPECT_EQ(refusal, "damaged HEIF data");
    }
}

}  // namespace
}  // namespace heif_damage
}  // namespace brisane
