#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>
#include <opencv2/core.hpp>

#include "Brisane/io/RawDeveloper.h"
#include "Brisane/io/SlicedJpegRawProcessor.h"
#include "Brisane/platform/ImageMat.h"
#include "io/RawDevelopmentComparison.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

using quessel::test::TemporaryDirectory;

// Bits of a lossless JPEG's entropy-coded data, with a zero stuffed after every 0xFF byte.
class BitWriter {
public:
    void put(unsigned value, int length)
    {
        for (int bit = length - 1; bit >= 0; --bit) {
            current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> bit) & 1));
            if (++filled_ == 8)
                flush();
        }
    }
    std::vector<std::uint8_t> finished()
    {
        while (filled_ != 0)
            put(1, 1);
        return bytes_;
    }

private:
    void flush()
    {
        bytes_.push_back(current_);
        if (current_ == 0xFF)
            bytes_.push_back(0);
        current_ = 0;
        filled_ = 0;
    }
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    int filled_ = 0;
};

void putBigEndian16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A 12-bit lossless JPEG of two interleaved components (predictor 1) holding `samples`
// row by row, `jpegWidth` pixels of two samples a row. Every difference class has a 5-bit code.
std::vector<std::uint8_t> losslessJpeg(const std::vector<std::uint16_t>& samples, int jpegWidth, int jpegHeight)
{
    constexpr int components = 2, bits = 12;
    std::vector<std::uint8_t> out{0xFF, 0xD8, 0xFF, 0xC3};
    putBigEndian16(out, 8 + 3 * components);
    out.push_back(bits);
    putBigEndian16(out, static_cast<unsigned>(jpegHeight));
    putBigEndian16(out, static_cast<unsigned>(jpegWidth));
    out.push_back(components);
    for (int c = 0; c < components; ++c)
        out.insert(out.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
    out.insert(out.end(), {0xFF, 0xC4});
    putBigEndian16(out, 2 + 1 + 16 + 17);
    out.push_back(0);
    for (int length = 1; length <= 16; ++length)
        out.push_back(length == 5 ? 17 : 0);
    for (int symbol = 0; symbol <= 16; ++symbol)
        out.push_back(static_cast<std::uint8_t>(symbol));
    out.insert(out.end(), {0xFF, 0xDA});
    putBigEndian16(out, 6 + 2 * components);
    out.push_back(components);
    for (int c = 0; c < components; ++c)
        out.insert(out.end(), {static_cast<std::uint8_t>(c + 1), 0});
    out.insert(out.end(), {1, 0, 0});

    BitWriter data;
    int firstOfRow[components] = {1 << (bits - 1), 1 << (bits - 1)};
    const std::size_t rowLength = static_cast<std::size_t>(jpegWidth) * components;
    for (int row = 0; row < jpegHeight; ++row) {
        const std::uint16_t* line = samples.data() + row * rowLength;
        for (int column = 0; column < jpegWidth; ++column)
            for (int c = 0; c < components; ++c) {
                const int value = line[column * components + c];
                int prediction = 0;
                if (column > 0) {
                    prediction = line[(column - 1) * components + c];
                } else {
                    prediction = firstOfRow[c];
                    firstOfRow[c] = value;
                }
                const int difference = value - prediction;
                int magnitude = 0;
                while ((std::abs(difference) >> magnitude) != 0)
                    ++magnitude;
                data.put(static_cast<unsigned>(magnitude), 5);
                if (magnitude > 0)
                    data.put(static_cast<unsigned>(difference > 0 ? difference : difference + (1 << magnitude) - 1),
                             magnitude);
            }
    }
    const std::vector<std::uint8_t> entropy = data.finished();
    out.insert(out.end(), entropy.begin(), entropy.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A Canon-style RAW: a TIFF whose one strip is a lossless JPEG cut into vertical slices
// (`sliceCount` slices `sliceWidth` wide, then the rest of the width).
void writeSlicedRaw(const std::filesystem::path& path, const std::vector<std::uint16_t>& samples, int rawWidth,
                    int rawHeight, int sliceCount, int sliceWidth)
{
    const std::vector<std::uint8_t> jpeg = losslessJpeg(samples, rawWidth / 2, rawHeight);
    const std::string make("Canon\0", 6), model("Canon EOS 30D\0", 14);
    constexpr int entries = 6;
    const std::uint32_t ifdOffset = 16, extraOffset = ifdOffset + 2 + 12 * entries + 4;
    const std::uint32_t makeOffset = extraOffset, modelOffset = makeOffset + 6, slicesOffset = modelOffset + 14;
    const std::uint32_t jpegOffset = slicesOffset + 8;

    std::vector<std::uint8_t> file{'I', 'I', 42, 0};
    putLittleEndian(file, ifdOffset, 4);
    file.insert(file.end(), {'C', 'R', 2, 0, 0, 0, 0, 0});
    putLittleEndian(file, entries, 2);
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        putLittleEndian(file, tag, 2);
        putLittleEndian(file, type, 2);
        putLittleEndian(file, count, 4);
        putLittleEndian(file, value, 4);
    };
    entry(259, 3, 1, 6);  // compression: old-style JPEG
    entry(271, 2, 6, makeOffset);
    entry(272, 2, 14, modelOffset);
    entry(273, 4, 1, jpegOffset);
    entry(279, 4, 1, static_cast<std::uint32_t>(jpeg.size()));
    entry(50752, 3, 3, slicesOffset);  // Canon's slice layout
    putLittleEndian(file, 0, 4);
    file.insert(file.end(), make.begin(), make.end());
    file.insert(file.end(), model.begin(), model.end());
    putLittleEndian(file, static_cast<std::uint32_t>(sliceCount), 2);
    putLittleEndian(file, static_cast<std::uint32_t>(sliceWidth), 2);
    putLittleEndian(file, static_cast<std::uint32_t>(rawWidth - sliceCount * sliceWidth), 2);
    putLittleEndian(file, 0, 2);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

std::vector<std::uint16_t> noisyRamp(int width, int height)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-300, 300);
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            samples[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint16_t>(std::clamp(900 + (x * 37 + y * 11) % 1500 + noise(random), 0, 4095));
    return samples;
}

struct SliceCase {
    const char* name;
    int rawWidth, rawHeight, sliceCount, sliceWidth;
};

class SlicedJpegRaw : public testing::TestWithParam<SliceCase> {};

TEST_P(SlicedJpegRaw, UnpacksToLibRawsPhotositesAndBlackLevels)
{
    const SliceCase& row = GetParam();
    TemporaryDirectory folder;
    const auto path = folder / "sliced.cr2";
    writeSlicedRaw(path, noisyRamp(row.rawWidth, row.rawHeight), row.rawWidth, row.rawHeight, row.sliceCount,
                   row.sliceWidth);

    auto reference = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    auto runs = std::make_unique<SlicedJpegRawProcessor>();
    ASSERT_EQ(reference->open_file(path.c_str()), LIBRAW_SUCCESS);
    ASSERT_EQ(runs->open_file(path.c_str()), LIBRAW_SUCCESS);
    ASSERT_TRUE(runs->placeSlicesInRuns());
    ASSERT_EQ(reference->unpack(), LIBRAW_SUCCESS);
    ASSERT_EQ(runs->unpack(), LIBRAW_SUCCESS);
    const auto& sizes = reference->imgdata.sizes;
    ASSERT_EQ(sizes.raw_width, row.rawWidth);
    ASSERT_EQ(sizes.raw_height, row.rawHeight);
    const std::size_t count = static_cast<std::size_t>(sizes.raw_width) * sizes.raw_height;
    EXPECT_EQ(std::memcmp(runs->imgdata.rawdata.raw_image, reference->imgdata.rawdata.raw_image,
                          count * sizeof(std::uint16_t)),
              0);
    EXPECT_EQ(runs->imgdata.color.black, reference->imgdata.color.black);
    EXPECT_EQ(runs->imgdata.color.maximum, reference->imgdata.color.maximum);
    EXPECT_EQ(std::memcmp(runs->imgdata.color.cblack, reference->imgdata.color.cblack,
                          sizeof reference->imgdata.color.cblack),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Canon, SlicedJpegRaw,
    testing::Values(
        // JPEG rows of 80 samples cross the 24-wide slice rows at every phase.
        SliceCase{"twoSlicesAndAWiderLast", 80, 40, 2, 24},
        SliceCase{"oneSliceAndANarrowerLast", 96, 50, 1, 60},
        SliceCase{"lastSliceRowsShorterThanAJpegRow", 64, 30, 1, 40}),
    [](const testing::TestParamInfo<SliceCase>& info) { return std::string(info.param.name); });

// These files record no as-shot white balance: their development is LibRaw's own, whichever
// development is asked for.
TEST(SlicedJpegRawWithoutWhiteBalance, DevelopsAsLibRawDoes)
{
    TemporaryDirectory folder;
    const auto path = folder / "sliced.cr2";
    writeSlicedRaw(path, noisyRamp(80, 40), 80, 40, 2, 24);

    test::expectTheSameDevelopment(path);
}

}  // namespace
}  // namespace brisane
