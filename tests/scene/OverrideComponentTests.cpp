// Override components: their growth, every field of their evidence, and judging them in turn.

#include <gtest/gtest.h>

#include "RefinementFixture.h"
#include "app/scene/OverrideComponents.h"

namespace quessel {
namespace {

using namespace RVSceneFamilyRefinement;
using test::Look;
using test::SyntheticProxy;
using F = RVSceneFamily;
const auto overrideFamilyTable = classFamilyTable();

std::vector<bool> candidatesOf(const SyntheticProxy& proxy) { return proxy.votes.cropOverrode; }

TEST(GrowOverrideComponent, SplitsByFamilyAndForWaterByColour)
{
    // Row 1 of a 6 × 3 frame: sea, sea (a reddish one), mountain, mountain, sea, sea; all
    // overrides.
    SyntheticProxy proxy(6, 3);
    proxy.paintClass({0, 0, 6, 3}, 193);
    proxy.paintOverride({0, 1, 2, 1}, 155);
    proxy.paintOverride({2, 1, 2, 1}, 192);
    proxy.paintOverride({4, 1, 2, 1}, 155);
    proxy.paint({1, 1, 1, 1}, Look{0.5f, 0.25f, 0.25f});  // chroma 0.2 away from neutral grey
    const std::vector<bool> candidate = candidatesOf(proxy);
    std::vector<bool> visited(18, false);
    const auto grow = [&](std::int64_t seed, F family) {
        return growOverrideComponent(seed, family, candidate, proxy.votes.resolvedClassIDs, proxy.features, overrideFamilyTable,
                                     visited);
    };
    EXPECT_EQ(grow(6, F::water), (std::vector<std::int64_t>{6})) << "the reddish sea is not close";
    EXPECT_EQ(grow(7, F::water), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(grow(8, F::land), (std::vector<std::int64_t>{8, 9})) << "land stops at the sea";
    EXPECT_EQ(grow(10, F::water), (std::vector<std::int64_t>{10, 11}));
    EXPECT_TRUE(std::all_of(visited.begin() + 6, visited.begin() + 12, [](bool v) { return v; }));
}

TEST(GrowOverrideComponent, GrowsBreadthFirstLeftRightUpDown)
{
    SyntheticProxy proxy(3, 3);
    proxy.paintOverride({0, 0, 3, 3}, 192);
    std::vector<bool> visited(9, false);
    EXPECT_EQ(growOverrideComponent(4, F::land, candidatesOf(proxy), proxy.votes.resolvedClassIDs, proxy.features,
                                    overrideFamilyTable, visited),
              (std::vector<std::int64_t>{4, 3, 5, 1, 7, 0, 6, 2, 8}));
}

// A 5 × 4 frame of full-frame grass. A component of sea overrides over the 3 × 2 block at column 1,
// row 1: four sea (155) and two river (148), of known features and votes; a land override right of
// it; the trusted agreement mask on column 0 (grass) and on the block's first pixel.
struct MeasuredScene {
    SyntheticProxy proxy{5, 4};
    std::vector<bool> agreement = std::vector<bool>(20, false);
    std::vector<std::int64_t> indices = {6, 7, 8, 11, 12, 13};

    MeasuredScene()
    {
        proxy.paintClass({0, 0, 5, 4}, 193);
        proxy.paintClass({1, 1, 1, 2}, 197);  // full-frame buildings under the left column
        proxy.paintOverride({1, 1, 3, 2}, 155, 3, 2, F::water);
        proxy.paintOverride({3, 1, 1, 1}, 148, 1, 1, F::water);
        proxy.paintOverride({3, 2, 1, 1}, 148, 2, 1, F::water);
        proxy.paintOverride({4, 1, 1, 1}, 192, 3, 3, F::land);
        // Features: chroma (0.2, 0.3, 0.5) and logLuma -1 on the left column, (0.3, 0.3, 0.4) and
        // -2 on the rest; gradient 0.1 and texture 0.2 inside, 0.3 on the grass around.
        proxy.paint({0, 0, 5, 4}, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.0f, 0.3f, 0.0f});
        proxy.paint({1, 1, 1, 2}, Look{0.2f, 0.3f, 0.5f, -1.0f, 0.5f, 0.1f, 0.2f});
        proxy.paint({2, 1, 2, 2}, Look{0.3f, 0.3f, 0.4f, -2.0f, 0.25f, 0.1f, 0.2f});
        proxy.paint({4, 1, 1, 1}, Look{0.3f, 0.3f, 0.4f, -2.0f, 0.25f, 0.3f, 0.0f});
        for (std::int64_t row = 0; row < 4; ++row)
            agreement[std::size_t(row * 5)] = true;
        agreement[6] = true;
    }

    ComponentEvidence measure() const
    {
        return measureComponent(F::water, indices, proxy.features, proxy.votes.resolvedClassIDs,
                                proxy.votes.cropOverrode, familyMap(proxy.votes.fullClassIDs, overrideFamilyTable), agreement, overrideFamilyTable,
                                proxy.votes.winningVotes, proxy.votes.voteMargins);
    }
};

TEST(MeasureComponent, EveryFieldOfTheEvidence)
{
    const MeasuredScene scene;
    const ComponentEvidence e = scene.measure();
    EXPECT_EQ(e.family, F::water);
    EXPECT_EQ(e.indices, scene.indices);
    EXPECT_EQ(e.count, 6);
    EXPECT_EQ(e.minimumRow, 1);
    EXPECT_EQ(e.maximumRow, 2);
    EXPECT_EQ(e.minimumColumn, 1);
    EXPECT_EQ(e.maximumColumn, 3);
    EXPECT_DOUBLE_EQ(e.centroidRow, 1.5);
    EXPECT_FALSE(e.touchesTop);
    EXPECT_FALSE(e.touchesBottom);
    EXPECT_FALSE(e.touchesSide);
    EXPECT_FALSE(e.touchesTrustedCore) << "the agreement mask holds grass and a pixel of full-frame buildings";
    EXPECT_DOUBLE_EQ(e.sourceBuiltFraction, 2.0 / 6.0);
    EXPECT_EQ(e.dominantClassID, 155);
    EXPECT_DOUBLE_EQ(e.dominantClassFraction, 4.0 / 6.0);
    EXPECT_NEAR(e.meanLuma, (2 * std::exp(-1.0) + 4 * std::exp(-2.0)) / 6, 1e-6);
    EXPECT_NEAR(e.meanSaturation, (2 * 0.5 + 4 * 0.25) / 6, 1e-7);
    EXPECT_NEAR(e.meanChromaR, (2 * 0.2 + 4 * 0.3) / 6, 1e-7);
    EXPECT_NEAR(e.meanChromaG, 0.3, 1e-7);
    EXPECT_NEAR(e.meanChromaB, (2 * 0.5 + 4 * 0.4) / 6, 1e-7);
    // Two colours in shares 1/3 and 2/3, (0.1, 0, 0.1) apart: variance 1/3 × 2/3 × 0.02.
    EXPECT_NEAR(e.chromaVariance, 0.02 * 2.0 / 9.0, 1e-7);
    EXPECT_NEAR(e.logLumaVariance, 2.0 / 9.0, 1e-6);
    EXPECT_NEAR(e.meanGradient, 0.1, 1e-7);
    EXPECT_NEAR(e.meanTexture, 0.2, 1e-7);
    // Boundary pairs: 9 with the grass around and 1 with the land override (gradient 0.3), and the
    // left column's 2 pairs with the rest of the block, whose colour is not close, counted from
    // both sides (4 pairs of 0.1).
    EXPECT_NEAR(e.meanBoundaryGradient, (10 * 0.3 + 4 * 0.1) / 14, 1e-7);
    // Votes 3, 3, 3, 3, 1, 2 and margins 2, 2, 2, 2, 1, 1: the river pixel with one vote is weak.
    EXPECT_DOUBLE_EQ(e.strongConsensusFraction, 5.0 / 6.0);
    EXPECT_DOUBLE_EQ(e.meanWinningVotes, 15.0 / 6.0);
    EXPECT_DOUBLE_EQ(e.meanVoteMargin, 10.0 / 6.0);
}

TEST(MeasureComponent, TrustedCoreEdgesAndTies)
{
    MeasuredScene scene;
    // A grass neighbour in the agreement mask whose full family is water now.
    scene.proxy.votes.fullClassIDs[5] = 155;
    scene.agreement[5] = true;
    EXPECT_TRUE(scene.measure().touchesTrustedCore);

    // Half sea, half river: no dominant class, the fraction all the same.
    MeasuredScene tied;
    tied.proxy.paintOverride({2, 1, 1, 1}, 148, 3, 2, F::water);
    const ComponentEvidence e = tied.measure();
    EXPECT_EQ(e.dominantClassID, std::nullopt);
    EXPECT_DOUBLE_EQ(e.dominantClassFraction, 0.5);

    // On the frame's edges: the image border makes no boundary pair.
    SyntheticProxy corner(3, 3);
    corner.paintOverride({0, 0, 3, 1}, 155, 3, 3, F::water);
    const std::vector<std::int64_t> topRow = {0, 1, 2};
    const ComponentEvidence edge = measureComponent(F::water, topRow, corner.features, corner.votes.resolvedClassIDs,
                                                    corner.votes.cropOverrode, familyMap(corner.votes.fullClassIDs, overrideFamilyTable),
                                                    std::vector<bool>(9, false), overrideFamilyTable, corner.votes.winningVotes,
                                                    corner.votes.voteMargins);
    EXPECT_TRUE(edge.touchesTop);
    EXPECT_TRUE(edge.touchesSide);
    EXPECT_FALSE(edge.touchesBottom);
}

TEST(MeasureComponent, ASinglePixelHasFourBoundaryPairsAndAnEmptyListNothing)
{
    SyntheticProxy proxy(3, 3);
    proxy.paintOverride({1, 1, 1, 1}, 192, 3, 3, F::land);
    proxy.paint({1, 0, 1, 1}, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.0f, 0.4f});
    const auto measure = [&](std::vector<std::int64_t> indices) {
        return measureComponent(F::land, indices, proxy.features, proxy.votes.resolvedClassIDs, proxy.votes.cropOverrode,
                                familyMap(proxy.votes.fullClassIDs, overrideFamilyTable), std::vector<bool>(9, false), overrideFamilyTable,
                                proxy.votes.winningVotes, proxy.votes.voteMargins);
    };
    EXPECT_NEAR(measure({4}).meanBoundaryGradient, 0.4 / 4, 1e-7);

    const ComponentEvidence empty = measure({});
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.minimumRow, 3);
    EXPECT_EQ(empty.maximumRow, -1);
    EXPECT_EQ(empty.minimumColumn, 3);
    EXPECT_EQ(empty.maximumColumn, -1);
    EXPECT_EQ(empty.dominantClassID, std::nullopt);
    EXPECT_EQ(empty.meanLuma, 0);
    EXPECT_EQ(empty.meanBoundaryGradient, 0);
}

// A 12 × 20 frame of full-frame grass. Component A: two land overrides over full-frame sea at
// row 12, columns 5 and 6 (too small: rejected). Component B below it: 12 sea overrides over
// full-frame mountain in columns 5 and 6, rows 13 to 18, calm and even, away from the edges; it is
// kept only when structured, and its one source of structure is A's edge (gradient 0.25).
SyntheticProxy sequentialScene()
{
    SyntheticProxy proxy(12, 20);
    proxy.paintClass({0, 0, 12, 20}, 193);
    proxy.paintClass({5, 12, 2, 1}, 155);
    proxy.paintOverride({5, 12, 2, 1}, 192, 3, 3, F::land);
    proxy.paintClass({5, 13, 2, 6}, 192);
    proxy.paintOverride({5, 13, 2, 6}, 155, 3, 3, F::water);
    proxy.paint({5, 12, 2, 1}, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.0f, 0.25f});
    return proxy;
}

TEST(JudgeOverrideComponents, ALaterComponentSeesTheFullClassesOfAnEarlierRejectedOne)
{
    SyntheticProxy proxy = sequentialScene();
    std::vector<SceneClassID> classIDs = proxy.votes.resolvedClassIDs;
    const std::int64_t rejected =
        judgeOverrideComponents(classIDs, proxy.votes.fullClassIDs, proxy.votes.cropOverrode,
                                std::vector<bool>(240, false), proxy.features, proxy.votes.winningVotes,
                                proxy.votes.voteMargins, overrideFamilyTable);
    // A went back to sea, so B's top edge continues into close water candidates: no boundary
    // there, no structure, and B goes back too.
    EXPECT_EQ(rejected, 2);
    EXPECT_EQ(classIDs, proxy.votes.fullClassIDs);

    // Measured on the map before A was judged, B would have had its structure.
    std::vector<bool> visited(240, false);
    const auto indices = growOverrideComponent(13 * 12 + 5, F::water, proxy.votes.cropOverrode,
                                               proxy.votes.resolvedClassIDs, proxy.features, overrideFamilyTable, visited);
    const ComponentEvidence before = measureComponent(F::water, indices, proxy.features, proxy.votes.resolvedClassIDs,
                                                      proxy.votes.cropOverrode, familyMap(proxy.votes.fullClassIDs, overrideFamilyTable),
                                                      std::vector<bool>(240, false), overrideFamilyTable, proxy.votes.winningVotes,
                                                      proxy.votes.voteMargins);
    EXPECT_GE(before.meanBoundaryGradient, 0.014);
    EXPECT_EQ(indices.size(), 12u);
}

TEST(JudgeOverrideComponents, KeepsAcceptedComponentsAndLeavesTheMapAloneForWrongLengths)
{
    SyntheticProxy proxy(12, 20);
    proxy.paintClass({0, 0, 12, 20}, 193);
    proxy.paintClass({0, 0, 12, 3}, 155);
    proxy.paintOverride({0, 0, 12, 3}, 187, 3, 3, F::sky);  // sky stays
    std::vector<SceneClassID> classIDs = proxy.votes.resolvedClassIDs;
    EXPECT_EQ(judgeOverrideComponents(classIDs, proxy.votes.fullClassIDs, proxy.votes.cropOverrode,
                                      std::vector<bool>(240, false), proxy.features, proxy.votes.winningVotes,
                                      proxy.votes.voteMargins, overrideFamilyTable),
              0);
    EXPECT_EQ(classIDs, proxy.votes.resolvedClassIDs);

    std::vector<bool> visited(240, false);
    EXPECT_TRUE(growOverrideComponent(0, F::sky, std::vector<bool>(239, true), proxy.votes.resolvedClassIDs,
                                      proxy.features, overrideFamilyTable, visited)
                    .empty());
    EXPECT_EQ(measureComponent(F::sky, std::vector<std::int64_t>{0, 240}, proxy.features, proxy.votes.resolvedClassIDs,
                               proxy.votes.cropOverrode, familyMap(proxy.votes.fullClassIDs, overrideFamilyTable),
                               std::vector<bool>(240, false), overrideFamilyTable, proxy.votes.winningVotes, proxy.votes.voteMargins)
                  .count,
              0)
        << "an index outside the frame";

    std::vector<SceneClassID> shortMap(239, 187);
    EXPECT_EQ(judgeOverrideComponents(shortMap, proxy.votes.fullClassIDs, proxy.votes.cropOverrode,
                                      std::vector<bool>(240, false), proxy.features, proxy.votes.winningVotes,
                                      proxy.votes.voteMargins, overrideFamilyTable),
              0);
    EXPECT_EQ(shortMap, std::vector<SceneClassID>(239, 187));
}

}  // namespace
}  // namespace quessel
