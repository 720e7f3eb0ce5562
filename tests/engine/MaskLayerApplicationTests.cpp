// The local adjustment layers of the render chain: which layers apply, what a layer's mask does
// with its adjustments, how layers stack, the layer's own stages, and through the real engine the
// layers under orientation and crop.
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/MaskLayerApplication.h"
#include "Brisane/engine/filters/BlendModes.h"
#include "Brisane/io/CancellationError.h"
#include "tests/engine/ChainTestSupport.h"
#include "tests/engine/MaskTestSupport.h"

namespace brisane {
namespace {

using test::componentOf;
using test::layerOf;

// The height is chosen so that the gradient's ends fall between rows: 0.4 × 20 = 8 rows and 0.6 ×
// 20 = 12 rows from the top. Both sides are even as well, so the half-size subject bitmap below
// comes out at exactly 3 × 10.
constexpr int layerImageWidth = 6;
constexpr int layerImageHeight = 20;

// Rows counted from the bottom (engine coordinates) of the layer gradient below: white from
// row 12 up, black up to row 7, a mix between.
constexpr int firstWhiteRow = 12;
// Judged at pixel centres: row 7 has its centre 12.5 rows below the top, 12.5 / 20 = 0.625, past
// the black end at 0.6. Row 12 has its centre at 7.5 / 20 = 0.375, before the white end at 0.4.
// Rows 8 to 11 lie between. Changing the gradient or the image height means working out both
// constants again.
constexpr int lastBlackRow = 7;

// Selects the top of a 20-row frame: white above 40 % of the height from the top, black below 60 %.
MaskComponent topGradient()
{
    MaskComponent c = componentOf(MaskKind::linearGradient);
    c.startX = 0.5;
    c.startY = 0.4;
    c.endX = 0.5;
    c.endY = 0.6;
    return c;
}

// White over the whole frame: both ends lie below it.
MaskComponent wholeFrame()
{
    // Heights count downwards in frame heights, so the bottom edge is 1. With the white end at 1.2
    // each pixel lies on the white side, and the mask still takes the ordinary gradient path
    // instead of being a special case.
    MaskComponent c = componentOf(MaskKind::linearGradient);
    c.startX = 0.5;
    c.startY = 1.2;
    c.endX = 0.5;
    c.endY = 1.4;
    return c;
}

// The cache tests look a brush up by its component id and count brushes, so they rely on each call
// giving a component with an id of its own. Calling this once and copying the result would share
// one id.
MaskComponent brush()
{
    MaskComponent c = componentOf(MaskKind::brush);
    c.brushStrokes.push_back(test::stroke({{0.2, 0.2}, {0.8, 0.8}}, 0.1));
    return c;
}

using LayerChange = std::function<void(MaskLayer&)>;

// The change runs last, on a layer that already holds its components and otherwise has default
// values. It can therefore override whatever the helper set, such as switching the layer off.
MaskLayer layerWith(std::vector<MaskComponent> components, const LayerChange& change)
{
    MaskLayer layer = layerOf(std::move(components));
    change(layer);
    return layer;
}

NegativeConversionRecipe recipeWith(std::vector<MaskLayer> layers)
{
    NegativeConversionRecipe recipe;
    recipe.maskLayers = std::move(layers);
    return recipe;
}

// Leaves the rest of the context at its defaults. A test that needs component bitmaps sets the
// pointer on the returned copy.
MaskLayerContext contextFor(FilmType filmType = FilmType::colorNegative)
{
    MaskLayerContext context;
    context.filmType = filmType;
    return context;
}

PixelBuffer pixelsOf(const RenderImage& image) { return render(image, image.extent()); }

Rgba pixelOf(const PixelBuffer& buffer, int x, int y) { return test::pixelAt(buffer, x, y); }

// Strictly inside, whichever end is the larger. The margin keeps a pixel that merely equals one
// end, give or take rounding, from passing as a mix: between 0.2 and 0.4 a value must lie above
// 0.200001 and below 0.399999.
bool between(float v, float a, float b, float margin = 1e-6f)
{
    return v > std::min(a, b) + margin && v < std::max(a, b) - margin;
}

// GoogleTest builds a new fixture for each test, so the engine and its brush cache start fresh
// every time. Within one test the calls to layered() share that engine, and what an earlier call
// left in the cache is still there for the next.
class MaskLayers : public ::testing::Test {
protected:
    RenderImage layered(const NegativeConversionRecipe& recipe, FilmType filmType = FilmType::colorNegative,
                        const CancellationToken& token = CancellationToken())
    {
        return applyMaskLayers(engine, input, recipe, contextFor(filmType), token);
    }

    CoreImageConversionEngine engine{true};
    RenderImage input = test::patternImage(layerImageWidth, layerImageHeight);
};

TEST_F(MaskLayers, ARecipeWithoutLayersReturnsItsInputAndLeavesTheBrushCacheAlone)
{
    const MaskComponent painted = brush();
    // This render puts a brush raster into the cache first. Without it the checks below would have
    // nothing to lose and would pass even if an empty recipe cleared the cache.
    layered(recipeWith({layerWith({painted}, [](MaskLayer& l) { l.exposure = 1; })}));
    ASSERT_TRUE(engine.brushRasterCache().contains(painted.id));
    // The clock is read after the painted layer and before the empty recipe, so a difference can
    // only come from the second call touching the cache.
    const std::uint64_t clock = engine.brushRasterCache().clock();

    EXPECT_TRUE(layered(NegativeConversionRecipe()).isSameImage(input));
    EXPECT_EQ(engine.brushRasterCache().clock(), clock);
    EXPECT_TRUE(engine.brushRasterCache().contains(painted.id));
}

// The brush is a probe: building a layer's mask would leave its raster in the cache, so its
// absence shows that the layer was dropped before any mask work. The image check alone could not
// tell a skipped layer from one whose mask was built for nothing.
TEST_F(MaskLayers, LayersThatCannotChangeTheImageBuildNoMask)
{
    struct Row {
        const char* name;
        bool withComponent;
        LayerChange change;
    };
    const Row rows[] = {
        {"disabled", true, [](MaskLayer& l) { l.exposure = 1; l.enabled = false; }},
        {"without components", false, [](MaskLayer& l) { l.exposure = 1; }},
        {"only a grade hue", true, [](MaskLayer& l) { l.gradeMidtonesHue = 120; }},
        {"grade hue, blending and balance", true,
         [](MaskLayer& l) {
             // Hue, blending and balance say how a tint would look, but the grade amounts stay at
             // their defaults, so there is no tint to apply. The layer must count as unchanged
             // although three of its fields are set.
             l.gradeShadowsHue = 40;
             l.gradeBlending = 90;
             l.gradeBalance = -30;
         }},
        {"every value at its identity", true, [](MaskLayer&) {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new brush for each row, because the engine is shared by the rows: with one brush for
        // them all, a raster left by one row would make the later rows fail too.
        const MaskComponent painted = brush();
        std::vector<MaskComponent> components;
        if (row.withComponent)
            components.push_back(painted);
        EXPECT_TRUE(layered(recipeWith({layerWith(components, row.change)})).isSameImage(input));
        EXPECT_FALSE(engine.brushRasterCache().contains(painted.id));
    }
}

TEST_F(MaskLayers, EveryBrushOfEveryLayerIsRetainedBeforeTheLayers)
{
    // Nine brush components in disabled layers: the cache makes room for all nine.
    std::vector<MaskLayer> layers;
    // Disabled layers build no masks, so the capacity can only have come from the step that
    // retains the recipe's brushes. That step has to count disabled layers too; if it skipped
    // them, switching a layer off and on again could cost its raster.
    for (int i = 0; i < 9; ++i)
        layers.push_back(layerWith({brush()}, [](MaskLayer& l) { l.enabled = false; }));
    layered(recipeWith(layers));
    EXPECT_EQ(engine.brushRasterCache().capacity(), 9u);
}

// An exposure of 1 is one stop, a factor of 2, which gives the expected value in the white rows.
// The closing loop divides output by input because the pattern itself differs from row to row: the
// ratio runs from 1 under black to 2 under white and must rise at each step from row 8 to row 12.
TEST_F(MaskLayers, ALayerAppliesWhereItsMaskIsWhiteAndMixesWhereItIsGrey)
{
    const RenderImage result = layered(recipeWith({layerWith({topGradient()}, [](MaskLayer& l) { l.exposure = 1; })}));
    const PixelBuffer out = pixelsOf(result);
    const PixelBuffer in = pixelsOf(input);
    for (int y = 0; y < layerImageHeight; ++y)
        for (int x = 0; x < layerImageWidth; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << ", row " << y);
            const Rgba before = pixelOf(in, x, y);
            const Rgba after = pixelOf(out, x, y);
            const Rgba brighter{2 * before.r, 2 * before.g, 2 * before.b, before.a};
            if (y >= firstWhiteRow) {
                test::expectRgbaNear(after, brighter, 1e-6f);
            } else if (y <= lastBlackRow) {
                // Exact equality, not a tolerance: under a black mask the original pixel has to
                // come through bit for bit, since even a rounding change would alter areas the
                // user did not select.
                EXPECT_EQ(after, before);
            } else {
                // A green of 0.2 must end strictly between 0.2 and 0.4. Equality with either end
                // would mean that the mask was treated as a hard edge.
                EXPECT_TRUE(between(after.g, before.g, brighter.g)) << after.g;
            }
        }
    // The mix follows the mask: towards the white end, more of the layer.
    for (int y = lastBlackRow + 1; y < firstWhiteRow; ++y)
        EXPECT_GT(pixelOf(out, 0, y + 1).g / pixelOf(in, 0, y + 1).g, pixelOf(out, 0, y).g / pixelOf(in, 0, y).g);
}

// The first layer covers the frame and the second only its top, so one render shows both cases:
// the top row must carry the two adjustments in order, the bottom row the first alone.
TEST_F(MaskLayers, EachLayerStartsFromTheLayersBeforeIt)
{
    const LayerChange brighter = [](MaskLayer& l) { l.exposure = 1; };
    const LayerChange contrasty = [](MaskLayer& l) { l.contrast = 80; };
    const MaskLayer first = layerWith({wholeFrame()}, brighter);
    const MaskLayer second = layerWith({topGradient()}, contrasty);
    const PixelBuffer stacked = pixelsOf(layered(recipeWith({first, second})));

    // The default settings have to match what the default context gives the chain, or the direct
    // calls below would not be a fair reference for the stacked result.
    const LayerAdjustmentSettings settings;
    const RenderImage oneAfterTheOther =
        applyLayerAdjustments(engine, applyLayerAdjustments(engine, input, first, settings), second, settings);
    const PixelBuffer expected = pixelsOf(oneAfterTheOther);
    const PixelBuffer firstOnly = pixelsOf(applyLayerAdjustments(engine, input, first, settings));
    for (int x = 0; x < layerImageWidth; ++x) {
        test::expectRgbaNear(pixelOf(stacked, x, layerImageHeight - 1), pixelOf(expected, x, layerImageHeight - 1), 1e-6f);
        test::expectRgbaNear(pixelOf(stacked, x, 0), pixelOf(firstOnly, x, 0), 1e-6f);
    }
    // The other order gives another picture.
    const PixelBuffer swapped = pixelsOf(layered(recipeWith({layerWith({topGradient()}, contrasty), first})));
    // Doubling and then adding contrast is not the same as adding contrast and then doubling. If
    // the layers were all computed from the original input, or applied in a fixed order of their
    // own, the two pictures could agree.
    EXPECT_FALSE(test::sameBits(swapped, stacked));
}

TEST_F(MaskLayers, ASemanticMaskOfAnotherSizeFollowsTheImageTheLayersBeforeItMade)
{
    // The subject bitmap has half the frame's size, so it is brought to the frame along the
    // edges of its guide; the first layer brightens the top of the frame, which moves them.
    const MaskLayer first = layerWith({topGradient()}, [](MaskLayer& l) { l.exposure = 1; });
    const MaskComponent subject = componentOf(MaskKind::subject);
    const MaskLayer second = layerWith({subject}, [](MaskLayer& l) { l.contrast = 60; });
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < layerImageHeight / 2; ++y)
        for (int x = 0; x < layerImageWidth / 2; ++x)
            bytes.push_back(std::uint8_t((x * 97 + y * 31) % 256));
    // Bitmaps are found by component id. The component was copied into the second layer above, and
    // the copy keeps its id, so the entry made here serves that layer.
    ComponentMaskBitmaps bitmaps;
    bitmaps[subject.id] = test::grayBitmap(layerImageWidth / 2, layerImageHeight / 2, bytes);
    MaskLayerContext context = contextFor();
    // The context only points at the map, so the map has to stay alive and unchanged while the
    // context is in use.
    context.componentMasks = &bitmaps;
    const RenderImage afterFirst = applyMaskLayers(engine, input, recipeWith({first}), context, CancellationToken());
    const RenderImage both = applyMaskLayers(engine, input, recipeWith({first, second}), context, CancellationToken());

    // The reference repeats by hand what the chain should do for the second layer: adjust the
    // image the first layer made, compose the mask, then blend the adjusted image over that same
    // starting image.
    const RenderImage adjusted = applyLayerAdjustments(engine, afterFirst, second, LayerAdjustmentSettings());
    auto blendedThroughMaskGuidedBy = [&](const RenderImage& guide) {
        // The guide is the one thing that varies between the two calls. The image before the
        // layers is passed separately and stays the same, so a difference in the result can only
        // come from the guide that the mask's edges follow.
        const RenderImage mask = engine.composeLayerMask(second, guide, input, bitmaps, input.extent());
        return pixelsOf(blendWithMask(adjusted, afterFirst, mask));
    };
    const PixelBuffer expected = blendedThroughMaskGuidedBy(afterFirst);
    // The same operations on the same inputs must agree to the last bit. The opposite check after
    // it is what gives this one weight: it proves that the choice of guide shows in the pixels at
    // all.
    EXPECT_TRUE(test::sameBits(pixelsOf(both), expected));
    // Guided by the image before the layers, the mask would be another.
    EXPECT_FALSE(test::sameBits(blendedThroughMaskGuidedBy(input), expected));
}

// Black-and-white film has no colour for a layer to shift, so a layer with nothing but
// temperature, tint, vibrance, channel balance or grading must drop out. Contrast and saturation
// stay in force.
TEST_F(MaskLayers, BlackAndWhiteFilmKeepsOnlyTheToneOfALayer)
{
    struct Row {
        const char* name;
        LayerChange change;
        bool changes;
    };
    const Row rows[] = {
        {"temperature", [](MaskLayer& l) { l.temperature = 40; }, false},
        {"tint", [](MaskLayer& l) { l.tint = -30; }, false},
        {"vibrance", [](MaskLayer& l) { l.vibrance = 60; }, false},
        {"channel balance", [](MaskLayer& l) { l.redBalance = 50; l.blueBalance = -20; }, false},
        {"grade amount", [](MaskLayer& l) { l.gradeGlobalHue = 30; l.gradeGlobalAmount = 80; }, false},
        {"contrast", [](MaskLayer& l) { l.contrast = 50; }, true},
        {"saturation", [](MaskLayer& l) { l.saturation = -50; }, true},
    };
    const PixelBuffer in = pixelsOf(input);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const NegativeConversionRecipe recipe = recipeWith({layerWith({topGradient()}, row.change)});
        const RenderImage blackAndWhite = layered(recipe, FilmType::blackAndWhite);
        EXPECT_EQ(!blackAndWhite.isSameImage(input), row.changes);
        // The same recipe has to act on colour film. Otherwise a row expected to do nothing could
        // pass merely because its value was too weak or at its identity, and not because of the
        // film type.
        EXPECT_FALSE(layered(recipe, FilmType::colorNegative).isSameImage(input));
        if (row.changes) {
            const PixelBuffer out = pixelsOf(blackAndWhite);
            // A new image object could still hold the old pixels, so the rendered bits are
            // compared as well.
            EXPECT_FALSE(test::sameBits(out, in));
            for (int y = 0; y <= lastBlackRow; ++y)
                for (int x = 0; x < layerImageWidth; ++x)
                    EXPECT_EQ(pixelOf(out, x, y), pixelOf(in, x, y));
        }
    }
}

// Nothing here renders the returned image, so the exception has to come out of applyMaskLayers
// itself. The second case puts a disabled layer first: skipping it must not end the search for a
// layer that applies, nor lose the check in front of that one.
TEST_F(MaskLayers, ACancelledRenderEndsBeforeALayerThatApplies)
{
    CancellationToken token;
    token.cancel();
    const MaskLayer applying = layerWith({topGradient()}, [](MaskLayer& l) { l.exposure = 1; });
    const MaskLayer disabled = layerWith({topGradient()}, [](MaskLayer& l) {
        l.exposure = 1;
        l.enabled = false;
    });
    EXPECT_THROW(layered(recipeWith({applying}), FilmType::colorNegative, token), CancellationError);
    EXPECT_THROW(layered(recipeWith({disabled, applying}), FilmType::colorNegative, token), CancellationError);
    // Only layers that apply look at the cancellation.
    EXPECT_TRUE(layered(recipeWith({disabled}), FilmType::colorNegative, token).isSameImage(input));
}

TEST_F(MaskLayers, ALayerWithoutAMaskIsSkipped)
{
    // A gradient whose ends coincide has no direction and gives no mask.
    MaskComponent degenerate = topGradient();
    // The ends already share the same x, so giving them the same y makes them one point at (0.5,
    // 0.4). The exposure would double the image, so an unchanged result can only mean that the
    // layer was skipped for want of a mask.
    degenerate.endY = degenerate.startY;
    EXPECT_TRUE(layered(recipeWith({layerWith({degenerate}, [](MaskLayer& l) { l.exposure = 1; })})).isSameImage(input));
}

// --- one layer's adjustments ------------------------------------------------------------------

class LayerAdjustments : public ::testing::Test {
protected:
    // Calls the adjustments directly, past the choice of layers and the masks. The layer has no
    // components, and the change still reaches the whole image.
    RenderImage adjusted(const RenderImage& image, const LayerChange& change, const LayerAdjustmentSettings& settings = {})
    {
        MaskLayer layer;
        change(layer);
        return applyLayerAdjustments(engine, image, layer, settings);
    }

    CoreImageConversionEngine engine{true};
    RenderImage input = test::patternImage(layerImageWidth, layerImageHeight);
};

TEST_F(LayerAdjustments, StandAloneTheyCoverTheWholeImage)
{
    // An untouched layer returns its input and not a recomputed copy, which is what lets the tests
    // below read isSameImage as "no stage ran".
    EXPECT_TRUE(adjusted(input, [](MaskLayer&) {}).isSameImage(input));
    const PixelBuffer in = pixelsOf(input);
    const PixelBuffer out = pixelsOf(adjusted(input, [](MaskLayer& l) { l.exposure = 1; }));
    for (int y = 0; y < layerImageHeight; ++y)
        for (int x = 0; x < layerImageWidth; ++x) {
            const Rgba p = pixelOf(in, x, y);
            test::expectRgbaNear(pixelOf(out, x, y), Rgba{2 * p.r, 2 * p.g, 2 * p.b, p.a}, 1e-6f);
        }
}

// Each row sets one value, so the outcome belongs to one stage. The two flags differ just where a
// stage works on colour: vibrance, temperature, channel balance and grading run for colour film
// and stay out for black and white. Texture and dehaze stay out for both here, since the settings
// carry no algorithm version.
TEST_F(LayerAdjustments, EachStageEntersUnderItsCondition)
{
    struct Row {
        const char* name;
        LayerChange change;
        bool colourRuns;
        bool blackAndWhiteRuns;
    };
    const Row rows[] = {
        {"black point", [](MaskLayer& l) { l.blackPoint = 0.02; }, true, true},
        {"white point", [](MaskLayer& l) { l.whitePoint = 0.98; }, true, true},
        {"midpoint", [](MaskLayer& l) { l.midpoint = 1.2; }, true, true},
        {"midpoint 0", [](MaskLayer& l) { l.midpoint = 0; }, false, false},
        {"midpoint below 0", [](MaskLayer& l) { l.midpoint = -1; }, false, false},
        {"midpoint NaN", [](MaskLayer& l) { l.midpoint = std::numeric_limits<double>::quiet_NaN(); }, false, false},
        {"exposure", [](MaskLayer& l) { l.exposure = -0.5; }, true, true},
        {"shadows", [](MaskLayer& l) { l.shadows = 30; }, true, true},
        {"highlights", [](MaskLayer& l) { l.highlights = -30; }, true, true},
        {"vibrance", [](MaskLayer& l) { l.vibrance = 30; }, true, false},
        {"contrast", [](MaskLayer& l) { l.contrast = 30; }, true, true},
        {"saturation", [](MaskLayer& l) { l.saturation = 30; }, true, true},
        {"temperature", [](MaskLayer& l) { l.temperature = 30; }, true, false},
        {"green balance", [](MaskLayer& l) { l.greenBalance = 30; }, true, false},
        {"tone curve", [](MaskLayer& l) { l.toneCurve.setPoints({{0, 0}, {0.5, 0.6}, {1, 1}}, ToneCurveChannel::master); },
         true, true},
        {"texture without a presence version", [](MaskLayer& l) { l.texture = 50; }, false, false},
        {"grade amount", [](MaskLayer& l) { l.gradeHighlightsAmount = 40; }, true, false},
        {"dehaze without the recipe's dehaze version", [](MaskLayer& l) { l.dehaze = 30; }, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LayerAdjustmentSettings colour;
        LayerAdjustmentSettings blackAndWhite;
        blackAndWhite.filmType = FilmType::blackAndWhite;
        EXPECT_EQ(!adjusted(input, row.change, colour).isSameImage(input), row.colourRuns);
        EXPECT_EQ(!adjusted(input, row.change, blackAndWhite).isSameImage(input), row.blackAndWhiteRuns);
    }
}

// The version has to match by name, so a recipe written for an algorithm this engine does not know
// leaves presence out and does not get a different look. The detail scale must be finite and above
// 0; a fraction such as 0.25, as a reduced preview would use, is valid.
TEST_F(LayerAdjustments, PresenceNeedsTheRecipesVersionAndAUsableDetailScale)
{
    const LayerChange texture = [](MaskLayer& l) {
        l.texture = 80;
        l.clarity = 40;
    };
    struct Row {
        const char* name;
        std::optional<std::string> version;
        double detailScale;
        bool runs;
    };
    const Row rows[] = {
        {"presence-v1", "presence-v1", 1.0, true},
        {"a preview scale", "presence-v1", 0.25, true},
        {"no version", std::nullopt, 1.0, false},
        {"another version", "presence-v2", 1.0, false},
        {"detail scale 0", "presence-v1", 0.0, false},
        {"detail scale NaN", "presence-v1", std::numeric_limits<double>::quiet_NaN(), false},
        {"detail scale infinite", "presence-v1", std::numeric_limits<double>::infinity(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LayerAdjustmentSettings settings;
        settings.presenceAlgorithmVersion = row.version;
        settings.detailScale = row.detailScale;
        EXPECT_EQ(!adjusted(input, texture, settings).isSameImage(input), row.runs);
    }
}

// The pattern under a pale veil: every channel well above black, so the dark channel finds haze.
RenderImage veiled(int w, int h)
{
    const PixelBuffer pattern = render(test::patternImage(w, h), PixelRect{0, 0, w, h});
    std::vector<Rgba> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The veil lifts the pattern without flattening it: a channel of 0 becomes 0.4 and a
            // channel of 1 becomes 0.9, with blue 0.05 higher for a slight blue cast. Half of the
            // contrast is left for the dehaze to work on.
            const Rgba p = test::pixelAt(pattern, x, y);
            pixels.push_back({0.4f + 0.5f * p.r, 0.4f + 0.5f * p.g, 0.45f + 0.5f * p.b, 1});
        }
    return test::imageOf(w, h, pixels);
}

// Unlike vibrance or grading, dehaze also runs for black-and-white film. Both known versions are
// accepted, and a negative amount, which adds haze, counts as a run just as a positive one does.
TEST_F(LayerAdjustments, DehazeNeedsTheRecipesVersionAFiniteAmountAndAUsableDetailScale)
{
    const RenderImage hazy = veiled(layerImageWidth, layerImageHeight);
    struct Row {
        const char* name;
        std::optional<std::string> version;
        double amount;
        double detailScale;
        FilmType filmType;
        bool runs;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"dehaze-v2", "dehaze-v2", 30, 1.0, FilmType::colorNegative, true},
        {"dehaze-v1", "dehaze-v1", 30, 1.0, FilmType::colorNegative, true},
        {"a veil", "dehaze-v2", -30, 1.0, FilmType::colorNegative, true},
        {"black-and-white film", "dehaze-v2", 30, 1.0, FilmType::blackAndWhite, true},
        {"a preview scale", "dehaze-v2", 30, 0.25, FilmType::colorNegative, true},
        {"no version", std::nullopt, 30, 1.0, FilmType::colorNegative, false},
        {"another version", "dehaze-v9", 30, 1.0, FilmType::colorNegative, false},
        {"amount NaN", "dehaze-v2", nan, 1.0, FilmType::colorNegative, false},
        {"detail scale 0", "dehaze-v2", 30, 0.0, FilmType::colorNegative, false},
        {"detail scale NaN", "dehaze-v2", 30, nan, FilmType::colorNegative, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LayerAdjustmentSettings settings;
        settings.dehazeAlgorithmVersion = row.version;
        settings.detailScale = row.detailScale;
        settings.filmType = row.filmType;
        // The counter is static and shared by all engines in the process, so only its growth over
        // this row means anything. It is read again after the result has been rendered, which
        // covers work done while building the image as well as work put off until the render.
        const auto before = CoreImageConversionEngine::dehazeEvidenceComputationCount();
        const RenderImage result = adjusted(hazy, [&](MaskLayer& l) { l.dehaze = row.amount; }, settings);
        // Compares rendered pixels, so a row that should run must really change the picture, and a
        // row with an unusable setting must leave each bit alone.
        EXPECT_EQ(!test::sameBits(pixelsOf(result), pixelsOf(hazy)), row.runs);
        // Without a key the evidence is measured for the call and kept nowhere.
        EXPECT_EQ(CoreImageConversionEngine::dehazeEvidenceComputationCount() - before, row.runs ? 1 : 0);
    }
    EXPECT_EQ(engine.dehazeEvidenceCache().entryCount(), 0u);
}

TEST_F(LayerAdjustments, ADehazeAmountBeyondAHundredActsAsAHundred)
{
    LayerAdjustmentSettings settings;
    settings.dehazeAlgorithmVersion = "dehaze-v2";
    for (const double amount : {100.0, -100.0}) {
        SCOPED_TRACE(amount);
        const RenderImage hazy = veiled(layerImageWidth, layerImageHeight);
        const PixelBuffer atTheBound = pixelsOf(adjusted(hazy, [&](MaskLayer& l) { l.dehaze = amount; }, settings));
        const PixelBuffer beyond = pixelsOf(adjusted(hazy, [&](MaskLayer& l) { l.dehaze = 3 * amount; }, settings));
        // Rules out the empty way to pass: if 100 did nothing, 300 would equal it too. The bitwise
        // match that follows means the amount is limited before it enters the calculation, so 300
        // and 100 take the same path.
        EXPECT_FALSE(test::sameBits(atTheBound, pixelsOf(hazy)));
        EXPECT_TRUE(test::sameBits(beyond, atTheBound));
    }
}

// Here (0.505 − 0.5) / 0.01 = 0.5 for each row. Without the lower limit the first row would divide
// by 0.005 and give 1, the equal points would divide by zero, and a white point of 0.3 would give
// a negative range and turn the scale round.
TEST_F(LayerAdjustments, LevelsKeepARangeOfAtLeastOnePercent)
{
    // One pixel at 0.505 of every channel: with the black point at 0.5, a range of 0.01 puts it
    // at half.
    const RenderImage pixel = test::onePixel({0.505f, 0.505f, 0.505f, 1});
    struct Row {
        const char* name;
        double whitePoint;
    };
    const Row rows[] = {{"half a percent above", 0.505}, {"exactly one percent above", 0.51}, {"equal", 0.5},
                        {"below the black point", 0.3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Rgba p = test::renderOne(adjusted(pixel, [&](MaskLayer& l) {
            l.blackPoint = 0.5;
            l.whitePoint = row.whitePoint;
        }));
        // Dividing by 0.01 magnifies float rounding a hundredfold, hence a tolerance of 1e-4 where
        // other tests use 1e-6.
        EXPECT_NEAR(p.r, 0.5f, 1e-4f);
        EXPECT_NEAR(p.b, 0.5f, 1e-4f);
    }
}

TEST_F(LayerAdjustments, AMidpointFromAStoredRecipeCannotDivideByZeroOrOverflow)
{
    // Highlights far above 1 survive the midpoint step; the power is bounded, so they stay finite.
    const RenderImage bright = test::onePixel({2e8f, 0.5f, 1e-3f, 1});
    // With the power taken as 1 over the midpoint, a quarter gives 4, and 2e8 to the fourth is
    // 1.6e33, which a float still holds. A midpoint of 0.01 would give a power of 100 and
    // overflow, and 1e-300 a power far beyond any use.
    for (const double midpoint : {1e-300, 1e-6, 0.01, 0.25}) {
        SCOPED_TRACE(midpoint);
        const Rgba p = test::renderOne(adjusted(bright, [&](MaskLayer& l) { l.midpoint = midpoint; }));
        EXPECT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b));
    }
    // A midpoint below a quarter acts as a quarter.
    const RenderImage grey = test::onePixel({0.5f, 0.5f, 0.5f, 1});
    // Exact equality shows that the midpoint itself is raised to a quarter before the power is
    // formed.
    EXPECT_EQ(test::renderOne(adjusted(grey, [](MaskLayer& l) { l.midpoint = 0.01; })),
              test::renderOne(adjusted(grey, [](MaskLayer& l) { l.midpoint = 0.25; })));
}

TEST_F(LayerAdjustments, TheHighlightsBandFollowsTheConversionStage)
{
    // A bright pixel sits inside the wide highlights band of the identity stage and near the
    // edge of the narrow one of the density stages.
    const RenderImage pixel = test::onePixel({0.55f, 0.55f, 0.55f, 1});
    LayerAdjustmentSettings identity;
    identity.identityStage = true;
    const LayerChange darker = [](MaskLayer& l) { l.highlights = -100; };
    // A drop is how much darker the pixel became, so a larger number means a stronger hold of the
    // highlights control at 0.55.
    const float identityDrop = 0.55f - test::renderOne(adjusted(pixel, darker, identity)).g;
    const float densityDrop = 0.55f - test::renderOne(adjusted(pixel, darker)).g;
    // The density drop must be above 0 first. If the pixel lay outside the narrow band, twice 0
    // would be 0, and the comparison below would accept almost any identity drop.
    EXPECT_GT(densityDrop, 0);
    EXPECT_GT(identityDrop, 2 * densityDrop);
}

// --- through the real engine ------------------------------------------------------------------

constexpr int frameSize = 16;
// The strongest channel of either colour is 0.3, so one stop brighter gives 0.6, still below 1.
// Brightened pixels are therefore not clipped when they are stored as integer codes, and mixed
// values stay distinct from their ends.
const std::array<float, 3> green{0.1f, 0.3f, 0.05f};
const std::array<float, 3> blue{0.05f, 0.1f, 0.3f};

// Green on the left half, blue on the right, in linear sRGB: with the identity stage the
// positive is the source itself.
Image greenAndBlue()
{
    // The colour depends on x alone. A difference between top and bottom in the output can then
    // only come from the layers, not from the source.
    std::vector<std::array<float, 3>> pixels;
    for (int y = 0; y < frameSize; ++y)
        for (int x = 0; x < frameSize; ++x)
            pixels.push_back(x < frameSize / 2 ? green : blue);
    return test::bitmapOf(frameSize, frameSize, pixels);
}

NegativeConversionRecipe identityRecipe()
{
    NegativeConversionRecipe recipe;
    recipe.conversionStage = ConversionStage::identity;
    return recipe;
}

// Two layers: the top of the frame one stop brighter; the green less saturated, selected by a
// narrow colour range that the brightened green would fall out of.
NegativeConversionRecipe twoLayerRecipe()
{
    NegativeConversionRecipe recipe = identityRecipe();
    recipe.maskLayers.push_back(layerWith({topGradient()}, [](MaskLayer& l) { l.exposure = 1; }));
    MaskComponent range = componentOf(MaskKind::colorRange);
    // The sample is the source green itself, in Lab. By the usual CIELAB formula its lightness is
    // about 56, and about 75 once it is doubled: a move of 19 against a tolerance of 12. This is
    // why the order in which the range looks at the image shows in the result.
    const std::array<double, 3> lab = labFromLinearRGB(green[0], green[1], green[2]);
    MaskColorSample sample;
    sample.lightness = lab[0];
    sample.a = lab[1];
    sample.b = lab[2];
    range.colorSamples.push_back(sample);
    range.colorTolerance = 12;
    recipe.maskLayers.push_back(layerWith({range}, [](MaskLayer& l) { l.saturation = -60; }));
    return recipe;
}

// Gives the picture that a layer should match where its mask is white, by making the same change
// on the frame. It carries over exposure and saturation and nothing else, so a change to another
// field would be lost without notice.
NegativeConversionRecipe frameOnly(const LayerChange& change)
{
    NegativeConversionRecipe recipe = identityRecipe();
    MaskLayer values;
    change(values);
    recipe.exposure = values.exposure;
    recipe.saturation = values.saturation;
    return recipe;
}

// A bitmap's red, green and blue at (x, row from the top), in its own units.
std::array<int, 3> codes(const Image& image, int x, int row)
{
    // The pixels are interleaved in fours, so pixel x starts at element 4x: for x = 3 the elements
    // 12, 13 and 14 are read and the fourth channel is left out. The depth has to be checked
    // because reading 16-bit data as bytes would give halves of values.
    const cv::Mat& mat = imagePixels(image);
    std::array<int, 3> c{};
    for (int i = 0; i < 3; ++i)
        c[std::size_t(i)] = mat.depth() == CV_16U ? mat.ptr<std::uint16_t>(row)[4 * x + i]
                                                  : mat.ptr<std::uint8_t>(row)[4 * x + i];
    return c;
}

void expectCodesNear(const std::array<int, 3>& actual, const std::array<int, 3>& expected, int tolerance)
{
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
}

// The same expectations run for both ways out of the engine, so a layer that shows in the preview
// but not in the export, or the other way round, fails one of the two.
class LayersThroughTheEngine : public ::testing::TestWithParam<bool> {
protected:
    // The export when the parameter is true, else the preview.
    Image rendered(const NegativeConversionRecipe& recipe)
    {
        if (GetParam())
            return engine.renderExport(source, recipe, std::nullopt, std::nullopt);
        return engine.renderPreview(source, recipe, std::nullopt);
    }
    // In the bitmap's own code units, and used where two different routes to the same look are
    // compared. Pixels that should not be touched are compared exactly instead.
    int tolerance() const { return GetParam() ? 3 : 1; }

    CoreImageConversionEngine engine{true};
    Image source = greenAndBlue();
};

TEST_P(LayersThroughTheEngine, EachPixelCarriesTheLayersItsMasksSelect)
{
    const Image layered = rendered(twoLayerRecipe());
    const Image plain = rendered(identityRecipe());
    const Image brighter = rendered(frameOnly([](MaskLayer& l) { l.exposure = 1; }));
    const Image paler = rendered(frameOnly([](MaskLayer& l) { l.saturation = -60; }));
    const Image both = rendered(frameOnly([](MaskLayer& l) {
        l.exposure = 1;
        l.saturation = -60;
    }));
    // The four corners cover the four combinations of the two masks: the gradient selects the top,
    // the colour range the left. The columns lie one pixel in from the sides.
    const int left = 1, right = frameSize - 2, top = 0, bottom = frameSize - 1;
    // Top left: brighter, then paler, since the range looked at the green before the layers.
    expectCodesNear(codes(layered, left, top), codes(both, left, top), tolerance());
    expectCodesNear(codes(layered, left, bottom), codes(paler, left, bottom), tolerance());
    expectCodesNear(codes(layered, right, top), codes(brighter, right, top), tolerance());
    // Neither mask reaches this corner, so no tolerance is allowed: passing through the layers
    // must not change the code.
    EXPECT_EQ(codes(layered, right, bottom), codes(plain, right, bottom));
    // Between the ends of the gradient the blue is a mix of itself and its brighter self.
    const int middle = frameSize / 2;
    // Row 8 of 16 has its centre at 8.5 / 16 = 0.53, between the gradient's ends at 0.4 and 0.6.
    // Blue is read because it is the strongest channel on this side, where the steps between
    // plain, mixed and brighter are widest.
    const int mixed = codes(layered, right, middle)[2];
    EXPECT_GT(mixed, codes(plain, right, middle)[2]);
    EXPECT_LT(mixed, codes(brighter, right, middle)[2]);
}

TEST_P(LayersThroughTheEngine, LayersFollowThePictureWhenItIsTurnedOrCropped)
{
    const Image upright = rendered(twoLayerRecipe());
    NegativeConversionRecipe turned = twoLayerRecipe();
    // A half turn keeps the frame's size and maps pixels onto pixels, so the results can be
    // compared exactly, with no resampling to allow for.
    turned.rotationDegrees = 180;
    const Image halfTurn = rendered(turned);
    NegativeConversionRecipe cropped = twoLayerRecipe();
    // The masks must stay tied to the frame and not to the crop. Measured on the 8 cropped rows,
    // the gradient would turn black within the quarter; measured on the frame, the quarter starts
    // white and has barely reached the mix at its last rows.
    cropped.cropRect = CGRectCodable(0.5, 0, 0.5, 0.5);  // the top right quarter
    const Image quarter = rendered(cropped);
    ASSERT_EQ(quarter.width(), frameSize / 2);
    ASSERT_EQ(quarter.height(), frameSize / 2);
    for (int row = 0; row < frameSize; ++row)
        for (int x = 0; x < frameSize; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << ", row " << row);
            // Pixel (1, 0) of the upright picture must be found at (14, 15) after the half turn.
            EXPECT_EQ(codes(halfTurn, frameSize - 1 - x, frameSize - 1 - row), codes(upright, x, row));
            if (row < frameSize / 2 && x >= frameSize / 2) {
                // Pixel (8, 0) of the full picture becomes (0, 0) of the crop.
                EXPECT_EQ(codes(quarter, x - frameSize / 2, row), codes(upright, x, row));
            }
        }
}

INSTANTIATE_TEST_SUITE_P(PreviewAndExport, LayersThroughTheEngine, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "export" : "preview"; });

// --- a layer's own dehaze through the engine ---------------------------------------------------

// A hazy frame: a pale blue-grey veil over darker shapes, varied enough for the dark channel to
// find depth.
Image hazyFrame()
{
    std::vector<std::array<float, 3>> pixels;
    for (int y = 0; y < frameSize; ++y)
        for (int x = 0; x < frameSize; ++x) {
            // Blocks of 4 × 4 pixels alternate between 0.05 and 0.3, while the veil grows from
            // 0.25 in row 0 to 0.70 in row 15. The brightest channel comes to 0.3 + 0.7 × 0.8 =
            // 0.86, so nothing clips, and the darkest stays near 0.25, which leaves haze to find
            // everywhere.
            const float shape = ((x / 4 + y / 4) % 2) ? 0.05f : 0.3f;
            const float veil = 0.25f + 0.03f * float(y);
            pixels.push_back({shape + veil * 0.8f, shape * 0.7f + veil * 0.85f, shape * 0.4f + veil});
        }
    return test::bitmapOf(frameSize, frameSize, pixels);
}

// Names the algorithm but sets no amount. It thus serves both as the base for the dehazing recipes
// and as the plain picture they are compared with.
NegativeConversionRecipe dehazeRecipe()
{
    NegativeConversionRecipe recipe = identityRecipe();
    recipe.dehazeAlgorithmVersion = "dehaze-v2";
    return recipe;
}

class LayerDehazeThroughTheEngine : public ::testing::Test {
protected:
    Image preview(const NegativeConversionRecipe& recipe) { return engine.renderPreview(source, recipe, std::nullopt); }
    // The count belongs to the process and includes other tests' work, so the tests below take
    // differences and never compare it with a fixed total.
    static std::int64_t computations() { return CoreImageConversionEngine::dehazeEvidenceComputationCount(); }

    CoreImageConversionEngine engine{true};
    Image source = hazyFrame();
};

// No adjustment comes before the dehaze in either recipe, so the layer and the frame dehaze the
// same image and should agree where the mask is white. Any gap beyond one code would mean that the
// layer measures its haze on something else.
TEST_F(LayerDehazeThroughTheEngine, UnderAWhiteMaskALayerDehazesAsTheFrameDoes)
{
    NegativeConversionRecipe layered = dehazeRecipe();
    layered.maskLayers.push_back(layerWith({topGradient()}, [](MaskLayer& l) { l.dehaze = 40; }));
    NegativeConversionRecipe frame = dehazeRecipe();
    frame.dehaze = 40;
    const Image withLayer = preview(layered);
    const Image frameDehazed = preview(frame);
    const Image plain = preview(dehazeRecipe());
    const int top = 0, bottom = frameSize - 1;
    for (int x = 0; x < frameSize; ++x) {
        SCOPED_TRACE(x);
        expectCodesNear(codes(withLayer, x, top), codes(frameDehazed, x, top), 1);
        EXPECT_EQ(codes(withLayer, x, bottom), codes(plain, x, bottom));
    }
    // Without this check the test would also pass if neither dehaze did anything.
    EXPECT_NE(codes(frameDehazed, 0, top), codes(plain, 0, top));
}

TEST_F(LayerDehazeThroughTheEngine, ALayersEvidenceIsReusedUntilWhatComesBeforeItsDehazeChanges)
{
    // Three layers; the middle one dehazes. The frame dehazes too, so its own evidence is at
    // hand after the first render.
    NegativeConversionRecipe base = dehazeRecipe();
    base.dehaze = 20;
    base.maskLayers.push_back(layerWith({wholeFrame()}, [](MaskLayer& l) { l.exposure = 0.3; }));
    base.maskLayers.push_back(layerWith({topGradient()}, [](MaskLayer& l) {
        l.dehaze = 40;
        l.contrast = 10;
    }));
    base.maskLayers.push_back(layerWith({wholeFrame()}, [](MaskLayer& l) { l.saturation = -20; }));
    auto before = computations();
    preview(base);
    EXPECT_EQ(computations() - before, 2);  // the frame's and the layer's

    struct Row {
        const char* name;
        void (*change)(NegativeConversionRecipe&);
        int measured;
    };
    // The count follows from what feeds each dehaze. A layer's contrast comes before its dehaze,
    // so changing it costs one measurement; its grading comes after and costs none. The frame's
    // dehaze amount leaves the frame's own evidence valid but alters the image the layer receives,
    // so one. The frame's exposure comes before both, so two. A crop changes neither input.
    const Row rows[] = {
        {"the layer's dehaze", [](NegativeConversionRecipe& r) { r.maskLayers[1].dehaze = -25; }, 0},
        {"the layer's grading",
         [](NegativeConversionRecipe& r) {
             r.maskLayers[1].gradeMidtonesHue = 40;
             r.maskLayers[1].gradeMidtonesAmount = 30;
         },
         0},
        {"a later layer", [](NegativeConversionRecipe& r) { r.maskLayers[2].saturation = 30; }, 0},
        {"the crop", [](NegativeConversionRecipe& r) { r.cropRect = CGRectCodable(0.25, 0, 0.5, 0.5); }, 0},
        {"the layer's contrast", [](NegativeConversionRecipe& r) { r.maskLayers[1].contrast = 30; }, 1},
        {"an earlier layer", [](NegativeConversionRecipe& r) { r.maskLayers[0].exposure = 0.6; }, 1},
        {"the frame's dehaze", [](NegativeConversionRecipe& r) { r.dehaze = -10; }, 1},
        {"the frame's exposure", [](NegativeConversionRecipe& r) { r.exposure = 0.2; }, 2},
    };
    for (const Row& row : rows) {
        // Each row starts from the base again, so its count reflects one change. The zeros also
        // rely on the base's evidence still being in the cache after the other rows.
        NegativeConversionRecipe r = base;
        row.change(r);
        before = computations();
        preview(r);
        EXPECT_EQ(computations() - before, row.measured) << row.name;
    }
    // Every one of those is at hand now: rendering them again measures nothing.
    for (const Row& row : rows) {
        // The base needs two sets of evidence and the rows add 0 + 0 + 0 + 0 + 1 + 1 + 1 + 2 = 5,
        // so the cache must hold these seven side by side for this second pass to measure nothing.
        NegativeConversionRecipe r = base;
        row.change(r);
        before = computations();
        preview(r);
        EXPECT_EQ(computations(), before) << row.name << ", again";
    }
}

// The image a layer dehazes and its depth maps are kept across previews: every re-render gives
// the pixels of an engine that keeps nothing (the same renders, its memo emptied before each),
// whether the change came after the layer's dehaze or before it.
TEST_F(LayerDehazeThroughTheEngine, AKeptLayerInputGivesThePixelsOfAnEngineThatKeepsNothing)
{
    CoreImageConversionEngine reference(true);
    auto unkept = [&](const NegativeConversionRecipe& recipe) {
        // Emptying the memo before each render forces this engine to build the dehaze inputs
        // again, which makes its picture the yardstick. It has to be a second engine, since
        // clearing the memo of the one under test would remove the very thing being checked.
        reference.dehazeInputMemo().clear();
        return reference.renderPreview(source, recipe, std::nullopt);
    };
    // Compares the colour codes exactly. It reads the full frame from both images, so it suits
    // recipes without a crop.
    auto same = [](const Image& a, const Image& b) {
        for (int y = 0; y < frameSize; ++y)
            for (int x = 0; x < frameSize; ++x)
                if (codes(a, x, y) != codes(b, x, y))
                    return false;
        return true;
    };
    NegativeConversionRecipe base = dehazeRecipe();
    base.dehaze = 20;
    base.maskLayers.push_back(layerWith({wholeFrame()}, [](MaskLayer& l) { l.exposure = 0.3; }));
    base.maskLayers.push_back(layerWith({topGradient()}, [](MaskLayer& l) {
        l.dehaze = 40;
        l.contrast = 10;
    }));
    EXPECT_TRUE(same(preview(base), unkept(base)));
    // Checked straight after the first preview, to be sure that something is kept at all;
    // otherwise the comparisons below would set two engines that keep nothing against each other.
    EXPECT_EQ(engine.dehazeInputMemo().entryCount(), 2u);  // the frame's and the layer's
    struct Row {
        const char* name;
        void (*change)(NegativeConversionRecipe&);
    };
    const Row rows[] = {
        {"the layer's dehaze", [](NegativeConversionRecipe& r) { r.maskLayers[1].dehaze = -25; }},
        {"the layer's grading",
         [](NegativeConversionRecipe& r) {
             r.maskLayers[1].gradeMidtonesHue = 40;
             r.maskLayers[1].gradeMidtonesAmount = 30;
         }},
        {"the layer's contrast", [](NegativeConversionRecipe& r) { r.maskLayers[1].contrast = 30; }},
        {"an earlier layer", [](NegativeConversionRecipe& r) { r.maskLayers[0].exposure = 0.6; }},
        {"the frame's dehaze", [](NegativeConversionRecipe& r) { r.dehaze = -10; }},
        {"the frame's exposure", [](NegativeConversionRecipe& r) { r.exposure = 0.2; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NegativeConversionRecipe r = base;
        row.change(r);
        EXPECT_TRUE(same(preview(r), unkept(r)));
        // Going back to the base catches the other half of the problem: an entry kept for the
        // changed recipe must not be handed out for the base, and the base's own entry must not
        // have been altered in between.
        EXPECT_TRUE(same(preview(base), unkept(base)));
    }
}

}  // namespace
}  // namespace brisane
