// The mask component parameter setters. Each finds the layer and the component in a copy of the
// active frame's recipe, writes its field after its own clamp or fold, and hands the copy to
// updateActiveRecipe, which records (or coalesces) the undo step, marks the frame adjusted,
// refreshes the overlay and saves; it renders only when the layer can change the image.
//
// A value that is not a number, or a zero divisor, is refused with nothing written: the
// workspace writer refuses non-finite numbers, so one such value in a recipe would make every
// later save of the workspace fail.

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/LinearGradientMove.h"
#include "app/workspace/masks/MaskEditLayerGeometry.h"

namespace quessel {

namespace {

using Write = std::function<void(brisane::MaskComponent&)>;

// NaN and both infinities fail. The setters put this test before the && so that a refused value
// stops the call before the recipe is even copied.
bool allFinite(std::initializer_list<double> values)
{
    return std::ranges::all_of(values, [](double value) { return std::isfinite(value); });
}

// 0…limit: a value at or below 0 becomes 0, one above the limit the limit.
double clampedToLimit(double value, double limit)
{
    // Callers check allFinite first, because NaN fails the <= test and std::min would then hand it
    // back unchanged, while an infinity would pass for the limit. With a limit of 100, -5 becomes
    // 0, 40 stays 40 and 250 becomes 100.
    return value <= 0 ? 0 : std::min(value, limit);
}

// The common road: the copy, the lookups, the write, the render decision and the update.
bool writeMaskComponent(WorkspaceModel& model, const brisane::Uuid& layerID, const brisane::Uuid& componentID,
                        const Write& write)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active)
        return false;
    // The lookups and the write work on this copy, so a missing layer or component leaves the
    // frame's own recipe untouched. The iterators below point into the copy and hold only until it
    // is moved away.
    brisane::NegativeConversionRecipe recipe = active->recipe;
    const auto layer = std::ranges::find(recipe.maskLayers, layerID, &brisane::MaskLayer::id);
    if (layer == recipe.maskLayers.end())
        return false;
    const auto component = std::ranges::find(layer->components, componentID, &brisane::MaskComponent::id);
    if (component == layer->components.end())
        return false;
    // The function is called once, here, and not kept, so the setters' lambdas can capture their
    // arguments by reference.
    write(*component);
    // Read after the write and before the move in the next statement, since `layer` points into
    // `recipe`. A disabled layer, or one without adjustments, still gets its new value but asks
    // for no render.
    const bool imageCanChange = layer->enabled && layer->hasAdjustments() && !layer->components.empty();
    // The setters pass this result on. finishLinearGradientPlacement depends on it: a false keeps
    // the placement pending.
    return model.updateActiveRecipe(std::move(recipe), imageCanChange);
}

// A value divided by the control's scale; none when either is unusable or the quotient is not finite.
std::optional<double> scaledValue(double value, double divisor)
{
    // The divisor is tested before the division, so 25 over 100 goes on to give 0.25, while 25
    // over 0 gives none.
    if (!allFinite({value, divisor}) || divisor == 0)
        return std::nullopt;
    const double scaled = value / divisor;
    // Two finite numbers can still overflow: 1e300 over 1e-10 is infinite and must not reach the
    // recipe.
    return std::isfinite(scaled) ? std::optional<double>(scaled) : std::nullopt;
}

}  // namespace

// The value is stored as given, negative ones included; being finite is the only condition.
bool WorkspaceModel::setLuminanceRangeLowExpansion(const brisane::Uuid& layer, const brisane::Uuid& component,
                                                   double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.luminanceRangeLowExpansion = value;
           });
}

// The counterpart for the high side, likewise stored without a clamp.
bool WorkspaceModel::setLuminanceRangeHighExpansion(const brisane::Uuid& layer, const brisane::Uuid& component,
                                                    double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.luminanceRangeHighExpansion = value;
           });
}

// Writes the same field as setRangeLowFeather, but from a control value and its scale, and without
// the clamp to 0…1: 30 over 100 stores 0.3, and 150 over 100 stores 1.5.
bool WorkspaceModel::setLuminanceRangeLowFeather(const brisane::Uuid& layer, const brisane::Uuid& component,
                                                 double value, double divisor)
{
    const std::optional<double> feather = scaledValue(value, divisor);
    return feather && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.rangeLowFeather = *feather;
           });
}

// The high side of the same conversion; it shares rangeHighFeather with setRangeHighFeather.
bool WorkspaceModel::setLuminanceRangeHighFeather(const brisane::Uuid& layer, const brisane::Uuid& component,
                                                  double value, double divisor)
{
    const std::optional<double> feather = scaledValue(value, divisor);
    return feather && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.rangeHighFeather = *feather;
           });
}

bool WorkspaceModel::setRangeLower(const brisane::Uuid& layer, const brisane::Uuid& component, double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               // The upper bound is read from the component at the moment of writing, so the new
               // lower bound is worked out against the value now in the recipe rather than one the
               // caller may have kept. The upper bound itself is not assigned here.
               edited.rangeLower = brisane::MaskRangeSemantics::movingLower(value, edited.rangeUpper);
           });
}

bool WorkspaceModel::setRangeUpper(const brisane::Uuid& layer, const brisane::Uuid& component, double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               // The mirror of setRangeLower: the present lower bound goes in with the request,
               // and only the upper one is assigned.
               edited.rangeUpper = brisane::MaskRangeSemantics::movingUpper(value, edited.rangeLower);
           });
}

// Takes the feather directly as a fraction: 1.4 is stored as 1 and -0.2 as 0. No divisor is
// involved, unlike setLuminanceRangeLowFeather.
bool WorkspaceModel::setRangeLowFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.rangeLowFeather = clampedToLimit(value, 1);
           });
}

bool WorkspaceModel::setRangeHighFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.rangeHighFeather = clampedToLimit(value, 1);
           });
}

// Kept on a scale of 0…100, not the 0…1 of the range feathers, so a value must not be carried from
// one to the other unscaled.
bool WorkspaceModel::setColorFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.colorFeather = clampedToLimit(value, 100);
           });
}

// Unlike the colour feather and tolerance, the expansion has no limits here, so a negative value
// is stored too.
bool WorkspaceModel::setColorRangeExpansion(const brisane::Uuid& layer, const brisane::Uuid& component, double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.colorRangeExpansion = value;
           });
}

// The limit is 300 here, so 250 is kept as it is, where setColorFeather would cut it to 100.
bool WorkspaceModel::setColorTolerance(const brisane::Uuid& layer, const brisane::Uuid& component, double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.colorTolerance = clampedToLimit(value, 300);
           });
}

bool WorkspaceModel::setMaskComponentInverted(const brisane::Uuid& layer, const brisane::Uuid& component,
                                              bool inverted)
{
    return writeMaskComponent(*this, layer, component,
                              [&](brisane::MaskComponent& edited) { edited.inverted = inverted; });
}

bool WorkspaceModel::setMaskComponentFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.feather = value;
           });
}

// For a layer's first brush component this also chooses between Paint and Erase: paintBrushStroke
// reads the stored mode, and subtract there makes the following strokes erase. Strokes already
// recorded keep their own erase flag.
bool WorkspaceModel::setMaskComponentMode(const brisane::Uuid& layer, const brisane::Uuid& component,
                                          brisane::MaskCombineMode mode)
{
    return writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) { edited.mode = mode; });
}

bool WorkspaceModel::setRadialEdgeFeather(const brisane::Uuid& layer, const brisane::Uuid& component, double value)
{
    return allFinite({value}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.edgeFeather = value;
           });
}

// One entry for dragging either handle: `start` picks the end to move and the other end stays
// where it is. The finite check is left to the setter called.
bool WorkspaceModel::moveLinearGradientHandle(const brisane::Uuid& layer, const brisane::Uuid& component, bool start,
                                              double x, double y)
{
    return start ? setLinearGradientStart(layer, component, x, y) : setLinearGradientEnd(layer, component, x, y);
}

// Collapses the gradient to a single point, which is how startLinearGradientPlacement marks the
// press; the release then moves the end away with setLinearGradientEnd. All four fields go in one
// write, so no update shows a new start with an old end.
bool WorkspaceModel::placeLinearGradientHandles(const brisane::Uuid& layer, const brisane::Uuid& component, double x,
                                                double y)
{
    return allFinite({x, y}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.startX = x;
               edited.startY = y;
               edited.endX = x;
               edited.endY = y;
           });
}

bool WorkspaceModel::setLinearGradientStart(const brisane::Uuid& layer, const brisane::Uuid& component, double x,
                                            double y)
{
    return allFinite({x, y}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.startX = x;
               edited.startY = y;
           });
}

// Also completes a pending placement: finishLinearGradientPlacement calls it on release and clears
// the placement only when it answers true.
bool WorkspaceModel::setLinearGradientEnd(const brisane::Uuid& layer, const brisane::Uuid& component, double x,
                                          double y)
{
    return allFinite({x, y}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.endX = x;
               edited.endY = y;
           });
}

// The centre is not clamped, so it may lie anywhere finite. The radii and the angle are not
// touched.
bool WorkspaceModel::setRadialCenter(const brisane::Uuid& layer, const brisane::Uuid& component, double x, double y)
{
    return allFinite({x, y}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               edited.centerX = x;
               edited.centerY = y;
           });
}

bool WorkspaceModel::resizeRadialComponentX(const brisane::Uuid& layer, const brisane::Uuid& component, double x,
                                            double y, double aspect)
{
    // A zero aspect is refused along with non-finite input, before the recipe is copied.
    if (!allFinite({x, y, aspect}) || aspect == 0)
        return false;
    return writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
        // The helper gets the whole component from the copy, so the new radius is worked out from
        // the geometry now in the recipe. Only radiusX is assigned here.
        edited.radiusX = resizeRadialRadiusX(edited, x, y, aspect);
    });
}

// The same steps and refusals as resizeRadialComponentX, with radiusY as the field assigned.
bool WorkspaceModel::resizeRadialComponentY(const brisane::Uuid& layer, const brisane::Uuid& component, double x,
                                            double y, double aspect)
{
    if (!allFinite({x, y, aspect}) || aspect == 0)
        return false;
    return writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
        edited.radiusY = resizeRadialRadiusY(edited, x, y, aspect);
    });
}

bool WorkspaceModel::rotateRadialComponent(const brisane::Uuid& layer, const brisane::Uuid& component, double degrees)
{
    return allFinite({degrees}) && writeMaskComponent(*this, layer, component, [&](brisane::MaskComponent& edited) {
               // This helper changes the component in place, where the two resize helpers return a
               // radius to assign.
               rotateRadialAngle(edited, degrees);
           });
}

namespace {

// A first-version colour range's sample list: its own undo step (the next slider edit starts
// another), then the frame marked adjusted, rendered, the overlay refreshed and saved. Contribution
// components keep their samples in their contributions, edited elsewhere. Nothing happens when
// `applies` finds nothing to change.
void editColorSamples(WorkspaceModel& model, const brisane::Uuid& layerID, const brisane::Uuid& componentID,
                      const std::function<bool(const std::vector<brisane::MaskColorSample>&)>& applies,
                      const std::function<void(std::vector<brisane::MaskColorSample>&)>& edit)
{
    const std::optional<brisane::Uuid> frame = model.activeJobID();
    const std::optional<std::size_t> index = frame ? model.jobIndex(*frame) : std::nullopt;
    if (!index)
        return;
    const std::vector<brisane::MaskLayer>& layers = model.jobs()[*index].recipe.maskLayers;
    const auto layer = std::ranges::find(layers, layerID, &brisane::MaskLayer::id);
    if (layer == layers.end())
        return;
    const auto component = std::ranges::find(layer->components, componentID, &brisane::MaskComponent::id);
    if (component == layer->components.end())
        return;
    // Positions are kept instead of iterators, because the edit below reaches the component afresh
    // through the list that modifyJobs hands over.
    const auto layerAt = static_cast<std::size_t>(layer - layers.begin());
    const auto componentAt = static_cast<std::size_t>(component - layer->components.begin());
    // A component with no version set passes, as does one that carries the current version; one
    // with a different version is left alone.
    if (component->rangeSemanticsVersion
        && *component->rangeSemanticsVersion != brisane::MaskRangeSemantics::version)
        return;
    // Asked before anything is written, so a request that would change nothing adds no undo step
    // and starts no render or save.
    if (!applies(component->colorSamples))
        return;
    // Must stay ahead of commitEdit, or a refused edit would leave an undo step with no change
    // behind it.
    if (!model.checkNotAwaitingFilmBase({*frame}))
        return;  // its notice is shown
    // Clearing the date keeps this step from merging with a slider edit just before it. commitEdit
    // then has to run before modifyJobs, while the recipe still holds the old samples.
    model.setLastRecipeEditDate(std::nullopt);
    model.commitEdit({*frame});
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        edit(jobs[*index].recipe.maskLayers[layerAt].components[componentAt].colorSamples);
    });
    // These follow-up calls are made by hand because this path does not go through
    // updateActiveRecipe. The render is requested whether or not the layer can change the image,
    // unlike in writeMaskComponent.
    model.markJobAdjusted(*index);
    model.requestRender(false);
    model.refreshMaskOverlay();
    model.scheduleWorkspaceSave();
}

}  // namespace

void WorkspaceModel::removeColorSample(const brisane::Uuid& layer, const brisane::Uuid& component,
                                       const brisane::Uuid& sample)
{
    editColorSamples(
        *this, layer, component,
        [&](const std::vector<brisane::MaskColorSample>& samples) {
            // An id that is not in the list ends the edit here, before an undo step is made.
            return std::ranges::find(samples, sample, &brisane::MaskColorSample::id) != samples.end();
        },
        [&](std::vector<brisane::MaskColorSample>& samples) {
            std::erase_if(samples, [&](const brisane::MaskColorSample& kept) { return kept.id == sample; });
        });
}

void WorkspaceModel::clearColorSamples(const brisane::Uuid& layer, const brisane::Uuid& component)
{
    // An already empty list counts as nothing to change, so clearing twice gives one undo step,
    // not two.
    editColorSamples(
        *this, layer, component, [](const std::vector<brisane::MaskColorSample>& samples) { return !samples.empty(); },
        [](std::vector<brisane::MaskColorSample>& samples) { samples.clear(); });
}

// One bad coordinate among the four leaves both ends as they were. Calling the two single-end
// setters instead would make two updates, with a gradient of changed length and angle between
// them.
bool moveLinearGradient(WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& component,
                        brisane::Point start, brisane::Point end)
{
    return allFinite({start.x, start.y, end.x, end.y})
           && writeMaskComponent(model, layer, component, [&](brisane::MaskComponent& edited) {
                  edited.startX = start.x;
                  edited.startY = start.y;
                  edited.endX = end.x;
                  edited.endY = end.y;
              });
}

}  // namespace quessel
