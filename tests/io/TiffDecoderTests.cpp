#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <tiffio.h>

#include "Brisane/io/TiffDecoder.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

struct ParallelCase {
    const char* name;
    int width, height, type;
    files::TiffOptions options;
};

class ParallelTiffDecoding : public testing::TestWithParam<ParallelCase> {};

// Large enough (several megabytes) that the parallel decode really splits the work.
TEST_P(ParallelTiffDecoding, GivesExactlyTheSequentialResult)
{
    const ParallelCase& row = GetParam();
    TemporaryDirectory folder;
    cv::Mat pattern = files::patternImage(row.width, row.height, row.type);
    files::writeTiff(folder / "scan.tif", pattern, row.options);

    DecodedRaster sequential = decodeTiff(folder / "scan.tif", TiffDecodeMode::sequential);
    DecodedRaster parallel = decodeTiff(folder / "scan.tif", TiffDecodeMode::parallel);

    ASSERT_EQ(parallel.pixels.type(), pattern.type());
    ASSERT_EQ(parallel.pixels.size(), pattern.size());
    EXPECT_EQ(cv::norm(parallel.pixels, sequential.pixels, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(parallel.pixels, pattern, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ParallelTiffDecoding,
    testing::Values(
        ParallelCase{"lzwRgb16Strips", 1200, 700, CV_16UC3, {.compression = 5, .rowsPerStrip = 8}},
        ParallelCase{"uncompressedGray16OneRowStrips", 1500, 900, CV_16UC1, {.rowsPerStrip = 1}},
        ParallelCase{"uncompressedBigEndianRgb16", 1000, 700, CV_16UC3, {.rowsPerStrip = 10, .bigEndian = true}},
        ParallelCase{"deflateRgb16Tiles", 1000, 700, CV_16UC3, {.compression = 8, .tileSize = 64}},
        ParallelCase{"separatePlanesRgb8", 1500, 800, CV_8UC3, {.compression = 5, .rowsPerStrip = 16, .separatePlanes = true}},
        ParallelCase{"rgbaWithAlpha16Strips", 900, 600, CV_16UC4, {.compression = 5, .rowsPerStrip = 4, .extraSample = 2}}),
    [](const testing::TestParamInfo<ParallelCase>& info) { return std::string(info.param.name); });

TEST(ParallelTiffDecoding, ADamagedStripFailsTheWholeDecode)
{
    TemporaryDirectory folder;
    files::writeTiff(folder / "scan.tif", files::patternImage(1200, 900, CV_16UC3), {.rowsPerStrip = 8});
    std::filesystem::resize_file(folder / "scan.tif", std::filesystem::file_size(folder / "scan.tif") / 2);
    for (TiffDecodeMode mode : {TiffDecodeMode::sequential, TiffDecodeMode::parallel})
        EXPECT_THROW(decodeTiff(folder / "scan.tif", mode), RasterDecodeError);
}

// A layout only libtiff's RGBA reader converts, 64 × 48 pixels in several strips or tiles.
struct RgbaReaderLayout {
    const char* name;
    std::uint16_t photometric, samplesPerPixel, bitsPerSample;
    bool tiled = false;
    bool separatePlanes = false;
};

// Writes `layout` compressed with `compression`, every strip or tile coded by libtiff except
// where the codec is one libtiff lacks (the bytes are then stored as they are); the last one
// holds bytes that no codec decodes when `lastUnitUndecodable`.
void writeRgbaReaderTiff(const std::filesystem::path& path, const RgbaReaderLayout& layout, std::uint16_t compression,
                         bool lastUnitUndecodable)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 64u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 48u);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    std::vector<std::uint16_t> colours(std::size_t(1) << layout.bitsPerSample);
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<std::uint16_t>(i * 65535 / (colours.size() - 1));
    if (layout.photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(tiff, TIFFTAG_COLORMAP, colours.data(), colours.data(), colours.data());
    if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 32u);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16u);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16u);
    }
    const bool coded = TIFFIsCODECConfigured(compression) != 0;
    const auto units = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const tmsize_t unitSize = layout.tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(unitSize));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i * 37);
    const std::vector<std::uint8_t> undecodable(64, 0xFF);
    for (std::uint32_t unit = 0; unit < units; ++unit) {
        const bool garbage = lastUnitUndecodable && unit + 1 == units;
        const std::vector<std::uint8_t>& bytes = garbage ? undecodable : samples;
        auto size = static_cast<tmsize_t>(bytes.size());
        void* data = const_cast<std::uint8_t*>(bytes.data());
        const bool encoded = coded && !garbage;
        tmsize_t written = 0;
        if (layout.tiled)
            written = encoded ? TIFFWriteEncodedTile(tiff, unit, data, size) : TIFFWriteRawTile(tiff, unit, data, size);
        else
            written = encoded ? TIFFWriteEncodedStrip(tiff, unit, data, size) : TIFFWriteRawStrip(tiff, unit, data, size);
        ASSERT_GT(written, 0) << "unit " << unit;
    }
    TIFFClose(tiff);
}

std::string rgbaReaderRefusal(const std::filesystem::path& path)
{
    return files::decoderRefusal([&] { decodeTiff(path); });
}

// libtiff's RGBA reader, left to go on past a strip or tile it cannot decode, leaves its pixels
// as they were and reports success: every layout it reads fails instead, at the first such unit,
// and a compression libtiff has no codec for is refused before anything is read.
TEST(TiffThroughTheRgbaReader, FailsWhereAStripOrTileCannotBeDecoded)
{
    const std::vector<RgbaReaderLayout> layouts = {
        {"palette strips", PHOTOMETRIC_PALETTE, 1, 8},
        {"4-bit palette tiles", PHOTOMETRIC_PALETTE, 1, 4, true},
        {"2-bit gray strips", PHOTOMETRIC_MINISBLACK, 1, 2},
        {"CMYK tiles", PHOTOMETRIC_SEPARATED, 4, 8, true},
        {"CMYK planes in strips", PHOTOMETRIC_SEPARATED, 4, 8, false, true},
    };
    struct Damage {
        const char* name;
        std::uint16_t compression;
        bool lastUnitUndecodable;
        const char* refusal;
    };
    const std::vector<Damage> damages = {
        {"intact", COMPRESSION_ADOBE_DEFLATE, false, "(decoded)"},
        {"last unit undecodable", COMPRESSION_ADOBE_DEFLATE, true, "damaged TIFF data"},
        {"compression 0", 0, false, "TIFF compressed by a method libtiff lacks"},
        {"compression unknown to libtiff", 65000, false, "TIFF compressed by a method libtiff lacks"},
    };
    TemporaryDirectory folder;
    for (const RgbaReaderLayout& layout : layouts)
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(layout.name) + ", " + damage.name);
            writeRgbaReaderTiff(folder / "layout.tif", layout, damage.compression, damage.lastUnitUndecodable);
            EXPECT_EQ(rgbaReaderRefusal(folder / "layout.tif"), damage.refusal);
        }
}

// ---- Damage libtiff reports to its message handlers only ----

// Where unit `unit` of the first directory lies, and the tag that records its byte count.
struct StoredUnit {
    std::uint16_t byteCountTag = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

StoredUnit storedUnit(const std::filesystem::path& path, std::uint32_t unit)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    StoredUnit stored;
    if (tiff) {
        stored = {static_cast<std::uint16_t>(TIFFIsTiled(tiff) ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS),
                  TIFFGetStrileOffset(tiff, unit), TIFFGetStrileByteCount(tiff, unit)};
        TIFFClose(tiff);
    }
    return stored;
}

// The file records half of the unit's bytes: its codec runs out of data half-way through it.
void cutShort(const std::filesystem::path& path, std::uint32_t unit)
{
    const StoredUnit stored = storedUnit(path, unit);
    ASSERT_GT(stored.size, 8u);
    files::patchTiffValue(path, stored.byteCountTag, static_cast<std::uint32_t>(stored.size / 2), unit);
}

// The last three quarters of the unit's bytes are replaced by the same pseudo-random bytes on
// every run; its header (a JPEG's frame, say) stays as it was.
void scramble(const std::filesystem::path& path, std::uint32_t unit)
{
    const StoredUnit stored = storedUnit(path, unit);
    ASSERT_GT(stored.size, 8u);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(stored.offset + stored.size / 4));
    std::minstd_rand random(136);
    for (std::uint64_t i = stored.size / 4; i < stored.size; ++i)
        file.put(static_cast<char>(random() & 0xFF));
}

// 64 × 64 gray pixels in LZW strips of 8 rows, and a private tag libtiff knows nothing of: it
// warns of the tag each time the file is opened.
void writeWithUnknownTag(const std::filesystem::path& path)
{
    files::writeTiff(path, files::patternImage(64, 64, CV_8UC1), {.compression = COMPRESSION_LZW, .rowsPerStrip = 8});
    TIFF* tiff = TIFFOpen(path.c_str(), "r+");
    ASSERT_NE(tiff, nullptr);
    static const TIFFFieldInfo privateTag[] = {
        {65000, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("QuesselTestNote")}};
    TIFFMergeFieldInfo(tiff, privateTag, 1);
    TIFFSetField(tiff, 65000, "written by the tests");
    TIFFRewriteDirectory(tiff);
    TIFFClose(tiff);
}

std::string decodeOutcome(const std::filesystem::path& path, TiffDecodeMode mode)
{
    try {
        DecodedRaster raster = decodeTiff(path, mode);
        return "decoded " + std::to_string(raster.pixels.cols) + "x" + std::to_string(raster.pixels.rows);
    } catch (const RasterDecodeError& error) {
        return error.what();
    }
}

// Several of libtiff's codecs report damaged data to the message handlers only and return
// success all the same (the JPEG codec leaves the rows a strip's JPEG lacks as they were, the
// fax decoders accept strips of bad code words): whatever the codec, layout or decoding path,
// such a strip fails the decode. What libtiff says of other things (a tag it does not know)
// changes nothing.
TEST(TiffDamageReports, FailTheDecodeWhicheverCodecGivesThem)
{
    const RgbaReaderLayout bilevel{"bilevel", PHOTOMETRIC_MINISWHITE, 1, 1};
    auto jpegStrips = [](const std::filesystem::path& path) {
        files::writeTiff(path, files::patternImage(96, 64, CV_8UC3), {.rowsPerStrip = 16, .jpegYCbCr = true});
    };
    auto jpegTiles = [](const std::filesystem::path& path) {
        files::writeTiff(path, files::patternImage(96, 64, CV_8UC3), {.tileSize = 32, .jpegYCbCr = true});
    };
    auto faxStrips = [&](std::uint16_t compression) {
        return [=](const std::filesystem::path& path) { writeRgbaReaderTiff(path, bilevel, compression, false); };
    };
    auto rgbStrips = [](int compression) {
        return [=](const std::filesystem::path& path) {
            files::writeTiff(path, files::patternImage(96, 64, CV_8UC3), {.compression = compression, .rowsPerStrip = 16});
        };
    };
    using Make = std::function<void(const std::filesystem::path&)>;
    auto damaged = [](Make make, void (*damage)(const std::filesystem::path&, std::uint32_t)) {
        return [=](const std::filesystem::path& path) {
            make(path);
            damage(path, 1);
        };
    };
    struct Row {
        const char* name;
        Make make;
        const char* outcome;
    };
    const std::vector<Row> rows = {
        {"JPEG strips", jpegStrips, "decoded 96x64"},
        {"JPEG strips, the second cut short", damaged(jpegStrips, cutShort), "damaged TIFF data"},
        {"JPEG strips, the second scrambled", damaged(jpegStrips, scramble), "damaged TIFF data"},
        {"JPEG tiles", jpegTiles, "decoded 96x64"},
        {"JPEG tiles, the second cut short", damaged(jpegTiles, cutShort), "damaged TIFF data"},
        {"Group 4 fax strips", faxStrips(COMPRESSION_CCITTFAX4), "decoded 64x48"},
        {"Group 4 fax strips, the second cut short", damaged(faxStrips(COMPRESSION_CCITTFAX4), cutShort), "damaged TIFF data"},
        {"Group 4 fax strips, the second scrambled", damaged(faxStrips(COMPRESSION_CCITTFAX4), scramble), "damaged TIFF data"},
        {"Group 3 fax strips", faxStrips(COMPRESSION_CCITTFAX3), "decoded 64x48"},
        {"Group 3 fax strips, the second scrambled", damaged(faxStrips(COMPRESSION_CCITTFAX3), scramble), "damaged TIFF data"},
        {"PackBits strips", rgbStrips(COMPRESSION_PACKBITS), "decoded 96x64"},
        {"PackBits strips, the second scrambled", damaged(rgbStrips(COMPRESSION_PACKBITS), scramble), "damaged TIFF data"},
        {"LZW strips, the second cut short", damaged(rgbStrips(COMPRESSION_LZW), cutShort), "damaged TIFF data"},
        {"LZW strips with a tag libtiff does not know", writeWithUnknownTag, "decoded 64x64"},
    };
    TemporaryDirectory folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.make(folder / "damage.tif");
        for (TiffDecodeMode mode : {TiffDecodeMode::sequential, TiffDecodeMode::parallel})
            EXPECT_EQ(decodeOutcome(folder / "damage.tif", mode), row.outcome);
    }
}

// Some writers store the last strip's JPEG as tall as a full strip: libtiff's codec reads the
// strip's own rows from it, and they are the rows the whole image has there.
TEST(TiffDamageReports, ALastJpegStripTallerThanTheImageIsNoDamage)
{
    TemporaryDirectory folder;
    files::writeTiff(folder / "whole.tif", files::patternImage(96, 64, CV_8UC3), {.rowsPerStrip = 16, .jpegYCbCr = true});
    std::filesystem::copy_file(folder / "whole.tif", folder / "shorter.tif");
    files::patchTiffValue(folder / "shorter.tif", TIFFTAG_IMAGELENGTH, 56);
    const cv::Mat whole = decodeTiff(folder / "whole.tif", TiffDecodeMode::sequential).pixels;
    for (TiffDecodeMode mode : {TiffDecodeMode::sequential, TiffDecodeMode::parallel}) {
        const cv::Mat shorter = decodeTiff(folder / "shorter.tif", mode).pixels;
        ASSERT_EQ(shorter.size(), cv::Size(96, 56));
        EXPECT_EQ(cv::norm(shorter, whole.rowRange(0, 56), cv::NORM_INF), 0.0);
    }
}

// An encoder codes whole MCUs, and some writers give an only strip's JPEG the height of the whole
// MCUs that hold its rows (a 96 × 40 picture in a frame of 96 × 48, the MCUs of 4:2:0 being 16
// rows): libtiff reads the strip's own rows from it, as from the last of several strips. A frame
// taller than that holds rows no picture of that height has.
TEST(TiffJpegFrames, AnOnlyStripMayBePaddedToWholeMcusButNoFurther)
{
    TemporaryDirectory folder;
    struct Row {
        const char* name;
        int type;  // CV_8UC3: YCbCr 4:2:0, MCUs of 16 rows; CV_8UC1: gray, MCUs of 8 rows
        int writtenRows, rowsPerStrip, claimedRows;
        const char* outcome;
    };
    const char* refused = "TIFF strips or tiles claim more data than they store";
    const std::vector<Row> rows = {
        {"YCbCr: one strip, its frame as tall as the picture", CV_8UC3, 48, 48, 48, "decoded 96x48"},
        {"YCbCr: one strip of 40 rows in a frame of 48", CV_8UC3, 48, 48, 40, "decoded 96x40"},
        {"YCbCr: one strip of 33 rows in a frame of 48", CV_8UC3, 48, 48, 33, "decoded 96x33"},
        {"YCbCr: one strip of 32 rows (whole MCUs) in a frame of 48", CV_8UC3, 48, 48, 32, refused},
        {"YCbCr: one strip of 40 rows in a frame of 64", CV_8UC3, 64, 64, 40, refused},
        {"gray: one strip of 41 rows in a frame of 48", CV_8UC1, 48, 48, 41, "decoded 96x41"},
        {"gray: one strip of 40 rows (whole MCUs) in a frame of 48", CV_8UC1, 48, 48, 40, refused},
        {"YCbCr: the last of two strips, its frame a full strip", CV_8UC3, 64, 32, 40, "decoded 96x40"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const files::TiffOptions options{.compression = COMPRESSION_JPEG, .rowsPerStrip = row.rowsPerStrip,
                                         .jpegYCbCr = row.type == CV_8UC3};
        files::writeTiff(folder / "whole.tif", files::patternImage(96, row.writtenRows, row.type), options);
        std::filesystem::copy_file(folder / "whole.tif", folder / "claim.tif",
                                   std::filesystem::copy_options::overwrite_existing);
        files::patchTiffValue(folder / "claim.tif", TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(row.claimedRows));
        if (row.rowsPerStrip == row.writtenRows)
            files::patchTiffValue(folder / "claim.tif", TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(row.claimedRows));
        const cv::Mat whole = decodeTiff(folder / "whole.tif", TiffDecodeMode::sequential).pixels;
        for (TiffDecodeMode mode : {TiffDecodeMode::sequential, TiffDecodeMode::parallel}) {
            EXPECT_EQ(decodeOutcome(folder / "claim.tif", mode), row.outcome);
            if (std::string(row.outcome) != refused) {
                const cv::Mat claimed = decodeTiff(folder / "claim.tif", mode).pixels;
                EXPECT_EQ(cv::norm(claimed, whole.rowRange(0, row.claimedRows), cv::NORM_INF), 0.0);
            }
        }
    }
}

}  // namespace
}  // namespace brisane
