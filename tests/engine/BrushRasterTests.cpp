/*
 * Tests for painting brush strokes into an 8-bit mask and for the cache that keeps the painted
 * rasters. The painting tests turn strokes into a plain byte buffer and look at single pixels, so
 * expected values can be worked out by hand from raster positions. The later tests go through
 * rasterizeBrushStrokes, which sizes the raster from a rectangle, looks in the cache by component
 * id, strokes and size, and then reuses, continues or repaints. The cache tests drive the store,
 * lookup and retain calls directly; there the order of calls matters, because the clock and the
 * eviction order depend on it.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineReadBack.h"
#include "Brisane/engine/masks/BrushRasterCache.h"
#include "Brisane/engine/masks/BrushRasterizer.h"
#include "tests/engine/MaskTestSupport.h"

namespace brisane {
namespace {

using test::stroke;

// A square rectangle gives a 2048 × 2048 raster; a 2:1 one 2048 × 1024.
constexpr int rectWidth = 200;
constexpr int rectHeight = 100;
constexpr int W = 2048;
constexpr int H = 1024;

// One byte per pixel, row after row, starting at 0 so that a nonzero byte means a stroke painted
// there. The caller must keep column below W and row below H, since at() does not check them.
struct Raster {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(std::size_t(W) * H, 0);
    std::uint8_t at(int column, int row) const { return bytes[std::size_t(row) * W + std::size_t(column)]; }
    int painted() const { return int(std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; })); }
};

Raster painted(const std::vector<MaskBrushStroke>& strokes)
{
    Raster raster;
    paintBrushStrokes(strokes, raster.bytes, W, H);
    return raster;
}

// A point at raster position (column, row).
MaskBrushPoint at(double column, double row) { return {column / W, row / H}; }

// A stroke radius of `pixels` raster pixels.
double radiusOf(double pixels) { return pixels / W; }

MaskComponent brushOf(std::vector<MaskBrushStroke> strokes)
{
    MaskComponent c(MaskKind::brush);
    c.brushStrokes = std::move(strokes);
    return c;
}

// A failed read-back turns into an empty vector.
std::vector<std::uint8_t> bytesOf(const Image& raster)
{
    auto bytes = grayImageBytes(raster, raster.width(), raster.height());
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

TEST(BrushRaster, sizeFollowsTheAspectRatio)
{
    struct Row {
        double width, height;
        BrushRasterSize expected;
    };
    // The longer side becomes 2048 whatever the input scale, so 300 × 300 is scaled up and 600 ×
    // 400 matches 6000 × 4000. The shorter side follows the ratio: 2048 × 4000 / 6000 = 1365.3,
    // stored as 1365. For 1 × 5000 that gives 0.4, which is raised to 1 so that no side is ever
    // empty.
    const Row rows[] = {
        {6000, 4000, {2048, 1365}}, {4000, 6000, {1365, 2048}}, {1, 5000, {1, 2048}},
        {5000, 1, {2048, 1}},       {300, 300, {2048, 2048}},   {600, 400, {2048, 1365}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(brushRasterSize(row.width, row.height), row.expected) << row.width << " × " << row.height;
}

TEST(BrushRaster, dabs)
{
    struct Row {
        const char* name;
        std::vector<MaskBrushStroke> strokes;
        int column, row;  // a pixel to look at
        std::uint8_t expected;
        int expectedPainted;  // −1: not checked
    };
    // Half intensity is 127.5 and is stored as 127; erasing half of 255 leaves 128. Overlapping
    // strokes do not add up: pixel 102 is 2 pixels from both centres, so a sum would give 254.
    // Strokes apply in list order, which is why an eraser that comes first has nothing to remove.
    // In the last row the path from x = -4e9 to 9e9 passes x = 0 at y of about 2.8e9, so it misses
    // the raster; stepping along it by one radius would take more than 10^11 dabs.
    const Row rows[] = {
        {"radius 0 paints one pixel of radius 1", {stroke({at(100, 100)}, 0, 0.5)}, 100, 100, 255, 1},
        {"intensity 0.5 gives core bytes of 127", {stroke({at(100, 100)}, radiusOf(10), 0, 0.5)}, 100, 100, 127, -1},
        {"intensity 0 paints nothing", {stroke({at(100, 100)}, radiusOf(10), 0.5, 0)}, 100, 100, 0, 0},
        {"a stroke without points paints nothing", {stroke({})}, 0, 0, 0, 0},
        {"overlap of two half strokes stays 127",
         {stroke({at(100, 100)}, radiusOf(10), 0, 0.5), stroke({at(104, 100)}, radiusOf(10), 0, 0.5)}, 102, 100, 127, -1},
        {"erasing half of a full stroke leaves 128",
         {stroke({at(100, 100)}, radiusOf(10), 0), stroke({at(100, 100)}, radiusOf(10), 0, 0.5, true)}, 100, 100, 128, -1},
        {"erasing before painting leaves nothing", {stroke({at(100, 100)}, radiusOf(10), 0, 1, true)}, 100, 100, 0, 0},
        {"painting after erasing paints again",
         {stroke({at(100, 100)}, radiusOf(10), 0), stroke({at(100, 100)}, radiusOf(10), 0, 1, true),
          stroke({at(100, 100)}, radiusOf(10), 0, 0.5)},
         100, 100, 127, -1},
        {"NaN coordinates count as 0", {stroke({{std::nan(""), std::nan("")}}, radiusOf(3), 0)}, 0, 0, 255, -1},
        {"strokes far outside cost nothing and paint nothing",
         {stroke({{-5e9, 0.5}, {-4e9, 0.5}, {9e9, 9e9}}, radiusOf(3), 0)}, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Raster raster = painted(row.strokes);
        EXPECT_EQ(raster.at(row.column, row.row), row.expected);
        if (row.expectedPainted >= 0) {
            EXPECT_EQ(raster.painted(), row.expectedPainted);
        }
    }
}

TEST(BrushRaster, aSinglePointPaintsOneRoundDabWithItsRim)
{
    // Radius 10 pixels; feather 0 still leaves a rim of 0.75 pixel.
    const Raster raster = painted({stroke({at(500, 400)}, radiusOf(10), 0)});
    // Running to 11 takes in both sides of the edge: 9 is inside the core of 9.25, while 10 lies
    // exactly on the radius and must already be 0.
    for (int d = 0; d <= 11; ++d) {
        // The same byte at the same distance in the four directions: a round dab.
        const std::uint8_t right = raster.at(500 + d, 400);
        EXPECT_EQ(raster.at(500 - d, 400), right) << d;
        EXPECT_EQ(raster.at(500, 400 + d), right) << d;
        EXPECT_EQ(raster.at(500, 400 - d), right) << d;
        if (d <= 9) {
            EXPECT_EQ(right, 255) << d;  // within the core (10 − 0.75)
        } else {
            EXPECT_EQ(right, 0) << d;  // at or beyond the radius
        }
    }
    // On the rim, between 9.25 and 10 pixels out, the dab fades.
    const std::uint8_t diagonal = raster.at(507, 407);  // distance 9.899
    EXPECT_GT(diagonal, 0);
    EXPECT_LT(diagonal, 255);
    // The disc covers about 314 pixels; the 10% margin of about 31 allows for whole pixels along
    // the edge.
    const double area = 3.14159265 * 10 * 10;
    EXPECT_NEAR(raster.painted(), area, 0.1 * area);
}

TEST(BrushRaster, segmentsAreFilledWithDabs)
{
    // The points lie 800 and 400 pixels apart with a radius of 8, so without dabs in between
    // nearly every sampled pixel would be 0.
    const Raster raster = painted({stroke({at(100, 300), at(900, 300), at(900, 700)}, radiusOf(8), 0)});
    for (int column = 100; column <= 900; column += 37)
        EXPECT_EQ(raster.at(column, 300), 255) << column;
    for (int row = 300; row <= 700; row += 29)
        EXPECT_EQ(raster.at(900, row), 255) << row;
    // This is the midpoint of the straight line from the first point to the last, so it also shows
    // that the path is not closed or cut short.
    EXPECT_EQ(raster.at(500, 500), 0);
}

TEST(BrushRaster, aComponentWithoutPaintedPointsHasNoRaster)
{
    BrushRasterCache cache;
    EXPECT_TRUE(rasterizeBrushStrokes(brushOf({stroke({}), stroke({})}), rectWidth, rectHeight, cache).isNull());
    EXPECT_TRUE(rasterizeBrushStrokes(brushOf({}), rectWidth, rectHeight, cache).isNull());
    const MaskComponent painted = brushOf({stroke({{0.5, 0.5}})});
    // A side below 1 gives no raster even though the component has a painted point.
    EXPECT_TRUE(rasterizeBrushStrokes(painted, 0.5, 100, cache).isNull());
    // The three null results must not take up room in the cache.
    EXPECT_EQ(cache.entryCount(), 0u);
    const Image raster = rasterizeBrushStrokes(painted, rectWidth, rectHeight, cache);
    ASSERT_FALSE(raster.isNull());
    EXPECT_EQ(raster.width(), W);
    EXPECT_EQ(raster.height(), H);
    EXPECT_EQ(raster.channels(), 1);
    EXPECT_EQ(raster.depth(), PixelDepth::uint8);
}

// Continuing from a cached raster gives the raster painted from scratch, byte for byte.
TEST(BrushRaster, appendedStrokesContinueTheCachedRaster)
{
    // Painting and erasing strokes are mixed, with different feathers and intensities, so a wrong
    // order or a rounding difference when continuing would show up in the bytes.
    const std::vector<MaskBrushStroke> all = {
        stroke({{0.1, 0.2}, {0.4, 0.6}}, 0.03, 0.5),
        stroke({{0.3, 0.3}}, 0.05, 0.2, 0.6),
        stroke({{0.2, 0.4}, {0.35, 0.45}}, 0.02, 0.8, 1, true),
        stroke({{0.6, 0.1}, {0.9, 0.9}, {0.7, 0.95}}, 0.01, 0, 0.9),
        stroke({{0.8, 0.5}}, 0.04, 0.5, 0.7, true),
    };
    BrushRasterCache continued;
    // Created once, outside the loop, so its id stays the same while the strokes grow; under a new
    // id the cache would find nothing to continue.
    MaskComponent component = brushOf({});
    for (std::size_t count = 1; count <= all.size(); ++count) {
        SCOPED_TRACE(count);
        component.brushStrokes.assign(all.begin(), all.begin() + std::ptrdiff_t(count));
        const Image appended = rasterizeBrushStrokes(component, rectWidth, rectHeight, continued);
        // An empty cache in each round forces a full repaint to compare with. In the first round
        // both sides paint from scratch; from the second on, the other cache holds the raster of
        // one stroke fewer.
        BrushRasterCache fresh;
        const Image fromScratch = rasterizeBrushStrokes(component, rectWidth, rectHeight, fresh);
        EXPECT_EQ(bytesOf(appended), bytesOf(fromScratch));
        // An exact hit hands out the cached raster and paints nothing.
        EXPECT_TRUE(rasterizeBrushStrokes(component, rectWidth, rectHeight, continued).isSameImage(appended));
    }
}

TEST(BrushRaster, onlyATruePrefixIsContinued)
{
    // A marker byte no stroke reaches tells whether the cached raster was continued.
    const MaskBrushStroke first = stroke({{0.5, 0.5}}, 0.02);
    const MaskBrushStroke second = stroke({{0.6, 0.5}}, 0.02);
    // The copy keeps the id, so this case differs from the cached stroke in its radius alone; the
    // next copy differs in its id alone.
    MaskBrushStroke firstWithOtherRadius = first;
    firstWithOtherRadius.radius = 0.03;
    MaskBrushStroke firstWithNewId = first;
    firstWithNewId.id = Uuid::random();

    std::vector<std::uint8_t> marked(std::size_t(W) * H, 0);
    // The strokes lie near the middle of the raster, so a repaint leaves 0 in this corner and 99
    // can only come from the cached image.
    marked[0] = 99;
    const Image markedRaster = test::grayBitmap(W, H, marked);

    struct Row {
        const char* name;
        Image cached;
        std::vector<MaskBrushStroke> current;
        bool continued;
    };
    // Continuing needs the cached strokes to equal the start of the current list, ids included.
    // The last row has a matching prefix, but its 4 × 4 image is stored as W × H and cannot be
    // read at that size, so the strokes are painted from scratch.
    const Row rows[] = {
        {"a stroke appended", markedRaster, {first, second}, true},
        {"an earlier stroke's radius changed", markedRaster, {firstWithOtherRadius, second}, false},
        {"the same path under a new id", markedRaster, {firstWithNewId, second}, false},
        {"a cached raster that cannot be read back", test::grayBitmap(4, 4, std::vector<std::uint8_t>(16, 99)),
         {first, second}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BrushRasterCache cache;
        MaskComponent component = brushOf(row.current);
        // The entry claims to hold just the first stroke, whatever image is given.
        cache.storeBrushRaster(row.cached, component.id, {first}, W, H);
        const Image raster = rasterizeBrushStrokes(component, rectWidth, rectHeight, cache);
        EXPECT_EQ(bytesOf(raster)[0] == 99, row.continued);
        // Continued or repainted, the result replaces the entry and is then found under the full
        // stroke list.
        EXPECT_TRUE(cache.cachedBrushRaster(component.id, row.current, W, H).isSameImage(raster));
    }
}

TEST(BrushRasterCache, capacityFollowsTheComponentsInUse)
{
    BrushRasterCache cache;
    EXPECT_EQ(cache.capacity(), 8u);
    EXPECT_EQ(cache.clock(), 0u);
    EXPECT_EQ(cache.entryCount(), 0u);

    auto idsOf = [](int count) {
        std::set<Uuid> ids;
        while (int(ids.size()) < count)
            ids.insert(Uuid::random());
        return ids;
    };
    struct Row {
        const char* name;
        int ids;
        std::size_t expected;
    };
    // The rows share one cache, so their order matters. Capacity is the number of ids but at least
    // 8: 3 gives 8, 12 gives 12. The empty set expects 12 because the row before it left that
    // value.
    const Row rows[] = {{"3 ids", 3, 8}, {"12 ids", 12, 12}, {"an empty set keeps it", 0, 12}, {"back to 8", 1, 8}};
    for (const Row& row : rows) {
        cache.retainBrushRasters(idsOf(row.ids));
        EXPECT_EQ(cache.capacity(), row.expected) << row.name;
    }
}

TEST(BrushRasterCache, evictsTheLeastRecentlyUsedOtherEntry)
{
    BrushRasterCache cache;
    const Image raster = test::uniformGrayBitmap(2, 1, 1);
    const std::vector<MaskBrushStroke> strokes{stroke({{0.5, 0.5}})};
    // Eight ids fill the cache, and the ninth and tenth each force one eviction.
    std::vector<Uuid> ids(10);
    for (Uuid& id : ids)
        id = Uuid::random();
    // Each store moves the clock on by one, so a lower index means an older entry.
    for (int i = 0; i < 8; ++i)
        cache.storeBrushRaster(raster, ids[std::size_t(i)], strokes, 2, 1);
    EXPECT_EQ(cache.clock(), 8u);
    EXPECT_FALSE(cache.cachedBrushRaster(ids[0], strokes, 2, 2));  // another size: no hit, no use
    EXPECT_EQ(cache.clock(), 8u);
    EXPECT_TRUE(cache.cachedBrushRaster(ids[0], strokes, 2, 1));  // 0 becomes the newest
    EXPECT_EQ(cache.clock(), 9u);

    cache.storeBrushRaster(raster, ids[8], strokes, 2, 1);
    EXPECT_EQ(cache.entryCount(), 8u);
    EXPECT_TRUE(cache.contains(ids[0]));
    EXPECT_FALSE(cache.contains(ids[1]));  // the least recently used
    EXPECT_TRUE(cache.contains(ids[8]));   // never the one just stored

    // Retaining marks the components in use: the others go first.
    cache.retainBrushRasters({ids[2], ids[3]});
    cache.storeBrushRaster(raster, ids[9], strokes, 2, 1);
    EXPECT_TRUE(cache.contains(ids[2]));
    EXPECT_TRUE(cache.contains(ids[3]));
    EXPECT_FALSE(cache.contains(ids[4]));
    EXPECT_EQ(cache.entryCount(), 8u);
}

TEST(BrushRasterCache, aNewEngineStartsEmpty)
{
    // The engine hands out both a brush raster cache and a range cube memo, and neither may hold
    // entries or have moved its clock before first use.
    CoreImageConversionEngine engine(true);
    EXPECT_EQ(engine.brushRasterCache().entryCount(), 0u);
    EXPECT_EQ(engine.brushRasterCache().capacity(), 8u);
    EXPECT_EQ(engine.brushRasterCache().clock(), 0u);
    EXPECT_EQ(engine.rangeCubeMemo().entryCount(), 0u);
    EXPECT_EQ(engine.rangeCubeMemo().clock(), 0u);
}

}  // namespace
}  // namespace brisane
