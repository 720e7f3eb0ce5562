/*
 * Gives each replay status the fixed English sentence the user reads, through a direct switch that
 * keeps no state.
 */
#include "Brisane/segmentation/SemanticReplayStatus.h"

namespace brisane::SegmentationService {

std::string_view message(SemanticReplayStatus status)
{
    // There is no default case, so a compiler that checks enum switches can report an enumerator
    // added without a sentence.
    switch (status) {
    case SemanticReplayStatus::resolved: return "Resolved";
    case SemanticReplayStatus::noInstances: return "No matching instances were found";
    case SemanticReplayStatus::missingOrUnknownProvenance: return "The stored mask provenance is missing or unsupported";
    case SemanticReplayStatus::missingIdentityEvidence: return "The stored mask has no reusable identity evidence";
    case SemanticReplayStatus::unmatchedOrAmbiguous: return "The intended instance could not be matched safely";
    case SemanticReplayStatus::personRegionModelUnavailable: return "The People region model is unavailable";
    case SemanticReplayStatus::unsupportedPersonRegion:
        return "One or more stored People regions are not supported by this model";
    case SemanticReplayStatus::requestedPersonRegionMissingOrLowConfidence:
        return "The requested People regions were missing or could not be identified reliably";
    case SemanticReplayStatus::partiallyResolvedPersonRegions:
        return "Some requested People regions were missing or could not be identified reliably";
    }
    // Reached only by a value outside the enumerators, which yields an empty view; the other
    // returns view literals that live as long as the program.
    return {};
}

}  // namespace brisane::SegmentationService
