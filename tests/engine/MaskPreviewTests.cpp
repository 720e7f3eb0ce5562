/*
 * Exercises the engine's mask preview on a 24 by 16 two-coloured source, from plain gradients and
 * brushes to colour ranges that need the conversion chain. The helpers build recipes, layers and
 * components, and the rendered bitmaps are read back as lists of grey values. Orientation is
 * judged by correlating those lists with each other or with the rendered preview, not by exact
 * pixels, so small tonal differences do not matter. The last two tests look at shared engine state
 * instead: the size and fill of the brush raster cache, and masks composed on two queues at once,
 * which must match sequential results float for float.
 */
#include <cmath>
#include <future>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/WorkingSpaceSource.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "tests/engine/ChainTestSupport.h"
#include "tests/engine/MaskTestSupport.h"

namespace brisane {
namespace {

using test::componentOf;
using test::layerOf;

// Width and height differ so that a quarter turn shows in the bitmap's size, and the even width
// splits into two halves of 12 columns.
constexpr int sourceWidth = 24;
constexpr int sourceHeight = 16;

NegativeConversionRecipe colourNegative()
{
    NegativeConversionRecipe recipe;
    recipe.filmType = FilmType::colorNegative;
    return recipe;
}

// A negative whose left half is orange and right half blue-grey, each with a gentle ramp.
Image halvesSource()
{
    std::vector<std::array<float, 3>> pixels;
    for (int y = 0; y < sourceHeight; ++y)
        for (int x = 0; x < sourceWidth; ++x) {
            // Runs from 0 in the top row to 0.15 in row 15, so red reaches 0.85 on the left and
            // green 0.45 on the right, both still below 1.
            const float ramp = 0.01f * float(y);
            pixels.push_back(x < sourceWidth / 2 ? std::array<float, 3>{0.7f + ramp, 0.35f, 0.1f}
                                                 : std::array<float, 3>{0.2f, 0.3f + ramp, 0.6f});
        }
    return test::bitmapOf(sourceWidth, sourceHeight, pixels);
}

// Coordinates are fractions of the source, and the mask is white at the start point: (0, 0.5) to
// (1, 0.5) fades from a white left edge to the right.
MaskComponent previewLinear(double startX, double startY, double endX, double endY)
{
    MaskComponent c = componentOf(MaskKind::linearGradient);
    c.startX = startX;
    c.startY = startY;
    c.endX = endX;
    c.endY = endY;
    return c;
}

MaskComponent previewBrush()
{
    MaskComponent c = componentOf(MaskKind::brush);
    c.brushStrokes = {test::stroke({{0.2, 0.3}, {0.7, 0.6}}, 0.05, 0.5)};
    return c;
}

// A second-version colour range around one linear colour of the positive.
MaskComponent colourRangeAround(Rgba positive, double radius = 12)
{
    // The range is defined in Lab, so the linear working colour is converted before it becomes the
    // single representative sample.
    const auto lab = labFromLinearRGB(positive.r, positive.g, positive.b);
    MaskColorSample sample;
    sample.lightness = lab[0];
    sample.a = lab[1];
    sample.b = lab[2];
    MaskColorRangeContribution contribution;
    contribution.baseRadius = radius;
    contribution.representatives = {sample};
    MaskComponent c = componentOf(MaskKind::colorRange);
    c.rangeSemanticsVersion = std::string(MaskRangeSemanticsV2::version);
    c.colorRangeContributions = std::vector{contribution};
    c.colorFeather = 4;
    return c;
}

// The grey values (red) of an 8-bit RGBA bitmap, row by row from the top.
std::vector<double> greyOf(const Image& bitmap)
{
    // The pixels are read as four bytes each, so the bitmap must be 8-bit with four channels. For
    // a coloured preview the result is its red channel alone, not a luminance.
    const cv::Mat& m = imagePixels(bitmap);
    std::vector<double> values;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            values.push_back(m.at<cv::Vec4b>(y, x)[0]);
    return values;
}

// Pearson correlation: 1 for the same pattern at whatever brightness and contrast, near 0 for
// unrelated ones. For {0, 255} and {10, 20} it is 1275 / sqrt(32512.5 * 50) = 1. Both lists need
// the same length. A constant list gives 0 / 0, and the resulting NaN fails both greater-than and
// less-than expectations.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = double(a.size());
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n;
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// Returns void because the fatal ASSERT macros require it. They leave only this helper, so the
// calling test carries on after a failure here.
void expectOpaqueGrey(const Image& bitmap)
{
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.depth(), PixelDepth::uint8);
    EXPECT_EQ(bitmap.channels(), 4);
    EXPECT_EQ(bitmap.colorSpace(), ColorSpace::sRGB());
    const cv::Mat& m = imagePixels(bitmap);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            const cv::Vec4b p = m.at<cv::Vec4b>(y, x);
            // Fatal, so a wrong bitmap is reported once with its position instead of for each of
            // its pixels.
            ASSERT_EQ(p[3], 255) << x << ", " << y;
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[0], p[2]);
        }
}

// One way of framing the picture, with the name shown in failure traces. The table below fills it
// by position, so the order of the fields matters.
struct Framing {
    const char* name;
    int rotation = 0;
    bool mirrored = false;
    double straighten = 0;
    std::optional<CGRectCodable> crop;
};

// Both crops contain 0.5 on both axes, so the border between the two halves stays in view; without
// it there would be no left and right to correlate.
const Framing framings[] = {
    {"as scanned", 0, false, 0, std::nullopt},
    {"turned a quarter", 90, false, 0, std::nullopt},
    {"turned three quarters and mirrored", 270, true, 0, std::nullopt},
    {"upside down", 180, false, 0, std::nullopt},
    {"straightened", 0, false, 6, std::nullopt},
    {"cropped", 0, false, 0, CGRectCodable{0.25, 0.125, 0.5, 0.75}},
    {"turned and cropped", 90, false, 0, CGRectCodable{0.1, 0.2, 0.6, 0.5}},
};

NegativeConversionRecipe framed(const Framing& framing)
{
    NegativeConversionRecipe recipe = colourNegative();
    recipe.rotationDegrees = framing.rotation;
    recipe.mirrored = framing.mirrored;
    recipe.straightenDegrees = framing.straighten;
    recipe.cropRect = framing.crop;
    return recipe;
}

TEST(MaskPreview, takesTheFramingOfThePreview)
{
    CoreImageConversionEngine engine(true);
    const Image source = halvesSource();
    // The top of the source is white in the mask; in the preview, the left half is the
    // darker one (its negative is the brighter): both follow the same framing.
    for (const Framing& framing : framings) {
        SCOPED_TRACE(framing.name);
        const NegativeConversionRecipe recipe = framed(framing);
        const Image preview = engine.renderPreview(source, recipe, std::nullopt);
        const Image fromTop = engine.renderMaskPreview(layerOf({previewLinear(0.5, 0, 0.5, 1)}), recipe, source, {});
        const Image fromLeft = engine.renderMaskPreview(layerOf({previewLinear(0, 0.5, 1, 0.5)}), recipe, source, {});
        expectOpaqueGrey(fromTop);
        EXPECT_EQ(fromTop.width(), preview.width());
        EXPECT_EQ(fromTop.height(), preview.height());
        // The left half is dark in the preview but white in the left gradient, so the preview is
        // inverted to make a matching orientation correlate positively.
        std::vector<double> darkness = greyOf(preview);
        for (double& v : darkness)
            v = 255 - v;
        // A clean step against a straight ramp cannot reach 1: over 24 columns it gives 6 / 6.92,
        // about 0.87. The limit of 0.8 is therefore close to the best possible value, and a
        // mirrored mask would come out negative.
        EXPECT_GT(correlation(greyOf(fromLeft), darkness), 0.8);
        // Perpendicular gradients are nearly uncorrelated. If the direction of the gradient were
        // ignored, both masks would be equal and this would be 1.
        EXPECT_LT(std::abs(correlation(greyOf(fromTop), greyOf(fromLeft))), 0.3);
    }
}

TEST(MaskPreview, aLayerWithoutMaskIsBlack)
{
    CoreImageConversionEngine engine(true);
    NegativeConversionRecipe recipe = colourNegative();
    recipe.rotationDegrees = 90;
    // Two ways to have no mask: a layer without components, and a gradient whose start and end
    // coincide and so has no direction.
    for (const MaskLayer& layer : {layerOf({}), layerOf({previewLinear(0.5, 0.5, 0.5, 0.5)})}) {
        const Image overlay = engine.renderMaskPreview(layer, recipe, halvesSource(), {});
        expectOpaqueGrey(overlay);
        // Even an all-black overlay is framed: the quarter turn makes the 24 by 16 source 16 wide
        // and 24 high.
        EXPECT_EQ(overlay.width(), sourceHeight);
        EXPECT_EQ(overlay.height(), sourceWidth);
        const std::vector<double> grey = greyOf(overlay);
        EXPECT_TRUE(std::all_of(grey.begin(), grey.end(), [](double v) { return v == 0; }));
    }
}

TEST(MaskPreview, onlyRangesBuildTheChain)
{
    // An automatic film type without analysis: the chain refuses to build.
    CoreImageConversionEngine engine(true);
    const NegativeConversionRecipe automatic;
    const Image source = halvesSource();
    const MaskLayer shapes = layerOf({previewLinear(0.5, 0, 0.5, 1), previewBrush()});
    const MaskLayer ranged = layerOf({previewLinear(0.5, 0, 0.5, 1), colourRangeAround({0.3f, 0.3f, 0.3f, 1})});

    EXPECT_NO_THROW(engine.renderMaskPreview(shapes, automatic, source, {}));
    // Caught by hand rather than with EXPECT_THROW, because the error's case has to be checked as
    // well as its type.
    try {
        engine.renderMaskPreview(ranged, automatic, source, {});
        ADD_FAILURE() << "the chain was not built";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.errorCase(), EngineError::Case::filmTypeAnalysisRequired);
    }
    // With an analysis the same preview renders.
    const NegativeAutoAnalysis analysis = test::analysisWith(QSFilmTypeClassification::colorNegative);
    EXPECT_NO_THROW(engine.renderMaskPreview(ranged, automatic, source, analysis, {}));
}

TEST(MaskPreview, rangesSelectFromTheUnframedPositive)
{
    CoreImageConversionEngine engine(true);
    const Image source = halvesSource();
    // The colour of the left half's positive, read from the unframed chain.
    const RenderImage positive = engine.pipelineImage(source, colourNegative(), std::nullopt, {}, 1.0, std::nullopt);
    // Column and row both lie below 12, well inside the left half.
    const Rgba left = test::workingPixel(positive, 3, 5);
    // One sample has to stand for the whole left half, whose red changes from row to row with the
    // ramp, hence a radius wider than the default of 12.
    const MaskLayer ranged = layerOf({colourRangeAround(left, 20)});
    for (const Framing& framing : framings) {
        SCOPED_TRACE(framing.name);
        NegativeConversionRecipe recipe = framed(framing);
        // The recipe's own layers would change the colours the range looks for: they are left out.
        MaskLayer brightening = layerOf({previewLinear(0.5, 0, 0.5, 1)});
        brightening.exposure = 2;
        recipe.maskLayers = {brightening};
        const Image selected = engine.renderMaskPreview(ranged, recipe, source, {});
        const Image fromLeft = engine.renderMaskPreview(layerOf({previewLinear(0, 0.5, 1, 0.5)}), recipe, source, {});
        expectOpaqueGrey(selected);
        EXPECT_EQ(selected.width(), fromLeft.width());
        EXPECT_EQ(selected.height(), fromLeft.height());
        EXPECT_GT(correlation(greyOf(selected), greyOf(fromLeft)), 0.8);
    }
}

TEST(MaskPreview, cancellation)
{
    CoreImageConversionEngine engine(true);
    CancellationToken cancelled;
    // Cancelled before the call, so the outcome does not depend on timing.
    cancelled.cancel();
    const MaskLayer ranged = layerOf({colourRangeAround({0.3f, 0.3f, 0.3f, 1})});
    EXPECT_THROW(engine.renderMaskPreview(ranged, colourNegative(), halvesSource(), {}, cancelled), CancellationError);
    // Without ranges nothing is built on the lane, and the overlay is rendered.
    EXPECT_NO_THROW(engine.renderMaskPreview(layerOf({previewBrush()}), colourNegative(), halvesSource(), {}, cancelled));
    // No cancelled token is passed here, so the error comes from the empty source image.
    EXPECT_THROW(engine.renderMaskPreview(ranged, colourNegative(), Image(), {}), EngineError);
}

TEST(MaskPreview, retainsTheBrushesOfEveryLayer)
{
    CoreImageConversionEngine engine(true);
    NegativeConversionRecipe recipe = colourNegative();
    std::vector<MaskComponent> brushes;
    for (int i = 0; i < 10; ++i)
        brushes.push_back(previewBrush());
    recipe.maskLayers = {layerOf({brushes.begin(), brushes.begin() + 6}), layerOf({brushes.begin() + 6, brushes.end()})};
    const MaskLayer previewed = layerOf({previewBrush(), previewBrush()});
    engine.renderMaskPreview(previewed, recipe, halvesSource(), {});
    // The capacity covers the 6 + 4 brushes of the recipe's layers plus the 2 of the previewed
    // layer, which is not part of the recipe.
    EXPECT_EQ(engine.brushRasterCache().capacity(), 12u);
    EXPECT_EQ(engine.brushRasterCache().entryCount(), 2u);  // only the previewed layer was painted
}

// Masks built on the lane and on the render queue at the same time are those built one after
// the other: the caches are shared, the results are not.
TEST(MaskPreview, masksBuiltConcurrentlyOnBothQueuesAreTheSame)
{
    const Image source = halvesSource();
    const RenderImage range = workingSpaceImage(source);
    const PixelRect rect{0, 0, sourceWidth, sourceHeight};
    // Each round shifts the stroke, the colour radius and the lower luminance limit, so the four
    // rounds compose different masks.
    auto layerWith = [](int round) {
        MaskComponent painted = previewBrush();
        painted.brushStrokes.push_back(test::stroke({{0.1 * round, 0.9}, {0.8, 0.1}}, 0.03, 0.3, 0.8));
        MaskComponent lum(MaskKind::luminanceRange);
        lum.rangeLower = 0.05 * round;
        lum.rangeUpper = 0.6;
        lum.rangeHighFeather = 0.1;
        return layerOf({painted, colourRangeAround({0.5f, 0.3f, 0.1f, 1}, 10 + round), lum});
    };
    // Composes and renders one mask, then copies it row by row into a plain list of 24 * 16 * 4 =
    // 1536 floats that can be compared exactly.
    auto maskBytes = [&](CoreImageConversionEngine& engine, const MaskLayer& layer) {
        PixelBuffer pixels = render(engine.composeLayerMask(layer, range, range, {}, rect), rect);
        std::vector<float> values;
        for (int y = rect.y; y < rect.maxY(); ++y)
            values.insert(values.end(), pixels.row(y), pixels.row(y) + 4 * rect.width);
        return values;
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const MaskLayer onLane = layerWith(round);
        MaskLayer onQueue = layerWith(round);  // the same definitions under other ids
        onQueue.components[0].brushStrokes = onLane.components[0].brushStrokes;
        // The expected masks come from an engine of their own, so the one under test starts with
        // its caches unfilled.
        CoreImageConversionEngine sequential(true);
        const auto expectedLane = maskBytes(sequential, onLane);
        const auto expectedQueue = maskBytes(sequential, onQueue);

        CoreImageConversionEngine engine(true);
        // Both tasks wait on this gate until they are queued; otherwise the first could finish
        // before the second begins and nothing would overlap.
        std::promise<void> start;
        std::shared_future<void> go = start.get_future().share();
        std::promise<std::vector<float>> lane, queue;
        engine.pipelineLane().queue().async([&] {
            go.wait();
            lane.set_value(maskBytes(engine, onLane));
        });
        engine.renderQueue().async([&] {
            go.wait();
            queue.set_value(maskBytes(engine, onQueue));
        });
        start.set_value();
        // The tasks hold references to locals of this round, so both results must be awaited
        // before the scope ends. A fatal assertion between the two could leave while a task is
        // still running.
        EXPECT_EQ(lane.get_future().get(), expectedLane);
        EXPECT_EQ(queue.get_future().get(), expectedQueue);
        // Read only after both tasks have delivered. Each layer has one brush component, and the
        // equal strokes still take an entry per component.
        EXPECT_EQ(engine.brushRasterCache().entryCount(), 2u);
    }
}

}  // namespace
}  // namespace brisane
