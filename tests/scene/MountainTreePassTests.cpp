// The mountain and tree passes: each converts its fixture exactly at its own thresholds.

#include <gtest/gtest.h>

#include "RefinementFixture.h"
#include "app/scene/MountainTreePasses.h"

namespace quessel {
namespace {

using namespace RVSceneFamilyRefinement;
using test::Look;
using test::Rect;
using test::SyntheticProxy;
// Needed only by the island tests; the other passes here take no family table.
const auto mountainTreeFamilyTable = classFamilyTable();

// Green, textured foliage; strong foliage is rougher still (texture 0.07).
const Look foliage{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.03f, 0.04f};
// The values are red, green and blue shares adding up to 1, then brightness, saturation, gradient
// and texture. Texture is the only one that differs from foliage: the region test below converts
// 512 pixels at 0.07 and refuses them at a mean of 0.064.
const Look strongFoliage{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.03f, 0.07f};
// Bare grey rock, textured but no vegetation.
const Look rock{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.02f, 0.03f, 0.04f};

// A full-frame mountain whose current map is mountain, without tree votes, looking like rock.
struct Mountain {
    // Declared before current because members are initialised in this order. The proxy keeps the
    // image features, full-frame classes and votes, while current is the separate map that the
    // passes are to change.
    SyntheticProxy proxy;
    std::vector<SceneClassID> current;

    // The copy into current must come after paintClass; taken earlier it would miss the mountain
    // class. The full-frame map stays at 192 from here on, even where seeds later change current
    // to 184.
    Mountain(std::int64_t width, std::int64_t height) : proxy(width, height)
    {
        proxy.paintClass({0, 0, width, height}, 192);
        proxy.paint({0, 0, width, height}, rock);
        current = proxy.votes.resolvedClassIDs;
    }

    // Crop trees with two tree votes: seeds.
    void seeds(Rect r, const Look& look = foliage)
    {
        // A seed differs from its surroundings in two ways: current says tree over a full-frame
        // mountain, and it has two tree votes. The full-frame class is left alone, since the seed
        // mask is computed from all three inputs.
        proxy.forEach(r, [&](std::size_t i) {
            current[i] = 184;
            proxy.votes.rawCropEvidence[i].treeVotes = 2;
        });
        proxy.paint(r, look);
    }

    // Mountain still, with one tree vote.
    void voted(Rect r, const Look& look = foliage)
    {
        // Sets the vote to 1 even where seeds had set 2, and leaves current untouched. Calling it
        // over existing seeds would therefore weaken them, so tests whose rectangles overlap call
        // voted first and seeds afterwards.
        proxy.forEach(r, [&](std::size_t i) { proxy.votes.rawCropEvidence[i].treeVotes = 1; });
        proxy.paint(r, look);
    }

    // Computed afresh from the present maps and votes at each call, so a scene can be repainted
    // between two runs without a stale mask.
    std::vector<bool> seedMask() const
    {
        return treeOverMountainSeeds(proxy.votes.fullClassIDs, current, proxy.votes.rawCropEvidence);
    }

    using Pass = std::vector<SceneClassID> (*)(const RVSceneImageFeatures&, std::span<const SceneClassID>,
                                               std::vector<SceneClassID>, std::span<const RVSceneRawCropEvidence>,
                                               const std::vector<bool>&);
    // The pass receives current by value and returns its own map, so the scene is unchanged
    // afterwards. Tests rely on this to compare the result with current or to run a second pass on
    // the same scene.
    std::vector<SceneClassID> run(Pass pass) const
    {
        return pass(proxy.features, proxy.votes.fullClassIDs, current, proxy.votes.rawCropEvidence, seedMask());
    }

    // Counts every tree inside r, seeds included: 32 seeds and 32 converted pixels give 64, and a
    // pass that does nothing still gives 32. The rectangle must lie within the frame, as the
    // coordinates are used unchecked as an index.
    std::int64_t treesAfter(Pass pass, Rect r) const
    {
        const std::vector<SceneClassID> after = run(pass);
        std::int64_t trees = 0;
        for (std::int64_t y = r.y; y < r.y + r.height; ++y)
            for (std::int64_t x = r.x; x < r.x + r.width; ++x)
                trees += after[std::size_t(proxy.index(x, y))] == 184;
        return trees;
    }
};

// The two pixels differ in all three terms, so the sum shows each weight. The gradient term takes
// 0.1, the larger of 0.1 and 0.02; the chroma distance is the root of 0.01 + 0.01, or 0.1414. The
// total is about 0.222.
TEST(ColourCost, WeighsGradientBrightnessAndChroma)
{
    SyntheticProxy proxy(2, 1);
    proxy.paint({0, 0, 1, 1}, Look{0.3f, 0.4f, 0.3f, -1.0f, 0.0f, 0.1f});
    proxy.paint({1, 0, 1, 1}, Look{0.3f, 0.3f, 0.4f, -1.2f, 0.0f, 0.02f});
    // 0.45 × 0.1 + 0.25 × 0.2 + 0.3 × min(3 × 0.1414, 1)
    EXPECT_NEAR(colourCost(0, 1, proxy.features), 0.045 + 0.05 + 0.3 * 3 * std::sqrt(0.02), 1e-6);
    // Each difference now exceeds its cap: gradient 2.0, brightness 2.0 and three times a chroma
    // distance of about 0.62. What remains is the sum of the weights, 0.45 + 0.25 + 0.3 = 1.
    proxy.paint({1, 0, 1, 1}, Look{0.8f, 0.1f, 0.1f, -3.0f, 0.0f, 2.0f});
    EXPECT_NEAR(colourCost(0, 1, proxy.features), 1.0, 1e-9) << "every term is capped";
}

// A region may hold at most five pixels per seed, seeds included, and needs at least 8 seeds. The
// last case has exactly five per seed, 35 to 7, so only the seed count can stop it. A region over
// the limit gains nothing, not even a part: 41 pixels leave just the 8 seeds.
TEST(GrowTreesIntoMountain, EightSeedsTakeAtMostFortyPixels)
{
    const struct {
        const char* name;
        // The extra pixel at (8, 0) touches the block and brings the region to 41, but lies
        // outside the rectangle that is counted. An empty rectangle adds nothing.
        Rect voted, extra, seeds;
        std::int64_t trees;  // in the voted rectangle afterwards
    } cases[] = {
        {"8 seeds in 40 pixels", {0, 0, 8, 5}, {0, 0, 0, 0}, {0, 0, 8, 1}, 40},
        {"8 seeds in 41 pixels", {0, 0, 8, 5}, {8, 0, 1, 1}, {0, 0, 8, 1}, 8},
        {"7 seeds in 35 pixels", {0, 0, 7, 5}, {0, 0, 0, 0}, {0, 0, 7, 1}, 7},
    };
    for (const auto& c : cases) {
        Mountain m(12, 12);
        m.voted(c.voted);
        m.voted(c.extra);
        // Must follow the two voted calls, which would otherwise set the seeds' votes back to 1.
        m.seeds(c.seeds);
        EXPECT_EQ(m.treesAfter(growTreesIntoMountain, c.voted), c.trees) << c.name;
    }
}

TEST(GrowTreesIntoMountain, FlatPixelsAndColourBreaksStopTheGrowth)
{
    // 8 seeds on row 0 of a voted 8 × 10 block: 80 pixels are too many for them, unless row 5
    // breaks the block and leaves the 40 above it.
    const struct {
        const char* name;
        // The close grey row has the foliage's brightness, so its colour cost is about 0.014 for
        // gradient plus 0.096 for chroma, or 0.11, and growth passes through it into the oversized
        // block. For the red row chroma alone gives about 0.24, which is above 0.22.
        Look row5;
        std::int64_t trees;  // in rows 0 to 4
    } cases[] = {
        {"no break", foliage, 8},
        {"a flat grey row", Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.02f, 0.015f, 0.017f}, 40},
        {"a flat blue row", Look{0.3f, 0.3f, 0.4f, -1.0f, 0.1f, 0.015f, 0.019f}, 40},
        {"a grey row with gradient 0.016 is not flat, and close", Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.5f, 0.02f, 0.016f, 0.0f}, 8},
        {"a red row: colour cost above 0.22", Look{0.5f, 0.25f, 0.25f, -1.5f, 0.3f, 0.03f, 0.04f}, 40},
    };
    for (const auto& c : cases) {
        Mountain m(12, 12);
        m.voted({0, 0, 8, 10});
        m.seeds({0, 0, 8, 1});
        // Repaints row 5 of the block, whose vote stays at 1, so only its look can stop the
        // growth. Without a break all 80 pixels form one region, twice what 8 seeds may take.
        m.voted({0, 5, 8, 1}, c.row5);
        EXPECT_EQ(m.treesAfter(growTreesIntoMountain, {0, 0, 8, 5}), c.trees) << c.name;
    }
}

TEST(GrowTreesIntoMountain, WithoutSeedsOrWithArraysThatDoNotFitNothingChanges)
{
    Mountain m(12, 12);
    m.voted({0, 0, 8, 5});
    EXPECT_EQ(m.run(growTreesIntoMountain), m.current);
    // With matching arrays these seeds would grow to all 40 pixels, as in the first case above, so
    // an unchanged map below is due to the arrays alone.
    m.seeds({0, 0, 8, 1});
    // Only the evidence handed to the pass is shortened. The seed mask still comes from the
    // complete evidence, so the seeds are there and the size mismatch is the one thing wrong.
    auto shortEvidence = m.proxy.votes.rawCropEvidence;
    shortEvidence.pop_back();
    EXPECT_EQ(growTreesIntoMountain(m.proxy.features, m.proxy.votes.fullClassIDs, m.current, shortEvidence, m.seedMask()),
              m.current);
}

// Both counts must reach 32: 31 vegetated pixels convert none. The other rows keep 32 and push one
// property of the look past its limit. For olive the green lead over blue decides: 0.34 - 0.315 =
// 0.025 is refused, 0.35 - 0.295 = 0.055 is accepted, unless red exceeds green by as much as
// 0.013.
TEST(ExtendTreesOverVegetatedMountain, ThirtyTwoSeedsAndThirtyTwoOthers)
{
    const struct {
        const char* name;
        std::int64_t others;
        Look look;
        std::int64_t trees;
    } cases[] = {
        {"32 seeds, 32 vegetated", 32, foliage, 64},
        {"32 seeds, 31 vegetated", 31, foliage, 32},
        {"32 seeds, 32 with texture 0.024", 32, Look{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.03f, 0.024f}, 32},
        {"32 seeds, 32 with gradient 0.019", 32, Look{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.019f, 0.04f}, 32},
        {"32 seeds, 32 with saturation 0.09", 32, Look{0.3f, 0.42f, 0.28f, -1.5f, 0.09f, 0.03f, 0.04f}, 32},
        {"32 seeds, 32 olive (R - G 0.005)", 32, Look{0.345f, 0.34f, 0.315f, -1.5f, 0.3f, 0.03f, 0.04f}, 32},
        {"32 seeds, 32 olive with G - B 0.055", 32, Look{0.355f, 0.35f, 0.295f, -1.5f, 0.3f, 0.03f, 0.04f}, 64},
        {"32 seeds, 32 too red (R - G 0.013)", 32, Look{0.36f, 0.347f, 0.293f, -1.5f, 0.3f, 0.03f, 0.04f}, 32},
    };
    for (const auto& c : cases) {
        Mountain m(16, 16);
        m.seeds({0, 0, 16, 2});
        m.voted({0, 2, std::min<std::int64_t>(c.others, 16), 1}, c.look);
        // The remainder goes on the next row, 16 + 15 for 31. A case needs at least 16 others,
        // since a smaller number would make this width negative.
        m.voted({0, 3, c.others - 16, 1}, c.look);
        EXPECT_EQ(m.treesAfter(extendTreesOverVegetatedMountain, {0, 0, 16, 4}), c.trees) << c.name;
    }
}

// The seed count is an argument here, so the rules can be tested on one pixel without painting
// seeds. It changes the reading: green at saturation 0.075 is of the kind with no seeds but
// skipped with 5, and olive becomes a candidate at 32 seeds, not at 31.
TEST(MatchTreeProfileInMountain, HowAPixelIsRead)
{
    using Flags = TreeProfileFlags;
    // All four flags are false, which is how a pixel that takes no part in the profile is
    // reported.
    const Flags skipped{};
    const struct {
        const char* name;
        Look look;
        std::int64_t seeds;
        Flags flags;  // candidate, textured, kind, strong
    } cases[] = {
        {"green and rough, no seeds", foliage, 0, {true, true, true, true}},
        {"green, no seeds, saturation 0.06", Look{0.3f, 0.42f, 0.28f, -1.5f, 0.06f, 0.03f, 0.04f}, 0, skipped},
        {"green, no seeds, saturation 0.075: of the kind, not textured", Look{0.3f, 0.42f, 0.28f, -1.5f, 0.075f, 0.03f, 0.04f}, 0, {true, false, true, false}},
        {"green, 5 seeds, saturation 0.075: not of the kind", Look{0.3f, 0.42f, 0.28f, -1.5f, 0.075f, 0.03f, 0.04f}, 5, skipped},
        {"green, smooth (texture 0.02): not of the kind", Look{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.03f, 0.02f}, 0, skipped},
        {"green and pale", Look{0.3f, 0.42f, 0.28f, -0.3f, 0.2f, 0.03f, 0.04f}, 0, skipped},
        {"green, bright but saturated (0.22)", Look{0.3f, 0.42f, 0.28f, -0.3f, 0.22f, 0.03f, 0.04f}, 0, {true, true, true, true}},
        {"grey, few seeds", rock, 5, skipped},
        {"grey, many seeds (not olive)", rock, 32, skipped},
        {"olive, many seeds, rough: another kind", Look{0.345f, 0.35f, 0.305f, -1.5f, 0.2f, 0.03f, 0.04f}, 32, {true, true, false, false}},
        {"olive, 31 seeds", Look{0.345f, 0.35f, 0.305f, -1.5f, 0.2f, 0.03f, 0.04f}, 31, skipped},
        {"olive, many seeds, gradient 0.019", Look{0.345f, 0.35f, 0.305f, -1.5f, 0.2f, 0.019f, 0.04f}, 32, skipped},
        {"olive, many seeds, smooth", Look{0.345f, 0.35f, 0.305f, -1.5f, 0.2f, 0.03f, 0.02f}, 32, skipped},
        {"olive, many seeds, pale", Look{0.345f, 0.35f, 0.305f, -0.3f, 0.2f, 0.03f, 0.04f}, 32, skipped},
        {"olive and firm: strong by the second rule", Look{0.355f, 0.36f, 0.285f, -1.5f, 0.2f, 0.03f, 0.04f}, 32, {true, true, false, true}},
        {"green olive, many seeds, saturation 0.09: firm but not strong", Look{0.3f, 0.42f, 0.28f, -1.5f, 0.09f, 0.03f, 0.04f}, 32, {true, true, true, false}},
        {"green olive, many seeds, saturation 0.09, flat: skipped", Look{0.3f, 0.42f, 0.28f, -1.5f, 0.09f, 0.019f, 0.04f}, 32, skipped},
    };
    for (const auto& c : cases) {
        SyntheticProxy proxy(1, 1);
        proxy.paint({0, 0, 1, 1}, c.look);
        const Flags flags = classifyForTreeProfile(proxy.features, 0, c.seeds);
        // The flags are compared one at a time so that a failure shows which of them is wrong.
        EXPECT_EQ(flags.candidate, c.flags.candidate) << c.name;
        EXPECT_EQ(flags.textured, c.flags.textured) << c.name;
        EXPECT_EQ(flags.kind, c.flags.kind) << c.name;
        EXPECT_EQ(flags.strong, c.flags.strong) << c.name;
    }
}

// The region is 32 × 16 = 512 pixels; one column less gives 496 and nothing converts. Size is not
// enough by itself: the same 512 pixels are refused when their mean texture is 0.064 or when they
// are pale.
TEST(MatchTreeProfileInMountain, WithoutSeedsAStrongGreenRegionOf512Converts)
{
    const struct {
        const char* name;
        Rect region;
        Look look;
        std::int64_t trees;
    } cases[] = {
        {"512 strong pixels", {0, 0, 32, 16}, strongFoliage, 512},
        {"496 strong pixels", {0, 0, 31, 16}, strongFoliage, 0},
        {"512 pixels of mean texture 0.064", {0, 0, 32, 16}, Look{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.03f, 0.064f}, 0},
        {"512 pale pixels", {0, 0, 32, 16}, Look{0.3f, 0.42f, 0.28f, -0.3f, 0.2f, 0.03f, 0.07f}, 0},
    };
    for (const auto& c : cases) {
        Mountain m(40, 20);
        // Changes the look only and adds neither tree votes nor seeds, so the conversion rests on
        // the image features. Counting over the whole frame also shows that no rock pixel was
        // converted.
        m.proxy.paint(c.region, c.look);
        EXPECT_EQ(m.treesAfter(matchTreeProfileInMountain, {0, 0, 40, 20}), c.trees) << c.name;
    }
}

// A 40 × 40 mountain: a strong region of 512 (rows 0 to 15, columns 0 to 31), 32 seeds on row 17,
// and a candidate region of `size` pixels from row 19 whose first pixel can be made olive (a
// candidate of another kind).
Mountain profileScene(std::int64_t rows, std::int64_t columns, bool oliveFirst, std::int64_t seedCount = 32)
{
    // Rows 16 and 18 remain rock and keep the strong region, the seeds and the candidate region
    // apart, so each is judged as a region of its own.
    Mountain m(40, 40);
    m.proxy.paint({0, 0, 32, 16}, strongFoliage);
    m.seeds({0, 17, seedCount, 1}, strongFoliage);
    m.proxy.paint({0, 19, columns, rows}, strongFoliage);
    // Has to come after the candidate region is painted, or the foliage would cover the olive
    // pixel again.
    if (oliveFirst)
        m.proxy.paint({0, 19, 1, 1}, Look{0.345f, 0.35f, 0.305f, -1.5f, 0.2f, 0.03f, 0.04f});
    return m;
}

// One olive pixel makes the region mixed, and a mixed region converts only through the profile
// test, which starts at 128 pixels: 5 × 20 = 100 is too small, 4 × 32 = 128 is enough. With 31
// seeds olive is skipped altogether, so the other 99 pixels are of one kind and convert.
TEST(MatchTreeProfileInMountain, AmongManySeedsARegionOfAnotherKindNeedsTheProfile)
{
    const struct {
        const char* name;
        Mountain scene;
        std::int64_t trees;  // in the candidate region
    } cases[] = {
        {"100 pixels, all of one kind", profileScene(5, 20, false), 100},
        {"100 pixels, one olive: no profile test below 128", profileScene(5, 20, true), 0},
        {"128 pixels, one olive, matching the seeds' profile", profileScene(4, 32, true), 128},
        {"31 seeds: no profile needed, and the olive pixel is no candidate", profileScene(5, 20, true, 31), 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.scene.treesAfter(matchTreeProfileInMountain, {0, 19, 40, 21}), c.trees) << c.name;
}

TEST(MatchTreeProfileInMountain, AConvertedRegionNeedsTwoStrongPixelsAndFifteenPercent)
{
    // Beside a strong region of 512, a region of 8 weaker candidates (texture 0.03) of which one,
    // then two, are strong.
    const Look weakFoliage{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.03f, 0.03f};
    // No seeds are set, so the profile comes without them. The rock in rows 16 to 19 separates the
    // small region from the strong one.
    Mountain m(40, 40);
    m.proxy.paint({0, 0, 32, 16}, strongFoliage);
    m.proxy.paint({0, 20, 8, 1}, weakFoliage);
    m.proxy.paint({0, 20, 1, 1}, strongFoliage);
    // One strong pixel of eight is 12.5 %, which misses both the count of two and the 15 %.
    EXPECT_EQ(m.treesAfter(matchTreeProfileInMountain, {0, 20, 8, 1}), 0);
    // The scene can be altered and run again because the first run worked on copies.
    m.proxy.paint({1, 20, 1, 1}, strongFoliage);
    EXPECT_EQ(m.treesAfter(matchTreeProfileInMountain, {0, 20, 8, 1}), 8) << "two strong of eight (25 %)";
    EXPECT_EQ(m.treesAfter(matchTreeProfileInMountain, {0, 0, 32, 16}), 512);
}

// A 12 × 12 frame of grass (193) with a mountain island painted in.
std::vector<SceneClassID> islandAfter(Rect island, SceneClassID beside = 193, std::int64_t besideX = -1)
{
    SyntheticProxy proxy(12, 12);
    // Painting order matters: the grass covers the frame, the island goes over it, and the single
    // neighbour last. A besideX of -1 leaves the island with grass all round.
    proxy.paintClass({0, 0, 12, 12}, 193);
    proxy.paintClass(island, 192);
    if (besideX >= 0)
        proxy.paintClass({besideX, island.y, 1, 1}, beside);
    return absorbEnclosedMountainIslands(proxy.votes.fullClassIDs, proxy.votes.resolvedClassIDs, 12, 12, mountainTreeFamilyTable);
}

// An island converts only with at most 16 pixels, away from the image edge and with nothing but
// vegetation around it. It becomes tree, 184, even though the surrounding grass is 193, and one
// sky pixel next to it is enough to prevent that.
TEST(AbsorbEnclosedMountainIslands, SmallIslandsEnclosedByVegetation)
{
    const struct {
        const char* name;
        std::vector<SceneClassID> after;
        std::int64_t x, y;
        SceneClassID expected;
    } cases[] = {
        {"16 pixels", islandAfter({3, 3, 4, 4}), 4, 4, 184},
        {"17 pixels", [] { SyntheticProxy p(12, 12); p.paintClass({0, 0, 12, 12}, 193); p.paintClass({3, 3, 4, 4}, 192); p.paintClass({7, 3, 1, 1}, 192);
                           // The block of 4 × 4 and the pixel at (7, 3) beside it form one island
                           // of 17, one more than is absorbed.
                           return absorbEnclosedMountainIslands(p.votes.fullClassIDs, p.votes.resolvedClassIDs, 12, 12, mountainTreeFamilyTable); }(), 4, 4, 192},
        {"diagonal pixels are one island", [] { SyntheticProxy p(12, 12); p.paintClass({0, 0, 12, 12}, 193); p.paintClass({3, 3, 4, 4}, 192); p.paintClass({7, 7, 1, 1}, 192);
                           // The pixel at (7, 7) touches the block only at the corner (6, 6). Were
                           // diagonals not connected, the block would be an island of 16 and turn
                           // into tree; staying at 192 shows they count as one island of 17.
                           return absorbEnclosedMountainIslands(p.votes.fullClassIDs, p.votes.resolvedClassIDs, 12, 12, mountainTreeFamilyTable); }(), 4, 4, 192},
        {"touching the image edge", islandAfter({0, 3, 4, 4}), 1, 4, 192},
        {"touching one sky pixel", islandAfter({3, 3, 4, 4}, 187, 7), 4, 4, 192},
        {"beside a tree", islandAfter({3, 3, 4, 4}, 184, 7), 4, 4, 184},
    };
    // The maps are stored row by row with width 12. One pixel inside the island stands for all of
    // it.
    for (const auto& c : cases)
        EXPECT_EQ(c.after[std::size_t(c.y * 12 + c.x)], c.expected) << c.name;
}

// A 10 × 10 all-foliage frame: full-frame trees, class-16 votes of 2 everywhere, calm green.
struct Forest {
    // The starting frame meets every condition, so each case below can alter one property and
    // attribute a refusal to it. The evidence painted in the constructor has 3 covering
    // geometries, 3 valid votes and 2 votes for class 16.
    SyntheticProxy proxy{10, 10};
    Forest()
    {
        proxy.paintClass({0, 0, 10, 10}, 184);
        proxy.paint({0, 0, 10, 10}, Look{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.02f, 0.02f});
        proxy.paintEvidence({0, 0, 10, 10}, {3, 3, 0, 0, 0, 2, 0, 0});
    }
    std::vector<bool> mask() const
    {
        return forestRestorationMask(proxy.features, proxy.votes.fullClassIDs, proxy.votes.rawCropEvidence);
    }
};

// With 100 pixels, each pixel is one percent. One pixel of sky is tolerated and two are not;
// class-16 votes must cover 80 pixels, and two such votes 25. The quarter is built as 20 pixels in
// two full rows plus 5 in the third, and the 24 % case has 4 there.
TEST(ForestRestorationMask, OnlyAnAllFoliageFrame)
{
    const struct {
        const char* name;
        void (*change)(Forest&);
        bool restored;
    } cases[] = {
        {"all foliage", [](Forest&) {}, true},
        {"class 16 in the full frame counts as tree", [](Forest& f) { f.proxy.paintClass({0, 0, 5, 10}, 16); }, true},
        {"one pixel in a hundred of sky", [](Forest& f) { f.proxy.paintClass({0, 0, 1, 1}, 187); }, true},
        {"two of sky", [](Forest& f) { f.proxy.paintClass({0, 0, 2, 1}, 187); }, false},
        {"no class-16 votes", [](Forest& f) { f.proxy.paintEvidence({0, 0, 10, 10}, {3, 3, 0, 0, 0, 0, 0, 0}); }, false},
        {"class-16 votes on 80 %", [](Forest& f) { f.proxy.paintEvidence({0, 0, 10, 2}, {3, 3, 0, 0, 0, 0, 0, 0}); }, true},
        {"…on 79 %", [](Forest& f) { f.proxy.paintEvidence({0, 0, 10, 2}, {3, 3, 0, 0, 0, 0, 0, 0}); f.proxy.paintEvidence({0, 2, 1, 1}, {3, 3, 0, 0, 0, 0, 0, 0}); }, false},
        {"two votes on a quarter", [](Forest& f) { f.proxy.paintEvidence({0, 0, 10, 10}, {3, 3, 0, 0, 0, 1, 0, 0}); f.proxy.paintEvidence({0, 0, 10, 2}, {3, 3, 0, 0, 0, 2, 0, 0}); f.proxy.paintEvidence({0, 2, 5, 1}, {3, 3, 0, 0, 0, 2, 0, 0}); }, true},
        {"two votes on 24 %", [](Forest& f) { f.proxy.paintEvidence({0, 0, 10, 10}, {3, 3, 0, 0, 0, 1, 0, 0}); f.proxy.paintEvidence({0, 0, 10, 2}, {3, 3, 0, 0, 0, 2, 0, 0}); f.proxy.paintEvidence({0, 2, 4, 1}, {3, 3, 0, 0, 0, 2, 0, 0}); }, false},
        {"rough", [](Forest& f) { f.proxy.paint({0, 0, 10, 10}, Look{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.02f, 0.03f}); }, false},
        {"grey", [](Forest& f) { f.proxy.paint({0, 0, 10, 10}, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.5f, 0.3f, 0.02f, 0.02f}); }, false},
        {"saturation 0.2", [](Forest& f) { f.proxy.paint({0, 0, 10, 10}, Look{0.3f, 0.42f, 0.28f, -1.5f, 0.2f, 0.02f, 0.02f}); }, false},
    };
    for (const auto& c : cases) {
        // A fresh forest for each case, as the changes are made in place and would otherwise add
        // up.
        Forest forest;
        c.change(forest);
        const std::vector<bool> mask = forest.mask();
        // Pixel (5, 5) lies outside every patch smaller than the frame, so it shows the decision
        // for the whole frame and not the effect of a local change.
        EXPECT_EQ(mask[55], c.restored) << c.name;
    }
    // With 99 evidence entries for 100 pixels the mask still has one entry per pixel, all false,
    // so nothing is restored and a caller can index it as usual.
    Forest shortEvidence;
    shortEvidence.proxy.votes.rawCropEvidence.pop_back();
    EXPECT_EQ(shortEvidence.mask(), std::vector<bool>(100, false));
}

}  // namespace
}  // namespace quessel
