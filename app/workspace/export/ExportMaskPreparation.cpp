// Preparing the detected masks of one frame's export before its render. What the preview's
// caches hold is taken while the export's analysis options are the preview's; what is still
// missing is computed on the segmentation lane from the preview's proxy or a copy of the scan of
// at most 2048 pixels, sharing the preview's scene analysis and person regions and handing the
// results back to it while the options still match. The preparation never fails: a mask it could
// not have is refused by exportComponentMasks.

#include <algorithm>
#include <memory>
#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/io/ImageTransforms.h"
#include "Brisane/model/ConversionStage.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportMaskPreparation.h"
#include "app/workspace/export/MaskExportPreparationCount.h"
#include "app/workspace/segmentation/DetectorImages.h"
#include "app/workspace/segmentation/SegmentationLane.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"
#include "app/workspace/segmentation/SharedSceneAnalysis.h"

namespace quessel {

namespace {

// The long side of the copy of the scan the detectors read when the frame has no proxy.
constexpr int exportDetectorMaxPixelSize = 2048;

// The preview's entry of a per-frame cache; empty when it has none.
template <typename Map>
typename Map::mapped_type entryOf(const Map& map, const brisane::Uuid& frame)
{
    const auto found = map.find(frame);
    return found == map.end() ? typename Map::mapped_type() : found->second;
}

void dropSceneFeedKeys(WorkspaceModel::SegmentationRequest& request)
{
    std::erase_if(request.keys, [](const EditorSegmentationKey& key) { return key.needsSceneFeed(); });
}

bool anyNeedsSceneFeed(const WorkspaceModel::SegmentationRequest& request)
{
    return std::ranges::any_of(request.keys, [](const EditorSegmentationKey& key) { return key.needsSceneFeed(); });
}

}  // namespace

// The frame's rotation as the scene analysis sees it. A frame removed from the queue while it
// exports keeps its export's own rotation: read as 0, a turned frame's sky and ground would be
// looked for in a sideways picture.
int exportMaskRotation(const WorkspaceModel& model, const brisane::NegativeConversionJob& job)
{
    return model.job(job.id()) ? model.displayRotationDegrees(job.id()) : orientedRotationDegrees(job.recipe);
}

Task<ExportMaskPreparation> WorkspaceModel::prepareExportMasks(brisane::NegativeConversionJob job,
                                                               brisane::Image sourceImage,
                                                               std::optional<brisane::NegativeAutoAnalysis> analysis,
                                                               std::optional<brisane::QSAnalysisOptions> analysisOptions)
{
    const brisane::Uuid frame = job.id();
    const brisane::NegativeConversionRecipe& recipe = job.recipe;
    // The preview's work counts only for the analysis the preview made; the preparation waits
    // four times, and the preview may re-analyse the frame meanwhile.
    const auto sharesPreviewAnalysis = [&] {
        const auto stored = state_->analysisKeys.find(frame);
        const std::optional<brisane::QSAnalysisOptions> previewOptions =
            stored == state_->analysisKeys.end() ? std::nullopt : std::optional(stored->second);
        return previewOptions == analysisOptions;
    };

    // 1. A rotation other than the one the scene analysis was fed drops its derived caches.
    int rotation = exportMaskRotation(*this, job);
    noteSceneAnalysisRotation(frame, rotation);

    // 2. What the preview holds.
    const bool reuse = sharesPreviewAnalysis();
    ExportMaskPreparation preparation;
    if (reuse) {
        preparation.cachedBitmaps = cachedComponentMasks(frame, recipe);
        preparation.cachedOutcomes = entryOf(state_->segmentationOutcomes, frame);
        preparation.cachedSemanticStatuses = cachedSemanticStatuses(frame, recipe);
        preparation.cachedCouldNotRun = entryOf(state_->segmentationCouldNotRun, frame);
        preparation.cachedSemanticCouldNotRun = cachedSemanticCouldNotRun(frame, recipe);
    }

    // 3. The work still missing. The scene is analysed only on a positive that can be made, and
    //    not again where the preview already failed to feed it.
    const brisane::ConversionStage stage = recipe.conversionStage;
    const brisane::FilmType filmType = effectiveFilmType(recipe, analysis ? &*analysis : nullptr);
    const bool positiveKnown = stage == brisane::ConversionStage::identity
                               || (analysis && filmType != brisane::FilmType::automatic);
    SegmentationRequest request = segmentationRequest(frame, recipe, reuse, true);
    if (!positiveKnown || (reuse && sceneFeedFailed(frame, rotation)))
        dropSceneFeedKeys(request);

    // 4. Nothing to compute.
    if (request.keys.empty() && request.semantic.empty())
        co_return preparation;

    // 5. Detector work in flight from here on.
    MaskExportPreparationCount counted(*this);

    // 6. The proxy: the preview's, else a small copy of the scan that is not kept.
    brisane::Image proxy;
    if (const auto stored = state_->proxySources.find(frame);
        stored != state_->proxySources.end() && !stored->second.isNull()) {
        proxy = stored->second;
    } else {
        auto scale = [source = std::move(sourceImage)] {  // on this worker, as the turn of the positive
            return brisane::downsample(source, exportDetectorMaxPixelSize);
        };
        const std::optional<brisane::Image> scaled = co_await onWorker(WorkerLane::interactive, std::move(scale));
        if (!scaled || scaled->isNull())
            co_return preparation;
        proxy = *scaled;
    }

    // 7. A negative whose film type is still unknown gives the detectors no positive.
    if (stage != brisane::ConversionStage::identity && filmType == brisane::FilmType::automatic)
        co_return preparation;

    // 8.–10. The scene key under the rotation as it is now, and the preview's analysis for it.
    rotation = exportMaskRotation(*this, job);
    const RVSceneAnalysisKey sceneKey = sceneAnalysisKeyFor(sceneSourceGeneration(frame), proxy, rotation);
    const bool needsScene = anyNeedsSceneFeed(request);
    const bool shares = reuse && sharesPreviewAnalysis();
    const SharedSceneAnalysisResult cachedScene = shares && needsScene ? cachedSceneAnalysis(frame, sceneKey) : nullptr;

    // 11. The positive the detectors read and the upright one the scene analysis reads.
    std::shared_ptr<SegmentationPort> port = environment_->segmentation;
    auto make = [port, proxy, stage, analysis, filmType, rotation, token = thisTask::cancellationToken()] {
        return makeDetectorImages(*port, proxy, stage, analysis, filmType, rotation, token);
    };
    const DetectorImages images = co_await onWorker(WorkerLane::interactive, std::move(make));
    if (thisTask::isCancelled())
        co_return preparation;  // the export ends as cancelled: no scene analysis is started for it

    // 12. The preview's scene analysis and person regions, joined only while still shared; a
    //     private scene analysis otherwise, never registered.
    std::shared_ptr<SharedSceneAnalysis> producer;
    SegmentationPassInputs pass;
    if (shares && sharesPreviewAnalysis()) {
        if (needsScene) {
            if (!images.upright)
                recordSceneFeedFailure(frame, rotation);
            else if (!cachedScene)
                producer = sceneAnalysisTask(frame, sceneKey, *images.upright, true);
        }
        pass.cachedPersonRegionAnalyses = entryOf(state_->personRegionAnalysisCache, frame);
    } else if (needsScene && !cachedScene && images.upright) {
        producer = sceneAnalysisTask(frame, sceneKey, *images.upright, false);
    }

    // 13. The run, on the lane the preview's segmentation uses.
    pass.keys = request.keys;
    pass.semantic = request.semantic;
    pass.personRegionRotationDegrees = request.personRegionRotationDegrees;
    pass.positive = images.positive ? *images.positive : proxy;
    pass.sceneProxy = images.upright;
    pass.positiveIsRawNegative = !images.positive;
    pass.sceneRotationDegrees = rotation;
    pass.cachedSceneAnalysis = cachedScene;
    if (needsScene)
        pass.sceneAnalysisKey = sceneKey;
    pass.sceneAnalysisProducer = producer;
    SegmentationResult result = co_await runOnSegmentationLane(port, std::move(pass));
    if (thisTask::isCancelled())
        co_return preparation;  // the lane skipped a cancelled export's pass: nothing to use or share

    // 14. Handed back to the preview, so that it does not repeat the work.
    if (shares && sharesPreviewAnalysis()) {
        publishSceneAnalysis(result, frame);
        publishSegmentationResult(result, frame);
    }

    // 15.
    preparation.pass = std::move(result);
    co_return preparation;
}

}  // namespace quessel
