// The input checks of family refinement.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "app/scene/RefinementInputValidity.h"

namespace quessel {
namespace {

using namespace RVSceneFamilyRefinement;
using RVSceneAnalysis::Resolution;
using brisane::MaskKind;

// A consistent 3 × 2 resolution: objects and sand kept, one unlabelled pixel the crops named
// object 5, with family arrays and raw crop evidence.
Resolution consistent()
{
    Resolution r;
    r.fullClassIDs = {5, 5, 0, 154, 154, -1};
    // Pixel 2 is the only one where the two maps differ, and the only one flagged in cropOverrode;
    // the rows below break this agreement in both directions.
    r.resolvedClassIDs = {5, 5, 5, 154, 154, -1};
    r.cropOverrode = {false, false, true, false, false, false};
    r.winningVotes = {0, 0, 3, 3, 3, 0};
    r.voteMargins = {0, 0, 3, 3, 3, 0};
    // A family is present exactly where the family votes below are not zero. Pixels 3 and 4 carry
    // votes without an override: votes may also back the class that was kept.
    r.winningFamilies = {std::nullopt, std::nullopt, RVSceneFamily::other, RVSceneFamily::land, RVSceneFamily::land,
                         std::nullopt};
    r.familyWinningVotes = {0, 0, 3, 3, 3, 0};
    r.familyVoteMargins = {0, 0, 3, 3, 3, 0};
    r.rawCropEvidence = {{1, 1}, {1, 0}, {3, 3}, {3, 3}, {3, 3}, {}};
    return r;
}

// Its 3 × 2 size matches the six entries of each array above, so a refusal in the table comes from
// the changed resolution and not from the features.
const RVSceneImageFeatures features = RVSceneImageFeatures::defaultRecord(3, 2);

TEST(RefinementInputValidity, EachRuleRefuses)
{
    // Each row changes a consistent resolution, and the unchanged first row proves that the start
    // is valid. Several rows alter a second value to keep another rule from refusing first: the id
    // 201 goes into both maps so that they still agree, and the single vote has its margin lowered
    // to 1 so that it does not exceed the votes.
    const struct {
        const char* name;
        std::function<void(Resolution&)> change;
        bool valid;
    } rows[] = {
        {"consistent", [](Resolution&) {}, true},
        {"without raw evidence and family arrays, but an override into an object",
         [](Resolution& r) { r.rawCropEvidence.clear(); r.winningFamilies.clear(); r.familyWinningVotes.clear(); r.familyVoteMargins.clear(); },
         false},
        {"a core array one short", [](Resolution& r) { r.voteMargins.pop_back(); }, false},
        {"a full-frame id of 201", [](Resolution& r) { r.fullClassIDs[0] = 201; r.resolvedClassIDs[0] = 201; }, false},
        {"a resolved id of -2", [](Resolution& r) { r.resolvedClassIDs[5] = -2; }, false},
        {"an override that produced -1", [](Resolution& r) { r.resolvedClassIDs[2] = -1; }, false},
        {"an override that kept the class", [](Resolution& r) { r.fullClassIDs[2] = 5; }, false},
        {"an override from sea to river (same family)",
         [](Resolution& r) { r.fullClassIDs[2] = 155; r.resolvedClassIDs[2] = 148; r.winningFamilies[2] = RVSceneFamily::water; },
         false},
        {"an override with 1 vote", [](Resolution& r) { r.winningVotes[2] = 1; r.voteMargins[2] = 1; }, false},
        {"an override without a margin", [](Resolution& r) { r.voteMargins[2] = 0; }, false},
        {"no override but another class", [](Resolution& r) { r.resolvedClassIDs[3] = 192; }, false},
        {"no override and no class", [](Resolution& r) { r.resolvedClassIDs[3] = -1; }, true},
        {"an object overridden into sand, a speck without a unanimous vote",
         [](Resolution& r) { r.fullClassIDs[2] = 44; r.resolvedClassIDs[2] = 154; r.winningFamilies[2] = RVSceneFamily::land; r.familyVoteMargins[2] = 2; r.voteMargins[2] = 2; r.rawCropEvidence[2] = {3, 3}; },
         false},
        {"fewer votes than the margin", [](Resolution& r) { r.winningVotes[0] = 0; r.voteMargins[0] = 1; }, false},
        {"an inconsistent family vote", [](Resolution& r) { r.familyVoteMargins[3] = 0; }, false},
        {"inconsistent raw evidence", [](Resolution& r) { r.rawCropEvidence[3].coveringGeometryVotes = 10; }, false},
        {"raw evidence one short", [](Resolution& r) { r.rawCropEvidence.pop_back(); }, false},
        {"raw evidence without family arrays",
         [](Resolution& r) { r.winningFamilies.clear(); r.familyWinningVotes.clear(); r.familyVoteMargins.clear(); },
         false},
        {"two family arrays of n and the third empty", [](Resolution& r) { r.familyVoteMargins.clear(); }, false},
    };
    for (const auto& row : rows) {
        // Built anew for each row, so no change carries over to the next.
        Resolution r = consistent();
        row.change(r);
        EXPECT_EQ(inputIsValid(features, r), row.valid) << row.name;
    }
}

TEST(RefinementInputValidity, WithoutRawEvidenceTheFamilyArraysMayBeAbsent)
{
    // No crop evidence: no override into an object is possible, so the unlabelled pixel stays.
    Resolution r = consistent();
    // The class and the flag must be undone together: a flag left on a pixel whose class is 0 in
    // both maps would be an override that kept the class. The pixel's three votes can stay.
    r.resolvedClassIDs[2] = 0;
    r.cropOverrode[2] = false;
    r.rawCropEvidence.clear();
    EXPECT_TRUE(inputIsValid(features, r)) << "family arrays present";
    r.winningFamilies.clear();
    r.familyWinningVotes.clear();
    r.familyVoteMargins.clear();
    EXPECT_TRUE(inputIsValid(features, r)) << "family arrays absent";
    // The sizes are now 0, 0 and 1. The family arrays must be all absent or all of full length.
    r.familyVoteMargins.push_back(0);
    EXPECT_FALSE(inputIsValid(features, r)) << "a mixture of counts";
}

TEST(RefinementInputValidity, TheGridAndTheFeatures)
{
    // The smallest valid input: one pixel, only the five core arrays, and neither family arrays
    // nor raw evidence.
    Resolution one;
    one.fullClassIDs = one.resolvedClassIDs = {184};
    one.cropOverrode = {false};
    one.winningVotes = {1};
    one.voteMargins = {1};
    EXPECT_TRUE(inputIsValid(RVSceneImageFeatures::defaultRecord(1, 1), one)) << "a 1 × 1 proxy";
    RVSceneImageFeatures spoilt = RVSceneImageFeatures::defaultRecord(1, 1);
    // 0.5 is the logarithm of a luma of about 1.65. This one value spoils the record while the
    // resolution stays as it was accepted above.
    spoilt.logLuma[0] = 0.5f;
    EXPECT_FALSE(inputIsValid(spoilt, one)) << "invalid features";
    RVSceneImageFeatures huge;
    // Each side is about 4.6e18, so the product does not fit in 64 bits. Signed overflow is
    // undefined, which means the size has to be refused without relying on the plain product. The
    // feature arrays stay empty, so nothing large is allocated.
    huge.width = huge.height = std::numeric_limits<std::int64_t>::max() / 2;
    EXPECT_FALSE(inputIsValid(huge, one)) << "a size whose product overflows";
    // The empty arrays do match a product of 0 × 1 = 0, yet the grid is refused: matching lengths
    // are not enough without a pixel.
    EXPECT_FALSE(inputIsValid(RVSceneImageFeatures::defaultRecord(0, 1), Resolution{})) << "an empty grid";
}

// Each refused call below replaces one of the four tables and passes the others as shipped, so the
// replaced table alone accounts for the refusal.
TEST(ConstantTablesAgree, WithTheShippedTablesAndNotWithout)
{
    EXPECT_TRUE(constantTablesAgree());
    const auto& water = RVSemanticMask::sceneClasses(MaskKind::water);
    const auto& vegetation = RVSemanticMask::sceneClasses(MaskKind::vegetation);
    const auto& land = RVSemanticMask::sceneClasses(MaskKind::land);
    const auto table = classFamilyTable();
    std::vector<RVSemanticMask::SceneClass> landWithoutDirt;
    for (const auto& sceneClass : land)
        if (sceneClass.token != "dirt")
            landWithoutDirt.push_back(sceneClass);
    std::vector<RVSemanticMask::SceneClass> treesAndShrubs = vegetation;
    // Relies on tree being the first vegetation entry. It edits a copy, as the shipped list is
    // held by const reference.
    treesAndShrubs[0].classIDs = {184, 64};
    std::vector<RVSemanticMask::SceneClass> waterWithLake = water;
    // Nothing is removed here: an additional class is refused just as a missing one is.
    waterWithLake.push_back({"lake", "Lake", {140}});
    auto tableWithTreeAsLand = table;
    // The table is indexed by class id. The vegetation list still holds 184, so list and table now
    // contradict each other.
    tableWithTreeAsLand[184] = RVSceneFamily::land;
    EXPECT_FALSE(constantTablesAgree(water, vegetation, landWithoutDirt, table)) << "no dirt";
    EXPECT_FALSE(constantTablesAgree(water, treesAndShrubs, land, table)) << "tree is not only 184";
    EXPECT_FALSE(constantTablesAgree(waterWithLake, vegetation, land, table)) << "another water class";
    EXPECT_FALSE(constantTablesAgree(water, vegetation, land, tableWithTreeAsLand)) << "tree is not vegetation";
    // The four-argument form accepts the unedited tables, which ties the refusals above to the
    // edits and not to the way of calling.
    EXPECT_TRUE(constantTablesAgree(water, vegetation, land, table));
}

}  // namespace
}  // namespace quessel
