#pragma once

// The value types of people, object and scene masks: the chooser session, the keys and
// outcomes of segmentation, the caches of replayed and analysed masks, and the scene analysis.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "Brisane/model/MaskCombineMode.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/PersonRegion.h"
#include "Brisane/model/SemanticInstanceAnchor.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Point.h"
#include "Brisane/platform/Uuid.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "Brisane/segmentation/SemanticReplayStatus.h"
#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModel.h"

namespace brisane {
struct MaskComponent;
}

namespace quessel {

class SharedSceneAnalysis;

// One segmentation request: a mask kind with its class tokens. Keys with the same tokens in
// another order are different keys; `forComponent` makes them unique and sorted.
struct EditorSegmentationKey {
    brisane::MaskKind kind = brisane::MaskKind::subject;
    std::vector<std::string> tokens;

    // (Defined in segmentation/EditorSegmentationKey.cpp.)
    // The key whose bitmap a component shows: a background shares the subject's key; a scene
    // element carries its class tokens without repeats, sorted; every other kind has no tokens.
    static EditorSegmentationKey forComponent(const brisane::MaskComponent& component);
    // The bitmap is cut from the frame's scene analysis: sky, or a scene element whose tokens
    // are all in its class table and name at least one class.
    bool needsSceneFeed() const;

    friend bool operator==(const EditorSegmentationKey&, const EditorSegmentationKey&) = default;
    // By the kind's stored identifier, then the tokens, both in plain byte order.
    friend bool operator<(const EditorSegmentationKey& a, const EditorSegmentationKey& b);
};

}  // namespace quessel

// The kind's raw text, then the number of tokens, then each token.
template <>
struct std::hash<quessel::EditorSegmentationKey> {
    std::size_t operator()(const quessel::EditorSegmentationKey& key) const noexcept
    {
        return brisane::hashValues(toString(key.kind), key.tokens);
    }
};

namespace quessel {

// What segmenting one key gave: could not run (with the reason shown), found, found nothing,
// cleared.
struct EditorSegmentationOutcome {
    struct Unavailable {
        std::string message;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Present {
        friend bool operator==(const Present&, const Present&) = default;
    };
    struct Absent {
        friend bool operator==(const Absent&, const Absent&) = default;
    };
    struct Cleared {
        friend bool operator==(const Cleared&, const Cleared&) = default;
    };

    std::variant<Unavailable, Present, Absent, Cleared> value;

    static EditorSegmentationOutcome unavailable(std::string message) { return {Unavailable{std::move(message)}}; }
    static EditorSegmentationOutcome present() { return {Present{}}; }
    static EditorSegmentationOutcome absent() { return {Absent{}}; }
    static EditorSegmentationOutcome cleared() { return {Cleared{}}; }
    friend bool operator==(const EditorSegmentationOutcome&, const EditorSegmentationOutcome&) = default;
};

// The step of the people chooser.
enum class WorkspaceModel::PersonMaskChooserStep : std::uint8_t { people, regions };

// Why a mask detector could not run.
enum class WorkspaceModel::MaskDetectorFailure : std::uint8_t { detectorFailed, noPositive, regionParserFailed };

// What a people or object session does when it is confirmed.
struct WorkspaceModel::SemanticMaskEditIntent {
    struct AddComponent {
        brisane::Uuid layerID;
        brisane::MaskCombineMode mode = brisane::MaskCombineMode::add;
    };
    struct Update {
        brisane::Uuid layerID;
        brisane::Uuid componentID;
    };
    struct CreateLayer {};

    std::variant<AddComponent, Update, CreateLayer> value;
};

// The open people or object selection session. `id`, `jobID`, `kind`, `intent` and
// `priorSelectedLayerID` never change during the session.
struct WorkspaceModel::SemanticMaskEditingSession {
    brisane::Uuid id;
    brisane::Uuid jobID;
    brisane::MaskKind kind = brisane::MaskKind::person;
    SemanticMaskEditIntent intent;
    std::optional<brisane::Uuid> priorSelectedLayerID;
    std::optional<SemanticInstanceAnalysis> analysis;
    std::vector<brisane::Image> personHeadshots;  // a null image: no headshot
    std::set<int> selectedOffsets;
    bool personSelectionTouched = false;
    PersonMaskChooserStep personStep = PersonMaskChooserStep::people;
    std::set<brisane::PersonRegion> selectedPersonRegions;
    std::unordered_map<int, PersonRegionAnalysis> personRegionAnalyses;
    bool personRegionPreparationComplete = false;
    bool positiveIsRawNegative = false;
    std::optional<brisane::Point> guidancePoint;
    std::string message;
    bool messageIsError = false;
};

// One stored people or object mask to replay.
struct WorkspaceModel::SemanticSegmentationWork {
    brisane::Uuid componentID;
    brisane::SemanticMaskReplayKey key;
    friend bool operator==(const SemanticSegmentationWork&, const SemanticSegmentationWork&) = default;
};

// The work of one segmentation pass.
struct WorkspaceModel::SegmentationRequest {
    std::unordered_set<EditorSegmentationKey> keys;
    std::vector<SemanticSegmentationWork> semantic;
    int personRegionRotationDegrees = 0;
    friend bool operator==(const SegmentationRequest&, const SegmentationRequest&) = default;
};

// A replayed people or object mask of one component.
struct WorkspaceModel::SemanticMaskCacheEntry {
    brisane::SemanticMaskReplayKey key;
    std::optional<int> personRegionRotationDegrees;
    brisane::Image mask;
    SemanticReplayStatus status = SemanticReplayStatus::resolved;
    std::optional<MaskDetectorFailure> couldNotRun;
};

// The person-region analysis of one person.
struct WorkspaceModel::PersonRegionAnalysisKey {
    brisane::SemanticInstanceAnchor instanceAnchor;
    int rotationDegrees = 0;
    std::string modelVersion;
    friend bool operator==(const PersonRegionAnalysisKey&, const PersonRegionAnalysisKey&) = default;
};

// The source generation and rotation a scene analysis failed for.
struct WorkspaceModel::SceneFeedFailure {
    brisane::Uuid generation;
    int rotationDegrees = 0;
    friend bool operator==(const SceneFeedFailure&, const SceneFeedFailure&) = default;
};

// The running segmentation pass.
struct WorkspaceModel::SegmentationTaskRecord {
    brisane::Uuid jobID;
    SegmentationRequest request;
    Task<void> task;
};

// The running scene analysis: the task that runs it, and the result it shares with the
// segmentation passes that wait for it on the lane.
struct WorkspaceModel::SceneAnalysisTaskRecord {
    brisane::Uuid jobID;
    SceneAnalysisKey key;
    Task<SceneAnalysisResult> task;
    std::shared_ptr<SharedSceneAnalysis> producer;
};

// The last scene analysis of a frame.
struct WorkspaceModel::SceneAnalysisCacheEntry {
    SceneAnalysisKey key;
    SceneAnalysisResult result;
};

}  // namespace quessel

template <>
struct std::hash<quessel::WorkspaceModel::SemanticSegmentationWork> {
    std::size_t operator()(const quessel::WorkspaceModel::SemanticSegmentationWork& work) const noexcept
    {
        return brisane::hashValues(work.componentID, work.key);
    }
};

// The keys are a set: their hashes are added, whatever the order they are kept in.
template <>
struct std::hash<quessel::WorkspaceModel::SegmentationRequest> {
    std::size_t operator()(const quessel::WorkspaceModel::SegmentationRequest& request) const noexcept
    {
        std::size_t keys = 0;
        for (const auto& key : request.keys)
            keys += std::hash<quessel::EditorSegmentationKey>{}(key);
        return brisane::hashValues(keys, request.semantic, request.personRegionRotationDegrees);
    }
};

template <>
struct std::hash<quessel::WorkspaceModel::PersonRegionAnalysisKey> {
    std::size_t operator()(const quessel::WorkspaceModel::PersonRegionAnalysisKey& key) const noexcept
    {
        return brisane::hashValues(key.instanceAnchor, key.rotationDegrees, key.modelVersion);
    }
};
