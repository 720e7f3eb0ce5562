/*
 * Checks that image files decode to the right pixels, depth, alpha mode, colour space and
 * orientation, and that unusable files fail with fixed messages. A typical test builds a pattern
 * in memory, writes it to a temporary folder, decodes it with decodeFullResolution or
 * decodeThumbnail, and compares the result: exactly for lossless formats, within a few levels for
 * JPEG. Failure tests turn the thrown error into text and compare that. The limit tests also forge
 * headers with patch and crc32 and call the size check and the PNG and JPEG decoders directly. A
 * file has to be written out in full before it is patched or decoded.
 */
#include <atomic>
#include <fstream>
#include <thread>
#include <functional>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include "Brisane/io/DecodedRaster.h"
#include "Brisane/io/ImageDecoding.h"
#include "Brisane/io/ImageOrientation.h"
#include "Brisane/io/JpegDecoder.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/io/PngDecoder.h"
#include "Brisane/io/ThumbnailDownsampler.h"
#include "Brisane/platform/ImageMat.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

double maximumDifference(const cv::Mat& a, const cv::Mat& b)
{
    // cv::norm throws on arrays of different size or type. Returning a value far above the 65535
    // that 16-bit samples can differ by makes such a mismatch fail a comparison instead, and lets
    // an expected 0.0 also prove size, depth and channel count.
    if (a.size() != b.size() || a.type() != b.type())
        return 1e9;
    return cv::norm(a, b, cv::NORM_INF);
}

// Runs the call and returns the message of the LoaderError it throws. Another exception type is
// not caught, so it escapes and fails the test; a call that succeeds yields a text that matches no
// expected message.
std::string imageDecodeError(const std::function<void()>& decode)
{
    try {
        decode();
    } catch (const LoaderError& error) {
        return error.what();
    }
    return "(no error)";
}

// ---- Lossless formats decode to exactly the stored samples ----

struct LosslessCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the suite and hold
    // only letters, digits and underscores.
    const char* name;
    const char* fileName;
    // OpenCV type of both the written pattern and the expected result; the decoder may neither
    // change the depth nor add or drop channels.
    int type;
    // Hides which format is written, so one test body serves both PNG and TIFF rows.
    std::function<void(const std::filesystem::path&, const cv::Mat&)> write;
    // What the decoded image must report. It comes from how the file labels its extra channel, not
    // from the channel count alone.
    AlphaMode alphaMode;
};

class LosslessDecoding : public testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessDecoding, DecodesTheStoredSamplesAtTheirOwnDepth)
{
    const LosslessCase& row = GetParam();
    TemporaryDirectory folder;
    // 37 by 23 divides evenly by none of the strip heights or the tile size used below, so partial
    // pieces get decoded too. With 4 rows per strip the last strip has 3 rows; with 16-pixel tiles
    // the right column of tiles holds only 5 picture columns.
    cv::Mat pattern = files::patternImage(37, 23, row.type);
    row.write(folder / row.fileName, pattern);

    Image image = decodeFullResolution(folder / row.fileName);

    EXPECT_EQ(image.width(), 37);
    EXPECT_EQ(image.height(), 23);
    EXPECT_EQ(image.alphaMode(), row.alphaMode);
    EXPECT_EQ(maximumDifference(imagePixels(image), pattern), 0.0);
}

// Wrapped in a lambda because writePng takes further optional arguments, which a plain function
// pointer could not leave at their defaults.
auto png = [](const std::filesystem::path& path, const cv::Mat& pixels) { files::writePng(path, pixels); };
auto tiffWith(files::TiffOptions options)
{
    // The options are captured by copy, since the returned writer is stored in a test row and runs
    // long after this parameter is gone.
    return [options](const std::filesystem::path& path, const cv::Mat& pixels) { files::writeTiff(path, pixels, options); };
}

// The numbers are TIFF tag values: compression 5 is LZW and 8 is Deflate; extraSample 1 marks
// associated (premultiplied) alpha and 2 unassociated (straight) alpha. Premultiplied samples must
// come back as stored, not divided by alpha. PNG alpha is straight by definition.
INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessDecoding,
    testing::Values(
        LosslessCase{"png8Rgb", "a.png", CV_8UC3, png, AlphaMode::none},
        LosslessCase{"png16Rgb", "a.png", CV_16UC3, png, AlphaMode::none},
        LosslessCase{"png8Gray", "a.png", CV_8UC1, png, AlphaMode::none},
        LosslessCase{"png16GrayAlpha", "a.png", CV_16UC2, png, AlphaMode::straight},
        LosslessCase{"png8Rgba", "a.png", CV_8UC4, png, AlphaMode::straight},
        LosslessCase{"tiff8Rgb", "a.tif", CV_8UC3, tiffWith({}), AlphaMode::none},
        LosslessCase{"tiff16RgbLzw", "a.tif", CV_16UC3, tiffWith({.compression = 5, .rowsPerStrip = 4}), AlphaMode::none},
        LosslessCase{"tiff16GrayDeflate", "a.tiff", CV_16UC1, tiffWith({.compression = 8, .rowsPerStrip = 5}), AlphaMode::none},
        LosslessCase{"tiff8Gray", "a.tif", CV_8UC1, tiffWith({}), AlphaMode::none},
        LosslessCase{"tiff16RgbTiled", "a.tif", CV_16UC3, tiffWith({.compression = 5, .tileSize = 16}), AlphaMode::none},
        LosslessCase{"tiff8RgbSeparatePlanes", "a.tif", CV_8UC3, tiffWith({.rowsPerStrip = 3, .separatePlanes = true}), AlphaMode::none},
        LosslessCase{"tiff16RgbaAssociated", "a.tif", CV_16UC4, tiffWith({.extraSample = 1}), AlphaMode::premultiplied},
        LosslessCase{"tiff8GrayUnassociatedAlpha", "a.tif", CV_8UC2, tiffWith({.extraSample = 2}), AlphaMode::straight},
        LosslessCase{"tiff32FloatGray", "a.tif", CV_32FC1, tiffWith({}), AlphaMode::none},
        LosslessCase{"tiff16RgbBigEndianLzw", "a.tif", CV_16UC3, tiffWith({.compression = 5, .rowsPerStrip = 6, .bigEndian = true}), AlphaMode::none}),
    [](const testing::TestParamInfo<LosslessCase>& info) { return std::string(info.param.name); });

// In a min-is-white file 0 means white, so the decoder has to return 65535 minus each 16-bit
// sample: a stored 1000 reads as 64535. One pixel at the start and one in the last row are
// checked.
TEST(TiffDecoding, MinIsWhiteGrayIsTurnedRoundSoThatZeroIsBlack)
{
    TemporaryDirectory folder;
    cv::Mat stored = files::patternImage(8, 4, CV_16UC1);
    files::writeTiff(folder / "w.tif", stored, {.minIsWhite = true});
    cv::Mat decoded = imagePixels(decodeFullResolution(folder / "w.tif"));
    EXPECT_EQ(decoded.at<std::uint16_t>(0, 0), 65535 - stored.at<std::uint16_t>(0, 0));
    EXPECT_EQ(decoded.at<std::uint16_t>(3, 5), 65535 - stored.at<std::uint16_t>(3, 5));
}

// A fourth sample marked as unspecified must be dropped, leaving three channels and no alpha.
// Treating it as alpha would make parts of an opaque picture look transparent.
TEST(TiffDecoding, AnUnassociatedExtraSampleIsNotTakenForAlpha)
{
    TemporaryDirectory folder;
    cv::Mat stored = files::patternImage(8, 4, CV_8UC4);
    files::writeTiff(folder / "x.tif", stored, {.extraSample = 0});  // EXTRASAMPLE_UNSPECIFIED
    Image image = decodeFullResolution(folder / "x.tif");
    EXPECT_EQ(image.channels(), 3);
    EXPECT_EQ(image.alphaMode(), AlphaMode::none);
    // Building a Vec3b from the Vec4b's array takes its first three values, which is the expected
    // pixel without the extra sample.
    EXPECT_EQ(imagePixels(image).at<cv::Vec3b>(2, 5), (cv::Vec3b(stored.at<cv::Vec4b>(2, 5).val)));
}

TEST(JpegDecoding, DecodesRgbAndGrayCloseToTheStoredPicture)
{
    TemporaryDirectory folder;
    for (int type : {CV_8UC3, CV_8UC1}) {
        // A flat colour leaves JPEG only rounding error, hence the bound of 2. The three values
        // differ widely, so exchanged red and blue would show as a difference of 160. The gray
        // case uses only the first value, 40.
        cv::Mat smooth(40, 60, type, cv::Scalar(40, 120, 200));
        files::writeJpeg(folder / "a.jpg", smooth);
        Image image = decodeFullResolution(folder / "a.jpg");
        EXPECT_EQ(image.channels(), smooth.channels());
        EXPECT_EQ(image.depth(), PixelDepth::uint8);
        EXPECT_LE(maximumDifference(imagePixels(image), smooth), 2.0);
    }
}

// Decodes the same four files from six threads and compares with results made beforehand on one
// thread. State shared between decodes would show up as differing pixels.
TEST(ConcurrentDecoding, GivesTheSameImagesAsOneAtATime)
{
    TemporaryDirectory folder;
    // The files mix formats, orientations and depths, so different decoders and turning steps
    // overlap in time.
    files::writeJpeg(folder / "a.jpg", files::patternImage(200, 120, CV_8UC3), {.orientation = 6});
    files::writeTiff(folder / "b.tif", files::patternImage(300, 200, CV_16UC3), {.compression = 5, .rowsPerStrip = 4});
    files::writePng(folder / "c.png", files::patternImage(90, 60, CV_16UC1), {}, 3);
    std::vector<std::filesystem::path> paths = {folder / "a.jpg", folder / "b.tif", folder / "c.png",
                                                quessel::test::fixturePath("heic/exiv2_stonehenge_300x200.heic")};
    std::vector<cv::Mat> alone;
    for (const auto& path : paths)
        alone.push_back(imagePixels(decodeFullResolution(path)));
    std::vector<std::thread> threads;
    // Atomic because several threads may count at once; the threads only count, and the one
    // expectation is made after they have ended.
    std::atomic<int> mismatches{0};
    for (int thread = 0; thread < 6; ++thread)
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 4; ++round) {
                // Each thread starts one file further on and goes through all four in its four
                // rounds: thread 0 takes 0, 1, 2, 3 and thread 5 takes 1, 2, 3, 0. With six
                // threads, some begin on the same file.
                std::size_t index = static_cast<std::size_t>(thread + round) % paths.size();
                if (maximumDifference(imagePixels(decodeFullResolution(paths[index])), alone[index]) != 0.0)
                    ++mismatches;
            }
        });
    // The threads hold references to paths, alone and mismatches, so they must end before those
    // leave scope and before the count is read.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(TiffDecoding, JpegCompressedYCbCrDecodesAsRgb)
{
    TemporaryDirectory folder;
    cv::Mat smooth(48, 64, CV_8UC3, cv::Scalar(200, 120, 40));
    // 48 rows at 16 per strip make three separately compressed strips. Samples left as YCbCr would
    // fail clearly: the first channel would be the luma, about 135, instead of red at 200.
    files::writeTiff(folder / "jpeg.tif", smooth, {.rowsPerStrip = 16, .jpegYCbCr = true});
    Image image = decodeFullResolution(folder / "jpeg.tif");
    ASSERT_EQ(image.channels(), 3);
    EXPECT_LE(maximumDifference(imagePixels(image), smooth), 4.0);
}

TEST(HeifDecoding, DecodesTheSampleFile)
{
    Image image = decodeFullResolution(quessel::test::fixturePath("heic/exiv2_stonehenge_300x200.heic"));
    EXPECT_EQ(image.width(), 300);
    EXPECT_EQ(image.height(), 200);
    EXPECT_EQ(image.channels(), 3);
    EXPECT_EQ(image.depth(), PixelDepth::uint8);
    cv::Scalar mean = cv::mean(imagePixels(image));
    EXPECT_GT(mean[0] + mean[1] + mean[2], 30.0);  // a photograph, not a blank frame
    // The longest edge becomes 100 and the other follows in proportion: 200 × 100 / 300 = 66.7,
    // rounded to 67.
    Image thumbnail = decodeThumbnail(quessel::test::fixturePath("heic/exiv2_stonehenge_300x200.heic"), 100);
    EXPECT_EQ(thumbnail.width(), 100);
    EXPECT_EQ(thumbnail.height(), 67);
}

// ---- Colour spaces ----

TEST(DecodedColorSpace, UntaggedFilesGetSrgbOrGrayGamma22)
{
    TemporaryDirectory folder;
    files::writePng(folder / "rgb.png", files::patternImage(4, 4, CV_8UC3));
    files::writeTiff(folder / "gray.tif", files::patternImage(4, 4, CV_16UC1));
    files::writeJpeg(folder / "gray.jpg", files::patternImage(8, 8, CV_8UC1));
    // Without a profile the fallback depends on the channels, not on the format: the gray TIFF and
    // the gray JPEG get the same space, although their depths differ.
    EXPECT_EQ(decodeFullResolution(folder / "rgb.png").colorSpace(), ColorSpace::sRGB());
    EXPECT_EQ(decodeFullResolution(folder / "gray.tif").colorSpace(), ColorSpace::named(NamedColorSpace::grayGamma22));
    EXPECT_EQ(decodeFullResolution(folder / "gray.jpg").colorSpace(), ColorSpace::named(NamedColorSpace::grayGamma22));
}

TEST(DecodedColorSpace, TheEmbeddedProfileTagsTheImage)
{
    TemporaryDirectory folder;
    auto p3 = files::displayP3Profile();
    auto gray = files::grayGamma22Profile();
    files::writeJpeg(folder / "p3.jpg", files::patternImage(16, 8, CV_8UC3), {.iccProfile = p3});
    files::writePng(folder / "p3.png", files::patternImage(4, 4, CV_16UC3), p3);
    files::writeTiff(folder / "p3.tif", files::patternImage(4, 4, CV_16UC3), {.iccProfile = p3});
    files::writeTiff(folder / "gray.tif", files::patternImage(4, 4, CV_16UC1), {.iccProfile = gray});
    // The profile must come back byte for byte from each of the three formats, and the description
    // must be the one held in the profile.
    for (const char* name : {"p3.jpg", "p3.png", "p3.tif"}) {
        Image image = decodeFullResolution(folder / name);
        // A null profile has to stop the test here, because the next check dereferences the
        // pointer.
        ASSERT_NE(image.colorSpace().iccProfile(), nullptr) << name;
        EXPECT_EQ(*image.colorSpace().iccProfile(), p3) << name;
        EXPECT_EQ(image.colorSpace().description(), "Test Display P3") << name;
    }
    ASSERT_NE(decodeFullResolution(folder / "gray.tif").colorSpace().iccProfile(), nullptr);
    EXPECT_EQ(*decodeFullResolution(folder / "gray.tif").colorSpace().iccProfile(), gray);
}

// Two kinds of misfit: a valid RGB profile on one-channel pixels, and 300 bytes that are longer
// than an ICC header but are no profile. Neither may fail the decode; the image gets the same
// colour space as an untagged one.
TEST(DecodedColorSpace, AProfileThatDoesNotFitThePixelsIsIgnored)
{
    TemporaryDirectory folder;
    files::writeTiff(folder / "gray.tif", files::patternImage(4, 4, CV_8UC1), {.iccProfile = files::srgbProfile()});
    std::vector<std::uint8_t> garbage(300, 7);
    files::writeTiff(folder / "rgb.tif", files::patternImage(4, 4, CV_8UC3), {.iccProfile = garbage});
    EXPECT_EQ(decodeFullResolution(folder / "gray.tif").colorSpace(), ColorSpace::named(NamedColorSpace::grayGamma22));
    EXPECT_EQ(decodeFullResolution(folder / "rgb.tif").colorSpace(), ColorSpace::sRGB());
}

// ---- Orientation ----

// Stored pixels 1 2 3 / 4 5 6 and their upright pictures, written out by hand from the
// meaning of each EXIF value (where row 0 and column 0 of the stored grid end up).
struct OrientationCase {
    int orientation;
    std::vector<std::vector<std::uint8_t>> upright;
};

// Orientations 5 to 8 exchange the sides, so three columns by two rows become two by three. For 6,
// the first upright row is the stored first column read from the bottom up: 4, 1.
const std::vector<OrientationCase> orientationCases = {
    {1, {{1, 2, 3}, {4, 5, 6}}},
    {2, {{3, 2, 1}, {6, 5, 4}}},
    {3, {{6, 5, 4}, {3, 2, 1}}},
    {4, {{4, 5, 6}, {1, 2, 3}}},
    {5, {{1, 4}, {2, 5}, {3, 6}}},
    {6, {{4, 1}, {5, 2}, {6, 3}}},
    {7, {{6, 3}, {5, 2}, {4, 1}}},
    {8, {{3, 6}, {2, 5}, {1, 4}}},
};

// Needs at least one row, as the width comes from the first, and the other rows must be no shorter
// than that.
cv::Mat matrixOf(const std::vector<std::vector<std::uint8_t>>& rows)
{
    cv::Mat m(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), CV_8UC1);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<std::uint8_t>(y, x) = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    return m;
}

// A frame of many bands of rows turned upright: each upright pixel is the stored one that the
// orientation's meaning names (as in the table above, for any size).
TEST(Orientation, TurnsAFrameOfManyBandsUpright)
{
    // Random four-channel pixels make it very unlikely that a pixel fetched from the wrong place
    // goes unnoticed. Neither side is a multiple of 4, so work split into bands of 4, 8, 16 and so
    // on leaves a short last band.
    cv::Mat stored(150, 517, CV_16UC4);
    cv::randu(stored, 0, 65535);
    const int h = stored.rows, w = stored.cols;
    // Starts at 2 because orientation 1 leaves the pixels where they are.
    for (int orientation = 2; orientation <= 8; ++orientation) {
        const cv::Mat upright = uprightPixels(stored, orientation);
        // cv::Size takes width first, so exchanged sides read as (h, w): 150 wide and 517 high.
        ASSERT_EQ(upright.size(), orientationSwapsSides(orientation) ? cv::Size(h, w) : cv::Size(w, h));
        int mismatches = 0;
        for (int y = 0; y < upright.rows; ++y)
            for (int x = 0; x < upright.cols; ++x) {
                // Indexed by orientation; slot 0 is only a filler. Each entry is the stored
                // (column, row) that belongs at upright (x, y). For 6, upright (0, 0) takes {0, h
                // - 1 - 0} = (0, 149), the stored bottom-left pixel, as in the table.
                const cv::Point at[] = {{},          {x, y},         {w - 1 - x, y},         {w - 1 - x, h - 1 - y},
                                        {x, h - 1 - y}, {y, x}, {y, h - 1 - x}, {w - 1 - y, h - 1 - x}, {w - 1 - y, x}};
                // The && counts only real mismatches, and just the first three per orientation are
                // printed, so a wrong turn does not print a line for each of 77550 pixels. The
                // full count is checked below.
                if (upright.at<cv::Vec4w>(y, x) != stored.at<cv::Vec4w>(at[orientation]) && ++mismatches <= 3)
                    ADD_FAILURE() << "orientation " << orientation << ": upright row " << y << " column " << x;
            }
        EXPECT_EQ(mismatches, 0) << "orientation " << orientation;
    }
}

TEST(Orientation, EveryTiffOrientationDecodesUpright)
{
    TemporaryDirectory folder;
    cv::Mat stored = matrixOf({{1, 2, 3}, {4, 5, 6}});
    for (const auto& row : orientationCases) {
        auto path = folder / ("o" + std::to_string(row.orientation) + ".tif");
        files::writeTiff(path, stored, {.orientation = row.orientation});
        cv::Mat decoded = imagePixels(decodeFullResolution(path));
        EXPECT_EQ(maximumDifference(decoded, matrixOf(row.upright)), 0.0) << "orientation " << row.orientation;
        // Ties orientationSwapsSides to what the decoder did: the two-row picture has three rows
        // only after its sides were exchanged.
        EXPECT_EQ(orientationSwapsSides(row.orientation), decoded.rows == 3) << "orientation " << row.orientation;
    }
}

TEST(Orientation, APortraitJpegTaggedSixDecodesTurnedWithItsSidesExchanged)
{
    TemporaryDirectory folder;
    cv::Mat stored = files::patternImage(64, 32, CV_8UC3);
    files::writeJpeg(folder / "plain.jpg", stored);
    files::writeJpeg(folder / "turned.jpg", stored, {.orientation = 6});
    // JPEG does not keep exact samples, so the turned picture is compared with a decode of the
    // same picture without a tag. That allows equality instead of a tolerance.
    cv::Mat plain = imagePixels(decodeFullResolution(folder / "plain.jpg"));
    Image turned = decodeFullResolution(folder / "turned.jpg");
    EXPECT_EQ(readExifOrientation(folder / "turned.jpg"), 6);
    ASSERT_EQ(turned.width(), 32);
    ASSERT_EQ(turned.height(), 64);
    // The stored top-left pixel is now at the top right; the stored bottom-left at the top left.
    EXPECT_EQ(imagePixels(turned).at<cv::Vec3b>(0, 31), plain.at<cv::Vec3b>(0, 0));
    EXPECT_EQ(imagePixels(turned).at<cv::Vec3b>(0, 0), plain.at<cv::Vec3b>(31, 0));
    // The stored bottom-right pixel ends at the bottom left, which checks the far end of the turn
    // as well.
    EXPECT_EQ(imagePixels(turned).at<cv::Vec3b>(63, 0), plain.at<cv::Vec3b>(31, 63));
}

TEST(Orientation, JpegPngAndTiffAllHonourTheirOrientationTag)
{
    TemporaryDirectory folder;
    cv::Mat stored = files::patternImage(40, 24, CV_8UC3);
    files::writeJpeg(folder / "a.jpg", stored, {.orientation = 8});
    files::writePng(folder / "a.png", stored, {}, 8);
    files::writeTiff(folder / "a.tif", stored, {.orientation = 8});
    for (const char* name : {"a.jpg", "a.png", "a.tif"}) {
        Image image = decodeFullResolution(folder / name);
        ASSERT_EQ(image.width(), 24) << name;
        ASSERT_EQ(image.height(), 40) << name;
        // Orientation 8: the stored top-right pixel is shown at the top left.
        cv::Vec3d expected(stored.at<cv::Vec3b>(0, 39));
        // The bound leaves room for JPEG loss; PNG and TIFF go through the same check.
        EXPECT_LE(cv::norm(cv::Vec3d(imagePixels(image).at<cv::Vec3b>(0, 0)) - expected), 12.0) << name;
        // The limit applies to the upright picture of 24 by 40: 40 shrinks to 20 and 24 to 12.
        // Limiting the stored width works out the same, but the sides have to come back exchanged.
        Image thumbnail = decodeThumbnail(folder / name, 20);
        EXPECT_EQ(thumbnail.width(), 12) << name;
        EXPECT_EQ(thumbnail.height(), 20) << name;
    }
}

TEST(Orientation, OutOfRangeOrMissingTagsLeaveThePixelsAsStored)
{
    TemporaryDirectory folder;
    cv::Mat stored = files::patternImage(6, 4, CV_8UC1);
    files::writeJpeg(folder / "none.jpg", stored);
    // Valid values run from 1 to 8, so 9 must read as 1, and the width must stay 6 rather than
    // become 4.
    files::writeJpeg(folder / "nine.jpg", stored, {.orientation = 9});
    EXPECT_EQ(readExifOrientation(folder / "none.jpg"), 1);
    EXPECT_EQ(readExifOrientation(folder / "nine.jpg"), 1);
    EXPECT_EQ(decodeFullResolution(folder / "nine.jpg").width(), 6);
    // Reading the orientation of a file that does not exist gives 1 instead of throwing; the
    // decode itself reports the missing file.
    EXPECT_EQ(readExifOrientation(folder / "missing.jpg"), 1);
}

// ---- Thumbnails ----

TEST(ThumbnailSize, ShrinksTheLongestEdgeAndNeverEnlarges)
{
    struct Row {
        int width, height, maximum;
        ThumbnailSize expected;
    };
    // The shorter side is rounded to nearest: 4000 × 1000 / 6000 = 666.7 gives 667, and 256 × 256
    // / 257 = 255.004 gives 255. It never drops below 1: 8 × 100 / 12000 is 0.07, yet the height
    // is 1. Pictures already within the maximum keep their size.
    for (const Row& row : std::vector<Row>{
             {6000, 4000, 1000, {1000, 667}},
             {4000, 6000, 1000, {667, 1000}},
             {800, 600, 800, {800, 600}},
             {300, 200, 1000, {300, 200}},
             {12000, 8, 100, {100, 1}},
             {257, 256, 256, {256, 255}},
         })
        EXPECT_EQ(thumbnailSize(row.width, row.height, row.maximum), row.expected)
            << row.width << "x" << row.height << " to " << row.maximum;
}

TEST(Thumbnails, AreDecodedUprightAtTheRequestedSize)
{
    TemporaryDirectory folder;
    files::writeJpeg(folder / "turned.jpg", files::patternImage(400, 300, CV_8UC3), {.orientation = 6});
    // Strips of 7 rows do not line up with halving: thumbnail row 3 covers stored rows 6 and 7,
    // which lie in different strips. The reduction therefore has to carry over from one strip to
    // the next.
    files::writeTiff(folder / "deep.tif", files::patternImage(500, 100, CV_16UC3), {.compression = 5, .rowsPerStrip = 7});
    // Stored as 400 by 300 and tagged 6, the picture is 300 by 400 upright, so fitting it into 100
    // gives 75 by 100.
    Image turned = decodeThumbnail(folder / "turned.jpg", 100);
    EXPECT_EQ(turned.width(), 75);
    EXPECT_EQ(turned.height(), 100);
    Image deep = decodeThumbnail(folder / "deep.tif", 250);
    EXPECT_EQ(deep.width(), 250);
    EXPECT_EQ(deep.height(), 50);
    EXPECT_EQ(deep.depth(), PixelDepth::uint16);
    // A maximum above the picture's own size must not enlarge it.
    EXPECT_EQ(decodeThumbnail(folder / "deep.tif", 1000).width(), 500);
}

TEST(Thumbnails, AverageFineDetailInsteadOfSamplingIt)
{
    TemporaryDirectory folder;
    cv::Mat checkerboard(64, 64, CV_8UC1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checkerboard.at<std::uint8_t>(y, x) = (x + y) % 2 ? 255 : 0;
    files::writePng(folder / "fine.png", checkerboard);
    cv::Mat small = imagePixels(decodeThumbnail(folder / "fine.png", 16));
    double low, high;
    cv::minMaxLoc(small, &low, &high);
    // Each thumbnail pixel covers 4 by 4 stored ones, eight at 255 and eight at 0, which average
    // 127.5. Picking single pixels would give 0 or 255 instead.
    EXPECT_GE(low, 126.0);
    EXPECT_LE(high, 129.0);
}

TEST(Thumbnails, TransparentPixelsDoNotBleedTheirColour)
{
    TemporaryDirectory folder;
    cv::Mat pixels(2, 2, CV_8UC4);
    pixels.at<cv::Vec4b>(0, 0) = {255, 0, 0, 0};  // invisible red
    pixels.at<cv::Vec4b>(0, 1) = {0, 200, 0, 255};
    pixels.at<cv::Vec4b>(1, 0) = {255, 0, 0, 0};
    pixels.at<cv::Vec4b>(1, 1) = {0, 200, 0, 255};
    files::writePng(folder / "alpha.png", pixels);
    Image small = decodeThumbnail(folder / "alpha.png", 1);
    ASSERT_EQ(small.width(), 1);
    EXPECT_EQ(small.alphaMode(), AlphaMode::straight);
    // Colours are weighted by alpha: the two green pixels alone decide the colour, (200 × 255 +
    // 200 × 255) / 510 = 200, and alpha averages (0 + 255 + 0 + 255) / 4 = 127.5, rounded to 128.
    // A plain average would give red 128 and green 100.
    EXPECT_EQ(imagePixels(small).at<cv::Vec4b>(0, 0), (cv::Vec4b{0, 200, 0, 128}));
}

TEST(Thumbnails, OfAJpegUseTheWholePictureEvenWhenScaledWhileDecoding)
{
    TemporaryDirectory folder;
    cv::Mat picture(800, 1200, CV_8UC3, cv::Scalar(30, 90, 160));
    // The left half keeps the first colour and the right half turns light gray, so a thumbnail
    // made from only part of the width would show the wrong colour on one side.
    cv::rectangle(picture, cv::Rect(600, 0, 600, 800), cv::Scalar(220, 220, 220), cv::FILLED);
    files::writeJpeg(folder / "big.jpg", picture);
    cv::Mat small = imagePixels(decodeThumbnail(folder / "big.jpg", 120));
    ASSERT_EQ(small.size(), cv::Size(120, 80));
    // Columns 20 and 100 correspond to stored columns near 200 and 1000, far from the edge at 600,
    // where blending and JPEG ringing would disturb the colour.
    EXPECT_LE(cv::norm(cv::Vec3d(small.at<cv::Vec3b>(40, 20)) - cv::Vec3d(30, 90, 160)), 4.0);
    EXPECT_LE(cv::norm(cv::Vec3d(small.at<cv::Vec3b>(40, 100)) - cv::Vec3d(220, 220, 220)), 4.0);
}

// ---- Failures ----

TEST(DecodeFailures, UseTheLoadersSentences)
{
    TemporaryDirectory folder;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is decoded. The next line creates a file of zero bytes the same way.
    std::ofstream(folder / "text.jpg") << "this is not a picture";
    std::ofstream(folder / "empty.png");
    files::writePng(folder / "whole.png", files::patternImage(64, 64, CV_8UC3));
    {
        std::ifstream in(folder / "whole.png", std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(folder / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    // "Cannot read" stands for a file that cannot be opened or read, "Cannot decode" for one whose
    // contents are unusable. Both name the file without its folder.
    EXPECT_EQ(imageDecodeError([&] { decodeFullResolution(folder / "missing.tif"); }), "Cannot read missing.tif");
    EXPECT_EQ(imageDecodeError([&] { decodeThumbnail(folder / "missing.tif", 100); }), "Cannot read missing.tif");
    EXPECT_EQ(imageDecodeError([&] { decodeFullResolution(folder / "text.jpg"); }), "Cannot decode text.jpg");
    EXPECT_EQ(imageDecodeError([&] { decodeThumbnail(folder / "text.jpg", 64); }), "Cannot decode text.jpg");
    EXPECT_EQ(imageDecodeError([&] { decodeFullResolution(folder / "empty.png"); }), "Cannot decode empty.png");
    // Half a PNG must fail as a whole rather than return the rows that could still be decoded.
    EXPECT_EQ(imageDecodeError([&] { decodeFullResolution(folder / "cut.png"); }), "Cannot decode cut.png");
}

TEST(DecodeFailures, AFolderNamedLikeAnImageCannotBeRead)
{
    TemporaryDirectory folder;
    // On POSIX systems a directory can be opened for reading and fails only when it is read, so a
    // successful open does not prove that there is a file.
    std::filesystem::create_directory(folder / "x.tif");
    EXPECT_EQ(imageDecodeError([&] { decodeFullResolution(folder / "x.tif"); }), "Cannot read x.tif");
    EXPECT_EQ(imageDecodeError([&] { decodeThumbnail(folder / "x.tif", 64); }), "Cannot read x.tif");
}

TEST(TiffDecoding, OtherLayoutsAreConvertedToRgb)
{
    // CMYK: no ink is white, full black ink is black.
    TemporaryDirectory folder;
    TIFF* tiff = TIFFOpen((folder / "cmyk.tif").c_str(), "w");
    // TIFFSetField is variadic and converts nothing: width and length are fetched as 32-bit
    // unsigned values, hence the u suffix, while the 16-bit tags below are passed as int.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    // libtiff needs the planar configuration set before the first scanline is written.
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Two pixels of four inks each: the first has none, the second only black at 255.
    std::uint8_t row[8] = {0, 0, 0, 0, 0, 0, 0, 255};
    TIFFWriteScanline(tiff, row, 0, 0);
    // Closing writes the directory that makes the file readable, so it has to come before the
    // decode.
    TIFFClose(tiff);
    Image image = decodeFullResolution(folder / "cmyk.tif");
    ASSERT_EQ(image.channels(), 3);
    EXPECT_EQ(imagePixels(image).at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(imagePixels(image).at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(image.colorSpace(), ColorSpace::sRGB());
}

TEST(DecodeLimits, RefuseAbsurdSizesBeforeAllocating)
{
    struct Row {
        // 64-bit sides, so products such as 200000 × 200000 = 4e10 can be formed without overflow.
        std::int64_t width, height;
        int channels, bytes;
        bool allowed;
    };
    // Two limits apply: neither side may exceed 262144, and the whole buffer must stay within 4
    // GiB. Bytes per sample count too: 30000 × 30000 with four channels is 3.6e9 at one byte and
    // would fit, but 7.2e9 at two. Zero and negative sides are refused as well.
    for (const Row& row : std::vector<Row>{
             {6000, 4000, 4, 2, true},
             {1, 1, 1, 1, true},
             {0, 10, 3, 1, false},
             {10, -1, 3, 1, false},
             {262144, 1, 1, 1, true},
             {262145, 1, 1, 1, false},
             {40000, 25000, 4, 1, true},    // 4.0e9 bytes, just inside 4 GiB
             {40000, 30000, 4, 1, false},   // 4.8e9 bytes
             {30000, 30000, 4, 2, false},   // 7.2e9 bytes
             {200000, 200000, 1, 1, false}, // 40 gigapixels
         }) {
        bool allowed = true;
        try {
            requireSaneDecodeSize(row.width, row.height, row.channels, row.bytes);
        } catch (const RasterDecodeError& error) {
            allowed = false;
            // An oversized picture is reported as a corrupt file, not as an unreadable one.
            EXPECT_EQ(error.kind(), RasterDecodeError::Kind::corrupt);
        }
        EXPECT_EQ(allowed, row.allowed) << row.width << "x" << row.height << "x" << row.channels << "x" << row.bytes;
    }
}

// Overwrites bytes of a file in place.
void patch(const std::filesystem::path& path, std::size_t offset, const std::vector<std::uint8_t>& bytes)
{
    // Opening for input and output together keeps the existing contents; output alone would
    // truncate the file to nothing.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The CRC-32 that PNG uses, computed bit by bit with the reflected polynomial. The forged headers
// need it, because a wrong checksum would get the file refused before its size is looked at.
std::uint32_t crc32(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(DecodeLimits, HeadersAskingForHugeImagesFailAsDecodeErrors)
{
    TemporaryDirectory folder;
    // PNG: IHDR of 200000 × 200000 RGB (valid CRC, so only the size is wrong).
    files::writePng(folder / "huge.png", files::patternImage(8, 8, CV_8UC3));
    // Chunk type and data together, since the CRC covers both but not the length. The bytes 0, 3,
    // 0x0D, 0x40 are 200000 in big-endian order, and 8, 2 means 8-bit RGB.
    std::vector<std::uint8_t> ihdr = {'I', 'H', 'D', 'R', 0, 3, 0x0D, 0x40, 0, 3, 0x0D, 0x40, 8, 2, 0, 0, 0};
    std::uint32_t crc = crc32(ihdr);
    // The signature takes 8 bytes and the chunk length 4, so the type starts at 12. These 17 bytes
    // end at 29, where the CRC follows, highest byte first.
    patch(folder / "huge.png", 12, ihdr);
    patch(folder / "huge.png", 29, {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
    // JPEG: the frame header says 65000 × 65000 (12.7 GB of RGB).
    files::writeJpeg(folder / "huge.jpg", files::patternImage(16, 16, CV_8UC3));
    {
        std::ifstream in(folder / "huge.jpg", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::size_t sof = bytes.find("\xFF\xC0");
        // Without this check a marker that was not found would make sof + 5 wrap round to a small
        // offset.
        ASSERT_NE(sof, std::string::npos);
        // After the marker come two length bytes and one precision byte, so height and width start
        // at offset 5. 0xFDE8 is 65000.
        patch(folder / "huge.jpg", sof + 5, {0xFD, 0xE8, 0xFD, 0xE8});
    }
    // TIFF: a strip 300000 pixels wide, beyond the widest side the loader accepts.
    files::writeTiff(folder / "huge.tif", files::patternImage(300000, 1, CV_8UC1));
    for (const char* name : {"huge.png", "huge.jpg", "huge.tif"}) {
        EXPECT_EQ(imageDecodeError([&] { decodeFullResolution(folder / name); }), std::string("Cannot decode ") + name);
        EXPECT_EQ(imageDecodeError([&] { decodeThumbnail(folder / name, 256); }), std::string("Cannot decode ") + name);
    }
}

// A header may claim a picture (or a PNG chunk) within the loader's limits that its data cannot
// hold: the decoders compare the claim with the file's size (Deflate's and Huffman coding's best
// case) before anything is sized by it.
TEST(DecodeLimits, ClaimsTheDataCannotHoldAreRefusedBeforeAllocating)
{
    TemporaryDirectory folder;
    files::writePng(folder / "long.png", files::patternImage(8, 8, CV_8UC3));
    // 20000 × 20000 × 3 is 1.2e9 bytes, inside the 4 GiB limit, so the size check alone lets it
    // pass. Deflate shrinks data at most about 1032 times, so such a picture needs over a
    // megabyte, far more than this file holds.
    std::vector<std::uint8_t> ihdr = {'I', 'H', 'D', 'R', 0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 2, 0, 0, 0};  // 20000²
    std::uint32_t crc = crc32(ihdr);
    patch(folder / "long.png", 12, ihdr);
    patch(folder / "long.png", 29, {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
    files::writeJpeg(folder / "long.jpg", files::patternImage(16, 16, CV_8UC3));
    {
        std::ifstream in(folder / "long.jpg", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // 20000 by 20000 is 6.25 million blocks of 8 by 8 for one full-size component, and Huffman
        // coding needs at least two bits for each, about 1.5 MB in all.
        patch(folder / "long.jpg", bytes.find("\xFF\xC0") + 5, {0x4E, 0x20, 0x4E, 0x20});  // 20000²
    }
    // Calls the decoder directly, because the loader's "Cannot decode" message would not show
    // which check refused the file.
    EXPECT_EQ(files::decoderRefusal([&] { decodePng(folder / "long.png"); }), "PNG data too short for its size");
    // A text chunk claiming 1.4 GB: libpng would allocate and clear it whole before reading it.
    EXPECT_EQ(files::decoderRefusal([&] { decodePng(files::fixturePath("hostile/png-ztxt-claiming-1.4GB-158B.png")); }),
              "PNG data too short for its size");
    EXPECT_EQ(files::decoderRefusal([&] { decodeJpeg(folder / "long.jpg"); }), "JPEG data too short for its size");
    // Asking for a small picture must not bypass the check, even though the result itself would
    // need little memory.
    EXPECT_EQ(files::decoderRefusal([&] { decodeJpeg(folder / "long.jpg", 256); }), "JPEG data too short for its size");
    EXPECT_EQ(files::decoderRefusal([&] { decodeJpeg(files::fixturePath("hostile/jpeg-header-30000x30000.jpg")); }),
              "JPEG data too short for its size");
}

}  // namespace
}  // namespace brisane
