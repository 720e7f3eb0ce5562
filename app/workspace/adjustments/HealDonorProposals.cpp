// The donor-proposal search: for the dabs of one stroke that copy from nowhere yet, the picker's
// assessment turned into a proposal, found in the background one spot at a time and kept in the
// proposal cache while the same source preview is active. One search at a time.

#include <algorithm>
#include <memory>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/platform/Tasks.h"
#include "app/workspace/adjustments/HealSources.h"
#include "app/workspace/adjustments/HealStrokeSpots.h"
#include "app/workspace/ports/HealDonorPickerPort.h"

namespace quessel {

using brisane::HealSpot;

namespace {

brisane::SerialQueue& proposalQueue()
{
    // Made once, on first use; it outlives every model, so no search outlives its queue.
    static brisane::SerialQueue* const queue = new brisane::SerialQueue("com.orvel.Quessel.healdonor.proposals");
    return *queue;
}

struct ProposalRequest {
    WorkspaceModel::HealDonorProposalSearch search;
    brisane::Uuid token;
    brisane::Image source;
    std::vector<WantedDonor> wanted;
    std::shared_ptr<HealDonorPickerPort> picker;
};

std::vector<ProposedDonor> searchDonors(HealDonorPickerPort& picker, const brisane::Image& source,
                                        const std::vector<WantedDonor>& wanted, int width, int height,
                                        const brisane::CancellationToken& cancellation)
{
    std::vector<ProposedDonor> found;
    for (const WantedDonor& each : wanted) {
        if (cancellation.isCancelled())
            break;  // the results so far
        std::optional<HealDonorPickerPort::Direction> direction;
        if (each.direction)
            direction = HealDonorPickerPort::Direction{each.direction->dx, each.direction->dy};
        const HealDonorAssessment assessment =
            picker.assessDonor(source, each.spot.x, each.spot.y, each.spot.radius, direction, width, height);
        found.push_back({each.spot, healProposalOffset(each.spot, assessment, width, height)});
    }
    return found;
}

Task<void> runProposalSearch(WorkspaceModel& model, std::shared_ptr<ProposalRequest> request)
{
    const WorkspaceModel::HealDonorProposalSignature& signature = request->search.signature;
    // The task's cancellation is the worker's stop flag: cancelling only sets it, and the worker
    // reads it before each spot.
    auto search = [request, cancellation = thisTask::cancellationToken()] {
        return searchDonors(*request->picker, request->source, request->wanted, request->search.signature.width,
                            request->search.signature.height, cancellation);
    };
    std::vector<ProposedDonor> found = co_await onQueue(proposalQueue(), std::move(search));
    if (thisTask::isCancelled())
        co_return;
    const auto& running = model.healDonorProposalRequest();
    if (!running || running->token != request->token)
        co_return;  // superseded
    model.setHealDonorProposalRequest(std::nullopt);
    model.setHealDonorProposalSearching(std::nullopt);
    const std::optional<HealDonorSource> now = activeHealDonorSource(model);
    if (!now || now->signature != signature)
        co_return;  // another frame, or another preview of it
    std::unordered_map<HealSpot, WorkspaceModel::HealDonorProposal> table;
    if (const auto& cache = model.healDonorProposalCache(); cache && cache->signature == signature)
        table = cache->proposals;
    for (const ProposedDonor& each : found)
        table.insert_or_assign(each.spot, WorkspaceModel::HealDonorProposal{each.offset});
    // The revision first: the cache's change is announced, and a reader that answers it must not
    // find its memo of the sources still current.
    model.setHealDonorProposalCacheRevision(model.healDonorProposalCacheRevision() + 1);
    model.setHealDonorProposalCache(WorkspaceModel::HealDonorProposalCache{signature, std::move(table)});
}

}  // namespace

std::vector<ProposedDonor> proposeDonorOffsets(const brisane::Image& source, const std::vector<WantedDonor>& wanted,
                                               int imageWidth, int imageHeight,
                                               const brisane::CancellationToken& cancellation)
{
    return searchDonors(*healDonorPicker(), source, wanted, imageWidth, imageHeight, cancellation);
}

void requestHealDonorProposals(WorkspaceModel& model, const HealStrokeID& stroke)
{
    const std::optional<HealDonorSource> source = activeHealDonorSource(model);
    if (!source)
        return;
    const brisane::NegativeConversionJob* frame = model.job(source->signature.jobID);
    if (!frame)
        return;
    const WorkspaceModel::HealDonorProposalSearch search{source->signature, stroke};
    if (const auto& running = model.healDonorProposalRequest(); running && running->search == search)
        return;  // that search runs already
    const std::vector<HealSpot>& spots = frame->recipe.spots;
    const std::vector<HealStrokeGroup> groups = groupHealSpotsByStroke(spots);
    const auto group = std::ranges::find_if(groups, [&](const HealStrokeGroup& each) { return each.id == stroke; });
    if (group == groups.end())
        return;
    const auto& cache = model.healDonorProposalCache();
    const WorkspaceModel::HealDonorProposalCache* table =
        cache && cache->signature == source->signature ? &*cache : nullptr;

    std::vector<WantedDonor> wanted;
    const std::vector<std::size_t>& indices = group->indices;
    for (std::size_t j = 0; j < indices.size(); ++j) {
        const HealSpot& spot = spots[indices[j]];
        if (brisane::HealCompositor::isDonorEngine(spot.engine) || spot.sourceDX != 0 || spot.sourceDY != 0
            || (table && table->proposals.contains(spot)))
            continue;
        std::optional<Vector> direction;
        if (indices.size() >= 2) {
            const HealSpot& from = spots[indices[j == 0 ? 0 : j - 1]];
            const HealSpot& to = spots[indices[j == 0 ? 1 : j]];
            direction = Vector{to.x - from.x, to.y - from.y};
        }
        wanted.push_back({spot, direction});
    }
    if (wanted.empty())
        return;

    model.cancelHealDonorProposalRequest();
    auto request = std::make_shared<ProposalRequest>(
        ProposalRequest{search, brisane::Uuid::random(), source->image, std::move(wanted), healDonorPicker()});
    const brisane::Uuid token = request->token;
    Task<void> task = model.tasks().start(runProposalSearch(model, std::move(request)));
    model.setHealDonorProposalRequest(WorkspaceModel::HealDonorProposalRequest{search, token, std::move(task)});
    model.setHealDonorProposalSearching(search);
}

}  // namespace quessel
