// The SAM delineation's raster steps between the model stages and a family's mask, and the sky's
// reclaim of regions the scene analysis called sky.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <cstdint>
#include <vector>

#include "app/scene/SAMMaskMorphology.h"
#include "app/scene/SAMSkyReclaim.h"

namespace quessel {
namespace {

using namespace RVSAMDelineation;
using Bytes = std::vector<std::uint8_t>;

Bytes filledRect(Bytes mask, std::int64_t width, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                 std::uint8_t value = 255)
{
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x)
            mask[std::size_t(y * width + x)] = value;
    return mask;
}

std::int64_t setCount(const Bytes& mask)
{
    std::int64_t n = 0;
    for (auto v : mask)
        n += v != 0;
    return n;
}

// ---- Resampling ------------------------------------------------------------------------------------

TEST(SAMMaskMorphology, NearestUpsamplingSamplesCellCentres)
{
    EXPECT_EQ(nearestUpsampledMask(Bytes{7, 0}, 2, 1, 5, 1), (Bytes{255, 255, 0, 0, 0}));
    // Down as well as up: 4 cells to 2 pixels take cells 1 and 3.
    EXPECT_EQ(nearestUpsampledMask(Bytes{1, 0, 0, 1}, 4, 1, 2, 1), (Bytes{0, 255}));
    // Rows sample the same way: a 1 × 2 grid (clear, set) to 1 × 3 pixels.
    EXPECT_EQ(nearestUpsampledMask(Bytes{0, 1}, 1, 2, 1, 3), (Bytes{0, 255, 255}));
    EXPECT_TRUE(nearestUpsampledMask(Bytes{1, 0, 1}, 2, 1, 5, 1).empty());
    EXPECT_TRUE(nearestUpsampledMask(Bytes{1, 0}, 2, 1, 0, 1).empty());
}

TEST(SAMMaskMorphology, SeedFootprintDilatesOnlyTheOriginalMarks)
{
    // One cell in the corner of a 4 × 4 grid marks the 2 × 2 corner block.
    const SeedComponent corner{{0}, 1, 0, 0, 0, 0};
    const std::vector<SeedComponent> one{corner};
    EXPECT_EQ(dilatedSeedFootprint(one, 4, 4, 4, 4),
              (Bytes{1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Resampled to 8 × 8 the block covers 4 × 4 pixels.
    EXPECT_EQ(setCount(dilatedSeedFootprint(one, 4, 4, 8, 8)), 16);

    // A middle cell of a 5 × 1 row grows to three cells, not further: the dilation does not feed on
    // its own marks. Components are unioned; an index off the grid is ignored.
    const std::vector<SeedComponent> two{SeedComponent{{2}, 1, 2, 0, 2, 0}, SeedComponent{{99, -1}, 2, 0, 0, 0, 0}};
    EXPECT_EQ(dilatedSeedFootprint(two, 5, 1, 5, 1), (Bytes{0, 1, 1, 1, 0}));
    EXPECT_EQ(dilatedSeedFootprint({}, 5, 1, 5, 1), (Bytes{0, 0, 0, 0, 0}));
}

// ---- Border background -----------------------------------------------------------------------------

TEST(SAMMaskMorphology, BorderConnectedBackgroundFloodsFourConnected)
{
    // A ring whose inside touches the outside only diagonally stays enclosed.
    const Bytes mask = {
        0, 0,   0,   0,   0,
        0, 255, 255, 255, 0,
        0, 255, 0,   255, 0,
        0, 255, 255, 0,   0,
        0, 0,   0,   0,   0,
    };
    const auto outside = borderConnectedBackground(mask, 5, 5);
    ASSERT_EQ(outside.size(), 25U);
    EXPECT_FALSE(outside[12]);
    EXPECT_TRUE(outside[18]);
    EXPECT_FALSE(outside[6]);
    EXPECT_EQ(setCount(outside), 25 - 7 - 1);  // all but the ring and its inside

    EXPECT_TRUE(borderConnectedBackground(Bytes{}, 0, 0).empty());
    EXPECT_EQ(borderConnectedBackground(Bytes{0, 0, 0}, 2, 2), (Bytes{0, 0, 0, 0}));
}

// ---- Enclosed holes --------------------------------------------------------------------------------

TEST(SAMMaskMorphology, EnclosedHolesAreAbsorbedUpToTheSizeLimit)
{
    EXPECT_EQ(enclosedHoleLimit(200, 200), 256);
    EXPECT_EQ(enclosedHoleLimit(400, 400), 640);
    EXPECT_EQ(enclosedHoleLimit(320, 200), 256);  // exactly 64,000 pixels: a 250th
    struct Case {
        std::int64_t side, holePixels;
        bool absorbed;
    };
    const Case cases[] = {{200, 256, true}, {200, 257, false}, {400, 640, true}, {400, 641, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.holePixels) + " of " + std::to_string(c.side) + " squared");
        // The hole is laid out 16 pixels wide in raster order, so it is one 4-connected region.
        Bytes mask(std::size_t(c.side * c.side), 255);
        for (std::int64_t i = 0; i < c.holePixels; ++i)
            mask[std::size_t((2 + i / 16) * c.side + 2 + i % 16)] = 0;
        EXPECT_EQ(absorbEnclosedHoles(mask, c.side, c.side), c.absorbed ? c.holePixels : 0);
        EXPECT_EQ(setCount(mask), c.side * c.side - (c.absorbed ? 0 : c.holePixels));
    }
}

TEST(SAMMaskMorphology, HolesTouchingTheBorderOrOnlyACornerAreSeparate)
{
    // A one-pixel gap on the border is never absorbed; two single-pixel holes meeting at a corner are
    // two holes, each absorbed on its own.
    const std::int64_t w = 6, h = 5;
    Bytes mask(std::size_t(w * h), 255);
    mask[0] = 0;          // border corner
    mask[1 * w + 2] = 0;  // (2, 1)
    mask[2 * w + 3] = 0;  // (3, 2): diagonal neighbour
    const std::int64_t filled = absorbEnclosedHoles(mask, w, h);
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1 * w + 2], 255);
    EXPECT_EQ(mask[2 * w + 3], 255);

    Bytes wrong(5, 0);
    EXPECT_EQ(absorbEnclosedHoles(wrong, 2, 2), 0);
    EXPECT_EQ(wrong, Bytes(5, 0));
}

// ---- Extending downward ----------------------------------------------------------------------------

TEST(SAMMaskMorphology, ExtendDownwardReadsOnlyTheInput)
{
    const std::int64_t w = 3, h = 10;
    Bytes mask(std::size_t(w * h), 0);
    mask[5 * w + 1] = 255;
    mask[9 * w + 2] = 255;  // last row: adds nothing
    const auto extended = extendDownward(mask, 2, w, h);
    Bytes expected = mask;
    expected[6 * w + 1] = 255;
    expected[7 * w + 1] = 255;
    EXPECT_EQ(extended, expected);

    // Not a cascade: a full top row with n = 1 reaches row 1 only.
    Bytes top(std::size_t(w * h), 0);
    top = filledRect(top, w, 0, 0, w - 1, 0);
    EXPECT_EQ(setCount(extendDownward(top, 1, w, h)), 2 * w);

    EXPECT_EQ(extendDownward(mask, 0, w, h), mask);
    EXPECT_EQ(extendDownward(mask, 2, w, h + 1), mask);
}

// ---- Sky reclaim -----------------------------------------------------------------------------------

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb skyBlue{120, 160, 220};

Bytes uniformRgba(std::int64_t width, std::int64_t height, Rgb colour)
{
    Bytes rgba(std::size_t(4 * width * height));
    for (std::size_t p = 0; p < rgba.size() / 4; ++p) {
        rgba[4 * p] = colour.r;
        rgba[4 * p + 1] = colour.g;
        rgba[4 * p + 2] = colour.b;
        rgba[4 * p + 3] = 255;
    }
    return rgba;
}

void paint(Bytes& rgba, std::int64_t width, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
           Rgb colour)
{
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x) {
            const auto p = std::size_t(y * width + x);
            rgba[4 * p] = colour.r;
            rgba[4 * p + 1] = colour.g;
            rgba[4 * p + 2] = colour.b;
        }
}

// A 128 × 128 proxy whose top 80 rows are composed sky except a 10 × 10 seed-only hole at (30, 30).
struct EnclosedHoleScene {
    static constexpr std::int64_t size = 128;
    Bytes composed = filledRect(filledRect(Bytes(size * size, 0), size, 0, 0, size - 1, 79), size, 30, 30, 39, 39, 0);
    Bytes seed = filledRect(Bytes(size * size, 0), size, 30, 30, 39, 39);
    Bytes rgba = uniformRgba(size, size, skyBlue);
};

TEST(SAMSkyReclaim, AnEnclosedSmoothSkyColouredHoleIsGivenBack)
{
    const EnclosedHoleScene s;
    const auto result = reclaimSeedComponents(s.composed, s.seed, s.rgba, {}, s.size, s.size);
    EXPECT_EQ(result.reclaimedPixels, 100);
    EXPECT_EQ(result.reclaimedComponents, 1);
    EXPECT_EQ(setCount(result.composedMask), 80 * s.size);
}

TEST(SAMSkyReclaim, BrightnessOrBluenessDecides)
{
    struct Case {
        const char* name;
        Rgb colour;  // of the whole proxy, so smoothness and the tile match hold
        bool reclaimed;
    };
    const Case cases[] = {
        {"luma 99, blue minus red 12", {92, 102, 104}, true},
        {"luma 100, blue minus red 9", {94, 102, 103}, false},
        {"luma 125, blue minus red -5", {130, 125, 125}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnclosedHoleScene s;
        s.rgba = uniformRgba(s.size, s.size, c.colour);
        const auto result = reclaimSeedComponents(s.composed, s.seed, s.rgba, {}, s.size, s.size);
        EXPECT_EQ(result.reclaimedComponents, c.reclaimed ? 1 : 0);
    }
}

TEST(SAMSkyReclaim, ColourIsMatchedAgainstTheNearestTileWithItsSpreadAtLeastFour)
{
    // The sky's red alternates 119/121 on the sampled pixels (spread 1, raised to 4). A hole 40 reds
    // warmer lies 40 / 4 / √3 ≈ 5.8 spreads away (accepted); 60 reds warmer, 8.7 (refused). With
    // the spread left at 1 both would be refused.
    for (const auto& [warmer, reclaimed] : std::vector<std::pair<int, bool>>{{40, true}, {60, false}}) {
        SCOPED_TRACE(warmer);
        EnclosedHoleScene s;
        for (std::int64_t y = 0; y < s.size; ++y)
            for (std::int64_t x = 0; x < s.size; ++x)
                s.rgba[std::size_t(4 * (y * s.size + x))] = ((x / 2 + y / 2) % 2) ? 121 : 119;
        paint(s.rgba, s.size, 30, 30, 39, 39, Rgb{std::uint8_t(120 + warmer), skyBlue.g, skyBlue.b});
        const auto result = reclaimSeedComponents(s.composed, s.seed, s.rgba, {}, s.size, s.size);
        EXPECT_EQ(result.reclaimedComponents, reclaimed ? 1 : 0);
    }
}

TEST(SAMSkyReclaim, ARoughHoleIsRefused)
{
    EnclosedHoleScene s;
    // Stripes two pixels wide of alternating brightness: mean colour near the sky's, steep gradients.
    for (std::int64_t x = 30; x <= 39; ++x)
        paint(s.rgba, s.size, x, 30, x, 39, ((x - 30) / 2) % 2 == 0 ? Rgb{150, 190, 250} : Rgb{90, 130, 190});
    EXPECT_EQ(reclaimSeedComponents(s.composed, s.seed, s.rgba, {}, s.size, s.size).reclaimedComponents, 0);
}

TEST(SAMSkyReclaim, TheBandReachesATenthOfTheHeightBelowTheLowestSkyRow)
{
    // 64 × 480: sky rows 0 … 99, band 48 rows. A full-width region (touching the border, so not
    // enclosed) from row 140 has 8 rows in band (141 … 147 and 140): half of 16 rows, not of 20.
    const std::int64_t w = 64, h = 480;
    const Bytes composed = filledRect(Bytes(w * h, 0), w, 0, 0, w - 1, 99);
    const Bytes rgba = uniformRgba(w, h, skyBlue);
    for (const auto& [lastRow, reclaimed] : std::vector<std::pair<std::int64_t, bool>>{{155, true}, {159, false}}) {
        SCOPED_TRACE(lastRow);
        const Bytes seed = filledRect(Bytes(w * h, 0), w, 0, 140, w - 1, lastRow);
        const auto result = reclaimSeedComponents(composed, seed, rgba, {}, w, h);
        EXPECT_EQ(result.reclaimedComponents, reclaimed ? 1 : 0);
        EXPECT_EQ(result.reclaimedPixels, reclaimed ? w * (lastRow - 139) : 0);
    }
}

TEST(SAMSkyReclaim, ARegionOnTheBorderFarBelowTheSkyIsRefused)
{
    EnclosedHoleScene s;
    const Bytes seed = filledRect(Bytes(s.size * s.size, 0), s.size, 0, 110, 9, 119);
    EXPECT_EQ(reclaimSeedComponents(s.composed, seed, s.rgba, {}, s.size, s.size).reclaimedComponents, 0);
}

TEST(SAMSkyReclaim, TooFewSkySamplesInEveryTileReclaimNothing)
{
    // A 10 × 10 sky block gives its tile 25 samples; the hole inside it is enclosed but unmatched.
    const std::int64_t size = 128;
    const Bytes composed = filledRect(filledRect(Bytes(size * size, 0), size, 20, 20, 29, 29), size, 23, 23, 26, 26, 0);
    const Bytes seed = filledRect(Bytes(size * size, 0), size, 23, 23, 26, 26);
    const auto result = reclaimSeedComponents(composed, seed, uniformRgba(size, size, skyBlue), {}, size, size);
    EXPECT_EQ(result.reclaimedComponents, 0);
    EXPECT_EQ(result.composedMask, composed);
}

TEST(SAMSkyReclaim, ExcludedPixelsAreNeverAddedAndSplitTheRegion)
{
    const EnclosedHoleScene s;
    const Bytes exclusion = filledRect(Bytes(s.size * s.size, 0), s.size, 34, 30, 34, 39);
    const auto result = reclaimSeedComponents(s.composed, s.seed, s.rgba, exclusion, s.size, s.size);
    EXPECT_EQ(result.reclaimedComponents, 2);
    EXPECT_EQ(result.reclaimedPixels, 90);
    EXPECT_EQ(result.composedMask[std::size_t(35 * s.size + 34)], 0);
    // An exclusion mask of another length is ignored.
    EXPECT_EQ(reclaimSeedComponents(s.composed, s.seed, s.rgba, Bytes(3, 255), s.size, s.size).reclaimedPixels, 100);
}

TEST(SAMSkyReclaim, MalformedInputComesBackUnchanged)
{
    const EnclosedHoleScene s;
    const Bytes twoRows(8, 0), twoRowsSeed(8, 255);
    const auto flat = reclaimSeedComponents(twoRows, twoRowsSeed, uniformRgba(4, 2, skyBlue), {}, 4, 2);
    EXPECT_EQ(flat.composedMask, twoRows);
    EXPECT_EQ(flat.reclaimedPixels, 0);
    const Bytes shortRgba(s.rgba.begin(), s.rgba.end() - 4);
    const auto result = reclaimSeedComponents(s.composed, s.seed, shortRgba, {}, s.size, s.size);
    EXPECT_EQ(result.composedMask, s.composed);
    EXPECT_EQ(result.reclaimedComponents, 0);
}

}  // namespace
}  // namespace quessel
