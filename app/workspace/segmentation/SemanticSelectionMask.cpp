// The people selection mask of an open session: the union of the chosen people, or of their
// chosen regions, shown over the frame while the chooser is open and seeded into the cache by the
// commit. Offsets outside the instances are skipped and logged: they can only come from a fault.

#include <algorithm>
#include <span>
#include <vector>

#include <QDebug>

#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/PersonRegionStep.h"

namespace quessel {

namespace {

using brisane::SegmentationService::SemanticInstanceAnalysis;

// Returns a pointer into the analysis, valid as long as its instances are, or null for an offset
// outside them. The negative test comes first because the cast would turn -1 into a huge index.
const brisane::Image* instanceMask(const SemanticInstanceAnalysis& analysis, int offset)
{
    if (offset < 0 || std::size_t(offset) >= analysis.instances.size()) {
        qWarning() << "A people selection names instance" << offset << "of" << analysis.instances.size();
        return nullptr;
    }
    return &analysis.instances[std::size_t(offset)].mask;
}

std::optional<brisane::Image> emptyMaskLike(const brisane::Image& mask)
{
    return brisane::SegmentationService::emptyMask(mask.width(), mask.height());
}

}  // namespace

std::vector<brisane::PersonRegion> chosenPersonRegions(const std::set<brisane::PersonRegion>& selected)
{
    // An empty result means whole people rather than nothing chosen; the callers branch on it to
    // use instance masks instead of region masks.
    return brisane::PersonRegionSemantics::canonicalRegions(std::vector<brisane::PersonRegion>(selected.begin(), selected.end()));
}

// Gives the masks in the order of the regions and leaves out those the analysis lacks, so the
// result can be shorter than the list asked for. A person without an analysis gives an empty list.
// The masks are copies, which lets callers move them out without touching the session.
std::vector<brisane::Image> personRegionMasks(int offset, const std::vector<brisane::PersonRegion>& regions,
                                              const WorkspaceModel::SemanticMaskEditingSession& session)
{
    std::vector<brisane::Image> masks;
    const auto analysis = session.personRegionAnalyses.find(offset);
    if (analysis == session.personRegionAnalyses.end())
        return masks;
    for (brisane::PersonRegion region : regions)
        if (const auto mask = analysis->second.masks.find(region); mask != analysis->second.masks.end())
            masks.push_back(mask->second);
    return masks;
}

std::pair<std::optional<brisane::Image>, SemanticReplayStatus> semanticSelectionMask(
    const WorkspaceModel::SemanticMaskEditingSession& session, const std::vector<int>& offsets)
{
    // The missing mask is paired with a resolved status, so a caller has to test the mask itself;
    // the status alone does not tell that there is none.
    const std::pair<std::optional<brisane::Image>, SemanticReplayStatus> none{std::nullopt, SemanticReplayStatus::resolved};
    if (!session.analysis || offsets.empty())
        return none;
    const SemanticInstanceAnalysis& analysis = *session.analysis;
    const std::vector<brisane::PersonRegion> regions = chosenPersonRegions(session.selectedPersonRegions);
    if (regions.empty()) {
        // Compares counts, not offsets, so the offsets must be distinct and in range: with two
        // instances, {0, 0} would be taken for everybody.
        if (offsets.size() == analysis.instances.size())
            return {analysis.allInstancesMask, SemanticReplayStatus::resolved};
        std::vector<brisane::Image> masks;
        for (int offset : offsets)
            if (const brisane::Image* mask = instanceMask(analysis, offset))
                masks.push_back(*mask);
        return {brisane::SegmentationService::unionMask(masks), SemanticReplayStatus::resolved};
    }
    // One chosen person without a region analysis withholds the whole mask. Otherwise that
    // person's absent masks would be counted below as regions the model had not found.
    if (std::ranges::any_of(offsets, [&](int offset) { return !session.personRegionAnalyses.contains(offset); }))
        return none;
    std::vector<brisane::Image> masks;
    for (int offset : offsets)
        for (brisane::Image& mask : personRegionMasks(offset, regions, session))
            masks.push_back(std::move(mask));
    // Two people with three regions each expect 6 masks: 6 found is resolved, 5 is partially
    // resolved and 0 is missing or low confidence.
    const std::size_t expected = offsets.size() * regions.size();
    const SemanticReplayStatus status = masks.empty() ? SemanticReplayStatus::requestedPersonRegionMissingOrLowConfidence
                                        : masks.size() < expected ? SemanticReplayStatus::partiallyResolvedPersonRegions
                                                                  : SemanticReplayStatus::resolved;
    std::optional<brisane::Image> mask = brisane::SegmentationService::unionMask(masks);
    // When the regions give no union, a blank mask of the frame's analysis size goes out with the
    // status, so the caller can tell this outcome from having no mask.
    if (!mask)
        mask = emptyMaskLike(analysis.allInstancesMask);
    if (!mask)
        return none;
    return {std::move(*mask), status};
}

// Redraws the preview from the session's current selection. Unlike semanticSelectionMask, it does
// not wait for every chosen person's region analysis: people still without one add nothing, and
// the preview shows the regions at hand.
void WorkspaceModel::refreshSemanticSelectionMask()
{
    const std::optional<SemanticMaskEditingSession>& session = state_->semanticMaskEditing;
    if (!session || session->kind != brisane::MaskKind::person || !session->analysis)
        return;
    const std::vector<brisane::PersonRegion> regions = chosenPersonRegions(session->selectedPersonRegions);
    std::vector<brisane::Image> masks;
    for (int offset : session->selectedOffsets) {  // ascending: the set is ordered
        if (regions.empty()) {
            if (const brisane::Image* mask = instanceMask(*session->analysis, offset))
                masks.push_back(*mask);
        } else {
            for (brisane::Image& mask : personRegionMasks(offset, regions, *session))
                masks.push_back(std::move(mask));
        }
    }
    std::optional<brisane::Image> mask = brisane::SegmentationService::unionMask(masks);
    // Without this fallback a selection that yields no union would return without rendering, and
    // the preview would not be told that the selection is now blank.
    if (!mask)
        mask = emptyMaskLike(session->analysis->allInstancesMask);
    if (mask)
        renderPeopleSelectionPreview(*mask, session->id, session->jobID);
}

}  // namespace quessel
