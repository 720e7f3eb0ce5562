/*
 * Works out what the masking panel shows: its measures, the order of its list, its guidance and
 * notices, and the labels of the brush button. The functions keep no state and change nothing;
 * most take plain values, while subjectDetectorFailed and maskingPanelFilmType read the model.
 * Where several conditions hold at once, the order of the tests decides which text wins.
 */
#include "app/masking/MaskingPanelRules.h"

#include <algorithm>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

// The members are filled by position, so the values must follow the order in which the struct
// declares them.
MaskingPanelMetrics maskingPanelMetrics(double s)
{
    return {10 * s, 13 * s, 40 * s, 6 * s, 5 * s, 4 * s};
}

// Half the room the name leaves, between 0 and `padding`. For a row of 40 and a padding of 5, a
// name block of 32 gives 4, one of 20 gives 5 rather than 10, and one of 50 gives 0. The inner max
// keeps the upper bound from falling below 0, which std::clamp does not allow.
int maskRowVerticalPadding(int rowHeight, int padding, int nameBlockHeight)
{
    return std::clamp((rowHeight - nameBlockHeight) / 2, 0, std::max(0, padding));
}

// The last layer comes first: three layers give the indices 2, 1, 0. The test decrements after
// comparing, so an empty list ends at once and the unsigned index never wraps inside the loop.
// Each entry points into `layers` and is good only while that vector is unchanged.
std::vector<MaskListEntry> maskListEntries(const std::vector<brisane::MaskLayer>& layers)
{
    std::vector<MaskListEntry> entries;
    entries.reserve(layers.size());
    for (std::size_t index = layers.size(); index-- > 0;)
        entries.push_back({"layer-" + layers[index].id.toString() + "-" + std::to_string(index), &layers[index]});
    return entries;
}

// Room for two rows at least and five at most, with gaps of 4 between them. With a row height of
// 40, seven layers give a minimum of 84 and an ideal of 216 (200 + 4 × 4); one layer gives 40 for
// both.
MaskListHeights maskListHeights(int n, double h)
{
    const int shownAtLeast = std::min(n, 2);
    const int shownAtMost = std::min(n, 5);
    const double minimum = h * shownAtLeast + (n >= 2 ? 4 : 0);
    const double ideal = h * shownAtMost + (n >= 2 ? 4.0 * (shownAtMost - 1) : 0);
    return {minimum, ideal, ideal};
}

// A range session that creates a component comes before any semantic guidance; the general text is
// left for when neither applies.
std::string maskingGuidance(bool rangeSessionCreatesComponent, const std::optional<std::string>& semanticGuidance)
{
    if (rangeSessionCreatesComponent)
        return rangeGuidance;
    if (semanticGuidance)
        return *semanticGuidance;
    return addMaskGuidance;
}

// Nothing is reported while segmentation runs. A failed detector hides the "known empty" notice of
// its kind, but subject and sky are judged apart, so both can appear, subject first.
std::vector<MaskingNotice> maskingNotices(const MaskingNoticeInputs& in)
{
    std::vector<MaskingNotice> notices;
    if (in.segmentationRunning)
        return notices;
    if (in.hasSubjectOrBackgroundComponent) {
        if (in.subjectDetectorFailed)
            notices.push_back({subjectDetectorFailedNotice, true});
        else if (in.subjectKnownEmpty)
            notices.push_back({noSubjectNotice, false});
    }
    if (!in.hasSkyComponent)
        return notices;
    if (in.skyUnavailableMessage)
        notices.push_back({*in.skyUnavailableMessage, true});
    else if (in.skyKnownEmpty)
        notices.push_back({noSkyNotice, false});
    return notices;
}

bool subjectDetectorFailed(const WorkspaceModel& model)
{
    const std::optional<brisane::Uuid>& frame = model.activeJobID();
    if (!frame)
        return false;
    const auto failures = model.segmentationCouldNotRun().find(*frame);
    if (failures == model.segmentationCouldNotRun().end())
        return false;
    const auto failure = failures->second.find(EditorSegmentationKey{brisane::MaskKind::subject, {}});
    // A failure recorded for another reason than `detectorFailed` does not count here.
    return failure != failures->second.end() && failure->second == WorkspaceModel::MaskDetectorFailure::detectorFailed;
}

bool layersHaveComponentOf(const std::vector<brisane::MaskLayer>& layers, std::initializer_list<brisane::MaskKind> kinds)
{
    return std::ranges::any_of(layers, [&](const brisane::MaskLayer& layer) {
        return std::ranges::any_of(layer.components, [&](const brisane::MaskComponent& component) {
            return std::ranges::find(kinds, component.kind) != kinds.end();
        });
    });
}

// Without an active job this is the film type of a default recipe. A job that has no analysis yet
// passes null, and effectiveFilmType gets only the recipe to go by.
brisane::FilmType maskingPanelFilmType(const WorkspaceModel& model)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active)
        return brisane::NegativeConversionRecipe{}.filmType;
    const auto found = model.analyses().find(active->id());
    return effectiveFilmType(active->recipe, found == model.analyses().end() ? nullptr : &found->second);
}

// The tests run from strongest to weakest: a mask without components is disabled even if the brush
// is active, and an active brush offers to deactivate whether or not the mask is selected. For an
// unselected mask the label speaks of selecting, since refining takes a second click.
BrushRefineLabels brushRefineLabels(const std::string& name, bool hasComponents, bool brushAvailable,
                                    bool brushActive, bool selected)
{
    if (!hasComponents || !brushAvailable)
        return {name + " has no components to refine with a brush", "This mask has no components to refine with a brush",
                false};
    if (brushActive)
        return {"Deactivate the brush on " + name, "Deactivates the brush. Your strokes stay.", true};
    if (selected)
        return {"Refine " + name + " with a brush",
                "Refine with Brush: paint to extend this mask, or switch to Erase in the brush's controls beneath its "
                "entry below to take the selection back off it",
                true};
    return {"Select " + name, "Selects this mask. Click again to refine it with a brush.", true};
}

bool maskMapBoxDisabled(bool rangeSessionCreatesLayer)
{
    return rangeSessionCreatesLayer;
}

}  // namespace quessel
