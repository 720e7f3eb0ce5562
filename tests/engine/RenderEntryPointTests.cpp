/*
 * Checks the engine's public render calls: previews, exports and the healed source, together with
 * the export scaling they rest on. A render first builds its graph on the pipeline lane and then
 * reads the pixels back on the render queue. The cancellation tests block that queue with a job
 * waiting on a promise, cancel while the read-back is held, and then release it. The other tests
 * compare size, pixel format, colour space and sample values, or the error that bad input must
 * raise.
 */
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/ExportScaling.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/io/CancellationError.h"
#include "tests/engine/ChainTestSupport.h"

namespace brisane {
namespace {

// The film type is named because these tests pass no analysis; left automatic, the render would
// fail, as chainErrorsReachTheCaller shows.
NegativeConversionRecipe colourNegativeRecipe()
{
    NegativeConversionRecipe recipe;
    recipe.filmType = FilmType::colorNegative;
    return recipe;
}

TEST(ExportScaling, sizesAndRounding)
{
    struct Row {
        const char* name;
        int width, height;
        std::optional<int> maxLongEdge;
        int expectedWidth, expectedHeight;
        bool unscaled;
    };
    // The short side is scaled by limit / long side and rounded: 101 × 200 / 400 = 50.5 becomes
    // 51. It does not fall below one pixel: 10 × 100 / 10000 = 0.1 still gives 1.
    const Row rows[] = {
        {"landscape halved", 6000, 4000, 3000, 3000, 2000, false},
        {"long side equal to the limit", 6000, 4000, 6000, 6000, 4000, true},
        {"no limit", 6000, 4000, std::nullopt, 6000, 4000, true},
        {"portrait", 4000, 6000, 1500, 1000, 1500, false},
        {"square takes its height", 3001, 3001, 1000, 1000, 1000, false},
        {"thin strip keeps one pixel", 10000, 10, 100, 100, 1, false},
        {"half rounds away from zero", 400, 101, 200, 200, 51, false},
        {"one pixel long", 50, 20, 1, 1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RenderImage positive = constantColor({0.5f, 0.5f, 0.5f, 1}, PixelRect{0, 0, row.width, row.height});
        const RenderImage scaled = exportScaledImage(positive, row.maxLongEdge);
        EXPECT_EQ(scaled.extent(), (PixelRect{0, 0, row.expectedWidth, row.expectedHeight}));
        // When nothing has to shrink, the very same image must come back, with no resampling stage
        // added.
        EXPECT_EQ(scaled.isSameImage(positive), row.unscaled);
    }
}

TEST(ExportScaling, originIsScaledAndTheResultIsOpaque)
{
    // A half-transparent positive away from the origin.
    const RenderImage positive = constantColor({0.2f, 0.2f, 0.2f, 0.5f}, PixelRect{10, 30, 40, 20});
    // The scale is 20 / 40 = 0.5 and applies to the origin as well, so (10, 30) becomes (5, 15).
    const RenderImage scaled = exportScaledImage(positive, 20);
    EXPECT_EQ(scaled.extent(), (PixelRect{5, 15, 20, 10}));
    // Straight colour 0.4 made opaque; Lanczos of a flat field (edges repeated) keeps it flat.
    test::expectRgbaNear(test::renderOne(scaled, 5, 15), {0.4f, 0.4f, 0.4f, 1}, 1e-4f);
    // This is the last pixel of the result, 5 + 20 − 1 = 24 and 15 + 10 − 1 = 24, where a filter
    // reading past the edge would show as a darker value.
    test::expectRgbaNear(test::renderOne(scaled, 24, 24), {0.4f, 0.4f, 0.4f, 1}, 1e-4f);
}

class EntryPoints : public ::testing::Test {
protected:
    // Holds the render queue until `release` is called; returns once the queue is held.
    void holdRenderQueue()
    {
        std::promise<void> held;
        // The job runs on after this function returns, so it takes its own copy of the shared
        // future. A promise gives out its future just once, so a test can hold the queue one time.
        auto released = release_.get_future().share();
        engine.renderQueue().async([&held, released] {
            held.set_value();
            released.wait();
        });
        held.get_future().wait();
    }
    void releaseRenderQueue() { release_.set_value(); }

    CoreImageConversionEngine engine{true};
    // Declared after the engine and so destroyed before it: if a test ends without releasing, the
    // abandoned promise wakes the waiting job before the engine is torn down.
    std::promise<void> release_;
};

TEST_F(EntryPoints, previewIsAn8BitSRGBBitmapOfTheOrientedFrame)
{
    NegativeConversionRecipe recipe = colourNegativeRecipe();
    recipe.rotationDegrees = 90;
    // The quarter turn swaps the sides, from 6 × 4 to 4 × 6.
    const Image preview = engine.renderPreview(test::uniformBitmap(6, 4, {0.5f, 0.5f, 0.5f}), recipe, std::nullopt);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.width(), 4);
    EXPECT_EQ(preview.height(), 6);
    EXPECT_EQ(preview.depth(), PixelDepth::uint8);
    EXPECT_EQ(preview.channels(), 4);
    EXPECT_EQ(preview.colorSpace(), ColorSpace::sRGB());
    // Linear 0.5 inverted is 0.5, encoded 188.
    EXPECT_EQ(imagePixels(preview).at<cv::Vec4b>(0, 0), (cv::Vec4b{188, 188, 188, 255}));
}

// Neither the 4 × 3 frame rectangle nor the detail scale of 0.5 may change the output size, which
// stays 8 × 6.
TEST_F(EntryPoints, previewWithFrameRectangleAndDetailScaleRendersTheWholeFrame)
{
    const Image preview = engine.renderPreview(test::uniformBitmap(8, 6, {0.25f, 0.25f, 0.25f}), colourNegativeRecipe(),
                                               std::nullopt, {}, 0.5, Rect{2, 1, 4, 3});
    EXPECT_EQ(preview.width(), 8);
    EXPECT_EQ(preview.height(), 6);
}

TEST_F(EntryPoints, previewCancelledBeforeTheLaneRendersNothing)
{
    CancellationToken token;
    token.cancel();
    // A peak still at 0 after the call means that no pixel buffer was allocated. The source bitmap
    // is made after the reset and does not count towards it.
    PixelBuffer::resetPeakBytes();
    EXPECT_THROW(engine.renderPreview(test::uniformBitmap(8, 8, {0.5f, 0.5f, 0.5f}), colourNegativeRecipe(), std::nullopt, token),
                 CancellationError);
    EXPECT_EQ(PixelBuffer::peakBytes(), 0);
}

TEST_F(EntryPoints, previewCancelledWhileQueuedRendersNothing)
{
    CancellationToken token;
    holdRenderQueue();
    // The render runs on a second thread because it blocks until the held queue is free. The queue
    // must be released before get(), or both sides would wait for each other.
    auto preview = std::async(std::launch::async, [&] {
        return engine.renderPreview(test::uniformBitmap(8, 8, {0.5f, 0.5f, 0.5f}), colourNegativeRecipe(), std::nullopt, token);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the graph is built; the read-back waits
    token.cancel();
    // Reset while the queue is still held, so the peak covers just what happens after the
    // cancellation.
    PixelBuffer::resetPeakBytes();
    releaseRenderQueue();
    EXPECT_THROW(preview.get(), CancellationError);
    EXPECT_EQ(PixelBuffer::peakBytes(), 0);
}

// Unlike a preview, an export whose read-back is already queued ignores the token and delivers its
// image.
TEST_F(EntryPoints, exportOnceQueuedIsNeverCancelled)
{
    CancellationToken token;
    holdRenderQueue();
    auto exported = std::async(std::launch::async, [&] {
        return engine.renderExport(test::uniformBitmap(8, 8, {0.5f, 0.5f, 0.5f}), colourNegativeRecipe(), std::nullopt,
                                   std::nullopt, token);
    });
    // Once the lane has run a job submitted after the export's, the export's graph is built and
    // only its read-back is left.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine.pipelineLane().run([] {});
    token.cancel();
    releaseRenderQueue();
    // get() would rethrow a CancellationError from the other thread, so reaching the next line
    // already shows that the export finished.
    const Image image = exported.get();
    EXPECT_EQ(image.width(), 8);
}

TEST_F(EntryPoints, exportCancelledBeforeTheLaneThrows)
{
    CancellationToken token;
    token.cancel();
    // Calling through the base class checks that the token is honoured by way of the interface
    // too.
    NegativeConversionEngine& protocol = engine;
    EXPECT_THROW(protocol.renderExport(test::uniformBitmap(8, 8, {0.5f, 0.5f, 0.5f}), colourNegativeRecipe(), std::nullopt,
                                       std::nullopt, token),
                 CancellationError);
}

TEST_F(EntryPoints, exportIs16BitSRGBScaledToTheLongEdge)
{
    const Image image = engine.renderExport(test::uniformBitmap(40, 20, {0.75f, 0.5f, 0.25f}), colourNegativeRecipe(),
                                            std::nullopt, 10);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 10);
    EXPECT_EQ(image.height(), 5);
    EXPECT_EQ(image.depth(), PixelDepth::uint16);
    EXPECT_EQ(image.channels(), 4);
    EXPECT_EQ(image.colorSpace(), ColorSpace::sRGB());
    // (0.25, 0.5, 0.75) linear, sRGB-encoded: 0.5371, 0.7354, 0.8808.
    const cv::Vec4w p = imagePixels(image).at<cv::Vec4w>(2, 5);
    EXPECT_NEAR(p[0] / 65535.0, 0.5371, 2e-3);
    EXPECT_NEAR(p[1] / 65535.0, 0.7354, 2e-3);
    EXPECT_NEAR(p[2] / 65535.0, 0.8808, 2e-3);
    EXPECT_EQ(p[3], 65535);
}

// A limit of zero or less is an error and is not read as "no limit", which is what an empty
// optional stands for.
TEST_F(EntryPoints, exportRefusesALongEdgeUnderOnePixel)
{
    for (int maxLongEdge : {0, -5}) {
        try {
            engine.renderExport(test::uniformBitmap(40, 20, {0.5f, 0.5f, 0.5f}), colourNegativeRecipe(), std::nullopt,
                                maxLongEdge);
            ADD_FAILURE() << "maxLongEdge " << maxLongEdge << " was accepted";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.errorCase(), EngineError::Case::exportRenderFailed);
            EXPECT_STREQ(error.what(), "The image could not be rendered for export. Nothing was written.");
        }
    }
}

TEST_F(EntryPoints, exportOfATransparentPositiveIsRefused)
{
    // Alpha is 0 throughout. The export must end in an error instead of returning an empty
    // picture.
    cv::Mat transparent(6, 6, CV_32FC4, cv::Scalar(0, 0, 0, 0));
    const Image source = makeImage(transparent, ColorSpace::linearSRGB(), AlphaMode::premultiplied);
    try {
        engine.renderExport(source, colourNegativeRecipe(), std::nullopt, std::nullopt);
        ADD_FAILURE() << "a transparent export was accepted";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.errorCase(), EngineError::Case::exportRenderFailed);
    }
}

TEST_F(EntryPoints, chainErrorsReachTheCaller)
{
    EXPECT_THROW(engine.renderExport(test::uniformBitmap(4, 4, {0.5f, 0.5f, 0.5f}), NegativeConversionRecipe(),
                                     std::nullopt, std::nullopt),
                 EngineError);
    EXPECT_THROW(engine.renderPreview(test::uniformBitmap(4, 4, {0.5f, 0.5f, 0.5f}), NegativeConversionRecipe(),
                                      std::nullopt),
                 EngineError);
}

TEST_F(EntryPoints, healedSourceWithoutSpotsIsTheSourceItself)
{
    const Image source = test::uniformBitmap(8, 8, {0.5f, 0.5f, 0.5f});
    // With an empty list the source comes back as the same image, neither copied nor converted.
    EXPECT_TRUE(engine.renderHealedSource(source, {}).isSameImage(source));
}

TEST_F(EntryPoints, healedSourceHealsEverySpotInTheSourceColourSpace)
{
    // A 16-bit Display P3 field with 25 black dots in a 5 × 5 grid.
    cv::Mat mat(100, 100, CV_16UC3, cv::Scalar(30000, 30000, 30000));
    std::vector<HealSpot> spots;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            // Centres fall on 10, 30, 50, 70 and 90. Each dot covers one pixel on either side of
            // its centre, and the spot aims at the middle of that pixel: for 10, 10.5 / 100 =
            // 0.105.
            const int cx = 10 + 20 * i, cy = 10 + 20 * j;
            mat(cv::Rect(cx - 1, cy - 1, 3, 3)).setTo(cv::Scalar(0, 0, 0));
            HealSpot spot;
            spot.x = (cx + 0.5) / 100;
            spot.y = (cy + 0.5) / 100;
            spot.radius = 0.03;
            spot.engine = HealSpot::donorLevelEngine;  // healed here all the same
            spots.push_back(spot);
        }
    const Image source = makeImage(mat, ColorSpace::displayP3());
    const Image healed = engine.renderHealedSource(source, spots);
    ASSERT_FALSE(healed.isNull());
    EXPECT_EQ(healed.width(), 100);
    EXPECT_EQ(healed.height(), 100);
    EXPECT_EQ(healed.depth(), PixelDepth::uint16);
    EXPECT_EQ(healed.colorSpace(), ColorSpace::displayP3());
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const cv::Vec4w p = imagePixels(healed).at<cv::Vec4w>(10 + 20 * j, 10 + 20 * i);
            // The tolerance is 5 % of the field value, far from the 0 that an unhealed dot would
            // leave.
            EXPECT_NEAR(p[1], 30000, 1500) << "spot " << i << ", " << j;
        }
}

TEST_F(EntryPoints, healedSourceMeasuresSpotsFromTheTopLeftCorner)
{
    // One dark dot near the top-left corner of a landscape bitmap: a spot given from the top
    // left (y downwards) heals it; the rows mirrored about the middle are not where it is.
    cv::Mat mat(60, 100, CV_16UC3, cv::Scalar(30000, 30000, 30000));
    mat(cv::Rect(19, 9, 3, 3)).setTo(cv::Scalar(0, 0, 0));
    HealSpot spot;
    spot.x = 20.5 / 100;
    // y is a fraction of the height, 60, and not of the width. In a bitmap that is not square,
    // mixing up the two would miss the dot.
    spot.y = 10.5 / 60;
    spot.radius = 0.03;
    const Image healed = engine.renderHealedSource(makeImage(mat, ColorSpace::sRGB()), {spot});
    ASSERT_FALSE(healed.isNull());
    EXPECT_NEAR(imagePixels(healed).at<cv::Vec4w>(10, 20)[1], 30000, 1500);
    // Row 49 mirrors row 10 (59 − 10). It was never dark and must stay at the field value.
    EXPECT_NEAR(imagePixels(healed).at<cv::Vec4w>(49, 20)[1], 30000, 1500);
}

}  // namespace
}  // namespace brisane

namespace brisane {
namespace {

TEST(EntryPointsInput, aSourceWithoutPixelsFailsTheRender)
{
    CoreImageConversionEngine engine(true);
    NegativeConversionRecipe recipe;
    recipe.filmType = FilmType::colorNegative;
    try {
        engine.renderPreview(Image(), recipe, std::nullopt);
        ADD_FAILURE() << "a preview of nothing was rendered";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.errorCase(), EngineError::Case::renderFailed);
    }
    EXPECT_THROW(engine.renderExport(Image(), recipe, std::nullopt, 100), EngineError);
    // One spot is passed on purpose, because an empty list returns the source before any pixels
    // are needed.
    EXPECT_THROW(engine.renderHealedSource(Image(), {HealSpot()}), EngineError);
}

}  // namespace
}  // namespace brisane
