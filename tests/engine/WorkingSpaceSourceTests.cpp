/*
 * Checks how bitmaps are read into the linear working space and written back out. Synthetic
 * bitmaps that cover many sample codes go through workingSpaceImage and are compared with a slower
 * or independent route: general colour matching, the per-pixel transform of float samples, or the
 * original codes after a round trip through bitmapInColorSpace. Named spaces are checked first,
 * then ICC profiles built in memory with Little CMS, so the tests need no profile files.
 * Differences are judged by the largest one found, so a single bad sample fails a test.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "Brisane/engine/WorkingSpaceSource.h"
#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {
namespace {

// Renders both images over the extent of the first and returns the largest absolute difference
// over the four channels of every pixel. The second image therefore has to cover the same extent
// for the result to mean anything.
float largestDifference(const RenderImage& a, const RenderImage& b)
{
    const PixelBuffer pa = render(a, a.extent());
    const PixelBuffer pb = render(b, a.extent());
    float largest = 0;
    for (int y = a.extent().y; y < a.extent().maxY(); ++y)
        for (int i = 0; i < 4 * a.extent().width; ++i)
            largest = std::max(largest, std::fabs(pa.row(y)[i] - pb.row(y)[i]));
    return largest;
}

// Sample values spread over the whole range of the depth; alpha 0 on the top row, opaque on
// the next, ramping across the others.
Image rampBitmap(int depth, int channels, ColorSpace space, AlphaMode alpha)
{
    // A depth other than CV_8U is treated as 16-bit unsigned, here and in the writes below.
    const int maximum = depth == CV_8U ? 255 : 65535;
    cv::Mat mat(16, 32, CV_MAKETYPE(depth, channels));
    for (int y = 0; y < mat.rows; ++y)
        for (int x = 0; x < mat.cols; ++x)
            for (int c = 0; c < channels; ++c) {
                // The factors scatter the values, and the modulo wraps them into the depth's
                // range. Column 1 of the top row gives 37 × 97 = 3589 in its first channel, stored
                // as is in 16 bits and as 3589 % 256 = 5 in 8 bits.
                int value = ((x * 37 + y * 11 + c * 101) * 97) % (maximum + 1);
                const bool isAlpha = alpha != AlphaMode::none && c == channels - 1;
                if (isAlpha)
                    value = y == 0 ? 0 : y == 1 ? maximum : (x * maximum) / 31;
                if (depth == CV_8U)
                    mat.ptr<std::uint8_t>(y)[x * channels + c] = std::uint8_t(value);
                else
                    mat.ptr<std::uint16_t>(y)[x * channels + c] = std::uint16_t(value);
            }
    // A premultiplied bitmap never holds colour above its alpha.
    if (alpha == AlphaMode::premultiplied)
        for (int y = 0; y < mat.rows; ++y)
            for (int x = 0; x < mat.cols; ++x)
                for (int c = 0; c < channels - 1; ++c) {
                    // Runs after all channels are filled, because alpha is the last one and has to
                    // be known first. On the top row, where alpha is 0, this sets the colour to 0
                    // as well.
                    if (depth == CV_8U) {
                        auto* p = mat.ptr<std::uint8_t>(y) + x * channels;
                        p[c] = std::min(p[c], p[channels - 1]);
                    } else {
                        auto* p = mat.ptr<std::uint16_t>(y) + x * channels;
                        p[c] = std::min(p[c], p[channels - 1]);
                    }
                }
    return makeImage(mat, std::move(space), alpha);
}

TEST(WorkingSpaceSource, tableReadingMatchesColourMatching)
{
    struct Row {
        const char* name;
        int depth;
        int channels;
        NamedColorSpace space;
        AlphaMode alpha;
    };
    // The rows mix both depths, one to four channels and all three alpha modes. The last one is a
    // single-channel bitmap tagged with an RGB space, so the channel count and the space do not
    // have to agree.
    const Row rows[] = {
        {"8-bit sRGB", CV_8U, 3, NamedColorSpace::sRGB, AlphaMode::none},
        {"16-bit sRGB", CV_16U, 3, NamedColorSpace::sRGB, AlphaMode::none},
        {"16-bit Display P3, premultiplied alpha", CV_16U, 4, NamedColorSpace::displayP3, AlphaMode::premultiplied},
        {"8-bit sRGB, straight alpha", CV_8U, 4, NamedColorSpace::sRGB, AlphaMode::straight},
        {"16-bit linear Display P3", CV_16U, 3, NamedColorSpace::linearDisplayP3, AlphaMode::none},
        {"8-bit grey gamma 2.2", CV_8U, 1, NamedColorSpace::grayGamma22, AlphaMode::none},
        {"16-bit linear grey with alpha", CV_16U, 2, NamedColorSpace::linearGray, AlphaMode::premultiplied},
        {"8-bit sRGB grey", CV_8U, 1, NamedColorSpace::sRGB, AlphaMode::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Image bitmap = rampBitmap(row.depth, row.channels, ColorSpace::named(row.space), row.alpha);
        // The reference takes the bitmap's samples unconverted and matches them with the general
        // filter, the route that workingSpaceImage has to agree with.
        const RenderImage matched = colorMatchedToWorkingSpace(imageFromBitmap(bitmap), row.space);
        EXPECT_LT(largestDifference(workingSpaceImage(bitmap), matched), 2e-4f);
    }
}

// Adobe RGB (1998)-like primaries with a 2.2 gamma: an ICC profile that is none of the named spaces.
std::vector<std::uint8_t> wideGamutProfile()
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve serves all three channels. The profile keeps its own copy, so the curve can be
    // freed as soon as the profile exists.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // Called with a null buffer, this only reports the size needed. The second call then fills a
    // vector of exactly that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TEST(WorkingSpaceSource, embeddedProfileIsMatchedIntoTheWorkingSpaceAndBack)
{
    const ColorSpace wide = ColorSpace::fromICCProfile(wideGamutProfile());
    // The profile must not be recognised as a named space, or the test would take the named route
    // and say nothing about embedded profiles.
    ASSERT_FALSE(wide.name());
    cv::Mat mat(1, 2, CV_16UC3);
    // One mid grey and one fully saturated red: the grey checks the tone curve and the neutral
    // axis, the red checks the primaries.
    mat.at<cv::Vec3w>(0, 0) = {32768, 32768, 32768};
    mat.at<cv::Vec3w>(0, 1) = {65535, 0, 0};
    const Image bitmap = makeImage(mat, wide);
    // Float samples take the pixel-by-pixel transform, integers the sampled curves and matrix.
    cv::Mat floats;
    // Dividing by 65535 gives the float bitmap the same values as the 16-bit one, so the two
    // routes can be compared directly.
    mat.convertTo(floats, CV_32F, 1.0 / 65535.0);
    const RenderImage byTransform = workingSpaceImage(makeImage(floats, wide));

    const RenderImage working = workingSpaceImage(bitmap);
    EXPECT_LT(largestDifference(working, byTransform), 1e-3f);
    const PixelBuffer pixels = render(working, working.extent());
    // Grey stays grey: 0.5^2.2.
    EXPECT_NEAR(pixels.pixel(0, 0)[0], 0.2176f, 2e-3f);
    EXPECT_NEAR(pixels.pixel(0, 0)[1], 0.2176f, 2e-3f);
    EXPECT_NEAR(pixels.pixel(0, 0)[2], 0.2176f, 2e-3f);
    // The wide red lies outside sRGB: more than 1 in red, about 0 in green and blue.
    EXPECT_NEAR(pixels.pixel(1, 0)[0], 1.398f, 0.01f);
    EXPECT_NEAR(pixels.pixel(1, 0)[1], 0.0f, 0.01f);
    EXPECT_NEAR(pixels.pixel(1, 0)[2], 0.0f, 0.02f);

    // The way back has to use the red above 1 and not a clipped one: cut at 1, it would no longer
    // land on the code 65535.
    const Image back = bitmapInColorSpace(RenderContext(), working, working.extent(), PixelDepth::uint16, wide);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.colorSpace(), wide);
    const cv::Vec4w grey = imagePixels(back).at<cv::Vec4w>(0, 0);
    const cv::Vec4w red = imagePixels(back).at<cv::Vec4w>(0, 1);
    // The tolerance of 40 codes is about 0.06 percent of the 16-bit range.
    EXPECT_NEAR(grey[0], 32768, 40);
    EXPECT_NEAR(grey[2], 32768, 40);
    EXPECT_NEAR(red[0], 65535, 40);
    EXPECT_NEAR(red[1], 0, 40);
    // The source has no alpha, but the written bitmap has four channels, so its alpha must be
    // fully opaque.
    EXPECT_EQ(red[3], 65535);
}

// Builds a one-channel profile with a D50 white and a pure power curve, saved in the same two
// calls as the RGB profile.
std::vector<std::uint8_t> grayProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Every 16-bit code through the working space and back into the profile lands within a few
// codes of itself, darks included.
TEST(WorkingSpaceSource, profileRoundTripsKeepEveryCode)
{
    struct Row {
        const char* name;
        ColorSpace space;
        int channels;
    };
    const Row rows[] = {
        {"wide gamut RGB", ColorSpace::fromICCProfile(wideGamutProfile()), 3},
        {"grey gamma 1.8", ColorSpace::fromICCProfile(grayProfile(1.8)), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 256 × 256 pixels are exactly 65536, so y × 256 + x gives each code once. The offset of
        // 7919 per channel, wrapped by the modulo, keeps that true for every channel while making
        // the colours non-neutral: the first RGB pixel is 0, 7919, 15838.
        cv::Mat mat(256, 256, CV_16UC(row.channels));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < row.channels; ++c)
                    mat.ptr<std::uint16_t>(y)[x * row.channels + c] = std::uint16_t((y * 256 + x + c * 7919) % 65536);
        const Image bitmap = makeImage(mat, row.space);
        const RenderImage working = workingSpaceImage(bitmap);
        const Image back = bitmapInColorSpace(RenderContext(), working, working.extent(), PixelDepth::uint16, row.space);
        ASSERT_FALSE(back.isNull());
        int largest = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 3; ++c) {
                    // A grey source has one sample per pixel, and all three colour channels of the
                    // result are compared with it. The strides differ: the source steps by its own
                    // channel count, the copy by four.
                    const int original = mat.ptr<std::uint16_t>(y)[x * row.channels + (row.channels == 1 ? 0 : c)];
                    const int copy = imagePixels(back).ptr<std::uint16_t>(y)[x * 4 + c];
                    largest = std::max(largest, std::abs(original - copy));
                }
        // 16 codes are about 0.00024 of the full range. The bound holds for the darkest codes too,
        // where a power curve is at its flattest and small errors in linear light grow most on the
        // way back.
        EXPECT_LE(largest, 16);
    }
}

}  // namespace
}  // namespace brisane
