/*
 * Checks how 8-bit grey masks are made from byte grids and from float buffers, and how blank and
 * merged masks are made from sizes and from other masks. Failure takes two forms. grayMaskImage
 * throws a SegmentationError with the case bufferConversionFailed, while emptyMask and unionMask
 * return an absent optional. Inputs are built by bufferOf or maskOf, and bytesOf turns a result
 * back into a flat, row-by-row byte list that is compared with literal values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/FloatMaskBuffer.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/SegmentationError.h"
#include "segmentation/SegmentationTestSupport.h"

using brisane::ColorSpace;
using brisane::Image;
using brisane::NamedColorSpace;
using brisane::PixelDepth;
using brisane::SegmentationService::emptyMask;
using brisane::SegmentationService::FloatMaskBuffer;
using brisane::SegmentationService::grayMaskImage;
using brisane::SegmentationService::SegmentationError;
using brisane::SegmentationService::unionMask;
using quessel::test::bytesOf;
using quessel::test::maskOf;

namespace {

// Held in 64 bits so that intMax + 1 in the size tables is a valid number one past the int range
// instead of a signed overflow.
constexpr std::int64_t intMax = std::numeric_limits<int>::max();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Passes only if convert throws a SegmentationError with both the expected case and the exact
// message. ADD_FAILURE is reached only when convert returns normally. An exception of another type
// is not caught here: it leaves the helper and ends the calling test, so later rows of a table
// would not run.
void expectConversionFailure(const std::function<void()>& convert, const char* label)
{
    try {
        convert();
        ADD_FAILURE() << label << ": no error";
    } catch (const SegmentationError& error) {
        EXPECT_EQ(error.errorCase(), SegmentationError::Case::bufferConversionFailed) << label;
        EXPECT_STREQ(error.what(), "Mask buffer conversion failed") << label;
    }
}

// Copies row-major, unpadded values into a buffer through its row pointers, so a wider row stride
// does not disturb the copy. The source is indexed without a bounds check: values must hold at
// least width * height floats.
FloatMaskBuffer bufferOf(const std::vector<float>& values, int width, int height, std::size_t bytesPerRow = 0)
{
    FloatMaskBuffer buffer(width, height, bytesPerRow);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer.mutableRow(y)[x] = values[std::size_t(y * width + x)];
    return buffer;
}

}  // namespace

TEST(GrayMaskImage, BytesBecomeAnEightBitGreyMaskRowsTopFirst)
{
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 127, 128, 255};
    const Image mask = grayMaskImage(bytes, 3, 2);
    EXPECT_EQ(mask.width(), 3);
    EXPECT_EQ(mask.height(), 2);
    EXPECT_EQ(mask.channels(), 1);
    EXPECT_EQ(mask.depth(), PixelDepth::uint8);
    EXPECT_FALSE(mask.hasAlpha());
    // Three one-byte pixels make a stride of 3, so the rows follow each other without padding.
    EXPECT_EQ(mask.bytesPerRow(), 3u);
    EXPECT_EQ(mask.colorSpace(), ColorSpace::named(NamedColorSpace::linearGray));
    EXPECT_EQ(mask.row(0)[0], 0);
    EXPECT_EQ(mask.row(1)[0], 127) << "the second row starts at the fourth byte";
    EXPECT_EQ(bytesOf(mask), bytes);
}

TEST(GrayMaskImage, GridsThatDoNotFitTheSizeAreRefused)
{
    struct Row {
        const char* label;
        std::size_t gridSize;
        std::int64_t width, height;
    };
    // A 3 x 2 mask needs exactly 6 bytes, so both 5 and 7 are refused. The row -3 x -2 comes with
    // 6 bytes because the product of two negative sides is again 6: comparing the product with the
    // grid size would not catch it. In the same way 0 x 0 agrees with an empty grid and is still
    // refused. In the last row 2^40 * 2^40 = 2^80 does not fit in 64 bits.
    const Row rows[] = {
        {"short grid", 5, 3, 2},
        {"long grid", 7, 3, 2},
        {"empty grid for a size", 0, 3, 2},
        {"zero width", 0, 0, 2},
        {"zero size", 0, 0, 0},
        {"negative width", 6, -3, -2},
        {"negative height", 6, 3, -2},
        {"width beyond an int", 6, intMax + 1, 1},
        {"product overflows", 6, std::int64_t(1) << 40, std::int64_t(1) << 40},
    };
    for (const Row& row : rows) {
        const std::vector<std::uint8_t> grid(row.gridSize, 200);
        expectConversionFailure([&] { grayMaskImage(grid, row.width, row.height); }, row.label);
    }
}

TEST(GrayMaskImage, FloatValuesMapToBytesTruncated)
{
    struct Row {
        float value;
        std::uint8_t byte;
    };
    // A value is held to 0…1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 127,
    // and 0.999 gives 254.745 and so 254, where rounding would give 128 and 255. NaN has no place
    // in the range and becomes 0; the infinities go to the nearer end.
    const Row rows[] = {
        {-0.2f, 0}, {0.0f, 0}, {1e-9f, 0}, {0.5f, 127}, {0.999f, 254}, {1.0f, 255}, {1.3f, 255},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    // The values form a single row, so byte k of the result belongs to rows[k].
    std::vector<float> values;
    for (const Row& row : rows)
        values.push_back(row.value);
    const std::vector<std::uint8_t> bytes = bytesOf(grayMaskImage(bufferOf(values, int(values.size()), 1)));
    for (std::size_t k = 0; k < std::size(rows); ++k)
        EXPECT_EQ(bytes[k], rows[k].byte) << "value " << rows[k].value;
}

TEST(GrayMaskImage, PaddedFloatRowsAreReadWithoutTheirPadding)
{
    // Rows of 3 values in 5 values' room (20 bytes, plus 2 that do not make a whole value): the
    // padding holds 1.0 and must not show.
    FloatMaskBuffer buffer(3, 2, 22);
    // x runs past the width of 3 on purpose, up to the 5 floats that fit in the 22 bytes of a row.
    for (int y = 0; y < 2; ++y) {
        float* row = buffer.mutableRow(y);
        for (int x = 0; x < 5; ++x)
            row[x] = x < 3 ? 0.1f * float(y * 3 + x) : 1.0f;
    }
    const Image mask = grayMaskImage(buffer);
    EXPECT_EQ(mask.width(), 3);
    EXPECT_EQ(mask.bytesPerRow(), 3u);
    // The steps of 0.1 give 0, 25.5, 51, 76.5, 102 and 127.5 before the cut. Padding read as
    // pixels would show up as 255.
    EXPECT_EQ(bytesOf(mask), (std::vector<std::uint8_t>{0, 25, 51, 76, 102, 127}));
}

TEST(GrayMaskImage, FloatBuffersWithoutPixelsAreRefused)
{
    // Unlike emptyMask, which returns an absent mask for a zero side, the conversion throws.
    expectConversionFailure([] { grayMaskImage(FloatMaskBuffer()); }, "no base address");
    expectConversionFailure([] { grayMaskImage(FloatMaskBuffer(0, 4)); }, "zero width");
    expectConversionFailure([] { grayMaskImage(FloatMaskBuffer(4, 0)); }, "zero height");
}

TEST(GrayMaskImage, EmptyMaskIsAbsentForSizesThatCannotBeMade)
{
    struct Row {
        const char* label;
        std::int64_t width, height;
    };
    // Both sides negative again give a positive product, so each side has to be checked by itself.
    // int64Max * 2 cannot be formed in 64 bits.
    const Row absent[] = {
        {"zero by zero", 0, 0},       {"zero width", 0, 5},
        {"zero height", 5, 0},        {"negative width", -3, 2},
        {"negative height", 3, -2},   {"both negative", -3, -2},
        {"beyond an int", intMax + 1, 1},
        {"product overflows", int64Max, 2},
    };
    for (const Row& row : absent)
        EXPECT_FALSE(emptyMask(row.width, row.height).has_value()) << row.label;

    const std::optional<Image> blank = emptyMask(3, 2);
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(blank->width(), 3);
    EXPECT_EQ(blank->height(), 2);
    EXPECT_EQ(bytesOf(*blank), std::vector<std::uint8_t>(6, 0));
}

TEST(GrayMaskImage, UnionIsThePixelwiseMaximum)
{
    const Image a = maskOf({0, 100, 200}, 3, 1);
    const Image b = maskOf({150, 50, 250}, 3, 1);
    const Image c = maskOf({10, 110, 0}, 3, 1);
    const Image masks[] = {a, b, c};
    // The span takes in only a and b: the maxima are 150, 100 and 250. Adding c below raises only
    // the middle pixel, from 100 to 110.
    const std::optional<Image> both = unionMask(std::span(masks, 2));
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(bytesOf(*both), (std::vector<std::uint8_t>{150, 100, 250}));
    const std::optional<Image> all = unionMask(masks);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(bytesOf(*all), (std::vector<std::uint8_t>{150, 110, 250}));
}

TEST(GrayMaskImage, UnionOfOneMaskIsAnEqualCopy)
{
    const Image single[] = {maskOf({1, 2, 3, 4, 5, 6}, 2, 3)};
    const std::optional<Image> copy = unionMask(single);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->width(), 2);
    EXPECT_EQ(copy->height(), 3);
    EXPECT_EQ(bytesOf(*copy), bytesOf(single[0]));
}

TEST(GrayMaskImage, UnionIsAbsentForNoMasksUnequalSizesOrUnreadableMasks)
{
    EXPECT_FALSE(unionMask({}).has_value()) << "empty list";

    // Both masks have 8000 pixels, so their byte counts agree and only a comparison of width and
    // height tells them apart.
    const Image landscape = maskOf(std::vector<std::uint8_t>(100 * 80, 255), 100, 80);
    const Image portrait = maskOf(std::vector<std::uint8_t>(80 * 100, 255), 80, 100);
    const Image unequal[] = {landscape, portrait};
    EXPECT_FALSE(unionMask(unequal).has_value()) << "100 x 80 with 80 x 100";

    // cv::Mat takes rows before columns, so this is 100 wide and 80 high like landscape. The depth
    // is then the only reason for the refusal.
    const Image deep = brisane::makeImage(cv::Mat(80, 100, CV_16UC1, cv::Scalar(65535)), ColorSpace::named(NamedColorSpace::linearGray));
    const Image withDeep[] = {landscape, deep};
    EXPECT_FALSE(unionMask(withDeep).has_value()) << "a 16-bit mask is not in the mask format";
    const Image withNull[] = {landscape, Image()};
    EXPECT_FALSE(unionMask(withNull).has_value()) << "a null image";
}
