/*
 * Checks the sizes, pixel values and formats that downsample and rotate produce. Small helpers
 * wrap a cv::Mat as an Image and read it back through imagePixels, so results can be compared with
 * hand-written rows or with what OpenCV computes directly. The three-argument rotate takes an
 * angle and a mirror flag, while the four-argument form adds a straightening angle that enlarges
 * the canvas. Both functions return an optional that is empty for input they refuse. The blocking
 * forms rotated and downsampled must agree with them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "Brisane/io/ImageTransforms.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {
namespace {

// Every pixel has the same value, which suits tests of size and format. The depth is an OpenCV
// depth constant, and cv::Mat takes the height before the width.
Image grayImage(int width, int height, int depth = CV_8U, double value = 0)
{
    return makeImage(cv::Mat(height, width, CV_MAKETYPE(depth, 1), cv::Scalar(value)), ColorSpace::sRGB());
}

// A width × height 8-bit gray image whose pixels count 1, 2, 3, … row by row.
Image countingImage(int width, int height)
{
    // The values stay distinct up to 255 pixels, after which the cast wraps round. The largest
    // image made here is 7 × 5, so each pixel can be told apart after a turn.
    cv::Mat pixels(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(1 + y * width + x);
    return makeImage(pixels, ColorSpace::named(NamedColorSpace::grayGamma22));
}

// Reads single-channel 8-bit pixels only; another type would be misread. Values are widened to int
// so that a failure prints numbers rather than characters.
std::vector<std::vector<int>> rowsOf(const Image& image)
{
    const cv::Mat& pixels = imagePixels(image);
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < pixels.rows; ++y) {
        rows.emplace_back();
        for (int x = 0; x < pixels.cols; ++x)
            rows.back().push_back(pixels.at<std::uint8_t>(y, x));
    }
    return rows;
}

// Size and type are compared first because cv::norm throws when they differ. NORM_INF is the
// largest absolute difference, so 0 means that every channel of every pixel is equal.
bool samePixels(const Image& a, const Image& b)
{
    const cv::Mat& pa = imagePixels(a);
    const cv::Mat& pb = imagePixels(b);
    return pa.size() == pb.size() && pa.type() == pb.type() && cv::norm(pa, pb, cv::NORM_INF) == 0;
}

// --- downsampling ---

struct SizeRow {
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    int width, height, maxPixelSize;
    int expectedWidth, expectedHeight;
};

class DownsampleSize : public ::testing::TestWithParam<SizeRow> {};

TEST_P(DownsampleSize, ScalesTheLongestEdgeWithAMinimumOfEight)
{
    const SizeRow& row = GetParam();
    std::optional<Image> result = downsample(grayImage(row.width, row.height), row.maxPixelSize);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->width(), row.expectedWidth);
    EXPECT_EQ(result->height(), row.expectedHeight);
}

// The shorter side is cut off, not rounded: 4000 · 1000/6000 = 666.7 gives 666, and 300 · 256/900
// = 85.3 gives 85. The strip's height would be 8 · 100/12000 = 0.07 and is raised to 8. Targets of
// 4 and 0 raise both sides to 8, giving up the aspect ratio.
INSTANTIATE_TEST_SUITE_P(Sizes, DownsampleSize,
                         ::testing::Values(SizeRow{"landscape", 6000, 4000, 1000, 1000, 666},
                                           SizeRow{"portrait", 300, 900, 256, 85, 256},
                                           SizeRow{"thinStrip", 12000, 8, 100, 100, 8},
                                           SizeRow{"tinyTarget", 640, 480, 4, 8, 8},
                                           SizeRow{"zeroTarget", 640, 480, 0, 8, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Downsample, AnImageNoLargerIsReturnedUnchanged)
{
    Image image = grayImage(800, 600);
    // 800 is the boundary, where the longest edge equals the limit. Larger limits must not enlarge
    // the picture.
    for (int maxPixelSize : {800, 801, 5000}) {
        std::optional<Image> result = downsample(image, maxPixelSize);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->isSameImage(image)) << maxPixelSize;
    }
}

TEST(Downsample, GivesEightBitPremultipliedAlphaLastInTheSameColourSpace)
{
    // 32896 is 128 · 257, and 65535 is 255 · 257, so the middle channel becomes exactly 128 in
    // eight bits. The three different values would also reveal swapped channels.
    cv::Mat pixels(40, 60, CV_16UC3, cv::Scalar(65535, 32896, 0));
    Image image = makeImage(pixels, ColorSpace::displayP3());
    std::optional<Image> result = downsample(image, 30);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->width(), 30);
    EXPECT_EQ(result->height(), 20);
    EXPECT_EQ(result->channels(), 4);
    EXPECT_EQ(result->depth(), PixelDepth::uint8);
    EXPECT_EQ(result->alphaMode(), AlphaMode::premultiplied);
    EXPECT_EQ(result->colorSpace(), ColorSpace::displayP3());
    cv::Vec4b pixel = imagePixels(*result).at<cv::Vec4b>(10, 15);
    EXPECT_EQ(pixel, cv::Vec4b(255, 128, 0, 255));
}

TEST(Downsample, GrayImagesKeepTheirGraySpaceWithAnAlphaChannel)
{
    // 0.5 · 255 = 127.5 rounds to 128. The linear value is only rescaled; encoding it with a gamma
    // curve would give a much brighter pixel.
    Image image = makeImage(cv::Mat(100, 100, CV_32FC1, cv::Scalar(0.5)),
                            ColorSpace::named(NamedColorSpace::linearGray));
    std::optional<Image> result = downsample(image, 10);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->channels(), 2);
    EXPECT_EQ(result->colorSpace(), ColorSpace::named(NamedColorSpace::linearGray));
    EXPECT_EQ(imagePixels(*result).at<cv::Vec2b>(5, 5), cv::Vec2b(128, 255));
}

TEST(Downsample, StraightAlphaIsPremultiplied)
{
    // The picture is uniform, so averaging changes nothing and only the multiplication by alpha
    // shows in the result.
    Image image = makeImage(cv::Mat(20, 20, CV_8UC4, cv::Scalar(200, 100, 50, 128)), ColorSpace::sRGB(),
                            AlphaMode::straight);
    std::optional<Image> result = downsample(image, 10);
    ASSERT_TRUE(result.has_value());
    // 200 · 128/255 = 100.4, 100 · 128/255 = 50.2, 50 · 128/255 = 25.1
    EXPECT_EQ(imagePixels(*result).at<cv::Vec4b>(3, 3), cv::Vec4b(100, 50, 25, 128));
}

TEST(Downsample, AveragesRatherThanPicksPixels)
{
    // A fine checkerboard of 0 and 255 shrinks to an even grey, not to one of its colours.
    cv::Mat board(64, 64, CV_8UC1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            board.at<std::uint8_t>(y, x) = (x + y) % 2 ? 255 : 0;
    std::optional<Image> result = downsample(makeImage(board, ColorSpace::sRGB()), 16);
    ASSERT_TRUE(result.has_value());
    // Going from 64 to 16 averages blocks of 4 × 4 pixels, eight black and eight white, so the
    // mean is 127.5 and either rounding passes. The second channel is the added alpha.
    cv::Vec2b pixel = imagePixels(*result).at<cv::Vec2b>(8, 8);
    EXPECT_NEAR(pixel[0], 128, 1);
}

TEST(Downsample, AScanOfSeveralMegabytesGivesTheAreaAverageRoundedToEightBitsBesideAnOpaqueAlpha)
{
    // Large enough for every buffer on the way to be several megabytes, with an odd width.
    cv::Mat scan(1001, 1501, CV_16UC3);
    // The fixed seed gives the same picture on every run. The upper bound is exclusive, so 65535
    // can occur.
    cv::RNG(5).fill(scan, cv::RNG::UNIFORM, 0, 65536);
    std::optional<Image> result = downsample(makeImage(scan, ColorSpace::displayP3()), 1000);
    ASSERT_TRUE(result.has_value());

    cv::Mat averaged, eightBit, expected;
    // The expected height is 1001 · 1000/1501 = 666.9, cut off to 666.
    cv::resize(scan, averaged, cv::Size(1000, 666), 0, 0, cv::INTER_AREA);
    // Averaging comes before the reduction to eight bits. The other order would round twice and
    // could differ by one, which the exact comparison below would not accept.
    averaged.convertTo(eightBit, CV_8U, 255.0 / 65535.0);
    cv::cvtColor(eightBit, expected, cv::COLOR_RGB2RGBA);
    const cv::Mat& got = imagePixels(*result);
    // Size and type are asserted first, since cv::norm would throw on a mismatch instead of
    // reporting a failed test.
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_EQ(got.type(), CV_8UC4);
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0);
    EXPECT_EQ(result->colorSpace(), ColorSpace::displayP3());
}

TEST(Downsample, NullImageGivesNothing)
{
    EXPECT_FALSE(downsample(Image(), 100).has_value());
    EXPECT_FALSE(downsampled(Image(), 100).has_value());
}

// --- quarter turns ---

using Rows = std::vector<std::vector<int>>;

// One turn of the counting image, with the expected pixels written out row by row.
struct TurnRow {
    const char* name;
    int degrees;
    bool mirrored;
    Rows expected;  // the turned 3 × 2 image   1 2 3 / 4 5 6
};

class QuarterTurn : public ::testing::TestWithParam<TurnRow> {};

TEST_P(QuarterTurn, TurnsCounterClockwiseAfterMirroring)
{
    const TurnRow& row = GetParam();
    Image source = countingImage(3, 2);
    // Mirroring comes first. For 90° with mirroring, 1 2 3 / 4 5 6 becomes 3 2 1 / 6 5 4, and its
    // last column then forms the top row 1 4. Turning first would give 6 3 at the top.
    std::optional<Image> result = rotate(source, row.degrees, row.mirrored);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(rowsOf(*result), row.expected);
    EXPECT_EQ(result->colorSpace(), source.colorSpace());
    EXPECT_EQ(result->depth(), source.depth());
}

// Angles count modulo a full turn: 450 acts as 90 and -90 as 270. A full turn with mirroring still
// has to mirror.
INSTANTIATE_TEST_SUITE_P(
    Angles, QuarterTurn,
    ::testing::Values(TurnRow{"none", 0, false, {{1, 2, 3}, {4, 5, 6}}},
                      TurnRow{"quarter", 90, false, {{3, 6}, {2, 5}, {1, 4}}},
                      TurnRow{"half", 180, false, {{6, 5, 4}, {3, 2, 1}}},
                      TurnRow{"threeQuarters", 270, false, {{4, 1}, {5, 2}, {6, 3}}},
                      TurnRow{"minusQuarter", -90, false, {{4, 1}, {5, 2}, {6, 3}}},
                      TurnRow{"quarterPlusFullTurn", 450, false, {{3, 6}, {2, 5}, {1, 4}}},
                      TurnRow{"fullTurnMirrored", 360, true, {{3, 2, 1}, {6, 5, 4}}},
                      TurnRow{"mirrored", 0, true, {{3, 2, 1}, {6, 5, 4}}},
                      TurnRow{"quarterMirrored", 90, true, {{1, 4}, {2, 5}, {3, 6}}},
                      TurnRow{"halfMirroredBackwards", -180, true, {{4, 5, 6}, {1, 2, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rotate, NoTurnWithoutMirroringReturnsTheImageItself)
{
    Image source = countingImage(3, 2);
    for (int degrees : {0, 360, -720}) {
        std::optional<Image> result = rotate(source, degrees, false);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->isSameImage(source)) << degrees;
    }
}

TEST(Rotate, KeepsThePixelFormat)
{
    // The image is 6 wide and 4 high, so a turn by 270° must swap the sides. Four channels of 16
    // bits show that the turn does not reduce the depth or drop alpha.
    Image source = makeImage(cv::Mat(4, 6, CV_16UC4, cv::Scalar(1000, 2000, 3000, 65535)), ColorSpace::displayP3(),
                             AlphaMode::premultiplied);
    std::optional<Image> result = rotate(source, 270, true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->width(), 4);
    EXPECT_EQ(result->height(), 6);
    EXPECT_EQ(result->depth(), PixelDepth::uint16);
    EXPECT_EQ(result->channels(), 4);
    EXPECT_EQ(result->alphaMode(), AlphaMode::premultiplied);
    EXPECT_EQ(result->colorSpace(), ColorSpace::displayP3());
}

// In the three-argument form, an angle that is not a quarter turn keeps the canvas, so corners are
// lost and uncovered pixels become 0. The straightening form below enlarges the canvas instead.
TEST(Rotate, OtherAnglesKeepTheInputSize)
{
    std::optional<Image> result = rotate(grayImage(40, 20, CV_8U, 200), 45, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->width(), 40);
    EXPECT_EQ(result->height(), 20);
    EXPECT_EQ(imagePixels(*result).at<std::uint8_t>(10, 20), 200);  // the centre stays
    EXPECT_EQ(imagePixels(*result).at<std::uint8_t>(0, 0), 0);      // a corner was cut off
}

// --- straightening ---

struct StraightenRow {
    const char* name;
    int width, height, degrees;
    // A further turn in degrees on top of the quarter turn, limited to 45 either way.
    double straighten;
    int expectedWidth, expectedHeight;
};

class StraightenSize : public ::testing::TestWithParam<StraightenRow> {};

TEST_P(StraightenSize, IsTheBoundingBoxOfTheTurnedPicture)
{
    const StraightenRow& row = GetParam();
    std::optional<Image> result = rotate(grayImage(row.width, row.height), row.degrees, row.straighten, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->width(), row.expectedWidth);
    EXPECT_EQ(result->height(), row.expectedHeight);
}

// The quarter turn comes first, so 1000 × 500 is 500 × 1000 before the extra 10°. Sizes are
// rounded to the nearest pixel, unlike those of downsample: 1071.6 gives 1072 and 141.42 gives
// 141. The 0.01° strip measures barely more than 2 × 1, and rounding up would make it 3 × 2.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StraightenSize,
    ::testing::Values(
        // a 500 × 1000 picture turned by 10°: 500 cos 10° + 1000 sin 10° = 666.05, 500 sin 10° + 1000 cos 10° = 1071.6
        StraightenRow{"quarterTurnAndTen", 1000, 500, 90, 10, 666, 1072},
        StraightenRow{"negativeTen", 1000, 500, 0, -10, 1072, 666},
        // clamped to 45°: (100 + 100) · 0.7071 = 141.42
        StraightenRow{"clampedTo45", 100, 100, 0, 60, 141, 141},
        StraightenRow{"tinyImage", 1, 1, 0, 45, 1, 1},
        StraightenRow{"tinyStrip", 1, 2, 270, 0.01, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Straighten, ZeroGivesExactlyThePlainTurn)
{
    Image source = countingImage(3, 2);
    for (bool mirrored : {false, true})
        for (int degrees : {0, 90, 180, 270}) {
            std::optional<Image> plain = rotate(source, degrees, mirrored);
            // A zero straightening angle must not pass through interpolation, so the pixels have
            // to match the plain turn exactly.
            std::optional<Image> straightened = rotate(source, degrees, 0.0, mirrored);
            ASSERT_TRUE(plain && straightened);
            EXPECT_TRUE(samePixels(*plain, *straightened)) << degrees << " " << mirrored;
        }
    // Negative zero compares equal to zero, so it too must return the source itself.
    EXPECT_TRUE(rotate(source, 0, -0.0, false)->isSameImage(source));
}

TEST(Straighten, BeyondFortyFiveIsFortyFive)
{
    Image source = countingImage(7, 5);
    // The limit holds on both sides, so -90 is treated as -45, also in combination with a quarter
    // turn and mirroring.
    EXPECT_TRUE(samePixels(*rotate(source, 0, 60.0, false), *rotate(source, 0, 45.0, false)));
    EXPECT_TRUE(samePixels(*rotate(source, 90, -90.0, true), *rotate(source, 90, -45.0, true)));
}

TEST(Straighten, TurnsCounterClockwiseAndLeavesTheCornersEmpty)
{
    // A dark 41 × 41 picture with a bright mark right of its centre.
    cv::Mat pixels(41, 41, CV_8UC1, cv::Scalar(50));
    // The mark covers columns 30 to 34 and rows 18 to 22, so its centre is (32, 20), while the
    // picture's centre is (20, 20).
    cv::rectangle(pixels, cv::Rect(30, 18, 5, 5), cv::Scalar(255), cv::FILLED);
    std::optional<Image> result = rotate(makeImage(pixels, ColorSpace::sRGB()), 0, 30.0, false);
    ASSERT_TRUE(result.has_value());
    const cv::Mat& out = imagePixels(*result);
    ASSERT_EQ(out.cols, 56);  // 41 · (cos 30° + sin 30°) = 56.0
    // Pixel indices run from 0 to 55, which puts the middle at 27.5. The result is square, so the
    // same value serves for rows and columns.
    double centre = (out.cols - 1) / 2.0;
    // The mark's centre is 12 pixels right of the picture's centre; turned 30° counter-
    // clockwise on screen it lies 12 cos 30° = 10.4 to the right and 12 sin 30° = 6 above.
    cv::Moments moments = cv::moments(out > 200, true);
    // m10/m00 is the mean column and m01/m00 the mean row of the bright pixels. Rows grow
    // downwards, so a mark above the centre gives a negative value. The tolerance allows for edges
    // blurred by interpolation.
    EXPECT_NEAR(moments.m10 / moments.m00 - centre, 10.4, 0.6);
    EXPECT_NEAR(moments.m01 / moments.m00 - centre, -6.0, 0.6);
    // The picture itself is nowhere darker than 50, so 0 here means that the turned picture does
    // not cover the corner.
    EXPECT_EQ(out.at<std::uint8_t>(0, 0), 0);
    EXPECT_EQ(out.at<std::uint8_t>(out.rows - 1, out.cols - 1), 0);
    EXPECT_NEAR(out.at<std::uint8_t>(static_cast<int>(centre), static_cast<int>(centre)), 50, 1);
}

TEST(Straighten, MirroringFlipsBeforeTurning)
{
    cv::Mat pixels(41, 41, CV_8UC1, cv::Scalar(0));
    cv::rectangle(pixels, cv::Rect(30, 18, 5, 5), cv::Scalar(255), cv::FILLED);  // right of centre
    std::optional<Image> result = rotate(makeImage(pixels, ColorSpace::sRGB()), 0, 30.0, true);
    ASSERT_TRUE(result.has_value());
    const cv::Mat& out = imagePixels(*result);
    double centre = (out.cols - 1) / 2.0;
    // Mirrored, the mark lies left of centre; turned counter-clockwise it moves down.
    cv::Moments moments = cv::moments(out > 128, true);
    // The sign of the row offset settles the order of the steps. Turning first and flipping
    // afterwards would also put the mark on the left, but 6 pixels above the centre instead of
    // below.
    EXPECT_NEAR(moments.m10 / moments.m00 - centre, -10.4, 0.6);
    EXPECT_NEAR(moments.m01 / moments.m00 - centre, 6.0, 0.6);
}

// NaN fails every ordered comparison and can slip through a clamp, while infinity would simply
// clamp to 45°. Both must be refused, so the angle has to be tested for being finite before it is
// limited.
TEST(Straighten, AnAngleThatIsNotANumberGivesNothing)
{
    Image source = countingImage(3, 2);
    EXPECT_FALSE(rotate(source, 0, std::nan(""), false).has_value());
    EXPECT_FALSE(rotate(source, 0, INFINITY, false).has_value());
}

// OpenCV's own flip and rotate provide the expected pixels for random 16-bit data, and the
// comparison allows no difference at all.
TEST(Rotate, FrameSizedImagesTurnAndMirrorPixelForPixel)
{
    cv::Mat pixels(900, 1201, CV_16UC4);
    cv::RNG(9).fill(pixels, cv::RNG::UNIFORM, 0, 65536);
    const Image image = makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied);
    cv::Mat mirrored;
    // Flip code 1 mirrors left to right. The result serves as the input for the mirrored turn and
    // as the expected picture for mirroring alone.
    cv::flip(pixels, mirrored, 1);
    struct Row {
        int degrees;
        bool mirror;
        cv::RotateFlags flags;
    };
    for (const Row row : {Row{90, true, cv::ROTATE_90_COUNTERCLOCKWISE}, Row{180, false, cv::ROTATE_180},
                          Row{270, false, cv::ROTATE_90_CLOCKWISE}}) {
        cv::Mat expected;
        cv::rotate(row.mirror ? mirrored : pixels, expected, row.flags);
        std::optional<Image> turned = rotate(image, row.degrees, row.mirror);
        ASSERT_TRUE(turned.has_value());
        EXPECT_EQ(imagePixels(*turned).size(), expected.size()) << row.degrees;
        EXPECT_EQ(cv::norm(imagePixels(*turned), expected, cv::NORM_INF), 0) << row.degrees;
        EXPECT_EQ(turned->alphaMode(), AlphaMode::premultiplied);
    }
    // Mirroring without a turn is checked on its own, since the rows above all include a turn.
    std::optional<Image> onlyMirrored = rotate(image, 0, true);
    ASSERT_TRUE(onlyMirrored.has_value());
    EXPECT_EQ(cv::norm(imagePixels(*onlyMirrored), mirrored, cv::NORM_INF), 0);
}

// Each blocking form must give the same pixels as the direct call, and a null image must still
// come back as an empty optional.
TEST(ImageTransforms, BlockingFormsOnTheLightLanesGiveTheSameResults)
{
    Image source = countingImage(7, 5);
    EXPECT_TRUE(samePixels(*rotated(source, 90, true), *rotate(source, 90, true)));
    EXPECT_TRUE(samePixels(*rotated(source, 180, 12.5, false), *rotate(source, 180, 12.5, false)));
    Image large = grayImage(64, 32, CV_16U, 4000);
    EXPECT_TRUE(samePixels(*downsampled(large, 16), *downsample(large, 16)));
    EXPECT_FALSE(rotated(Image(), 90, false).has_value());
}

}  // namespace
}  // namespace brisane

namespace brisane {
namespace {

TEST(ImageTransforms, AbsurdSizesAreRefused)
{
    // A side longer than any real image (a hostile header's width, say) is refused rather
    // than trusted with an allocation.
    Image strip = makeImage(cv::Mat(1, 300000, CV_8UC1, cv::Scalar(1)), ColorSpace::sRGB());
    // The strip holds only 300000 bytes, so the refusal depends on the length of a side and not on
    // the memory in use. A side of 12000 is still accepted in the downsampling sizes above.
    EXPECT_FALSE(rotate(strip, 90, false).has_value());
    EXPECT_FALSE(rotate(strip, 0, 5.0, false).has_value());
    // Refused although the result would be small, so the input's side is checked and not only the
    // output's.
    EXPECT_FALSE(downsample(strip, 1000).has_value());
}

}  // namespace
}  // namespace brisane
