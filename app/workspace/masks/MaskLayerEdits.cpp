// The per-layer edits of the masking panel (show or hide, Invert, Reset Adjustments, Duplicate,
// Rename) and removing every mask of the active frame. Each is one undo step of its own that a
// following slider edit never joins; an edit that would change nothing records nothing.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskNaming.h"

namespace quessel {

namespace {

using Layers = std::vector<brisane::MaskLayer>;

// One layer edit: whether it would change nothing, the change itself, and what follows it.
struct LayerEdit {
    std::function<bool(const brisane::MaskLayer&)> changesNothing;
    std::function<void(Layers& layers, std::size_t at)> change;
    std::function<void()> followUp;
};

std::optional<std::size_t> layerPosition(const Layers& layers, const brisane::Uuid& layer)
{
    const auto found = std::ranges::find(layers, layer, &brisane::MaskLayer::id);
    if (found == layers.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - layers.begin());
}

// Trims spaces, tabs and line breaks from both ends.
std::string trimmed(const std::string& text)
{
    constexpr const char* blank = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(blank);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

}  // namespace

void WorkspaceModel::focusMaskLayer(const brisane::Uuid& layer, bool overlayVisible)
{
    endRangeMaskSessionUnlessLayer(layer);
    setSelectedMaskLayerID(layer);
    if (state_->activeTool != Tool::mask)
        setActiveTool(Tool::mask);  // entering the mask tool shows the overlay: the choice below comes after
    setMaskOverlayVisible(overlayVisible);
}

namespace {

// The road every layer edit takes: the active frame and the layer, the edit's own no-change
// test, the film-base guard, a fresh undo step, the change in place, the follow-up, the adjusted
// mark, a render, the overlay and a save.
void editMaskLayer(WorkspaceModel& model, const brisane::Uuid& layer, const LayerEdit& edit)
{
    const std::optional<brisane::Uuid> frame = model.activeJobID();
    const std::optional<std::size_t> index = frame ? model.jobIndex(*frame) : std::nullopt;
    if (!index)
        return;
    const std::optional<std::size_t> at = layerPosition(model.jobs()[*index].recipe.maskLayers, layer);
    if (!at || edit.changesNothing(model.jobs()[*index].recipe.maskLayers[*at]))
        return;
    if (!model.checkNotAwaitingFilmBase({*frame}))
        return;
    model.setLastRecipeEditDate(std::nullopt);
    model.commitEdit({*frame});
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { edit.change(jobs[*index].recipe.maskLayers, *at); });
    if (edit.followUp)
        edit.followUp();
    model.markJobAdjusted(*index);
    model.requestRender(false);
    model.refreshMaskOverlay();
    model.scheduleWorkspaceSave();
}

}  // namespace

void WorkspaceModel::setMaskLayerEnabled(const brisane::Uuid& layer, bool enabled)
{
    editMaskLayer(*this, layer,
                  {[&](const brisane::MaskLayer& current) { return current.enabled == enabled; },
                   [&](Layers& layers, std::size_t at) { layers[at].enabled = enabled; }, nullptr});
}

void WorkspaceModel::toggleMaskLayerInverted(const brisane::Uuid& layer)
{
    editMaskLayer(*this, layer,
                  {[](const brisane::MaskLayer&) { return false; },
                   [](Layers& layers, std::size_t at) { layers[at].inverted = !layers[at].inverted; },
                   [this, layer] { focusMaskLayer(layer, true); }});
}

void WorkspaceModel::resetMaskLayerAdjustments(const brisane::Uuid& layer)
{
    editMaskLayer(*this, layer,
                  {[](const brisane::MaskLayer& current) { return !current.hasNonIdentityAdjustmentValues(); },
                   [](Layers& layers, std::size_t at) { layers[at].resetAdjustments(); },
                   [this, layer] { focusMaskLayer(layer, false); }});
}

void WorkspaceModel::duplicateMaskLayer(const brisane::Uuid& layer, bool togglingWholeLayerInversion)
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return;
    const Layers& layers = active->recipe.maskLayers;
    const std::optional<std::size_t> at = layerPosition(layers, layer);
    if (!at)
        return;
    brisane::MaskLayer copy = layers[*at].duplicated(togglingWholeLayerInversion);
    copy.name = duplicateLayerName(layers[*at].name, layers);
    const brisane::Uuid copyID = copy.id;
    editMaskLayer(*this, layer,
                  {[](const brisane::MaskLayer&) { return false; },
                   [&](Layers& edited, std::size_t original) {
                       edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(original) + 1, std::move(copy));
                   },
                   [&] {
                       setPendingLinearPlacement(std::nullopt);
                       reconcileMaskCanvasTool();
                       focusMaskLayer(copyID, true);
                   }});
}

void WorkspaceModel::renameMaskLayer(const brisane::Uuid& layer, const std::string& name)
{
    const std::string newName = trimmed(name);
    const std::optional<brisane::Uuid> frame = state_->activeJobID;
    const std::optional<std::size_t> index = frame ? jobIndex(*frame) : std::nullopt;
    if (newName.empty() || !index)
        return;
    const std::optional<std::size_t> at = layerPosition(state_->jobs[*index].recipe.maskLayers, layer);
    if (!at || state_->jobs[*index].recipe.maskLayers[*at].name == newName)
        return;
    if (!checkNotAwaitingFilmBase({*frame}))
        return;
    setLastRecipeEditDate(std::nullopt);
    commitEdit({*frame});
    modifyJobs([&](FrameList& jobs) { jobs[*index].recipe.maskLayers[*at].name = newName; });
    scheduleWorkspaceSave();  // a name changes no pixel: no render, no overlay, no adjusted mark
}

void WorkspaceModel::removeAllMaskLayers()
{
    const std::optional<brisane::Uuid> frame = state_->activeJobID;
    const std::optional<std::size_t> index = frame ? jobIndex(*frame) : std::nullopt;
    if (!index || state_->jobs[*index].recipe.maskLayers.empty())
        return;
    if (!checkNotAwaitingFilmBase({*frame}))
        return;
    setLastRecipeEditDate(std::nullopt);
    commitEdit({*frame});
    modifyJobs([&](FrameList& jobs) { jobs[*index].recipe.maskLayers.clear(); });
    reconcileMaskCanvasTool();
    setPendingLinearPlacement(std::nullopt);
    endRangeMaskSession();
    setSelectedMaskLayerID(std::nullopt);
    markJobAdjusted(*index);
    requestRender(false);
    refreshMaskOverlay();
    scheduleWorkspaceSave();
}

}  // namespace quessel
