// The people and object components of a segmentation pass, replayed against the pass's fresh
// detections: the stored anchors matched to instances, and for people asking for regions the
// person-region model run inside each matched person. Every work ends with an entry; a replay
// that could not be made carries the all-zero bitmap with a status (and a could-not-run record
// where the detector failed), so it never reads as an empty selection.

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "Brisane/segmentation/SemanticMaskReplay.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/segmentation/SegmentationPassState.h"

namespace quessel {

namespace {

using brisane::MaskKind;
using brisane::PersonRegion;
using brisane::PersonRegionSegmentationService;
using brisane::SegmentationService::SemanticMaskResolution;
using Failure = WorkspaceModel::MaskDetectorFailure;

// A status that describes the stored component, not the detection: it never carries a record.
bool isStoredDataStatus(SemanticReplayStatus status)
{
    switch (status) {
    case SemanticReplayStatus::missingOrUnknownProvenance:
    case SemanticReplayStatus::missingIdentityEvidence:
    case SemanticReplayStatus::personRegionModelUnavailable:
    case SemanticReplayStatus::unsupportedPersonRegion: return true;
    default: return false;
    }
}

brisane::MaskComponent replayComponent(const brisane::SemanticMaskReplayKey& key)
{
    brisane::MaskComponent component(key.kind);
    component.semanticAnchors = key.anchors;
    component.selectsAllDetectedPeople = key.selectsAllDetectedPeople;
    component.objectGuidance = key.objectGuidance;
    component.semanticMaskVersion = key.version;
    component.personRegions = key.personRegions;
    component.personModelVersion = key.personModelVersion;
    return component;
}

// How one work ended: its bitmap and status, and why the detector could not do its work.
struct Replay {
    SemanticMaskResolution resolution;
    std::optional<Failure> couldNotRun;
};

std::optional<Failure> noPositiveUnlessStoredData(bool positiveIsRawNegative, SemanticReplayStatus status)
{
    if (positiveIsRawNegative && !isStoredDataStatus(status))
        return Failure::noPositive;
    return std::nullopt;
}

std::optional<Failure> noPositiveWhen(bool positiveIsRawNegative)
{
    return positiveIsRawNegative ? std::optional(Failure::noPositive) : std::nullopt;
}

// The analysis of the work's kind was not run or threw.
Replay replayWithoutAnalysis(const brisane::SemanticMaskReplayKey& key, const brisane::Image& empty,
                             bool positiveIsRawNegative)
{
    if (!brisane::SemanticMaskSemantics::supports(key.kind, key.version))
        return {{empty, SemanticReplayStatus::missingOrUnknownProvenance}, std::nullopt};
    return {{empty, SemanticReplayStatus::noInstances},
            positiveIsRawNegative ? Failure::noPositive : Failure::detectorFailed};
}

// How the person-region model's error ends the work.
Replay replayAfterRegionModelError(std::exception_ptr error, const brisane::Image& empty, bool positiveIsRawNegative)
{
    constexpr SemanticReplayStatus lowConfidence = SemanticReplayStatus::requestedPersonRegionMissingOrLowConfidence;
    try {
        std::rethrow_exception(error);
    } catch (const PersonRegionSegmentationService::ServiceError& serviceError) {
        switch (serviceError.errorCase()) {
        case PersonRegionSegmentationService::ServiceError::Case::modelUnavailable:
            return {{empty, SemanticReplayStatus::personRegionModelUnavailable}, std::nullopt};
        case PersonRegionSegmentationService::ServiceError::Case::badInput:
            return {{empty, lowConfidence}, noPositiveWhen(positiveIsRawNegative)};
        default: break;
        }
    } catch (...) {
    }
    return {{empty, lowConfidence}, positiveIsRawNegative ? Failure::noPositive : Failure::regionParserFailed};
}

bool allSupported(const std::vector<PersonRegion>& regions)
{
    const auto& supported = brisane::PersonRegionSemantics::supportedRegions;
    return std::all_of(regions.begin(), regions.end(), [&](PersonRegion region) {
        return std::find(supported.begin(), supported.end(), region) != supported.end();
    });
}

// The matched people's region masks, from the pass's cache or the model (run at most once per
// person, rotation and model version); the first failure of the model ends the work.
Replay replayPersonRegions(SegmentationPassState& pass, const brisane::MaskComponent& component,
                           const SemanticInstanceAnalysis& people, const brisane::Image& empty)
{
    const bool rawNegative = pass.inputs.positiveIsRawNegative;
    const std::vector<PersonRegion> regions = brisane::PersonRegionSemantics::canonicalRegions(component.personRegions);
    if (component.personModelVersion != std::string(brisane::PersonRegionSemantics::modelVersion))
        return {{empty, SemanticReplayStatus::missingOrUnknownProvenance}, std::nullopt};
    if (!allSupported(regions))
        return {{empty, SemanticReplayStatus::unsupportedPersonRegion}, std::nullopt};

    const auto matched = brisane::SegmentationService::resolveInstances(component, people);
    if (matched.status != SemanticReplayStatus::resolved)
        return {{empty, matched.status}, noPositiveUnlessStoredData(rawNegative, matched.status)};

    std::vector<const PersonRegionServiceAnalysis*> analyses;
    for (const auto& instance : matched.instances) {
        const WorkspaceModel::PersonRegionAnalysisKey analysisKey{
            instance.anchor, pass.inputs.personRegionRotationDegrees,
            std::string(brisane::PersonRegionSemantics::modelVersion)};
        auto cached = pass.personRegionAnalyses.find(analysisKey);
        if (cached == pass.personRegionAnalyses.end()) {
            try {
                PersonRegionServiceAnalysis analysis = pass.port.personRegionAnalysis(
                    pass.inputs.positive, instance.mask, pass.inputs.personRegionRotationDegrees);
                pass.result.personRegionAnalyses[analysisKey] = analysis;
                cached = pass.personRegionAnalyses.emplace(analysisKey, std::move(analysis)).first;
            } catch (...) {
                return replayAfterRegionModelError(std::current_exception(), empty, rawNegative);
            }
        }
        analyses.push_back(&cached->second);
    }

    std::vector<brisane::Image> regionMasks;
    for (const PersonRegionServiceAnalysis* analysis : analyses)
        for (PersonRegion region : regions)
            if (auto mask = analysis->masks.find(region); mask != analysis->masks.end())
                regionMasks.push_back(mask->second);
    const std::size_t expected = analyses.size() * regions.size();
    std::optional<brisane::Image> together = brisane::SegmentationService::unionMask(regionMasks);
    if (!together)
        return {{empty, SemanticReplayStatus::requestedPersonRegionMissingOrLowConfidence},
                noPositiveWhen(rawNegative)};
    const SemanticReplayStatus status = regionMasks.size() == expected
                                            ? SemanticReplayStatus::resolved
                                            : SemanticReplayStatus::partiallyResolvedPersonRegions;
    return {{*together, status}, noPositiveWhen(rawNegative)};
}

}  // namespace

void replaySemanticWork(SegmentationPassState& pass, const WorkspaceModel::SemanticSegmentationWork& work)
{
    const brisane::SemanticMaskReplayKey& key = work.key;
    const bool rawNegative = pass.inputs.positiveIsRawNegative;
    const bool withRegions = !key.personRegions.empty();
    const std::optional<SemanticInstanceAnalysis>& analysis = key.kind == MaskKind::person ? pass.people
                                                                                          : pass.foreground;
    const bool wholeInstances = key.kind != MaskKind::person || !withRegions;
    brisane::Image empty;
    if (!analysis || !wholeInstances) {
        const std::optional<brisane::Image>& fallback = emptyMaskAtPositiveSize(pass);
        // A positive without pixels has no fallback bitmap: the work ends without an entry, so
        // the preview has no mask for it and an export refuses the layer.
        if (!fallback)
            return;
        empty = *fallback;
    }

    const brisane::MaskComponent component = replayComponent(key);
    Replay replay;
    if (!analysis) {
        replay = replayWithoutAnalysis(key, empty, rawNegative);
    } else if (wholeInstances) {
        SemanticMaskResolution resolution = brisane::SegmentationService::resolve(component, *analysis);
        const SemanticReplayStatus status = resolution.status;
        replay = {std::move(resolution), noPositiveUnlessStoredData(rawNegative, status)};
    } else {
        replay = replayPersonRegions(pass, component, *analysis, empty);
    }
    pass.result.semantic[work.componentID] = SemanticSegmentationResult{
        .key = key,
        .personRegionRotationDegrees =
            withRegions ? std::optional(pass.inputs.personRegionRotationDegrees) : std::nullopt,
        .resolution = std::move(replay.resolution),
        .couldNotRun = replay.couldNotRun,
    };
}

}  // namespace quessel
