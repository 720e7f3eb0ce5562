/*
 * Builds the water surface of a frame from the ownership map, the full-frame and resolved maps and
 * the crop votes. Water components of the ownership map seed it first, then components that crops
 * voted water at least twice; the larger seeds become appearance profiles. The remaining pixels
 * are sorted into candidate kinds, and growth rounds alternate with the absorption of enclosed
 * objects before small gaps are closed. The steps share the maps of one per-thread workspace and
 * depend on their order, since each reads what the earlier ones marked. The class ids passed in
 * are returned unchanged beside the new subtype map.
 */
#include "app/scene/WaterSurface.h"

#include <algorithm>
#include <array>
#include <limits>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/ComponentGrowth.h"
#include "app/scene/FeatureChecks.h"
#include "app/scene/PixelNeighbourhoods.h"
#include "app/scene/WaterGrowthRound.h"
#include "app/scene/WaterSeedProfile.h"

namespace quessel::RVWaterMask {

namespace {

using RVSceneFamilyRefinement::FamilyTable;
using RVSceneFamilyRefinement::fourNeighbours;
using RVSceneFamilyRefinement::growComponent;

constexpr int maximumRounds = 3;

// ---- Validity -------------------------------------------------------------------------------

// width × height when both are at least 1 and the product fits.
std::optional<std::int64_t> gridPixelCount(const RVSceneImageFeatures& features)
{
    std::int64_t count = 0;
    // The range tests come first so that the multiplication sees only positive factors; its
    // overflow flag then rejects products too large for 64 bits.
    if (features.width < 1 || features.height < 1 || __builtin_mul_overflow(features.width, features.height, &count))
        return std::nullopt;
    return count;
}

bool holdsClassIDs(const std::vector<SceneClassID>& classIDs)
{
    // This range is what lets ClassTraits index its table by id without a check of its own.
    return std::all_of(classIDs.begin(), classIDs.end(),
                       [](SceneClassID id) { return id == noSceneClass || isModelClassID(id); });
}

// At most nine crop geometries, no more valid votes than covering ones, and no more votes of the
// counted classes, alone or together, than valid ones.
bool evidenceIsConsistent(const RVSceneRawCropEvidence& e)
{
    // The limit on the sum is the strict one: with 3 valid votes, 2 for sea and 2 for river each
    // pass alone, but their total of 4 fails.
    const int valid = e.validGeometryVotes;
    return e.coveringGeometryVotes <= 9 && e.coveringGeometryVotes >= valid && valid >= e.seaVotes
           && valid >= e.riverVotes && valid >= e.otherWaterVotes && valid >= e.class16Votes
           && valid >= int(e.seaVotes) + e.riverVotes + e.otherWaterVotes + e.class16Votes;
}

template <typename Array>
bool fills(const Array& array, std::int64_t count)
{
    return std::int64_t(array.size()) == count;
}

bool inputIsValid(const RVSceneImageFeatures& features, const std::vector<SceneClassID>& fullClassIDs,
                  const std::vector<SceneClassID>& classIDs, const std::vector<SceneClassID>& resolvedClassIDs,
                  const std::vector<bool>& cropOverrode, const std::vector<std::uint8_t>& winningVotes,
                  const std::vector<std::uint8_t>& voteMargins,
                  const std::vector<RVSceneRawCropEvidence>& rawCropEvidence)
{
    // The pixel count has to be known first, as every length is compared with it. The later steps
    // index all maps by pixel without bounds checks and rely on this result.
    const std::optional<std::int64_t> count = gridPixelCount(features);
    if (!count)
        return false;
    const std::int64_t n = *count;
    return fills(fullClassIDs, n) && fills(classIDs, n) && fills(resolvedClassIDs, n)
           && holdsClassIDs(resolvedClassIDs) && fills(cropOverrode, n) && fills(winningVotes, n)
           && fills(voteMargins, n) && fills(rawCropEvidence, n) && holdsClassIDs(fullClassIDs)
           && holdsClassIDs(classIDs)
           && std::all_of(rawCropEvidence.begin(), rawCropEvidence.end(), evidenceIsConsistent)
           && RVSceneFamilyRefinement::featuresAreValid(features, n);
}

int waterVotes(const RVSceneRawCropEvidence& e) { return int(e.seaVotes) + e.riverVotes + e.otherWaterVotes; }

bool isWaterSubtype(SceneClassID id)
{
    return id == sceneClass::river || id == sceneClass::sea || id == sceneClass::otherWater;
}

// What the stage asks of a class id, looked up once for each of -1…200 (the only ids valid input
// holds) instead of once a pixel.
class ClassTraits {
public:
    explicit ClassTraits(const FamilyTable& families)
    {
        // Slots are shifted by one so that id -1 falls in slot 0 and id 200 in slot 201. The
        // traits are separate bits, because the three questions are asked independently and one
        // class may answer yes to several.
        for (SceneClassID id = noSceneClass; id <= maximumSceneClassID; ++id) {
            std::uint8_t traits = 0;
            if (RVSceneFamilyRefinement::familyOf(id, families) == RVSceneFamily::water)
                traits |= water;
            if (RVSceneFamilyRefinement::isObjectClass(id, families))
                traits |= object;
            if (RVSceneFamilyRefinement::isUnassignedClass(id))
                traits |= unassigned;
            traits_[std::size_t(id + 1)] = traits;
        }
    }
    bool isWater(SceneClassID id) const { return traits_[std::size_t(id + 1)] & water; }
    bool isObject(SceneClassID id) const { return traits_[std::size_t(id + 1)] & object; }
    bool isUnassigned(SceneClassID id) const { return traits_[std::size_t(id + 1)] & unassigned; }

private:
    static constexpr std::uint8_t water = 1, object = 2, unassigned = 4;
    std::array<std::uint8_t, sceneClassCount + 1> traits_{};
};

// The stage's per-pixel maps. A call takes some 10 MB of them on a 768 × 512 proxy; fresh memory
// costs a page fault a 4 KB page on first touch (tens of microseconds each on the machines
// measured: about 3,100 faults, half the stage's time), so each thread keeps its maps from call to
// call and every call sets every entry before reading it. Results never depend on what a map held.
struct Workspace {
    SurfaceMaps surface;
    WaterEvidenceMaps evidence;
    std::vector<std::uint8_t> semanticCore;
    RoundScratch round;
};

Workspace& threadWorkspace()
{
    // One workspace per thread needs no locking, but two builders alive on the same thread would
    // overwrite each other's maps.
    thread_local Workspace workspace;
    return workspace;
}

// ---- The stage ------------------------------------------------------------------------------

class SurfaceBuilder {
public:
    SurfaceBuilder(const RVSceneImageFeatures& features, const std::vector<SceneClassID>& fullClassIDs,
                   const std::vector<SceneClassID>& classIDs, const std::vector<SceneClassID>& resolvedClassIDs,
                   const std::vector<RVSceneRawCropEvidence>& evidence, Workspace& workspace)
        : features_(features), full_(fullClassIDs), ownership_(classIDs), resolved_(resolvedClassIDs),
          cropEvidence_(evidence), width_(features.width), height_(features.height),
          count_(features.width * features.height), classes_(RVSceneFamilyRefinement::classFamilyTable()),
          surface_(workspace.surface), semanticCore_(workspace.semanticCore), evidence_(workspace.evidence),
          roundScratch_(workspace.round)
    {
        diagnostics_.inputWasValid = true;
        const auto n = std::size_t(count_);
        // Assigning resets every entry and reuses the memory when the capacity suffices. The round
        // scratch is left alone here because each growth round starts it afresh.
        surface_.onSurface.assign(n, 0);
        surface_.subtypes.assign(n, noSceneClass);
        surface_.kinds.assign(n, CandidateKind::none);
        semanticCore_.assign(n, 0);
        evidence_.anyVote.assign(n, 0);
        evidence_.twoView.assign(n, 0);
        evidence_.droppedWater.assign(n, 0);
    }

    // Steps in order; returns false when the frame holds no water evidence at all.
    bool markEvidence()
    {
        for (std::int64_t p = 0; p < count_; ++p) {
            const auto at = std::size_t(p);
            semanticCore_[at] = isWater(ownership_[at]);
            const int votes = waterVotes(cropEvidence_[at]);
            evidence_.anyVote[at] = votes >= 1;
            evidence_.twoView[at] = votes >= 2;
            diagnostics_.semanticCorePixels += semanticCore_[at];
            diagnostics_.rawOneViewPixels += evidence_.anyVote[at];
            diagnostics_.rawTwoViewPixels += evidence_.twoView[at];
        }
        // Two votes imply at least one, so the one-view count covers both vote maps. Water seen
        // only in the full-frame or resolved map does not count as evidence here.
        return diagnostics_.semanticCorePixels > 0 || diagnostics_.rawOneViewPixels > 0;
    }

    // A water component of the ownership map seeds the surface unless it is large, at least two
    // crop views covered half of it, and the crops almost never called it water.
    void seedFromSemanticCore()
    {
        // The two branches meet at 16,000 pixels, where the division also gives 8. A 768 × 512
        // frame has 393,216 pixels and a threshold of 196.
        const std::int64_t minimumSeed = count_ < 16'000 ? 8 : count_ / 2'000;
        std::vector<bool> visited(std::size_t(count_), false);
        std::vector<std::int64_t> component;
        for (std::int64_t p = 0; p < count_; ++p) {
            if (visited[std::size_t(p)] || !semanticCore_[std::size_t(p)])
                continue;
            growComponent(p, visited, width_, height_, component,
                          [&](std::int64_t, std::int64_t to) { return semanticCore_[std::size_t(to)] != 0; });
            std::int64_t twoView = 0, coveredTwice = 0;
            for (std::int64_t i : component) {
                twoView += evidence_.twoView[std::size_t(i)];
                coveredTwice += cropEvidence_[std::size_t(i)].validGeometryVotes > 1;
            }
            const auto size = std::int64_t(component.size());
            // On a 768 × 512 frame a component of 1,000 pixels, 500 of them covered by two or more
            // crops, is rejected with 99 two-view pixels (0.099) and kept with 100. One of 196
            // pixels or fewer is kept whatever the crops say. Doubling the count instead of
            // halving the size keeps the half exact for odd sizes.
            if (size > minimumSeed && 2 * coveredTwice >= size && double(twoView) / double(size) < 0.1) {
                // Rejected pixels stay off the surface but are not barred from it: their two-view
                // parts may still seed in the next step, and later they are classified as
                // candidates like other pixels.
                diagnostics_.rejectedCorePixels += size;
                continue;
            }
            diagnostics_.validatedCorePixels += size;
            for (std::int64_t i : component) {
                const SceneClassID id = ownership_[std::size_t(i)];
                // Water classes outside the three subtypes join as other water, so the surface map
                // holds just those three ids after seeding.
                join(i, isWaterSubtype(id) ? id : sceneClass::otherWater);
            }
            // The seed is stored as a copy because the same vector is reused for the next
            // component.
            seeds_.push_back(component);
        }
    }

    // Components the crops called water at least twice seed the surface when large enough; their
    // subtype is the one most voted over the component.
    void seedFromTwoViewComponents()
    {
        // The branches meet at 24,000 pixels, where the division gives 16; a 768 × 512 frame asks
        // for 262.
        const std::int64_t minimumSize = count_ < 24'000 ? 16 : count_ / 1'500;
        std::vector<bool> visited(std::size_t(count_), false);
        std::vector<std::int64_t> component;
        // Testing the surface map keeps accepted core pixels from being seeded twice, which is why
        // the core step has to run first. Objects are left out even with two votes, since they may
        // join only as whole components through absorption.
        const auto eligible = [&](std::int64_t p) {
            const auto at = std::size_t(p);
            return evidence_.twoView[at] && !surface_.onSurface[at] && ownership_[at] != sceneClass::sky
                   && full_[at] != sceneClass::sky && !classes_.isObject(ownership_[at]);
        };
        for (std::int64_t p = 0; p < count_; ++p) {
            if (visited[std::size_t(p)] || !eligible(p))
                continue;
            growComponent(p, visited, width_, height_, component,
                          [&](std::int64_t, std::int64_t to) { return eligible(to); });
            if (std::int64_t(component.size()) < minimumSize)
                continue;
            std::int64_t sea = 0, river = 0, other = 0;
            for (std::int64_t i : component) {
                const RVSceneRawCropEvidence& e = cropEvidence_[std::size_t(i)];
                sea += e.seaVotes;
                river += e.riverVotes;
                other += e.otherWaterVotes;
            }
            // Votes are summed, not pixels, so a pixel with three sea votes weighs three times as
            // much as one with a single vote. Totals of 55 river, 40 sea and 30 other give river.
            const SceneClassID subtype = profileSubtype(river, sea, other);
            for (std::int64_t i : component)
                join(i, subtype);
            diagnostics_.rawSeedPixels += std::int64_t(component.size());
            seeds_.push_back(component);
        }
    }

    void buildProfiles()
    {
        const std::int64_t minimumSeed = count_ < 16'000 ? 8 : count_ / 2'000;
        // The second term usually decides: 393 against 196 on a 768 × 512 frame. The floor of 8
        // matters only below 8,000 pixels. Smaller seeds remain on the surface but supply no
        // profile. The profiles read the subtype map, so both seeding steps must be done.
        const std::int64_t minimumSize = std::max(minimumSeed, count_ / 1'000);
        for (const std::vector<std::int64_t>& seed : seeds_)
            if (std::int64_t(seed.size()) >= minimumSize)
                profiles_.push_back(makeSeedProfile(seed, surface_.subtypes, features_, width_));
    }

    void classifyCandidates()
    {
        for (std::int64_t p = 0; p < count_; ++p) {
            const auto at = std::size_t(p);
            const SceneClassID id = ownership_[at];
            // A rejected core pixel still has a water class in the ownership map and is therefore
            // not flagged. Without a resolved map that term reads the ownership map itself and
            // adds nothing.
            evidence_.droppedWater[at] = (isWater(full_[at]) || isWater(resolved_[at])) && !isWater(id);
            // The order of the tests sets the priority: the surface comes first, then sky in
            // either map, so an object or unlabelled pixel that the full frame calls sky gets no
            // candidate kind.
            if (surface_.onSurface[at])
                surface_.kinds[at] = CandidateKind::none;
            else if (id == sceneClass::sky || full_[at] == sceneClass::sky)
                surface_.kinds[at] = CandidateKind::none;
            else if (classes_.isObject(id))
                surface_.kinds[at] = CandidateKind::object;
            else if (classes_.isUnassigned(id))
                surface_.kinds[at] = CandidateKind::open;
            else
                surface_.kinds[at] = CandidateKind::owned;
        }
    }

    // Growth rounds, each followed by the absorption of enclosed objects, until a round changes
    // nothing or three have run; then the small enclosed gaps. Nothing grows without a profile.
    void grow()
    {
        // This also skips absorption and gap filling, so the surface then consists of the seeds
        // alone.
        if (profiles_.empty())
            return;
        std::int64_t grown = 0;
        for (int round = 0; round < maximumRounds; ++round) {
            // Resetting each time makes the diagnostic describe the last round run; otherwise a
            // component rejected in two rounds would count twice.
            diagnostics_.rejectedComponentPixels = 0;
            const std::int64_t added = growRound(features_, surface_, profiles_, evidence_,
                                                 diagnostics_.rejectedComponentPixels, width_, height_, roundScratch_);
            grown += added;
            const std::int64_t absorbed = absorbEnclosedObjects();
            diagnostics_.absorbedObjectPixels += absorbed;
            // Absorbed objects enlarge the surface the next round starts from, so a round that
            // added nothing itself is still followed by another if an object joined.
            if (added == 0 && absorbed == 0)
                break;
        }
        // Gaps wait until the rounds are over, so that growth and absorption have had their chance
        // at them. Their pixels count as grown, while absorbed ones are reported separately.
        grown += fillEnclosedGaps();
        diagnostics_.grownSurfacePixels = grown;
    }

    Output finish(const std::vector<SceneClassID>& classIDs)
    {
        diagnostics_.surfacePixels = std::count(surface_.onSurface.begin(), surface_.onSurface.end(), 1);
        // The subtypes are copied out, since the workspace map is kept for the thread's next call.
        return {classIDs, surface_.subtypes, diagnostics_};
    }

private:
    bool isWater(SceneClassID id) const { return classes_.isWater(id); }

    // The three maps have to change together: a surface pixel needs a subtype and must no longer
    // be a candidate, or a later scan would take it for an object.
    void join(std::int64_t index, SceneClassID subtype)
    {
        const auto at = std::size_t(index);
        surface_.onSurface[at] = 1;
        surface_.subtypes[at] = subtype;
        surface_.kinds[at] = CandidateKind::none;
    }

    bool isObjectCandidate(std::int64_t index) const
    {
        return surface_.kinds[std::size_t(index)] == CandidateKind::object;
    }

    // An object component joins the surface when the surface holds enough of its outline: 40 % for
    // a small one, 25 % for one up to half the frame that the crops called water often enough.
    std::int64_t absorbEnclosedObjects()
    {
        // A small object has at most 32 pixels on frames below 8,000 pixels, and at most 1,572 on
        // a 768 × 512 frame.
        const std::int64_t maximumSmall = count_ < 8'000 ? 32 : count_ / 250;
        const std::int64_t half = count_ / 2;
        std::vector<bool> visited(std::size_t(count_), false);
        std::vector<std::int64_t> component;
        std::int64_t absorbed = 0;
        for (std::int64_t p = 0; p < count_; ++p) {
            if (visited[std::size_t(p)] || !isObjectCandidate(p))
                continue;
            growComponent(p, visited, width_, height_, component,
                          [&](std::int64_t, std::int64_t to) { return isObjectCandidate(to); });
            std::int64_t contacts = 0, surfaceContacts = 0, oneView = 0, twoView = 0;
            SceneClassID subtype = noSceneClass;
            for (std::int64_t i : component) {
                oneView += evidence_.anyVote[std::size_t(i)];
                twoView += evidence_.twoView[std::size_t(i)];
                for (std::int64_t next : fourNeighbours(i, width_, height_)) {
                    // An object neighbour belongs to the same component and is no part of the
                    // outline. Contacts are counted per shared edge, so an outside pixel touching
                    // two members counts twice, and the image border adds none.
                    if (isObjectCandidate(next))
                        continue;
                    ++contacts;
                    if (surface_.onSurface[std::size_t(next)]) {
                        ++surfaceContacts;
                        if (subtype == noSceneClass)
                            subtype = surface_.subtypes[std::size_t(next)];
                    }
                }
            }
            // With no outline at all, as when objects fill the whole frame, the ratio below would
            // divide by zero.
            if (contacts == 0)
                continue;
            const auto size = std::int64_t(component.size());
            const double ratio = double(surfaceContacts) / double(contacts);
            const bool voted = double(oneView) / double(size) >= 0.25 && double(twoView) / double(size) >= 0.08;
            // A single object pixel with 2 of its 4 edges on the surface has a ratio of 0.5 and
            // joins without votes. A voted object of 100 pixels needs 25 with one vote, 8 with
            // two, and a quarter of its outline. Small objects may qualify either way.
            if ((size <= maximumSmall && ratio >= 0.4) || (size <= half && voted && ratio >= 0.25)) {
                // Joining during the scan does not affect later components, because two object
                // components never share an edge and so never count as each other's outline.
                for (std::int64_t i : component)
                    join(i, subtype == noSceneClass ? sceneClass::otherWater : subtype);
                absorbed += size;
            }
        }
        return absorbed;
    }

    // Small holes the surface closes in on all sides (no image border, no object beside them) are
    // filled with the subtype of the first surface pixel met around them.
    std::int64_t fillEnclosedGaps()
    {
        const std::int64_t shortSide = std::min(width_, height_);
        // The branches meet at a short side of 320, where the division gives 8; a short side of
        // 512 allows gaps of up to 12 pixels.
        const std::int64_t limit = shortSide < 320 ? 8 : shortSide / 40;
        const auto isGap = [&](std::int64_t p) {
            return !surface_.onSurface[std::size_t(p)] && !isObjectCandidate(p);
        };
        std::vector<bool> visited(std::size_t(count_), false);
        std::vector<std::int64_t> component;
        std::int64_t filled = 0;
        for (std::int64_t p = 0; p < count_; ++p) {
            if (visited[std::size_t(p)] || !isGap(p))
                continue;
            growComponent(p, visited, width_, height_, component,
                          [&](std::int64_t, std::int64_t to) { return isGap(to); });
            bool touchesBorder = false, bordersObject = false;
            SceneClassID subtype = noSceneClass;
            for (std::int64_t i : component) {
                const auto neighbours = fourNeighbours(i, width_, height_);
                // A pixel inside the frame has four neighbours, so fewer means that the gap
                // reaches the image border and is open on that side.
                touchesBorder = touchesBorder || neighbours.size() < 4;
                for (std::int64_t next : neighbours) {
                    bordersObject = bordersObject || isObjectCandidate(next);
                    if (subtype == noSceneClass && surface_.onSurface[std::size_t(next)])
                        subtype = surface_.subtypes[std::size_t(next)];
                }
            }
            // A single pixel on the border or beside an object disqualifies the whole gap,
            // whatever its size. With a limit of 12, a hole of 13 pixels stays open.
            if (touchesBorder || bordersObject || std::int64_t(component.size()) > limit || subtype == noSceneClass)
                continue;
            for (std::int64_t i : component)
                join(i, subtype);
            filled += std::int64_t(component.size());
        }
        return filled;
    }

    // The inputs are held by reference and must outlive the builder.
    const RVSceneImageFeatures& features_;
    const std::vector<SceneClassID>& full_;
    const std::vector<SceneClassID>& ownership_;
    const std::vector<SceneClassID>& resolved_;
    const std::vector<RVSceneRawCropEvidence>& cropEvidence_;
    std::int64_t width_, height_, count_;
    ClassTraits classes_;
    SurfaceMaps& surface_;
    std::vector<std::uint8_t>& semanticCore_;
    WaterEvidenceMaps& evidence_;
    RoundScratch& roundScratch_;
    // Each entry lists the pixels of one accepted seed, all of them already on the surface;
    // buildProfiles turns the large enough ones into profiles.
    std::vector<std::vector<std::int64_t>> seeds_;
    std::vector<SeedProfile> profiles_;
    Diagnostics diagnostics_;
};

}  // namespace

Output growSurface(const RVSceneImageFeatures& features, const std::vector<SceneClassID>& fullClassIDs,
                   const std::vector<SceneClassID>& classIDs,
                   const std::optional<std::vector<SceneClassID>>& resolvedClassIDs,
                   const std::vector<bool>& cropOverrode, const std::vector<std::uint8_t>& winningVotes,
                   const std::vector<std::uint8_t>& voteMargins,
                   const std::vector<RVSceneRawCropEvidence>& rawCropEvidence)
{
    // Without a resolved map the ownership map stands in by reference, which avoids a copy.
    const std::vector<SceneClassID>& resolved = resolvedClassIDs ? *resolvedClassIDs : classIDs;
    // The override, winning vote and margin maps are checked for length here but do not influence
    // the surface. Invalid input yields the class ids as given and an empty surface.
    if (!inputIsValid(features, fullClassIDs, classIDs, resolved, cropOverrode, winningVotes, voteMargins,
                      rawCropEvidence))
        return {classIDs, std::vector<SceneClassID>(classIDs.size(), noSceneClass), Diagnostics{}};

    SurfaceBuilder builder(features, fullClassIDs, classIDs, resolved, rawCropEvidence, threadWorkspace());
    if (!builder.markEvidence()) {
        Diagnostics diagnostics;
        diagnostics.inputWasValid = true;
        return {classIDs, std::vector<SceneClassID>(classIDs.size(), noSceneClass), diagnostics};
    }
    // Both seedings come before the profiles, which read the joined subtypes, and before the
    // classification, which must see the seeds as surface. Growth needs the profiles and the
    // kinds.
    builder.seedFromSemanticCore();
    builder.seedFromTwoViewComponents();
    builder.buildProfiles();
    builder.classifyCandidates();
    builder.grow();
    return builder.finish(classIDs);
}

}  // namespace quessel::RVWaterMask
