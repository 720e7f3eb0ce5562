// Sampling the film base on the negative: the box the user dragged over clear film is measured
// on the frame's full-resolution source, the negative is analysed again with that measurement
// as its film base, and the sample is written into the frame's recipe as its manual film base,
// one undo step of its own. Every wait is followed by a fresh look at the model: a frame that
// stopped being active, left the queue or now decodes another file drops the result quietly;
// changed analysis inputs drop it with a message. Several samplings may run at once; only the
// newest one of a frame commits, and the tool reads as measuring until the last one has ended.

#include <algorithm>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/CGRectCodable.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"

namespace quessel {

// What one sampling was started with.
struct WorkspaceModel::FilmBaseSamplingRequest {
    brisane::Uuid frame;
    brisane::Uuid token;  // this sampling; only the frame's newest one commits
    std::string sourcePath;  // standardised: the file the frame decoded at the start
    std::filesystem::path sourceURL;
    brisane::Rect rect;  // clipped to the unit square
    std::optional<brisane::Image> cachedSource;  // the frame's decoded source of that same file
};

namespace {

const char* const rectangleTooSmallMessage = "Drag over a larger patch of clear, unexposed film.";
const char* const analysisChangedMessage =
    "Conversion analysis changed while the film base was measured. Pick it again.";
const char* const waitingTitle = "Change dropped: this frame is waiting for the film base";
const char* const waitingDetail =
    "Work started on this frame finished while a film base was being applied to it, so its result was not "
    "written. Edits to this frame resume when the film base reaches it.";
const char* const uncertainMessage =
    "The film-base and image evidence remain uncertain, so this frame converts as Black & White. If it is color, "
    "choose Color Negative under Film type.";
const char* const colorAcceptedMessage =
    "Manual film base accepted. Automatic density retained; color correction safety-limited.";
const char* const blackAndWhiteAcceptedMessage =
    "Manual film base accepted. Base/fog correction is auto-anchored and safety-limited.";

// The box clipped to the image; none when nothing of positive area is left.
std::optional<brisane::Rect> clippedToImage(const brisane::Rect& rect)
{
    const brisane::Rect clipped = rect.standardized().intersection(brisane::Rect{0, 0, 1, 1});
    if (clipped.isNull() || !(clipped.width > 0) || !(clipped.height > 0))
        return std::nullopt;
    return clipped;
}

}  // namespace

void WorkspaceModel::sampleFilmBase(brisane::Rect rect)
{
    if (filmBaseBusyReason() || state_->isSettlingForTermination)
        return;
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return;
    const std::optional<brisane::Rect> clipped = clippedToImage(rect);
    if (!clipped) {
        setFilmBaseSampleMessage(rectangleTooSmallMessage);
        setFilmBaseSampleMessageIsError(true);
        return;
    }
    auto request = std::make_shared<FilmBaseSamplingRequest>();
    request->frame = active->id();
    request->token = brisane::Uuid::random();
    request->sourceURL = brisane::qsSourceURL(*active, active->recipe.qsInputSource);
    request->sourcePath = standardizedPath(request->sourceURL);
    request->rect = *clipped;
    auto decodedURL = state_->sourcePreviewURLs.find(request->frame);
    if (decodedURL != state_->sourcePreviewURLs.end() && standardizedPath(decodedURL->second) == request->sourcePath)
        if (auto decoded = state_->sourcePreviews.find(request->frame); decoded != state_->sourcePreviews.end())
            request->cachedSource = decoded->second;

    setFilmBaseSampling(true);
    setFilmBaseSampleMessage(std::nullopt);
    setFilmBaseSampleMessageIsError(false);
    setFilmBaseSamplingsRunning(state_->filmBaseSamplingsRunning + 1);
    modifyNewestFilmBaseSamplingByFrame([&](GenerationsByFrame& newest) { newest[request->frame] = request->token; });
    (void)tasks_->start(runFilmBaseSampling(std::move(request)));
}

Task<void> WorkspaceModel::runFilmBaseSampling(std::shared_ptr<const FilmBaseSamplingRequest> request)
{
    setAnalysesInFlight(state_->analysesInFlight + 1);
    try {
        brisane::Image source;
        if (request->cachedSource) {
            source = *request->cachedSource;
        } else {
            auto decode = [loader = environment_->imageLoader, url = request->sourceURL](const brisane::CancellationToken& token) {
                return loader->loadFullResolution(url, brisane::DecodePriority::fullResolution, token);
            };
            source = co_await onWorkerWithToken(WorkerLane::interactive, std::move(decode));
        }
        auto measure = [engine = state_->engine, source, rect = request->rect](const brisane::CancellationToken& token) {
            return engine->qsFilmBaseSample(source, brisane::CGRectCodable(rect), token);
        };
        const brisane::FilmBaseSample sample = co_await onWorkerWithToken(WorkerLane::interactive, std::move(measure));
        if (!filmBaseSamplingStillCurrent(*request))
            throw brisane::CancellationError();  // ends quietly

        brisane::NegativeConversionRecipe trial = job(request->frame)->recipe;
        trial.filmBaseSample = sample;
        const brisane::QSAnalysisOptions options = makeAnalysisOptions(*job(request->frame), trial);
        auto analyze = [engine = state_->engine, source, options](const brisane::CancellationToken& token) {
            return engine->qsAnalyzeNegative(source, options, token);
        };
        const brisane::NegativeAutoAnalysis analysis = co_await onWorkerWithToken(WorkerLane::interactive, std::move(analyze));
        if (!filmBaseSamplingStillCurrent(*request))
            throw brisane::CancellationError();

        brisane::NegativeConversionRecipe committed = job(request->frame)->recipe;
        committed.filmBaseSample = sample;
        if (makeAnalysisOptions(*job(request->frame), committed) != options) {
            setFilmBaseSampleMessage(analysisChangedMessage);
            setFilmBaseSampleMessageIsError(true);
        } else {
            // A pick is one undo step of its own: it merges with no neighbouring slider edit.
            setLastRecipeEditDate(std::nullopt);
            if (!updateActiveRecipe(committed, true)) {
                setFilmBaseSampleMessage(waitingTitle);
                setFilmBaseSampleMessageIsError(true);
                postFilmBaseAwaitingNotice(waitingTitle, waitingDetail);
            } else {
                setLastRecipeEditDate(std::nullopt);
                const brisane::Uuid frame = request->frame;
                if (state_->appliedFilmBaseByJobID.contains(frame))
                    modifyAppliedFilmBaseByJobID([&](AppliedFilmBasesByFrame& marks) { marks.erase(frame); });
                refreshAppliedFilmBaseNames();
                modifyAnalyses([&](AnalysesByFrame& analyses) { analyses[frame] = analysis; });
                refreshClippedChannelNotice();
                modifyAnalysisKeys([&](AnalysisOptionsByFrame& keys) { keys[frame] = options; });
                stampRecipeWithAnalysis(frame, options, analysis);
                confirmFilmBaseSample(job(frame)->recipe, analysis);
            }
        }
    } catch (const brisane::CancellationError&) {
    } catch (const std::exception& error) {
        // Shown only on the frame it was measured for, and not over a newer pick's outcome.
        auto newest = state_->newestFilmBaseSamplingByFrame.find(request->frame);
        if (state_->activeJobID == request->frame && newest != state_->newestFilmBaseSamplingByFrame.end()
            && newest->second == request->token) {
            setFilmBaseSampleMessage(std::string(error.what()));
            setFilmBaseSampleMessageIsError(true);
        }
    }
    if (auto newest = state_->newestFilmBaseSamplingByFrame.find(request->frame);
        newest != state_->newestFilmBaseSamplingByFrame.end() && newest->second == request->token)
        modifyNewestFilmBaseSamplingByFrame([&](GenerationsByFrame& all) { all.erase(request->frame); });
    setFilmBaseSamplingsRunning(std::max(0, state_->filmBaseSamplingsRunning - 1));
    setFilmBaseSampling(state_->filmBaseSamplingsRunning > 0);
    setAnalysesInFlight(state_->analysesInFlight - 1);
}

// The frame is still the active one and queued, decodes the same file, and no newer sampling
// of it was started.
bool WorkspaceModel::filmBaseSamplingStillCurrent(const FilmBaseSamplingRequest& request) const
{
    if (state_->activeJobID != request.frame)
        return false;
    const brisane::NegativeConversionJob* queued = job(request.frame);
    if (!queued || standardizedPath(brisane::qsSourceURL(*queued, queued->recipe.qsInputSource)) != request.sourcePath)
        return false;
    auto newest = state_->newestFilmBaseSamplingByFrame.find(request.frame);
    return newest != state_->newestFilmBaseSamplingByFrame.end() && newest->second == request.token;
}

void WorkspaceModel::confirmFilmBaseSample(const brisane::NegativeConversionRecipe& committed,
                                           const brisane::NegativeAutoAnalysis& analysis)
{
    if (committed.conversionStage == brisane::ConversionStage::logDensity
        && committed.filmType == brisane::FilmType::automatic
        && analysis.filmTypeDetection.classification == brisane::QSFilmTypeClassification::uncertain) {
        setFilmBaseSampleMessage(uncertainMessage);
        setFilmBaseSampleMessageIsError(true);
        return;
    }
    const bool color = effectiveFilmType(committed, &analysis) == brisane::FilmType::colorNegative;
    setFilmBaseSampleMessage(color ? colorAcceptedMessage : blackAndWhiteAcceptedMessage);
    setFilmBaseSampleMessageIsError(false);
}

}  // namespace quessel
