/*
 * Checks the engine's ways of reading pixels back, two pixel kernels and the white balance
 * helpers, each on inputs small enough to work out by hand. The read-back tests cover the probe
 * for visible content, the 16-bit export and plain bitmap copies, including which error each
 * refusal reports. The kernel tests send single pixels through a filter and compare them with
 * computed colours. The white balance tests check one colour's adjustment and the merging of
 * several patch measurements into one.
 */
#include <gtest/gtest.h>

#include "EngineTestImages.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/EngineReadBack.h"
#include "Brisane/engine/WhiteBalanceHelpers.h"
#include "Brisane/engine/filters/ClippedChannelReconstruction.h"
#include "Brisane/engine/filters/LuminanceCurve.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {
namespace {

using test::onePixel;
using test::renderOne;

// Index 12 is row 2, column 2 of the five by five image. An infinite image counts as visible even
// when its colour is fully transparent, since it has no centre to probe.
TEST(ReadBack, visibleContentIsFoundByTheCentreProbe)
{
    CoreImageConversionEngine engine(true);
    std::vector<Rgba> pixels(25, Rgba{0, 0, 0, 0});
    EXPECT_FALSE(hasVisibleContent(test::imageOf(5, 5, pixels), engine.context()));
    pixels[12] = {1, 1, 1, 1};  // the exact centre of 5 × 5
    EXPECT_TRUE(hasVisibleContent(test::imageOf(5, 5, pixels), engine.context()));
    EXPECT_TRUE(hasVisibleContent(constantColor({0, 0, 0, 0}), engine.context()));  // infinite
}

// The two image arguments play different parts: the first is what gets rendered, and the second is
// what is tested for visible content. A clear second image therefore fails the export although the
// first is opaque, and an infinite first image fails with a different error.
TEST(ReadBack, exportReadBackRunsOnTheRenderQueueAndReportsItsErrors)
{
    CoreImageConversionEngine engine(true);
    RenderImage opaque = test::imageOf(2, 1, {{1, 0, 0, 1}, {0, 0, 1, 1}});
    Image bitmap = readBackExportImage(engine, opaque, opaque);
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.depth(), PixelDepth::uint16);
    // Channel 0 is red, so the bitmap is in RGBA order, and 1.0 maps to the full 16-bit value
    // 65535.
    EXPECT_EQ(imagePixels(bitmap).at<cv::Vec4w>(0, 0), (cv::Vec4w{65535, 0, 0, 65535}));
    RenderImage clear = test::imageOf(2, 1, {{0, 0, 0, 0}, {0, 0, 0, 0}});
    try {
        readBackExportImage(engine, opaque, clear);
        FAIL();
    } catch (const EngineError& error) {
        EXPECT_EQ(error.errorCase(), EngineError::Case::exportRenderFailed);
    }
    try {
        readBackExportImage(engine, constantColor({1, 1, 1, 1}), opaque);
        FAIL();
    } catch (const EngineError& error) {
        EXPECT_EQ(error.errorCase(), EngineError::Case::renderFailed);
    }
    // Called from the render queue itself it runs in place instead of waiting for itself.
    Image inPlace = engine.renderQueue().sync([&] { return readBackExportImage(engine, opaque, opaque); });
    EXPECT_FALSE(inPlace.isNull());
}

TEST(ReadBack, copiesAndGreyBytes)
{
    // OpenCV takes rows before columns, so this is 3 wide and 2 high, whereas grayImageBytes takes
    // the width first. A newly created matrix has no gaps between rows, which lets one index run
    // over all six bytes.
    cv::Mat grey(2, 3, CV_8UC1);
    for (int i = 0; i < 6; ++i)
        grey.data[i] = std::uint8_t(i * 10);
    Image image = makeImage(grey, ColorSpace::named(NamedColorSpace::linearGray));
    Image copy = renderBitmap(image);
    // The copy must be a separate image with equal pixels; a norm of 0 means that no byte differs.
    EXPECT_FALSE(copy.isSameImage(image));
    EXPECT_EQ(cv::norm(imagePixels(copy), imagePixels(image)), 0);
    EXPECT_THROW(renderBitmap(Image()), EngineError);
    EXPECT_EQ(grayImageBytes(image, 3, 2), (std::vector<std::uint8_t>{0, 10, 20, 30, 40, 50}));
    // A size that does not match gives no bytes, even though 2 by 3 holds as many pixels as 3 by
    // 2. A three-channel image is refused in the same way.
    EXPECT_FALSE(grayImageBytes(image, 2, 3));
    EXPECT_FALSE(grayImageBytes(makeImage(cv::Mat(2, 3, CV_8UC3), ColorSpace::sRGB()), 3, 2));
}

TEST(Kernels, luminanceCurve)
{
    // Entry i holds i / 1023, so an encoded luminance maps to itself. The pixel comes back
    // unchanged only if the encoding before the lookup and the decoding after it cancel out.
    std::vector<float> identity;
    for (int i = 0; i < 1024; ++i)
        identity.push_back(float(i) / 1023);
    test::expectRgbaNear(renderOne(luminanceCurve(onePixel({0.3f, 0.2f, 0.1f, 1}), identity)), {0.3f, 0.2f, 0.1f, 1}, 1e-4f);
    // Black stays black whatever the table.
    test::expectRgbaNear(renderOne(luminanceCurve(onePixel({0, 0, 0, 1}), std::vector<float>(16, 0.8f))), {0, 0, 0, 1}, 0);
    // A luminance above 1 takes the last entry: encoded 0.5 decodes to 0.214041, the factor is
    // target / 1.
    test::expectRgbaNear(renderOne(luminanceCurve(onePixel({2, 2, 2, 1}), {0, 0.5f})), {0.428083f, 0.428083f, 0.428083f, 1}, 1e-5f);
    // A flat table of encoded 0.5 makes every non-black luminance 0.214041, keeping ratios.
    Rgba out = renderOne(luminanceCurve(onePixel({0.4f, 0.2f, 0.1f, 1}), {0.5f, 0.5f}));
    // The filter scales all three channels by one factor, target luminance over current luminance,
    // so the luminance reaches 0.214041 while red stays twice green.
    EXPECT_NEAR(luma(out.r, out.g, out.b), 0.214041f, 1e-5f);
    EXPECT_NEAR(out.r / out.g, 2.0f, 1e-5f);
}

TEST(Kernels, clippedChannelReconstruction)
{
    const std::array<float, 4> red{1, 0, 0, 0}, green{0, 1, 0, 0};
    // Red is rebuilt from green with threshold 0.4 and ratio 2. Up to the threshold the estimate
    // replaces the value: red 0.3 with green 0.1 becomes 0.1 × 2 = 0.2. From twice the threshold
    // the pixel is kept, and between them the two are blended.
    auto rebuild = [&](Rgba p) { return renderOne(clippedChannelReconstruction(onePixel(p), red, green, 0.4f, 2.0f)); };
    test::expectRgbaNear(rebuild({0.9f, 0.1f, 0.3f, 1}), {0.9f, 0.1f, 0.3f, 1}, 0);      // at or above 0.8: alone
    test::expectRgbaNear(rebuild({0.3f, 0.1f, 0.3f, 0.5f}), {0.2f, 0.1f, 0.3f, 0.5f}, 1e-6f);  // donor × ratio
    // 0.6: s = 0.5, weight 0.5: the even blend of the estimate 0.2 and the value 0.6.
    test::expectRgbaNear(rebuild({0.6f, 0.1f, 0.3f, 1}), {0.4f, 0.1f, 0.3f, 1}, 1e-6f);
    // Threshold 0: every value ≥ 0 is left alone.
    test::expectRgbaNear(renderOne(clippedChannelReconstruction(onePixel({0, 0.5f, 0, 1}), red, green, 0, 2)), {0, 0.5f, 0, 1}, 0);
}

TEST(WhiteBalanceHelpers, temperatureAndTintOfOneColour)
{
    CoreImageConversionEngine engine(true);
    // Exact equality holds only if zero sliders return the input itself: 0.2 would not survive a
    // trip through single precision.
    EXPECT_EQ(applyTemperatureAndTint(engine, 0.2, 0.3, 0.4, 0, 0), (std::array<double, 3>{0.2, 0.3, 0.4}));
    EXPECT_FALSE(applyTemperatureAndTint(engine, NAN, 0.3, 0.4, 10, 0));
    EXPECT_FALSE(applyTemperatureAndTint(engine, 0.2, 0.3, 0.4, INFINITY, 0));
    auto warm = applyTemperatureAndTint(engine, 0.5, 0.5, 0.5, 30, 0);
    ASSERT_TRUE(warm);
    EXPECT_GT((*warm)[0], (*warm)[2]);
}

// The counts all differ, so a result built from the wrong one shows up in the sums below.
WhiteBalancePatchMeasurement patch(double grey, double x = 0.5)
{
    WhiteBalancePatchMeasurement m;
    m.sourceX = x;
    m.sourceY = 0.25;
    m.radiusPixels = 7;
    m.expectedPixelCount = 100;
    m.inBoundsPixelCount = 80;
    m.validPixelCount = 70;
    m.clippedPixelCount = 4;
    m.rgb = {grey, grey, grey};
    return m;
}

TEST(WhiteBalanceHelpers, automaticCandidatesAverageOrRefuse)
{
    auto refuses = [](const std::vector<WhiteBalancePatchMeasurement>& list, WhiteBalanceError::Case expected) {
        try {
            automaticWhiteBalanceCandidates(list);
            ADD_FAILURE() << "no error";
        } catch (const WhiteBalanceError& error) {
            EXPECT_EQ(error.errorCase(), expected);
        }
    };
    // Two patches are too few even though both are good; the accepted list further down has three.
    refuses({patch(0.5), patch(0.5)}, WhiteBalanceError::Case::noReliableAutomaticEvidence);
    refuses({patch(0.005), patch(0.005), patch(0.005)}, WhiteBalanceError::Case::tooDark);
    // One non-finite patch refuses the whole list instead of being skipped.
    refuses({patch(NAN), patch(0.5), patch(0.5)}, WhiteBalanceError::Case::nonFinite);
    auto red = patch(0.5);
    red.rgb = {0.8, 0.02, 0.02};
    refuses({red, red, red}, WhiteBalanceError::Case::tooSaturated);

    auto result = automaticWhiteBalanceCandidates({patch(0.2, 0.1), patch(0.3, 0.2), patch(0.4, 0.6)});
    // The mean of 0.1, 0.2 and 0.6 is 0.3; a median would give 0.2.
    EXPECT_NEAR(result.sourceX, 0.3, 1e-12);
    EXPECT_EQ(result.radiusPixels, 7);
    EXPECT_EQ(result.expectedPixelCount, 300);
    EXPECT_EQ(result.clippedPixelCount, 12);
    // Pixel counts are summed over the patches, while the radius is not. The fraction divides the
    // 12 clipped pixels by the 3 × 80 pixels in bounds, which is 0.05, not by the 300 expected or
    // the 210 valid ones.
    EXPECT_NEAR(result.clippedFraction, 12.0 / 240, 1e-12);
    EXPECT_NEAR(result.linearLuminance, 0.3, 1e-12);
    EXPECT_NEAR(result.sampleChroma, 0, 1e-3);
    EXPECT_EQ(result.neutralError, result.sampleChroma);
    EXPECT_NEAR(result.rgb.green, 0.3, 1e-12);
}

}  // namespace
}  // namespace brisane
