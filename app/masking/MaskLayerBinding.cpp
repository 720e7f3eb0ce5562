/*
 * Finds a mask layer by id in the active job's recipe and edits it by value. A change is made to a
 * copy of the layer, that copy goes into a copy of the recipe, and the model gets the recipe as
 * one update. The writers share changeLayer, which hides the overlay, reads, changes and writes,
 * in that order. A binding keeps the id and no pointer to the layer, and searches again on each
 * call, so a layer that has gone between two calls is noticed by the second one.
 */
#include "app/masking/MaskLayerBinding.h"

#include <algorithm>
#include <functional>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

using Layer = brisane::MaskLayer;

// Null means that there is no active job; a job without masks gives an empty list instead. The
// pointer leads into the job's own recipe, so use it at once and do not keep it across a model
// update.
const std::vector<Layer>* activeLayers(const WorkspaceModel& model)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    return active ? &active->recipe.maskLayers : nullptr;
}

const Layer* layerWithID(const WorkspaceModel& model, const brisane::Uuid& id)
{
    const std::vector<Layer>* layers = activeLayers(model);
    if (!layers)
        return nullptr;
    const auto found = std::ranges::find(*layers, id, &Layer::id);
    return found == layers->end() ? nullptr : &*found;
}

// The overlay goes away while the user adjusts, so that the adjustment itself shows.
void hideOverlayForAnEdit(WorkspaceModel& model)
{
    if (model.maskOverlayVisible())
        model.setMaskOverlayVisible(false);
}

// The overlay is hidden before the write is tried, so it stays hidden even when the write is then
// dropped and this returns false.
bool changeLayer(WorkspaceModel& model, const MaskLayerBinding& binding, const std::function<void(Layer&)>& change)
{
    hideOverlayForAnEdit(model);
    // This has to be a copy: read() refers either to the layer inside the recipe or to the shared
    // fallback layer, and `change` must alter neither.
    Layer layer = binding.read();
    change(layer);
    return binding.write(layer);
}

}  // namespace

MaskLayerBinding::MaskLayerBinding(WorkspaceModel& model, brisane::Uuid layerID)
    : model_(model)
    , layerID_(layerID)
{
}

const Layer* MaskLayerBinding::find() const
{
    return layerWithID(model_, layerID_);
}

const Layer& MaskLayerBinding::read() const
{
    // Static, because read() returns a reference that has to outlive the call; every binding
    // shares this one layer.
    static const Layer fresh("Mask");
    const Layer* layer = find();
    return layer ? *layer : fresh;
}

bool MaskLayerBinding::write(const Layer& layer) const
{
    const brisane::NegativeConversionJob* active = model_.activeJob();
    if (!active)
        return false;
    // Work on a copy, so that the job's recipe stays as it is until the model takes the update.
    brisane::NegativeConversionRecipe recipe = active->recipe;
    // The search uses the binding's id and not `layer.id`. When the layer is gone, an edit made on
    // the fallback from read() ends here without a match.
    const auto found = std::ranges::find(recipe.maskLayers, layerID_, &Layer::id);
    if (found == recipe.maskLayers.end())
        return false;
    *found = layer;
    return model_.updateActiveRecipe(std::move(recipe), true);
}

std::optional<MaskLayerBinding> selectedLayerBinding(WorkspaceModel& model)
{
    const std::optional<brisane::Uuid>& selected = model.selectedMaskLayerID();
    if (!selected || !layerWithID(model, *selected))
        return std::nullopt;
    return MaskLayerBinding(model, *selected);
}

bool writeLayerValue(WorkspaceModel& model, const MaskLayerBinding& layer, double Layer::* field, double value)
{
    return changeLayer(model, layer, [&](Layer& edited) { edited.*field = value; });
}

bool writeGradeWheel(WorkspaceModel& model, const MaskLayerBinding& layer, ColorGradeWheelChannel channel, double hue,
                     double amount)
{
    const MaskGradeFields fields = maskGradeFields(channel);
    return changeLayer(model, layer, [&](Layer& edited) {
        edited.*fields.hue = hue;
        edited.*fields.amount = amount;
    });
}

bool writeLayerToneCurve(WorkspaceModel& model, const MaskLayerBinding& layer, const brisane::ToneCurveSettings& curve)
{
    return changeLayer(model, layer, [&](Layer& edited) { edited.toneCurve = curve; });
}

// Gives pointers to members, so one writer can serve all the wheels: for shadows,
// `edited.*fields.hue` is `gradeShadowsHue`.
MaskGradeFields maskGradeFields(ColorGradeWheelChannel channel)
{
    switch (channel) {
    case ColorGradeWheelChannel::shadows: return {&Layer::gradeShadowsHue, &Layer::gradeShadowsAmount};
    case ColorGradeWheelChannel::midtones: return {&Layer::gradeMidtonesHue, &Layer::gradeMidtonesAmount};
    case ColorGradeWheelChannel::highlights: return {&Layer::gradeHighlightsHue, &Layer::gradeHighlightsAmount};
    case ColorGradeWheelChannel::global: return {&Layer::gradeGlobalHue, &Layer::gradeGlobalAmount};
    }
    // Reached only by a value outside the four enumerators, which is treated as the global wheel.
    return {&Layer::gradeGlobalHue, &Layer::gradeGlobalAmount};
}

}  // namespace quessel
