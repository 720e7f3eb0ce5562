#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane::SegmentationService {

// Why a stored people or object mask could or could not be made again on a fresh analysis.
// Stored and compared as its raw text (the case name); `message` is what the user reads, without
// a final full stop so that callers may append a sentence of their own. The replay of this
// service gives `resolved`, `noInstances`, `missingOrUnknownProvenance`,
// `missingIdentityEvidence`, `unmatchedOrAmbiguous` and
// `requestedPersonRegionMissingOrLowConfidence`; the People-region replay of the callers gives
// the other three.
enum class SemanticReplayStatus {
    resolved,
    noInstances,
    missingOrUnknownProvenance,
    missingIdentityEvidence,
    unmatchedOrAmbiguous,
    personRegionModelUnavailable,
    unsupportedPersonRegion,
    requestedPersonRegionMissingOrLowConfidence,
    partiallyResolvedPersonRegions,
};

constexpr std::string_view toString(SemanticReplayStatus status)
{
    switch (status) {
    case SemanticReplayStatus::resolved: return "resolved";
    case SemanticReplayStatus::noInstances: return "noInstances";
    case SemanticReplayStatus::missingOrUnknownProvenance: return "missingOrUnknownProvenance";
    case SemanticReplayStatus::missingIdentityEvidence: return "missingIdentityEvidence";
    case SemanticReplayStatus::unmatchedOrAmbiguous: return "unmatchedOrAmbiguous";
    case SemanticReplayStatus::personRegionModelUnavailable: return "personRegionModelUnavailable";
    case SemanticReplayStatus::unsupportedPersonRegion: return "unsupportedPersonRegion";
    case SemanticReplayStatus::requestedPersonRegionMissingOrLowConfidence:
        return "requestedPersonRegionMissingOrLowConfidence";
    case SemanticReplayStatus::partiallyResolvedPersonRegions: return "partiallyResolvedPersonRegions";
    }
    return {};
}

std::string_view message(SemanticReplayStatus status);

}  // namespace brisane::SegmentationService

namespace brisane {

template <>
struct RawValueCases<SegmentationService::SemanticReplayStatus> {
    using Status = SegmentationService::SemanticReplayStatus;
    static constexpr std::array all{Status::resolved,
                                    Status::noInstances,
                                    Status::missingOrUnknownProvenance,
                                    Status::missingIdentityEvidence,
                                    Status::unmatchedOrAmbiguous,
                                    Status::personRegionModelUnavailable,
                                    Status::unsupportedPersonRegion,
                                    Status::requestedPersonRegionMissingOrLowConfidence,
                                    Status::partiallyResolvedPersonRegions};
};

}  // namespace brisane

// Hashes the raw text, as the stored form is compared.
template <>
struct std::hash<brisane::SegmentationService::SemanticReplayStatus> {
    std::size_t operator()(brisane::SegmentationService::SemanticReplayStatus status) const noexcept
    {
        return std::hash<std::string_view>()(toString(status));
    }
};
