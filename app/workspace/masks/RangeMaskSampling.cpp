// Accepting a range-mask sample and its background task: what the sample is measured on (the
// decoded source or the full-resolution guide, an analysis that fits or a fresh one), the
// measurement, the checks that nothing changed meanwhile, and the report of the commit.

#include <algorithm>

#include "Brisane/analysis/RangeMaskPatchMeasurement.h"
#include "Brisane/analysis/RangeMaskRegionMeasurement.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/RangeMaskSampling.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/rendering/RangeMaskGuide.h"

namespace quessel {

namespace {

using Kind = RangeMaskSampleRequest::Kind;
using Session = WorkspaceModel::RangeMaskEditingSession;

// What a sample's result is checked against before it is committed.
struct SampleOrigin {
    // This copy is compared as a whole with the model's open session, so a reopened session with a
    // new generation no longer matches, even on the same component.
    Session session;
    RangeMaskSampleRequest request;
    std::string sourcePath;  // standardised
    brisane::NegativeConversionRecipe recipe;
    // These options serve three times: they drive a fresh analysis, they are compared with the
    // frame's options before the commit, and they are stored as the key of the analysis that is
    // kept.
    brisane::QSAnalysisOptions options;
};

// What one accepted sample was started with; nothing of it changes while the task runs.
struct SamplingRun {
    SampleOrigin origin;
    std::filesystem::path sourceURL;
    std::optional<brisane::Image> source;  // the frame's decoded source of that same file
    // A copy of the cache entry, so the task goes on with the same guide even if the model
    // replaces its own.
    std::optional<WorkspaceModel::RangeMaskGuideCache> guide;
    std::optional<brisane::NegativeAutoAnalysis> analysis;  // the frame's, when made under the options
};

const char* const filmTypeUncertainMessage =
    "Film type is uncertain. Set Film type to Black & White or Color Negative in the CONVERSION section.";

bool isColour(const Session& session)
{
    return session.kind == brisane::MaskKind::colorRange;
}

std::string progressMessage(Kind kind, bool colour)
{
    switch (kind) {
    case Kind::point: return colour ? "Measuring color…" : "Measuring luminance…";
    case Kind::region: return colour ? "Reading those colors…" : "Reading those tones…";
    case Kind::movedRegion: return "Reading the moved rectangle…";
    }
    return {};
}

std::string staleMessage(Kind kind)
{
    switch (kind) {
    case Kind::point: return "The image changed. Pick it again.";
    case Kind::region: return "The image changed. Draw the box again.";
    case Kind::movedRegion: return "The edit changed while reading that box. Try again.";
    }
    return {};
}

// The tool, the session and the frame a sample was started for are still there.
bool stillCurrent(const WorkspaceModel& model, const Session& session)
{
    // Both sides of the session comparison may differ by presence too: once the session is closed,
    // the model's empty optional never equals the stored session.
    return model.activeTool() == WorkspaceModel::Tool::mask && model.rangeMaskEditing() == session
        && model.activeJobID() == session.jobID;
}

std::string failureMessage(Kind kind, const std::exception& error)
{
    // Both box kinds get their wording from rangeMeasureMessage; only a click looks for the film
    // type case here and otherwise shows the error's own text.
    if (kind != Kind::point)
        return rangeMeasureMessage(error);
    if (const auto* engine = dynamic_cast<const brisane::EngineError*>(&error);
        engine && engine->errorCase() == brisane::EngineError::Case::filmTypeAnalysisRequired)
        return filmTypeUncertainMessage;
    return error.what();
}

// The frame still converts from what was measured: the same recipe once both are made pipeline
// recipes (the stamped analysis members aside), the same analysis options and the same file.
bool frameUnchanged(const brisane::NegativeConversionJob& frame, const SampleOrigin& origin)
{
    // The file path is worked out again from the frame as it is now, so choosing another input
    // source while the task ran counts as a change just as an edited recipe does.
    return makePipelineRecipe(frame.recipe) == makePipelineRecipe(origin.recipe)
        && makeAnalysisOptions(frame, frame.recipe) == origin.options
        && standardizedPath(brisane::qsSourceURL(frame, frame.recipe.qsInputSource)) == origin.sourcePath;
}

struct SampleReport {
    std::string committed;
    std::string refused;
};

SampleReport reportTexts(Kind kind, bool colour)
{
    switch (kind) {
    case Kind::point:
        return {colour ? "Color sample added." : "Luminance range seeded.", "That sample could not be added. Try again."};
    case Kind::region:
        return {colour ? "Color rectangle added." : "Tone rectangle added.",
                "That rectangle could not be added. Try again."};
    case Kind::movedRegion: return {"Rectangle moved.", "That rectangle could not be moved. Try again."};
    }
    return {};
}

// Checks a measured sample against the model as it is now, commits it and reports the outcome.
void commitMeasuredSample(WorkspaceModel& model, const SampleOrigin& origin,
                          const std::optional<brisane::RangeMaskPatchMeasurement>& patch,
                          const std::optional<brisane::RangeMaskRegionMeasurement>& region,
                          const std::optional<brisane::NegativeAutoAnalysis>& analysis)
{
    const Session& session = origin.session;
    // Nothing is reported here, because the message line may by now belong to another session or
    // tool.
    if (!stillCurrent(model, session))
        return;
    // The position is looked up afresh from the job id; an index taken when the sample was
    // accepted could point at another frame if the list changed during the waits.
    const std::optional<std::size_t> index = model.jobIndex(session.jobID);
    if (!index)
        return;
    const Kind kind = origin.request.kind;
    if (!frameUnchanged(model.jobs()[*index], origin)) {
        model.setRangeMaskMessage(staleMessage(kind));
        model.setRangeMaskMessageIsError(true);
        return;
    }
    // The caller fills `patch` for a point and `region` for both box kinds, which is what makes
    // the dereferences below valid. The moved box also needs its contribution id, which
    // RangeMaskSampleRequest::movedRegion sets.
    bool committed = false;
    if (kind == Kind::point)
        committed = commitRangeMaskPointSample(model, *patch, session, *index);
    else if (kind == Kind::region)
        committed = commitRangeMaskRegionSample(model, *region, session, *index);
    else
        committed = commitMovedRangeMaskRegion(model, *region, session, *origin.request.contributionID, *index);
    const SampleReport texts = reportTexts(kind, isColour(session));
    if (!committed) {
        // A commit that refuses may already have set a more precise error. The flag was cleared
        // when the sample was accepted, so if it is set now that message stays, and the general
        // text appears only when there is none.
        if (!model.rangeMaskMessageIsError()) {
            model.setRangeMaskMessage(texts.refused);
            model.setRangeMaskMessageIsError(true);
        }
        return;
    }
    // Only a click has a source point to mark; a box leaves the marker as it was.
    if (kind == Kind::point)
        model.setRangeMaskMarkerSourcePoint(origin.request.point);
    model.setRangeMaskMessage(texts.committed);
    model.setRangeMaskMessageIsError(false);
    // The analysis is kept only after a successful commit, so a refused sample does not alter the
    // frame's stored analysis. For the identity stage it is empty and this block is skipped.
    // Result and options key are written together, since startRangeMaskSampling reuses an analysis
    // only when its key equals the current options.
    if (analysis) {
        const brisane::Uuid frame = session.jobID;
        model.modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) { analyses[frame] = *analysis; });
        model.refreshClippedChannelNotice();
        model.modifyAnalysisKeys(
            [&](WorkspaceModel::AnalysisOptionsByFrame& keys) { keys[frame] = origin.options; });
        model.stampRecipeWithAnalysis(frame, origin.options, *analysis);
    }
    model.requestRender(false);
    model.refreshMaskOverlay();
    model.scheduleWorkspaceSave();
}

// The task of one accepted sample. Nothing is decoded, analysed or measured on the main thread;
// every check and write happens back on it after the last wait.
Task<void> runRangeMaskSampling(WorkspaceModel& model, std::shared_ptr<const SamplingRun> run)
{
    // Raised before the first wait and lowered once at the end. Failures of the measuring steps
    // are caught in between, so they reach the matching decrement as well.
    model.setAnalysesInFlight(model.analysesInFlight() + 1);
    const SampleOrigin& origin = run->origin;
    const Kind kind = origin.request.kind;
    std::optional<brisane::RangeMaskPatchMeasurement> patch;
    std::optional<brisane::RangeMaskRegionMeasurement> region;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    try {
        const std::shared_ptr<EnginePort> engine = model.engine();
        const bool identity = origin.recipe.conversionStage == brisane::ConversionStage::identity;
        // This test also guards the later dereference of the guide: it is true only when there is
        // a guide and the guide carries an analysis.
        const bool guideAnalysis = run->guide && run->guide->analysis;
        // The decoded source is needed unless the guide stands in for it and for its analysis.
        brisane::Image source;
        // Decoding is the last resort. With a guide and the identity stage it is skipped; with a
        // guide but no analysis in either the guide or the run, a negative is still decoded,
        // because the analysis below has to read the decoded source.
        if (run->source) {
            source = *run->source;
        } else if (!run->guide || (!identity && !guideAnalysis && !run->analysis)) {
            // The loader and the path are captured by value, so the worker does not touch the
            // model.
            auto decode = [loader = model.environment().imageLoader, url = run->sourceURL](
                              const brisane::CancellationToken& token) {
                return loader->loadFullResolution(url, brisane::DecodePriority::fullResolution, token);
            };
            source = co_await onWorkerWithToken(WorkerLane::interactive, std::move(decode));
        }
        if (!identity) {
            // The guide's own analysis goes before the frame's stored one, so that the guide's
            // pixels and the analysis used to measure them belong together. A fresh analysis is
            // made only when both are missing.
            if (guideAnalysis) {
                analysis = run->guide->analysis;
            } else if (run->analysis) {
                analysis = run->analysis;
            } else {
                auto analyze = [engine, source, options = origin.options](const brisane::CancellationToken& token) {
                    return engine->qsAnalyzeNegative(source, options, token);
                };
                analysis = co_await onWorkerWithToken(WorkerLane::interactive, std::move(analyze));
            }
        }
        // A working copy, because the recipe in `origin` must stay as it was for the comparison
        // made before the commit.
        brisane::NegativeConversionRecipe recipe = origin.recipe;
        if (run->guide) {
            // This swap has to follow the analysis step: a fresh analysis reads the decoded
            // source, while the measurement reads the guide. The spots are taken from the guide's
            // recipe along with its image, so that the two match.
            source = run->guide->source;
            recipe.spots = run->guide->pipelineRecipe.spots;
        }
        // The request kind decides which of the two results is filled; the other stays empty, and
        // commitMeasuredSample relies on that.
        if (kind == Kind::point) {
            auto measure = [engine, source, recipe, analysis, point = origin.request.point](
                               const brisane::CancellationToken& token) {
                return engine->measureRangeMaskPatch(source, recipe, analysis, point, token);
            };
            patch = co_await onWorkerWithToken(WorkerLane::interactive, std::move(measure));
        } else {
            auto measure = [engine, source, recipe, analysis, rect = origin.request.rect](
                               const brisane::CancellationToken& token) {
                return engine->measureRangeMaskRegion(source, recipe, analysis, rect, token);
            };
            region = co_await onWorkerWithToken(WorkerLane::interactive, std::move(measure));
        }
    } catch (const brisane::CancellationError&) {
    } catch (const std::exception& error) {
        // A message is written only while this session is still the open one. Cancellation goes to
        // the handler above and leaves no message.
        if (stillCurrent(model, origin.session)) {
            model.setRangeMaskMessage(failureMessage(kind, error));
            model.setRangeMaskMessageIsError(true);
        }
    }
    // After a failure or a cancellation both results are empty, so the commit is passed over and
    // only the closing steps below run.
    if (patch || region)
        commitMeasuredSample(model, origin, patch, region, analysis);
    // Reached after success, failure and cancellation alike. Without it the session would keep
    // answering that the last sample is still being read.
    finishRangeMaskSampling(model, origin.session);
    model.setAnalysesInFlight(model.analysesInFlight() - 1);
}

}  // namespace

void sampleRangeMaskPoint(WorkspaceModel& model, double x, double y)
{
    const std::optional<WorkspaceModel::DisplayGeometry> geometry = model.activeDisplayGeometry();
    if (!geometry)
        return;
    // The click is turned into source coordinates at once, so a later change of crop or rotation
    // does not shift the point that is measured.
    startRangeMaskSampling(model, RangeMaskSampleRequest::atPoint(geometry->sourcePoint(brisane::Point{x, y})));
}

void moveRangeMaskRectangle(WorkspaceModel& model, const brisane::Uuid& contribution, const brisane::Rect& grabbed,
                            brisane::Point start, brisane::Point end)
{
    const std::optional<Session>& session = model.rangeMaskEditing();
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (model.activeTool() != WorkspaceModel::Tool::mask || !session || !active || active->id() != session->jobID)
        return;
    const std::optional<brisane::MaskComponent> component = rangeMaskSessionComponent(model);
    const std::optional<WorkspaceModel::DisplayGeometry> geometry = model.activeDisplayGeometry();
    if (!component || !geometry)
        return;
    const brisane::Point from = geometry->sourcePoint(start);
    const brisane::Point to = geometry->sourcePoint(end);
    // The rectangle is read from the component as it is now, not taken from the caller, since an
    // undo or another edit may have removed or moved it during the drag.
    const std::optional<brisane::MaskRangeSourceRectangle> stored = rangeContributionRectangle(contribution, *component);
    if (!stored) {
        model.setRangeMaskMessage(std::string("That rectangle is gone. Nothing to move."));
        model.setRangeMaskMessageIsError(true);
        return;
    }
    const brisane::Rect rect{stored->x, stored->y, stored->width, stored->height};
    // The comparison is exact: the drag distance only makes sense from the place where the box was
    // grabbed, so a box that differs at all is refused rather than moved from a wrong start.
    if (rect != grabbed) {
        model.setRangeMaskMessage(std::string("That rectangle moved. Grab it again."));
        model.setRangeMaskMessageIsError(true);
        return;
    }
    // The shift is limited so that the box keeps its size and stops at the edge. A box at x 0.7
    // with width 0.2 ends at 0.9; dragged right by 0.4 it moves only 0.1 and ends at 1, and
    // dragged left by 0.9 it moves 0.7 and starts at 0.
    const double dx = std::min(std::max(to.x - from.x, -rect.minX()), 1 - rect.maxX());
    const double dy = std::min(std::max(to.y - from.y, -rect.minY()), 1 - rect.maxY());
    startRangeMaskSampling(model, RangeMaskSampleRequest::movedRegion(
                                      brisane::Rect{rect.x + dx, rect.y + dy, rect.width, rect.height}, contribution));
}

void startRangeMaskSampling(WorkspaceModel& model, const RangeMaskSampleRequest& request)
{
    if (model.isSettlingForTermination() || model.activeTool() != WorkspaceModel::Tool::mask || !model.rangeMaskEditing())
        return;
    // A copy, because the task outlives this call and the model's session may be replaced
    // meanwhile.
    const Session session = *model.rangeMaskEditing();
    const std::optional<std::size_t> index = model.jobIndex(session.jobID);
    if (!index || model.activeJobID() != session.jobID)
        return;
    // The generation, not just the presence of a running sample, is compared: a task left over
    // from an earlier session does not block a new one. The message is a notice, so the error flag
    // stays off.
    if (model.rangeMaskSamplingGeneration() == session.generation) {
        model.setRangeMaskMessage(std::string("Still reading the last sample, one moment."));
        model.setRangeMaskMessageIsError(false);
        return;
    }
    // Both box kinds are refused before any decoding when the target component has an unreadable
    // version. A click is not stopped by this test.
    if (request.kind != Kind::point && rangeMaskTargetUnreadable(model, session, *index)) {
        model.setRangeMaskMessage(std::string("This range needs a newer version of the app."));
        model.setRangeMaskMessageIsError(true);
        return;
    }
    const brisane::NegativeConversionJob& frame = model.jobs()[*index];
    auto run = std::make_shared<SamplingRun>();
    SampleOrigin& origin = run->origin;
    origin.session = session;
    origin.request = request;
    run->sourceURL = brisane::qsSourceURL(frame, frame.recipe.qsInputSource);
    origin.sourcePath = standardizedPath(run->sourceURL);
    origin.recipe = frame.recipe;
    origin.options = makeAnalysisOptions(frame, frame.recipe);
    const brisane::Uuid id = frame.id();
    // A preview is reused only if it was decoded from the very file this sample reads. After a
    // change of input source the stored preview can still be the old file's, and the task then
    // decodes anew.
    if (auto url = model.sourcePreviewURLs().find(id);
        url != model.sourcePreviewURLs().end() && standardizedPath(url->second) == origin.sourcePath)
        if (auto decoded = model.sourcePreviews().find(id); decoded != model.sourcePreviews().end())
            run->source = decoded->second;
    // The stored analysis fits only when it was made under the same options as the current recipe
    // asks for; otherwise the run starts without one.
    if (auto key = model.analysisKeys().find(id); key != model.analysisKeys().end() && key->second == origin.options)
        if (auto analysis = model.analyses().find(id); analysis != model.analyses().end())
            run->analysis = analysis->second;
    const std::optional<WorkspaceModel::RangeMaskGuideCache>& guide = model.rangeMaskFullGuideCache();
    // The cached guide must be of this frame and have the key of the current recipe, or its pixels
    // could show an earlier state of the edit.
    if (guide && guide->jobID == id && guide->key == rangeGuideKey(frame.recipe))
        run->guide = guide;
    // Here the recipe cannot be measured from the plain decoded source, so the sample is turned
    // away instead of queued. A render is requested along with the message that asks the user to
    // wait for the preview.
    if (!run->guide && rangesNeedTheGuide(frame.recipe)) {
        model.setRangeMaskMessage(std::string("Wait for the full-resolution preview to finish, then sample again."));
        model.setRangeMaskMessageIsError(true);
        model.requestRender(false);
        return;
    }
    // Set before the task starts, so that a second request is turned away from now on and the
    // task's closing step finds the generation it has to clear.
    model.setRangeMaskSamplingGeneration(session.generation);
    model.setRangeMaskMessage(progressMessage(request.kind, isColour(session)));
    model.setRangeMaskMessageIsError(false);
    (void)model.tasks().start(runRangeMaskSampling(model, std::move(run)));
}

void finishRangeMaskSampling(WorkspaceModel& model, const Session& session)
{
    // The guard matters when an old task ends late: by then a newer session may have its own
    // sample running, and clearing without the comparison would let a second one start beside it.
    if (model.rangeMaskSamplingGeneration() == session.generation)
        model.setRangeMaskSamplingGeneration(std::nullopt);
}

}  // namespace quessel
