// The refine driver: its refusals and their shapes, and the order of its stages.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "RefinementFixture.h"
#include "app/scene/CropVoteResolution.h"
#include "app/scene/CropLayout.h"
#include "app/scene/SceneFamilyRefinement.h"

namespace quessel {
namespace {

using namespace RVSceneFamilyRefinement;
using RVSceneAnalysis::Resolution;
using test::Look;
using test::SyntheticProxy;
using F = RVSceneFamily;

// A 12 × 12 sea in grass with one crop override inside the sea (land, unanimous) that the screening
// takes back; consistent in every array.
SyntheticProxy consistentScene()
{
    // Rectangles are {x, y, width, height} and a later paint replaces an earlier one, so the sea
    // has to follow the grass. It covers columns and rows 2 to 9, which leaves water on all sides
    // of the pixel at (5, 5).
    SyntheticProxy proxy(12, 12);
    proxy.paintClass({0, 0, 12, 12}, 193);
    proxy.paintClass({2, 2, 8, 8}, 155);
    // The pixel's index is 5 * 12 + 5 = 65, the one many refusal cases below spoil. Its evidence
    // is painted along with it, since votes and raw evidence have to agree for the scene to be
    // accepted.
    proxy.paintOverride({5, 5, 1, 1}, 192, 3, 3, F::land);
    proxy.paintEvidence({5, 5, 1, 1}, {3, 3, 0, 0, 0, 0, 0, 0});
    return proxy;
}

TEST(Refine, AConsistentSceneRunsTheStages)
{
    const SyntheticProxy proxy = consistentScene();
    const Output out = refine(proxy.features, proxy.votes);
    EXPECT_TRUE(out.diagnostics.inputWasValid);
    // Comparing the whole map checks two things at once: pixel 65 is 155 again, and no stage
    // touched the other 143 pixels.
    EXPECT_EQ(out.classIDs, proxy.votes.fullClassIDs) << "the override inside the sea went back";
    EXPECT_EQ(out.protectedBuiltWaterPixels, std::vector<bool>(144, false));
}

TEST(Refine, RefusalsLeaveTheMapAsResolved)
{
    // The lambdas capture nothing, so they convert to plain function pointers. A case that changes
    // a class also changes what belongs to it, so that one rule is left broken: sea to river sets
    // the winning family to water as well, and the family with one vote gets a margin of one, not
    // more.
    const struct {
        const char* name;
        void (*spoil)(SyntheticProxy&);
        // It is 0 where the grid has no width or the resolved map does not fit it, and 12 × 12 =
        // 144 where the size and the resolved map still agree and something else is wrong.
        std::size_t protectedCount;  // entries of false
    } cases[] = {
        {"a grid of no width", [](SyntheticProxy& p) { p.features.width = 0; }, 0},
        {"a core array one short", [](SyntheticProxy& p) { p.votes.winningVotes.pop_back(); }, 144},
        {"a resolved map one short", [](SyntheticProxy& p) { p.votes.resolvedClassIDs.pop_back(); }, 0},
        {"a full-frame id of 201", [](SyntheticProxy& p) { p.votes.fullClassIDs[0] = 201; }, 144},
        {"an override that produced -1", [](SyntheticProxy& p) { p.votes.resolvedClassIDs[5 * 12 + 5] = -1; }, 144},
        {"an override from sea to river (same family)", [](SyntheticProxy& p) { p.votes.resolvedClassIDs[5 * 12 + 5] = 148; p.votes.winningFamilies[5 * 12 + 5] = F::water; }, 144},
        {"an override with one vote", [](SyntheticProxy& p) { p.votes.winningVotes[5 * 12 + 5] = 1; }, 144},
        {"a large object turned to sea (inadmissible)", [](SyntheticProxy& p) { p.paintClass({0, 0, 12, 12}, 5); p.paintOverride({5, 5, 1, 1}, 155, 3, 3, F::water); p.paintEvidence({5, 5, 1, 1}, {3, 3, 3, 0, 0, 0, 0, 0}); }, 144},
        {"an override into an object without raw evidence", [](SyntheticProxy& p) { p.paintOverride({5, 5, 1, 1}, 5, 3, 3, F::other); p.votes.rawCropEvidence.clear(); }, 144},
        {"more margin than votes", [](SyntheticProxy& p) { p.votes.voteMargins[0] = 1; }, 144},
        {"a winning family with one vote", [](SyntheticProxy& p) { p.votes.winningFamilies[0] = F::other; p.votes.familyWinningVotes[0] = 1; p.votes.familyVoteMargins[0] = 1; }, 144},
        {"ten covering geometries", [](SyntheticProxy& p) { p.votes.rawCropEvidence[0].coveringGeometryVotes = 10; }, 144},
        {"family arrays of mixed lengths", [](SyntheticProxy& p) { p.votes.familyVoteMargins.clear(); }, 144},
        {"raw evidence without family arrays", [](SyntheticProxy& p) { p.votes.winningFamilies.clear(); p.votes.familyWinningVotes.clear(); p.votes.familyVoteMargins.clear(); }, 144},
        {"raw evidence one short", [](SyntheticProxy& p) { p.votes.rawCropEvidence.pop_back(); }, 144},
        {"a NaN feature", [](SyntheticProxy& p) { p.features.localTexture[7] = NAN; }, 144},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh scene, because spoil changes it in place and a second
        // fault would hide which check refused.
        SyntheticProxy proxy = consistentScene();
        c.spoil(proxy);
        const Output out = refine(proxy.features, proxy.votes);
        EXPECT_FALSE(out.diagnostics.inputWasValid) << c.name;
        // The expected map is read after spoiling, so a bad entry such as -1 or a map one short
        // has to come back just as it went in, without repair.
        EXPECT_EQ(out.classIDs, proxy.votes.resolvedClassIDs) << c.name;
        EXPECT_EQ(out.protectedBuiltWaterPixels, std::vector<bool>(c.protectedCount, false)) << c.name;
    }
}

TEST(Refine, AOneByOneProxyWithoutEvidenceIsValid)
{
    SyntheticProxy proxy(1, 1);
    proxy.paintClass({0, 0, 1, 1}, 5);
    // The three family arrays and the raw evidence are optional, but only in step: all four empty
    // is valid here, while clearing some of them is refused in the cases above.
    proxy.votes.winningFamilies.clear();
    proxy.votes.familyWinningVotes.clear();
    proxy.votes.familyVoteMargins.clear();
    proxy.votes.rawCropEvidence.clear();
    const Output out = refine(proxy.features, proxy.votes);
    EXPECT_TRUE(out.diagnostics.inputWasValid);
    EXPECT_EQ(out.classIDs, std::vector<SceneClassID>{5});
    EXPECT_EQ(out.protectedBuiltWaterPixels, std::vector<bool>{false});
}

// A small mountain island enclosed by grass: only the passes that read raw crop evidence turn it
// to tree.
TEST(Refine, TheTreeAndMountainPassesRunOnlyWithRawEvidence)
{
    SyntheticProxy proxy(12, 12);
    proxy.paintClass({0, 0, 12, 12}, 193);
    proxy.paintClass({4, 4, 2, 2}, 192);
    // This is the island's first pixel, 4 * 12 + 4 = 52; the island covers columns and rows 4 and
    // 5.
    const std::size_t island = 4 * 12 + 4;
    EXPECT_EQ(refine(proxy.features, proxy.votes).classIDs[island], 184);
    // Only the raw evidence goes. The family arrays stay, which is still valid input, so a changed
    // result comes from skipped passes and not from a refusal. The first refine returned its own
    // map, so this run starts from the same mountain.
    proxy.votes.rawCropEvidence.clear();
    const Output without = refine(proxy.features, proxy.votes);
    EXPECT_TRUE(without.diagnostics.inputWasValid);
    EXPECT_EQ(without.classIDs[island], 192);
}

// A 6 × 6 full-frame mountain in grass: its outer two-pixel ring is foliage with one tree vote a
// pixel, eight of them crop trees (seeds); its 2 × 2 middle is bare rock. Pass 1 turns the ring to
// tree; only then is the middle an island enclosed by vegetation that pass 4 absorbs (on the
// unrefined map the island would be the whole 28 mountain pixels).
TEST(Refine, EachPassReadsTheMapThePreviousOneReturned)
{
    // The first three numbers of each look sum to 1. Rock has equal thirds, a neutral colour,
    // while foliage leans to the second; that difference keeps the middle apart from the ring.
    const Look foliage{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.03f, 0.04f};
    const Look rock{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.02f, 0.03f, 0.04f};
    SyntheticProxy proxy(14, 14);
    proxy.paintClass({0, 0, 14, 14}, 193);
    // The mountain covers columns and rows 4 to 9 and its middle 6 and 7, so the ring has 36 - 4 =
    // 32 pixels. The middle is painted after the whole square, in look and in evidence, to replace
    // what the square gave it.
    proxy.paintClass({4, 4, 6, 6}, 192);
    proxy.paint({4, 4, 6, 6}, foliage);
    proxy.paint({6, 6, 2, 2}, rock);
    proxy.paintEvidence({4, 4, 6, 6}, {1, 1, 0, 0, 0, 0, 1, 0});
    proxy.paintEvidence({6, 6, 2, 2}, {});
    // Six seeds fill the top row and two stand at the ends of the next, 8 in all. They come last
    // so that their three votes replace the ring's single one.
    for (const test::Rect seeds : {test::Rect{4, 4, 6, 1}, test::Rect{4, 5, 1, 1}, test::Rect{9, 5, 1, 1}}) {
        proxy.paintOverride(seeds, 184, 3, 3, F::vegetation);
        proxy.paintEvidence(seeds, {3, 3, 0, 0, 0, 0, 3, 0});
    }
    const Output out = refine(proxy.features, proxy.votes);
    ASSERT_TRUE(out.diagnostics.inputWasValid);
    // (4, 8) is no seed: the nearest one is three rows up at (4, 5), so it turns to tree only if
    // pass 1 carries the class along the ring.
    EXPECT_EQ(out.classIDs[std::size_t(proxy.index(4, 8))], 184) << "the ring, by pass 1";
    EXPECT_EQ(out.classIDs[std::size_t(proxy.index(6, 6))], 184) << "the middle, by pass 4";
    // Grass outside the mountain has to stay grass, so the passes may not spread beyond the
    // square.
    EXPECT_EQ(out.classIDs[std::size_t(proxy.index(2, 2))], 193);
}

TEST(Refine, ProtectedStructureCarries197)
{
    // A textured mountain band under a building core on which all maps agree.
    SyntheticProxy proxy(40, 24);
    // The building covers rows 4 to 11 and the mountain band rows 12 and 13, directly below it and
    // just as wide. Both get the same look, so the band continues the building in everything but
    // its class.
    proxy.paintClass({0, 0, 40, 24}, 187);
    proxy.paintClass({10, 4, 20, 8}, 197);
    proxy.paintClass({10, 12, 20, 2}, 192);
    proxy.paint({10, 4, 20, 10}, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.05f, 0.0f, 0.02f});
    // Without raw evidence the tree and mountain passes stay out, as the test above shows, so they
    // cannot be what changes the band.
    proxy.votes.rawCropEvidence.clear();
    const Output out = refine(proxy.features, proxy.votes);
    ASSERT_TRUE(out.diagnostics.inputWasValid);
    EXPECT_TRUE(out.protectedBuiltWaterPixels[std::size_t(proxy.index(20, 13))]);
    EXPECT_EQ(out.classIDs[std::size_t(proxy.index(20, 13))], 197);
    // Row 16 is sky below the band; protection must not run on into it.
    EXPECT_EQ(out.classIDs[std::size_t(proxy.index(20, 16))], 187);
}

// ---- Random resolutions ----

// Features that look like the full-frame map: a colour a class, with a little noise and texture.
RVSceneImageFeatures featuresOf(const std::vector<SceneClassID>& full, std::int64_t width, std::int64_t height,
                                std::mt19937& random)
{
    RVSceneImageFeatures f = RVSceneImageFeatures::defaultRecord(width, height);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f), texture(0.0f, 0.06f);
    for (std::size_t i = 0; i < full.size(); ++i) {
        // In C++ -1 % 5 is -1, so an unresolved pixel is given hue 0 by hand. Class 187 has hue 2,
        // hence about r 0.31, g 0.36, b 0.33 and a log luma near -1.2. Classes with the same
        // remainder share a colour: 187, 192 and 197 look alike.
        const int hue = full[i] < 0 ? 0 : full[i] % 5;
        const float r = 0.25f + 0.03f * float(hue) + noise(random), g = 0.4f - 0.02f * float(hue) + noise(random);
        f.chromaR[i] = r;
        f.chromaG[i] = g;
        // Blue is what remains, so the three shares sum to 1 whatever the noise; luma is likewise
        // derived from the log luma to keep the two in agreement.
        f.chromaB[i] = 1.0f - r - g;
        f.logLuma[i] = -1.0f - 0.1f * float(hue) + noise(random);
        f.luma[i] = std::exp(f.logLuma[i]);
        f.saturation[i] = 0.05f + 0.05f * float(hue % 3);
        f.gradientMagnitude[i] = texture(random);
        f.localTexture[i] = texture(random);
    }
    return f;
}

TEST(RefineProperty, RandomResolutions)
{
    const std::vector<SceneClassID> palette = {1, 5, 16, 0, 187, 192, 184, 193, 155, 178, 148, 197, 191, 154};
    std::int64_t valid = 0, refused = 0, protectedSeen = 0;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        // The loop number is the seed, so the seed in a failure message is enough to rebuild that
        // case. Inserting or reordering a draw changes what follows it for that seed.
        std::mt19937 random(seed);
        const auto pick = [&] { return palette[std::uniform_int_distribution<std::size_t>(0, palette.size() - 1)(random)]; };
        const auto between = [&](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(random); };
        const std::int64_t width = between(4, 24), height = between(4, 24);
        // The coarse grid's size is drawn apart from the image's, so resolveVotes has to map cells
        // to pixels at uneven ratios.
        RVSceneAnalysis::ClassGrid full{{}, between(1, 6), between(1, 6)};
        for (std::int64_t k = 0; k < full.width * full.height; ++k)
            full.classIDs.push_back(pick());
        std::vector<RVSceneAnalysis::CropPrediction> crops;
        for (const auto& placement : RVSceneAnalysis::cropLayout(width, height)) {
            RVSceneAnalysis::ClassGrid grid{{}, between(1, 3), between(1, 3)};
            for (std::int64_t k = 0; k < grid.width * grid.height; ++k)
                grid.classIDs.push_back(pick());
            crops.push_back({placement.row, placement.column, placement.rect, grid,
                             RVSceneAnalysis::CropPrediction::Status::available});
        }
        Resolution resolution = RVSceneAnalysis::resolveVotes(full, crops, width, height, width, height);
        // The features are made before the spoiling below, so in a spoiled case the flipped flag
        // is the only thing altered.
        const RVSceneImageFeatures features = featuresOf(resolution.fullClassIDs, width, height, random);
        if (seed % 4 == 0) {
            // Spoil one pixel's override: the driver must refuse and leave the map alone.
            const auto p = std::size_t(between(0, width * height - 1));
            // The flag now contradicts the maps: it claims an override where there was none, or
            // denies one that took place.
            resolution.cropOverrode[p] = !resolution.cropOverrode[p];
        }
        const Output out = refine(features, resolution);
        if (!out.diagnostics.inputWasValid) {
            ++refused;
            EXPECT_EQ(out.classIDs, resolution.resolvedClassIDs) << "seed " << seed;
            continue;
        }
        ++valid;
        for (std::size_t i = 0; i < out.classIDs.size(); ++i) {
            // -1, an unresolved pixel, is a legal result, unlike in an override's own class, where
            // it is refused.
            EXPECT_TRUE(out.classIDs[i] >= -1 && out.classIDs[i] <= 200) << "seed " << seed;
            // Class 197 is demanded only where no crop overrode the pixel; an overridden pixel may
            // be protected and carry another class.
            if (out.protectedBuiltWaterPixels[i] && !resolution.cropOverrode[i]) {
                ++protectedSeen;
                EXPECT_EQ(out.classIDs[i], 197) << "seed " << seed << " pixel " << i;
            }
        }
    }
    // A quarter of the 400 seeds are spoiled, 100 against 300. The bounds sit below those numbers
    // but high enough that neither branch of the loop can go nearly unused without a failure. The
    // protected count has no bound and is only printed.
    EXPECT_GT(valid, 250);
    EXPECT_GT(refused, 50);
    std::cout << "valid " << valid << ", refused " << refused << ", protected pixels " << protectedSeen << "\n";
}

}  // namespace
}  // namespace quessel
