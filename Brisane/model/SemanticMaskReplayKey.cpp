/*
 * Builds the comparison key of a semantic mask from its component and hashes it. The person
 * regions are made canonical first, and the result decides whether the person model version
 * belongs in the key.
 */
#include "Brisane/model/SemanticMaskReplayKey.h"

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

SemanticMaskReplayKey::SemanticMaskReplayKey(const MaskComponent& component)
    : kind(component.kind),
      anchors(component.semanticAnchors),
      selectsAllDetectedPeople(component.selectsAllDetectedPeople),
      objectGuidance(component.objectGuidance),
      version(component.semanticMaskVersion),
      personRegions(PersonRegionSemantics::canonicalRegions(component.personRegions))
{
    // Tests the canonical list, not the component's own; with no regions, a different person model
    // version leaves the key equal.
    if (!personRegions.empty())
        personModelVersion = component.personModelVersion;
}

}  // namespace brisane

std::size_t std::hash<brisane::SemanticMaskReplayKey>::operator()(
    const brisane::SemanticMaskReplayKey& key) const noexcept
{
    return brisane::hashValues(key.kind, key.anchors, key.selectsAllDetectedPeople, key.objectGuidance, key.version,
                               key.personRegions, key.personModelVersion);
}
