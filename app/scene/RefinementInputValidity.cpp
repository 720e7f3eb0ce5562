/*
 * Decides whether a vote resolution and its image features fit together well enough to be refined.
 * inputIsValid checks the grid and array sizes first, because the loops after that index several
 * arrays with one counter and no bounds check. It then builds one family table and hands it to the
 * id, override, vote and evidence checks, stopping at the first failure without saying which one
 * it was. constantTablesAgree is consulted when raw crop evidence is present, since that evidence
 * counts votes for fixed class ids.
 */
#include "app/scene/RefinementInputValidity.h"

#include <limits>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/EvidenceChecks.h"
#include "app/scene/FeatureChecks.h"
#include "app/scene/ObjectComponents.h"

namespace quessel::RVSceneFamilyRefinement {

using RVSceneAnalysis::Resolution;

namespace {

const RVSemanticMask::SceneClass* classWithToken(std::span<const RVSemanticMask::SceneClass> classes,
                                                 const std::string& token)
{
    for (const RVSemanticMask::SceneClass& sceneClass : classes)
        if (sceneClass.token == token)
            return &sceneClass;
    return nullptr;
}

// Reads both id arrays with one index, so their sizes must already be known to match.
bool idsLieInRange(const Resolution& r)
{
    for (std::size_t i = 0; i < r.fullClassIDs.size(); ++i) {
        const SceneClassID full = r.fullClassIDs[i], resolved = r.resolvedClassIDs[i];
        if (!(full == noSceneClass || isModelClassID(full)) || !(resolved == noSceneClass || isModelClassID(resolved)))
            return false;
    }
    return true;
}

bool overridesAreConsistent(const Resolution& r, const FamilyTable& table, bool rawEvidencePresent)
{
    for (std::size_t i = 0; i < r.fullClassIDs.size(); ++i) {
        const SceneClassID F = r.fullClassIDs[i], R = r.resolvedClassIDs[i];
        // With a full-frame class of 184 and no override, the resolved class may be 184 or -1; 193
        // would be a change nobody recorded.
        if (!r.cropOverrode[i]) {
            if (R != noSceneClass && R != F)
                return false;
            continue;
        }
        // Two votes against one pass with a margin of 1. A lone vote fails although its margin is
        // also 1.
        if (R == noSceneClass || R == F || r.winningVotes[i] < 2 || r.voteMargins[i] < 1)
            return false;
        const RVSceneFamily familyR = familyOf(R, table), familyF = familyOf(F, table);
        // The one accepted change inside a family: both classes are `other`, the full-frame one
        // counts as unassigned and the resolved one does not.
        const bool namesAnObjectWhereNoneWas = familyR == RVSceneFamily::other && familyF == RVSceneFamily::other
                                               && isUnassignedClass(F) && !isUnassignedClass(R);
        // A change from 155 to 148 stays within water and is refused, while 192 to 184 goes from
        // land to vegetation and may pass.
        if (familyR == familyF && !namesAnObjectWhereNoneWas)
            return false;
        if (familyR == RVSceneFamily::other && !rawEvidencePresent)
            return false;
    }
    return true;
}

}  // namespace

bool constantTablesAgree()
{
    return constantTablesAgree(RVSemanticMask::sceneClasses(brisane::MaskKind::water),
                               RVSemanticMask::sceneClasses(brisane::MaskKind::vegetation),
                               RVSemanticMask::sceneClasses(brisane::MaskKind::land), classFamilyTable());
}

bool constantTablesAgree(std::span<const RVSemanticMask::SceneClass> waterClasses,
                         std::span<const RVSemanticMask::SceneClass> vegetationClasses,
                         std::span<const RVSemanticMask::SceneClass> landClasses, const FamilyTable& table)
{
    SceneClassIDSet waterIDs;
    for (const RVSemanticMask::SceneClass& sceneClass : waterClasses)
        waterIDs.insert(sceneClass.classIDs.begin(), sceneClass.classIDs.end());
    // Sets are compared, so the split of ids over classes and their order do not matter, but a
    // missing or additional id fails.
    if (waterIDs != SceneClassIDSet{sceneClass::sea, sceneClass::river, sceneClass::otherWater})
        return false;
    for (SceneClassID id : waterIDs)
        if (familyOf(id, table) != RVSceneFamily::water)
            return false;
    const RVSemanticMask::SceneClass* tree = classWithToken(vegetationClasses, "tree");
    // The whole id list must match: a tree class that also covered a second id would fail here.
    if (!tree || tree->classIDs != std::vector<SceneClassID>{sceneClass::tree})
        return false;
    const auto dirt = dirtSceneClass(landClasses);
    if (!dirt || dirt->classIDs != std::vector<SceneClassID>{sceneClass::dirt})
        return false;
    return familyOf(sceneClass::tree, table) == RVSceneFamily::vegetation
           && familyOf(sceneClass::dirt, table) == RVSceneFamily::land
           && familyOf(sceneClass::class16, table) == RVSceneFamily::other;
}

bool inputIsValid(const RVSceneImageFeatures& features, const Resolution& r)
{
    const std::int64_t width = features.width, height = features.height;
    // The order of the tests matters: height is known to be positive before it divides. The
    // division catches a product that does not fit in 64 bits, such as width 2^61 with height 4,
    // before the multiplication below could overflow.
    if (width < 1 || height < 1 || width > std::numeric_limits<std::int64_t>::max() / height)
        return false;
    const auto n = std::size_t(width * height);
    if (r.fullClassIDs.size() != n || r.resolvedClassIDs.size() != n || r.cropOverrode.size() != n
        || r.winningVotes.size() != n || r.voteMargins.size() != n)
        return false;
    const auto familyArraysHave = [&](std::size_t count) {
        return r.winningFamilies.size() == count && r.familyWinningVotes.size() == count
               && r.familyVoteMargins.size() == count;
    };
    const bool familyPresent = familyArraysHave(n);
    const bool familyAbsent = familyArraysHave(0);
    const bool rawPresent = r.rawCropEvidence.size() == n;
    if (!rawPresent && !r.rawCropEvidence.empty())
        return false;
    // The three family arrays stand or fall together: if just one or two of them are filled,
    // neither flag is true and the input is refused. As n is at least 1, both flags cannot be true
    // at once.
    if (!familyPresent && !familyAbsent)
        return false;
    const FamilyTable table = classFamilyTable();
    if (!idsLieInRange(r) || !overridesAreConsistent(r, table, rawPresent))
        return false;
    // Component sizes are computed once for the full-frame map and shared by the check of every
    // pixel.
    const std::vector<std::int64_t> sizes = objectComponentSizes(r.fullClassIDs, width, height, table);
    for (std::size_t i = 0; i < n; ++i)
        if (!cropOverrideIsAdmissible(std::int64_t(i), r, table, familyPresent, sizes, std::int64_t(n)))
            return false;
    // A margin is the winner's votes minus the runner-up's, so 3 votes with a margin of 4 cannot
    // come from a real count. This also covers pixels without an override.
    for (std::size_t i = 0; i < n; ++i)
        if (r.winningVotes[i] < r.voteMargins[i])
            return false;
    const PixelRange all{0, std::int64_t(n)};
    if (familyPresent && !familyVotesAreConsistent(all, r, table))
        return false;
    // The evidence check runs last, once the family arrays are known to exist and the fixed ids
    // are known to agree.
    if (rawPresent && !(familyPresent && constantTablesAgree() && rawCropEvidenceIsConsistent(all, r, table)))
        return false;
    return featuresAreValid(features, std::int64_t(n));
}

}  // namespace quessel::RVSceneFamilyRefinement
