/*
 * Checks the search for unexposed film along the edges of a raster, and the verdict on the film
 * type that may rest on it. Synthetic negatives with a rebate of known width first go through the
 * geometry, the scan for tiles and the grouping of tiles into a border, each tested by itself. The
 * detector then runs on such rasters, with or without a manual sample or a second raster for the
 * border, and its verdict, reason and evidence are compared. The expected tile counts and depths
 * are worked out for the default raster size and change with it.
 */
#include <gtest/gtest.h>

#include <set>

#include <cmath>

#include "Brisane/analysis/FilmBorderEvidence.h"
#include "Brisane/analysis/FilmTypeDetector.h"
#include "SyntheticNegatives.h"

using namespace brisane;
using namespace brisane::test;

using C = QSFilmTypeClassification;
using R = QSFilmTypeReason;
using E = QSFilmTypeEvidence;

namespace {

// At this size the top and bottom edges have 24 segments each and the sides 16, all 10 pixels
// long, so a complete rebate gives 2 × (24 + 16) = 80 tiles.
constexpr int W = 240;
constexpr int H = 160;

// The fields of the spec are, in order, the base colour, the width of the rebate in pixels (0 for
// none) and whether the picture has colour of its own.
AnalysisRaster negativeRaster(NegativeSpec spec, int width = W, int height = H)
{
    return rasterOf(width, height, negativePattern(width, height, spec));
}

// Equal channels, so a rebate of this colour says nothing in favour of colour film. The verdict on
// such a raster comes from the image area.
const Linear borderGrey{0.7, 0.7, 0.7};

}  // namespace

TEST(FilmBorderGeometry, UnitSegmentsAndDepths)
{
    FilmBorderGeometry large = filmBorderGeometry(1024, 683);
    EXPECT_EQ(large.unit, 3);
    EXPECT_EQ(large.sideSegmentCount, 16);
    // Twice 24 segments along the top and bottom plus twice 16 at the sides.
    EXPECT_EQ(large.perimeterCount, 80);
    // Depths are counted in units, so the deepest strip here begins 32 × 3 = 96 pixels from the
    // edge.
    EXPECT_EQ(large.depths, (std::vector<int>{2, 4, 8, 16, 32}));

    FilmBorderGeometry small = filmBorderGeometry(256, 170);
    EXPECT_EQ(small.unit, 2);
    EXPECT_EQ(small.sideSegmentCount, 16);
    EXPECT_EQ(small.depths, (std::vector<int>{2, 4, 8, 16}));

    // In proportion to the 24 segments along the width, 60 rows against 256 columns would give
    // only about 6.
    EXPECT_EQ(filmBorderGeometry(256, 60).sideSegmentCount, 12) << "at least 12 side segments";
}

// The scan reads nothing at or beyond its reach from the edges: whatever lies there (here
// black, or the rebate's own colour), the tiles and the border found are the same.
TEST(FilmBorderEvidence, ReadsNothingBeyondItsReach)
{
    EXPECT_EQ(filmBorderReach(1024, 683), 99) << "the deepest strip, 32 units of 3 in, is 3 thick";
    // The deepest strip begins at 16 units of 2 pixels, which is 32, and is 2 pixels thick.
    EXPECT_EQ(filmBorderReach(256, 170), 34);
    struct Row {
        const char* name;
        NegativeSpec spec;
        int width, height;
    } rows[] = {
        {"thin rebate all around", {orange, 3, true}, W, H},
        {"wide rebate, found by a deep strip", {orange, 24, true}, W, H},
        {"no rebate", {orange, 0, true}, W, H},
        {"rebate of the large raster's size", {orange, 20, true}, 1024, 683},
    };
    for (const Row& row : rows) {
        const AnalysisRaster whole = negativeRaster(row.spec, row.width, row.height);
        const int reach = filmBorderReach(row.width, row.height);
        // The second value is the first channel of the corner pixel, and the loop below writes it
        // to all four channels.
        for (const std::uint16_t beyond : {std::uint16_t(0), whole.pixel(0, 0)[0]}) {
            AnalysisRaster edges = whole;
            for (int y = reach; y < row.height - reach; ++y)
                for (int x = reach; x < row.width - reach; ++x)
                    for (int c = 0; c < 4; ++c)
                        edges.pixel(x, y)[c] = beyond;
            // The tiles are compared as well as the border, because a changed tile need not change
            // the border that is grouped from them.
            EXPECT_EQ(scanFilmBorderTiles(edges, 0.2), scanFilmBorderTiles(whole, 0.2)) << row.name << ", " << beyond;
            EXPECT_EQ(detectFilmBorder(edges, 0.2), detectFilmBorder(whole, 0.2)) << row.name << ", " << beyond;
        }
    }
}

TEST(FilmBorderEvidence, RebateAllAroundIsFound)
{
    auto border = detectFilmBorder(negativeRaster({orange, 3, true}), 0.2);
    ASSERT_TRUE(border);
    EXPECT_EQ(border->tileCount, 80);
    EXPECT_EQ(border->sideCount, 4);
    EXPECT_NEAR(border->red, 0.8, 1e-4);
    EXPECT_NEAR(border->green, 0.45, 1e-4);
    EXPECT_NEAR(border->blue, 0.25, 1e-4);
    EXPECT_NEAR(border->channelRatio, 0.8 / 0.25, 1e-3);
    ASSERT_TRUE(border->minimumInsideContrast);
    EXPECT_GE(*border->minimumInsideContrast, 1.08);
}

TEST(FilmBorderEvidence, TransitionDepthFollowsTheRebateWidth)
{
    // The depth is in pixels, at 2 pixels a unit, and names the first strip that no longer shows
    // the rebate. With a rebate of 6 pixels the strip at 4 still lies on it and the next one, at
    // 8, is picture.
    struct Row {
        const char* name;
        int rebate;
        int depth;
    } rows[] = {
        {"3-pixel rebate: first strip (2 units) is picture", 3, 4},
        {"6-pixel rebate: second strip (4 units)", 6, 8},
        {"10-pixel rebate: third strip (8 units)", 10, 16},
    };
    for (const Row& row : rows) {
        auto tiles = scanFilmBorderTiles(negativeRaster({orange, row.rebate, true}), 0.2);
        ASSERT_FALSE(tiles.empty()) << row.name;
        EXPECT_EQ(tiles.front().transitionDepth, row.depth) << row.name;
        EXPECT_EQ(tiles.front().side, 0) << row.name;
        EXPECT_TRUE(detectFilmBorder(negativeRaster({orange, row.rebate, true}), 0.2)) << row.name;
    }
}

TEST(FilmBorderEvidence, TilesComeOutClockwiseInPerimeterOrder)
{
    // Ties between equally large groups go to the one found first, so the walk's order matters:
    // clockwise from the top-left corner, positions rising without a break.
    auto tiles = scanFilmBorderTiles(negativeRaster({orange, 6, true}), 0.2);
    // The top edge has 24 segments, so more tiles than that means the walk has turned at least one
    // corner and the order is checked across it.
    ASSERT_GT(tiles.size(), 24u);
    for (std::size_t i = 1; i < tiles.size(); ++i)
        EXPECT_LT(tiles[i - 1].perimeterPosition, tiles[i].perimeterPosition) << "tile " << i;
    std::set<int> sides;
    for (const auto& tile : tiles)
        sides.insert(tile.side);
    EXPECT_EQ(sides.size(), 4u);
}

TEST(FilmBorderEvidence, NoBorderCases)
{
    EXPECT_TRUE(scanFilmBorderTiles(negativeRaster({orange, 0, true}), 0.2).empty()) << "scanned tight";

    // Rebate along the first 5 top segments only: 5 tiles on one side are too few.
    AnalysisRaster partial = rasterOf(W, H, [p = negativePattern(W, H, {orange, 0, true})](int x, int y) {
        // Segments along the top are 10 pixels long, so 50 pixels cover exactly five of them.
        return (y < 3 && x < 50) ? orange : p(x, y);
    });
    // The scan still reports these tiles. It is the grouping into a border that turns them down
    // for being too few.
    EXPECT_EQ(scanFilmBorderTiles(partial, 0.2).size(), 5u);
    EXPECT_FALSE(detectFilmBorder(partial, 0.2));

    // A dusty rebate: channels spread ±20% around their medians.
    AnalysisRaster dusty = rasterOf(W, H, [p = negativePattern(W, H, {orange, 3, true})](int x, int y) {
        if (x >= 3 && y >= 3 && x < W - 3 && y < H - 3)
            return p(x, y);
        // One factor scales all three channels, so the ratios between them stay those of the
        // rebate found above. What differs is the spread of the values within a tile.
        double f = 0.8 + 0.4 * noise(x, y, 7);
        return Linear{orange[0] * f, orange[1] * f, orange[2] * f};
    });
    EXPECT_TRUE(scanFilmBorderTiles(dusty, 0.2).empty());
}

TEST(FilmBorderEvidence, OneSideWithEnoughTilesCounts)
{
    // The whole top edge: 24 tiles, one side.
    AnalysisRaster top = rasterOf(W, H, [p = negativePattern(W, H, {orange, 0, true})](int x, int y) {
        // The side segments next to the corners have orange in only 3 of their 10 rows and give no
        // tiles, which is why a single side is counted.
        return y < 3 ? orange : p(x, y);
    });
    auto border = detectFilmBorder(top, 0.2);
    ASSERT_TRUE(border);
    EXPECT_EQ(border->sideCount, 1);
    EXPECT_EQ(border->tileCount, 24);
}

// --- the detector ---

namespace {

// A sample as if picked by hand, without a measured colour space. The detector takes its ratios
// from these three values as they stand.
FilmBaseSample manual(double r, double g, double b)
{
    return FilmBaseSample{CGRectCodable(0, 0, 0.1, 0.1), r, g, b, std::nullopt};
}

}  // namespace

TEST(FilmTypeDetector, Verdicts)
{
    const AnalysisRaster colourWithOrangeRebate = negativeRaster({orange, 3, true});
    const AnalysisRaster colourTight = negativeRaster({orange, 0, true});
    const AnalysisRaster monochromeWithRebate = negativeRaster({borderGrey, 3, false});
    const AnalysisRaster monochromeTight = negativeRaster({borderGrey, 0, false});
    // Monochrome picture whose outer tenth shows colour patches.
    const AnalysisRaster colourfulEdges =
        rasterOf(W, H, [mono = negativePattern(W, H, {borderGrey, 0, false}),
                        colour = negativePattern(W, H, {borderGrey, 0, true})](int x, int y) {
            // The centre leaves out a tenth on each side: 24 of 240 columns and 16 of 160 rows.
            // The centre and the full frame then disagree about colour, which is the conflict
            // expected below.
            bool centre = x >= 24 && x < W - 24 && y >= 16 && y < H - 16;
            return centre ? mono(x, y) : colour(x, y);
        });
    const AnalysisRaster dark = rasterOf(W, H, [](int, int) { return Linear{0, 0, 0}; });
    // With no step from rebate to picture, the orange does not count as a border, and the evidence
    // stays the image area.
    const AnalysisRaster uniformOrange = rasterOf(W, H, [](int, int) { return orange; });

    // The manual samples are chosen by their ratios. 0.8, 0.5, 0.3 falls from red to blue with
    // steps of 1.6 and 1.67 and counts as orange; 0.5, 0.5, 0.48 differs by 1.04 and counts as
    // neutral; 0.585 against 0.5 is 1.17 and lies between the two. 0.3, 0.5, 0.8 is as strongly
    // coloured as the first but rises towards blue, so it is not taken for a film base.
    struct Row {
        const char* name;
        const AnalysisRaster* raster;
        std::optional<FilmBaseSample> sample;
        C classification;
        R reason;
        E evidence;
    } rows[] = {
        {"colour negative with orange rebate", &colourWithOrangeRebate, {}, C::colorNegative, R::colorFilmBase,
         E::automaticFilmBorder},
        {"colour negative scanned tight", &colourTight, {}, C::colorNegative, R::colorVariation, E::imageArea},
        {"black-and-white with rebate", &monochromeWithRebate, {}, C::blackAndWhite, R::monochromeVariation,
         E::imageArea},
        {"black-and-white scanned tight", &monochromeTight, {}, C::blackAndWhite, R::monochromeVariation,
         E::imageArea},
        {"orange manual sample wins over a monochrome image", &monochromeTight, manual(0.8, 0.5, 0.3), C::colorNegative,
         R::colorFilmBase, E::manualFilmBase},
        {"neutral manual sample and monochrome image", &monochromeTight, manual(0.5, 0.5, 0.48), C::blackAndWhite,
         R::monochromeFilmBaseAndImage, E::manualFilmBase},
        {"neutral manual sample but colour image", &colourTight, manual(0.5, 0.5, 0.48), C::uncertain,
         R::conflictingEvidence, E::manualFilmBase},
        {"near-orange manual sample", &monochromeTight, manual(0.585, 0.5, 0.5), C::uncertain,
         R::overlappingEvidence, E::manualFilmBase},
        {"coloured sample without the orange order", &monochromeTight, manual(0.3, 0.5, 0.8), C::uncertain,
         R::conflictingEvidence, E::manualFilmBase},
        {"colour only at the edges", &colourfulEdges, {}, C::uncertain, R::conflictingEvidence, E::imageArea},
        {"dark frame", &dark, {}, C::uncertain, R::insufficientEvidence, E::imageArea},
        {"uniform orange frame", &uniformOrange, {}, C::uncertain, R::conflictingEvidence, E::imageArea},
    };
    for (const Row& row : rows) {
        QSFilmTypeDetection d = detectFilmType(*row.raster, nullptr, row.sample, 0.1);
        EXPECT_EQ(d.classification, row.classification) << row.name << ": " << d.diagnosticReason();
        EXPECT_EQ(d.reason, row.reason) << row.name << ": " << d.diagnosticReason();
        EXPECT_EQ(d.evidence, row.evidence) << row.name;
        EXPECT_EQ(d.detectorVersion, "qs-film-type-v2");
        // The measurements of the image are filled in whatever the verdict, even for a frame that
        // is entirely black.
        EXPECT_TRUE(d.imageChromaDispersion && d.imageFullFrameValidPixelFraction && d.clearEndChannelRatio)
            << row.name;
        EXPECT_FALSE(d.imageFullFrameChromaDispersion == std::nullopt) << row.name;
    }
}

TEST(FilmTypeDetector, ManualOrangeSampleConfidenceAndEvidenceNumbers)
{
    QSFilmTypeDetection d = detectFilmType(negativeRaster({borderGrey, 0, false}), nullptr, manual(0.8, 0.5, 0.3), 0.1);
    EXPECT_NEAR(d.confidence, 0.95, 1e-12);
    EXPECT_NEAR(*d.filmBaseChannelRatio, 0.8 / 0.3, 1e-12);
    EXPECT_NEAR(*d.filmBaseRedGreenRatio, 1.6, 1e-12);
    EXPECT_NEAR(*d.filmBaseGreenBlueRatio, 0.5 / 0.3, 1e-12);
    // A manual sample counts as one tile on one side. It has no picture beside it to compare with,
    // so the inside contrast stays empty.
    EXPECT_EQ(d.filmBorderTileCount, 1);
    EXPECT_EQ(d.filmBorderSideCount, 1);
    EXPECT_FALSE(d.filmBorderMinimumInsideContrast);
}

TEST(FilmTypeDetector, ConfidencesStayWithinTheirRanges)
{
    QSFilmTypeDetection neutral =
        detectFilmType(negativeRaster({borderGrey, 0, false}), nullptr, manual(0.5, 0.5, 0.48), 0.1);
    // The upper bound depends on the evidence: 0.9 for a neutral sample together with the image,
    // 0.72 for the image alone and 0.95 for an orange border.
    EXPECT_GT(neutral.confidence, 0.5);
    EXPECT_LE(neutral.confidence, 0.9);
    QSFilmTypeDetection mono = detectFilmType(negativeRaster({borderGrey, 0, false}), nullptr, std::nullopt, 0.1);
    EXPECT_GE(mono.confidence, 0.5);
    EXPECT_LE(mono.confidence, 0.72);
    QSFilmTypeDetection border = detectFilmType(negativeRaster({orange, 3, true}), nullptr, std::nullopt, 0.1);
    EXPECT_GE(border.confidence, 0.5);
    EXPECT_LE(border.confidence, 0.95);
    EXPECT_EQ(border.filmBorderTileCount, 80);
    EXPECT_EQ(border.filmBorderSideCount, 4);
    EXPECT_TRUE(border.filmBorderMinimumInsideContrast);
}

TEST(FilmTypeDetector, WithoutFilmBaseTheBaseNumbersAreAbsent)
{
    QSFilmTypeDetection d = detectFilmType(negativeRaster({orange, 0, true}), nullptr, std::nullopt, 0.1);
    // Without a border the counts are 0, while the ratios are empty, so a missing base cannot be
    // mistaken for a measured one.
    EXPECT_EQ(d.filmBorderTileCount, 0);
    EXPECT_EQ(d.filmBorderSideCount, 0);
    EXPECT_FALSE(d.filmBaseChannelRatio);
    EXPECT_FALSE(d.filmBaseRedGreenRatio);
    EXPECT_FALSE(d.filmBaseGreenBlueRatio);
    EXPECT_FALSE(d.filmBorderMinimumInsideContrast);
}

TEST(FilmTypeDetector, BorderRasterIsPreferredWhenGiven)
{
    // The detector raster is scanned tight; the border-scan raster shows the rebate.
    const AnalysisRaster detector = negativeRaster({orange, 0, true});
    const AnalysisRaster border = negativeRaster({orange, 3, true});
    // The tight raster by itself gives colour variation in the image area, as in the verdicts
    // above, so this result can only come from the second raster.
    QSFilmTypeDetection d = detectFilmType(detector, &border, std::nullopt, 0.1);
    EXPECT_EQ(d.evidence, E::automaticFilmBorder);
    EXPECT_EQ(d.reason, R::colorFilmBase);
}
