// One growth round of the water surface: the frontier's order, the spatial window, the pixels a
// round may take, the costs and the acceptance of reached components, and ties between profiles.

#include <gtest/gtest.h>

#include <cmath>

#include "WaterSceneFixture.h"
#include "SceneClasses.h"
#include "app/scene/WaterFrontier.h"
#include "app/scene/WaterGrowthRound.h"

namespace quessel {
namespace {

using test::Look;
using test::Rect;
using test::WaterScene;
using test::waterVotes;
using RVWaterMask::FrontierNode;

using test::sceneClass::sea, test::sceneClass::river, test::sceneClass::sky, test::sceneClass::dirt;

// ---- Frontier -------------------------------------------------------------------------------------

TEST(WaterFrontier, OrderComparesCostsWithinATolerance)
{
    struct Case {
        const char* name;
        FrontierNode first, second;  // `first` comes out first; `second` not before it
    };
    // The node fields run cost, distance, pixel, profile, subtype. In each row the keys ranked
    // below the deciding one favour `second` where they differ, so a comparison that skipped or
    // reordered a key would fail. A cost gap of 5e-7 counts as equal and one of 2e-6 does not: in
    // the third row `first` costs 0.5000005 against 0.5 and still wins by distance 1 against 2.
    const Case cases[] = {
        {"cheaper", {0.5f, 9, 9, 9, 178}, {0.502f, 0, 0, 0, 148}},
        {"2e-6 cheaper", {0.5f, 9, 9, 9, 178}, {0.500002f, 0, 0, 0, 148}},
        {"near-equal cost, shorter", {0.5000005f, 1, 9, 9, 178}, {0.5f, 2, 0, 0, 148}},
        {"same distance, smaller subtype", {0.5f, 2, 9, 9, 148}, {0.5000005f, 2, 0, 0, 155}},
        {"same subtype, lower profile", {0.5f, 2, 9, 0, 155}, {0.5f, 2, 0, 1, 155}},
        {"same profile, lower pixel", {0.5f, 2, 3, 1, 155}, {0.5f, 2, 4, 1, 155}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(RVWaterMask::precedes(c.first, c.second));
        EXPECT_FALSE(RVWaterMask::precedes(c.second, c.first));
    }
    const FrontierNode node{0.5f, 2, 3, 1, 155};
    EXPECT_FALSE(RVWaterMask::precedes(node, node));
}

TEST(WaterFrontier, PopsInFrontierOrderAndKeepsDuplicates)
{
    // The order depends on the tolerance. The node at 0.1 with distance 2 comes after those at
    // 0.1000004 with distance 1, since 4e-7 counts as equal and distance then decides. The node at
    // 0.30001 follows the one at 0.3 despite its shorter distance, since 1e-5 is a real difference
    // in cost.
    const std::vector<FrontierNode> ordered = {
        {0.0f, 0, 7, 0, 155},       {0.1f, 1, 4, 1, 148},       {0.1000004f, 1, 5, 0, 155},
        {0.1000004f, 1, 5, 0, 155}, {0.1f, 2, 1, 0, 148},       {0.3f, 1, 2, 2, 178},
        {0.30001f, 0, 0, 0, 148},   {0.9f, 5, 9, 1, 148},
    };
    RVWaterMask::Frontier frontier;
    for (std::size_t k : {5u, 2u, 7u, 0u, 3u, 6u, 1u, 4u})
        frontier.push(ordered[k]);
    std::vector<FrontierNode> popped;
    // Draining to empty checks the count as well: a frontier that merged the two equal nodes would
    // return seven instead of eight.
    while (!frontier.empty())
        popped.push_back(frontier.pop());
    EXPECT_EQ(popped, ordered);
}

// ---- The round ------------------------------------------------------------------------------------

TEST(WaterGrowthRound, NearestProfileIsTheClosestBoxAndTheFirstOfEquals)
{
    // Only the boxes are filled in, because the distance is the row gap plus the column gap to a
    // box, and a gap is 0 inside its span. Pixel (2, 2) is one row below the first box and within
    // its columns, so 1 + 0; the second is 4 + 4 away.
    std::vector<RVWaterMask::SeedProfile> profiles(2);
    profiles[0].minimumRow = 0, profiles[0].maximumRow = 1, profiles[0].minimumColumn = 0, profiles[0].maximumColumn = 3;
    profiles[1].minimumRow = 6, profiles[1].maximumRow = 9, profiles[1].minimumColumn = 6, profiles[1].maximumColumn = 9;
    const std::int64_t width = 10;
    struct Case {
        std::int64_t row, column, nearest;
    };
    const Case cases[] = {
        {2, 2, 0},  // gaps 1 and 8
        {7, 7, 1},  // inside the second
        {3, 5, 0},  // 2 + 2 against 3 + 1: the first of equals
        {4, 5, 1},  // 3 + 2 against 2 + 1
        {3, 4, 0},  // 2 + 1 against 3 + 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(RVWaterMask::nearestProfile(c.row * width + c.column, profiles, width), c.nearest)
            << c.row << ", " << c.column;
    EXPECT_EQ(RVWaterMask::nearestProfile(0, {}, width), -1);
}

TEST(WaterGrowthRound, WithoutProfilesNothingGrows)
{
    WaterScene scene(6, 4);
    RVWaterMask::SurfaceMaps surface{std::vector<std::uint8_t>(24, 0), std::vector<SceneClassID>(24, noSceneClass),
                                     std::vector<RVWaterMask::CandidateKind>(24, RVWaterMask::CandidateKind::open)};
    // A surface pixel is described in three maps at once: the flag, its water subtype and a
    // candidate kind of none. Change them together, or pixel 0 would be on the surface and still a
    // candidate.
    surface.onSurface[0] = 1;
    surface.subtypes[0] = sea;
    surface.kinds[0] = RVWaterMask::CandidateKind::none;
    const RVWaterMask::WaterEvidenceMaps evidence{std::vector<std::uint8_t>(24, 1), std::vector<std::uint8_t>(24, 1),
                                                  std::vector<std::uint8_t>(24, 0)};
    const auto before = surface.subtypes;
    std::int64_t rejected = 0;
    EXPECT_EQ(RVWaterMask::growRound(scene.proxy.features, surface, {}, evidence, rejected, 6, 4), 0);
    EXPECT_EQ(surface.subtypes, before);
    EXPECT_EQ(rejected, 0);
}

// A profile two rows tall and forty wide limits only how far above it growth reaches (12 rows on a
// frame 100 tall); one forty tall and two wide only the columns beside it (6 on a frame 100 wide).
TEST(WaterGrowthRound, TheWindowLimitsReachAboveAndBesideAProfileButNotBelowIt)
{
    struct Case {
        const char* name;
        std::int64_t width, height;
        Rect profile, reachable;
    };
    const Case cases[] = {
        {"wide", 60, 100, {10, 48, 40, 2}, {0, 36, 60, 64}},
        {"tall", 100, 60, {48, 10, 2, 40}, {42, 0, 14, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaterScene scene(c.width, c.height);
        scene.own(c.profile, sea);
        const RVWaterMask::Output out = scene.run();
        // The two counts work as a pair: the first shows that the reachable rectangle is full, the
        // second that nothing outside it was taken. For the wide profile that is 60 x 64 = 3840
        // pixels, from row 48 - 12 = 36 down to the last row; for the tall one 14 x 60 = 840,
        // columns 48 - 6 = 42 to 49 + 6 = 55.
        EXPECT_EQ(scene.surfaceIn(out, c.reachable), c.reachable.width * c.reachable.height);
        EXPECT_EQ(out.diagnostics.surfacePixels, c.reachable.width * c.reachable.height);
    }
}

// A frame of sky with a river seed of ten pixels in its middle row and one open pixel beside it.
struct Beside {
    WaterScene scene{20, 3};
    Beside(const Look& look = {})
    {
        // Later calls overwrite earlier ones, so the order matters: sky over the frame, the seed
        // in columns 0 to 9, then the open pixel at column 10. The look covers seed and pixel
        // alike, so they match until a test repaints the pixel.
        scene.own({0, 0, 20, 3}, sky);
        scene.own({0, 1, 10, 1}, river);
        scene.own({10, 1, 1, 1}, noSceneClass);
        scene.paint({0, 0, 20, 3}, look);
    }
    bool grows() const { return scene.at(scene.run(), 10, 1) == river; }
};

TEST(WaterGrowthRound, OwnedPixelsNeedWaterEvidence)
{
    struct Case {
        const char* name;
        SceneClassID full, resolved, ownership;
        int votes;
        bool grows;
    };
    // The three maps are set separately because water in either the full frame or the resolved map
    // is enough for an owned pixel, as one crop vote is. Id 183 counts as unlabelled and needs no
    // evidence. Sky is refused even with two votes, also when the ownership map leaves the pixel
    // open.
    const Case cases[] = {
        {"open, no votes", noSceneClass, noSceneClass, noSceneClass, 0, true},
        {"dirt, no votes", dirt, dirt, dirt, 0, false},
        {"dirt, one vote", dirt, dirt, dirt, 1, true},
        {"dirt, water in the full frame", sea, sea, dirt, 0, true},
        {"dirt, resolved as water", dirt, river, dirt, 0, true},
        {"unlabelled, no votes", 183, 183, 183, 0, true},
        {"sky, two votes", sky, sky, sky, 2, false},
        {"sky in the full frame only, two votes", sky, sky, noSceneClass, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Beside beside;
        auto& v = beside.scene.proxy.votes;
        const std::size_t at = std::size_t(beside.scene.proxy.index(10, 1));
        v.fullClassIDs[at] = c.full;
        v.resolvedClassIDs[at] = c.resolved;
        beside.scene.ownership[at] = c.ownership;
        // The votes are for sea while the seed is river, so an accepted row also shows that the
        // subtype comes from the path that reached the pixel and not from its own votes.
        beside.scene.evidence({10, 1, 1, 1}, waterVotes(c.votes, 0, 0, 3));
        EXPECT_EQ(beside.grows(), c.grows);
    }
}

TEST(WaterGrowthRound, DarkPixelsNeedTwoCropVotes)
{
    struct Case {
        float luma;
        int votes;
        bool grows;
    };
    const Case cases[] = {{0.02f, 0, false}, {0.02f, 1, false}, {0.02f, 2, true}, {0.031f, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "luma " << c.luma << ", " << c.votes << " votes");
        // The seed is dark as well, so the luma difference stays small: ln(0.031 / 0.02) is about
        // 0.44. The row with two votes grows at the same luma of 0.02, which shows that missing
        // votes and not the cost hold back the other two.
        Beside beside(Look{.logLuma = std::log(0.031f)});  // dark water
        beside.scene.paint({10, 1, 1, 1}, Look{.logLuma = std::log(c.luma)});
        beside.scene.evidence({10, 1, 1, 1}, waterVotes(c.votes, 0, 0, 3));
        EXPECT_EQ(beside.grows(), c.grows);
    }
}

// Five open pixels beside the seed. Against a smooth profile texture 0.084 costs 0.7.
TEST(WaterGrowthRound, ReachedComponentsAreAcceptedByCostVotesTextureAndGradient)
{
    const Look rough{.gradient = 0.3f, .texture = 0.3f};  // a profile that tolerates texture
    struct Case {
        const char* name;
        Look profile, pixels;
        int votedPixels, votes;
        bool accepted;
    };
    const Case cases[] = {
        {"cheap", {}, {}, 0, 0, true},
        {"cost 0.7, no votes", {}, {.texture = 0.084f}, 0, 0, false},
        {"cost 0.7, one in five voted", {}, {.texture = 0.084f}, 1, 1, true},
        {"mean texture 0.34", rough, {.gradient = 0.3f, .texture = 0.34f}, 5, 2, true},
        {"mean texture 0.36", rough, {.gradient = 0.3f, .texture = 0.36f}, 5, 2, false},
        {"mean gradient 0.39", rough, {.gradient = 0.39f, .texture = 0.3f}, 5, 2, true},
        {"mean gradient 0.41", rough, {.gradient = 0.41f, .texture = 0.3f}, 5, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Beside beside(c.profile);
        beside.scene.own({10, 1, 5, 1}, noSceneClass);
        beside.scene.paint({10, 1, 5, 1}, c.pixels);
        beside.scene.evidence({12, 1, c.votedPixels, 1}, waterVotes(c.votes, 0, 0, 3));
        const RVWaterMask::Output out = beside.scene.run();
        // A reached component is taken or refused as a whole, so the count is 5 or 0, and refused
        // pixels show up in rejectedComponentPixels.
        EXPECT_EQ(beside.scene.surfaceIn(out, {10, 1, 5, 1}), c.accepted ? 5 : 0);
        EXPECT_EQ(out.diagnostics.rejectedComponentPixels, c.accepted ? 0 : 5);
    }
}

// Two seeds of eight pixels on either side of one open pixel X, with Y below X. X is reached from
// both at cost 0 and distance 1: it goes to the smaller subtype, between equal subtypes to the
// first profile. Y (texture 0.15) is within reach of a textured profile only.
TEST(WaterGrowthRound, EqualPathsGoToTheSmallerSubtypeThenTheLowerProfile)
{
    const Look textured{.texture = 0.2f};
    struct Case {
        const char* name;
        SceneClassID left, right;
        bool leftTextured;
        SceneClassID x;
        bool yGrows;
    };
    const Case cases[] = {
        {"sea left, river right", sea, river, false, river, false},
        {"river left, sea right", river, sea, false, river, false},
        {"textured first profile", sea, sea, true, sea, true},
        {"textured second profile", sea, sea, false, sea, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaterScene scene(17, 2);
        scene.own({0, 0, 17, 2}, sky);
        scene.own({0, 0, 8, 1}, c.left);
        scene.own({9, 0, 8, 1}, c.right);
        scene.own({8, 0, 1, 2}, noSceneClass);
        scene.paint(c.leftTextured ? Rect{0, 0, 8, 1} : Rect{9, 0, 8, 1}, textured);
        // Rows with two different subtypes get a flat row 0 again, so only the subtype separates
        // the paths. With equal subtypes the texture stays, since X is sea either way and another
        // sign is needed to tell which profile took it.
        if (c.left != c.right)
            scene.paint({0, 0, 17, 1}, Look{});
        scene.paint({8, 1, 1, 1}, Look{.texture = 0.15f});
        const RVWaterMask::Output out = scene.run();
        EXPECT_EQ(scene.at(out, 8, 0), c.x);
        // Y touches X above and sky on both sides, so it can be reached only through X. Its growth
        // therefore tells which profile owns X: the textured one accepts 0.15, the smooth one does
        // not.
        EXPECT_EQ(scene.at(out, 8, 1) != noSceneClass, c.yGrows);
    }
}

}  // namespace
}  // namespace quessel
