// Crop-override screening: the three masks and one fixture a decision.

#include <gtest/gtest.h>

#include "RefinementFixture.h"
#include "app/scene/CropOverrideScreening.h"

namespace quessel {
namespace {

using namespace RVSceneFamilyRefinement;
using test::Look;
using test::SyntheticProxy;
using F = RVSceneFamily;
const auto screeningFamilyTable = classFamilyTable();

ScreeningOutcome screen(const SyntheticProxy& proxy)
{
    return screenCropOverrides(proxy.features, proxy.votes, proxy.votes.resolvedClassIDs, screeningFamilyTable);
}

// A 12 × 12 frame: a sea of 8 × 8 (64 pixels, trusted as large) in grass.
SyntheticProxy seaInGrass()
{
    SyntheticProxy proxy(12, 12);
    proxy.paintClass({0, 0, 12, 12}, 193);
    proxy.paintClass({2, 2, 8, 8}, 155);
    return proxy;
}

TEST(ScreenCropOverrides, InsideATrustedRegionRevertedOnItsRingACandidate)
{
    SyntheticProxy proxy = seaInGrass();
    proxy.paintOverride({5, 5, 1, 1}, 192, 3, 3, F::land);  // inside
    proxy.paintOverride({2, 6, 1, 1}, 192, 3, 3, F::land);  // on the sea's outer ring
    proxy.paintOverride({0, 0, 1, 1}, 155, 3, 3, F::water);  // at the border of the (trusted) grass
    const ScreeningOutcome outcome = screen(proxy);
    EXPECT_EQ(outcome.classIDs[proxy.index(5, 5)], 155);
    EXPECT_FALSE(outcome.candidate[proxy.index(5, 5)]);
    EXPECT_EQ(outcome.classIDs[proxy.index(2, 6)], 192);
    EXPECT_TRUE(outcome.candidate[proxy.index(2, 6)]);
    EXPECT_EQ(outcome.classIDs[proxy.index(0, 0)], 155);
    EXPECT_TRUE(outcome.candidate[proxy.index(0, 0)]) << "a border pixel is never interior";
    EXPECT_EQ(outcome.revertedPixels, 1);
    // The masks were made before any decision: the reverted pixel was land then, so it is not in
    // the sea's agreement mask, while its neighbours are.
    EXPECT_FALSE(outcome.agreement[proxy.index(5, 5)]);
    EXPECT_TRUE(outcome.agreement[proxy.index(5, 4)]);
}

TEST(ScreenCropOverrides, SkyObjectsAndOverridesWithinTheFamilyAreLeftAlone)
{
    SyntheticProxy proxy = seaInGrass();
    proxy.paintOverride({4, 4, 1, 1}, 187, 3, 3, F::sky);
    proxy.paintOverride({5, 5, 1, 1}, 5, 3, 3, F::other);
    proxy.paintOverride({6, 6, 1, 1}, 148, 3, 3, F::water);
    const ScreeningOutcome outcome = screen(proxy);
    EXPECT_EQ(outcome.classIDs, proxy.votes.resolvedClassIDs);
    EXPECT_EQ(outcome.candidate, std::vector<bool>(144, false));
    EXPECT_EQ(outcome.revertedPixels, 0);
}

// A 12 × 12 full-frame mountain (trusted) with a crop tree at (5, 5) that the tree votes back:
// 4 covering geometries, 3 tree votes, all for vegetation.
SyntheticProxy treeOnMountain()
{
    SyntheticProxy proxy(12, 12);
    proxy.paintClass({0, 0, 12, 12}, 192);
    proxy.paintOverride({5, 5, 1, 1}, 184, 3, 3, F::vegetation);
    proxy.paintEvidence({5, 5, 1, 1}, {4, 3, 0, 0, 0, 0, 3, 0});
    return proxy;
}

TEST(ScreenCropOverrides, ACropTreeOnAMountainStaysUnlessItLooksLikeSky)
{
    const std::size_t tree = 5 * 12 + 5;
    const struct {
        const char* name;
        void (*change)(SyntheticProxy&);
        bool kept;
    } cases[] = {
        {"backed by the tree votes", [](SyntheticProxy&) {}, true},
        {"sky-like: blue excess 0.06, texture 0.01, gradient 0.01",
         [](SyntheticProxy& p) { p.paint({5, 5, 1, 1}, Look{0.3f, 0.3f, 0.4f, -1.0f, 0.2f, 0.01f, 0.01f}); }, false},
        {"bluish but textured", [](SyntheticProxy& p) { p.paint({5, 5, 1, 1}, Look{0.3f, 0.3f, 0.4f, -1.0f, 0.2f, 0.01f, 0.02f}); }, true},
        {"without raw evidence", [](SyntheticProxy& p) { p.votes.rawCropEvidence.clear(); }, false},
        {"without family arrays", [](SyntheticProxy& p) { p.votes.winningFamilies.clear(); p.votes.familyWinningVotes.clear(); p.votes.familyVoteMargins.clear(); }, false},
        {"one tree vote", [](SyntheticProxy& p) { p.votes.rawCropEvidence[tree].treeVotes = 1; }, false},
        {"tree votes not above half the winning votes", [](SyntheticProxy& p) { p.votes.winningVotes[tree] = p.votes.familyWinningVotes[tree] = 6; p.votes.rawCropEvidence[tree] = {9, 9, 0, 0, 0, 0, 3, 0}; }, false},
        {"covering at least twice the winning votes", [](SyntheticProxy& p) { p.votes.rawCropEvidence[tree].coveringGeometryVotes = 6; }, false},
        {"family votes other than the class votes", [](SyntheticProxy& p) { p.votes.familyWinningVotes[tree] = 4; }, false},
        {"a full-frame rock, not a mountain", [](SyntheticProxy& p) { p.paintClass({0, 0, 12, 12}, 198); p.paintOverride({5, 5, 1, 1}, 184, 3, 3, F::vegetation); }, false},
    };
    for (const auto& c : cases) {
        SyntheticProxy proxy = treeOnMountain();
        c.change(proxy);
        const ScreeningOutcome outcome = screen(proxy);
        EXPECT_EQ(outcome.candidate[tree], c.kept) << c.name;
        EXPECT_EQ(outcome.classIDs[tree], c.kept ? 184 : proxy.votes.fullClassIDs[tree]) << c.name;
    }
}

// A 12 × 12 full-frame building (trusted) with a column of crop water-other at column 5, rows 2
// to 8 (`length` pixels from row 2), textured, strongly voted water-other.
SyntheticProxy streakInBuilding(std::int64_t length, float texture = 0.05f)
{
    SyntheticProxy proxy(12, 12);
    proxy.paintClass({0, 0, 12, 12}, 197);
    proxy.paintOverride({5, 2, 1, length}, 178, 3, 3, F::water);
    proxy.paintEvidence({5, 2, 1, length}, {4, 3, 0, 0, 3, 0, 0, 0});
    proxy.paint({5, 2, 1, length}, Look{0.3f, 0.3f, 0.4f, -1.0f, 0.2f, 0.0f, texture});
    return proxy;
}

std::vector<bool> streaksOf(const SyntheticProxy& p)
{
    return verticalWaterStreaks(p.features, p.votes.fullClassIDs, p.votes.resolvedClassIDs, p.votes.cropOverrode,
                                p.votes.winningVotes, p.votes.voteMargins, p.votes.rawCropEvidence, screeningFamilyTable);
}

TEST(ScreenCropOverrides, ATallWaterStreakInsideABuildingStaysACandidate)
{
    const std::size_t middle = 5 * 12 + 5;
    const ScreeningOutcome streak = screen(streakInBuilding(7));
    EXPECT_TRUE(streak.candidate[middle]);
    EXPECT_EQ(streak.revertedPixels, 0);
    const ScreeningOutcome stub = screen(streakInBuilding(2));
    EXPECT_FALSE(stub.candidate[2 * 12 + 5]);
    EXPECT_EQ(stub.revertedPixels, 2) << "too short for a streak: inside the building, reverted";
}

TEST(VerticalWaterStreaks, TallTexturedStronglyVotedWaterOtherOnly)
{
    const struct {
        const char* name;
        SyntheticProxy proxy;
        bool streak;
    } cases[] = {
        {"seven tall", streakInBuilding(7), true},
        {"three tall", streakInBuilding(3), true},
        {"two pixels are too few", streakInBuilding(2), false},
        {"smooth", streakInBuilding(7, 0.03f), false},
        {"two wide and three tall is not taller than one and a half widths",
         [] { auto p = streakInBuilding(3); p.paintOverride({6, 2, 1, 3}, 178, 3, 3, F::water); p.paintEvidence({6, 2, 1, 3}, {4, 3, 0, 0, 3, 0, 0, 0}); p.paint({6, 2, 1, 3}, Look{0.3f, 0.3f, 0.4f, -1.0f, 0.2f, 0.0f, 0.05f}); return p; }(), false},
        {"sea, not water-other", [] { auto p = streakInBuilding(7); p.paintOverride({5, 2, 1, 7}, 155, 3, 3, F::water); return p; }(), false},
        {"weak water-other votes", [] { auto p = streakInBuilding(7); p.paintEvidence({5, 2, 1, 7}, {4, 2, 0, 0, 2, 0, 0, 0}); return p; }(), false},
        {"over a full-frame house, not a building", [] { auto p = streakInBuilding(7); for (std::int64_t y = 2; y < 9; ++y) p.votes.fullClassIDs[std::size_t(y * 12 + 5)] = 128; return p; }(), false},
    };
    for (const auto& c : cases) {
        const std::vector<bool> streak = streaksOf(c.proxy);
        EXPECT_EQ(streak[2 * 12 + 5], c.streak) << c.name;
    }
    SyntheticProxy shortEvidence = streakInBuilding(7);
    shortEvidence.votes.rawCropEvidence.pop_back();
    EXPECT_EQ(streaksOf(shortEvidence), std::vector<bool>(144, false));
}

// A 12 × 12 frame of full-frame grass with a 4 × 3 full-frame object (class 5), textured (gradient
// 0.014) or not (0.013), and a land override at its interior pixel (3, 5).
TEST(ScreenCropOverrides, OverridesOfTexturedFullFrameObjectsAreReverted)
{
    for (const float gradient : {0.014f, 0.013f}) {
        SyntheticProxy proxy(12, 12);
        proxy.paintClass({0, 0, 12, 12}, 193);
        proxy.paintClass({2, 4, 4, 3}, 5);
        proxy.paint({2, 4, 4, 3}, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.0f, gradient});
        proxy.paintOverride({3, 5, 1, 1}, 192, 3, 3, F::land);
        const ScreeningOutcome outcome = screen(proxy);
        const bool textured = gradient >= 0.014f;
        EXPECT_EQ(outcome.classIDs[5 * 12 + 3], textured ? 5 : 192) << gradient;
        EXPECT_EQ(outcome.candidate[5 * 12 + 3], !textured) << gradient;
    }
}

TEST(TrustedFamilyComponents, LargeOrAgreeingComponentsOfAFullFamily)
{
    // 20 × 10 frame (s = 10: at least 3 pixels, large from 24, extent 5): a 2 × 5 strip of sand
    // in full-frame objects, and a 4 × 6 patch of grass.
    SyntheticProxy proxy(20, 10);
    proxy.paintClass({0, 0, 20, 10}, 5);
    proxy.paintClass({1, 1, 5, 2}, 154);
    proxy.paintClass({10, 2, 6, 4}, 193);
    const auto masks = [&](bool withFamilies) {
        const auto full = familyMap(proxy.votes.fullClassIDs, screeningFamilyTable);
        const auto resolved = familyMap(proxy.votes.resolvedClassIDs, screeningFamilyTable);
        return trustedFamilyComponents(proxy.features, full, resolved, proxy.votes.winningVotes, proxy.votes.voteMargins,
                                       withFamilies ? std::span<const std::optional<RVSceneFamily>>(proxy.votes.winningFamilies)
                                                    : std::span<const std::optional<RVSceneFamily>>());
    };
    // Unvoted: only the large grass (24 pixels) is trusted; its interior is its inner 2 × 4.
    TrustedFamilyMasks unvoted = masks(true);
    EXPECT_FALSE(unvoted.agreement[proxy.index(1, 1)]);
    EXPECT_TRUE(unvoted.agreement[proxy.index(10, 2)]);
    EXPECT_FALSE(unvoted.interior[proxy.index(10, 2)]);
    EXPECT_TRUE(unvoted.interior[proxy.index(11, 3)]);
    EXPECT_EQ(std::count(unvoted.interior.begin(), unvoted.interior.end(), true), 8);

    // Half the sand agreeing (land won with 2 votes and a margin of 1): trusted.
    proxy.paintVotes({1, 1, 5, 1}, 2, 1, F::land);
    EXPECT_TRUE(masks(true).agreement[proxy.index(1, 1)]);
    EXPECT_FALSE(masks(false).agreement[proxy.index(1, 1)]) << "without family arrays nothing agrees";
    // A resolved pixel of another family is not in the agreement mask.
    proxy.paintOverride({2, 2, 1, 1}, 187, 3, 3, F::sky);
    EXPECT_FALSE(masks(true).agreement[proxy.index(2, 2)]);
    EXPECT_TRUE(masks(true).agreement[proxy.index(1, 2)]);
    // Agreeing, but only 4 long: not trusted.
    proxy.paintClass({5, 1, 1, 2}, 5);
    EXPECT_FALSE(masks(true).agreement[proxy.index(1, 1)]);
    // Wrong lengths: all false.
    const auto shortFamilies = std::vector<std::uint8_t>(199, 2);
    const TrustedFamilyMasks none = trustedFamilyComponents(proxy.features, shortFamilies, shortFamilies,
                                                            proxy.votes.winningVotes, proxy.votes.voteMargins, {});
    EXPECT_EQ(none.interior, std::vector<bool>(199, false));
}

TEST(TexturedObjectComponents, SizeTextureAndThinComponents)
{
    // 30 × 12 frame (n below 200,000, s = 12: at least 6 pixels and more than 4, thin from 24).
    const auto marked = [](SyntheticProxy& proxy) {
        return texturedObjectComponents(proxy.features, proxy.votes.fullClassIDs, familyMap(proxy.votes.fullClassIDs, screeningFamilyTable));
    };
    const Look textured{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.0f, 0.0f, 0.02f};
    SyntheticProxy proxy(30, 12);
    proxy.paintClass({0, 0, 30, 12}, 193);
    proxy.paintClass({1, 1, 3, 3}, 5);   // 9 pixels: interior (2, 2)
    proxy.paintClass({6, 1, 5, 1}, 44);  // 5 pixels: too few
    proxy.paintClass({1, 6, 26, 1}, 7);  // a line of 26: no interior, thin size reached
    proxy.paintClass({1, 9, 20, 1}, 8);  // a line of 20: below the thin size
    proxy.paintClass({13, 1, 3, 3}, 9);  // 9 pixels, smooth
    proxy.paint({0, 0, 13, 12}, textured);
    std::vector<bool> mask = marked(proxy);
    EXPECT_TRUE(mask[proxy.index(2, 2)]);
    EXPECT_FALSE(mask[proxy.index(1, 1)]) << "only the interior";
    EXPECT_FALSE(mask[proxy.index(7, 1)]);
    proxy.paint({0, 0, 30, 12}, textured);
    mask = marked(proxy);
    EXPECT_TRUE(mask[proxy.index(14, 2)]);
    EXPECT_TRUE(mask[proxy.index(5, 6)]) << "two neighbours in the line";
    EXPECT_FALSE(mask[proxy.index(1, 6)]) << "its end has one";
    EXPECT_FALSE(mask[proxy.index(5, 9)]);
    proxy.paintClass({13, 1, 3, 3}, 0);  // unlabelled
    EXPECT_FALSE(marked(proxy)[proxy.index(14, 2)]);
}

TEST(TexturedObjectComponents, OnACameraSizedProxyTheSpeckLimitRises)
{
    // 768 × 512 (n = 393,216: more than 7 pixels; s = 512: at least 6). A 3 × 3 block of object
    // 5 with its centre interior, less one or two corners, textured with gradient 0.02.
    for (const int corners : {2, 1}) {
        SyntheticProxy proxy(768, 512);
        proxy.paintClass({100, 100, 3, 3}, 5);
        proxy.paintClass({100, 100, 1, 1}, noSceneClass);
        if (corners == 2)
            proxy.paintClass({102, 102, 1, 1}, noSceneClass);
        proxy.paint({100, 100, 3, 3}, Look{1.0f / 3, 1.0f / 3, 1.0f / 3, -1.0f, 0.0f, 0.02f});
        const auto mask = texturedObjectComponents(proxy.features, proxy.votes.fullClassIDs,
                                                   familyMap(proxy.votes.fullClassIDs, screeningFamilyTable));
        EXPECT_EQ(mask[proxy.index(101, 101)], corners == 1) << 9 - corners << " pixels";
    }
}

TEST(ScreenCropOverrides, WrongLengthsLeaveTheMapAlone)
{
    SyntheticProxy objects(6, 6);
    objects.paintClass({0, 0, 6, 6}, 5);
    std::vector<SceneClassID> shortFull = objects.votes.fullClassIDs;
    shortFull.pop_back();
    EXPECT_EQ(texturedObjectComponents(objects.features, shortFull, familyMap(shortFull, screeningFamilyTable)),
              std::vector<bool>(35, false));

    SyntheticProxy proxy = seaInGrass();
    proxy.paintOverride({5, 5, 1, 1}, 192, 3, 3, F::land);
    proxy.votes.voteMargins.pop_back();
    const ScreeningOutcome outcome = screen(proxy);
    EXPECT_EQ(outcome.classIDs, proxy.votes.resolvedClassIDs);
    EXPECT_EQ(outcome.candidate, std::vector<bool>(144, false));
}

}  // namespace
}  // namespace quessel
