/*
 * Checks how DenoisePass mixes a processed image back into its original: the arithmetic of the
 * three blend modes, the failures, the band size, the formats read and the queue the work runs on.
 * Small images are built from cv::Mat pixels, go through DenoisePass::blended and come back
 * through imagePixels as 16-bit RGBA, to be compared with exact numbers or with a property such as
 * an unchanged luminance. The tests share the process-wide blend queue, so the one that holds it
 * busy has to release it before another blend can finish.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/retouch/DenoisePass.h"
#include "retouch/RetouchTestSupport.h"

using brisane::AlphaMode;
using brisane::ColorSpace;
using brisane::DenoisePass;
using brisane::Image;
using BlendMode = DenoisePass::BlendMode;

namespace {

// One row of opaque 16-bit pixels.
Image pixelsOf(const std::vector<cv::Vec3w>& colours, std::uint16_t alpha = 65535)
{
    // One row with a column per colour, so a pixel's x in the tests is its index in the list.
    cv::Mat mat(1, int(colours.size()), CV_16UC4);
    for (std::size_t i = 0; i < colours.size(); ++i)
        mat.at<cv::Vec4w>(0, int(i)) = cv::Vec4w(colours[i][0], colours[i][1], colours[i][2], alpha);
    return brisane::makeImage(mat, ColorSpace::sRGB(), AlphaMode::premultiplied);
}

// Rec. 709 weights on the samples as stored, without decoding them. They add up to 1, so a grey of
// 20000 has luma 20000.
double luma(const cv::Vec4w& p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

}  // namespace

TEST(ResultBlending, EdgeCases)
{
    // Pixel 1 lies near both ends of the range, so extrapolation clips it; pixel 2 has red at 0
    // and green at 65535; pixel 3 is a grey with room on either side.
    const std::vector<cv::Vec3w> original{{1000, 2000, 3000}, {60000, 30000, 100}, {0, 65535, 32768}, {20000, 20000, 20000}};
    const std::vector<cv::Vec3w> processed{{2000, 1000, 3500}, {65000, 29000, 0}, {100, 60000, 30000}, {24000, 18000, 21000}};
    const cv::Mat o = brisane::imagePixels(pixelsOf(original));
    const cv::Mat p = brisane::imagePixels(pixelsOf(processed));
    enum class Check { equalsOriginal, equalsProcessed, keepsLuminance, keepsColourDifferences, equals };
    struct Row {
        const char* name;
        double amount;
        BlendMode mode;
        Check check;
        std::vector<cv::Vec3w> expected;  // for Check::equals, first two pixels
    };
    // The amount is a percentage that is not held to 0..100. Full mode gives original + amount /
    // 100 · (processed − original), so −50 takes 1000 to 1000 − 0.5 · 1000 = 500 and 100 to 100 +
    // 0.5 · 100 = 150.
    const Row rows[] = {
        {"amount 0, full", 0, BlendMode::full, Check::equalsOriginal, {}},
        {"amount 0, chroma only", 0, BlendMode::chromaOnly, Check::equalsOriginal, {}},
        {"amount 0, luma only", 0, BlendMode::lumaOnly, Check::equalsOriginal, {}},
        {"amount 100, full", 100, BlendMode::full, Check::equalsProcessed, {}},
        {"amount 100, chroma only keeps the luminance", 100, BlendMode::chromaOnly, Check::keepsLuminance, {}},
        {"luma only keeps red − green and green − blue", 100, BlendMode::lumaOnly, Check::keepsColourDifferences, {}},
        {"luma only at half", 50, BlendMode::lumaOnly, Check::keepsColourDifferences, {}},
        // 1000 + 1.5 · 1000 and so on; 60000 + 1.5 · 5000 clips at 65535, 100 − 150 at 0.
        {"above 100 extrapolates and clips", 150, BlendMode::full, Check::equals,
         {{2500, 500, 3750}, {65535, 28500, 0}}},
        {"a negative amount moves away", -50, BlendMode::full, Check::equals, {{500, 2500, 2750}, {57500, 30500, 150}}},
    };
    for (const Row& row : rows) {
        const cv::Mat result = brisane::imagePixels(DenoisePass::blended(pixelsOf(original), pixelsOf(processed), row.amount, row.mode));
        for (int x = 0; x < result.cols; ++x) {
            const cv::Vec4w r = result.at<cv::Vec4w>(0, x), a = o.at<cv::Vec4w>(0, x), b = p.at<cv::Vec4w>(0, x);
            EXPECT_EQ(r[3], a[3]) << row.name << ": alpha is the original's";
            switch (row.check) {
            case Check::equalsOriginal: EXPECT_EQ(r, a) << row.name << " pixel " << x; break;
            case Check::equalsProcessed: EXPECT_EQ(r, b) << row.name << " pixel " << x; break;
            case Check::keepsLuminance:
                // Pixels 2 and 3 stay within the range, so rounding is all that moves the luminance.
                if (x >= 2) {
                    // A rounded sample is off by at most 0.5, and weights that add up to 1 keep
                    // the weighted sum within 0.5 too.
                    EXPECT_NEAR(luma(r), luma(a), 0.5) << row.name << " pixel " << x;
                }
                break;
            case Check::keepsColourDifferences:
                // Luma only moves the three channels by one common step. In pixel 2 a step down
                // clips red at 0 and a step up clips green at 65535, which changes the
                // differences; the grey pixel 3 has room both ways.
                if (x >= 3) {
                    // Two samples rounded by up to 0.5 each put their difference off by up to 1.
                    EXPECT_NEAR(int(r[0]) - int(r[1]), int(a[0]) - int(a[1]), 1) << row.name;
                    EXPECT_NEAR(int(r[1]) - int(r[2]), int(a[1]) - int(a[2]), 1) << row.name;
                    // The processed grey pixel has luma 19492 against 20000, so half the way must
                    // show as well. Without this check a blend that returned the original would
                    // pass.
                    EXPECT_NE(r, a) << row.name << ": the luminance did change";
                }
                break;
            case Check::equals:
                // The expected list holds two pixels, so the index has to stop there.
                if (x < 2) {
                    EXPECT_EQ(cv::Vec3w(r[0], r[1], r[2]), row.expected[std::size_t(x)]) << row.name << " pixel " << x;
                }
                break;
            }
        }
    }
}

TEST(ResultBlending, ChromaOnlyFlagChoosesTheMode)
{
    const Image original = pixelsOf({{20000, 20000, 20000}});
    const Image denoised = pixelsOf({{24000, 18000, 21000}});
    const cv::Mat chroma = brisane::imagePixels(DenoisePass::blended(original, denoised, 100, true));
    const cv::Mat full = brisane::imagePixels(DenoisePass::blended(original, denoised, 100, false));
    EXPECT_EQ(full.at<cv::Vec4w>(0, 0), cv::Vec4w(24000, 18000, 21000, 65535));
    // The full blend of this pixel has luma 19492, far outside the tolerance, so a flag that chose
    // the wrong mode fails here.
    EXPECT_NEAR(luma(chroma.at<cv::Vec4w>(0, 0)), 20000, 0.5);
}

TEST(ResultBlending, ImagesOfDifferentSizesFail)
{
    const Image small = brisane::makeImage(cv::Mat(10, 10, CV_16UC4, cv::Scalar::all(100)), ColorSpace::sRGB(), AlphaMode::premultiplied);
    const Image wider = brisane::makeImage(cv::Mat(10, 11, CV_16UC4, cv::Scalar::all(100)), ColorSpace::sRGB(), AlphaMode::premultiplied);
    const Image taller = brisane::makeImage(cv::Mat(11, 10, CV_16UC4, cv::Scalar::all(100)), ColorSpace::sRGB(), AlphaMode::premultiplied);
    // One column more, one row more and an empty image: each has to end in the same error case and
    // message.
    for (const Image& other : {wider, taller, Image()})
        try {
            DenoisePass::blended(small, other, 50, BlendMode::full);
            ADD_FAILURE();
        } catch (const DenoisePass::PassError& error) {
            EXPECT_EQ(error.errorCase(), DenoisePass::PassError::Case::contextCreationFailed);
            EXPECT_STREQ(error.what(), "Denoise buffers could not be created");
        }
}

TEST(ResultBlending, BandsHoldAboutTwoMillionSamples)
{
    // Rows are 2^21 divided by the argument and rounded down: 2097152 / 4000 = 524.3 gives 524.
    EXPECT_EQ(DenoisePass::blendBandRows(4000), 524);
    EXPECT_EQ(DenoisePass::blendBandRows(6000), 349);
    EXPECT_EQ(DenoisePass::blendBandRows(2), 1'048'576);
    EXPECT_EQ(DenoisePass::blendBandRows(2'097'152), 1);
    // The division gives 0 here; the result is held at 1 so that a band has at least one row.
    EXPECT_EQ(DenoisePass::blendBandRows(2'097'153), 1);
    EXPECT_EQ(DenoisePass::blendBandRows(1), 2'097'152);
    // Zero counts as 1, which keeps the division defined.
    EXPECT_EQ(DenoisePass::blendBandRows(0), 2'097'152);
}

TEST(ResultBlending, OtherFormatsAreReadInTheOriginalsWorkingSpace)
{
    // An 8-bit processed image against a 16-bit original: both read as 16-bit RGBA in Display P3.
    const Image original = brisane::makeImage(cv::Mat(3, 4, CV_16UC3, cv::Scalar(1000, 2000, 3000)), ColorSpace::displayP3());
    const Image processed = brisane::makeImage(cv::Mat(3, 4, CV_8UC3, cv::Scalar(10, 20, 30)), ColorSpace::displayP3());
    const Image result = DenoisePass::blended(original, processed, 100, BlendMode::full);
    EXPECT_EQ(result.colorSpace(), ColorSpace::displayP3());
    // An 8-bit sample widens by 257, so 10 becomes 2570, and the missing alpha is filled in as
    // opaque.
    EXPECT_EQ(brisane::imagePixels(result).at<cv::Vec4w>(2, 3), cv::Vec4w(2570, 5140, 7710, 65535));
}

// The loupe blends a view of a larger bitmap: its rows are read where they are, and the result
// is the blend of the same pixels copied out, alpha included.
TEST(ResultBlending, AViewOfALargerBitmapBlendsAsItsCopy)
{
    const cv::Mat frame = quessel::test::randomPremultiplied(40, 30, 5);
    const cv::Mat processed = quessel::test::randomPremultiplied(17, 11, 6);
    const cv::Mat view = frame(cv::Rect(9, 7, 17, 11));
    // The view's rows lie 40 pixels apart, not 17. With packed rows the test would miss code that
    // ignores the row step.
    ASSERT_FALSE(view.isContinuous());
    const auto imageOf = [](const cv::Mat& pixels) {
        return brisane::makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied);
    };
    for (BlendMode mode : {BlendMode::full, BlendMode::chromaOnly, BlendMode::lumaOnly}) {
        const cv::Mat fromView = brisane::imagePixels(DenoisePass::blended(imageOf(view), imageOf(processed), 60, mode));
        const cv::Mat fromCopy =
            brisane::imagePixels(DenoisePass::blended(imageOf(view.clone()), imageOf(processed), 60, mode));
        EXPECT_EQ(cv::norm(fromView, fromCopy, cv::NORM_INF), 0) << int(mode);
        // A blend that handed the source back would pass the comparison above, so the result must
        // also differ from it.
        EXPECT_NE(cv::norm(fromView, view, cv::NORM_INF), 0) << int(mode) << ": blended";
    }
    EXPECT_EQ(cv::norm(frame(cv::Rect(9, 7, 17, 11)), view, cv::NORM_INF), 0) << "the source is left as it was";
}

TEST(ResultBlending, CancelledBlendReturnsNothing)
{
    brisane::CancellationToken token;
    token.cancel();
    const Image image = pixelsOf({{1, 2, 3}});
    EXPECT_THROW(DenoisePass::blended(image, image, 50, BlendMode::full, token), brisane::CancellationError);
}

TEST(ResultBlending, BlendsRunOneAfterAnotherOnTheProcessWideQueue)
{
    EXPECT_EQ(DenoisePass::blendQueue().label(), "com.orvel.Quessel.denoise.blend");
    EXPECT_EQ(&DenoisePass::blendQueue(), &DenoisePass::blendQueue());
    // While the queue is busy, a blend waits for it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The job keeps its own copy of the shared future and blocks the serial queue until the
    // promise is set.
    DenoisePass::blendQueue().async([released] { released.wait(); });
    const Image image = pixelsOf({{1, 2, 3}});
    auto blend = std::async(std::launch::async, [&] { return DenoisePass::blended(image, image, 50, BlendMode::full); });
    EXPECT_EQ(blend.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Has to come before blend.get(), which would otherwise wait forever behind the blocked job.
    release.set_value();
    EXPECT_EQ(brisane::imagePixels(blend.get()).at<cv::Vec4w>(0, 0), cv::Vec4w(1, 2, 3, 65535));
}
