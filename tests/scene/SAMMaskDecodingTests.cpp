// A seed component's prompt as the prompt encoder reads it, the choice among the decoder's
// candidates, the logits brought to the proxy, and the identity test of a decoded mask.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "app/scene/SAMMaskDecoding.h"

namespace quessel {
namespace {

using namespace RVSAMDelineation;

TEST(SAMMaskDecoding, BoxCornersComeFirstThenPointsScaledPerAxis)
{
    // Box x 10 … 19, y 5 … 9 on a 128 × 64 grid (corners given the wrong way round).
    const SAMPrompt prompt{std::pair{Point{20, 10}, Point{10, 5}}, {Point{12.5, 6.5}, Point{0.5, 63.5}}};
    const PromptPoints list = promptPointList(prompt, 128, 64);
    EXPECT_EQ(list.points, (std::vector<Point>{{80, 80}, {160, 160}, {100, 104}, {4, 1016}}));
    EXPECT_EQ(list.labels, (std::vector<float>{2, 3, 1, 1}));

    const PromptPoints pointsOnly = promptPointList(SAMPrompt{std::nullopt, {Point{1, 1}}}, 4, 2);
    EXPECT_EQ(pointsOnly.points, (std::vector<Point>{{256, 512}}));
    EXPECT_EQ(pointsOnly.labels, (std::vector<float>{1}));
    EXPECT_TRUE(promptPointList(SAMPrompt{}, 4, 2).points.empty());
}

TEST(SAMMaskDecoding, TheCandidateIsTheStrictlyBestOfTheFirstThreeScores)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> scores;
        std::int64_t index;
        float score;
    };
    const Case cases[] = {
        {{0.9f, 0.9f, 0.4f}, 0, 0.9f},
        {{0.2f, 0.7f, 0.7f}, 1, 0.7f},
        {{0.3f}, 0, 0.3f},
        {{0.1f, 0.2f, 0.3f, 0.9f}, 2, 0.3f},  // a fourth score is never read
        {{nan, -5.0f}, 1, -5.0f},               // a NaN counts as minus infinity
        {{nan, nan}, 0, minusInfinity},
        {{}, 0, minusInfinity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.scores));
        const CandidateChoice choice = chosenCandidate(c.scores);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.score, c.score);
    }
}

TEST(SAMMaskDecoding, UpsamplingAtTheLogitSizeKeepsEverySign)
{
    std::vector<float> logits(256 * 256);
    for (std::size_t i = 0; i < logits.size(); ++i)
        logits[i] = (i * 7919 % 13) < 6 ? 0.01f : -0.01f;
    const auto mask = upsampleMaskLogits(logits, 256, 256);
    ASSERT_EQ(mask.size(), logits.size());
    for (std::size_t i = 0; i < logits.size(); ++i)
        ASSERT_EQ(mask[i], logits[i] > 0 ? 255 : 0) << i;
}

TEST(SAMMaskDecoding, UpsamplingClampsPositionsBeforeTheFirstCentre)
{
    // 1024 × 512: pixels (0, 0) and (1, 0) lie before logit centre 0 and take logit [0, 0] alone;
    // pixel (2, 0) lies an eighth of the way to column 1.
    std::vector<float> logits(256 * 256, -1000.0f);
    logits[0] = 1.0f;
    const auto mask = upsampleMaskLogits(logits, 1024, 512);
    ASSERT_EQ(mask.size(), 1024U * 512U);
    EXPECT_EQ(mask[0], 255);
    EXPECT_EQ(mask[1], 255);
    EXPECT_EQ(mask[2], 0);
    EXPECT_EQ(mask[1024], 0);  // row 1 lies a quarter of the way to logit row 1

    // A logit plane of -1 on the left and +3 on the right is exactly 0 a quarter of the way between
    // columns 127 and 128: on a proxy 512 wide that is column 255 (outside: inside means above 0).
    std::vector<float> halves(256 * 256);
    for (std::size_t i = 0; i < halves.size(); ++i)
        halves[i] = (i % 256) < 128 ? -1.0f : 3.0f;
    const auto wide = upsampleMaskLogits(halves, 512, 1);
    EXPECT_EQ(wide[254], 0);
    EXPECT_EQ(wide[255], 0);
    EXPECT_EQ(wide[256], 255);

    EXPECT_EQ(upsampleMaskLogits(std::vector<float>(128 * 128, 1.0f), 3, 2), std::vector<std::uint8_t>(6, 0));
    EXPECT_TRUE(upsampleMaskLogits(logits, 0, 5).empty());
}

// A 10 × 1 grid (the proxy is 10 × 1 too, so each pixel samples its own cell) whose cells all have
// the given family and water subtype.
RVSceneAnalysis::Result identityScene(RVSceneFamily otherFamily, SceneClassID subtype)
{
    RVSceneAnalysis::Result result;
    result.width = 10;
    result.height = 1;
    result.families.assign(10, otherFamily);
    result.waterSurfaceSubtypes.assign(10, subtype);
    return result;
}

TEST(SAMMaskDecoding, IdentityRejectsMasksMostlyOnAnotherFamily)
{
    struct Case {
        const char* name;
        Family family;
        int seedCells;
        RVSceneFamily rest;
        SceneClassID subtype;
        bool rejected;
    };
    const Case cases[] = {
        {"40 % seed, 60 % land", Family::sky, 4, RVSceneFamily::land, -1, true},
        {"50 % seed", Family::sky, 5, RVSceneFamily::land, -1, false},
        {"rest of no family", Family::sky, 4, RVSceneFamily::other, -1, false},
        {"rest of the own family", Family::land, 4, RVSceneFamily::land, -1, false},
        {"water over land with a water subtype", Family::water, 4, RVSceneFamily::land, 155, false},
        {"water over land", Family::water, 4, RVSceneFamily::land, -1, true},
        {"sky over the water surface", Family::sky, 4, RVSceneFamily::other, 155, true},
        {"buildings over built environment", Family::buildings, 0, RVSceneFamily::builtEnvironment, -1, false},
    };
    const std::vector<std::uint8_t> mask(10, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> seed(10, 0);
        std::fill_n(seed.begin(), c.seedCells, 1);
        EXPECT_EQ(failsIdentity(mask, 10, c.family, seed, identityScene(c.rest, c.subtype), 10, 1), c.rejected);
    }
    // Nothing to judge: no proxy rows, or a seed grid of another size.
    const auto scene = identityScene(RVSceneFamily::land, -1);
    EXPECT_FALSE(failsIdentity({}, 10, Family::sky, std::vector<std::uint8_t>(10, 0), scene, 10, 0));
    EXPECT_FALSE(failsIdentity(mask, 10, Family::sky, std::vector<std::uint8_t>(9, 0), scene, 10, 1));
}

}  // namespace
}  // namespace quessel
