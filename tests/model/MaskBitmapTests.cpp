#include <gtest/gtest.h>

#include "Brisane/model/MaskBitmap.h"
#include "Brisane/platform/ImageMat.h"

using namespace brisane;

namespace {
Image grey(const cv::Mat& pixels)
{
    return makeImage(pixels, ColorSpace::named(NamedColorSpace::linearGray));
}
}  // namespace

TEST(MaskBitmap, BlackIsEmptyAndOneNonZeroByteIsNot)
{
    EXPECT_TRUE(MaskBitmap::isEmpty(grey(cv::Mat::zeros(5, 7, CV_8UC1))));
    cv::Mat one = cv::Mat::zeros(5, 7, CV_8UC1);
    one.at<std::uint8_t>(4, 6) = 1;
    EXPECT_FALSE(MaskBitmap::isEmpty(grey(one)));
    cv::Mat wide = cv::Mat::zeros(3, 3, CV_16UC1);
    wide.at<std::uint16_t>(1, 1) = 256;  // only the high byte is set
    EXPECT_FALSE(MaskBitmap::isEmpty(grey(wide)));
}

TEST(MaskBitmap, RowPaddingIsIgnored)
{
    // A view into a wider matrix: its rows are padded with the bytes beyond its width.
    cv::Mat parent(4, 16, CV_8UC1, cv::Scalar(0));
    parent.colRange(10, 16).setTo(255);
    const Image view = grey(parent.colRange(0, 10));
    ASSERT_GT(view.bytesPerRow(), std::size_t(10));
    EXPECT_TRUE(MaskBitmap::isEmpty(view));
}

TEST(MaskBitmap, NullOrEmptyImagesAreNotEmpty)
{
    EXPECT_FALSE(MaskBitmap::isEmpty(Image()));
}
