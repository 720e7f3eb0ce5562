#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include "Brisane/io/SlicedJpegRawProcessor.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

using quessel::test::TemporaryDirectory;

// Photosites spread over the whole range of `bits` bits, with noise, so that every bit of a
// value and every place of a value within the bytes is exercised.
std::vector<std::uint16_t> noisyPhotosites(int width, int height, int bits)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(0, (1 << bits) - 1);
    std::vector<std::uint16_t> photosites(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::uint16_t& photosite : photosites)
        photosite = static_cast<std::uint16_t>(value(random));
    return photosites;
}

struct Unpacked {
    bool takenOver = false;
    int result = LIBRAW_SUCCESS;
    std::vector<std::uint16_t> photosites;
    unsigned black = 0, maximum = 0;
};

// The photosites of `path` as LibRaw's own loading leaves them, or (`rowsInParallel`) as the
// processor leaves them when it may unpack the rows itself.
Unpacked unpack(const std::filesystem::path& path, bool rowsInParallel)
{
    auto processor = std::make_unique<SlicedJpegRawProcessor>();
    Unpacked unpacked;
    if (processor->open_file(path.c_str()) != LIBRAW_SUCCESS) {
        unpacked.result = LIBRAW_FILE_UNSUPPORTED;
        return unpacked;
    }
    if (rowsInParallel)
        unpacked.takenOver = processor->unpackPackedRowsInParallel();
    unpacked.result = processor->unpack();
    if (unpacked.result != LIBRAW_SUCCESS || processor->imgdata.rawdata.raw_image == nullptr)
        return unpacked;
    const auto& sizes = processor->imgdata.sizes;
    const std::uint16_t* raw = processor->imgdata.rawdata.raw_image;
    unpacked.photosites.assign(raw, raw + static_cast<std::size_t>(sizes.raw_width) * sizes.raw_height);
    unpacked.black = processor->imgdata.color.black;
    unpacked.maximum = processor->imgdata.color.maximum;
    return unpacked;
}

// The same photosites (or the same error, for a file LibRaw cannot read) either way; whether
// the processor unpacked the rows itself is `takenOver`.
void expectLibRawsPhotosites(const std::filesystem::path& path, bool takenOver, bool readable = true)
{
    const Unpacked reference = unpack(path, false);
    const Unpacked rows = unpack(path, true);
    ASSERT_EQ(reference.result == LIBRAW_SUCCESS, readable);
    EXPECT_EQ(rows.takenOver, takenOver);
    ASSERT_EQ(rows.result, reference.result);
    ASSERT_EQ(rows.photosites.size(), reference.photosites.size());
    EXPECT_TRUE(rows.photosites == reference.photosites);
    EXPECT_EQ(rows.black, reference.black);
    EXPECT_EQ(rows.maximum, reference.maximum);
}

struct PackingCase {
    const char* name;
    int bits, width, height;
};

class PackedDngRows : public testing::TestWithParam<PackingCase> {};

TEST_P(PackedDngRows, UnpackToLibRawsPhotosites)
{
    const PackingCase& packing = GetParam();
    TemporaryDirectory folder;
    const auto path = folder / "packed.dng";
    quessel::test::DngOptions options;
    options.bitsPerSample = packing.bits;
    options.whiteLevel = static_cast<std::uint16_t>((1 << packing.bits) - 1);
    options.photosites = noisyPhotosites(packing.width, packing.height, packing.bits);
    quessel::test::writeBayerDng(path, packing.width, packing.height, 0, 0, 0, options);

    expectLibRawsPhotosites(path, packing.bits < 16);
}

INSTANTIATE_TEST_SUITE_P(
    Dng, PackedDngRows,
    testing::Values(
        // Rows that end in the middle of a byte, whose rest is padding. LibRaw takes no frame
        // smaller than 22 × 22.
        PackingCase{"twelveBitsWithPaddedRows", 12, 37, 24},
        PackingCase{"fourteenBitsWithPaddedRows", 14, 41, 26},
        PackingCase{"tenBitsEndingOnAByte", 10, 64, 24},
        PackingCase{"eightBits", 8, 33, 23},
        PackingCase{"fifteenBitsAtTheSmallestSize", 15, 22, 22},
        // Whole 16-bit values are LibRaw's to read.
        PackingCase{"sixteenBitsLeftToLibRaw", 16, 30, 22},
        // Rows read in three chunks (the last one short), each unpacked while the next arrives.
        PackingCase{"fourteenBitsInSeveralChunks", 14, 1999,
                    int(2 * (SlicedJpegRawProcessor::packedReadChunkBytes / ((1999 * 14 + 7) / 8)) + 5)}),
    [](const testing::TestParamInfo<PackingCase>& info) { return std::string(info.param.name); });

TEST(PackedDngRowsOfACamera, UnpackToLibRawsPhotosites)
{
    expectLibRawsPhotosites(quessel::test::fixturePath("raw/canon_kissx4_colorchecker.dng"), true);
}

// A file cut short within its photosites is LibRaw's to read and report, as it always was.
TEST(PackedDngRowsOfACamera, LeaveAShortFileToLibRaw)
{
    TemporaryDirectory folder;
    const auto path = folder / "short.dng";
    std::filesystem::copy_file(quessel::test::fixturePath("raw/canon_kissx4_colorchecker.dng"), path);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 5000);

    expectLibRawsPhotosites(path, false, false);
}

}  // namespace
}  // namespace brisane
