// One family's composition with fake SAM models: the guards and every reason, the prompt loop's
// counts with their boundaries, the seed base, footprint and union, the border band, the full-frame
// rule, and each family's own rules. Scenes are 16 × 16 cells over a 256 × 256 proxy, so a cell is
// 16 × 16 proxy pixels and the decoder's 256 × 256 logits fall on proxy pixels one to one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SAMFakeModels.h"
#include "SceneTestSupport.h"
#include "app/scene/SAMFamilyComposition.h"
#include "app/scene/SAMMaskMorphology.h"
#include "app/scene/SAMSceneReferences.h"

namespace quessel {
namespace {

using namespace RVSAMDelineation;
using test::FakeMask;
using test::FakeSAM;

using test::proxySide;

const brisane::Image& plainProxy()
{
    static const brisane::Image proxy = test::solidImage(int(proxySide), int(proxySide), {90, 110, 80});
    return proxy;
}

// Sky blue above `edge`, dark ground below.
brisane::Image skyOverGround(int edge)
{
    cv::Mat rgb(static_cast<int>(proxySide), static_cast<int>(proxySide), CV_8UC3, cv::Scalar(40, 60, 30));
    rgb.rowRange(0, edge).setTo(cv::Scalar(100, 150, 230));
    return test::imageOf(rgb);
}

std::vector<std::uint8_t> seedOf(const RVSceneAnalysis::Result& scene, SceneClassIDSet ids)
{
    return scene.resolvedClassMask(ids);
}

ComposedOutcome compose(FakeSAM& sam, Family family, const RVSceneAnalysis::Result& scene,
                        std::span<const std::uint8_t> seed, const brisane::Image& proxy = plainProxy(),
                        std::optional<std::span<const std::uint8_t>> sibling = std::nullopt, bool arbitrate = false)
{
    return composeFamily(sam.context(), family, seed, scene, proxy, sibling, arbitrate);
}

std::uint8_t at(const std::vector<std::uint8_t>& mask, std::int64_t x, std::int64_t y)
{
    return mask[std::size_t(y * proxySide + x)];
}

// ---- Guards ---------------------------------------------------------------------------------------

TEST(SAMComposition, SeedAndGeometryGuardsStopBeforeAnyModelIsLoaded)
{
    const std::vector<std::string> empty(16, std::string(16, '.'));
    std::vector<std::string> specks = empty;  // single cells: 1 of 256 is below the 0.5 % floor
    specks[2][2] = specks[6][9] = specks[12][4] = 'L';
    std::vector<std::string> land = empty;
    land[4] = "..LLLL..........";
    const std::vector<std::string> column(16, "L");
    const std::vector<std::uint8_t> shortSeed(10, 255);
    struct Case {
        const char* name;
        RVSceneAnalysis::Result scene;
        std::optional<std::vector<std::uint8_t>> seed;  // else the scene's land cells
        brisane::Image proxy;
        std::string_view reason;
        std::int64_t seedGridPixels;
    };
    const std::vector<Case> cases = {
        {"no seed cell", test::sceneFromRows(empty, proxySide, proxySide), std::nullopt, plainProxy(), seedOutOfRangeReason, 0},
        {"a grid one cell wide", test::sceneFromRows(column, proxySide, proxySide), std::nullopt, plainProxy(),
         seedOutOfRangeReason, 16},
        {"a proxy smaller than the grid", test::sceneFromRows(land, 8, 8), std::nullopt,
         test::solidImage(8, 8, {1, 2, 3}), seedOutOfRangeReason, 4},
        {"a seed of another length", test::sceneFromRows(land, proxySide, proxySide), shortSeed, plainProxy(),
         seedOutOfRangeReason, 10},
        {"only specks", test::sceneFromRows(specks, proxySide, proxySide), std::nullopt, plainProxy(), noComponentReason, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSAM sam(test::decoderByLetter(land));
        const std::vector<std::uint8_t> seed = c.seed ? *c.seed : seedOf(c.scene, {125});
        const ComposedOutcome outcome = compose(sam, Family::land, c.scene, seed, c.proxy);
        EXPECT_FALSE(outcome.pixels);
        EXPECT_EQ(outcome.diagnostics.reason, c.reason);
        EXPECT_EQ(outcome.diagnostics.seedGridPixels, c.seedGridPixels);
        EXPECT_EQ(outcome.diagnostics.componentsFloored, 0);
        EXPECT_FALSE(outcome.diagnostics.deliveredComposed);
        EXPECT_EQ(sam.context().state().stateCase, ModelLoadState::Case::notAttempted);
    }
}

TEST(SAMComposition, AModelSetOrEncoderFailureStopsBeforeAnyPrompt)
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    rows[4] = rows[5] = "..LLLL..........";
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    const auto seed = seedOf(scene, {125});

    DelineationContext withoutModels({});
    const ComposedOutcome missing = composeFamily(withoutModels, Family::land, seed, scene, plainProxy(), {}, false);
    EXPECT_EQ(missing.diagnostics.reason, modelsMissingMessage);
    EXPECT_EQ(missing.diagnostics.componentsFloored, 1);
    EXPECT_EQ(missing.diagnostics.seedGridPixels, 8);

    FakeSAM sam(test::decoderByLetter(rows));
    sam.failEncoding();
    const ComposedOutcome unencoded = compose(sam, Family::land, scene, seed);
    EXPECT_FALSE(unencoded.pixels);
    EXPECT_EQ(unencoded.diagnostics.reason, encodeFailedReason);
    EXPECT_EQ(unencoded.diagnostics.componentsFloored, 1);
    EXPECT_EQ(unencoded.diagnostics.encoderSeconds, 0.0);
    EXPECT_EQ(sam.encodes(), 1);
    EXPECT_EQ(sam.decodes(), 0);
}

// Two components, one refused for its score and one for its growth: nothing is accepted, and the
// counts of the loop stay with the reason.
TEST(SAMComposition, NoAcceptedComponentStopsWithTheLoopsCounts)
{
    std::vector<std::string> layout(16, std::string(16, '.'));
    layout[2] = layout[3] = "..aaaa..........";
    layout[9] = "..bb............";
    FakeSAM sam(test::decoderByLetter(
        layout, {{'a', [] { return FakeMask{test::logitsWhere([](int x, int) { return x < 64; }), 0.3f}; }},
                 {'b', [] { return FakeMask{test::logitsWhere([](int, int) { return true; }), 0.95f}; }}}));
    const auto scene = test::sceneFromRows(test::lettered(layout, "ab", 'L'), proxySide, proxySide);

    const ComposedOutcome outcome = compose(sam, Family::land, scene, seedOf(scene, {125}));

    const Diagnostics& d = outcome.diagnostics;
    EXPECT_FALSE(outcome.pixels);
    EXPECT_EQ(d.reason, noComponentAcceptedReason);
    EXPECT_EQ(d.componentsFloored, 2);
    EXPECT_EQ(d.componentsAccepted, 0);
    EXPECT_EQ(d.componentsSilent, 1);
    EXPECT_EQ(d.componentsRejectedGrowth, 1);
    EXPECT_EQ(d.scores, (std::vector<float>{0.3f, 0.95f}));
    EXPECT_GT(d.encoderSeconds, 0.0);
    EXPECT_EQ(d.samUnionPixels, 0);
    EXPECT_EQ(d.composedPixels, 0);
    EXPECT_TRUE(outcome.acceptedComponents.empty());
}

// ---- The prompt loop ------------------------------------------------------------------------------

// Eight land components, largest first a (12 cells) … h (2 cells, after g in scan order), each
// answered so that it ends at one boundary of the loop.
TEST(SAMComposition, ThePromptLoopCountsEveryComponentInOrderAtItsBoundaries)
{
    const std::vector<std::string> layout = {
        "aaaaaa.bbbbb....",  //
        "aaaaaa.bbbbb....",  //
        "................",  //
        "cccc.dddddd.....",  //
        "cccc............",  //
        "................",  //
        "ee.fff.gg.hh....",  //
        "ee..............",  //
        "................",  //
        "................",  //
        "tttt............",  //
        "tttt............",  //
        "................",  //
        "................",  //
        "................",  //
        "................",  //
    };
    const auto cells = [](std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1) {
        return [=](std::int64_t x, std::int64_t y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    };
    const float justBelowHalf = std::nextafter(0.5f, 0.0f);
    std::map<char, std::function<std::optional<FakeMask>()>> answers = {
        // Exactly 0.5 is good enough.
        {'a', [&] { return FakeMask{test::logitsOfCells(16, 16, cells(0, 6, 0, 2)), 0.5f}; }},
        {'b', [&] { return FakeMask{test::logitsOfCells(16, 16, cells(7, 12, 0, 2)), justBelowHalf}; }},
        {'c', [&] { return FakeMask{test::logitsOfCells(16, 16, cells(0, 4, 3, 5)), std::nanf("")}; }},
        {'d', [] { return std::optional<FakeMask>(); }},
        // e holds 4 cells = 1,024 pixels of the frame's share: a mask of exactly 8 × 1,024 is kept…
        {'e', [&] { return FakeMask{test::logitsOfCells(16, 16, cells(8, 16, 12, 16)), 0.9f}; }},
        // … f holds 3 cells: 8 × 768 pixels and one more is too much.
        {'f',
         [&] {
             FakeMask mask{test::logitsOfCells(16, 16, cells(10, 16, 12, 16)), 0.9f};
             mask.logits[255 * 256 + 0] = 1;
             return mask;
         }},
        // g's mask lies on trees only.
        {'g', [&] { return FakeMask{test::logitsOfCells(16, 16, cells(0, 4, 10, 12)), 0.9f}; }},
        {'h', [] { return FakeMask{test::logitsWhere([](int, int) { return false; }), 0.9f}; }},
    };
    FakeSAM sam(test::decoderByLetter(layout, answers));
    const auto scene = test::sceneFromRows(test::lettered(test::lettered(layout, "abcdefgh", 'L'), "t", 'T'), proxySide, proxySide);
    const auto seed = seedOf(scene, {125});

    const ComposedOutcome outcome = compose(sam, Family::land, scene, seed);

    const Diagnostics& d = outcome.diagnostics;
    EXPECT_TRUE(d.deliveredComposed);
    EXPECT_EQ(d.reason, "");
    EXPECT_EQ(d.seedGridPixels, 47);
    EXPECT_EQ(d.componentsFloored, 8);
    EXPECT_EQ(d.componentsAccepted, 2);
    EXPECT_EQ(d.componentsSilent, 4);  // b, c, d, h
    EXPECT_EQ(d.componentsRejectedGrowth, 1);
    EXPECT_EQ(d.componentsRejectedIdentity, 1);
    ASSERT_EQ(d.scores.size(), 7u);  // d gave no answer
    EXPECT_EQ(d.scores[0], 0.5f);
    EXPECT_EQ(d.scores[1], justBelowHalf);
    EXPECT_EQ(d.scores[2], -std::numeric_limits<float>::infinity());  // the decoder's NaN reads as the lowest
    EXPECT_EQ(std::vector<float>(d.scores.begin() + 3, d.scores.end()), std::vector<float>(4, 0.9f));
    ASSERT_EQ(outcome.acceptedComponents.size(), 2u);
    EXPECT_EQ(outcome.acceptedComponents[0].pixelCount, 12);
    EXPECT_EQ(outcome.acceptedComponents[1].pixelCount, 4);
    EXPECT_EQ(d.samUnionPixels, 12 * 256 + 8 * 1024);
    EXPECT_EQ(sam.decodes(), 8);
    EXPECT_GE(d.promptSeconds, 0.0);
}

TEST(SAMComposition, PointsOnlyComponentsArePromptedWithPointsAndWaterWithItsBox)
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    rows[6] = rows[7] = rows[8] = "...WWWWW........";
    std::vector<std::vector<float>> labels;
    std::mutex guard;
    FakeSAM sam([&](const test::FakeDecoderCall& call) -> std::optional<FakeMask> {
        std::lock_guard lock(guard);
        labels.push_back(call.labels);
        return std::nullopt;
    });
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    const auto water = scene.waterSubtypeMask({155});
    compose(sam, Family::water, scene, water);
    const auto asLand = test::sceneFromRows(test::lettered(rows, "W", 'L'), proxySide, proxySide, "land");
    compose(sam, Family::land, asLand, seedOf(asLand, {125}));
    ASSERT_EQ(labels.size(), 2u);
    ASSERT_GE(labels[0].size(), 2u);
    EXPECT_EQ(labels[0][0], 2.0f);
    EXPECT_EQ(labels[0][1], 3.0f);
    EXPECT_FALSE(labels[1].empty());
    EXPECT_TRUE(std::all_of(labels[1].begin(), labels[1].end(), [](float label) { return label == 1.0f; }));
}

// ---- Assembly -------------------------------------------------------------------------------------

// a is accepted with a mask inside its cells and a tongue below them; b is refused (score) and z is a
// single cell under the floor: both stay as their seed cells.
TEST(SAMComposition, AcceptedComponentsGiveWayToTheirMasksWhileTheOthersStayAsSeed)
{
    std::vector<std::string> layout(16, std::string(16, '.'));
    for (int y = 2; y <= 5; ++y)
        layout[std::size_t(y)] = "..aaaaaa........";
    layout[10] = layout[11] = "..bbbb..........";
    layout[13][12] = 'z';
    const auto inMask = [](int x, int y) {
        return (x >= 40 && x < 120 && y >= 40 && y < 90) || (x >= 40 && x < 60 && y >= 90 && y < 140);
    };
    FakeSAM sam(test::decoderByLetter(layout, {{'a', [&] { return FakeMask{test::logitsWhere(inMask), 0.8f}; }},
                                               {'b', [] { return FakeMask{test::logitsWhere([](int, int) { return true; }), 0.2f}; }}}));
    const auto scene = test::sceneFromRows(test::lettered(layout, "abz", 'L'), proxySide, proxySide);

    const ComposedOutcome outcome = compose(sam, Family::land, scene, seedOf(scene, {125}));

    ASSERT_TRUE(outcome.pixels);
    const auto seedCells = test::cellsAtProxy(layout, "bz", proxySide, proxySide);
    for (std::int64_t y = 0; y < proxySide; ++y)
        for (std::int64_t x = 0; x < proxySide; ++x) {
            const bool expected = inMask(int(x), int(y)) || at(seedCells, x, y) != 0;
            ASSERT_EQ(at(*outcome.pixels, x, y) != 0, expected) << x << ", " << y;
        }
    EXPECT_EQ(outcome.diagnostics.componentsFloored, 2);
    EXPECT_EQ(outcome.diagnostics.componentsSilent, 1);
    EXPECT_EQ(outcome.diagnostics.samUnionPixels, 80 * 50 + 20 * 50);
    EXPECT_EQ(outcome.diagnostics.composedPixels, test::setPixels(*outcome.pixels));
    EXPECT_TRUE(test::isProxyMask(*outcome.pixels, proxySide, proxySide));
}

// The mask stops one pixel short of the left edge; the seed claims that edge on rows 64…191 only.
TEST(SAMComposition, TheBorderBandCarriesTheMaskToTheEdgeOnlyWhereTheSeedClaimsIt)
{
    std::vector<std::string> layout(16, std::string(16, '.'));
    for (int y = 4; y < 12; ++y)
        layout[std::size_t(y)] = "LLLL............";
    FakeSAM sam(test::decoderByLetter(
        layout, {{'L', [] { return FakeMask{test::logitsWhere([](int x, int y) { return x >= 1 && x < 64 && y < 192; }), 0.9f}; }}}));
    const auto scene = test::sceneFromRows(layout, proxySide, proxySide);

    const ComposedOutcome outcome = compose(sam, Family::land, scene, seedOf(scene, {125}));

    ASSERT_TRUE(outcome.pixels);
    for (std::int64_t y = 0; y < proxySide; ++y)
        EXPECT_EQ(at(*outcome.pixels, 0, y), y >= 64 && y < 192 ? 255 : 0) << y;
    EXPECT_EQ(at(*outcome.pixels, 1, 0), 255);
    EXPECT_EQ(outcome.diagnostics.composedPixels, 63 * 192 + 128);
}

// A 20 × 20 grid: a seed of 380 cells is 95 % of it, 379 cells just less.
TEST(SAMComposition, AFullFrameIsDeliveredOnlyFromASeedCoveringNinetyFivePercent)
{
    std::vector<std::string> full(20, std::string(20, 'L'));
    full[19] = std::string(20, '.');
    std::vector<std::string> partial = full;
    partial[18][0] = '.';
    for (const auto& [rows, delivered] : {std::pair{full, true}, std::pair{partial, false}}) {
        FakeSAM sam(test::decoderByLetter(
            rows, {{'L', [] { return FakeMask{test::logitsWhere([](int, int) { return true; }), 0.9f}; }}}));
        const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
        const ComposedOutcome outcome = compose(sam, Family::land, scene, seedOf(scene, {125}));
        EXPECT_EQ(outcome.pixels.has_value(), delivered);
        EXPECT_EQ(outcome.diagnostics.reason, delivered ? "" : fullFrameReason);
        EXPECT_EQ(outcome.diagnostics.composedPixels, proxySide * proxySide);
        EXPECT_EQ(outcome.acceptedComponents.size(), 1u);
    }
}

// ---- Sky ------------------------------------------------------------------------------------------

TEST(SAMComposition, SkyReachesTwoRowsFurtherDownAndNeverClaimsTheWaterReference)
{
    std::vector<std::string> layout(16, std::string(16, '.'));
    for (int y = 0; y < 6; ++y)
        layout[std::size_t(y)] = std::string(16, 'S');
    for (int y = 8; y < 16; ++y)
        layout[std::size_t(y)] = std::string(16, 'W');
    const auto skyMask = [](int x, int y) { return y < 100 || (x >= 100 && x < 150 && y >= 140 && y < 170); };
    FakeSAM sam(test::decoderByLetter(layout, {{'S', [&] { return FakeMask{test::logitsWhere(skyMask), 0.9f}; }}}));
    const auto scene = test::sceneFromRows(layout, proxySide, proxySide);

    const ComposedOutcome outcome = compose(sam, Family::sky, scene, seedOf(scene, {187}), skyOverGround(96));

    ASSERT_TRUE(outcome.pixels);
    for (std::int64_t y = 0; y < proxySide; ++y)
        for (std::int64_t x = 0; x < proxySide; x += 15)
            ASSERT_EQ(at(*outcome.pixels, x, y), y < 102 ? 255 : 0) << x << ", " << y;
    EXPECT_EQ(outcome.diagnostics.reclaimedPixels, 0);
    // The water reference was composed for the sky and kept for the scene.
    const auto water = waterReferencePixels(sam.context(), scene, skyOverGround(96));
    ASSERT_TRUE(water);
    EXPECT_EQ(*water, test::cellsAtProxy(layout, "W", proxySide, proxySide));
}

// Two sky components: the left one accepted, the right one (larger) refused. Where the right one
// stays as seed, its lower edge follows the colours (blue above row 72) rather than its cells
// (rows 0…79).
TEST(SAMComposition, SkySeedIsUpsampledWithColourGuidance)
{
    std::vector<std::string> layout(16, std::string(16, '.'));
    for (int y = 0; y < 5; ++y)
        layout[std::size_t(y)] = "aaaaaaa.bbbbbbbb";
    FakeSAM sam(test::decoderByLetter(
        layout, {{'b', [] { return FakeMask{test::logitsWhere([](int, int) { return true; }), 0.1f}; }}}));
    const auto scene = test::sceneFromRows(test::lettered(layout, "ab", 'S'), proxySide, proxySide);

    const ComposedOutcome outcome = compose(sam, Family::sky, scene, seedOf(scene, {187}), skyOverGround(72));

    ASSERT_TRUE(outcome.pixels);
    EXPECT_EQ(outcome.diagnostics.componentsAccepted, 1);
    for (std::int64_t x = 140; x < proxySide; x += 20) {
        EXPECT_EQ(at(*outcome.pixels, x, 60), 255) << x;
        EXPECT_EQ(at(*outcome.pixels, x, 73), 255) << x;  // two rows below the colour edge
        EXPECT_EQ(at(*outcome.pixels, x, 78), 0) << x;    // nearest upsampling would hold it
    }
}

// SAM leaves a 20 × 20 hole in a blue sky that the seed calls sky: the reclaim gives it back.
TEST(SAMComposition, SkyReclaimsASeedOnlyHoleOfSkyColour)
{
    std::vector<std::string> layout(16, std::string(16, '.'));
    for (int y = 0; y < 6; ++y)
        layout[std::size_t(y)] = std::string(16, 'S');
    const auto hole = [](int x, int y) { return x >= 100 && x < 120 && y >= 30 && y < 50; };
    FakeSAM sam(test::decoderByLetter(
        layout, {{'S', [&] { return FakeMask{test::logitsWhere([&](int x, int y) { return y < 96 && !hole(x, y); }), 0.9f}; }}}));
    const auto scene = test::sceneFromRows(layout, proxySide, proxySide);

    const ComposedOutcome outcome = compose(sam, Family::sky, scene, seedOf(scene, {187}), skyOverGround(96));

    ASSERT_TRUE(outcome.pixels);
    EXPECT_EQ(outcome.diagnostics.reclaimedPixels, 400);
    EXPECT_EQ(outcome.diagnostics.reclaimedComponents, 1);
    EXPECT_EQ(at(*outcome.pixels, 110, 40), 255);
    EXPECT_EQ(outcome.diagnostics.composedPixels, 98 * proxySide);
}

// ---- Water ----------------------------------------------------------------------------------------

// The sea's mask spills over the river (a sibling the caller did not ask for) and has a small hole.
TEST(SAMComposition, WaterKeepsOutItsSiblingsAndAbsorbsSmallHoles)
{
    std::vector<std::string> layout(16, std::string(16, '.'));
    for (int y = 6; y < 14; ++y)
        layout[std::size_t(y)] = "WWWWWWWWWWRRRRRR";
    const auto hole = [](int x, int y) { return x >= 60 && x < 66 && y >= 150 && y < 156; };
    FakeSAM sam(test::decoderByLetter(
        layout, {{'W', [&] { return FakeMask{test::logitsWhere([&](int x, int y) { return y >= 96 && y < 224 && !hole(x, y); }), 0.9f}; }}}));
    const auto scene = test::sceneFromRows(layout, proxySide, proxySide);
    const auto sea = scene.waterSubtypeMask({155});
    const auto river = scene.waterSubtypeMask({148});

    const ComposedOutcome outcome = compose(sam, Family::water, scene, sea, plainProxy(), river);

    ASSERT_TRUE(outcome.pixels);
    EXPECT_EQ(*outcome.pixels, test::cellsAtProxy(layout, "W", proxySide, proxySide));
    EXPECT_EQ(outcome.diagnostics.absorbedPixels, 36);
}

// The sea's whole mask lies on the river, which the caller did not ask for.
TEST(SAMComposition, ACompositionLeftWithNothingIsRefused)
{
    std::vector<std::string> layout(16, std::string(16, '.'));
    for (int y = 4; y < 8; ++y)
        layout[std::size_t(y)] = "....WWWW..RRRR..";
    FakeSAM sam(test::decoderByLetter(layout, {{'W', [&] {
                                                   return FakeMask{test::logitsOfCells(16, 16, [&](std::int64_t x, std::int64_t y) {
                                                                       return layout[std::size_t(y)][std::size_t(x)] == 'R';
                                                                   }),
                                                                   0.9f};
                                               }}}));
    const auto scene = test::sceneFromRows(layout, proxySide, proxySide);
    const auto river = scene.waterSubtypeMask({148});
    const ComposedOutcome outcome = compose(sam, Family::water, scene, scene.waterSubtypeMask({155}), plainProxy(), river);
    EXPECT_FALSE(outcome.pixels);
    EXPECT_EQ(outcome.diagnostics.reason, emptiedReason);
    EXPECT_EQ(outcome.diagnostics.componentsAccepted, 1);
    EXPECT_EQ(outcome.diagnostics.samUnionPixels, 16 * 256);
    EXPECT_EQ(outcome.diagnostics.composedPixels, 0);
    EXPECT_EQ(outcome.acceptedComponents.size(), 1u);
}

// ---- Land, vegetation and buildings ---------------------------------------------------------------

// Trees asked for, grass not: the whole-frame mask SAM gives the trees is cut back to the trees' and
// the unlabelled cells, without the sky and water references, the land and the grass.
TEST(SAMComposition, AGroundFamilyKeepsOutWaterSkyOtherFamiliesAndItsSiblings)
{
    std::vector<std::string> layout(16, std::string(16, '.'));
    for (int y = 0; y < 3; ++y)
        layout[std::size_t(y)] = std::string(16, 'S');
    for (int y = 5; y < 13; ++y)
        layout[std::size_t(y)] = "LLLTTTTTTTGG....";
    for (int y = 13; y < 16; ++y)
        layout[std::size_t(y)] = std::string(16, 'W');
    FakeSAM sam(test::decoderByLetter(
        layout, {{'T', [] { return FakeMask{test::logitsWhere([](int, int) { return true; }), 0.9f}; }},
                 {'S', [] { return FakeMask{test::logitsWhere([](int, int y) { return y < 64; }), 0.9f}; }}}));
    const auto scene = test::sceneFromRows(layout, proxySide, proxySide);
    const auto trees = seedOf(scene, {184});
    const auto grass = seedOf(scene, {193});

    const ComposedOutcome outcome = compose(sam, Family::vegetation, scene, trees, plainProxy(), grass);

    ASSERT_TRUE(outcome.pixels);
    for (std::int64_t y = 0; y < proxySide; ++y)
        for (std::int64_t x = 0; x < proxySide; ++x) {
            const bool expected = y >= 66 && y < 208 && !(y >= 80 && (x < 48 || (x >= 160 && x < 192)));
            ASSERT_EQ(at(*outcome.pixels, x, y) != 0, expected) << x << ", " << y;
        }
    EXPECT_TRUE(sam.context().sceneReferences().arbitration.keys().empty());
    EXPECT_EQ(sam.context().sceneReferences().skyReference.keys().size(), 1u);
}

// Land on the left, trees on the right, unlabelled cells between: with the arbitration on, the
// unlabelled cells nearer the trees are kept out of the land; an arbitration of another grid size
// (cached under the same key) does not count.
TEST(SAMComposition, ArbitrationWinnersCountOnlyWithArbitrationOnAndAtTheGridsSize)
{
    const std::vector<std::string> layout(16, "LLLL........TTTT");
    const auto scene = test::sceneFromRows(layout, proxySide, proxySide);
    struct Case {
        const char* name;
        bool arbitrate;
        std::optional<SceneArbitration> cached;
        std::int64_t landColumns;
    };
    const std::vector<Case> cases = {
        {"arbitration on", true, std::nullopt, 8},
        {"arbitration off", false, std::nullopt, 12},
        {"an arbitration of another size", true,
         SceneArbitration{17, 16, std::vector<std::optional<Family>>(17 * 16, Family::vegetation)}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSAM sam(test::decoderByLetter(
            layout, {{'L', [] { return FakeMask{test::logitsWhere([](int, int) { return true; }), 0.9f}; }}}));
        if (c.cached)
            sam.context().sceneReferences().arbitration.store(scene.key, *c.cached);
        const ComposedOutcome outcome = compose(sam, Family::land, scene, seedOf(scene, {125}), plainProxy(),
                                                std::nullopt, c.arbitrate);
        ASSERT_TRUE(outcome.pixels);
        for (std::int64_t x = 0; x < proxySide; ++x)
            ASSERT_EQ(at(*outcome.pixels, x, 100), x < 16 * c.landColumns ? 255 : 0) << x;
    }
}

}  // namespace
}  // namespace quessel
