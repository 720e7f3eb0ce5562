#include <cstdint>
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
    try {
        decodeTiff(path);
    } catch (const RasterDecodeError& error) {
        return error.what();
    }
    return "(decoded)";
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

}  // namespace
}  // namespace brisane
