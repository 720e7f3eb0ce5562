/*
 * Tests whether the vote counts stored for each pixel could have come from one coherent crop vote,
 * and whether an override of a full-frame object has enough support. The two range checks copy a
 * pixel's counts into a PixelVotes, run the rules on it and stop at the first pixel that breaks
 * one; an empty range passes. cropOverrideIsAdmissible judges a single pixel and reads the
 * resolution directly. Nothing here changes the resolution.
 */
#include "app/scene/EvidenceChecks.h"

#include <algorithm>

#include "app/scene/CropVoteResolution.h"

namespace quessel::RVSceneFamilyRefinement {

using RVSceneAnalysis::Resolution;

namespace {

// The counts of one pixel, widened.
struct PixelVotes {
    SceneClassID full, res;
    bool ov;
    // Winning votes and their margin over the runner-up, for the class here and for the family
    // below. With 5 votes and a margin of 3 the runner-up had 5 − 3 = 2. Signed 64-bit values let
    // a margin larger than its votes show up as a negative runner-up.
    std::int64_t wv, vm;
    std::optional<RVSceneFamily> wf;
    std::int64_t fwv, fvm;
    std::int64_t cov, val, sea, river, otherWater, c16, tree;

    std::int64_t water() const { return sea + river + otherWater; }
    std::int64_t fd() const { return fwv - fvm; }  // runner-up family votes
    std::int64_t cd() const { return wv - vm; }    // runner-up class votes
};

// Leaves the full-frame class and the raw crop counts at zero, so rules run on this result must
// not read them.
PixelVotes familyVotesAt(const Resolution& r, std::size_t i)
{
    PixelVotes v{};
    v.res = r.resolvedClassIDs[i];
    v.ov = r.cropOverrode[i];
    v.wv = r.winningVotes[i];
    v.vm = r.voteMargins[i];
    v.wf = r.winningFamilies[i];
    v.fwv = r.familyWinningVotes[i];
    v.fvm = r.familyVoteMargins[i];
    return v;
}

PixelVotes allVotesAt(const Resolution& r, std::size_t i)
{
    PixelVotes v = familyVotesAt(r, i);
    v.full = r.fullClassIDs[i];
    const RVSceneRawCropEvidence& e = r.rawCropEvidence[i];
    v.cov = e.coveringGeometryVotes;
    v.val = e.validGeometryVotes;
    v.sea = e.seaVotes;
    v.river = e.riverVotes;
    v.otherWater = e.otherWaterVotes;
    v.c16 = e.class16Votes;
    v.tree = e.treeVotes;
    return v;
}

bool familyVoteIsConsistent(const PixelVotes& v, const FamilyTable& table)
{
    if (v.fwv < v.fvm)
        return false;
    if (!v.wf)
        return v.fwv == 0 && v.fvm == 0;
    // A single vote never makes a winner, and neither does a tie such as 2 against 2, whose margin
    // is 0.
    if (v.fwv < 2 || v.fvm < 1)
        return false;
    if (!v.ov)
        return true;
    const RVSceneFamily resolvedFamily = familyOf(v.res, table);
    if (resolvedFamily != *v.wf || v.wv < 2 || v.vm < 1)
        return false;
    // Votes for a water class are also votes for the water family, so 3 class votes beside 2
    // family votes contradict each other.
    return resolvedFamily != RVSceneFamily::water || v.fwv >= v.wv;
}

// Steps 1 to 7: counts within their bounds, and the family a clear majority demands.
bool countsAreWithinBounds(const PixelVotes& v, const FamilyTable& table)
{
    if (v.cov > 9 || v.val > v.cov)
        return false;
    // An override must change the class. Without one, the pixel either keeps its full-frame class
    // or has been cleared to noSceneClass.
    if (v.ov ? v.res == v.full : !(v.res == v.full || v.res == noSceneClass))
        return false;
    // Water, class 16 and tree votes are disjoint, so their sum is bounded as well: with 4 voting
    // geometries, 3 water and 2 tree votes fail.
    if (v.val < std::max({v.sea, v.river, v.otherWater, v.c16, v.tree}) || v.val < v.water() + v.c16 + v.tree)
        return false;
    if (v.wv > v.val || v.fwv > v.val)
        return false;
    if (v.wv > 0 && !v.wf)
        return false;
    // Measured against the covering geometries, not just those that voted: under 9 covering, 4
    // votes of 5 cast are no majority since 8 is below 9.
    const auto majority = [&](std::int64_t votes) { return votes > 1 && 2 * votes > v.cov; };
    // An empty winner compares unequal to any family, so a clear majority with no winner fails
    // too.
    if ((majority(v.water()) && v.wf != RVSceneFamily::water) || (majority(v.c16) && v.wf != RVSceneFamily::other)
        || (majority(v.tree) && v.wf != RVSceneFamily::vegetation))
        return false;
    if (v.ov && (!v.wf || familyOf(v.res, table) != *v.wf || v.wv < 2 || v.vm < 1))
        return false;
    return true;
}

// Step 8 a–c: the winning family's votes and margin against the other families' counts.
bool familyVotesMatchCounts(const PixelVotes& v)
{
    // The caller must have ruled out an empty winner.
    const RVSceneFamily wf = *v.wf;
    const std::int64_t water = v.water(), fd = v.fd(), rest = v.val - v.fwv;
    // The three water counts make up the whole water family, so they must equal its votes exactly.
    // For other winners only the majority can be tested here.
    if (wf == RVSceneFamily::water ? !(v.fwv == water && 2 * water > v.cov) : !(2 * v.fwv > v.cov))
        return false;
    // With six families, the five losers share the remaining votes, so the runner-up holds at
    // least a fifth of them: 6 lost votes need a runner-up of 2, since 5 × 1 is below 6. A
    // unanimous vote and a runner-up of 0 must occur together.
    if (fd < 0 || fd > rest || (v.val == v.fwv) != (v.fwv == v.fvm) || 5 * fd < rest)
        return false;
    // Class 16 and tree are single classes inside their families, so they only bound those
    // families from below. Each losing count shown must fit under the runner-up, and where tested,
    // their sum must fit in the votes the winner did not get.
    switch (wf) {
    case RVSceneFamily::other: return v.fwv >= v.c16 && fd >= std::max(water, v.tree);
    case RVSceneFamily::vegetation: return v.fwv >= v.tree && rest >= water + v.c16 && fd >= std::max(water, v.c16);
    case RVSceneFamily::water: return fd >= std::max(v.tree, v.c16);
    case RVSceneFamily::sky:
    case RVSceneFamily::land:
    case RVSceneFamily::builtEnvironment: return rest >= water + v.c16 + v.tree && fd >= std::max({water, v.c16, v.tree});
    }
    return false;
}

// Step 9 d: an overridden pixel of an object class, won by the family `other`.
bool objectOverrideMatchesCounts(const PixelVotes& v, const FamilyTable& table)
{
    const std::int64_t waterMax = std::max({v.sea, v.river, v.otherWater});
    // When class 16 itself won, its votes belong to the winner and are not a rival's.
    const std::int64_t c16Other = v.res == sceneClass::class16 ? 0 : v.c16;
    // a is the family's votes for classes other than the winner, b what remains of a without class
    // 16, rest the votes outside both this family and water. With val 8, fwv 6, wv 5, c16 1 and
    // one water vote: a = 1, b = 0, rest = 1.
    const std::int64_t a = v.fwv - v.wv, b = a - c16Other, rest = v.val - v.fwv - v.water();
    const std::int64_t fd = v.fd(), cd = v.cd();
    // The most votes any single losing class could hold; the runner-up class may not exceed it. In
    // the example above this is 1.
    const std::int64_t limit = std::max({std::min(rest, fd), b, c16Other, waterMax});
    // As val is at most 9 here, the factor 200 simply demands a runner-up class whenever a vote
    // was lost. That runner-up sits either in another family, bounded by fd, or in this one,
    // bounded by a.
    const bool holds = v.wv <= v.fwv && isObjectClass(v.res, table) && 2 * v.wv > v.cov && a >= 0 && fd >= 0 && cd >= 0
                       && cd <= v.val - v.wv && (v.val == v.wv) == (v.wv == v.vm) && b >= 0 && 200 * cd >= v.val - v.wv
                       && rest >= 0 && std::max(fd, a) >= cd && limit >= cd && waterMax <= cd;
    if (!holds)
        return false;
    return v.res == sceneClass::class16 ? v.c16 == v.wv : (v.c16 <= a && v.c16 <= cd);
}

// Step 9: an override is backed by the crop counts of the class it made.
bool overrideMatchesCounts(const PixelVotes& v, const FamilyTable& table)
{
    if (!v.ov)
        return true;
    if (isModelClassID(v.res) && familyOf(v.res, table) == RVSceneFamily::water) {
        // Any other water class gets 0 and so fails the minimum of 2. The tracked class needs more
        // than half the water votes: 3 sea against 2 river passes, 2 against 2 does not.
        const std::int64_t tracked = v.res == sceneClass::river        ? v.river
                                     : v.res == sceneClass::otherWater ? v.otherWater
                                     : v.res == sceneClass::sea        ? v.sea
                                                                       : 0;
        return v.wf == RVSceneFamily::water && tracked >= 2 && v.wv == v.fwv && 2 * tracked > v.water() && v.vm == v.fvm;
    }
    if (v.res == sceneClass::tree)
        return v.tree >= 2 && v.wf == RVSceneFamily::vegetation && v.wv == v.fwv && 2 * v.tree > v.fwv && v.vm == v.fvm;
    // The evidence holds no count for single classes of the remaining families, so there is
    // nothing further to compare.
    if (v.wf != RVSceneFamily::other)
        return true;
    return objectOverrideMatchesCounts(v, table);
}

bool rawEvidenceIsConsistent(const PixelVotes& v, const FamilyTable& table)
{
    // Must run first: it limits the counts the later steps calculate with and rejects overrides
    // that lack a winner.
    if (!countsAreWithinBounds(v, table))
        return false;
    if (!v.wf)
        return true;  // an override without a winning family failed above
    if (!familyVotesMatchCounts(v))
        return false;
    // Outside `other`, recorded class votes repeat the family's votes and margin.
    if (v.wv > 0 && *v.wf != RVSceneFamily::other) {
        if (v.wv != v.fwv || v.vm != v.fvm)
            return false;
        if (!v.ov)
            return true;
    }
    return overrideMatchesCounts(v, table);
}

}  // namespace

bool familyVotesAreConsistent(PixelRange range, const Resolution& votes, const FamilyTable& table)
{
    for (std::int64_t i = range.begin; i < range.end; ++i)
        if (!familyVoteIsConsistent(familyVotesAt(votes, std::size_t(i)), table))
            return false;
    return true;
}

// Does not include the family check: one covering geometry with a single vote for land can pass
// here, yet fails there for having fewer than 2 votes.
bool rawCropEvidenceIsConsistent(PixelRange range, const Resolution& votes, const FamilyTable& table)
{
    for (std::int64_t i = range.begin; i < range.end; ++i)
        if (!rawEvidenceIsConsistent(allVotesAt(votes, std::size_t(i)), table))
            return false;
    return true;
}

// Restricts just one kind of override, a full-frame object turned into a class of another family.
// objectComponentSizes is indexed by pixel and gives the size of the region that pixel lies in.
bool cropOverrideIsAdmissible(std::int64_t pixel, const Resolution& votes, const FamilyTable& table,
                              bool familyEvidencePresent, std::span<const std::int64_t> objectComponentSizes,
                              std::int64_t pixelCount)
{
    const auto i = std::size_t(pixel);
    if (!votes.cropOverrode[i])
        return true;
    const SceneClassID full = votes.fullClassIDs[i], res = votes.resolvedClassIDs[i];
    if ((isModelClassID(full) && familyOf(full, table) != RVSceneFamily::other) || isUnassignedClass(full))
        return true;
    if (!isModelClassID(res) || familyOf(res, table) == RVSceneFamily::other)
        return true;
    // A full-frame object overridden into a class of another family.
    if (!familyEvidencePresent || i >= objectComponentSizes.size())
        return false;
    const std::int64_t size = objectComponentSizes[i];
    const std::optional<RVSceneFamily> winner = votes.winningFamilies[i];
    // The large-region rule of the vote: half the frame or more, won by land, vegetation or
    // buildings, of a class that is not protected.
    if (size >= pixelCount / 2 && winner && RVSceneAnalysis::isLargeRegionOverrideFamily(*winner)
        && familyOf(res, table) == *winner && !RVSceneAnalysis::isOverrideProtectedClass(full))
        return true;
    // On a grid of 480,000 pixels specks end at 9 pixels and large regions start at 240,000; an
    // object region in between is never replaced.
    if (size > RVSceneAnalysis::speckLimit(pixelCount))
        return false;
    const std::int64_t fwv = votes.familyWinningVotes[i], fvm = votes.familyVoteMargins[i];
    // A speck needs at least three votes and no dissent: 3 with margin 3 passes, 4 with margin 3
    // does not.
    return fwv >= 3 && fvm == fwv;
}

}  // namespace quessel::RVSceneFamilyRefinement
