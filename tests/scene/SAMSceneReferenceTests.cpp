// The scene references and the ground arbitration: their first-in-first-out caches per scene key,
// "nothing" cached like a value, the fallbacks to the upsampled seed, the arbitration's ties, and
// folding references into an exclusion mask.

#include <gtest/gtest.h>

#include "SAMFakeModels.h"
#include "SceneTestSupport.h"
#include "app/scene/SAMMaskMorphology.h"
#include "app/scene/SAMSceneReferences.h"

namespace quessel {
namespace {

using namespace RVSAMDelineation;
using test::FakeMask;
using test::FakeSAM;

using test::proxySide;

// These keys share their id and dimensions and differ by version alone, so the version string
// decides whether two lookups meet in a cache.
RVSceneAnalysisKey keyOf(const std::string& version)
{
    return {brisane::Uuid{}, proxySide, proxySide, version};
}

TEST(SAMSceneReferenceCache, KeepsTheTwoNewestKeysAndAHitDoesNotReorder)
{
    SceneReferenceCache<OptionalProxyMask> cache;
    int computed = 0;
    // Builds a compute callback that counts its own runs. The inner lambda copies the byte,
    // because the parameter is gone by the time the cache calls it, but refers to the counter so
    // that the runs of every callback add up.
    const auto value = [&](std::uint8_t byte) {
        return [&computed, byte]() -> OptionalProxyMask {
            ++computed;
            return std::vector<std::uint8_t>{byte};
        };
    };
    EXPECT_EQ(cache.valueFor(keyOf("1"), value(1)), OptionalProxyMask(std::vector<std::uint8_t>{1}));
    cache.valueFor(keyOf("2"), value(2));
    // A hit on the oldest neither computes nor moves it.
    EXPECT_EQ(cache.valueFor(keyOf("1"), value(9)), OptionalProxyMask(std::vector<std::uint8_t>{1}));
    EXPECT_EQ(computed, 2);
    // Key 1 was asked for last, yet it is the one that leaves: order of insertion decides. A cache
    // ordered by last use would have dropped key 2 here.
    cache.valueFor(keyOf("3"), value(3));
    EXPECT_EQ(cache.keys(), (std::vector<RVSceneAnalysisKey>{keyOf("2"), keyOf("3")}));
    // The pushed-out key is computed anew.
    EXPECT_EQ(cache.valueFor(keyOf("1"), value(4)), OptionalProxyMask(std::vector<std::uint8_t>{4}));
    // Keys 1, 2 and 3 ran once each, and key 1 a second time after it was pushed out. The hit with
    // the byte 9 added nothing.
    EXPECT_EQ(computed, 4);
    EXPECT_EQ(cache.keys(), (std::vector<RVSceneAnalysisKey>{keyOf("3"), keyOf("1")}));

    // "Nothing" is a value like any other.
    cache.valueFor(keyOf("5"), [&]() -> OptionalProxyMask {
        ++computed;
        return std::nullopt;
    });
    // The callback passed here would return the byte 5 and raise the counter to 6. If the cache
    // read a stored nullopt as a miss, both this expectation and the next would fail.
    EXPECT_EQ(cache.valueFor(keyOf("5"), value(5)), std::nullopt);
    EXPECT_EQ(computed, 5);
}

TEST(SAMSceneReferences, ASceneWithoutWaterOrSkyHasNoReferencesAndKeepsThatAnswer)
{
    const std::vector<std::string> rows(16, "LLLLLLLL........");
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    FakeSAM sam(test::decoderByLetter(rows));
    const auto proxy = test::solidImage(int(proxySide), int(proxySide), {50, 60, 70});
    // The second round asks with the key already stored. The key lists below must still hold the
    // scene's key once, so a repeated "nothing" adds no second entry.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(waterReferencePixels(sam.context(), scene, proxy), std::nullopt);
        EXPECT_EQ(skyReferencePixels(sam.context(), scene, proxy), std::nullopt);
    }
    EXPECT_EQ(sam.context().sceneReferences().waterReference.keys(), std::vector<RVSceneAnalysisKey>{scene.key});
    EXPECT_EQ(sam.context().sceneReferences().skyReference.keys(), std::vector<RVSceneAnalysisKey>{scene.key});
    // The answer was reached without a model load being attempted: a scene without a seed for the
    // family costs no model work.
    EXPECT_EQ(sam.context().state().stateCase, ModelLoadState::Case::notAttempted);
}

// Without models the water reference is its grid's nearest upsampling and the sky reference follows
// the colours: the proxy is blue down to row 72 while the sky cells reach row 79.
TEST(SAMSceneReferences, WithoutModelsReferencesFallBackToTheUpsampledSeed)
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    // Each grid cell covers 16 proxy pixels, so these five rows of S span pixel rows 0 to 79.
    for (int y = 0; y < 5; ++y)
        rows[std::size_t(y)] = std::string(16, 'S');
    for (int y = 12; y < 16; ++y)
        rows[std::size_t(y)] = "....WWWWRRRR....";
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    cv::Mat rgb(static_cast<int>(proxySide), static_cast<int>(proxySide), CV_8UC3, cv::Scalar(40, 60, 30));
    // The row range is half open: rows 0 to 71 turn blue and row 72 is the first dark one. That
    // leaves rows 72 to 79 inside the sky cells but without a sky colour.
    rgb.rowRange(0, 72).setTo(cv::Scalar(100, 150, 230));
    const auto proxy = test::imageOf(rgb);
    DelineationContext context({});

    const auto water = waterReferencePixels(context, scene, proxy);
    ASSERT_TRUE(water);
    // Both W and R cells belong to the water seed. The comparison is exact, so any smoothing of
    // the cell borders in the fallback would show.
    EXPECT_EQ(*water, test::cellsAtProxy(rows, "WR", proxySide, proxySide));

    const auto sky = skyReferencePixels(context, scene, proxy);
    ASSERT_TRUE(sky);
    EXPECT_TRUE(test::isProxyMask(*sky, proxySide, proxySide));
    // A step of 17 against cells 16 pixels wide visits all sixteen columns of cells, each at a
    // different offset: x = 0, 17, 34 and so on up to 255.
    for (std::int64_t x = 0; x < proxySide; x += 17) {
        EXPECT_EQ((*sky)[std::size_t(60 * proxySide + x)], 255) << x;
        // Row 76 lies in the last row of sky cells but below the blue, so it tells a mask that
        // follows the colours from a plain upsampling, which would give 255. Row 60 is in both,
        // row 120 in neither.
        EXPECT_EQ((*sky)[std::size_t(76 * proxySide + x)], 0) << x;
        EXPECT_EQ((*sky)[std::size_t(120 * proxySide + x)], 0) << x;
    }
    EXPECT_EQ(context.state().message, modelsMissingMessage);
}

// The water reference follows SAM's mask (here the upper half of the water cells) and is composed
// once per scene key until two newer keys push it out.
TEST(SAMSceneReferences, TheWaterReferenceFollowsSAMAndIsComposedOncePerKey)
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (int y = 8; y < 16; ++y)
        rows[std::size_t(y)] = "WWWWWWWWRRRRRRRR";
    // The water cells fill grid rows 8 to 15, which are pixel rows 128 to 255. The mask stops
    // before row 192, so a result that merely repeated the seed would differ from it.
    const auto upperHalf = [](int, int y) { return y >= 128 && y < 192; };
    FakeSAM sam(test::decoderByLetter(rows, {{'W', [&] { return FakeMask{test::logitsWhere(upperHalf), 0.9f}; }},
                                             {'R', [&] { return FakeMask{test::logitsWhere(upperHalf), 0.9f}; }}}));
    const auto proxy = test::solidImage(int(proxySide), int(proxySide), {30, 60, 120});
    const auto scene = [&](const std::string& version) { return test::sceneFromRows(rows, proxySide, proxySide, version); };

    const auto first = waterReferencePixels(sam.context(), scene("1"), proxy);
    ASSERT_TRUE(first);
    std::vector<std::uint8_t> expected(std::size_t(proxySide * proxySide), 0);
    std::fill(expected.begin() + 128 * proxySide, expected.begin() + 192 * proxySide, 255);
    EXPECT_EQ(*first, expected);
    // The number of decodes for one composition is measured, not written down, so the checks below
    // hold however many prompts a composition needs.
    const int decodes = sam.decodes();
    EXPECT_EQ(waterReferencePixels(sam.context(), scene("1"), proxy), first);
    EXPECT_EQ(sam.decodes(), decodes);

    waterReferencePixels(sam.context(), scene("2"), proxy);
    waterReferencePixels(sam.context(), scene("3"), proxy);
    // Keys 2 and 3 each cost a full composition. Storing key 3 pushes key 1 out, which is why
    // asking for key 1 next brings the total to four.
    EXPECT_EQ(sam.decodes(), 3 * decodes);
    EXPECT_EQ(waterReferencePixels(sam.context(), scene("1"), proxy), first);
    EXPECT_EQ(sam.decodes(), 4 * decodes);
    EXPECT_EQ(sam.context().sceneReferences().waterReference.keys(),
              (std::vector<RVSceneAnalysisKey>{scene("3").key, scene("1").key}));
}

// Land in columns 0…2, trees in 12…15: column 7 lies five cells from both and goes to land. A
// family whose composition accepts nothing confirms no cell.
TEST(SAMSceneReferences, TheArbitrationGivesEachCellTheNearestConfirmedGroundFamily)
{
    const std::vector<std::string> rows(16, "LLL.........TTTT");
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    const auto proxy = test::solidImage(int(proxySide), int(proxySide), {90, 110, 80});
    // The mask covers every pixel but carries a score of 0.2, against the 0.9 used for the water
    // masks above.
    const auto refused = [] { return FakeMask{test::logitsWhere([](int, int) { return true; }), 0.2f}; };
    struct Case {
        const char* name;
        std::map<char, std::function<std::optional<FakeMask>()>> answers;
        std::optional<Family> left, middle, right;
    };
    // Column 8 lies six cells from land and four from the trees, so it goes to vegetation while
    // both are confirmed. Once the trees are refused it falls to land: a seed without an accepted
    // mask has no claim, not even nearby.
    const std::vector<Case> cases = {
        {"both confirmed", {}, Family::land, Family::land, Family::vegetation},
        {"the trees refused", {{'T', refused}}, Family::land, Family::land, Family::land},
        {"both refused", {{'T', refused}, {'L', refused}}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs its own context. The scene key is the same throughout, so a shared
        // cache would hand the first case's arbitration to the other two.
        FakeSAM sam(test::decoderByLetter(rows, c.answers));
        const SceneArbitration arbitration = arbitrateSceneFamilies(sam.context(), scene, proxy);
        EXPECT_EQ(arbitration.gridWidth, 16);
        EXPECT_EQ(arbitration.gridHeight, 16);
        // The loop below indexes all 256 winners, so a wrong size has to stop the test here.
        ASSERT_EQ(arbitration.winners.size(), 256u);
        for (std::size_t row = 0; row < 16; ++row) {
            EXPECT_EQ(arbitration.winners[row * 16 + 0], c.left);
            EXPECT_EQ(arbitration.winners[row * 16 + 7], c.middle);
            EXPECT_EQ(arbitration.winners[row * 16 + 8], c.right);
        }
        // Cached: asking again composes nothing.
        const int decodes = sam.decodes();
        EXPECT_EQ(arbitrateSceneFamilies(sam.context(), scene, proxy), arbitration);
        EXPECT_EQ(sam.decodes(), decodes);
    }
}

TEST(SAMSceneReferences, FormMaskUnionFoldsOnlyMasksOfTheRightLength)
{
    using Mask = std::vector<std::uint8_t>;
    struct Case {
        const char* name;
        OptionalProxyMask mask;
        OptionalProxyMask accumulated;
        OptionalProxyMask expected;
    };
    // For a 2 by 2 proxy the right length is four. A first mask is taken over byte for byte, so
    // its 1 stays 1, while a union writes 255 wherever either side is nonzero: 7 with 0 becomes
    // 255, and 0 with 0 stays 0.
    const std::vector<Case> cases = {
        {"no mask", std::nullopt, Mask{0, 255, 0, 0}, Mask{0, 255, 0, 0}},
        {"a mask of another length", Mask{255, 255, 255}, Mask{0, 255, 0, 0}, Mask{0, 255, 0, 0}},
        {"a mask of another length and nothing yet", Mask{255, 255, 255}, std::nullopt, std::nullopt},
        {"nothing yet", Mask{0, 1, 0, 255}, std::nullopt, Mask{0, 1, 0, 255}},
        {"a union", Mask{7, 0, 0, 255}, Mask{0, 255, 0, 0}, Mask{255, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The union is formed in place, so it works on a copy of the constant case.
        OptionalProxyMask accumulated = c.accumulated;
        formMaskUnion(c.mask, 2, 2, accumulated);
        EXPECT_EQ(accumulated, c.expected);
    }
}

}  // namespace
}  // namespace quessel
