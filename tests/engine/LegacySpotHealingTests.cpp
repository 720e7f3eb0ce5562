#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/engine/stages/LegacySpotHealing.h"
#include "EngineTestImages.h"

namespace brisane {
namespace {

using test::imageOf;

Rgba greyPixelOf(float v) { return {v, v, v, 1}; }

HealSpot spotAt(double x, double y, double radius, double dx = 0, double dy = 0)
{
    HealSpot s;
    s.x = x;
    s.y = y;
    s.radius = radius;
    s.sourceDX = dx;
    s.sourceDY = dy;
    return s;
}

// An image from f(x, y) with y up.
template <class F>
RenderImage imageFrom(int width, int height, F f)
{
    std::vector<Rgba> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(f(x, y));
    return imageOf(width, height, pixels);
}

PixelBuffer renderAll(const RenderImage& image) { return render(image, image.extent()); }

// --- geometry -------------------------------------------------------------------------------

TEST(LegacySpotGeometry, RadiiAndDonorPlacement)
{
    struct Row {
        const char* name;
        HealSpot spot;
        double width, height;
        LegacySpotGeometry expected;
    };
    // 4000 × 3000: a radius of 0.01 is 40 pixels (R 60, blur 44, automatic step 144).
    const Row rows[] = {
        {"radius 0 is 1.5 pixels", spotAt(0.5, 0.5, 0), 4000, 3000,
         {1.5, 2.25, 1.65, 2000, 1500, 2000 - 5.4, 1500 - 5.4}},
        {"left of the middle takes its donor to the right", spotAt(0.1, 0.5, 0.01), 4000, 3000,
         {40, 60, 44, 400, 1500, 544, 1356}},
        {"right of the middle takes it to the left", spotAt(0.9, 0.5, 0.01), 4000, 3000,
         {40, 60, 44, 3600, 1500, 3456, 1356}},
        {"near the top takes it below", spotAt(0.5, 0.1, 0.01), 4000, 3000,
         {40, 60, 44, 2000, 2700, 1856, 2556}},
        {"near the bottom takes it above", spotAt(0.5, 0.9, 0.01), 4000, 3000,
         {40, 60, 44, 2000, 300, 1856, 444}},
        {"explicit offset, y downwards in image widths", spotAt(0.5, 0.5, 0.01, 0.1, 0.05), 4000, 3000,
         {40, 60, 44, 2000, 1500, 2400, 1300}},
        {"offset beyond the right edge touches it", spotAt(0.5, 0.5, 0.01, 0.9, 0), 4000, 3000,
         {40, 60, 44, 2000, 1500, 3940, 1500}},
        {"offset beyond the top edge touches it", spotAt(0.5, 0.5, 0.01, 0, -2), 4000, 3000,
         {40, 60, 44, 2000, 1500, 2000, 2940}},
        {"offset beyond the bottom-left corner", spotAt(0.5, 0.5, 0.01, -1, 1), 4000, 3000,
         {40, 60, 44, 2000, 1500, 60, 60}},
    };
    for (const Row& row : rows) {
        auto g = legacySpotGeometry(row.spot, row.width, row.height);
        ASSERT_TRUE(g) << row.name;
        EXPECT_NEAR(g->innerRadius, row.expected.innerRadius, 1e-9) << row.name;
        EXPECT_NEAR(g->outerRadius, row.expected.outerRadius, 1e-9) << row.name;
        EXPECT_NEAR(g->blurRadius, row.expected.blurRadius, 1e-9) << row.name;
        EXPECT_NEAR(g->centerX, row.expected.centerX, 1e-9) << row.name;
        EXPECT_NEAR(g->centerY, row.expected.centerY, 1e-9) << row.name;
        EXPECT_NEAR(g->donorX, row.expected.donorX, 1e-9) << row.name;
        EXPECT_NEAR(g->donorY, row.expected.donorY, 1e-9) << row.name;
    }
}

TEST(LegacySpotGeometry, BrokenSpotsHaveNoGeometry)
{
    HealSpot nanX = spotAt(std::nan(""), 0.5, 0.01);
    HealSpot infiniteGain = spotAt(0.5, 0.5, 0.01);
    infiniteGain.gainG = INFINITY;
    EXPECT_FALSE(legacySpotGeometry(nanX, 100, 100));
    EXPECT_FALSE(legacySpotGeometry(infiniteGain, 100, 100));
    EXPECT_FALSE(legacySpotGeometry(spotAt(0.5, 0.5, 5), 100, 100));  // a disc of 500 pixels
    EXPECT_FALSE(legacySpotGeometry(spotAt(0.5, 0.5, 0.01), 0, 100));
}

// --- healing --------------------------------------------------------------------------------

TEST(LegacySpotHealing, NoSpotsReturnTheSameImage)
{
    RenderImage input = imageOf(2, 2, {greyPixelOf(0.1f), greyPixelOf(0.2f), greyPixelOf(0.3f), greyPixelOf(0.4f)});
    EXPECT_TRUE(applyLegacySpotHealing(input, {}).isSameImage(input));
}

// Left half 0.5 with a dark speck, right half 0.8. The spot at (24, 32) takes its donor 48
// pixels to the right, where the level is 0.8: the heal is the donor's detail (none) on the
// fill from the spot's own surroundings, so the speck becomes 0.5, not the donor's 0.8.
RenderImage speckImage()
{
    return imageFrom(96, 64, [](int x, int y) {
        const double dx = x + 0.5 - 24, dy = y + 0.5 - 32;
        if (dx * dx + dy * dy < 4)
            return greyPixelOf(0.0f);
        return greyPixelOf(x < 48 ? 0.5f : 0.8f);
    });
}

TEST(LegacySpotHealing, HealsFromTheSurroundingsWithTheDonorsDetail)
{
    // r = 96 × 0.03125 = 3, R = 4.5; the spot's centre in image terms is y = 0.5.
    HealSpot spot = spotAt(0.25, 0.5, 3.0 / 96, 0.5, 0);
    PixelBuffer out = renderAll(applyLegacySpotHealing(speckImage(), {spot}));
    for (auto [x, y] : {std::pair{24, 32}, std::pair{23, 31}, std::pair{25, 32}})
        test::expectRgbaNear(test::pixelAt(out, x, y), greyPixelOf(0.5f), 2e-3f);
}

TEST(LegacySpotHealing, FillAtTheImageEdgeComesFromInsideTheImage)
{
    // A speck two pixels from the left edge of a flat 0.5 image: the surround average repeats
    // the image's edge and takes nothing from beyond it.
    RenderImage input = imageFrom(64, 64, [](int x, int y) {
        const double dx = x + 0.5 - 2.5, dy = y + 0.5 - 32;
        return greyPixelOf(dx * dx + dy * dy < 2 ? 0.0f : 0.5f);
    });
    PixelBuffer out = renderAll(applyLegacySpotHealing(input, {spotAt(2.5 / 64, 0.5, 3.0 / 64)}));
    for (int x = 0; x < 5; ++x)
        test::expectRgbaNear(test::pixelAt(out, x, 32), greyPixelOf(0.5f), 2e-3f);
}

TEST(LegacySpotHealing, DonorDetailIsLaidOnTheFill)
{
    // A flat surround of 0.3; the donor region carries a fine pattern around 0.7. Inside the
    // disc the result keeps the pattern's swing but sits at the surround's level.
    auto pattern = [](int x, int y) { return ((x + y) % 2) ? 0.1f : -0.1f; };
    RenderImage input = imageFrom(96, 64, [&](int x, int y) { return greyPixelOf(x < 48 ? 0.3f : 0.7f + pattern(x, y)); });
    HealSpot spot = spotAt(0.25, 0.5, 4.0 / 96, 0.5, 0);
    PixelBuffer out = renderAll(applyLegacySpotHealing(input, {spot}));
    Rgba a = test::pixelAt(out, 24, 32), b = test::pixelAt(out, 25, 32);
    EXPECT_NEAR((a.g + b.g) / 2, 0.3, 0.02);   // the fill's level
    EXPECT_GT(std::fabs(a.g - b.g), 0.15);     // the donor's detail
    EXPECT_NEAR(a.g - b.g, pattern(24, 32) - pattern(25, 32), 0.05);
}

TEST(LegacySpotHealing, PixelsOutsideTheDiscsAreUntouched)
{
    RenderImage input = test::patternImage(80, 60);
    HealSpot first = spotAt(0.3, 0.4, 0.05);
    HealSpot second = spotAt(0.7, 0.8, 0.04, -0.2, -0.1);
    PixelBuffer before = renderAll(input);
    PixelBuffer after = renderAll(applyLegacySpotHealing(input, {first, second}));
    int changed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            bool outside = true;
            for (const HealSpot& s : {first, second}) {
                auto g = *legacySpotGeometry(s, 80, 60);
                const double dx = x + 0.5 - g.centerX, dy = y + 0.5 - g.centerY;
                outside = outside && std::sqrt(dx * dx + dy * dy) >= g.outerRadius;
            }
            Rgba p = test::pixelAt(after, x, y), q = test::pixelAt(before, x, y);
            if (outside)
                ASSERT_EQ(p, q) << x << ", " << y;
            else
                changed += !(p == q);
        }
    EXPECT_GT(changed, 20);
}

TEST(LegacySpotHealing, GainsBeyondHalfAPercentApply)
{
    RenderImage input = test::patternImage(64, 64);
    HealSpot plain = spotAt(0.3, 0.5, 0.06, 0.3, 0);
    auto withGain = [&](double gain) {
        HealSpot s = plain;
        s.gainR = gain;
        return render(applyLegacySpotHealing(input, {s}), {16, 28, 8, 8});
    };
    PixelBuffer reference = withGain(1.0);
    EXPECT_TRUE(test::sameBits(withGain(1.004), reference));
    EXPECT_FALSE(test::sameBits(withGain(1.006), reference));
    EXPECT_FALSE(test::sameBits(withGain(0.994), reference));
}

TEST(LegacySpotHealing, OverlappingSpotsHealOneAfterTheOther)
{
    RenderImage input = test::patternImage(64, 48);
    HealSpot first = spotAt(0.4, 0.5, 0.06), second = spotAt(0.45, 0.5, 0.06, 0.2, 0.1);
    PixelBuffer together = renderAll(applyLegacySpotHealing(input, {first, second}));
    PixelBuffer chained = renderAll(applyLegacySpotHealing(applyLegacySpotHealing(input, {first}), {second}));
    PixelBuffer secondAlone = renderAll(applyLegacySpotHealing(input, {second}));
    EXPECT_TRUE(test::sameBits(together, chained));
    EXPECT_FALSE(test::sameBits(together, secondAlone));
}

TEST(LegacySpotHealing, BrokenSpotsAreSkipped)
{
    RenderImage input = test::patternImage(32, 32);
    HealSpot broken = spotAt(0.5, std::nan(""), 0.1);
    HealSpot huge = spotAt(0.5, 0.5, 1e300);
    EXPECT_TRUE(test::sameBits(renderAll(applyLegacySpotHealing(input, {broken, huge})), renderAll(input)));
}

TEST(LegacySpotHealing, ResultDoesNotDependOnTilingOrThreads)
{
    RenderImage healed = applyLegacySpotHealing(test::patternImage(90, 70),
                                                {spotAt(0.2, 0.3, 0.05), spotAt(0.8, 0.1, 0.03), spotAt(0.5, 0.5, 0.08)});
    PixelBuffer whole = render(healed, healed.extent(), {1, 0, nullptr});
    PixelBuffer banded = render(healed, healed.extent(), {4, 3, nullptr});
    EXPECT_TRUE(test::sameBits(whole, banded));
    // A tile equals the same part of the whole.
    PixelBuffer tile = render(healed, {30, 20, 25, 30});
    for (int y = 20; y < 50; ++y)
        for (int x = 30; x < 55; ++x)
            ASSERT_EQ(test::pixelAt(tile, x, y), test::pixelAt(whole, x, y)) << x << ", " << y;
}

TEST(LegacySpotHealing, StaysFiniteForZeroNegativeAndHugeInput)
{
    RenderImage input = imageFrom(40, 40, [](int x, int y) {
        switch ((x + 3 * y) % 4) {
        case 0: return greyPixelOf(0);
        case 1: return greyPixelOf(-1);
        case 2: return greyPixelOf(1e30f);
        default: return Rgba{0.5f, -2, 3e29f, 1};
        }
    });
    PixelBuffer out = renderAll(applyLegacySpotHealing(input, {spotAt(0.5, 0.5, 0.1), spotAt(0.1, 0.1, 0.05, 0.3, 0.2)}));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            Rgba p = test::pixelAt(out, x, y);
            ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b) && std::isfinite(p.a))
                << x << ", " << y;
        }
}

// The heal of a spot reads the image only in a box around the spot and its donor, never the
// whole frame: counting the source pixels a render computes shows it.
TEST(LegacySpotHealing, WorksInsideABoxAroundEachSpot)
{
    const int size = 400;
    auto count = std::make_shared<std::atomic<long>>(0);
    RenderImage source = mapPixels(test::patternImage(size, size), [count](Rgba p) {
        count->fetch_add(1, std::memory_order_relaxed);
        return p;
    });
    std::vector<HealSpot> spots{spotAt(0.25, 0.25, 0.01), spotAt(0.75, 0.6, 0.008, -0.1, 0.05),
                                spotAt(0.5, 0.9, 0.012)};
    render(source, source.extent());
    const long frame = count->exchange(0);
    ASSERT_EQ(frame, long(size) * size);
    render(applyLegacySpotHealing(source, spots), source.extent());
    // The frame once for the pixels outside the spots, plus a box of a few dozen pixels a side
    // per spot and donor (disc, blur reach): far below a second frame.
    EXPECT_LT(count->load(), frame + frame / 8);
}

}  // namespace
}  // namespace brisane
