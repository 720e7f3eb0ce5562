#pragma once

// Replay of a stored people or object mask on a fresh analysis of the same frame. A component
// stores no bitmap: its provenance (`semanticMaskVersion`), the anchors of the chosen instances,
// whether every person was meant and the click that chose an object. Replay refuses rather than
// guesses; every refusal is a status beside an empty instance list or a blank mask of the
// analysis's size. Never throws; pure functions for any thread.

#include "Brisane/model/MaskComponent.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"

namespace brisane::SegmentationService {

// The fresh instances the component means, in the order of its anchors:
//   wrong kind, a missing or foreign version                 missingOrUnknownProvenance
//   no anchors; an object without exactly one click point    missingIdentityEvidence
//   the analysis found nothing                               noInstances
//   people meaning everyone                                  every instance, resolved
//   no safe one-to-one match (objects: among the instances   unmatchedOrAmbiguous
//   set under the stored click)
SemanticInstanceResolution resolveInstances(const MaskComponent& component, const SemanticInstanceAnalysis& in);

// The component's mask on the fresh analysis: the analysis's combined mask when every person is
// meant or matched, else the union of the matched instances; a people component asking for named
// regions gets a blank mask and requestedPersonRegionMissingOrLowConfidence (regions are made by
// the person region service).
SemanticMaskResolution resolve(const MaskComponent& component, const SemanticInstanceAnalysis& in);

}  // namespace brisane::SegmentationService
