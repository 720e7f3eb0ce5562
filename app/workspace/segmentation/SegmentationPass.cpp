#include "app/workspace/segmentation/SegmentationPass.h"

#include <algorithm>
#include <exception>

#include "Brisane/model/MaskKind.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/segmentation/SegmentationPassState.h"

namespace quessel {

namespace {

using brisane::MaskKind;

// Which instance analyses the pass runs, read from what its keys and works ask for.
struct DetectionPlan {
    bool subjectWanted = false;
    bool peopleWanted = false;
    bool objectsWanted = false;

    bool runsPeople() const { return peopleWanted; }
    bool runsForeground() const { return subjectWanted || objectsWanted; }
};

bool replaysWithSupportedVersion(const std::vector<WorkspaceModel::SemanticSegmentationWork>& works, MaskKind kind)
{
    return std::any_of(works.begin(), works.end(), [kind](const WorkspaceModel::SemanticSegmentationWork& work) {
        return work.key.kind == kind && brisane::SemanticMaskSemantics::supports(kind, work.key.version);
    });
}

DetectionPlan planDetections(const SegmentationPassInputs& inputs)
{
    return {
        .subjectWanted = inputs.keys.contains(EditorSegmentationKey{MaskKind::subject, {}}),
        .peopleWanted = replaysWithSupportedVersion(inputs.semantic, MaskKind::person),
        .objectsWanted = replaysWithSupportedVersion(inputs.semantic, MaskKind::object),
    };
}

// A detector that throws leaves its analysis absent; the works and keys that needed it say why.
template <typename Detect>
std::optional<SemanticInstanceAnalysis> analysisOrNone(Detect detect)
{
    try {
        return detect();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void runDetections(SegmentationPassState& pass)
{
    const DetectionPlan plan = planDetections(pass.inputs);
    const brisane::Image& positive = pass.inputs.positive;
    if (plan.runsPeople())
        pass.people = analysisOrNone([&] { return pass.port.personInstanceAnalysis(positive); });
    if (plan.runsForeground())
        pass.foreground =
            analysisOrNone([&] { return pass.port.foregroundInstanceAnalysis(positive, plan.objectsWanted); });
}

// All the foreground detector found, whether or not it was asked for the single instances; an
// all-zero mask of the positive's size when it failed, and nothing when even that cannot be made.
// A failed detector is recorded beside its all-zero mask, so that it does not read as a subject
// that is not there; detections read from the raw negative are recorded as such.
void writeSubjectKey(SegmentationPassState& pass, const EditorSegmentationKey& key)
{
    std::optional<brisane::Image> bitmap;
    if (pass.foreground)
        bitmap = pass.foreground->allInstancesMask;
    else
        bitmap = emptyMaskAtPositiveSize(pass);
    if (!bitmap) {
        pass.result.keys.erase(key);
        return;
    }
    pass.result.keys[key] = *bitmap;
    if (pass.inputs.positiveIsRawNegative)
        pass.result.couldNotRun[key] = WorkspaceModel::MaskDetectorFailure::noPositive;
    else if (!pass.foreground)
        pass.result.couldNotRun[key] = WorkspaceModel::MaskDetectorFailure::detectorFailed;
}

bool isSceneKind(MaskKind kind)
{
    return kind == MaskKind::sky || brisane::isSceneElement(kind);
}

// By the kind's stored identifier ("buildings" < "land" < "sky" < "subject" < …).
std::vector<EditorSegmentationKey> keysInHandlingOrder(const std::unordered_set<EditorSegmentationKey>& keys)
{
    std::vector<EditorSegmentationKey> ordered(keys.begin(), keys.end());
    std::sort(ordered.begin(), ordered.end());
    return ordered;
}

}  // namespace

const std::optional<brisane::Image>& emptyMaskAtPositiveSize(SegmentationPassState& pass)
{
    if (!pass.emptyMaskMade) {
        pass.emptyMask =
            brisane::SegmentationService::emptyMask(pass.inputs.positive.width(), pass.inputs.positive.height());
        pass.emptyMaskMade = true;
    }
    return pass.emptyMask;
}

SegmentationResult computeSegmentationResult(SegmentationPort& port, const SegmentationPassInputs& inputs)
{
    SegmentationPassState pass{.port = port,
                               .inputs = inputs,
                               .result = {},
                               .people = std::nullopt,
                               .foreground = std::nullopt,
                               .sceneAnalysis = inputs.cachedSceneAnalysis,
                               .producerWaitedFor = false,
                               .personRegionAnalyses = inputs.cachedPersonRegionAnalyses,
                               .emptyMaskMade = false,
                               .emptyMask = std::nullopt};
    runDetections(pass);
    for (const EditorSegmentationKey& key : keysInHandlingOrder(inputs.keys)) {
        if (key.kind == MaskKind::subject)
            writeSubjectKey(pass, key);
        else if (isSceneKind(key.kind))
            writeSceneKey(pass, key);
    }
    if (pass.sceneAnalysis && !pass.result.sceneAnalysis) {
        pass.result.sceneAnalysis = pass.sceneAnalysis;
        pass.result.sceneAnalysisKey = inputs.sceneAnalysisKey;
    }
    for (const WorkspaceModel::SemanticSegmentationWork& work : inputs.semantic)
        replaySemanticWork(pass, work);
    return std::move(pass.result);
}

}  // namespace quessel
