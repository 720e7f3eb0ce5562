// Sky ownership: the expansion's parts and rules, the image-only top-band sky, and the refinement
// that rejects, restores and expands the sky core.

#include <gtest/gtest.h>

#include <cmath>

#include "RefinementFixture.h"
#include "SceneClasses.h"
#include "app/scene/SkyExpansion.h"
#include "app/scene/SkyOwnership.h"
#include "app/scene/UniformTopSky.h"

namespace quessel {
namespace {

using test::Look;
using test::Rect;
using test::SyntheticProxy;
using RVSkyMask::Chroma;
using SkyDiagnostics = RVSkyMask::Diagnostics;

using test::sceneClass::sky, test::sceneClass::tree, test::sceneClass::person;

// Checks sky refinement on small hand-painted grids, with cases chosen on either side of its
// limits. SkyScene holds the inputs of one run: image features, the full-frame class map, the
// ownership map and the crop evidence; run() hands them to refine, and at() and count() read the
// class map that comes back. The setters overwrite each other, so a test first calls own, which
// writes both class maps, and then makes the maps differ with fullOnly or ownOnly. The expansion's
// parts and the top-band sky are also called directly on a proxy or a bare mask, without a scene.
const Look skyLook{0.25f, 0.32f, 0.43f, std::log(0.7f), 0.4f, 0.0f, 0.0f};
// Bright and nearly colourless: a cloud.
const Look cloud{1.0f / 3, 1.0f / 3, 1.0f / 3, std::log(0.9f), 0.05f, 0.0f, 0.0f};
// Trees one smooth step from the sky (summed chroma step 0.23) but 0.16 from its colours.
const Look trees{0.25f, 0.435f, 0.315f, -1.5f, 0.3f, 0.03f, 0.04f};

// A proxy with its ownership map and crop evidence; every class map starts as a person (an object:
// never a sky candidate).
struct SkyScene {
    // Filling the whole grid through own also gives the ownership map its size, because ownOnly
    // allocates it on first use. Later setters then just overwrite rectangles.
    SkyScene(std::int64_t width, std::int64_t height) : proxy(width, height)
    {
        own({0, 0, width, height}, person);
    }
    // Writes the same class to both maps, so the full frame and the ownership map agree inside the
    // rectangle. It undoes an earlier fullOnly or ownOnly there, so those calls have to follow it.
    void own(Rect r, SceneClassID id)
    {
        proxy.forEach(r, [&](std::size_t i) { proxy.votes.fullClassIDs[i] = id; });
        ownOnly(r, id);
    }
    void ownOnly(Rect r, SceneClassID id)
    {
        // The map must have one entry a pixel before forEach writes through its indices. The
        // constructor's call gets here first, with the map still empty.
        if (ownership.empty())
            ownership.assign(std::size_t(proxy.width * proxy.height), person);
        proxy.forEach(r, [&](std::size_t i) { ownership[i] = id; });
    }
    void fullOnly(Rect r, SceneClassID id)
    {
        // Leaves the ownership map alone. This is how a test makes the full frame call a pixel sky
        // while its owner is another class, such as tree.
        proxy.forEach(r, [&](std::size_t i) { proxy.votes.fullClassIDs[i] = id; });
    }
    // With the default of -1 the valid count equals the sky votes; a larger value adds views that
    // saw the pixel without calling it sky. For example, 0 votes with 3 valid means three views
    // and no sky among them. The maximum keeps the valid count from falling below the sky votes.
    // Votes for other classes are not touched.
    void skyVotes(Rect r, int votes, int valid = -1)
    {
        proxy.forEach(r, [&](std::size_t i) {
            proxy.votes.rawCropEvidence[i].skyVotes = std::uint8_t(votes);
            proxy.votes.rawCropEvidence[i].validGeometryVotes = std::uint8_t(std::max(votes, valid));
            proxy.votes.rawCropEvidence[i].coveringGeometryVotes = std::uint8_t(std::max(votes, valid));
        });
    }
    void paint(Rect r, const Look& look) { proxy.paint(r, look); }

    // An empty evidence vector stands for a run without crop evidence, even when the scene has
    // votes set. The override flags are passed in both cases, so whatever depends on them does not
    // vanish with the evidence.
    RVSkyMask::Output run(bool fullFrame = true, bool withEvidence = true) const
    {
        return RVSkyMask::refine(proxy.features, proxy.votes.fullClassIDs, ownership, fullFrame,
                                 withEvidence ? proxy.votes.rawCropEvidence : std::vector<RVSceneRawCropEvidence>{},
                                 proxy.votes.cropOverrode, waterSubtypes);
    }
    SceneClassID at(const RVSkyMask::Output& out, std::int64_t x, std::int64_t y) const
    {
        return out.classIDs[std::size_t(proxy.index(x, y))];
    }
    std::int64_t count(const RVSkyMask::Output& out, Rect r, SceneClassID id)
    {
        std::int64_t n = 0;
        proxy.forEach(r, [&](std::size_t i) { n += out.classIDs[i] == id; });
        return n;
    }

    SyntheticProxy proxy;
    // One entry a pixel, in the index order of the proxy. It is kept apart from the full-frame map
    // in proxy.votes so that the two can disagree.
    std::vector<SceneClassID> ownership;
    // Nothing here fills this, so each run passes an empty list of water subtypes.
    std::vector<SceneClassID> waterSubtypes;
};

// ---- Expansion parts --------------------------------------------------------------------------------

TEST(SkyExpansion, TwoColourModelSplitsTheCore)
{
    // Four pale and five deep pixels must come back as two unmixed colours, the pale one first. A
    // single mean would have a blue of (4 × 0.37 + 5 × 0.5) / 9 = 0.44, which matches neither
    // expectation.
    SyntheticProxy proxy(9, 1);
    const Look pale{0.3f, 0.33f, 0.37f}, deep{0.2f, 0.3f, 0.5f};
    proxy.paint({0, 0, 4, 1}, pale);
    proxy.paint({4, 0, 5, 1}, deep);
    const std::vector<std::int64_t> core = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const auto [a, b] = RVSkyMask::twoColourModel(proxy.features, core);
    EXPECT_FLOAT_EQ(a.r, 0.3f);
    EXPECT_FLOAT_EQ(a.b, 0.37f);
    EXPECT_FLOAT_EQ(b.r, 0.2f);
    EXPECT_FLOAT_EQ(b.b, 0.5f);

    // With one colour in the core there is nothing to split. Both results must then be that
    // colour, rather than one of them being left empty or undefined.
    proxy.paint({0, 0, 9, 1}, pale);
    const auto [sameA, sameB] = RVSkyMask::twoColourModel(proxy.features, core);
    EXPECT_EQ(sameA, sameB);
    EXPECT_FLOAT_EQ(sameA.g, 0.33f);
}

TEST(SkyExpansion, ColumnBottomProfileSpreadsOverNeighbouringColumns)
{
    // Column 2 is marked in rows 5 and 1, and the lower mark on the image, row 5, counts. Its
    // reach of 4 columns is clipped at the left edge, so columns 0 to 6 get 5, and columns 7 to 9,
    // with no mark in reach, get -1.
    std::vector<std::uint8_t> narrow(10 * 8, 0);
    narrow[5 * 10 + 2] = 1;
    narrow[1 * 10 + 2] = 1;
    EXPECT_EQ(RVSkyMask::columnBottomProfile(narrow, 10, 8),
              (std::vector<std::int64_t>{5, 5, 5, 5, 5, 5, 5, -1, -1, -1}));  // 4 columns either side

    std::vector<std::uint8_t> wide(160 * 4, 0);  // 160 columns: 5 either side
    wide[3 * 160 + 80] = 1;
    // The reach grows with the grid width: 80 ± 5 covers the 11 columns 75 to 85, while the
    // 10-column grid above uses 4.
    const auto bottom = RVSkyMask::columnBottomProfile(wide, 160, 4);
    for (std::int64_t x = 0; x < 160; ++x)
        EXPECT_EQ(bottom[std::size_t(x)], x >= 75 && x <= 85 ? 3 : -1) << x;
}

TEST(SkyExpansion, LocalMaximumOverAClippedWindowNeverBelowZero)
{
    // The peak at column 3, row 2 spreads over columns 2 to 4 and rows 1 to 3 with a radius of 1.
    // Elsewhere the window holds nothing but -0.5, and the expected 0 shows that the search starts
    // from zero, not from the first value.
    std::vector<float> values(5 * 5, -0.5f);
    values[2 * 5 + 3] = 0.9f;
    const auto maximum = RVSkyMask::localMaximum(values, 5, 5, 1);
    for (std::int64_t y = 0; y < 5; ++y)
        for (std::int64_t x = 0; x < 5; ++x)
            EXPECT_EQ(maximum[std::size_t(y * 5 + x)], std::abs(x - 3) <= 1 && std::abs(y - 2) <= 1 ? 0.9f : 0.0f);
}

TEST(SkyExpansion, BlueAndRelativeBrightnessScores)
{
    SyntheticProxy proxy(4, 1);
    proxy.paint({0, 0, 1, 1}, Look{0.25f, 0.32f, 0.43f});  // blue: B − R 0.18, B − G 0.11
    proxy.paint({1, 0, 1, 1}, Look{0.3f, 0.34f, 0.36f});   // B − G only 0.02
    struct Case {
        std::int64_t pixel;
        float distance, score;
    };
    // The expected scores fit 1 − (d / 0.12)²: a distance of 0.06 gives 0.75, where a straight
    // line would give 0.5. At 0.2 the formula would be negative, so the score is held at 0. Pixel
    // 1 gets 0 even at distance 0, because being close to the model does not make up for too
    // little blue.
    const Case blue[] = {{0, 0.0f, 1.0f}, {0, 0.06f, 0.75f}, {0, 0.12f, 0.0f}, {0, 0.2f, 0.0f}, {1, 0.0f, 0.0f}};
    for (const Case& c : blue)
        EXPECT_FLOAT_EQ(RVSkyMask::blueScore(c.pixel, proxy.features, c.distance), c.score) << c.pixel << " " << c.distance;

    // What counts is luma in relation to the reference: 0.9 of 0.9 scores 1, 0.82 of 1 scores one
    // half and 0.5 of 1 scores 0. The last pixel is just 0.00005 darker than its reference and
    // still has to score 0, so a small absolute difference is not enough.
    proxy.features.luma = {0.9f, 0.82f, 0.5f, 0.0f};
    const std::vector<float> reference = {0.9f, 1.0f, 1.0f, 0.00005f};
    const float expected[] = {1.0f, 0.5f, 0.0f, 0.0f};
    for (std::int64_t p = 0; p < 4; ++p)
        EXPECT_NEAR(RVSkyMask::relativeBrightnessScore(p, reference, proxy.features), expected[p], 1e-5f) << p;
}

TEST(SkyExpansion, StepsIntoCandidatesMustBeSmooth)
{
    struct Case {
        float gradient, chromaStep;
        bool passes;
    };
    // The two measures limit each other. A gradient of 0.15 still allows a chroma step of 0.2, but
    // at a gradient of 0.2 a step of 0.06 is already too much, while 0.3 passes with 0.05. Beyond
    // that each has a limit of its own: 0.25 of chroma or 0.33 of gradient fails even when the
    // other is zero.
    const Case cases[] = {
        {0.2f, 0.06f, false}, {0.15f, 0.2f, true}, {0.0f, 0.25f, false}, {0.33f, 0.0f, false},
        {0.3f, 0.05f, true},  {0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gradient " << c.gradient << ", chroma step " << c.chromaStep);
        SyntheticProxy proxy(3, 1);
        // Red rises and green falls by half the step, so the three shares still sum to 1 and the
        // summed change from an even third each is chromaStep. A step of 0.2 gives about 0.433,
        // 0.233 and 0.333.
        proxy.paint({1, 0, 2, 1}, Look{1.0f / 3 + c.chromaStep / 2, 1.0f / 3 - c.chromaStep / 2, 1.0f / 3, -1.0f, 0,
                                       c.gradient, 0});
        // Pixel 2 has the same look as pixel 1 but is no candidate, so it must stay 0 even when
        // growth has reached its neighbour.
        const std::vector<std::uint8_t> core = {1, 0, 0}, candidates = {0, 1, 0};
        const auto grown = RVSkyMask::growIntoCandidates(proxy.features, core, candidates, 3, 1);
        EXPECT_EQ(grown, (std::vector<std::uint8_t>{1, std::uint8_t(c.passes ? 1 : 0), 0}));
    }
}

// ---- Expansion through the refinement ---------------------------------------------------------------

// A sky band over rows 20 … 39 of a 24 × 100 proxy (margin 2 rows), people elsewhere.
struct Band : SkyScene {
    Band() : SkyScene(24, 100)
    {
        // The core is 24 × 20 = 480 pixels with its bottom line in row 39. That leaves 20 rows of
        // people above and 60 below, which a test replaces where it wants pixels the sky could
        // join.
        own({0, 20, 24, 20}, sky);
        paint({0, 20, 24, 20}, skyLook);
    }
};

TEST(SkyExpansion, UnassignedPixelsNearTheCoreJoinIt)
{
    struct Case {
        const char* name;
        Rect chain;      // unassigned cloud pixels
        Rect probe;      // an unassigned pixel of its own look at the chain's far end
        Look probeLook;
        bool probeJoins;
    };
    // Steps are counted from the core's edge: row 19 is the first step above, so a probe in row 14
    // is the sixth and one in row 13 the seventh, where being sky-coloured decides. Below, the
    // margin of 2 rows ends at row 41, and colour does not extend it. A chain of height 0 means no
    // chain; in the last case rows 16 to 19 remain people and block the way.
    const Case cases[] = {
        {"directly under the core", {10, 40, 1, 0}, {10, 40, 1, 1}, cloud, true},
        {"6 steps above", {10, 15, 1, 5}, {10, 14, 1, 1}, cloud, true},
        {"7 steps above, colourless", {10, 14, 1, 6}, {10, 13, 1, 1}, cloud, false},
        {"7 steps above, blue", {10, 14, 1, 6}, {10, 13, 1, 1}, skyLook, true},
        {"2 rows under the bottom line", {10, 40, 1, 1}, {10, 41, 1, 1}, cloud, true},
        {"3 rows under the bottom line", {10, 40, 1, 2}, {10, 42, 1, 1}, cloud, false},
        {"3 rows under the bottom line, blue", {10, 40, 1, 2}, {10, 42, 1, 1}, skyLook, false},
        {"cut off by people", {10, 15, 1, 0}, {10, 15, 1, 1}, cloud, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Band scene;
        scene.own(c.chain, noSceneClass);
        scene.paint(c.chain, cloud);
        scene.own(c.probe, noSceneClass);
        scene.paint(c.probe, c.probeLook);
        const RVSkyMask::Output out = scene.run();
        EXPECT_EQ(scene.at(out, c.probe.x, c.probe.y), c.probeJoins ? sky : noSceneClass);
        // The whole chain has to join in each case. A probe that stays out is then refused for its
        // own place or look, not because the path to it broke.
        EXPECT_EQ(scene.count(out, c.chain, sky), c.chain.width * c.chain.height);
        // The count covers what was added to the 480 core pixels. For the probe 6 steps above,
        // that is 5 chain pixels and the probe, so 6.
        EXPECT_EQ(out.diagnostics.expandedPixels, scene.count(out, {0, 0, 24, 100}, sky) - 24 * 20);
    }
}

// Trees under the band: only with crop evidence, two sky votes and no water vote, reached through
// a chain of candidates.
TEST(SkyExpansion, VegetationJoinsWithTwoSkyVotesAlongAChain)
{
    struct Case {
        const char* name;
        bool evidence;
        int votes;
        bool waterVote;
        bool joins;
    };
    const Case cases[] = {
        {"two sky votes", true, 2, false, true},
        {"one sky vote", true, 1, false, false},
        {"two sky votes and a water vote", true, 2, true, false},
        {"without crop evidence", false, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Band scene;
        scene.own({0, 40, 24, 60}, tree);
        scene.paint({0, 40, 24, 60}, trees);
        // The chain is column 5 in rows 40 to 69. It runs far past the 2 rows that limit
        // unassigned pixels under the band, so all 30 joining shows that voted vegetation is not
        // held to that margin.
        scene.skyVotes({5, 40, 1, 30}, c.votes);
        scene.skyVotes({15, 80, 3, 3}, 2);  // far from any chain
        if (c.waterVote)
            scene.proxy.forEach({5, 40, 1, 30}, [&](std::size_t i) {
                // A sea vote comes from a further view, so the valid count goes up with it, to 2
                // sky votes among 3 valid ones. This has to follow skyVotes, which sets the valid
                // count afresh.
                scene.proxy.votes.rawCropEvidence[i].seaVotes = 1;
                scene.proxy.votes.rawCropEvidence[i].validGeometryVotes += 1;
            });
        const RVSkyMask::Output out = scene.run(true, c.evidence);
        EXPECT_EQ(scene.count(out, {5, 40, 1, 30}, sky), c.joins ? 30 : 0);
        EXPECT_EQ(scene.count(out, {15, 80, 3, 3}, sky), 0);
        // Columns 0 to 4 have the same look and lie against the chain, but carry no votes. Sky
        // must not spread sideways into them.
        EXPECT_EQ(scene.count(out, {0, 40, 5, 60}, sky), 0);
    }
}

// ---- Top-band sky -------------------------------------------------------------------------------

// Rows below, and the top band outside [start, start + smoothWidth), alternate dark and light in
// blocks of 2 × 2 pixels (so that the step across every pixel is large).
SyntheticProxy topBand(std::int64_t width, std::int64_t height, std::int64_t start, std::int64_t smoothWidth,
                       std::int64_t smoothRows)
{
    SyntheticProxy proxy(width, height);
    // The texture is laid over the whole grid first, and the smooth band is then painted over it.
    // Blocks change every 2 pixels: (0, 0) sums to 0 and is dark at -3, (2, 0) sums to 1 and is
    // light at -1.
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            proxy.paint({x, y, 1, 1}, Look{.logLuma = (x / 2 + y / 2) % 2 ? -1.0f : -3.0f});
    // One column more on either side: those columns see the texture beside them.
    proxy.paint({start - 1, 0, smoothWidth + 2, smoothRows}, skyLook);
    return proxy;
}

// Counts entries equal to exactly 1, so it relies on masks that hold just 0 and 1.
std::int64_t setPixels(const std::vector<std::uint8_t>& mask) { return std::count(mask.begin(), mask.end(), 1); }

TEST(UniformTopSky, NeedsAWideEnoughRunOfSmoothColumns)
{
    struct Case {
        std::int64_t width, run;
        bool found;
    };
    // The least run depends on the width: 240 columns need 20, which is a twelfth, and 90 columns
    // need 8, where a twelfth would be 7.5. Each width is tried at its least run and one column
    // below it.
    const Case cases[] = {{90, 7, false}, {90, 8, true}, {240, 19, false}, {240, 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " columns, a run of " << c.run);
        const SyntheticProxy proxy = topBand(c.width, 40, 10, c.run, 6);
        const auto mask = RVSkyMask::uniformTopSky(proxy.features);
        ASSERT_EQ(std::int64_t(mask.size()), c.width * 40);
        EXPECT_EQ(setPixels(mask) > 0, c.found);
        if (c.found) {
            // The first index lies in row 0 at the middle of the run. The second is row 20, column
            // 10, under the six smooth rows, where the texture must not be taken for sky.
            EXPECT_TRUE(mask[std::size_t(10 + c.run / 2)]);
            EXPECT_FALSE(mask[std::size_t(20 * c.width + 10)]);
        }
    }
}

// In a 100-row proxy the fill reaches 2 rows below the sky's bottom line, whichever column of the
// neighbourhood holds it.
TEST(UniformTopSky, FillReachesTwoRowsBelowTheBottomLine)
{
    SyntheticProxy proxy(20, 100);
    // The whole grid has the sky's colour, so colour cannot stop the fill. Distance and roughness
    // alone decide the checks below.
    proxy.paint({0, 0, 20, 100}, skyLook);
    std::vector<std::uint8_t> mask(20 * 100, 0);
    for (std::int64_t x = 0; x < 3; ++x)
        for (std::int64_t y = 0; y <= 30; ++y)
            mask[std::size_t(y * 20 + x)] = 1;
    // Roughness is passed as its own plane, so a single pixel can be made rough without repainting
    // the proxy. The rough pixel at column 5, row 31 is within reach both across and downwards,
    // which leaves its edge value as the reason to skip it.
    std::vector<float> edge(20 * 100, 0.0f);
    edge[std::size_t(31 * 20 + 5)] = 0.065f;  // too rough to fill
    RVSkyMask::fillBelowSky(mask, edge, proxy.features, Chroma{0.25f, 0.32f, 0.43f});
    const auto at = [&](std::int64_t x, std::int64_t y) { return mask[std::size_t(y * 20 + x)] != 0; };
    EXPECT_TRUE(at(6, 32));    // column 2's bottom (30) reaches 4 columns over
    EXPECT_FALSE(at(6, 33));
    EXPECT_FALSE(at(7, 32));   // beyond the neighbourhood
    EXPECT_FALSE(at(5, 31));
    EXPECT_TRUE(at(4, 0));     // no connectivity asked
}

TEST(UniformTopSky, OnlyComponentsAnchoredAlongTheTopEdgeStay)
{
    struct Case {
        const char* name;
        std::int64_t width, height;
        Rect component;
        bool kept;
    };
    // A component needs a pixel in row 0, a least span and a least size. On 40 × 20 the limits are
    // 4 columns and 8 pixels: 7 × 1 is wide enough but too small, and 3 × 10 is large enough but
    // too narrow. The 40 × 19 block fails just because it starts in row 1. Both limits grow with
    // the grid, to a span of 8 at 200 columns and 16 pixels at 80,000.
    const Case cases[] = {
        {"span 4, 8 pixels", 40, 20, {3, 0, 4, 2}, true},
        {"span 3", 40, 20, {3, 0, 3, 10}, false},
        {"7 pixels", 40, 20, {3, 0, 7, 1}, false},
        {"not in row 0", 40, 20, {0, 1, 40, 19}, false},
        {"200 wide: span 8", 200, 200, {0, 0, 8, 20}, true},
        {"200 wide: span 7", 200, 200, {0, 0, 7, 30}, false},
        {"80,000 pixels: 16", 200, 400, {0, 0, 16, 1}, true},
        {"80,000 pixels: 15 is too few", 200, 400, {0, 0, 15, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> mask(std::size_t(c.width * c.height), 0);
        for (std::int64_t y = c.component.y; y < c.component.y + c.component.height; ++y)
            for (std::int64_t x = c.component.x; x < c.component.x + c.component.width; ++x)
                mask[std::size_t(y * c.width + x)] = 1;
        const auto kept = RVSkyMask::keepTopAnchoredComponents(mask, c.width, c.height);
        // A component stays whole or goes whole, so the result is either the mask itself or all
        // zeros, with nothing trimmed.
        EXPECT_EQ(kept, c.kept ? mask : std::vector<std::uint8_t>(mask.size(), 0));
    }
}

TEST(UniformTopSky, BlankScansAreVetoedTintedOnesAreSky)
{
    struct Case {
        Look look;
        bool sky;
    };
    // A blank page is as smooth as a clear sky, so the tint has to tell them apart. The spread is
    // the largest colour share minus the smallest, and the limit lies between 0.05 and 0.07.
    const Case cases[] = {
        {{1.0f / 3, 1.0f / 3, 1.0f / 3, -0.5f}, false},
        {{0.31f, 0.33f, 0.36f, -0.5f}, false},  // spread 0.05
        {{0.30f, 0.33f, 0.37f, -0.5f}, true},   // spread 0.07
    };
    for (const Case& c : cases) {
        SyntheticProxy proxy(60, 40);
        proxy.paint({0, 0, 60, 40}, c.look);
        EXPECT_EQ(setPixels(RVSkyMask::uniformTopSky(proxy.features)), c.sky ? 60 * 40 : 0);
    }
}

// ---- Refinement ------------------------------------------------------------------------------------

TEST(SkyOwnership, MinimumRegionSizeScalesWithTheGrid)
{
    // The size is one pixel in 2,000 with a floor of 64: 100,000 pixels would give 50 and are
    // raised to 64, and 300,000 give 150.
    EXPECT_EQ(RVSkyMask::minimumRegionSize(100'000), 64);
    EXPECT_EQ(RVSkyMask::minimumRegionSize(128'000), 64);
    EXPECT_EQ(RVSkyMask::minimumRegionSize(129'000), 65);  // 64.5 rounds up
    EXPECT_EQ(RVSkyMask::minimumRegionSize(300'000), 150);
}

TEST(SkyOwnership, InvalidInputGivesTheOwnershipMapBack)
{
    struct Case {
        const char* name;
        void (*spoil)(SkyScene&);
    };
    const Case cases[] = {
        {"full map short", [](SkyScene& s) { s.proxy.votes.fullClassIDs.pop_back(); }},
        {"ownership map long", [](SkyScene& s) { s.ownership.push_back(sky); }},
        {"width 0", [](SkyScene& s) { s.proxy.features.width = 0; }},
        {"NaN logLuma", [](SkyScene& s) { s.proxy.features.logLuma[3] = std::nanf(""); }},
        {"saturation 1.0005", [](SkyScene& s) { s.proxy.features.saturation[3] = 1.0005f; }},
        {"luma -0.0005", [](SkyScene& s) { s.proxy.features.luma[3] = -0.0005f; }},
        {"texture plane short", [](SkyScene& s) { s.proxy.features.localTexture.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Band scene;
        // On valid input this cloud pixel right under the core would become sky. An unchanged map
        // therefore shows that the input was refused, not that there was nothing to do.
        scene.own({10, 40, 1, 1}, noSceneClass);
        scene.paint({10, 40, 1, 1}, cloud);
        // Each case spoils one thing in an otherwise valid scene. The value cases lie just outside
        // the range, by 0.0005, so even a small excess has to be refused.
        c.spoil(scene);
        const RVSkyMask::Output out = scene.run();
        EXPECT_EQ(out.classIDs, scene.ownership);
        EXPECT_EQ(out.diagnostics, SkyDiagnostics{});
    }
    // The second argument is the number of pixels the caller expects. A 2 × 2 record has 4, so 5
    // must fail although the record itself is well formed.
    EXPECT_FALSE(RVSkyMask::featuresAreValid(RVSceneImageFeatures::defaultRecord(2, 2), 5));
    EXPECT_TRUE(RVSkyMask::featuresAreValid(RVSceneImageFeatures::defaultRecord(2, 2), 4));
}

TEST(SkyOwnership, WithoutACoreNothingChanges)
{
    SkyScene scene(20, 20);
    scene.fullOnly({0, 0, 20, 20}, sky);
    scene.paint({0, 0, 20, 20}, skyLook);
    // The pixels are unassigned and look like sky, and the full frame calls them sky, yet no owner
    // is sky. The core comes from the ownership map, so there is nothing to expand from.
    scene.ownOnly({0, 0, 20, 20}, noSceneClass);
    const RVSkyMask::Output out = scene.run();
    EXPECT_EQ(out.classIDs, scene.ownership);
    EXPECT_EQ(out.diagnostics, SkyDiagnostics{});
}

TEST(SkyOwnership, WithoutAFullFrameOnlyTheTopBandSkyIsAdded)
{
    SyntheticProxy band = topBand(90, 40, 10, 30, 6);
    SkyScene scene(90, 40);
    // Replaces the features after construction, so both proxies must have the same 90 × 40 size;
    // otherwise the maps and the features would no longer match in length.
    scene.proxy.features = band.features;
    scene.own({50, 30, 5, 5}, sky);  // a core that the image-only path ignores
    const RVSkyMask::Output out = scene.run(false);
    const auto top = RVSkyMask::uniformTopSky(band.features);
    // Guards the loop below: with an empty top band it would merely compare the ownership map with
    // itself.
    ASSERT_GT(setPixels(top), 0);
    for (std::size_t i = 0; i < top.size(); ++i)
        ASSERT_EQ(out.classIDs[i], top[i] ? sky : scene.ownership[i]) << i;
    // The counters stay at their defaults even though sky pixels were added, since this path does
    // not count a core.
    EXPECT_EQ(out.diagnostics, SkyDiagnostics{});
}

// A 10 × 10 core on a 400-pixel grid (N = 64); 60 pixels covered by two valid views.
TEST(SkyOwnership, LargeCoreComponentsTheCropsDoNotCallSkyAreRejected)
{
    struct Case {
        const char* name;
        Rect core;
        std::int64_t covered, oneVote, twoVotes;
        bool rejected;
    };
    // A component is rejected when it has at least 64 pixels, at least half of them covered, fewer
    // than 5 % with a sky vote and fewer than 2 % with two. In the first case 3 + 1 = 4 of 100
    // pixels are voted and 1 is voted twice, so it goes; each kept case misses one of these
    // conditions.
    const Case cases[] = {
        {"4 % and 1 % voted", {0, 0, 10, 10}, 60, 3, 1, true},
        {"5 % voted", {0, 0, 10, 10}, 60, 4, 1, false},
        {"2 % voted twice", {0, 0, 10, 10}, 60, 2, 2, false},
        {"49 % covered", {0, 0, 10, 10}, 49, 3, 1, false},
        {"63 pixels", {0, 0, 9, 7}, 60, 0, 0, false},
        {"64 pixels", {0, 0, 8, 8}, 60, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyScene scene(20, 20);
        scene.own(c.core, sky);
        scene.paint(c.core, skyLook);
        std::int64_t k = 0;
        scene.proxy.forEach(c.core, [&](std::size_t i) {
            auto& e = scene.proxy.votes.rawCropEvidence[i];
            // Covered pixels get two valid views and no more, because a third view without sky
            // would reject them one by one and hide the rule for whole components.
            e.validGeometryVotes = e.coveringGeometryVotes = std::uint8_t(k < c.covered ? 2 : 0);
            // Votes go to the first pixels visited, which are also covered ones. With 3 and 1,
            // pixels 0 to 2 get one vote and pixel 3 gets two.
            e.skyVotes = std::uint8_t(k < c.oneVote ? 1 : k < c.oneVote + c.twoVotes ? 2 : 0);
            ++k;
        });
        const RVSkyMask::Output out = scene.run();
        const std::int64_t size = c.core.width * c.core.height;
        EXPECT_EQ(scene.count(out, c.core, noSceneClass), c.rejected ? size : 0);
        EXPECT_EQ(out.diagnostics.rejectedCorePixels, c.rejected ? size : 0);
        EXPECT_EQ(out.diagnostics.semanticCorePixels, c.rejected ? 0 : size);
        // This counter describes the full-frame map, so it stays at the component's size even when
        // the core is rejected.
        EXPECT_EQ(out.diagnostics.fullPassSkyPixels, size);
    }
}

TEST(SkyOwnership, CorePixelsThatMoreThanTwoViewsSawWithoutSkyAreRejected)
{
    for (const int valid : {2, 3}) {
        SCOPED_TRACE(valid);
        SkyScene scene(20, 20);
        scene.own({0, 0, 20, 5}, sky);
        scene.paint({0, 0, 20, 5}, skyLook);
        // Two sky votes everywhere keep the component as a whole. The next call overwrites a
        // single pixel with no sky votes and 2 or 3 valid views, and only that pixel is at stake.
        scene.skyVotes({0, 0, 20, 5}, 2);
        scene.skyVotes({4, 2, 1, 1}, 0, valid);
        const RVSkyMask::Output out = scene.run();
        // The rejected pixel is surrounded by sky and has its colour, but must stay unassigned:
        // expansion may not take back what the crops denied.
        EXPECT_EQ(scene.at(out, 4, 2), valid == 3 ? noSceneClass : sky);
        EXPECT_EQ(out.diagnostics.rejectedCorePixels, valid == 3 ? 1 : 0);
    }
}

// Sky over rows 0 … 4 of a 30 × 30 grid (N = 64); below it 200 tree pixels the full frame called
// sky, `coloured` of them sky-coloured and `voted` with one sky vote.
TEST(SkyOwnership, VegetationTheFullFrameCalledSkyIsGivenBack)
{
    struct Case {
        const char* name;
        std::int64_t coloured, voted;
        bool seaVoteInside, evidence;
        std::int64_t restored;
    };
    // Of 200 pixels, 60 % is 120 coloured and 5 % is 10 voted, and both limits are inclusive: 119
    // or 9 leaves the whole region as trees. A sea vote costs just the pixel that has it, hence
    // 199.
    const Case cases[] = {
        {"150 coloured, 12 voted", 150, 12, false, true, 200},
        {"120 coloured (60 %)", 120, 12, false, true, 200},
        {"119 coloured", 119, 12, false, true, 0},
        {"10 voted (5 %)", 150, 10, false, true, 200},
        {"9 voted", 150, 9, false, true, 0},
        {"a sea vote inside", 150, 12, true, true, 199},
        {"without crop evidence", 150, 12, false, false, 0},
    };
    // The blue look is about 0.05 from the sky's colours and the green one about 0.19, so they
    // fall on opposite sides of the colour test.
    const Look blueTrees{0.28f, 0.33f, 0.39f, -1.5f, 0.3f, 0.3f, 0.04f};  // rough: never expanded into
    const Look greenTrees{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.3f, 0.04f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyScene scene(30, 30);
        scene.own({0, 0, 30, 5}, sky);
        scene.paint({0, 0, 30, 5}, skyLook);
        const Rect region{0, 5, 20, 10};
        // own writes tree to both maps, and fullOnly then turns the full-frame side to sky. In the
        // opposite order the disagreement this test needs would be lost.
        scene.own(region, tree);
        scene.fullOnly(region, sky);
        std::int64_t k = 0;
        scene.proxy.forEach(region, [&](std::size_t i) {
            const std::int64_t x = std::int64_t(i) % 30, y = std::int64_t(i) / 30;
            scene.paint({x, y, 1, 1}, k < c.coloured ? blueTrees : greenTrees);
            // Votes go to the last pixels visited and colour to the first, so with 150 and 12 no
            // pixel has both. The two shares are judged over the region, not pixel by pixel.
            if (k >= 200 - c.voted)
                scene.skyVotes({x, y, 1, 1}, 1);
            ++k;
        });
        if (c.seaVoteInside)
            scene.proxy.votes.rawCropEvidence[std::size_t(scene.proxy.index(10, 10))].seaVotes = 1;
        const RVSkyMask::Output out = scene.run(true, c.evidence);
        EXPECT_EQ(scene.count(out, region, sky), c.restored);
        // Restored pixels count as core, on top of the 30 × 5 = 150 sky pixels at the top.
        EXPECT_EQ(out.diagnostics.semanticCorePixels, 150 + c.restored);
        if (c.seaVoteInside) {
            EXPECT_EQ(scene.at(out, 10, 10), tree);
        }
    }
}

TEST(SkyOwnership, DiagnosticsCountTheFinalCore)
{
    SkyScene scene(20, 10);
    scene.own({0, 0, 20, 4}, sky);       // the main core: 80 pixels
    scene.fullOnly({0, 3, 20, 1}, person);  // the full frame agrees on rows 0 … 2 only
    scene.own({0, 6, 5, 1}, sky);        // a second core component
    scene.fullOnly({0, 8, 20, 1}, sky);  // full-frame sky the ownership map does not hold
    scene.paint({0, 0, 20, 10}, skyLook);
    scene.proxy.forEach({0, 1, 10, 1}, [&](std::size_t i) { scene.proxy.votes.cropOverrode[i] = true; });
    scene.skyVotes({0, 0, 20, 1}, 1);
    scene.skyVotes({0, 1, 5, 1}, 2);
    scene.skyVotes({0, 6, 5, 1}, 2);
    scene.skyVotes({0, 9, 3, 1}, 2);
    const RVSkyMask::Output out = scene.run();
    SkyDiagnostics expected;
    // The core is 80 + 5 = 85 pixels. The full frame agrees on rows 0 to 2 and the small
    // component, 60 + 5 = 65. One-view counts include pixels with more votes: 20 in row 0, 5 in
    // row 1 and 5 in row 6 make 30, of which the last two groups, 10 pixels, have two votes. The
    // largest component leaves out row 6, giving 25 and 5.
    expected.semanticCorePixels = 85;
    expected.fullPassSkyPixels = 60 + 5 + 20;
    expected.coreFullAgreePixels = 65;
    expected.cropCreatedCorePixels = 10;
    expected.oneViewCorePixels = 30;
    expected.twoViewCorePixels = 10;
    expected.largestCorePixels = 80;
    expected.largestCoreOneViewPixels = 25;
    expected.largestCoreTwoViewPixels = 5;
    expected.nonCoreTwoViewPixels = 3;
    EXPECT_EQ(out.diagnostics, expected);
    EXPECT_EQ(out.classIDs, scene.ownership);

    const RVSkyMask::Output withoutEvidence = scene.run(true, false);
    // Without evidence the vote counters drop to zero and the others keep their values. That
    // includes the 10 crop-created pixels, which come from the override flags.
    expected.oneViewCorePixels = expected.twoViewCorePixels = 0;
    expected.largestCoreOneViewPixels = expected.largestCoreTwoViewPixels = 0;
    expected.nonCoreTwoViewPixels = 0;
    EXPECT_EQ(withoutEvidence.diagnostics, expected);
}

}  // namespace
}  // namespace quessel
