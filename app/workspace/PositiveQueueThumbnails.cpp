// Positive queue thumbnails: the active frame's published preview scaled down, and for every
// other frame a render of its recipe from a 256-pixel picture on the thumbnail engine. The
// render tasks form one chain (each waits for the task started before it), so they run one at
// a time in the order of the requests while a waiting frame costs a suspended task, not a
// thread. A result is stored only while the frame still has the recipe the task started with.

#include "Brisane/io/ImageTransforms.h"
#include "Brisane/io/InputSourceSelection.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/PositiveThumbnailValueTypes.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ThumbnailAnalysisStorePort.h"

namespace quessel {

namespace {

// PositiveThumbnailSources.cpp has its own constant of the same value for the pictures it scales,
// so a change here alone gives the active frame a different limit.
constexpr int positiveThumbnailMaxPixelSize = 256;

// The analysis kept for the frame in `analyses` when the options kept beside it match.
std::optional<brisane::NegativeAutoAnalysis> matchingAnalysis(const WorkspaceModel::AnalysesByFrame& analyses,
                                                              const WorkspaceModel::AnalysisOptionsByFrame& keys,
                                                              const brisane::Uuid& frame,
                                                              const brisane::QSAnalysisOptions& options)
{
    auto analysis = analyses.find(frame);
    auto key = keys.find(frame);
    // An analysis made under other options, such as another film type, counts as absent, and so
    // does one whose options were not kept. The caller then looks elsewhere or makes a new one.
    if (analysis == analyses.end() || key == keys.end() || !(key->second == options))
        return std::nullopt;
    return analysis->second;
}

// What a queue positive shows: the recipe without the work that needs the full picture (heal
// spots, mask layers, denoise and sharpen).
brisane::NegativeConversionRecipe positiveRenderRecipe(brisane::NegativeConversionRecipe recipe)
{
    // The parameter is a copy, so the request keeps its whole recipe for the later comparisons
    // with the job.
    recipe.spots.clear();
    recipe.maskLayers.clear();
    recipe.denoiseAmount = 0;
    recipe.sharpenAmount = 0;
    return recipe;
}

}  // namespace

// Takes one of two ways. A picture that is not null is scaled down directly, outside the render
// chain, so it waits for no other frame. A null picture asks for a render, which is started only
// for an inactive frame that has its queue thumbnail and no positive of its present recipe.
void WorkspaceModel::refreshPositiveThumbnail(const brisane::Uuid& frame, const brisane::Image& sourcePicture)
{
    if (isSettlingForTermination())
        return;
    const brisane::NegativeConversionJob* queued = job(frame);
    if (!queued)
        return;
    // Cancelling does not take the earlier task out of the chain: a render task started after it
    // still waits for it to end. Its entry in the map is replaced by the new task below.
    auto cancelEarlierTask = [&] {
        if (auto earlier = positiveThumbnailTasks().find(frame); earlier != positiveThumbnailTasks().end())
            earlier->second.cancel();
    };
    if (!sourcePicture.isNull()) {
        cancelEarlierTask();
        Task<void> task = tasks_->start(scaleActivePositiveThumbnail(frame, sourcePicture, queued->recipe));
        modifyPositiveThumbnailTasks([&](TasksByFrame& tasks) { tasks.insert_or_assign(frame, task); });
        return;
    }
    if (activeJobID() == frame)
        return;
    auto made = positiveThumbnailRecipes().find(frame);
    // The recipe record alone is not enough: if the picture is gone while its record remains, the
    // positive is rendered again.
    if (made != positiveThumbnailRecipes().end() && made->second == queued->recipe
        && positiveThumbnails().contains(frame))
        return;
    auto thumbnail = thumbnails().find(frame);
    if (thumbnail == thumbnails().end())
        return;  // its arrival asks again

    PositiveThumbnailRequest request;
    request.frame = frame;
    request.recipe = queued->recipe;
    request.queueThumbnail = thumbnail->second;
    request.options = makeAnalysisOptions(*queued, queued->recipe);
    request.fullResolutionAnalysis = matchingAnalysis(analyses(), analysisKeys(), frame, request.options);
    request.thumbnailAnalysis = matchingAnalysis(thumbnailAnalyses(), thumbnailAnalysisKeys(), frame, request.options);
    request.resolvedSource = brisane::qsSourceURL(*queued, queued->recipe.qsInputSource);
    // False for a RAW file and for a scan converted from another file; the task then has to find a
    // picture of that source first.
    request.fromQueueThumbnail = isSameNonRawSource(*queued, request.resolvedSource);

    // This is the tail of the chain, read before the new task replaces it below. With requests A,
    // B and C, B waits for A and C waits for B.
    OptionalTask predecessor = queueThumbnailDrainTask();
    cancelEarlierTask();
    Task<void> task = tasks_->start(renderPositiveThumbnail(std::move(predecessor), std::move(request)));
    modifyPositiveThumbnailTasks([&](TasksByFrame& tasks) { tasks.insert_or_assign(frame, task); });
    setQueueThumbnailDrainTask(task);
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's objects could dangle after the first wait.
Task<void> WorkspaceModel::scaleActivePositiveThumbnail(brisane::Uuid frame, brisane::Image preview,
                                                        brisane::NegativeConversionRecipe recipe)
{
    auto scale = [preview] { return brisane::downsampled(preview, positiveThumbnailMaxPixelSize); };
    std::optional<brisane::Image> picture;
    try {
        picture = co_await onWorker(WorkerLane::background, std::move(scale));
    } catch (const std::exception&) {
        co_return;
    }
    // Only the recipe decides: a newer request for the frame does not drop this one.
    if (!picture || picture->isNull() || !frameHasRecipe(frame, recipe))
        co_return;
    // The picture and the recipe it shows are stored with no wait between them, so a later request
    // can rely on the recipe to tell whether the picture is current.
    modifyPositiveThumbnails([&](ImagesByFrame& positives) { positives[frame] = *picture; });
    modifyPositiveThumbnailRecipes([&](RecipesByFrame& recipes) { recipes[frame] = recipe; });
}

bool WorkspaceModel::frameHasRecipe(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe) const
{
    // A frame that has left the queue gives false as well, so its late results are dropped by the
    // same test as those of an edited frame.
    const brisane::NegativeConversionJob* queued = job(frame);
    return queued && queued->recipe == recipe;
}

bool WorkspaceModel::positiveThumbnailRequestIsStale(const PositiveThumbnailRequest& request) const
{
    if (thisTask::isCancelled() || !frameHasRecipe(request.frame, request.recipe))
        return true;
    // A positive of this very recipe may have been stored while the task waited, for example by
    // scaling the preview when the frame was active. Rendering it again would gain nothing.
    auto made = positiveThumbnailRecipes().find(request.frame);
    return made != positiveThumbnailRecipes().end() && made->second == request.recipe;
}

// The two maps are written as a pair because matchingAnalysis judges an analysis by the options
// beside it. Updating only one could present an analysis as made under options it never had.
void WorkspaceModel::keepThumbnailAnalysis(const brisane::Uuid& frame, const brisane::NegativeAutoAnalysis& analysis,
                                           const brisane::QSAnalysisOptions& options)
{
    modifyThumbnailAnalyses([&](AnalysesByFrame& analyses) { analyses.insert_or_assign(frame, analysis); });
    modifyThumbnailAnalysisKeys([&](AnalysisOptionsByFrame& keys) { keys.insert_or_assign(frame, options); });
}

Task<void> WorkspaceModel::renderPositiveThumbnail(OptionalTask predecessor, PositiveThumbnailRequest request)
{
    if (predecessor) {
        try {
            co_await *predecessor;  // a cancelled one too has to end first
        } catch (...) {
            // how the task before ended is its own business
        }
        predecessor.reset();
    }
    // Tested after the wait, since the model may have changed in the meantime. If a frame is
    // edited three times while its tasks wait, the first two end here before anything is decoded.
    if (positiveThumbnailRequestIsStale(request))
        co_return;

    brisane::Image picture = request.queueThumbnail;
    // An analysis of the full-resolution picture is preferred to one kept for thumbnails.
    std::optional<brisane::NegativeAutoAnalysis> analysis =
        request.fullResolutionAnalysis ? request.fullResolutionAnalysis : request.thumbnailAnalysis;
    bool keepNewAnalysis = request.fromQueueThumbnail;
    if (!request.fromQueueThumbnail) {
        std::optional<ThumbnailAnalysisStorePort::Lookup> lookup;
        std::optional<brisane::NegativeAutoAnalysis> candidate = analysis;
        // The store is asked only when neither kept analysis matched. Otherwise the lookup stays
        // empty, which also prevents recording below.
        if (!candidate) {
            std::shared_ptr<ThumbnailAnalysisStorePort> store = queueThumbnailAnalysisStore();
            auto ask = [store, file = request.resolvedSource, options = request.options] {
                return store->lookup(file, options);
            };
            lookup = co_await onWorker(WorkerLane::background, std::move(ask));
            candidate = lookup->analysis;
        }
        // Ready supplies both picture and analysis, and Skipped ends the task. The two unavailable
        // outcomes go on with the queue thumbnail and no analysis, so the frame can still get a
        // positive.
        PositiveThumbnailSourceOutcome outcome = co_await resolvePositiveThumbnailSource(
            request.frame, request.resolvedSource, request.recipe, request.options, candidate);
        if (std::holds_alternative<PositiveThumbnailSourceOutcome::Skipped>(outcome.value))
            co_return;
        analysis.reset();  // a fallback analyses the queue thumbnail it renders, and keeps nothing
        if (auto* ready = std::get_if<PositiveThumbnailSourceOutcome::Ready>(&outcome.value)) {
            // When nothing was held and the analysis is not new, it came from the store. It is
            // then kept in the model too, so the next request under the same options needs no
            // lookup.
            const bool heldNone = !request.fullResolutionAnalysis && !request.thumbnailAnalysis;
            if (frameHasRecipe(request.frame, request.recipe)) {
                if (ready->analysisIsNew || heldNone)
                    keepThumbnailAnalysis(request.frame, ready->analysis, request.options);
                // Identity and generation are handed back as the lookup returned them before the
                // decode, not read again afterwards. A cancelled task may keep its analysis in the
                // model but does not record it in the store.
                if (ready->analysisIsNew && !thisTask::isCancelled() && lookup && lookup->identity)
                    queueThumbnailAnalysisStore()->recordAnalysis(request.resolvedSource, *lookup->identity,
                                                                  lookup->generation, request.options,
                                                                  ready->analysis);
            }
            picture = ready->picture;
            analysis = ready->analysis;
        }
        keepNewAnalysis = false;
    }
    // Finding the source can take a full decode and an analysis, so the request is tested again
    // before the engine is used.
    if (positiveThumbnailRequestIsStale(request))
        co_return;

    std::shared_ptr<EnginePort> engine = thumbnailEngine();
    if (!analysis) {
        auto analyse = [engine, picture, options = request.options](const brisane::CancellationToken& token) {
            return engine->qsAnalyzeNegative(picture, options, token);
        };
        try {
            analysis = co_await onWorkerWithToken(WorkerLane::background, std::move(analyse));
        } catch (const std::exception&) {
            co_return;
        }
        // Here the frame only has to be in the queue still; its recipe may have changed. The
        // analysis depends on the options it is filed under, so a turn of the frame, which leaves
        // them as they were, can still use it.
        if (keepNewAnalysis && job(request.frame))
            keepThumbnailAnalysis(request.frame, *analysis, request.options);
    }

    auto render = [engine, picture, recipe = positiveRenderRecipe(request.recipe),
                   analysis](const brisane::CancellationToken& token) {
        return engine->renderPreview(picture, recipe, analysis, {}, token);
    };
    brisane::Image positive;
    try {
        positive = co_await onWorkerWithToken(WorkerLane::background, std::move(render));
    } catch (const std::exception&) {
        co_return;
    }
    // Unlike the stale test above, a positive stored meanwhile for the same recipe does not stop
    // this one, which replaces it.
    if (positive.isNull() || thisTask::isCancelled() || !frameHasRecipe(request.frame, request.recipe))
        co_return;
    modifyPositiveThumbnails([&](ImagesByFrame& positives) { positives[request.frame] = positive; });
    // The whole recipe is recorded, not the reduced one that was rendered, because
    // refreshPositiveThumbnail compares it with the job's. With the reduced one, a frame with mask
    // layers would never match and would be rendered at every request.
    modifyPositiveThumbnailRecipes([&](RecipesByFrame& recipes) { recipes[request.frame] = request.recipe; });
}

}  // namespace quessel
