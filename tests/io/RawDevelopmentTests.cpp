/*
 * Develops small Bayer DNG files with known photosite values and compares the result with values
 * worked out by hand. Flat frames check exposure and white balance, turned ones the orientation,
 * and black, truncated or misnamed files the error text. Thumbnails use their own entry point,
 * which shows the content of an ordinary image where full decoding refuses it. The last two tests
 * cover the helpers that recognise ordinary images by content and black frames by their samples.
 */
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/io/ImageContentType.h"
#include "Brisane/io/ImageDecoding.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/io/RawDeveloper.h"
#include "Brisane/platform/ImageMat.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

// Turns the outcome of a decode into text, so a test can compare the whole message. A decode that
// succeeds gives "(no error)" and so fails the comparison. Exceptions other than LoaderError pass
// through and fail the test.
std::string rawDecodeError(const std::function<void()>& decode)
{
    try {
        decode();
    } catch (const LoaderError& error) {
        return error.what();
    }
    return "(no error)";
}

// Linear 0.18 encoded with the sRGB curve: 1.055 × 0.18^(1/2.4) − 0.055 = 0.46135,
// × 65535 = 30235. Linear 0.02: 1.055 × 0.02^(1/2.4) − 0.055 = 0.15170 → 9942.
constexpr double midGray = 30235;
constexpr double darkGray = 9942;

// The mean of the inner part of each channel (the frame's edges are left to the demosaicker).
cv::Scalar innerMean(const Image& image)
{
    const cv::Mat& pixels = imagePixels(image);
    // Leaves out 4 pixels on each side: a 64 × 48 frame gives 56 × 40 from (4, 4). The image must
    // be more than 8 pixels wide and high to leave anything.
    cv::Rect inner(4, 4, pixels.cols - 8, pixels.rows - 8);
    return cv::mean(pixels(inner));
}

struct FlatFieldCase {
    const char* name;
    std::uint16_t red, green, blue;  // photosite values, white level 4095
    // What the camera recorded for a neutral object. Dividing by it balances the channels: 369 /
    // 0.5 = 738, 737 / 1 = 737 and 590 / 0.8 = 737.5, all about 0.18 of the white level.
    std::vector<float> asShotNeutral;
    double expected;  // encoded 16-bit value of every channel
};

class FlatFieldDevelopment : public testing::TestWithParam<FlatFieldCase> {};

TEST_P(FlatFieldDevelopment, DevelopsLinearWithTheAsShotWhiteBalanceAndNoBrightening)
{
    const FlatFieldCase& row = GetParam();
    TemporaryDirectory folder;
    files::writeBayerDng(folder / "flat.dng", 64, 48, row.red, row.green, row.blue, {.asShotNeutral = row.asShotNeutral});

    Image image = decodeFullResolution(folder / "flat.dng");

    EXPECT_EQ(image.width(), 64);
    EXPECT_EQ(image.height(), 48);
    EXPECT_EQ(image.channels(), 4);
    EXPECT_EQ(image.depth(), PixelDepth::uint16);
    EXPECT_EQ(image.colorSpace(), ColorSpace::displayP3());
    // 4 channels of 2 bytes make 8 bytes a pixel, so a row is 512 bytes without padding.
    EXPECT_EQ(image.bytesPerRow(), 64u * 8u);
    cv::Scalar mean = innerMean(image);
    // One expected value serves all three channels because balanced grey has equal parts. The 1 %
    // tolerance is about 302 for midGray and 99 for darkGray, so stretching the dim frame towards
    // white would fail.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mean[c], row.expected, row.expected * 0.01) << "channel " << c;
    // 65535 is the largest 16-bit value, so the mean reaches it only if each inner pixel is
    // opaque.
    EXPECT_EQ(mean[3], 65535.0);
}

// GoogleTest builds the test names from row.name and accepts only letters, digits and underscores,
// so a new row needs a unique name without spaces.
INSTANTIATE_TEST_SUITE_P(
    Dng, FlatFieldDevelopment,
    testing::Values(
        // 737 / 4095 = 0.18 linear.
        FlatFieldCase{"neutralMidGray", 737, 737, 737, {1.0f, 1.0f, 1.0f}, midGray},
        // A dim frame stays dim: 82 / 4095 = 0.02.
        FlatFieldCase{"dimFrameNotBrightened", 82, 82, 82, {1.0f, 1.0f, 1.0f}, darkGray},
        // The camera saw grey as (0.5, 1, 0.8): the as-shot neutral makes it grey again.
        FlatFieldCase{"tintedShotBalancedAsShot", 369, 737, 590, {0.5f, 1.0f, 0.8f}, midGray}),
    [](const testing::TestParamInfo<FlatFieldCase>& info) { return std::string(info.param.name); });

TEST(RawDevelopment, TurnsTheFrameAsTheCameraRecorded)
{
    TemporaryDirectory folder;
    // Orientation 6 asks for a quarter turn clockwise, so the stored left edge becomes the top and
    // 64 × 48 becomes 48 × 64.
    files::writeBayerDng(folder / "turned.dng", 64, 48, 737, 737, 737, {.orientation = 6}, 16);
    Image image = decodeFullResolution(folder / "turned.dng");
    // Stops here on a wrong size, since row 50, read below, lies outside a frame 48 high.
    ASSERT_EQ(image.width(), 48);
    ASSERT_EQ(image.height(), 64);
    // The dark stored columns on the left become the top rows.
    const cv::Mat& pixels = imagePixels(image);
    EXPECT_LT(pixels.at<cv::Vec4w>(4, 24)[1], 2000);
    EXPECT_NEAR(pixels.at<cv::Vec4w>(50, 24)[1], midGray, midGray * 0.02);
}

TEST(RawDevelopment, ABlackDevelopmentFails)
{
    TemporaryDirectory folder;
    files::writeBayerDng(folder / "black.dng", 64, 48, 0, 0, 0);
    // Photosites equal to the black level leave nothing once it is subtracted.
    files::writeBayerDng(folder / "capped.dng", 64, 48, 64, 64, 64, {.blackLevel = 64});
    EXPECT_EQ(rawDecodeError([&] { decodeFullResolution(folder / "black.dng"); }), "Cannot decode black.dng");
    EXPECT_EQ(rawDecodeError([&] { decodeFullResolution(folder / "capped.dng"); }), "Cannot decode capped.dng");
    EXPECT_FALSE(developRaw(folder / "black.dng").has_value());
}

TEST(RawDevelopment, APartlyDarkFrameStillDevelops)
{
    TemporaryDirectory folder;
    files::writeBayerDng(folder / "half.dng", 64, 48, 737, 737, 737, {}, 40);
    EXPECT_EQ(decodeFullResolution(folder / "half.dng").width(), 64);
}

TEST(RawDevelopment, RefusesAnOrdinaryImageUnderARawName)
{
    TemporaryDirectory folder;
    files::writeJpeg(folder / "photo.nef", files::patternImage(32, 32, CV_8UC3));
    files::writePng(folder / "scan.DNG", files::patternImage(8, 8, CV_8UC3));
    files::writeTiff(folder / "scan.nef", files::patternImage(8, 8, CV_16UC3));
    EXPECT_EQ(rawDecodeError([&] { decodeFullResolution(folder / "photo.nef"); }),
              "photo.nef has a camera RAW file extension, but it is not a RAW file. Add it under its real type (for example .jpg).");
    EXPECT_EQ(rawDecodeError([&] { decodeFullResolution(folder / "scan.DNG"); }),
              "scan.DNG has a camera RAW file extension, but it is not a RAW file. Add it under its real type (for example .jpg).");
    // TIFF content never counts as an ordinary image: TIFF-based RAW files look the same.
    EXPECT_EQ(rawDecodeError([&] { decodeFullResolution(folder / "scan.nef"); }), "Cannot decode scan.nef");
}

TEST(RawDevelopment, TruncatedRawFilesFailInsteadOfGivingAGarbageFrame)
{
    for (const char* name : {"exiftool_NikonD70_truncated.nef", "exiftool_CanonEOSM50_truncated.cr3"}) {
        auto path = quessel::test::fixturePath(std::string("raw/") + name);
        // LibRaw takes them as RAW files (so no content fallback can show their embedded preview).
        EXPECT_EQ(developRawFile(path, RawDevelopmentScale::half).outcome, RawDevelopment::Outcome::failed) << name;
        EXPECT_EQ(rawDecodeError([&] { decodeFullResolution(path); }), std::string("Cannot decode ") + name);
        EXPECT_EQ(rawDecodeError([&] { decodeThumbnail(path, 256); }), std::string("Cannot decode ") + name);
    }
}

TEST(RawDevelopment, DevelopsARealCameraFile)
{
    auto path = quessel::test::fixturePath("raw/canon_kissx4_colorchecker.dng");
    Image image = decodeFullResolution(path);
    EXPECT_EQ(image.width(), 1734);
    EXPECT_EQ(image.height(), 1156);
    EXPECT_EQ(image.depth(), PixelDepth::uint16);
    EXPECT_EQ(image.channels(), 4);
    EXPECT_EQ(image.colorSpace(), ColorSpace::displayP3());
    cv::Scalar mean = cv::mean(imagePixels(image));
    // Wide bounds: they catch a black or blown-out frame, not a shift in colour.
    EXPECT_GT(mean[1], 1000.0);
    EXPECT_LT(mean[1], 60000.0);

    Image thumbnail = decodeThumbnail(path, 256);
    EXPECT_EQ(thumbnail.width(), 256);
    // 1156 × 256 / 1734 = 170.67, rounded to 171.
    EXPECT_EQ(thumbnail.height(), 171);
    EXPECT_EQ(thumbnail.colorSpace(), ColorSpace::displayP3());
}

TEST(RawThumbnails, AreDevelopedAndShrunk)
{
    TemporaryDirectory folder;
    // Orientation 8 also swaps the sides to 48 × 64; fitting the longer one into 16 gives 48 × 16
    // / 64 = 12 wide.
    files::writeBayerDng(folder / "flat.dng", 64, 48, 737, 737, 737, {.orientation = 8});
    Image thumbnail = decodeThumbnail(folder / "flat.dng", 16);
    EXPECT_EQ(thumbnail.width(), 12);
    EXPECT_EQ(thumbnail.height(), 16);
    EXPECT_NEAR(cv::mean(imagePixels(thumbnail))[1], midGray, midGray * 0.03);
}

TEST(RawThumbnails, OfAnOrdinaryImageUnderARawNameDecodeItsContent)
{
    TemporaryDirectory folder;
    files::writeJpeg(folder / "photo.nef", files::patternImage(64, 32, CV_8UC3));
    EXPECT_EQ(decodeThumbnail(folder / "photo.nef", 32).width(), 32);
}

TEST(ImageContent, OnlyJpegPngAndHeifCountAsOrdinaryImages)
{
    TemporaryDirectory folder;
    files::writeJpeg(folder / "a.nef", files::patternImage(8, 8, CV_8UC1));
    files::writePng(folder / "b.cr2", files::patternImage(8, 8, CV_8UC1));
    files::writeTiff(folder / "c.arw", files::patternImage(8, 8, CV_8UC1));
    std::ofstream(folder / "d.raf") << "FUJIFILMCCD-RAW ";
    EXPECT_TRUE(hasNonRawImageContent(folder / "a.nef"));
    EXPECT_TRUE(hasNonRawImageContent(folder / "b.cr2"));
    EXPECT_FALSE(hasNonRawImageContent(folder / "c.arw"));
    EXPECT_FALSE(hasNonRawImageContent(folder / "d.raf"));
    // A file that cannot be opened gives false, not an exception.
    EXPECT_FALSE(hasNonRawImageContent(folder / "missing.nef"));
    EXPECT_TRUE(hasNonRawImageContent(quessel::test::fixturePath("heic/exiv2_stonehenge_300x200.heic")));
    // CR3 and HEIC use the same kind of container, so the container alone cannot decide.
    EXPECT_FALSE(hasNonRawImageContent(quessel::test::fixturePath("raw/exiftool_CanonEOSM50_truncated.cr3")));
}

TEST(NonBlackPixel, LooksAtRedGreenAndBlueAboveSixtyFour)
{
    struct Row {
        const char* name;
        // Interleaved red, green, blue and alpha. Alpha has to be ignored, or an opaque black
        // frame would count as lit.
        std::vector<std::uint16_t> samples;
        bool expected;
    };
    for (const Row& row : std::vector<Row>{
             {"empty", {}, false},
             {"fewerThanFourValues", {65535, 65535, 65535}, false},
             {"allAtSixtyFour", {64, 64, 64, 65535, 64, 64, 64, 65535}, false},
             {"redAbove", {64, 64, 64, 0, 65, 0, 0, 0}, true},
             {"greenAbove", {0, 65, 0, 0}, true},
             {"blueAbove", {0, 0, 65, 0}, true},
             {"onlyAlphaAbove", {0, 0, 0, 65535, 0, 0, 0, 65535}, false},
             {"trailingPartialPixelIgnored", {0, 0, 0, 0, 65535, 65535}, false},
         })
        EXPECT_EQ(hasNonBlackPixel(row.samples), row.expected) << row.name;
}

}  // namespace
}  // namespace brisane
