// Presence (texture and clarity) and the unsharp mask: their guards, their limits, the luma-plane
// presence against the four-channel filter graph it stands for, and the unsharp mask at the
// frame's edge.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/filters/BlendModes.h"
#include "Brisane/engine/filters/ColorClamp.h"
#include "Brisane/engine/filters/ColorCurves.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/Compositing.h"
#include "Brisane/engine/filters/GaussianBlur.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/engine/stages/Presence.h"
#include "Brisane/engine/stages/Unsharp.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "EngineTestImages.h"

namespace brisane {
namespace {

using test::imageOf;
using test::onePixel;
using test::renderOne;

constexpr double sharpeningNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The version string with which presence runs in these tests. The version guard further down shows
// that "presence-v2" and "Presence-v1" leave the image as it was, so the match is exact and
// sensitive to case.
const std::optional<std::string> presenceV1 = std::string("presence-v1");

// The stage under test and the graph it is compared with both read these calibrations. A change of
// radius, gain or limit therefore moves both sides together, and the comparison judges the
// arithmetic rather than the constants.
const PresenceSemantics::TextureCalibration& texture() { return PresenceSemantics::selectedTexture(); }
const PresenceSemantics::ClarityCalibration& clarity() { return PresenceSemantics::selectedClarity(); }

RenderImage filledImage(int width, int height, Rgba color)
{
    return imageOf(width, height, std::vector<Rgba>(std::size_t(width * height), color));
}

// Compares bits, with no tolerance, over the extent of a. The extent of b is not compared, so a
// test that cares about it has to check it separately.
void expectSamePixels(const RenderImage& a, const RenderImage& b)
{
    EXPECT_TRUE(test::sameBits(render(a, a.extent()), render(b, a.extent())));
}

// --- presence as the filter graph writes it, on four channels -----------------------------------

ColorMatrix diagonal(float k, std::array<float, 4> alpha, std::array<float, 4> bias)
{
    // Scales the three colour channels by k and leaves the alpha row and the bias to the caller.
    // Alpha {0, 0, 0, 1} with bias 0 carries the input alpha through, while alpha {0, 0, 0, 0}
    // with bias 1 replaces it by 1.
    ColorMatrix m;
    m.red = {k, 0, 0, 0};
    m.green = {0, k, 0, 0};
    m.blue = {0, 0, k, 0};
    m.alpha = alpha;
    m.bias = bias;
    return m;
}

// Red, green and blue get the same row, so the output is a grey holding the luma. With sign -1 it
// holds the negated luma, which turns a later addition into a subtraction.
ColorMatrix lumaRows(float sign)
{
    ColorMatrix m;
    const std::array<float, 4> row{sign * 0.2126f, sign * 0.7152f, sign * 0.0722f, 0};
    m.red = m.green = m.blue = row;
    return m;
}

// Luma as grey through a curve of 1024 samples in linear sRGB.
RenderImage graphToneMask(const RenderImage& image, const PresenceSemantics::ClarityCalibration& c)
{
    // Smoothstep with its argument clamped first: 0 gives 0, 0.5 gives 0.25 × 2 = 0.5 and 1 gives
    // 1. Without the clamp the cubic would turn back outside the fade.
    auto s = [](double t) {
        t = std::clamp(t, 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    std::vector<float> samples;
    // Dividing by 1023 and not 1024 puts the first sample at luma 0 and the last exactly at 1, the
    // ends of the domain handed to the curve.
    for (int i = 0; i < 1024; ++i) {
        const double x = i / 1023.0;
        // The rising shadow fade times the falling highlight fade. Between the two fades both
        // factors are 1, so the mask is 1 there, and it is 0 below the first and above the second.
        const double v = std::clamp(s((x - c.shadowFadeStart) / (c.shadowFadeEnd - c.shadowFadeStart))
                                        * (1 - s((x - c.highlightFadeStart) / (c.highlightFadeEnd - c.highlightFadeStart))),
                                    0.0, 1.0);
        samples.insert(samples.end(), {float(v), float(v), float(v)});
    }
    return colorCurves(colorMatrix(image, lumaRows(1)), ColorCurves{samples, 0, 1, NamedColorSpace::linearSRGB})
        .cropped(image.extent());
}

// The stage as compositing filters: the difference of lumas through an addition (alpha 2,
// restored by a ×2 matrix), clamped, scaled, limited by the headroom and floor images,
// added to the source, clamped, and mixed back through the tone mask.
RenderImage graphPresenceStage(const RenderImage& s, const RenderImage& a, const RenderImage& b,
                               const PresenceSemantics::ClarityCalibration* c, double amount, double limit)
{
    const float l = float(limit), k = float(amount);
    // Adding two opaque images leaves alpha 2, and the matrix sees the colour divided by that
    // alpha. For lumas 0.8 and 0.5 the sum 0.3 is read as 0.15, doubled back to 0.3, and the bias
    // sets alpha to 1.
    const ColorMatrix restore = diagonal(2, {0, 0, 0, 0}, {0, 0, 0, 1});
    RenderImage d = colorMatrix(additionCompositing(colorMatrix(a, lumaRows(1)), colorMatrix(b, lumaRows(-1))), restore);
    // The limit applies before the amount scales the detail, so the largest change is limit ×
    // amount. Swapping the two steps would let the full limit through. The alpha bounds 0 and 1
    // keep the restored alpha of 1.
    d = colorClamp(d, {-l, -l, -l, 0}, {l, l, l, 1});
    d = colorMatrix(d, diagonal(k, {0, 0, 0, 1}, {0, 0, 0, 0}));
    // Headroom is 1 minus the largest channel and floor is minus the smallest one. They bound a
    // shift that is added equally to all three channels, so a pixel stops at the range's end with
    // its channel differences intact. With a largest channel of 0.96 at most 0.04 can be added.
    RenderImage headroom = colorMatrix(maximumComponent(s), diagonal(-1, {0, 0, 0, 1}, {1, 1, 1, 0}));
    RenderImage floor = colorMatrix(minimumComponent(s), diagonal(-1, {0, 0, 0, 1}, {0, 0, 0, 0}));
    d = maximumCompositing(minimumCompositing(d, headroom), floor);
    RenderImage result = colorMatrix(additionCompositing(d, s), restore);
    result = colorClamp(result, {0, 0, 0, 0}, {1, 1, 1, 1}).cropped(s.extent());
    // The mask is made from the stage's input, not its result, so where clarity applies depends on
    // the luma before the change. Mask 0 gives back the source and mask 1 the full result.
    if (c)
        result = blendWithMask(result, s, graphToneMask(s, *c)).cropped(s.extent());
    return result;
}

// Runs texture first and feeds its output to clarity. Texture takes the image minus its blur as
// detail; clarity takes a fine blur minus a second blur of that fine blur, which leaves the finest
// structure out. The amounts and the scale are used as given, with no clamping, so callers must
// pass amounts within ±100 and a positive scale.
RenderImage graphPresence(const RenderImage& image, double t, double c, double ds)
{
    RenderImage p = image;
    if (t != 0)
        p = graphPresenceStage(image, image, gaussianBlurClampedToExtent(image, ds * texture().radius), nullptr,
                               t / 100 * texture().maximumGain, texture().detailLimit);
    if (c != 0) {
        RenderImage fine = gaussianBlurClampedToExtent(p, ds * clarity().fineSuppressionRadius);
        RenderImage coarse = gaussianBlurClampedToExtent(fine, ds * clarity().radius);
        p = graphPresenceStage(p, fine, coarse, &clarity(), c / 100 * clarity().maximumGain, clarity().detailLimit);
    }
    return p;
}

TEST(Presence, OneLumaPlaneGivesWhatTheFourChannelGraphGives)
{
    const RenderImage image = test::patternImage(61, 43);
    struct Row {
        const char* name;
        double texture, clarity, detailScale;
    };
    // The detail scale multiplies every blur radius, so the rows run the same 61 × 43 image with
    // large and small blurs. They also cover each stage alone, opposite signs, and both ends of
    // the amount range.
    const Row rows[] = {
        {"texture at full resolution", 60, 0, 1},
        {"clarity at full resolution (coarse blur on the grid)", 0, 70, 1},
        {"both at half resolution", -45, 55, 0.5},
        {"both at a quarter (every blur direct)", 100, -100, 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PixelBuffer ours = render(applyPresence(image, row.texture, row.clarity, presenceV1, row.detailScale, texture(),
                                                clarity()),
                                  image.extent());
        PixelBuffer graph = render(graphPresence(image, row.texture, row.clarity, row.detailScale), image.extent());
        // The two sides do their float arithmetic in different orders, so they are compared within
        // 2e-5 and not by bits. ASSERT leaves the test at the first mismatch, which avoids up to
        // 61 × 43 × 4 = 10492 messages per row but also skips the later rows.
        for (int y = 0; y < 43; ++y)
            for (int x = 0; x < 61; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(ours.pixel(x, y)[c], graph.pixel(x, y)[c], 2e-5f) << x << ", " << y << ", " << c;
    }
}

TEST(Presence, ShowsOnlyWithItsVersionAndAPositiveDetailScale)
{
    const RenderImage image = test::patternImage(9, 7);
    struct Row {
        const char* name;
        std::optional<std::string> version;
        double detailScale;
        double texture, clarity;
    };
    // All rows but the last two carry amounts of 50 that would show, so only the version or the
    // scale can be what holds the stage back.
    const Row rows[] = {
        {"no version", std::nullopt, 1, 50, 50},
        {"another version", std::string("presence-v2"), 1, 50, 50},
        {"a version spelt otherwise", std::string("Presence-v1"), 1, 50, 50},
        {"detail scale 0", presenceV1, 0, 50, 50},
        {"negative detail scale", presenceV1, -1, 50, 50},
        {"detail scale not a number", presenceV1, sharpeningNaN, 50, 50},
        {"infinite detail scale", presenceV1, inf, 50, 50},
        {"both amounts 0", presenceV1, 1, 0, 0},
        {"amounts that are not numbers count as 0", presenceV1, 1, sharpeningNaN, sharpeningNaN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(applyPresence(image, row.texture, row.clarity, row.version, row.detailScale, texture(), clarity())
                        .isSameImage(image));
    }
    // The counterpart to the rows above: a function that returned its input for any arguments
    // would pass them all and fail here.
    EXPECT_FALSE(applyPresence(image, 50, 0, presenceV1, 1, texture(), clarity()).isSameImage(image));
}

TEST(Presence, AmountsAreClampedAndANonNumberCountsAsZero)
{
    // Bitwise equality requires the clamped amount to be exactly 100 or -100 before it enters the
    // arithmetic. The third pair shows that a texture amount that is not a number does not switch
    // clarity off.
    const RenderImage image = test::patternImage(23, 17);
    expectSamePixels(applyPresence(image, 150, 0, presenceV1, 1, texture(), clarity()),
                     applyPresence(image, 100, 0, presenceV1, 1, texture(), clarity()));
    expectSamePixels(applyPresence(image, 0, -400, presenceV1, 1, texture(), clarity()),
                     applyPresence(image, 0, -100, presenceV1, 1, texture(), clarity()));
    expectSamePixels(applyPresence(image, sharpeningNaN, 40, presenceV1, 1, texture(), clarity()),
                     applyPresence(image, 0, 40, presenceV1, 1, texture(), clarity()));
    // A detail scale of 0.001 counts as 0.01: the same as 0.01 itself.
    expectSamePixels(applyPresence(image, 80, 80, presenceV1, 0.001, texture(), clarity()),
                     applyPresence(image, 80, 80, presenceV1, 0.01, texture(), clarity()));
}

TEST(Presence, FlatImagesAndTheEndsOfTheRangeStay)
{
    // Blurring a constant gives the constant, so the detail is 0 up to rounding. The luma is
    // 0.0425 + 0.2861 + 0.0217 ≈ 0.35, where the clarity mask is fully open, so it is not the mask
    // that hides a change.
    const RenderImage flat = filledImage(12, 10, {0.2f, 0.4f, 0.3f, 1});
    PixelBuffer out = render(applyPresence(flat, 100, 100, presenceV1, 1, texture(), clarity()), flat.extent());
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            test::expectRgbaNear(test::pixelAt(out, x, y), {0.2f, 0.4f, 0.3f, 1}, 1e-6f);

    // One stage with a detail of luma 0.8 − 0.5 = 0.3, amount 0.95 and limit 0.1: at most 0.095.
    struct Row {
        const char* name;
        Rgba source;
        float detailA, detailB;
        Rgba expected;
    };
    // The first two rows hit the detail limit: 0.3 is cut to 0.1 and scaled to 0.095. The others
    // hit the range first: from a largest channel of 0.96 only 0.04 can be added, giving {1, 0.54,
    // 0.24}, and from a smallest channel of 0.04 only 0.04 can be taken away.
    const Row rows[] = {
        {"limited detail", {0.5f, 0.5f, 0.5f, 1}, 0.8f, 0.5f, {0.595f, 0.595f, 0.595f, 1}},
        {"negative detail", {0.5f, 0.5f, 0.5f, 1}, 0.5f, 0.8f, {0.405f, 0.405f, 0.405f, 1}},
        {"white cannot brighten", {1, 1, 1, 1}, 0.8f, 0.5f, {1, 1, 1, 1}},
        {"black cannot darken", {0, 0, 0, 1}, 0.5f, 0.8f, {0, 0, 0, 1}},
        {"brightened until the largest channel is 1", {0.96f, 0.5f, 0.2f, 1}, 0.8f, 0.5f, {1, 0.54f, 0.24f, 1}},
        {"darkened until the smallest channel is 0", {0.9f, 0.5f, 0.04f, 1}, 0.5f, 0.8f, {0.86f, 0.46f, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RenderImage s = onePixel(row.source);
        const RenderImage a = onePixel({row.detailA, row.detailA, row.detailA, 1});
        const RenderImage b = onePixel({row.detailB, row.detailB, row.detailB, 1});
        test::expectRgbaNear(renderOne(applyPresenceStage(s, a, b, nullptr, 0.95, 0.1)), row.expected, 1e-6f);
    }
    // The lumas of s and flat are 0.5 and about 0.35, so there is detail to apply. The source
    // comes back because of the guards on amount and limit, not because the difference is zero.
    const RenderImage s = onePixel({0.5f, 0.5f, 0.5f, 1});
    EXPECT_TRUE(applyPresenceStage(s, s, flat, nullptr, sharpeningNaN, 0.1).isSameImage(s));
    EXPECT_TRUE(applyPresenceStage(s, s, flat, nullptr, 0.5, 0).isSameImage(s));
    EXPECT_TRUE(applyPresenceStage(s, s, flat, nullptr, 0.5, sharpeningNaN).isSameImage(s));
}

TEST(Presence, ClarityFadesOutInDeepShadowsAndBrightHighlights)
{
    struct Row {
        float luma;
        float expected;
    };
    // 0.115 lies halfway between 0.03 and 0.2, and 0.885 halfway between 0.8 and 0.97, where the
    // smoothstep gives 0.5. Luma 1.5 lies beyond the range and must stay at 0.
    const Row rows[] = {{0.01f, 0}, {0.03f, 0}, {0.115f, 0.5f}, {0.2f, 1}, {0.5f, 1}, {0.8f, 1}, {0.885f, 0.5f}, {0.97f, 0}, {1.5f, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.luma);
        EXPECT_NEAR(renderOne(presenceToneMask(onePixel({row.luma, row.luma, row.luma, 1}), clarity())).r, row.expected,
                    1e-5f);
    }
    // Columns of deep shadow, mid grey and bright highlight in stripes: clarity moves only the
    // mid greys.
    std::vector<Rgba> pixels;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // 0.02 and 0.98 lie outside the mask's open range, yet each has a mid grey neighbour.
            // The blurs therefore do give these columns detail, and only the mask keeps them
            // still.
            const float v = x % 3 == 0 ? 0.02f : x % 3 == 1 ? 0.5f : 0.98f;
            pixels.push_back({v, v, v, 1});
        }
    const RenderImage stripes = imageOf(30, 20, pixels);
    PixelBuffer out = render(applyPresence(stripes, 0, 100, presenceV1, 0.2, texture(), clarity()), stripes.extent());
    bool midChanged = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Where the mask is 0 the pixel must come back exactly, hence ASSERT_EQ on floats. For
            // the mid greys one pixel that moves by more than 0.001 is enough.
            const float before = pixels[std::size_t(y * 30 + x)].r, after = out.pixel(x, y)[0];
            if (x % 3 == 1)
                midChanged = midChanged || std::fabs(after - before) > 1e-3f;
            else
                ASSERT_EQ(after, before) << x << ", " << y;
        }
    EXPECT_TRUE(midChanged);
}

TEST(Presence, PixelsDoNotDependOnThreadsBandsOrTiles)
{
    const RenderImage image = test::patternImage(57, 41);
    const RenderImage p = applyPresence(image, 70, -60, presenceV1, 0.8, texture(), clarity());
    // The settings {1, 0} give the reference to which the other settings and the tile are held bit
    // for bit.
    PixelBuffer reference = render(p, image.extent(), {1, 0});
    EXPECT_TRUE(test::sameBits(render(p, image.extent(), {8, 1}), reference));
    EXPECT_TRUE(test::sameBits(render(p, image.extent(), {3, 6}), reference));
    // The tile lies inside the frame, so its blurs need pixels from beyond its own edges. Treating
    // the tile's border as the image's border would change the pixels near it. Rows are addressed
    // in image coordinates in both buffers, and only the tile's width is compared.
    const PixelRect tile{11, 7, 19, 23};
    PixelBuffer part = render(p, tile, {4, 3});
    for (int y = tile.y; y < tile.maxY(); ++y)
        ASSERT_EQ(std::memcmp(part.row(y), reference.pixel(tile.x, y), sizeof(float) * 4 * std::size_t(tile.width)), 0);
}

// Over a whole frame computed by point stages, presence writes its result over the frame it reads;
// over the same pixels held in memory, or over a part of the frame, it writes a buffer of its own.
// The pixels are the same to the bit.
TEST(Presence, WrittenOverItsInputItGivesThePixelsOfItsOwnBuffer)
{
    const RenderImage pattern = test::patternImage(83, 61);
    // Two images with the same pixels: computed still has its point stage to run when rendered,
    // while held wraps a finished buffer. That difference is what leads presence to write over its
    // input or into a buffer of its own.
    const RenderImage computed = mapPixels(pattern, [](Rgba p) { return Rgba{p.g * 0.9f, p.b, p.r * 1.1f, p.a}; });
    const RenderImage held = imageFromBuffer(std::make_shared<PixelBuffer>(render(computed, pattern.extent())));
    struct Row {
        const char* name;
        double texture, clarity;
    };
    const Row rows[] = {{"texture", 70, 0}, {"clarity", 0, -60}, {"both", 45, 35}};
    const PixelRect tile{9, 13, 40, 30};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RenderImage overInput = applyPresence(computed, row.texture, row.clarity, presenceV1, 0.8, texture(), clarity());
        const RenderImage own = applyPresence(held, row.texture, row.clarity, presenceV1, 0.8, texture(), clarity());
        const PixelBuffer reference = render(own, pattern.extent(), {1, 0});
        // The same overInput is rendered three times here and once more as a tile below. A render
        // that spoiled something a later one reads would show up as a difference from the
        // reference.
        for (const RenderSettings& settings : {RenderSettings{}, RenderSettings{1, 0}, RenderSettings{3, 5}})
            EXPECT_TRUE(test::sameBits(render(overInput, pattern.extent(), settings), reference));
        const PixelBuffer part = render(overInput, tile);
        for (int y = tile.y; y < tile.maxY(); ++y)
            ASSERT_EQ(std::memcmp(part.row(y), reference.pixel(tile.x, y), sizeof(float) * 4 * std::size_t(tile.width)), 0);
    }
}

// --- unsharp mask ------------------------------------------------------------------------------

TEST(Unsharp, BlurRadiusFromTheRecipe)
{
    const PixelRect extent{0, 0, 40, 30};
    struct Row {
        const char* name;
        double radius, detailScale;
        double expected;
    };
    // In the first row the radius is raised to 0.1 before scaling, giving 0.05; unraised it would
    // give 0.025. The cap is the longer side of the 40 × 30 extent. Values that are not numbers
    // must pass through as such and not be turned into a limit.
    const Row rows[] = {
        {"0.05 at 0.5 uses 0.1 × 0.5", 0.05, 0.5, 0.05},
        {"full resolution", 1.5, 1, 1.5},
        {"a tiny detail scale uses 0.01", 3, 0.001, 0.03},
        {"a stored radius of 1e12 is capped at the long side", 1e12, 1, 40},
        {"an infinite radius too", inf, 0.5, 40},
        {"a radius that is not a number", sharpeningNaN, 1, sharpeningNaN},
        {"a detail scale that is not a number", 1, sharpeningNaN, sharpeningNaN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double radius = unsharpBlurRadius(row.radius, row.detailScale, extent);
        // A NaN compares unequal even to itself, so EXPECT_DOUBLE_EQ could not confirm it.
        if (std::isnan(row.expected))
            EXPECT_TRUE(std::isnan(radius));
        else
            EXPECT_DOUBLE_EQ(radius, row.expected);
    }
}

TEST(Unsharp, RunsOnlyForAPositiveAmount)
{
    const RenderImage image = test::patternImage(9, 7);
    NegativeConversionRecipe recipe;
    for (const double amount : {0.0, -20.0, sharpeningNaN}) {
        recipe.unsharpAmount = amount;
        EXPECT_TRUE(applyUnsharp(image, recipe, 1).isSameImage(image));
    }
    // From here the amount is valid, and one argument at a time is not a number. The radius is set
    // back to 1 before the detail scale is tried, so each check rests on a single guard.
    recipe.unsharpAmount = 50;
    recipe.unsharpRadius = sharpeningNaN;
    EXPECT_TRUE(applyUnsharp(image, recipe, 1).isSameImage(image));
    recipe.unsharpRadius = 1;
    EXPECT_TRUE(applyUnsharp(image, recipe, sharpeningNaN).isSameImage(image));
    const RenderImage sharpened = applyUnsharp(image, recipe, 1);
    EXPECT_FALSE(sharpened.isSameImage(image));
    // A blur can reach past the frame, but the sharpened image must keep the input's extent.
    EXPECT_EQ(sharpened.extent(), image.extent());
}

// The blur repeats the frame's edge: a flat frame stays flat up to its border, where a blur
// against the transparent outside would have brightened a band along the edge.
TEST(Unsharp, TheFramesEdgeGainsNoBand)
{
    const RenderImage flat = filledImage(16, 12, {0.3f, 0.45f, 0.6f, 1});
    NegativeConversionRecipe recipe;
    recipe.unsharpAmount = 100;
    // The radii run from small to as wide as the frame is high; 1e12 is cut to the long side, 16.
    // For each of them the blur of a flat frame equals the frame, so no difference remains to be
    // amplified.
    for (const double radius : {1.0, 3.0, 12.0, 1e12}) {
        SCOPED_TRACE(radius);
        recipe.unsharpRadius = radius;
        PixelBuffer out = render(applyUnsharp(flat, recipe, 1), flat.extent());
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                test::expectRgbaNear(test::pixelAt(out, x, y), {0.3f, 0.45f, 0.6f, 1}, 1e-5f);
    }
}

TEST(Unsharp, SharpensLuminosityAndKeepsTheColour)
{
    // A vertical step from dark to light orange: the light side of the edge overshoots in
    // luminosity, and the differences between its channels (hue and saturation) stay the
    // unsharpened pixel's: the sharpened colours do not fringe.
    std::vector<Rgba> pixels;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            pixels.push_back(x < 5 ? Rgba{0.2f, 0.1f, 0.05f, 1} : Rgba{0.6f, 0.3f, 0.15f, 1});
    const RenderImage step = imageOf(10, 6, pixels);
    NegativeConversionRecipe recipe;
    recipe.unsharpAmount = 80;
    recipe.unsharpRadius = 1.5;
    // Column 5 is the first light column, right at the step, where the blur is pulled down by the
    // dark side and the overshoot is greatest.
    const Rgba edge = renderOne(applyUnsharp(step, recipe, 1), 5, 3);
    // The unsharpened luminosity is 0.18 + 0.177 + 0.0165 = 0.3735, with the weights 0.3, 0.59 and
    // 0.11. The two checks below expect the original differences 0.6 − 0.3 and 0.3 − 0.15, which
    // hold when every channel was raised by the same amount.
    EXPECT_GT(0.3f * edge.r + 0.59f * edge.g + 0.11f * edge.b, 0.3f * 0.6f + 0.59f * 0.3f + 0.11f * 0.15f);
    EXPECT_NEAR(edge.r - edge.g, 0.3f, 1e-5f);
    EXPECT_NEAR(edge.g - edge.b, 0.15f, 1e-5f);
}

}  // namespace
}  // namespace brisane
