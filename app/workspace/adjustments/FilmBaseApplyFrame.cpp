// One frame of an apply run: the frame's decoded negative (the model's own when it is of the
// same file), the film-type check against the base (an automatic film type is first found by an
// analysis without any base), the analysis with the base's sample, and the write. The frame is
// looked up again after every wait; a frame gone counts nowhere, and a frame whose source file or
// analysis inputs moved meanwhile is skipped with the reason, nothing of it written.

#include <algorithm>

#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/io/ImageTransforms.h"
#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseApplyRun.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"

namespace quessel {

namespace {

// Takes one frame through up to three waits on a worker (a decode, a film-type analysis and the
// analysis with the base) and writes once the last result has passed its checks. Until then
// everything is held in locals: one decoded image feeds both analyses, and the options of the last
// one are kept to compare with the model afterwards. No wait lies between the final checks and the
// write, so what was checked still holds when it is written. The write depends on that order, as
// it takes the frame's place in the queue without testing for a missing frame.
constexpr int queueRowImageEdge = 256;

// Whether the frame's film type may take the base. A base that names no film type (saved before
// bases kept one) takes any frame.
bool filmTypeFits(brisane::FilmType frameType, brisane::FilmType fence)
{
    // An automatic frame type would not match a base that names a type, so the caller first
    // replaces it with the classified one. With a colorNegative base, a blackAndWhite frame gives
    // false and a colorNegative frame gives true.
    return fence == brisane::FilmType::automatic || frameType == fence;
}

std::optional<brisane::FilmType> classifiedFilmType(const brisane::NegativeAutoAnalysis& analysis)
{
    // An uncertain result leaves the switch and ends as no value, so the caller has to treat a
    // guess as a case of its own.
    switch (analysis.filmTypeDetection.classification) {
    case brisane::QSFilmTypeClassification::blackAndWhite: return brisane::FilmType::blackAndWhite;
    case brisane::QSFilmTypeClassification::colorNegative: return brisane::FilmType::colorNegative;
    case brisane::QSFilmTypeClassification::uncertain: break;
    }
    return std::nullopt;
}

// The reasons of an analysis with the base's sample that failed.
std::pair<std::string, std::string> baseAnalysisFailure(std::exception_ptr failure)
{
    // Rethrowing is how the stored exception gets its concrete type back, so a failure must be
    // present: a null pointer here is undefined behaviour. The pair holds the full reason first
    // and the brief one second.
    try {
        std::rethrow_exception(failure);
    } catch (const brisane::QSFilmBaseSampleError& error) {
        switch (error.errorCase()) {
        case brisane::QSFilmBaseSampleError::Case::tooDense:
            return {"the saved base is too dense for this frame", "too dense for this frame"};
        case brisane::QSFilmBaseSampleError::Case::invalidStoredSample:
            return {"the saved base's values are not valid for this frame", "values invalid for this frame"};
        default: return {error.what(), "this base does not fit"};
        }
    } catch (const std::exception& error) {
        return {error.what(), "the analysis failed"};
    }
}

}  // namespace

// One matching component is enough, whatever else its layer holds. A recipe without layers, or
// with empty ones, gives false.
bool recipeHasSceneMask(const brisane::NegativeConversionRecipe& recipe)
{
    for (const brisane::MaskLayer& layer : recipe.maskLayers)
        for (const brisane::MaskComponent& component : layer.components)
            if (component.kind == brisane::MaskKind::sky || component.kind == brisane::MaskKind::person
                || brisane::isSceneElement(component.kind))
                return true;
    return false;
}

Task<WorkspaceModel::FilmBaseApplyFrameOutcome>
WorkspaceModel::applySavedFilmBaseToFrame(std::shared_ptr<const FilmBaseApplyRun> run, brisane::Uuid frame)
{
    using Outcome = FilmBaseApplyFrameOutcome;
    // This reference stays valid across the waits because the coroutine holds its own shared
    // pointer to the run.
    const SavedFilmBase& base = run->base;
    const brisane::NegativeConversionJob* found = job(frame);
    if (!found)
        co_return Outcome{};
    // Path and name are taken before the first wait. Later checks compare the model against this
    // path, so it must not be refreshed on the way.
    const std::filesystem::path sourceURL = brisane::qsSourceURL(*found, found->recipe.qsInputSource);
    const std::string sourcePath = standardizedPath(sourceURL);
    Outcome skipped{Outcome::Kind::skipped, false, sourceURL.filename().string(), {}, {}};
    // A path that is empty or ends in a separator has no file name, so the frame's display name
    // stands in for it.
    if (skipped.frameName.empty())
        skipped.frameName = found->displayName;
    // Each call fills a copy of the prepared outcome, which leaves the template unchanged for the
    // other exits.
    auto skip = [&skipped](std::string reason, std::string brief) {
        Outcome outcome = skipped;
        outcome.reason = std::move(reason);
        outcome.briefReason = std::move(brief);
        return outcome;
    };
    // The frame still queued and decoding the same file; none when it left the queue.
    auto sourceUnchanged = [this, frame, &sourcePath]() -> std::optional<bool> {
        // Three answers: no value when the frame is gone, false when it now points to another
        // file, true when the path is the same. Paths are compared, not file contents.
        const brisane::NegativeConversionJob* now = job(frame);
        if (!now)
            return std::nullopt;
        return standardizedPath(brisane::qsSourceURL(*now, now->recipe.qsInputSource)) == sourcePath;
    };
    const char* const sourceChanged = "conversion source changed during the apply";
    const char* const sourceChangedBrief = "the source changed";

    // The decoded negative: the model's own when it was decoded from the same file.
    brisane::Image source;
    // The held preview's path may be spelled differently and still standardize to the same file.
    // The write gets the spelling that belongs to the picture actually used.
    std::filesystem::path decodedURL = sourceURL;
    auto heldURL = state_->sourcePreviewURLs.find(frame);
    auto held = state_->sourcePreviews.find(frame);
    // Both entries must exist and the path must match. If one is missing, the file is decoded
    // again instead of pairing a picture with an unknown origin.
    if (heldURL != state_->sourcePreviewURLs.end() && held != state_->sourcePreviews.end()
        && standardizedPath(heldURL->second) == sourcePath) {
        source = held->second;
        decodedURL = heldURL->second;
    } else {
        std::exception_ptr failure;
        try {
            auto decode = [loader = environment_->imageLoader, sourceURL](const brisane::CancellationToken& token) {
                return loader->loadFullResolution(sourceURL, brisane::DecodePriority::fullResolution, token);
            };
            source = co_await onWorkerWithToken(WorkerLane::interactive, std::move(decode));
        } catch (const brisane::CancellationError&) {
            // A cancelled decode ends as not found, so it gives no skip reason, unlike a file that
            // fails to read.
            co_return Outcome{};
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                co_return skip(error.what(), "this frame could not be read");
            }
        }
    }

    // The earlier pointer may be stale after the decode, so the frame is fetched again before its
    // recipe is read.
    found = job(frame);
    if (!found)
        co_return Outcome{};
    if (found->recipe.filmType == brisane::FilmType::automatic) {
        // The sample is removed from a copy, so a base the frame already carries does not enter
        // this analysis and the queued recipe stays as it was.
        brisane::NegativeConversionRecipe withoutBase = found->recipe;
        withoutBase.filmBaseSample = std::nullopt;
        const brisane::QSAnalysisOptions options = makeAnalysisOptions(*found, withoutBase);
        std::optional<brisane::NegativeAutoAnalysis> first;
        std::string failure;
        try {
            auto analyze = [engine = state_->engine, source, options](const brisane::CancellationToken& token) {
                return engine->qsAnalyzeNegative(source, options, token);
            };
            first = co_await onWorkerWithToken(WorkerLane::interactive, std::move(analyze));
        } catch (const brisane::CancellationError&) {
            co_return Outcome{};
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!first)
            co_return skip(failure, "the analysis failed");
        // The source is checked before the classification is used, since a result measured on the
        // former file says nothing about the new one.
        const std::optional<bool> unchanged = sourceUnchanged();
        if (!unchanged)
            co_return Outcome{};
        if (!*unchanged)
            co_return skip(sourceChanged, sourceChangedBrief);
        const std::optional<brisane::FilmType> classified = classifiedFilmType(*first);
        if (!classified)
            co_return skip("Auto guessed the film type; choose it first", "film type guessed");
        // For example, an automatic frame classified as blackAndWhite is skipped here when the
        // base's type is colorNegative, before the second analysis is spent on it.
        if (!filmTypeFits(*classified, base.fenceFilmType))
            co_return skip("film type mismatch", "film type mismatch");
    } else if (!filmTypeFits(found->recipe.filmType, base.fenceFilmType)) {
        co_return skip("film type mismatch", "film type mismatch");
    }
    // For a frame whose film type was chosen by hand, this is the first source check after the
    // decode. It also proves the frame is still queued, which the unchecked lookup below relies
    // on.
    if (const std::optional<bool> unchanged = sourceUnchanged(); !unchanged)
        co_return Outcome{};
    else if (!*unchanged)
        co_return skip(sourceChanged, sourceChangedBrief);

    // The analysis with the base's sample.
    found = job(frame);
    // The base goes into a trial copy, so a failed or cancelled analysis leaves nothing to undo in
    // the model.
    brisane::NegativeConversionRecipe trial = found->recipe;
    trial.filmBaseSample = base.sample;
    const brisane::QSAnalysisOptions options = makeAnalysisOptions(*found, trial);
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    std::exception_ptr failure;
    try {
        auto analyze = [engine = state_->engine, source, options](const brisane::CancellationToken& token) {
            return engine->qsAnalyzeNegative(source, options, token);
        };
        analysis = co_await onWorkerWithToken(WorkerLane::interactive, std::move(analyze));
    } catch (const brisane::CancellationError&) {
        co_return Outcome{};
    } catch (const std::exception&) {
        // The exception itself is kept, not just its text, because the reasons told to the user
        // depend on its type and error case.
        failure = std::current_exception();
    }
    if (!analysis) {
        auto [reason, brief] = baseAnalysisFailure(failure);
        co_return skip(std::move(reason), std::move(brief));
    }

    found = job(frame);
    if (!found)
        co_return Outcome{};
    // Built from the recipe as it stands now, not from the trial, so edits made during the wait
    // that do not touch the analysis options survive the apply.
    brisane::NegativeConversionRecipe applied = found->recipe;
    applied.filmBaseSample = base.sample;
    // The result can be read without a test because the frame was found just above and nothing has
    // waited since.
    if (!*sourceUnchanged())
        co_return skip(sourceChanged, sourceChangedBrief);
    // Options are compared, not whole recipes: an edit that leaves them equal passes, while one
    // that alters them makes the measured analysis outdated and skips the frame.
    if (makeAnalysisOptions(*found, applied) != options)
        co_return skip("conversion analysis changed during the apply", "the analysis changed");
    // The first analysis may have been certain and this one not, since the base's sample is now
    // part of it. A film type chosen by hand is not held back by an uncertain classification.
    if (analysis->filmTypeDetection.classification == brisane::QSFilmTypeClassification::uncertain
        && found->recipe.filmType == brisane::FilmType::automatic)
        co_return skip("film type would become uncertain", "film type would be uncertain");

    // Read before the write, which modifies the job list this pointer leads into.
    const bool withSceneMask = recipeHasSceneMask(found->recipe);
    writeAppliedFilmBase(FilmBaseApplyWrite{frame, base, std::move(applied), *analysis, options, source, decodedURL});
    co_return Outcome{Outcome::Kind::applied, withSceneMask, {}, {}, {}};
}

// One main-thread step: recipe and mark, derived state, analysis, adjusted state, then what the
// active frame or a frame in the queue shows, its positive and a save.
void WorkspaceModel::writeAppliedFilmBase(const FilmBaseApplyWrite& write)
{
    const brisane::Uuid frame = write.frame;
    // Needs a frame that is in the queue; the caller has just looked it up without a wait in
    // between.
    const std::size_t index = *jobIndex(frame);
    modifyJobs([&](FrameList& jobs) { jobs[index].recipe = write.recipe; });
    modifyAppliedFilmBaseByJobID([&](AppliedFilmBasesByFrame& marks) {
        // The name is stored beside the id so the frame can still show it after the base is
        // deleted from the library. While the base exists, its current name is used.
        marks[frame] = AppliedFilmBaseMark{write.base.id, write.base.name};
    });
    // Runs before the new analysis is stored, so whatever it clears cannot take the fresh result
    // with it.
    invalidateDerivedState(frame, false);
    modifyAnalyses([&](AnalysesByFrame& analyses) { analyses[frame] = write.analysis; });
    refreshClippedChannelNotice();
    // The key records the options this analysis was made with, so the two must be written
    // together.
    modifyAnalysisKeys([&](AnalysisOptionsByFrame& keys) { keys[frame] = write.options; });
    stampRecipeWithAnalysis(frame, write.options, write.analysis);
    markJobAdjusted(index);

    const brisane::NegativeConversionJob& written = state_->jobs[index];
    if (state_->activeJobID == frame) {
        // A message left from an earlier pick on this frame would no longer describe the base it
        // now has.
        setFilmBaseSampleMessage(std::nullopt);
        setFilmBaseSampleMessageIsError(false);
        reconcileMaskCanvasTool();
        reconcileRangeMaskSession();
        requestRender(false);
        refreshMaskOverlay();
        restartLoupeRender();
    } else if (!isSameNonRawSource(written, write.decodedURL)) {
        // The row picture is made from the image already in memory, without another decode. If no
        // smaller image comes back, nothing is stored.
        if (std::optional<brisane::Image> small = brisane::downsampled(write.source, queueRowImageEdge))
            storeQueueRowImage(*small, write.decodedURL, frame);
    }
    refreshPositiveThumbnail(frame, brisane::Image());
    scheduleWorkspaceSave();
}

}  // namespace quessel
