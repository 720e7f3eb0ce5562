// Protected built structure: mountain and sea that belong to a building beside an agreed building
// core.

#include <gtest/gtest.h>

#include "RefinementFixture.h"
#include "app/scene/ProtectedBuiltStructure.h"

namespace quessel {
namespace {

using namespace RVSceneFamilyRefinement;
using test::Look;
using test::Rect;
using test::SyntheticProxy;

// Grey stone, textured or smooth; every pixel of a structure has this look unless a test says.
const Look stone{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.05f, 0.0f, 0.02f};
const Look smoothStone{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.05f, 0.0f, 0.0f};

// A frame of sky (187) with structure painted on it: building on all three maps, and mountain or
// sea where the current map says so over full-frame mountain.
struct Structure {
    SyntheticProxy proxy;
    std::vector<SceneClassID> current;

    Structure(std::int64_t width, std::int64_t height) : proxy(width, height)
    {
        proxy.paintClass({0, 0, width, height}, 187);
        current = proxy.votes.resolvedClassIDs;
    }

    void building(Rect r, const Look& look = stone)
    {
        proxy.paintClass(r, 197);
        proxy.forEach(r, [&](std::size_t i) { current[i] = 197; });
        proxy.paint(r, look);
    }

    // Full-frame mountain that the current map calls `id` (192 or 155).
    void candidate(Rect r, SceneClassID id = 192, const Look& look = stone)
    {
        proxy.paintClass(r, 192);
        proxy.forEach(r, [&](std::size_t i) { current[i] = id; });
        proxy.paint(r, look);
    }

    std::vector<bool> protect() const
    {
        return protectBuiltStructure(proxy.features, proxy.votes.fullClassIDs, proxy.votes.resolvedClassIDs, current);
    }

    bool isProtected(std::int64_t x, std::int64_t y) const { return protect()[std::size_t(proxy.index(x, y))]; }
};

// 40 × 24 (s = 24: r = 2, span 4): a building of rows 4 to 11, columns 10 to 29, and beneath it a
// band of rows 12 and 13 along the same columns (20 wide, 2 high; the core's interior columns 11
// to 28 lie within reach).
Structure bandUnderBuilding(SceneClassID bandClass = 192, const Look& bandLook = stone)
{
    Structure s(40, 24);
    s.building({10, 4, 20, 8});
    s.candidate({10, 12, 20, 2}, bandClass, bandLook);
    return s;
}

TEST(ProtectBuiltStructure, ATexturedBandBesideTheCoreIsProtectedASmoothOneIsNot)
{
    const struct {
        const char* name;
        Structure structure;
        bool isProtected;
    } cases[] = {
        {"a textured mountain band", bandUnderBuilding(), true},
        {"a textured sea band", bandUnderBuilding(155), true},
        {"a smooth band", bandUnderBuilding(192, smoothStone), false},
        {"a band textured by its gradient", bandUnderBuilding(192, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.05f, 0.012f, 0.0f}), true},
        {"a band of another colour", bandUnderBuilding(192, Look{0.45f, 0.3f, 0.25f, -1.0f, 0.05f, 0.0f, 0.02f}), false},
        {"a band of another brightness", bandUnderBuilding(192, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.5f, 0.05f, 0.0f, 0.02f}), false},
        {"a band too saturated", bandUnderBuilding(192, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.19f, 0.0f, 0.02f}), false},
        {"a band without a core: the maps disagree on the building",
         [] { auto s = bandUnderBuilding(); s.proxy.paintOverride({10, 4, 20, 8}, 151); return s; }(), false},
        {"a band of rock (the current map)", [] { auto s = bandUnderBuilding(); s.proxy.forEach({10, 12, 20, 2}, [&](std::size_t i) { s.current[i] = 198; }); return s; }(), false},
        {"a band over full-frame sea", [] { auto s = bandUnderBuilding(); s.proxy.paintClass({10, 12, 20, 2}, 155); return s; }(), false},
        {"a band over full-frame building", [] { auto s = bandUnderBuilding(); s.proxy.paintClass({10, 12, 20, 2}, 197); return s; }(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.structure.isProtected(20, 13), c.isProtected) << c.name;
}

TEST(ProtectBuiltStructure, TheLastGrowthIsOnePixelWideAndNeverTakesASaturatedPixel)
{
    Structure s = bandUnderBuilding();
    // Below the band at column 15: a candidate on a strong edge (gradient 0.31, so no flood reaches
    // it), and one below that; at column 16 a saturated one.
    s.candidate({15, 14, 1, 2}, 192, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.05f, 0.31f, 0.02f});
    s.candidate({16, 14, 1, 1}, 192, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.19f, 0.0f, 0.02f});
    const std::vector<bool> mask = s.protect();
    EXPECT_TRUE(mask[std::size_t(s.proxy.index(15, 14))]) << "grown from the band";
    EXPECT_FALSE(mask[std::size_t(s.proxy.index(15, 15))]) << "one pixel only";
    EXPECT_FALSE(mask[std::size_t(s.proxy.index(16, 14))]) << "too saturated";
    EXPECT_FALSE(mask[std::size_t(s.proxy.index(20, 8))]) << "the building itself is not marked";
}

TEST(ProtectBuiltStructure, ATallStripThenTheStructureItVouchesFor)
{
    // 44 × 20 (r = 2, span 4). A building of columns 22 to 27 (interior 23 to 26, rows 3 to 14);
    // two columns of sky; a tall mountain strip of columns 30 and 31, rows 2 to 15, which only the
    // tall pass accepts; two columns of sky; an L of mountain (columns 34 and 35 down rows 2 to 15,
    // then rows 14 and 15 out to column 41), too wide for a strip and out of the building's reach,
    // whose matches are the strip's pixels once the strip is accepted.
    Structure s(44, 20);
    s.building({22, 2, 6, 14});
    s.candidate({30, 2, 2, 14});
    s.candidate({34, 2, 2, 14});
    s.candidate({36, 14, 6, 2});
    EXPECT_TRUE(s.isProtected(30, 8)) << "the strip";
    EXPECT_TRUE(s.isProtected(40, 15)) << "the L, in the third pass";

    Structure withoutBuilding = s;
    withoutBuilding.proxy.paintOverride({22, 2, 6, 14}, 151);
    EXPECT_FALSE(withoutBuilding.isProtected(30, 8));
    EXPECT_FALSE(withoutBuilding.isProtected(40, 15));
}

TEST(ProtectBuiltStructure, TheReachGrowsWithTheShortSide)
{
    // A band five rows below the building's last interior row: out of reach at r = 2 (2r = 4
    // rows), within it at r = 3 (a short side of 384).
    for (const std::int64_t side : {40, 384}) {
        Structure s(side, side);
        s.building({2, 2, 24, 8});  // interior rows 3 to 8
        s.candidate({2, 13, 24, 2});
        EXPECT_EQ(s.isProtected(10, 13), side == 384) << side;
    }
}

TEST(ProtectBuiltStructure, InputsThatDoNotFitGiveNothing)
{
    Structure s = bandUnderBuilding();
    std::vector<SceneClassID> shortMap = s.current;
    shortMap.pop_back();
    EXPECT_EQ(protectBuiltStructure(s.proxy.features, s.proxy.votes.fullClassIDs, s.proxy.votes.resolvedClassIDs, shortMap),
              std::vector<bool>(960, false));
    s.proxy.features.logLuma[0] = 0.5f;
    EXPECT_EQ(s.protect(), std::vector<bool>(960, false)) << "invalid features";
    EXPECT_TRUE(protectBuiltStructure(RVSceneImageFeatures{}, {}, {}, {}).empty());
}

TEST(RegionStatistics, ExtentMeansAndFill)
{
    SyntheticProxy proxy(5, 4);
    proxy.paint({1, 1, 1, 1}, Look{0.2f, 0.3f, 0.5f, -2.0f, 0.0f, 0.1f, 0.3f});
    const std::vector<std::int64_t> pixels = {6, 8, 13};  // (1, 1), (3, 1), (3, 2)
    const RegionStatistics s = regionStatistics(pixels, 4, 5, proxy.features);
    EXPECT_EQ(s.minimumRow, 1);
    EXPECT_EQ(s.maximumRow, 2);
    EXPECT_EQ(s.minimumColumn, 1);
    EXPECT_EQ(s.maximumColumn, 3);
    EXPECT_NEAR(s.meanGradient, 0.1 / 3, 1e-8);
    EXPECT_NEAR(s.meanTexture, 0.1, 1e-8);
    EXPECT_NEAR(s.meanChromaR, (0.2 + 2.0 / 3) / 3, 1e-7);
    EXPECT_NEAR(s.meanLogLuma, -4.0 / 3, 1e-7);
    EXPECT_DOUBLE_EQ(s.fill, 3.0 / 6.0);
    const RegionStatistics empty = regionStatistics({}, 4, 5, proxy.features);
    EXPECT_EQ(empty.minimumRow, 4);
    EXPECT_EQ(empty.maximumRow, -1);
    EXPECT_EQ(empty.minimumColumn, 5);
    EXPECT_EQ(empty.fill, 0);
    EXPECT_EQ(empty.meanLogLuma, 0);
}

TEST(ColourCoherentComponents, FloodCloseCandidatesThatAreNotBlocked)
{
    // A 6 × 2 row of candidates: columns 0 to 2 alike, column 3 darker by 0.4, column 4 blocked.
    SyntheticProxy proxy(6, 2);
    proxy.paint({3, 0, 1, 1}, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.4f});
    std::vector<bool> candidate(12, false), blocked(12, false);
    for (std::int64_t x = 0; x < 6; ++x)
        candidate[std::size_t(x)] = true;
    candidate[6] = true;
    blocked[4] = true;
    const auto components = colourCoherentComponents(blocked, 12, candidate, 6, 2, proxy.features);
    EXPECT_EQ(components, (std::vector<std::vector<std::int64_t>>{{0, 1, 6, 2}, {3}, {5}}));
    EXPECT_TRUE(colourCoherentComponents(blocked, 12, std::vector<bool>(11, true), 6, 2, proxy.features).empty());
}

}  // namespace
}  // namespace quessel
