// Quarter turns of grey masks: byte-exact, with the source's stride, and refusing other layouts.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/platform/ImageMat.h"
#include "app/workspace/segmentation/RotatedGrayMask.h"

namespace quessel {
namespace {

using Rows = std::vector<std::vector<std::uint8_t>>;

// The matrix is extraStride columns wider than the mask and a view of its left part becomes the
// image, so the view's rows lie farther apart than they are wide. The gap holds 77, which is none
// of the source values, so reading into it would show. The rows must be of equal length and there
// must be at least one.
brisane::Image grayMask(const Rows& rows, int extraStride = 0)
{
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows.front().size());
    cv::Mat wide(height, width + extraStride, CV_8UC1, cv::Scalar(77));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            wide.at<std::uint8_t>(y, x) = rows[y][x];
    return brisane::makeImage(wide(cv::Rect(0, 0, width, height)), brisane::ColorSpace::named(brisane::NamedColorSpace::linearGray));
}

Rows rowsOf(const brisane::Image& image)
{
    Rows rows;
    for (int y = 0; y < image.height(); ++y)
        rows.emplace_back(image.row(y), image.row(y) + image.width());
    return rows;
}

// 3 wide, 2 high:   1 2 3
//                   4 5 6
const Rows source = {{1, 2, 3}, {4, 5, 6}};

TEST(RotatedGrayMask, QuarterTurnsAreByteExact)
{
    const Rows clockwise = {{4, 1}, {5, 2}, {6, 3}};
    const Rows halfTurn = {{6, 5, 4}, {3, 2, 1}};
    const Rows counterClockwise = {{3, 6}, {2, 5}, {1, 4}};
    struct Case {
        std::int64_t degrees;
        const Rows& expected;
    };
    // Angles are reduced to whole quarter turns clockwise: 450 - 360 and -270 + 360 both give 90,
    // and -90 + 360 gives 270. An angle between them goes to a quarter turn, with the halfway 45
    // going up to 90.
    const Case cases[] = {
        {90, clockwise}, {450, clockwise},         {-270, clockwise},       {45, clockwise},
        {180, halfTurn}, {-180, halfTurn},         {270, counterClockwise}, {-90, counterClockwise},
    };
    for (int extraStride : {0, 5}) {
        const auto mask = grayMask(source, extraStride);
        for (const auto& test : cases) {
            const auto turned = rotatedGrayMask(mask, test.degrees);
            ASSERT_TRUE(turned) << test.degrees;
            EXPECT_EQ(rowsOf(*turned), test.expected) << test.degrees << " stride +" << extraStride;
            // The result is packed without a gap even when the source has five extra bytes a row:
            // two bytes a row after a quarter turn, three after a half turn.
            EXPECT_EQ(turned->bytesPerRow(), static_cast<std::size_t>(turned->width()));
            EXPECT_EQ(turned->channels(), 1);
        }
    }
}

TEST(RotatedGrayMask, NoTurnGivesTheVeryImage)
{
    const auto mask = grayMask(source, 3);
    for (std::int64_t degrees : {0, 360, -720}) {
        const auto turned = rotatedGrayMask(mask, degrees);
        ASSERT_TRUE(turned);
        // Whole turns hand back the source itself, so its stride stays as it was and nothing is
        // packed anew.
        EXPECT_TRUE(turned->isSameImage(mask)) << degrees;
    }
}

TEST(RotatedGrayMask, OtherLayoutsGiveNone)
{
    const auto deep = brisane::makeImage(cv::Mat(2, 3, CV_16UC1, cv::Scalar(1000)), brisane::ColorSpace::named(brisane::NamedColorSpace::linearGray));
    const auto rgba = brisane::makeImage(cv::Mat(2, 3, CV_8UC4, cv::Scalar(1, 2, 3, 255)), brisane::ColorSpace::sRGB(),
                                         brisane::AlphaMode::straight);
    // Sixteen-bit, four-channel and empty images are refused even for a valid angle; they are not
    // converted to grey first.
    for (const auto& image : {deep, rgba, brisane::Image()})
        EXPECT_FALSE(rotatedGrayMask(image, 90));
}

}  // namespace
}  // namespace quessel
