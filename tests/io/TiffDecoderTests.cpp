#include <gtest/gtest.h>
#include <opencv2/core.hpp>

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

}  // namespace
}  // namespace brisane
