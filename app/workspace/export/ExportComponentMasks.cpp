// Turning an export's mask preparation into the component bitmaps of its render, and the
// refusal of the first enabled layer with adjustments whose detected mask could not be had.

#include <string>
#include <string_view>

#include "Brisane/model/MaskKind.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "Brisane/segmentation/SemanticReplayStatus.h"
#include "app/platform/Tasks.h"
#include "app/scene/SceneModelContext.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/export/ExportMaskPreparation.h"
#include "app/workspace/segmentation/SegmentationResult.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {

namespace {

using Failure = WorkspaceModel::MaskDetectorFailure;

bool endsWith(std::string_view text, std::string_view ending)
{
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

std::string failureReason(Failure failure)
{
    switch (failure) {
    case Failure::detectorFailed:
        return "The detector could not run on this frame; exporting again will try once more.";
    case Failure::noPositive:
        return "The positive the mask detector reads could not be prepared for this frame; exporting again will "
               "try once more.";
    case Failure::regionParserFailed:
        return "The People region model could not analyze a selected person; exporting again will try once more.";
    }
    return {};
}

// The reason an unavailable outcome gives: the preview's own advice dropped, a model that failed
// to load told how to recover.
std::string unavailableReason(const std::string& message)
{
    if (endsWith(message, inactiveMaskSentence))
        return message.substr(0, message.size() - inactiveMaskSentence.size());
    if (endsWith(message, RVSceneAnalysis::detrNotLoadedMessage))
        return message + " Quit and reopen Quessel to try again.";
    return message;
}

std::string statusReason(SemanticReplayStatus status)
{
    return std::string(brisane::SegmentationService::message(status)) + ".";
}

// A stored people or object mask that cannot be used whatever the detector did: its provenance
// or the region model it needs is missing, or it asks for regions the model does not make (its
// bitmap would be empty, and the layer's adjustment silently dropped).
bool refusesBeforeDetectorFailure(SemanticReplayStatus status)
{
    return status == SemanticReplayStatus::missingOrUnknownProvenance
        || status == SemanticReplayStatus::personRegionModelUnavailable
        || status == SemanticReplayStatus::unsupportedPersonRegion;
}

// A replay that could not find the stored instance again: its bitmap is empty or a guess, and an
// export with it would silently drop the layer's adjustment. A detector that could not run says
// why more precisely, so its record is told first.
bool refusesAfterDetectorFailure(SemanticReplayStatus status)
{
    return status == SemanticReplayStatus::noInstances || status == SemanticReplayStatus::missingIdentityEvidence
        || status == SemanticReplayStatus::unmatchedOrAmbiguous;
}

// The working copies of the preparation with the pass merged in.
struct MergedMasks {
    std::map<brisane::Uuid, brisane::Image> bitmaps;
    std::map<brisane::Uuid, SemanticReplayStatus> statuses;
    std::unordered_map<EditorSegmentationKey, Failure> couldNotRun;
    std::map<brisane::Uuid, Failure> semanticCouldNotRun;
};

// A replayed people or object mask is used only when it was made for what the component holds
// now, under the recipe's rotation when the component has person regions.
bool replayFits(const SemanticSegmentationResult& replay, const brisane::MaskComponent& component, int rotation)
{
    if (!(replay.key == brisane::SemanticMaskReplayKey(component)))
        return false;
    if (hasPersonRegions(component))
        return replay.personRegionRotationDegrees == rotation;
    return !replay.personRegionRotationDegrees.has_value();
}

void mergePass(MergedMasks& merged, const SegmentationResult& pass, const brisane::NegativeConversionRecipe& recipe)
{
    // A scene analysis that was cancelled leaves the keys it fed unusable.
    const bool sceneCancelled = pass.sceneAnalysis
        && pass.sceneAnalysis->modelStatus.statusCase() == RVSceneModelStatus::Case::cancelled;
    const auto usable = [&](const EditorSegmentationKey& key) -> const brisane::Image* {
        const auto bitmap = pass.keys.find(key);
        if (bitmap == pass.keys.end())
            return nullptr;
        const auto outcome = pass.outcomes.find(key);
        if (outcome != pass.outcomes.end()
            && std::holds_alternative<EditorSegmentationOutcome::Unavailable>(outcome->second.value))
            return nullptr;
        if (sceneCancelled && key.needsSceneFeed())
            return nullptr;
        return &bitmap->second;
    };
    const int rotation = orientedRotationDegrees(recipe);
    for (const brisane::MaskLayer& layer : recipe.maskLayers)
        for (const brisane::MaskComponent& component : layer.components) {
            if (!brisane::needsSegmentation(component.kind))
                continue;
            if (isPeopleOrObject(component.kind)) {
                const auto replay = pass.semantic.find(component.id);
                if (replay == pass.semantic.end() || !replayFits(replay->second, component, rotation))
                    continue;
                merged.bitmaps[component.id] = replay->second.resolution.mask;
                merged.statuses[component.id] = replay->second.resolution.status;
                if (replay->second.couldNotRun)
                    merged.semanticCouldNotRun[component.id] = *replay->second.couldNotRun;
                else
                    merged.semanticCouldNotRun.erase(component.id);
                continue;
            }
            const EditorSegmentationKey key = EditorSegmentationKey::forComponent(component);
            const brisane::Image* bitmap = usable(key);
            if (!bitmap)
                continue;
            merged.bitmaps[component.id] = *bitmap;
            if (const auto failure = pass.couldNotRun.find(key); failure != pass.couldNotRun.end())
                merged.couldNotRun[key] = failure->second;
            else
                merged.couldNotRun.erase(key);
        }
}

// Why the component's mask cannot be exported; none when nothing speaks against it.
std::optional<std::string> refusalReason(const brisane::MaskComponent& component, const MergedMasks& merged,
                                         const ExportMaskPreparation& preparation)
{
    if (isPeopleOrObject(component.kind)) {
        const auto status = merged.statuses.find(component.id);
        if (status != merged.statuses.end() && refusesBeforeDetectorFailure(status->second))
            return statusReason(status->second);
        if (const auto failure = merged.semanticCouldNotRun.find(component.id);
            failure != merged.semanticCouldNotRun.end())
            return failureReason(failure->second);
        if (status != merged.statuses.end() && refusesAfterDetectorFailure(status->second))
            return statusReason(status->second);
        return std::nullopt;
    }
    const EditorSegmentationKey key = EditorSegmentationKey::forComponent(component);
    std::optional<EditorSegmentationOutcome> outcome;
    if (preparation.pass)
        if (const auto found = preparation.pass->outcomes.find(key); found != preparation.pass->outcomes.end())
            outcome = found->second;
    if (!outcome)
        if (const auto found = preparation.cachedOutcomes.find(key); found != preparation.cachedOutcomes.end())
            outcome = found->second;
    if (outcome)
        if (const auto* unavailable = std::get_if<EditorSegmentationOutcome::Unavailable>(&outcome->value))
            return unavailableReason(unavailable->message);
    if (const auto failure = merged.couldNotRun.find(key); failure != merged.couldNotRun.end())
        return failureReason(failure->second);
    return std::nullopt;
}

}  // namespace

ExportMaskRefusal::ExportMaskRefusal(std::string kind, std::string layerName, std::optional<std::string> reason)
    : std::runtime_error("Its " + kind + " mask (layer \"" + layerName
                         + "\") could not be prepared, so nothing was written."
                         + (reason && !reason->empty() ? " " + *reason : std::string()))
    , kind_(std::move(kind))
    , layerName_(std::move(layerName))
    , reason_(std::move(reason))
{
}

ExportMaskRefusal ExportMaskRefusal::maskNotPrepared(const std::string& kind, const std::string& layerName,
                                                     const std::optional<std::string>& reason)
{
    return ExportMaskRefusal(kind, layerName, reason);
}

std::map<brisane::Uuid, brisane::Image> WorkspaceModel::exportComponentMasks(
    const brisane::NegativeConversionRecipe& recipe, const ExportMaskPreparation& preparation) const
{
    MergedMasks merged{preparation.cachedBitmaps, preparation.cachedSemanticStatuses, preparation.cachedCouldNotRun,
                       preparation.cachedSemanticCouldNotRun};
    if (preparation.pass)
        mergePass(merged, *preparation.pass, recipe);

    // Only a layer that shows and changes something can stop an export.
    for (const brisane::MaskLayer& layer : recipe.maskLayers) {
        if (!layer.enabled || !layer.hasAdjustments())
            continue;
        for (const brisane::MaskComponent& component : layer.components) {
            if (!brisane::needsSegmentation(component.kind))
                continue;
            std::optional<std::string> reason = refusalReason(component, merged, preparation);
            if (!reason && merged.bitmaps.contains(component.id))
                continue;
            throw ExportMaskRefusal::maskNotPrepared(std::string(brisane::displayName(component.kind)), layer.name,
                                                     reason);
        }
    }
    return std::move(merged.bitmaps);
}

}  // namespace quessel
