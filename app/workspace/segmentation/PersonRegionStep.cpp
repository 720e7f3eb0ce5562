// The person-region step of a people session: while people and specific regions are chosen, the
// region model runs once for each chosen person, one after another, and the results go into the
// session and (when a positive was made) into the frame's cache, so no person is analysed twice
// under the same anchor, rotation and model version. The session's line then says whether the
// chosen regions were found reliably.

#include "app/workspace/segmentation/PersonRegionStep.h"

#include <exception>
#include <map>
#include <string>

#include <QDebug>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {

namespace {

// The analysis of one person, or the model's error.
struct RegionRun {
    // Empty means the run failed, even when `error` holds no text.
    std::optional<PersonRegionServiceAnalysis> analysis;
    std::string error;
};

}  // namespace

// Starts the region runs once a person session has an analysis, a chosen person and a chosen
// region. Without `force`, a finished or running preparation is left alone; with it, the work
// starts over and startPersonRegionAnalysis cancels the run in progress.
void WorkspaceModel::preparePersonRegionsIfNeeded(bool force)
{
    const std::optional<SemanticMaskEditingSession>& session = state_->semanticMaskEditing;
    if (!session || session->kind != brisane::MaskKind::person || !session->analysis || session->selectedOffsets.empty()
        || chosenPersonRegions(session->selectedPersonRegions).empty())
        return;
    if (!force && (session->personRegionPreparationComplete || state_->personRegionPreparationRunning))
        return;
    // Cleared before the new run, so that updatePersonRegionSelection doesn't judge the old
    // results while it works.
    if (force && session->personRegionPreparationComplete)
        modifySemanticMaskEditing([](std::optional<SemanticMaskEditingSession>& open) {
            open->personRegionPreparationComplete = false;
        });
    // A copy, because `session` refers to live state that the setters below can change; the
    // analysis passed along lives in this copy until the call returns.
    const SemanticMaskEditingSession asking = *state_->semanticMaskEditing;
    startPersonRegionAnalysis(asking, *asking.analysis);
}

void WorkspaceModel::startPersonRegionAnalysis(const SemanticMaskEditingSession& asking, const SemanticInstanceAnalysis& analysis)
{
    if (state_->isSettlingForTermination)
        return;
    const std::optional<SemanticMaskEditingSession>& session = state_->semanticMaskEditing;
    // The caller may hold a copy of a session that has since closed or been replaced; only the
    // open one is served.
    if (!session || session->id != asking.id)
        return;
    const brisane::NegativeConversionJob* frame = job(session->jobID);
    const auto proxy = state_->proxySources.find(session->jobID);
    if (!frame || proxy == state_->proxySources.end())
        return;
    // One run at a time: the older one ends at its next cancellation check and writes nothing to
    // the session or the cache.
    if (state_->personRegionAnalysisTask)
        state_->personRegionAnalysisTask->cancel();
    if (!state_->personRegionPreparationRunning)
        setPersonRegionPreparationRunning(true);

    // A snapshot of everything the run reads, so edits to the recipe, the selection or the caches
    // during its awaits don't reach it.
    PersonRegionAnalysisInputs inputs;
    inputs.sessionID = session->id;
    inputs.frame = session->jobID;
    inputs.proxy = proxy->second;
    inputs.identity = frame->recipe.conversionStage == brisane::ConversionStage::identity;
    inputs.offsets.assign(session->selectedOffsets.begin(), session->selectedOffsets.end());
    inputs.instances = analysis.instances;
    inputs.rotationDegrees = orientedRotationDegrees(frame->recipe);
    if (const auto cached = state_->personRegionAnalysisCache.find(session->jobID);
        cached != state_->personRegionAnalysisCache.end())
        inputs.cached = cached->second;
    if (const auto frameAnalysis = state_->analyses.find(session->jobID); frameAnalysis != state_->analyses.end())
        inputs.analysis = frameAnalysis->second;
    inputs.filmType = effectiveFilmType(frame->recipe, inputs.analysis ? &*inputs.analysis : nullptr);
    // Only a negative needs a film type, since at the identity stage the proxy itself serves as
    // the positive.
    if (!inputs.identity && inputs.filmType == brisane::FilmType::automatic) {
        setPersonRegionPreparationRunning(false);  // the film type is not known yet: asked again on the next toggle
        return;
    }
    setPersonRegionAnalysisTask(tasks_->start(runPersonRegionAnalysis(std::move(inputs))));
}

// Makes the positive, collects one analysis per chosen person from the snapshot's cache or the
// model, then publishes them together. The session and the cache are written only after the last
// await, once the run is known to be still wanted.
Task<void> WorkspaceModel::runPersonRegionAnalysis(PersonRegionAnalysisInputs inputs)
{
    std::shared_ptr<SegmentationPort> port = environment_->segmentation;

    std::optional<brisane::Image> positive;
    if (inputs.identity) {
        positive = inputs.proxy;
    } else if (inputs.analysis && inputs.filmType != brisane::FilmType::automatic) {
        // Captures copies and catches its own errors, so a failed conversion comes back as an
        // empty value and the run goes on.
        auto makePositive = [port, proxy = inputs.proxy, analysis = *inputs.analysis, filmType = inputs.filmType,
                             token = thisTask::cancellationToken()]() -> std::optional<brisane::Image> {
            try {
                return port->encodedAutoPositive(proxy, analysis, filmType, token);
            } catch (const std::exception&) {
                return std::nullopt;  // the raw proxy is analysed instead, and nothing is cached
            }
        };
        positive = co_await onWorker(WorkerLane::interactive, std::move(makePositive));
        if (positive && positive->isNull())
            positive.reset();
    }
    const brisane::Image image = positive ? *positive : inputs.proxy;

    // `results` holds cache hits and new analyses by offset, for the session; `fresh` holds only
    // the new ones, for the cache.
    std::unordered_map<int, PersonRegionAnalysis> results;
    std::unordered_map<PersonRegionAnalysisKey, PersonRegionAnalysis> fresh;
    std::optional<std::string> failure;
    for (int offset : inputs.offsets) {
        // Checked between persons, because the region call takes no cancellation token and a
        // started one runs to its end.
        if (thisTask::isCancelled())
            co_return;
        if (offset < 0 || std::size_t(offset) >= inputs.instances.size()) {
            qWarning() << "A person-region run names instance" << offset << "of" << inputs.instances.size();
            co_return;
        }
        const auto& instance = inputs.instances[std::size_t(offset)];
        // The offset is not part of the key, as it is only a position in this detection's list;
        // another rotation or model version misses the cache.
        const PersonRegionAnalysisKey key{instance.anchor, inputs.rotationDegrees,
                                          std::string(brisane::PersonRegionSemantics::modelVersion)};
        if (const auto cached = inputs.cached.find(key); cached != inputs.cached.end()) {
            results.insert_or_assign(offset, cached->second);
            continue;
        }
        auto analyse = [port, image, mask = instance.mask, rotation = inputs.rotationDegrees] {
            RegionRun run;
            try {
                run.analysis = port->personRegionAnalysis(image, mask, rotation);
            } catch (const std::exception& error) {
                run.error = error.what();
            }
            return run;
        };
        RegionRun run = co_await onWorker(WorkerLane::interactive, std::move(analyse));
        // What was found before the failure is kept: if the second of three persons fails, the
        // session still gets the first one's regions.
        if (!run.analysis) {
            failure = run.error;
            break;  // later persons are not analysed
        }
        results.insert_or_assign(offset, *run.analysis);
        fresh.insert_or_assign(key, std::move(*run.analysis));
    }

    // Must come before the writes below: a cancelled run may already have a successor, whose
    // running flag and task it would clear.
    if (thisTask::isCancelled())
        co_return;
    if (!state_->semanticMaskEditing || state_->semanticMaskEditing->id != inputs.sessionID)
        co_return;
    setPersonRegionPreparationRunning(false);
    setPersonRegionAnalysisTask(std::nullopt);
    // Copied from the live state, not from the inputs, so choices made while the run worked
    // survive.
    SemanticMaskEditingSession session = *state_->semanticMaskEditing;
    if (positive) {
        // The key doesn't tell which image was read, so analyses of the raw proxy stay out of the
        // cache; a later run with a positive would otherwise take them as hits.
        if (!fresh.empty())
            modifyPersonRegionAnalysisCache([&](PersonRegionAnalysesByFrame& cache) {
                for (auto& [key, analysis] : fresh)
                    cache[inputs.frame].insert_or_assign(key, analysis);
            });
    } else {
        session.positiveIsRawNegative = true;
    }
    session.personRegionAnalyses = std::move(results);
    session.personRegionPreparationComplete = true;
    session.message = failure ? *failure : "Choose the regions to include.";
    session.messageIsError = failure.has_value();
    setSemanticMaskEditing(std::move(session));
    // Comes after the session is stored, because it reads the results and the completion flag back
    // from the state.
    updatePersonRegionSelection();
}

// Rebuilds the selection mask, then sets the session's line from how many chosen person and region
// pairs the model accepted. When regions are selected but chosenPersonRegions yields none, or the
// preparation isn't complete, the line stays as it was.
void WorkspaceModel::updatePersonRegionSelection()
{
    refreshSemanticSelectionMask();
    if (!state_->semanticMaskEditing || state_->semanticMaskEditing->kind != brisane::MaskKind::person
        || !state_->semanticMaskEditing->analysis)
        return;
    // Copied after the refresh above; an earlier copy would overwrite whatever that changed in the
    // session.
    SemanticMaskEditingSession session = *state_->semanticMaskEditing;
    const std::vector<brisane::PersonRegion> regions = chosenPersonRegions(session.selectedPersonRegions);
    if (session.selectedPersonRegions.empty()) {
        session.message = "Choose at least one region.";
        session.messageIsError = true;
    } else if (!regions.empty() && !session.selectedOffsets.empty() && session.personRegionPreparationComplete) {
        // Two persons with three regions make six pairs. If one person has all three accepted and
        // the other only one, four are available and the line says "Some regions"; with none
        // accepted it becomes an error.
        const std::size_t pairs = session.selectedOffsets.size() * regions.size();
        std::size_t available = 0;
        for (int offset : session.selectedOffsets) {
            // A person without an analysis adds nothing yet still counts in `pairs`, so the line
            // can't claim that all regions are available.
            const auto analysis = session.personRegionAnalyses.find(offset);
            if (analysis == session.personRegionAnalyses.end())
                continue;
            const std::set<brisane::PersonRegion> accepted = analysis->second.acceptedRegions();
            for (brisane::PersonRegion region : regions)
                available += accepted.contains(region) ? 1 : 0;
        }
        if (available == 0) {
            session.message = "Those regions were not identified reliably; the saved mask will remain inert.";
            session.messageIsError = true;
        } else if (available >= pairs) {
            session.message = "All selected regions are available.";
            session.messageIsError = false;
        } else {
            session.message = "Some regions were not identified reliably and will contribute nothing.";
            session.messageIsError = false;
        }
    }
    setSemanticMaskEditing(std::move(session));
}

}  // namespace quessel
