// Heal strokes from the canvas to the recipe: the hand-over maps the painted dabs to the
// source, the stroke's task analyses its dabs on the heal donor queue, waits for what it needs
// (the heal model's load, the frame's previous stroke) and commits the spots while the frame is
// still in the state the stroke was painted on. Main thread, except the two analyses.

#include "app/workspace/adjustments/HealStrokes.h"

#include <algorithm>
#include <cmath>

#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/platform/Tasks.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealStrokeSpots.h"
#include "app/workspace/adjustments/HealValueTypes.h"
#include "app/workspace/ports/HealDonorPickerPort.h"

namespace quessel {

using brisane::CropGeometry;
using brisane::HealSpot;
using brisane::Point;

namespace {

// What a stroke's task works from, captured at the hand-over.
struct HealStrokeRun {
    brisane::Uuid frame;
    brisane::Uuid token;
    std::shared_ptr<HealDonorPickerPort> picker;
    std::optional<brisane::Image> source;  // the frame's source preview, when it had one
    std::vector<Point> dabs;               // source-normalised
    double radius = 0;                     // HealSpot units
    HealFillMode fillMode = HealFillMode::sampled;
    WorkspaceModel::OptionalTask previous;  // the frame's stroke handed over before this one
    int generation = 0;
};

// The display geometry of a frame whose source preview is not decoded yet: its quarter turn,
// mirroring and crop, without straightening and without pixel sizes.
WorkspaceModel::DisplayGeometry geometryWithoutPreview(const brisane::NegativeConversionRecipe& recipe,
                                                       bool straighteningSuspended)
{
    WorkspaceModel::DisplayGeometry geometry;
    geometry.rotation = CropGeometry::reducedDegrees(recipe.rotationDegrees);
    geometry.mirrored = recipe.mirrored;
    if (!straighteningSuspended && recipe.cropRect)
        if (std::optional<brisane::Rect> crop = CropGeometry::validated(recipe.cropRect->rect()))
            geometry.frame = CropGeometry::displayRect(*crop, geometry.rotation, geometry.mirrored);
    return geometry;
}

bool isFinitePoint(Point point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

int generationOf(const WorkspaceModel& model, const brisane::Uuid& frame)
{
    const auto found = model.healSpotGenerationByJobID().find(frame);
    return found == model.healSpotGenerationByJobID().end() ? 0 : found->second;
}

const char* const changeDroppedTitle = "Change dropped: this frame is waiting for the film base";
const char* const changeDroppedDetail =
    "Work started on this frame finished while a film base was being applied to it, so its result was not "
    "written. Edits to this frame resume when the film base reaches it.";

// The commit of a stroke's spots, when the frame is still the one the stroke was painted on.
void landHealStroke(WorkspaceModel& model, const HealStrokeRun& run, std::vector<HealSpot> spots,
                    const std::optional<std::string>& modelVersion,
                    const std::optional<std::vector<HealDonorAssessment>>& assessments)
{
    const brisane::Uuid& frame = run.frame;
    if (!model.jobIndex(frame))
        return;  // the frame left the queue
    if (generationOf(model, frame) != run.generation)
        return;  // its repairs were replaced wholesale meanwhile
    if (!model.checkNotAwaitingFilmBase({frame})) {
        model.postFilmBaseAwaitingNotice(changeDroppedTitle, std::string(changeDroppedDetail));
        return;
    }
    model.commitEdit({frame});
    const std::size_t index = *model.jobIndex(frame);
    std::int64_t largest = 0;
    for (const HealSpot& spot : model.jobs()[index].recipe.spots)
        largest = std::max(largest, spot.stroke);
    for (HealSpot& spot : spots)
        spot.stroke = largest + 1;
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        std::vector<HealSpot>& recipeSpots = jobs[index].recipe.spots;
        recipeSpots.insert(recipeSpots.end(), spots.begin(), spots.end());
    });

    const bool modelFilled = modelVersion && std::ranges::all_of(spots, [&](const HealSpot& spot) {
                                 return spot.engine == modelVersion;
                             });
    if (modelFilled && assessments && assessments->size() == spots.size() && run.source) {
        const auto preview = model.sourcePreviews().find(frame);
        if (preview != model.sourcePreviews().end() && preview->second.isSameImage(*run.source)) {
            const auto url = model.sourcePreviewURLs().find(frame);
            WorkspaceModel::HealDonorProposalSignature signature{
                frame, url == model.sourcePreviewURLs().end() ? std::nullopt : std::optional(url->second),
                run.source->width(), run.source->height()};
            recordStrokeDonorProposals(model, signature, spots, *assessments);
        }
    }
    model.markJobAdjusted(index);
    if (model.activeJobID() == frame)
        model.requestRender(true);
    model.scheduleWorkspaceSave();
}

Task<void> runHealStroke(WorkspaceModel& model, std::shared_ptr<HealStrokeRun> run)
{
    try {
        // 1. The dab analyses, which may run while the previous stroke still waits.
        std::optional<std::vector<HealDonorAssessment>> assessments;
        if (run->source) {
            auto assess = [run] { return assessStrokeDabs(*run->picker, *run->source, run->dabs, run->radius); };
            assessments = co_await onQueue(healDonorQueue(), std::move(assess));
        }
        // 2. A stroke the model may have to fill waits for its load; a donor-only stroke never.
        const bool donorOnly = isDonorOnlyStroke(run->fillMode, assessments, run->dabs.size());
        if (!donorOnly && !model.mlRuntime() && model.healBundled() && !model.healModelLoadFinished()
            && model.healModelLoadTask()) {
            const Task<void> load = *model.healModelLoadTask();
            co_await finished(load, ContinuousInstant::max());
        }
        // 3. The frame's strokes commit in the order they were handed over.
        if (run->previous)
            co_await finished(*run->previous, ContinuousInstant::max());
        // 4 and 5. The heal model's version, else the first dab's donor found without a direction.
        const std::optional<std::string> modelVersion =
            model.healCompositor() ? model.healCompositor()->modelVersion() : std::nullopt;
        std::optional<HealDonorChoice> pick;
        if (!donorOnly && !modelVersion && run->dabs.size() >= 2 && run->source) {
            auto choose = [run] { return undirectedClonePick(*run->picker, *run->source, run->dabs[0], run->radius); };
            pick = co_await onQueue(healDonorQueue(), std::move(choose));
        }
        // 6 and 7.
        std::vector<HealSpot> spots =
            makeHealStrokeSpots(run->dabs, assessments, run->fillMode, modelVersion, pick, run->radius);
        landHealStroke(model, *run, std::move(spots), modelVersion, assessments);
    } catch (const std::exception&) {
        // An analysis that failed drops the stroke; its bookkeeping still ends below.
    }
    finishHealStroke(model, run->frame, run->token);
}

}  // namespace

void commitHealStroke(WorkspaceModel& model, const std::vector<Point>& dabs, double radius)
{
    if (dabs.empty())
        return;
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active)
        return;
    const brisane::Uuid frame = active->id();
    std::optional<brisane::Image> source;
    if (auto preview = model.sourcePreviews().find(frame);
        preview != model.sourcePreviews().end() && !preview->second.isNull())
        source = preview->second;

    // The dabs and the radius in source terms.
    const bool suspended = model.showsAnalysisBoundary() || model.densityInsetDragActive();
    const WorkspaceModel::DisplayGeometry geometry =
        model.activeDisplayGeometry().value_or(geometryWithoutPreview(active->recipe, suspended));
    double spotRadius = radius * geometry.frame.width;
    if (source && source->width() > 0)
        spotRadius *= geometry.boxWidth / source->width();
    std::vector<Point> sourceDabs;
    sourceDabs.reserve(dabs.size());
    for (Point dab : dabs)
        sourceDabs.push_back(geometry.sourcePoint(dab));
    // A number that is not finite would become a spot that no save can write: drop the stroke.
    if (!std::isfinite(radius) || !std::isfinite(spotRadius) || !std::ranges::all_of(dabs, isFinitePoint)
        || !std::ranges::all_of(sourceDabs, isFinitePoint))
        return;

    auto run = std::make_shared<HealStrokeRun>();
    run->frame = frame;
    run->token = brisane::Uuid::random();
    run->picker = healDonorPicker();
    run->source = std::move(source);
    run->dabs = std::move(sourceDabs);
    run->radius = spotRadius;
    run->fillMode = healModelUnavailable(model) ? HealFillMode::sampled : activeHealFillMode(model);
    run->generation = generationOf(model, frame);
    if (auto tail = model.healStrokeTailByJobID().find(frame); tail != model.healStrokeTailByJobID().end())
        run->previous = tail->second.task;
    model.setPendingHealStrokeCount(model.pendingHealStrokeCount() + 1);

    const brisane::Uuid token = run->token;
    Task<void> task = model.tasks().start(runHealStroke(model, std::move(run)));
    model.modifyHealStrokeTailByJobID([&](WorkspaceModel::HealStrokeTailsByFrame& tails) {
        tails.insert_or_assign(frame, WorkspaceModel::HealStrokeTail{token, std::move(task)});
    });
}

void finishHealStroke(WorkspaceModel& model, const brisane::Uuid& frame, const brisane::Uuid& token)
{
    if (model.pendingHealStrokeCount() > 0)
        model.setPendingHealStrokeCount(model.pendingHealStrokeCount() - 1);
    const auto tail = model.healStrokeTailByJobID().find(frame);
    if (tail != model.healStrokeTailByJobID().end() && tail->second.token == token)
        model.modifyHealStrokeTailByJobID([&](WorkspaceModel::HealStrokeTailsByFrame& tails) { tails.erase(frame); });
}

void recordStrokeDonorProposals(WorkspaceModel& model, const WorkspaceModel::HealDonorProposalSignature& signature,
                                const std::vector<HealSpot>& spots,
                                const std::vector<HealDonorAssessment>& assessments)
{
    if (spots.size() != assessments.size())
        return;
    std::unordered_map<HealSpot, WorkspaceModel::HealDonorProposal> table;
    const std::optional<WorkspaceModel::HealDonorProposalCache>& cache = model.healDonorProposalCache();
    if (cache && cache->signature == signature)
        table = cache->proposals;
    else if (signature.jobID != model.activeJobID())
        return;  // the cache belongs to another frame and stays as it is
    for (std::size_t i = 0; i < spots.size(); ++i)
        table.insert_or_assign(spots[i], WorkspaceModel::HealDonorProposal{
                                             healProposalOffset(spots[i], assessments[i], signature.width, signature.height)});
    // The revision first: the cache's change is announced, and a reader that answers it must not
    // find its memo of the sources still current.
    model.setHealDonorProposalCacheRevision(model.healDonorProposalCacheRevision() + 1);
    model.setHealDonorProposalCache(WorkspaceModel::HealDonorProposalCache{signature, std::move(table)});
}

brisane::SerialQueue& healDonorQueue()
{
    // Made once, on first use; it outlives every model, so no analysis outlives its queue.
    static brisane::SerialQueue* const queue = new brisane::SerialQueue("com.orvel.Quessel.healdonor");
    return *queue;
}

}  // namespace quessel
