/*
 * Finds the people or objects that a stored mask component means in a fresh analysis and produces
 * one mask for them. Control runs from resolve to resolveInstances, which checks the stored
 * evidence, narrows objects to those under the stored click, and leaves the comparison of anchors
 * to matched. A refusal comes back as a status with no instances, and resolve pairs it with a
 * blank mask. Callers therefore need the status to tell a refusal from a mask that is merely
 * empty.
 */
#include "Brisane/segmentation/SemanticMaskReplay.h"

#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "Brisane/segmentation/InstanceMatching.h"

namespace brisane::SegmentationService {

namespace {

SemanticInstanceResolution refused(SemanticReplayStatus status)
{
    return {{}, status};
}

// The instances, in analysis order, whose mask is set under the stored click; unreadable masks
// are no candidates.
std::vector<SemanticMaskInstance> instancesUnderClick(const MaskBrushPoint& click, const SemanticInstanceAnalysis& in)
{
    std::vector<SemanticMaskInstance> candidates;
    for (const SemanticMaskInstance& instance : in.instances)
        if (isSetUnder(Point{click.x, click.y}, instance.mask).value_or(false))
            candidates.push_back(instance);
    return candidates;
}

// The offsets count within candidates, not within the whole analysis, so anchors must be built in
// the same order. If the click left instances 1 and 3 as candidates, offset 1 means instance 3.
SemanticInstanceResolution matched(const MaskComponent& component, const std::vector<SemanticMaskInstance>& candidates)
{
    std::vector<SemanticInstanceAnchor> anchors;
    anchors.reserve(candidates.size());
    for (const SemanticMaskInstance& candidate : candidates)
        anchors.push_back(candidate.anchor);
    const std::optional<std::vector<std::int64_t>> offsets = matchedInstanceOffsets(component.semanticAnchors, anchors);
    if (!offsets)
        return refused(SemanticReplayStatus::unmatchedOrAmbiguous);
    SemanticInstanceResolution resolution;
    for (std::int64_t offset : *offsets)
        resolution.instances.push_back(candidates[std::size_t(offset)]);
    resolution.status = SemanticReplayStatus::resolved;
    return resolution;
}

// A blank mask of the analysis's size; a null image when even that cannot be made.
Image blankMaskFor(const SemanticInstanceAnalysis& in)
{
    return emptyMask(in.allInstancesMask.width(), in.allInstancesMask.height()).value_or(Image());
}

}  // namespace

SemanticInstanceResolution resolveInstances(const MaskComponent& component, const SemanticInstanceAnalysis& in)
{
    // The order of the checks decides which status is reported: a component with neither a
    // supported version nor anchors is refused for its provenance.
    if (!SemanticMaskSemantics::supports(component.kind, component.semanticMaskVersion))
        return refused(SemanticReplayStatus::missingOrUnknownProvenance);
    // This comes before the people branch, so even a component that selects all detected people
    // needs at least one anchor.
    if (component.semanticAnchors.empty())
        return refused(SemanticReplayStatus::missingIdentityEvidence);

    if (component.kind == MaskKind::person) {
        if (in.instances.empty())
            return refused(SemanticReplayStatus::noInstances);
        // Anchors are not compared here: with two stored and three people found now, all three are
        // returned.
        if (component.selectsAllDetectedPeople)
            return {in.instances, SemanticReplayStatus::resolved};
        return matched(component, in.instances);
    }

    // An object needs exactly one stored click. This is tested before the empty analysis, so
    // missing guidance is reported even when nothing was found.
    if (!component.objectGuidance || component.objectGuidance->points.size() != 1)
        return refused(SemanticReplayStatus::missingIdentityEvidence);
    if (in.instances.empty())
        return refused(SemanticReplayStatus::noInstances);
    return matched(component, instancesUnderClick(component.objectGuidance->points.front(), in));
}

SemanticMaskResolution resolve(const MaskComponent& component, const SemanticInstanceAnalysis& in)
{
    const Image blank = blankMaskFor(in);
    // Refused before any matching, since a whole-person mask would cover more than the regions
    // asked for.
    if (component.kind == MaskKind::person && !PersonRegionSemantics::canonicalRegions(component.personRegions).empty())
        return {blank, SemanticReplayStatus::requestedPersonRegionMissingOrLowConfidence};
    const SemanticInstanceResolution instances = resolveInstances(component, in);
    if (instances.status != SemanticReplayStatus::resolved)
        return {blank, instances.status};
    // With everyone selected, the analysis's joint mask is used as it is and no union is built.
    // Objects take the union below even when all of them matched.
    if (component.kind == MaskKind::person
        && (component.selectsAllDetectedPeople || instances.instances.size() == in.instances.size()))
        return {in.allInstancesMask, SemanticReplayStatus::resolved};
    std::vector<Image> masks;
    for (const SemanticMaskInstance& instance : instances.instances)
        masks.push_back(instance.mask);
    if (std::optional<Image> united = unionMask(masks))
        return {*united, SemanticReplayStatus::resolved};
    // Reached when instances were matched but unionMask gave no image; the status is the same as
    // for a failed match.
    return {blank, SemanticReplayStatus::unmatchedOrAmbiguous};
}

}  // namespace brisane::SegmentationService
