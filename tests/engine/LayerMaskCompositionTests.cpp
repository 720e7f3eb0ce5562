/*
 * Tests how mask components become greyscale masks and how a layer combines them. A test builds
 * components with the small helpers, puts any bitmap into the fixture's map under the component's
 * id, and then calls the engine for one component or for a whole layer. Results are read back as
 * floats from 0 to 1. A null image means that there is no mask, which differs from a mask that is
 * black everywhere, and several tests turn on that difference. The bitmap has to be in the map
 * before the engine is called.
 */
#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/filters/EdgePreserveUpsample.h"
#include "Brisane/engine/masks/RangeMaskBuilders.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "tests/engine/EngineTestImages.h"
#include "tests/engine/MaskTestSupport.h"

namespace brisane {
namespace {

using test::componentOf;
using test::layerOf;
using test::maskAt;
using test::maskValues;

const PixelRect rect{0, 0, 40, 20};

// Points are fractions of the rectangle, with y counted from the top. The mask is 1 at the start
// point and 0 at the end point.
MaskComponent linear(double startX, double startY, double endX, double endY,
                     MaskCombineMode mode = MaskCombineMode::add)
{
    MaskComponent c = componentOf(MaskKind::linearGradient, mode);
    c.startX = startX;
    c.startY = startY;
    c.endX = endX;
    c.endY = endY;
    return c;
}

// Radii are fractions of the width and of the height, each on its own axis. The centre is left as
// componentOf sets it, and the tests rely on it being the middle of the rectangle.
MaskComponent radial(double radiusX, double radiusY, double feather, double angle = 0,
                     MaskCombineMode mode = MaskCombineMode::add)
{
    MaskComponent c = componentOf(MaskKind::radialGradient, mode);
    c.radiusX = radiusX;
    c.radiusY = radiusY;
    c.feather = feather;
    c.radialAngleDegrees = angle;
    return c;
}

// Has no mask until a bitmap is stored under its id.
MaskComponent semantic(MaskKind kind, MaskCombineMode mode = MaskCombineMode::add, bool inverted = false)
{
    return componentOf(kind, mode, inverted);
}

// Two missing masks are the same, and a missing one differs from any existing one. Values are
// compared exactly and within r alone, so differences outside it go unnoticed.
bool sameMask(const RenderImage& a, const RenderImage& b, const PixelRect& r = rect)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return maskValues(a, r) == maskValues(b, r);
}

bool isTwoValued(const std::vector<float>& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return v == 0 || v == 1; });
}

// GoogleTest builds a new fixture for each test, so engine, caches and bitmaps start afresh.
// Within one test the bitmaps accumulate, which lets a layer use several at once.
class LayerMasks : public ::testing::Test {
protected:
    RenderImage mask(const MaskComponent& c) { return engine.componentMask(c, guide, guide, bitmaps, rect); }
    RenderImage compose(const MaskLayer& layer) { return engine.composeLayerMask(layer, guide, guide, bitmaps, rect); }
    // A semantic component whose stored bitmap is the whole rectangle at `value`.
    MaskComponent stored(MaskKind kind, std::uint8_t value, MaskCombineMode mode = MaskCombineMode::add,
                         bool inverted = false)
    {
        // Copies of the returned component keep its id and so find the same bitmap. The bitmap has
        // the rectangle's size, which keeps it clear of the guided upsampling and leaves its value
        // exact.
        MaskComponent c = semantic(kind, mode, inverted);
        bitmaps[c.id] = test::uniformGrayBitmap(rect.width, rect.height, value);
        return c;
    }

    // True lets the engine harden scene masks to 0 and 1 at edge feather 0; false keeps them soft.
    CoreImageConversionEngine engine{true};
    RenderImage guide = test::patternImage(rect.width, rect.height);
    ComponentMaskBitmaps bitmaps;
};

TEST_F(LayerMasks, linearGradientRunsFromStartToEnd)
{
    // From the top (1) to the bottom (0).
    const RenderImage m = mask(linear(0.5, 0, 0.5, 1));
    ASSERT_FALSE(m.isNull());
    EXPECT_EQ(m.extent(), rect);
    // With samples at pixel centres a straight ramp would give 1 − 0.5/20 = 0.975 here and miss
    // the bound. The fall-off has to flatten towards both ends; a smoothstep curve, for example,
    // gives 0.998.
    EXPECT_GT(maskAt(m, rect, 5, 0), 0.99f);
    EXPECT_LT(maskAt(m, rect, 5, 19), 0.01f);
    // The centre of row 10 lies at 10.5/20 = 0.525, slightly past the middle, hence the tolerance.
    EXPECT_NEAR(maskAt(m, rect, 5, 10), 0.5f, 0.1f);
    EXPECT_EQ(maskAt(m, rect, 0, 7), maskAt(m, rect, 39, 7));
}

// The gradient disappears when its two points lie less than half a pixel apart on both axes. A
// full pixel on one axis is enough to keep it, even with no distance on the other.
TEST_F(LayerMasks, degenerateLinearGradientsHaveNoMask)
{
    struct Row {
        const char* name;
        MaskComponent component;
        bool hasMask;
    };
    // The rectangle is 40 × 20 pixels: 0.01 of the width is 0.4 pixel, of the height 0.2 pixel.
    const Row rows[] = {
        {"the same point", linear(0.5, 0.5, 0.5, 0.5), false},
        {"under half a pixel both ways", linear(0.5, 0.5, 0.51, 0.51), false},
        {"one pixel apart across", linear(0.5, 0.5, 0.525, 0.5), true},
        {"one pixel apart down", linear(0.5, 0.5, 0.5, 0.55), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(!mask(row.component).isNull(), row.hasMask) << row.name;
}

TEST_F(LayerMasks, radialGradientLimitsAndShape)
{
    struct Row {
        const char* name;
        MaskComponent first;
        MaskComponent second;
    };
    // Each pair must match exactly, because the limit replaces the given number before the mask is
    // drawn. A radius of 0 thus becomes 0.002 · 40 = 0.08 pixel across.
    const Row same[] = {
        {"radius 0 uses 0.002 of the size", radial(0, 0.3, 0.5), radial(0.002, 0.3, 0.5)},
        {"feather 0 fades over the outer 2 %", radial(0.3, 0.3, 0), radial(0.3, 0.3, 0.02)},
        {"feather beyond 1 acts as 1", radial(0.3, 0.3, 3), radial(0.3, 0.3, 1)},
    };
    for (const Row& row : same)
        EXPECT_TRUE(sameMask(mask(row.first), mask(row.second))) << row.name;

    // An ellipse 0.3 of the width across (12 pixels) and 0.3 of the height up (6 pixels).
    const RenderImage ellipse = mask(radial(0.3, 0.3, 0.1));
    EXPECT_EQ(maskAt(ellipse, rect, 20, 10), 1.0f);
    // Feather 0.1 fades over the outer tenth of the radius. Column 30 has its centre 10.5/12 =
    // 0.875 of the way out, just inside the 0.9 where the fade begins.
    EXPECT_EQ(maskAt(ellipse, rect, 30, 10), 1.0f);  // 10 pixels across: inside
    EXPECT_EQ(maskAt(ellipse, rect, 20, 2), 0.0f);   // 8 pixels up: outside
    // Feather 1: the fade starts at the centre.
    EXPECT_LT(maskAt(mask(radial(0.3, 0.3, 1)), rect, 25, 10), 0.7f);
}

TEST_F(LayerMasks, radialGradientTurnsClockwise)
{
    // A long thin ellipse on a square: turned by 45°, its right end points down on the image.
    const PixelRect square{0, 0, 40, 40};
    MaskComponent c = radial(0.4, 0.05, 0.1, 45);
    // Gradients need neither guide nor bitmaps, so empty ones are passed.
    const RenderImage m = engine.componentMask(c, {}, {}, {}, square);
    // The radii are 16 and 2 pixels. This pixel is about 12 along the turned long axis and so
    // inside; the mirrored one above is some 11 pixels off that axis, far beyond 2.
    EXPECT_GT(maskAt(m, square, 28, 28), 0.9f);  // right and down
    EXPECT_EQ(maskAt(m, square, 28, 12), 0.0f);  // right and up
    c.radialAngleDegrees = -45;
    const RenderImage other = engine.componentMask(c, {}, {}, {}, square);
    EXPECT_EQ(maskAt(other, square, 28, 28), 0.0f);
    EXPECT_GT(maskAt(other, square, 28, 12), 0.9f);
}

TEST_F(LayerMasks, greyBitmapsAreMaskValuesWithoutTransferCurve)
{
    const MaskComponent person = stored(MaskKind::person, 128);
    // Decoding the byte as sRGB would give about 0.216 instead of 0.502.
    EXPECT_FLOAT_EQ(maskAt(mask(person), rect, 3, 3), 128.0f / 255.0f);
}

TEST_F(LayerMasks, combineModesAndInversions)
{
    // Whole-rectangle masks of 0.2 and 0.8.
    const float low = 51.0f / 255.0f, high = 204.0f / 255.0f;
    struct Row {
        const char* name;
        std::vector<std::pair<std::uint8_t, MaskCombineMode>> components;  // value, mode
        // Runs parallel to components and must have the same length, since the loop reads both
        // with one index.
        std::vector<bool> inverted;
        bool layerInverted;
        float expected;
    };
    using enum MaskCombineMode;
    // With 0.2 and 0.8 the results are 0.8 for add (not a sum of 1), 0.16 for intersect, 0.8 · 0.8
    // = 0.64 for subtract, 0.2 · 0.2 = 0.04 with the second inverted and 0.8 with the layer
    // inverted.
    const Row rows[] = {
        {"add keeps the larger", {{51, add}, {204, add}}, {false, false}, false, high},
        {"intersect multiplies", {{51, add}, {204, intersect}}, {false, false}, false, low * high},
        {"subtract keeps what the second leaves", {{204, add}, {51, subtract}}, {false, false}, false, high * (1 - low)},
        {"a first intersect acts as add", {{204, intersect}}, {false}, false, high},
        {"a component inverted", {{51, add}, {204, intersect}}, {false, true}, false, low * (1 - high)},
        {"the layer inverted", {{51, add}}, {false}, true, 1 - low},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<MaskComponent> components;
        // Each pass stores another bitmap, so the components need different ids; with a shared id
        // the later bitmap would replace the earlier one.
        for (std::size_t i = 0; i < row.components.size(); ++i)
            components.push_back(stored(MaskKind::subject, row.components[i].first, row.components[i].second,
                                        row.inverted[i]));
        const RenderImage m = compose(layerOf(components, row.layerInverted));
        ASSERT_FALSE(m.isNull());
        EXPECT_EQ(m.extent(), rect);
        EXPECT_NEAR(maskAt(m, rect, 7, 4), row.expected, 1e-6);
    }
    // One intersect alone is the same mask as one add.
    const MaskComponent r = radial(0.3, 0.3, 0.5, 0, intersect);
    // The copy keeps the id and shape and differs in the mode alone.
    MaskComponent asAdd = r;
    asAdd.mode = add;
    EXPECT_TRUE(sameMask(compose(layerOf({r})), compose(layerOf({asAdd}))));
}

TEST_F(LayerMasks, componentsWithoutMaskAreSkipped)
{
    using enum MaskCombineMode;
    // Both points coincide, so this component has no mask and stands for one that is skipped.
    const MaskComponent degenerate = linear(0.5, 0.5, 0.5, 0.5);
    const MaskComponent missingBitmap = semantic(MaskKind::subject);
    struct Row {
        const char* name;
        std::vector<MaskComponent> components;
        bool hasMask;
    };
    // An intersect or subtract after a skipped first component does not take its place: the layer
    // has no mask. That differs from an intersect that is itself first, which acts as add. Only an
    // add can start the mask later on.
    const Row rows[] = {
        {"no components", {}, false},
        {"degenerate, then intersect", {degenerate, radial(0.3, 0.3, 0.5, 0, intersect)}, false},
        {"degenerate, then subtract", {degenerate, radial(0.3, 0.3, 0.5, 0, subtract)}, false},
        {"degenerate, then add", {degenerate, radial(0.3, 0.3, 0.5, 0, add)}, true},
        {"a semantic component without bitmap", {missingBitmap}, false},
        {"a colour range of the third version", {[] {
             MaskComponent c(MaskKind::colorRange);
             c.rangeSemanticsVersion = std::string(MaskRangeSemanticsV3::version);
             return c;
         }()},
         false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(!compose(layerOf(row.components)).isNull(), row.hasMask) << row.name;
    // A skipped first component lets the next add start the mask as if it were first.
    EXPECT_TRUE(sameMask(compose(layerOf({degenerate, radial(0.3, 0.3, 0.5)})), compose(layerOf({radial(0.3, 0.3, 0.5)}))));
}

TEST_F(LayerMasks, emptySemanticSelectionsNeverTurnFull)
{
    struct Row {
        const char* name;
        MaskKind kind;
        bool componentInverted;
        bool layerInverted;
        // No value means that compose returns a null image; 0 means a mask that exists and is
        // black.
        std::optional<float> expected;  // none: no mask
    };
    // Inverting an empty selection would select the whole picture. A component that would be
    // inverted is therefore skipped, and a layer holding just an empty selection ignores its own
    // inversion. Background is inverted by its kind, so setting inverted on it cancels out and the
    // bitmap is used as stored.
    const Row rows[] = {
        {"inverted empty person is skipped", MaskKind::person, true, false, std::nullopt},
        {"empty person stays black in an inverted layer", MaskKind::person, false, true, 0.0f},
        {"empty person, nothing inverted", MaskKind::person, false, false, 0.0f},
        {"empty background would invert: skipped", MaskKind::background, false, false, std::nullopt},
        {"empty background inverted is used as stored", MaskKind::background, true, true, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MaskComponent c = stored(row.kind, 0, MaskCombineMode::add, row.componentInverted);
        const RenderImage m = compose(layerOf({c}, row.layerInverted));
        ASSERT_EQ(m.isNull(), !row.expected);
        if (row.expected) {
            EXPECT_EQ(maskAt(m, rect, 5, 5), *row.expected);
        }
    }
    // An empty selection added to a gradient does not keep the layer from being inverted.
    const MaskComponent empty = stored(MaskKind::person, 0);
    // The gradient gives the layer real content, so the inversion applies: the top goes from 1 to
    // 0 and the bottom from 0 to 1.
    const RenderImage withGradient = compose(layerOf({linear(0.5, 0, 0.5, 1), empty}, true));
    EXPECT_LT(maskAt(withGradient, rect, 5, 0), 0.01f);
    EXPECT_GT(maskAt(withGradient, rect, 5, 19), 0.99f);
}

TEST_F(LayerMasks, backgroundInvertsItsBitmap)
{
    struct Row {
        const char* name;
        MaskKind kind;
        bool inverted;
        float expected;
    };
    const float stored = 51.0f / 255.0f;
    // Background and the inverted flag each flip the bitmap once, so together they restore it: 0.2
    // becomes 0.8 with one of them and stays 0.2 with both or neither.
    const Row rows[] = {
        {"background", MaskKind::background, false, 1 - stored},
        {"background with inverted set", MaskKind::background, true, stored},
        {"subject", MaskKind::subject, false, stored},
        {"subject with inverted set", MaskKind::subject, true, 1 - stored},
    };
    for (const Row& row : rows) {
        // The local float hides the fixture's method of the same name, so the call has to be
        // qualified.
        const MaskComponent c = LayerMasks::stored(row.kind, 51, MaskCombineMode::add, row.inverted);
        EXPECT_NEAR(maskAt(compose(layerOf({c})), rect, 2, 2), row.expected, 1e-6) << row.name;
    }
}

TEST_F(LayerMasks, sceneMasksHardenOnlyAtZeroEdgeFeather)
{
    // A ramp across the bitmap, with an exact half in it.
    std::vector<std::uint8_t> ramp;
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x)
            ramp.push_back(std::uint8_t(x * 255 / (rect.width - 1)));
    ramp[0] = 0;
    CoreImageConversionEngine soft(false);
    struct Row {
        const char* name;
        MaskKind kind;
        double edgeFeather;
        CoreImageConversionEngine* engine;
        bool hardened;
    };
    const Row rows[] = {
        {"sky at edge feather 0", MaskKind::sky, 0, &engine, true},
        {"water at edge feather 0", MaskKind::water, 0, &engine, true},
        {"buildings at edge feather 0", MaskKind::buildings, 0, &engine, true},
        {"sky at edge feather 0.1", MaskKind::sky, 0.1, &engine, false},
        {"subject is never hardened", MaskKind::subject, 0, &engine, false},
        {"person is never hardened", MaskKind::person, 0, &engine, false},
        {"an engine that keeps scene masks soft", MaskKind::sky, 0, &soft, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MaskComponent c = semantic(row.kind);
        c.edgeFeather = row.edgeFeather;
        bitmaps[c.id] = test::grayBitmap(rect.width, rect.height, ramp);
        // Goes through the row's engine, not the mask() helper, because that one is bound to the
        // fixture's engine.
        const RenderImage m = row.engine->componentMask(c, guide, guide, bitmaps, rect);
        EXPECT_EQ(isTwoValued(maskValues(m, rect)), row.hardened);
    }
    // The hardened threshold: an exact half falls to the lower level.
    MaskComponent sky = semantic(MaskKind::sky);
    // 127/255 = 0.498 becomes 0 and 128/255 = 0.502 becomes 1. The guide is also 2 × 1, so the
    // bitmap is not resampled before the threshold.
    bitmaps[sky.id] = test::grayBitmap(2, 1, {127, 128});
    const PixelRect two{0, 0, 2, 1};
    const RenderImage m = engine.componentMask(sky, test::patternImage(2, 1), {}, bitmaps, two);
    EXPECT_EQ(maskValues(m, two), (std::vector<float>{0, 1}));
}

TEST_F(LayerMasks, bitmapsOfAnotherSizeFollowTheGuide)
{
    // Left half black and right half white, so that upsampling has an edge to place along the
    // guide.
    std::vector<std::uint8_t> halves;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            halves.push_back(x < 10 ? 0 : 255);
    struct Row {
        const char* name;
        Image bitmap;
        bool upsampled;
    };
    const Row rows[] = {
        {"exactly the rectangle's size", test::uniformGrayBitmap(rect.width, rect.height, 77), false},
        {"one pixel smaller", test::uniformGrayBitmap(rect.width - 1, rect.height, 77), true},
        {"half the size", test::grayBitmap(20, 10, halves), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MaskComponent c = semantic(MaskKind::subject);
        bitmaps[c.id] = row.bitmap;
        const RenderImage m = mask(c);
        // A bitmap that differs by even one pixel goes through the guided upsampling, while one of
        // exactly the right size is used directly. Values can be compared exactly because the
        // expected mask comes from the same functions.
        const RenderImage expected =
            row.upsampled ? edgePreserveUpsample(guide, imageFromBitmap(row.bitmap)) : imageFromBitmap(row.bitmap);
        EXPECT_EQ(m.extent(), rect);
        EXPECT_EQ(maskValues(m, rect), maskValues(expected, rect));
    }
}

TEST_F(LayerMasks, brushRastersAreScaledOntoTheRectangle)
{
    MaskComponent brush = componentOf(MaskKind::brush);
    // A single point makes a single dab, at 0.25 · 40 = 10 across and 0.5 · 20 = 10 down.
    brush.brushStrokes = {test::stroke({{0.25, 0.5}}, 0.1, 0)};
    const RenderImage m = mask(brush);
    ASSERT_FALSE(m.isNull());
    EXPECT_EQ(m.extent(), rect);
    EXPECT_EQ(maskAt(m, rect, 10, 10), 1.0f);  // the dab's centre
    EXPECT_EQ(maskAt(m, rect, 30, 10), 0.0f);
    EXPECT_EQ(maskAt(m, rect, 10, 1), 0.0f);
    // One brush component leaves one cached raster.
    EXPECT_EQ(engine.brushRasterCache().entryCount(), 1u);
    // Without strokes there must be no mask, even though the raster of the earlier strokes was
    // cached.
    brush.brushStrokes.clear();
    EXPECT_TRUE(mask(brush).isNull());
}

TEST_F(LayerMasks, edgeFeatherGrowsOrShrinksTheMask)
{
    // A white square in the middle of a 100 × 100 rectangle.
    const PixelRect square{0, 0, 100, 100};
    std::vector<std::uint8_t> bytes(100 * 100, 0);
    // Rows and columns 30 to 69 are white, so the middle pixel lies about 20 pixels from the
    // nearest edge.
    for (int y = 30; y < 70; ++y)
        for (int x = 30; x < 70; ++x)
            bytes[std::size_t(y * 100 + x)] = 255;
    const Image bitmap = test::grayBitmap(100, 100, bytes);
    const RenderImage plain = imageFromBitmap(bitmap);
    // Calls the feather step alone, without an engine. The result is cropped because its extent
    // may differ from the rectangle's.
    auto feathered = [&](double e) {
        MaskComponent c = semantic(MaskKind::subject);
        c.edgeFeather = e;
        return applyComponentEdgeFeather(plain, c, square).cropped(square);
    };
    // Feather 0 must hand back the very same image, not merely an equal one.
    EXPECT_TRUE(feathered(0).isSameImage(plain));
    // Radius min(|e|, 1) · 0.025 · 100 = 2.5 pixels at ±1. The square's top edge lies between rows
    // 29 and 30: a positive feather spreads the mask outward and keeps the inside full, a negative
    // one pulls it inward and keeps the outside empty.
    EXPECT_GT(maskAt(feathered(1), square, 50, 28), 0.2f);
    EXPECT_EQ(maskAt(feathered(1), square, 50, 31), 1.0f);
    EXPECT_EQ(maskAt(feathered(-1), square, 50, 28), 0.0f);
    EXPECT_LT(maskAt(feathered(-1), square, 50, 31), 0.8f);
    // The middle is much further from the edge than the 2.5 pixel radius, so shrinking does not
    // reach it. Row 5 below is likewise out of reach of growth.
    EXPECT_EQ(maskAt(feathered(-1), square, 50, 50), 1.0f);
    EXPECT_EQ(maskAt(feathered(1), square, 50, 5), 0.0f);
    // The size of the feather is capped at 1, so −3 acts as −1. At −0.4 the radius is 0.4 · 2.5 =
    // 1 pixel, which must give a different mask.
    EXPECT_TRUE(sameMask(feathered(-3), feathered(-1), square));
    EXPECT_FALSE(sameMask(feathered(-0.4), feathered(-1), square));
}

}  // namespace
}  // namespace brisane
