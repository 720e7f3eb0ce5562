// The layered water surface: validity, the two kinds of seeds and their size floors, seed
// profiles, rounds with the absorption of enclosed objects, the gap fill, and a lake scene.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "WaterSceneFixture.h"
#include "SceneClasses.h"
#include "app/scene/ClassFamilyTable.h"
#include "app/scene/WaterSeedProfile.h"

namespace quessel {
namespace {

using test::Look;
using test::Rect;
using test::WaterScene;
using test::waterVotes;
using WaterDiagnostics = RVWaterMask::Diagnostics;

using test::sceneClass::sea, test::sceneClass::river, test::sceneClass::otherWater, test::sceneClass::sky,
    test::sceneClass::dirt, test::sceneClass::boat;

// Pins what the scenes below rely on: boat pixels are objects that can be absorbed, dirt pixels
// are not. If the family table changed, this test would show the cause where the absorption tests
// would only show wrong counts.
TEST(WaterSurface, BoatIsAnObjectClass)
{
    const auto table = RVSceneFamilyRefinement::classFamilyTable();
    EXPECT_TRUE(RVSceneFamilyRefinement::isObjectClass(boat, table));
    EXPECT_FALSE(RVSceneFamilyRefinement::isObjectClass(dirt, table));
}

// ---- Validity -----------------------------------------------------------------------------------

struct Inputs {
    RVSceneImageFeatures features;
    std::vector<SceneClassID> full, ownership;
    std::optional<std::vector<SceneClassID>> resolved;
    std::vector<bool> overrode;
    std::vector<std::uint8_t> winning, margins;
    std::vector<RVSceneRawCropEvidence> evidence;

    RVWaterMask::Output run() const
    {
        return RVWaterMask::growSurface(features, full, ownership, resolved, overrode, winning, margins, evidence);
    }
};

Inputs validInputs()
{
    WaterScene scene(12, 10);
    scene.own({0, 0, 12, 5}, sea);
    scene.own({0, 5, 12, 5}, sky);
    const auto& v = scene.proxy.votes;
    // The values follow the member order of Inputs. Its winning and margins members have the same
    // type, so swapping their values would still compile. Everything is copied, which lets the
    // result outlive the local scene that `v` refers to.
    return {scene.proxy.features, v.fullClassIDs, scene.ownership, v.resolvedClassIDs,
            v.cropOverrode,       v.winningVotes, v.voteMargins,   v.rawCropEvidence};
}

TEST(WaterSurface, InvalidInputGivesTheOwnershipMapBackWithoutSurface)
{
    struct Case {
        const char* name;
        void (*spoil)(Inputs&);
    };
    // Each row spoils a frame that is otherwise valid. The sides 2^40 and 2^30 multiply to 2^70,
    // past the range of 64 bits, so the product cannot be trusted as a size without a check. Ids
    // 201 and -2 are refused, while -1 for no class is valid.
    const Case cases[] = {
        {"width 0", [](Inputs& in) { in.features.width = 0; }},
        {"height below 1", [](Inputs& in) { in.features.height = -1; }},
        {"side product overflows", [](Inputs& in) { in.features.width = std::int64_t(1) << 40, in.features.height = std::int64_t(1) << 30; }},
        {"full map short", [](Inputs& in) { in.full.pop_back(); }},
        {"ownership map long", [](Inputs& in) { in.ownership.push_back(noSceneClass); }},
        {"ownership map empty", [](Inputs& in) { in.ownership.clear(); }},
        {"resolved map short", [](Inputs& in) { in.resolved->pop_back(); }},
        {"resolved id 201", [](Inputs& in) { (*in.resolved)[3] = 201; }},
        {"full id -2", [](Inputs& in) { in.full[7] = -2; }},
        {"ownership id 201", [](Inputs& in) { in.ownership[0] = 201; }},
        {"crop overrides short", [](Inputs& in) { in.overrode.pop_back(); }},
        {"winning votes long", [](Inputs& in) { in.winning.push_back(0); }},
        {"vote margins short", [](Inputs& in) { in.margins.pop_back(); }},
        {"no crop evidence", [](Inputs& in) { in.evidence.clear(); }},
        {"ten covering geometries", [](Inputs& in) { in.evidence[5].coveringGeometryVotes = 10; }},
        {"more valid than covering votes",
         [](Inputs& in) { in.evidence[5].coveringGeometryVotes = 1, in.evidence[5].validGeometryVotes = 2; }},
        {"sea 2 and class 16 1 over 2 valid votes",
         [](Inputs& in) {
             // waterVotes(2) gives two valid votes, both for sea; one more for class 16 makes
             // three votes out of two.
             in.evidence[5] = waterVotes(2);
             in.evidence[5].class16Votes = 1;
         }},
        {"river votes over valid votes",
         [](Inputs& in) {
             in.evidence[5] = waterVotes(0, 1);
             in.evidence[5].riverVotes = 2;
         }},
        {"NaN luma", [](Inputs& in) { in.features.luma[4] = std::nanf(""); }},
        {"feature plane short", [](Inputs& in) { in.features.localTexture.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs in = validInputs();
        c.spoil(in);
        const RVWaterMask::Output out = in.run();
        // The map comes back as it was given, even when its own length is wrong: 121 entries for
        // the long one, none for the empty one. The subtypes take their size from it too, not from
        // width times height.
        EXPECT_EQ(out.classIDs, in.ownership);
        EXPECT_EQ(out.surfaceSubtypes, std::vector<SceneClassID>(in.ownership.size(), noSceneClass));
        EXPECT_EQ(out.diagnostics, WaterDiagnostics{});
    }
}

TEST(WaterSurface, TheOwnershipMapStandsInForAnAbsentResolvedMap)
{
    Inputs in = validInputs();
    in.resolved = std::nullopt;
    const RVWaterMask::Output out = in.run();
    EXPECT_TRUE(out.diagnostics.inputWasValid);
    EXPECT_EQ(out.diagnostics.surfacePixels, 60);
}

TEST(WaterSurface, AFrameWithoutWaterEvidenceHasNoSurface)
{
    WaterScene scene(16, 12);
    scene.own({0, 0, 16, 4}, sky);
    scene.own({0, 4, 16, 8}, dirt);
    scene.evidence({0, 0, 16, 12}, waterVotes(0, 0, 0, 3));
    const RVWaterMask::Output out = scene.run();
    // Starting from default diagnostics and setting one flag makes the comparison cover the
    // counters as well: none may move when no pixel is called water.
    WaterDiagnostics expected;
    expected.inputWasValid = true;
    EXPECT_EQ(out.diagnostics, expected);
    EXPECT_EQ(out.surfaceSubtypes, std::vector<SceneClassID>(16 * 12, noSceneClass));
    EXPECT_EQ(out.classIDs, scene.ownership);
}

// ---- Seeds ----------------------------------------------------------------------------------------

// On a 20,000-pixel grid the crop check spares components of up to 10 pixels.
TEST(WaterSurface, CropCheckRejectsLargeCoveredCoreComponentsTheCropsRarelyCallWater)
{
    struct Case {
        const char* name;
        std::int64_t size, coveredTwice, twoView;
        bool rejected;
    };
    // Two fractions decide once a component has more than 10 pixels. Covered twice: 5 of 11 is
    // under half and spares it, 6 of 11 is over half and exposes it. Called water by two crops: 1
    // of 11, about 9%, is too few, and 2 of 11, about 18%, is enough.
    const Case cases[] = {
        {"10 pixels, never rejected", 10, 10, 0, false},
        {"11 pixels, one two-view", 11, 11, 1, true},
        {"11 pixels, two two-view", 11, 11, 2, false},
        {"11 pixels, 5 covered twice", 11, 5, 0, false},
        {"11 pixels, 6 covered twice", 11, 6, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaterScene scene(200, 100);
        scene.own({0, 0, 200, 100}, sky);
        scene.own({50, 50, c.size, 1}, river);
        scene.evidence({50, 50, c.coveredTwice, 1}, waterVotes(0, 0, 0, 2));
        // Has to come after the coverage call, because it overwrites the first twoView pixels with
        // river votes. Those still count as covered twice, since waterVotes raises the covering
        // count to the two votes cast.
        scene.evidence({50, 50, c.twoView, 1}, waterVotes(0, 2, 0));
        const RVWaterMask::Output out = scene.run();
        EXPECT_EQ(out.diagnostics.semanticCorePixels, c.size);
        EXPECT_EQ(out.diagnostics.rejectedCorePixels, c.rejected ? c.size : 0);
        EXPECT_EQ(out.diagnostics.validatedCorePixels, c.rejected ? 0 : c.size);
        EXPECT_EQ(out.diagnostics.rawTwoViewPixels, c.twoView);
        EXPECT_EQ(out.diagnostics.rawSeedPixels, 0);
        EXPECT_EQ(scene.at(out, 50, 50), c.rejected ? noSceneClass : river);
        EXPECT_EQ(out.diagnostics.surfacePixels, c.rejected ? 0 : c.size);
    }
}

TEST(WaterSurface, TwoViewSeedsNeedASizeThatScalesWithTheGrid)
{
    struct Case {
        std::int64_t width, height, size;
        bool seeded;
    };
    const Case cases[] = {
        {40, 30, 15, false}, {40, 30, 16, true},     // 1,200 pixels: at least 16
        {200, 150, 19, false}, {200, 150, 20, true},  // 30,000 pixels: at least 20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.size << " pixels");
        WaterScene scene(c.width, c.height);
        scene.own({0, 0, c.width, c.height}, sky);
        // The strip crosses the whole frame, but only its first `size` pixels get votes, so the
        // seed's size comes from the votes and not from the open area beside it.
        scene.own({0, 10, c.width, 1}, noSceneClass);
        scene.evidence({0, 10, c.size, 1}, waterVotes(2));
        const RVWaterMask::Output out = scene.run();
        EXPECT_EQ(out.diagnostics.rawSeedPixels, c.seeded ? c.size : 0);
        EXPECT_EQ(out.diagnostics.rawOneViewPixels, c.size);
        EXPECT_EQ(scene.at(out, 0, 10), c.seeded ? sea : noSceneClass);
    }
}

TEST(WaterSurface, TwoViewSeedsSkipSkyAndObjects)
{
    WaterScene scene(40, 30);
    scene.own({0, 0, 40, 30}, dirt);
    scene.evidence({0, 0, 40, 30}, waterVotes(2));
    scene.own({0, 0, 40, 5}, sky);
    scene.ownOnly({0, 5, 40, 1}, sky);   // sky in the ownership map only
    scene.proxy.paintClass({0, 6, 40, 1}, sky);  // sky in the full-frame map only
    scene.own({10, 20, 4, 4}, boat);
    const RVWaterMask::Output out = scene.run();
    // Of 1200 pixels, seven rows of sky take 280 and the boat takes 16, which leaves 904. The
    // seven are five rows painted in the three maps and the two single rows: sky in the ownership
    // map or in the full frame is enough to refuse a seed.
    EXPECT_EQ(out.diagnostics.rawSeedPixels, 40 * 30 - 40 * 7 - 16);
    EXPECT_EQ(scene.at(out, 0, 5), noSceneClass);
    EXPECT_EQ(scene.at(out, 0, 6), noSceneClass);
    EXPECT_EQ(scene.at(out, 0, 7), sea);
}

TEST(WaterSurface, TwoViewSeedSubtypeIsTheMostVotedWater)
{
    struct Case {
        int sea, river, other;  // per pixel
        SceneClassID subtype;
    };
    // Each row has at least two water votes per pixel, of whatever kind, so the 20 pixels qualify
    // as a seed. The largest count names the subtype, as in one sea against two river; ties go to
    // sea, then to river.
    const Case cases[] = {
        {1, 1, 1, sea}, {0, 1, 1, river}, {0, 0, 2, otherWater}, {1, 2, 0, river}, {0, 1, 2, otherWater},
        {2, 0, 1, sea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sea << " sea, " << c.river << " river, " << c.other << " other");
        WaterScene scene(40, 30);
        scene.own({0, 0, 40, 30}, sky);
        scene.own({0, 10, 20, 1}, noSceneClass);
        scene.evidence({0, 10, 20, 1}, waterVotes(c.sea, c.river, c.other));
        const RVWaterMask::Output out = scene.run();
        EXPECT_EQ(scene.at(out, 0, 10), c.subtype);
        EXPECT_EQ(scene.at(out, 19, 10), c.subtype);
    }
}

// Totals over a component (or a profile's members): sea wins its ties, river those with other water.
TEST(WaterSurface, SubtypeTiesGoToSeaThenRiver)
{
    // The counts follow the parameter order of profileSubtype, river before sea, unlike the
    // sea-first order of waterVotes.
    struct Case {
        std::int64_t river, sea, other;
        SceneClassID subtype;
    };
    // Without a single count the answer is other water, so sea wins a tie only when it has a count
    // of its own.
    const Case cases[] = {
        {3, 3, 3, sea}, {2, 0, 2, river}, {0, 0, 4, otherWater}, {0, 0, 0, otherWater},
        {3, 2, 1, river}, {1, 2, 3, otherWater}, {0, 1, 0, sea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.river << " river, " << c.sea << " sea, " << c.other << " other");
        EXPECT_EQ(RVWaterMask::profileSubtype(c.river, c.sea, c.other), c.subtype);
    }
}

// ---- Profiles -------------------------------------------------------------------------------------

TEST(WaterSurface, SeedProfileStatistics)
{
    test::SyntheticProxy proxy(10, 2);
    std::vector<SceneClassID> subtypes(20, noSceneClass);
    std::vector<std::int64_t> indices;
    for (std::int64_t i = 0; i < 10; ++i) {
        // Gives indices 0, 11, 2, 13 and so on: ten pixels, one per column, whose box spans both
        // rows.
        const std::int64_t index = (i % 2) * 10 + i;  // alternating rows: columns 0…9 over both rows
        indices.push_back(index);
        const auto at = std::size_t(index);
        const bool first = i < 5;
        // Half the pixels lie 1 above the mean of -2 and half 1 below, so the expected spread of 1
        // is the deviation divided over all ten; dividing by nine would give about 1.05.
        proxy.features.logLuma[at] = first ? -1.0f : -3.0f;
        proxy.features.chromaR[at] = first ? 0.5f : 0.25f;
        proxy.features.chromaG[at] = first ? 0.25f : 0.5f;
        proxy.features.chromaB[at] = 0.25f;
        proxy.features.saturation[at] = first ? 0.2f : 0.4f;
        proxy.features.gradientMagnitude[at] = i < 8 ? 0.0f : 0.3f;  // two of ten at 0.3
        proxy.features.localTexture[at] = 0.125f;                    // 12.5 rounds up to bin 13
        subtypes[at] = i < 3 ? river : i < 6 ? sea : otherWater;
    }
    const RVWaterMask::SeedProfile profile =
        RVWaterMask::makeSeedProfile(indices, subtypes, proxy.features, proxy.width);
    EXPECT_EQ(profile.indices, indices);
    EXPECT_EQ(profile.classID, otherWater);  // 3 river, 3 sea, 4 other
    EXPECT_EQ(profile.minimumRow, 0);
    EXPECT_EQ(profile.maximumRow, 1);
    EXPECT_EQ(profile.minimumColumn, 0);
    EXPECT_EQ(profile.maximumColumn, 9);
    EXPECT_FLOAT_EQ(profile.meanLogLuma, -2.0f);
    EXPECT_FLOAT_EQ(profile.logLumaSpread, 1.0f);
    EXPECT_FLOAT_EQ(profile.meanSaturation, 0.3f);
    EXPECT_FLOAT_EQ(profile.meanChromaR, 0.375f);
    EXPECT_FLOAT_EQ(profile.meanChromaG, 0.375f);
    EXPECT_FLOAT_EQ(profile.meanChromaB, 0.25f);
    // Red and green each deviate by 0.125 and blue by 0, so the spread is the length of that
    // vector: the root of 0.125^2 + 0.125^2, about 0.177.
    EXPECT_FLOAT_EQ(profile.chromaSpread, std::sqrt(2.0f) * 0.125f);
    EXPECT_FLOAT_EQ(profile.gradientP90, 0.3f);
    EXPECT_FLOAT_EQ(profile.textureP90, 0.13f);

    // One of ten at 0.3 stays under the upper decile.
    proxy.features.gradientMagnitude[std::size_t(indices[8])] = 0.0f;
    // Now only the last of the ten sorted values is 0.3, so nine of them, the full 90%, are
    // already covered at 0.
    EXPECT_FLOAT_EQ(RVWaterMask::makeSeedProfile(indices, subtypes, proxy.features, proxy.width).gradientP90, 0.0f);
}

TEST(WaterSurface, CandidateKindsFromRawValues)
{
    EXPECT_EQ(RVWaterMask::candidateKindFromRawValue(0), RVWaterMask::CandidateKind::none);
    EXPECT_EQ(RVWaterMask::candidateKindFromRawValue(3), RVWaterMask::CandidateKind::object);
    EXPECT_EQ(RVWaterMask::candidateKindFromRawValue(4), std::nullopt);
}

// A seed grows only once it reaches the profile floor: 20 pixels on a 20,000-pixel grid. Without a
// profile nothing grows, nothing is absorbed and no gap is filled.
TEST(WaterSurface, NothingGrowsWithoutAProfile)
{
    for (const std::int64_t size : {19, 20}) {
        SCOPED_TRACE(size);
        const bool grows = size == 20;
        WaterScene scene(200, 100);
        scene.own({0, 0, 200, 100}, sky);
        scene.own({10, 50, size, 1}, sea);
        scene.own({10 + size, 50, 1, 1}, noSceneClass);  // open, looking alike
        // Puts sea above and below the boat pixel painted next. Both touch the strip only
        // diagonally and do not add to its size: with a strip of 19 they would otherwise make 21
        // and reach the floor.
        scene.own({9, 49, 1, 3}, sea);
        scene.own({9, 50, 1, 1}, boat);                   // 3 of 4 contacts on the surface
        scene.own({100, 20, 3, 3}, sea);                  // a ring around a hole
        scene.own({101, 21, 1, 1}, sky);
        const RVWaterMask::Output out = scene.run();
        EXPECT_EQ(scene.at(out, 10 + size, 50), grows ? sea : noSceneClass);
        EXPECT_EQ(scene.at(out, 9, 50), grows ? sea : noSceneClass);
        EXPECT_EQ(scene.at(out, 101, 21), grows ? sea : noSceneClass);
        // The two are the open pixel at the strip's end and the filled hole, which lies far from
        // the profile; the absorbed boat pixel has its own counter.
        EXPECT_EQ(out.diagnostics.grownSurfacePixels, grows ? 2 : 0);
        EXPECT_EQ(out.diagnostics.absorbedObjectPixels, grows ? 1 : 0);
    }
}

// ---- Rounds, absorption, gaps -----------------------------------------------------------------

// An object wall keeps the open right half out of reach until the first round absorbs it; the
// second round grows through it. A rough open band is rejected by every round and counted once.
TEST(WaterSurface, LaterRoundsGrowThroughAbsorbedObjects)
{
    WaterScene scene(30, 14);
    scene.own({0, 0, 30, 14}, sky);
    scene.own({0, 0, 10, 10}, sea);
    // The wall has 10 sea contacts, 10 open ones and 1 sky contact below, and 10 of 21 is enough
    // to absorb it without votes.
    scene.own({10, 0, 1, 10}, boat);
    scene.own({11, 0, 8, 14}, noSceneClass);
    scene.own({0, 10, 10, 4}, noSceneClass);
    scene.paint({0, 10, 10, 4}, Look{.texture = 0.084f});  // costs 0.7 against the smooth profile
    const RVWaterMask::Output out = scene.run();
    EXPECT_EQ(out.diagnostics.absorbedObjectPixels, 10);
    EXPECT_EQ(out.diagnostics.grownSurfacePixels, 8 * 14);
    EXPECT_EQ(out.diagnostics.rejectedComponentPixels, 40);
    EXPECT_EQ(scene.surfaceIn(out, {11, 0, 8, 14}), 8 * 14);
    EXPECT_EQ(scene.surfaceIn(out, {0, 10, 10, 4}), 0);
    EXPECT_EQ(out.diagnostics.surfacePixels, 100 + 10 + 112);
}

TEST(WaterSurface, EnclosedObjectsAreAbsorbedByContactAndVotes)
{
    struct Case {
        const char* name;
        Rect object;
        std::vector<std::pair<Rect, SceneClassID>> water;
        RVSceneRawCropEvidence votes;
        SceneClassID subtype;  // of the object afterwards; -1 when left alone
    };
    // Contacts are neighbouring pixels inside the frame, so the 1 x 3 object at the left border
    // has five: three to the right, one above, one below. Without votes 2 of 5 is enough. Two
    // votes lower the bar to 1 of 4, but not to 1 of 5, and let the 33-pixel object in. In the
    // first row one river and one sea contact tie, and river wins here, unlike in profileSubtype.
    const Case cases[] = {
        {"2 of 5 contacts", {0, 4, 1, 3}, {{{1, 4, 1, 1}, river}, {{1, 5, 1, 1}, sea}}, {}, river},
        {"1 of 5 contacts", {0, 4, 1, 3}, {{{1, 4, 1, 1}, river}}, waterVotes(2), noSceneClass},
        {"1 of 4 contacts, voted twice", {4, 8, 1, 1}, {{{3, 8, 1, 1}, river}}, waterVotes(2), river},
        {"1 of 4 contacts, voted once", {4, 8, 1, 1}, {{{3, 8, 1, 1}, river}}, waterVotes(1, 0, 0, 3), noSceneClass},
        {"1 of 4 contacts, no votes", {4, 8, 1, 1}, {{{3, 8, 1, 1}, river}}, {}, noSceneClass},
        {"32 pixels enclosed", {2, 2, 8, 4}, {{{0, 0, 24, 14}, sea}}, {}, sea},
        {"33 pixels enclosed", {2, 2, 11, 3}, {{{0, 0, 24, 14}, sea}}, {}, noSceneClass},
        {"33 pixels enclosed, voted twice", {2, 2, 11, 3}, {{{0, 0, 24, 14}, sea}}, waterVotes(0, 0, 2), sea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaterScene scene(30, 14);
        scene.own({0, 0, 30, 14}, sky);
        scene.own({24, 0, 6, 14}, sea);  // the profile
        for (const auto& [rect, id] : c.water)
            scene.own(rect, id);
        scene.own(c.object, boat);
        scene.evidence(c.object, c.votes);
        const RVWaterMask::Output out = scene.run();
        const std::int64_t size = c.object.width * c.object.height;
        // The subtype comes from the surrounding surface, not from the object's votes: sea votes
        // beside river water give river.
        EXPECT_EQ(scene.at(out, c.object.x, c.object.y), c.subtype);
        EXPECT_EQ(scene.surfaceIn(out, c.object), c.subtype == noSceneClass ? 0 : size);
        EXPECT_EQ(out.diagnostics.absorbedObjectPixels, c.subtype == noSceneClass ? 0 : size);
    }
}

TEST(WaterSurface, SmallEnclosedGapsAreFilled)
{
    struct Case {
        const char* name;
        Rect hole;
        bool filled;
    };
    // A gap may have at most 8 pixels and must be bounded by surface alone, away from the frame's
    // edge. The hole at (5, 3) has the unabsorbed boat on its right at (6, 3), so it stays open.
    const Case cases[] = {
        {"one pixel", {5, 9, 1, 1}, true},        {"eight pixels", {5, 9, 4, 2}, true},
        {"nine pixels", {5, 9, 3, 3}, false},     {"at the border", {0, 9, 1, 1}, false},
        {"beside an object", {5, 3, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaterScene scene(30, 14);
        scene.own({0, 0, 30, 14}, sea);
        scene.own({4, 0, 1, 14}, river);       // every hole's left neighbour (or the wall) is river
        scene.own({6, 1, 11, 3}, boat);        // 33 pixels: never absorbed
        scene.own(c.hole, sky);
        const RVWaterMask::Output out = scene.run();
        const std::int64_t size = c.hole.width * c.hole.height;
        EXPECT_EQ(scene.surfaceIn(out, c.hole), c.filled ? size : 0);
        EXPECT_EQ(out.diagnostics.grownSurfacePixels, c.filled ? size : 0);
        if (c.filled) {
            // The single hole at (5, 9) has one river neighbour and three sea ones, yet it becomes
            // river: the fill does not go by majority.
            EXPECT_EQ(scene.at(out, c.hole.x, c.hole.y), river);
        }
    }
}

// ---- Whole scenes -------------------------------------------------------------------------------

// A lake whose left half the model called sea and whose right half it missed (partly as dirt) but
// the crops saw once, a boat on it, a textured shore below and sky above.
TEST(WaterSurface, LakeBecomesOneSurfaceWithItsBoatAndWithoutTheShore)
{
    // The first three values are chroma shares that add up to 1; then come log luma, saturation,
    // gradient and texture.
    const Look lake{0.25f, 0.33f, 0.42f, -1.2f, 0.4f, 0.01f, 0.01f};
    const Look hull{1.0f / 3, 1.0f / 3, 1.0f / 3, -0.1f, 0.02f, 0.2f, 0.05f};
    const Look shore{0.42f, 0.34f, 0.24f, -1.6f, 0.45f, 0.3f, 0.2f};
    const Look skyLook{0.28f, 0.33f, 0.39f, -0.4f, 0.3f, 0.0f, 0.0f};
    WaterScene scene(96, 64);
    scene.own({0, 0, 96, 20}, sky);
    scene.paint({0, 0, 96, 20}, skyLook);
    scene.paint({0, 20, 96, 24}, lake);
    scene.own({0, 20, 48, 24}, sea);
    scene.own({70, 30, 20, 6}, dirt);
    // One vote lets growth take the dirt patch, which needs evidence, but is too little for a
    // two-view seed, so the right half joins by growth alone.
    scene.evidence({48, 20, 48, 24}, waterVotes(1, 0, 0, 3));
    scene.own({30, 28, 6, 3}, boat);
    scene.paint({30, 28, 6, 3}, hull);
    scene.own({0, 44, 96, 20}, dirt);
    // An open patch inside the shore, ringed by dirt without votes, which growth does not take.
    scene.own({10, 50, 20, 5}, noSceneClass);
    scene.paint({0, 44, 96, 20}, shore);

    const RVWaterMask::Output out = scene.run();
    EXPECT_TRUE(out.diagnostics.inputWasValid);
    EXPECT_EQ(scene.surfaceIn(out, {0, 20, 96, 24}), 96 * 24);
    EXPECT_EQ(out.diagnostics.surfacePixels, 96 * 24);
    EXPECT_EQ(out.diagnostics.absorbedObjectPixels, 18);
    EXPECT_EQ(out.diagnostics.validatedCorePixels, 48 * 24 - 18);
    for (SceneClassID subtype : out.surfaceSubtypes)
        ASSERT_TRUE(subtype == noSceneClass || subtype == sea);
    // Absorbing the boat changes the surface alone; in the class map it is still a boat.
    EXPECT_EQ(out.classIDs, scene.ownership);
}

// Random scenes: whatever the classes, votes and features, a valid input gives its ownership map
// back, n subtypes of -1 or a water class, and the same answer twice.
TEST(WaterSurface, OutputsHoldOnlyWaterSubtypesOverRandomScenes)
{
    // The fixed seed repeats the same raw numbers, but the standard distributions may turn them
    // into different values on another library, so the checks below must hold for whatever scene
    // comes out.
    std::mt19937 random(70);
    const SceneClassID ids[] = {noSceneClass, sea, river, otherWater, sky, dirt, 184, boat, 0, 192, 197};
    std::uniform_int_distribution<int> pick(0, int(std::size(ids)) - 1), votes(0, 3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto below = [&](std::int64_t bound) { return std::int64_t(random() % std::uint64_t(bound)); };
    for (int scene = 0; scene < 150; ++scene) {
        // Widths run from 8 to 20 and heights from 6 to 12; the periods 13 and 7 share no factor,
        // so the 91 combinations all occur within 150 scenes.
        const std::int64_t width = 8 + scene % 13, height = 6 + scene % 7;
        WaterScene s(width, height);
        // Blocks of classes and looks, so components and growth happen.
        for (int block = 0; block < 12; ++block) {
            const Rect r{below(width), below(height), 1 + below(6), 1 + below(5)};
            const Rect clipped{r.x, r.y, std::min(r.width, width - r.x), std::min(r.height, height - r.y)};
            const float red = 0.2f + 0.2f * unit(random), green = 0.2f + 0.2f * unit(random);
            s.own(clipped, ids[pick(random)]);
            s.paint(clipped, Look{red, green, 1.0f - red - green, -3.0f * unit(random), unit(random),
                                  0.3f * unit(random), 0.3f * unit(random)});
            RVSceneRawCropEvidence e = waterVotes(votes(random), votes(random) / 2, votes(random) / 3);
            e.class16Votes = std::uint8_t(votes(random) / 3);
            // The class 16 vote needs a valid vote of its own, or the input would be refused as in
            // the validity test. At most 3 + 1 + 1 water votes and 1 for class 16 make 6, so the
            // cap of 9 is not reached.
            e.validGeometryVotes = std::uint8_t(std::min(9, e.validGeometryVotes + e.class16Votes));
            e.coveringGeometryVotes = e.validGeometryVotes;
            s.evidence(clipped, e);
        }
        const RVWaterMask::Output out = s.run();
        SCOPED_TRACE(scene);
        ASSERT_TRUE(out.diagnostics.inputWasValid);
        ASSERT_EQ(out.classIDs, s.ownership);
        ASSERT_EQ(std::int64_t(out.surfaceSubtypes.size()), width * height);
        std::int64_t surface = 0;
        for (SceneClassID subtype : out.surfaceSubtypes) {
            ASSERT_TRUE(subtype == noSceneClass || subtype == river || subtype == sea || subtype == otherWater);
            surface += subtype != noSceneClass;
        }
        EXPECT_EQ(out.diagnostics.surfacePixels, surface);
        EXPECT_EQ(out.diagnostics.validatedCorePixels + out.diagnostics.rejectedCorePixels,
                  out.diagnostics.semanticCorePixels);
        // run is const and passes the same maps again, so a difference here would mean that the
        // result depends on something other than its input.
        EXPECT_EQ(s.run().surfaceSubtypes, out.surfaceSubtypes);
    }
}

}  // namespace
}  // namespace quessel
