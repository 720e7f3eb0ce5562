// The range-mask session: opening it, reconciling it after undo, redo, paste and reconversions,
// and what the canvas and the panel read of it.

#include "app/workspace/masks/RangeMaskSession.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditChecks.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

namespace {

using Session = WorkspaceModel::RangeMaskEditingSession;
using Tool = WorkspaceModel::Tool;

const char* const newerVersionMessage = "This range needs a newer version of the app.";

// The result points into the recipe's own list, so it must not be used after that list has
// changed.
const brisane::MaskLayer* findLayer(const brisane::NegativeConversionRecipe& recipe, const brisane::Uuid& id)
{
    auto layer = std::ranges::find_if(recipe.maskLayers, [&](const brisane::MaskLayer& each) { return each.id == id; });
    return layer == recipe.maskLayers.end() ? nullptr : &*layer;
}

const brisane::MaskComponent* findComponent(const brisane::MaskLayer& layer, const brisane::Uuid& id)
{
    auto component =
        std::ranges::find_if(layer.components, [&](const brisane::MaskComponent& each) { return each.id == id; });
    return component == layer.components.end() ? nullptr : &*component;
}

// The session's component in `recipe`; null when the session names none or it is missing.
const brisane::MaskComponent* sessionComponentIn(const brisane::NegativeConversionRecipe& recipe, const Session& session)
{
    // A session that has yet to create its component ends here, which callers see as no component
    // rather than as an error.
    if (!session.layerID || !session.componentID)
        return nullptr;
    const brisane::MaskLayer* layer = findLayer(recipe, *session.layerID);
    return layer ? findComponent(*layer, *session.componentID) : nullptr;
}

// No version, the first one, or one of the two contribution versions.
bool isReadableRangeVersion(const std::optional<std::string>& version)
{
    // A missing version counts as readable, and the test for it must come first because the next
    // one dereferences the optional.
    return !version || *version == brisane::MaskRangeSemantics::version || usesContributionRangeSemantics(version);
}

bool isRangeKind(brisane::MaskKind kind)
{
    return kind == brisane::MaskKind::colorRange || kind == brisane::MaskKind::luminanceRange;
}

// Opening any session: the placement and the brush destination go, a new session record.
void openSession(WorkspaceModel& model, const Session& session)
{
    model.setPendingLinearPlacement(std::nullopt);
    model.setActiveBrushComponentID(std::nullopt);
    // A session without a layer id leaves the current selection alone.
    if (session.layerID)
        model.setSelectedMaskLayerID(session.layerID);
    model.setRangeMaskEditing(session);
}

// Entering the mask tool turns the overlay on, so it comes before the session sets the overlay.
void enterMaskTool(WorkspaceModel& model)
{
    if (model.activeTool() != Tool::mask)
        model.setActiveTool(Tool::mask);
}

// `Geometry` picks which form of source geometry is collected, and `Marker` must be the type built
// from it: a point or a rectangle.
template <typename Marker, typename Geometry, typename Contributions>
void collectMarkers(const Contributions& contributions, brisane::MaskKind kind, std::vector<Marker>& markers)
{
    if (!contributions)
        return;
    for (const auto& contribution : *contributions) {
        // Contributions without a recorded origin on the image, or with the other form of
        // geometry, are left out, so the number of markers can be smaller than the number of
        // contributions.
        if (!contribution.sourceGeometry)
            continue;
        const Geometry* geometry = std::get_if<Geometry>(&*contribution.sourceGeometry);
        if (!geometry)
            continue;
        // The choice has to be made at compile time: the width and height in the other branch are
        // read for rectangles only, and a plain `if` would have to compile both branches for
        // either type.
        if constexpr (std::is_same_v<Geometry, brisane::MaskRangeSourcePoint>)
            markers.push_back(Marker{contribution.id, kind, brisane::Point{geometry->x, geometry->y}});
        else
            markers.push_back(
                Marker{contribution.id, kind, brisane::Rect{geometry->x, geometry->y, geometry->width, geometry->height}});
    }
}

template <typename Marker, typename Geometry>
std::vector<Marker> markersOf(const std::optional<brisane::MaskComponent>& component)
{
    std::vector<Marker> markers;
    if (!component)
        return markers;
    // The component's kind selects the one list that is read; markers of the two kinds are never
    // mixed in one result.
    if (component->kind == brisane::MaskKind::luminanceRange)
        collectMarkers<Marker, Geometry>(component->luminanceRangeContributions, component->kind, markers);
    else
        collectMarkers<Marker, Geometry>(component->colorRangeContributions, component->kind, markers);
    return markers;
}

}  // namespace

void beginColorRangeSession(WorkspaceModel& model, const std::optional<brisane::Uuid>& layer,
                            brisane::MaskCombineMode mode, bool createsLayer)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active || !model.maskKindAvailable(brisane::MaskKind::colorRange))
        return;
    // Adding to an existing layer needs that layer in the active recipe. When the session creates
    // its own layer, no id is required.
    if (!createsLayer && (!layer || !findLayer(active->recipe, *layer)))
        return;
    Session session;
    // A fresh generation for each opening is what sets two sessions on the same target apart;
    // sampling uses it to tell its own session from a later one. The component id stays empty, so
    // the first sample creates the component.
    session.generation = brisane::Uuid::random();
    session.jobID = active->id();
    session.kind = brisane::MaskKind::colorRange;
    session.layerID = layer;
    session.pendingMode = mode;
    session.createsLayer = createsLayer;
    // The tool change comes first because it touches the overlay, which is set to its final state
    // further down.
    enterMaskTool(model);
    openSession(model, session);
    model.setRangeMaskMessage(std::string("Click a color, or drag a box, to create the range."));
    model.setRangeMaskMessageIsError(false);
    model.setRangeMaskMarkerSourcePoint(std::nullopt);
    model.setMaskMapVisible(false);
    model.setMaskOverlayVisible(!createsLayer);  // nothing to overlay before the new layer exists
    model.refreshMaskOverlay();
}

void openRangeMaskSession(WorkspaceModel& model, const brisane::Uuid& layerID, const brisane::Uuid& componentID)
{
    // The other session is ended before the lookups below, so the pointers are taken from the
    // recipe as it stands afterwards.
    if (model.semanticMaskEditing())
        model.endSemanticMaskSession();
    const brisane::NegativeConversionJob* active = model.activeJob();
    const brisane::MaskLayer* layer = active ? findLayer(active->recipe, layerID) : nullptr;
    const brisane::MaskComponent* component = layer ? findComponent(*layer, componentID) : nullptr;
    if (!component || !isRangeKind(component->kind) || !model.maskKindAvailable(component->kind))
        return;
    // Kind, readability and mode are copied out before the model is changed; nothing after those
    // calls reads through the component pointer, which might no longer be valid.
    const brisane::MaskKind kind = component->kind;
    const bool readable = isReadableRangeVersion(component->rangeSemanticsVersion);
    Session session;
    session.generation = brisane::Uuid::random();
    session.jobID = active->id();
    session.kind = kind;
    session.layerID = layerID;
    session.componentID = componentID;
    session.pendingMode = component->mode;
    enterMaskTool(model);
    openSession(model, session);
    // A component of an unknown version still opens a session, but with an error message in place
    // of the sampling hint.
    if (!readable)
        model.setRangeMaskMessage(std::string(newerVersionMessage));
    else if (kind == brisane::MaskKind::luminanceRange)
        model.setRangeMaskMessage(std::string("Click a tone, or drag a box around a range."));
    else
        model.setRangeMaskMessage(std::string("Click a color, or drag a box around several."));
    model.setRangeMaskMessageIsError(!readable);
    model.setRangeMaskMarkerSourcePoint(std::nullopt);
    model.setMaskOverlayVisible(true);
    model.setMaskMapVisible(false);
    model.refreshMaskOverlay();
}

bool WorkspaceModel::rangeMaskSessionActive() const
{
    return state_->activeTool == Tool::mask && state_->rangeMaskEditing.has_value();
}

void WorkspaceModel::reconcileRangeMaskSession()
{
    // This is a reference to the model's own optional, so it must not be read once
    // endRangeMaskSession has run; the invalid case therefore returns at once.
    const std::optional<Session>& session = state_->rangeMaskEditing;
    const brisane::NegativeConversionJob* active = activeJob();
    if (!session || !active)
        return;
    bool valid = session->jobID == active->id();
    // A session that is about to create its layer has no layer id and passes on the frame check
    // alone. With a layer id the layer must still exist, and so must the component if one is
    // named.
    if (valid && session->layerID) {
        const brisane::MaskLayer* layer = findLayer(active->recipe, *session->layerID);
        valid = layer && (!session->componentID || findComponent(*layer, *session->componentID));
    }
    if (!valid) {
        endRangeMaskSession();
        return;
    }
    // The qualified name calls the free function; inside a member function a class member of the
    // same name would otherwise be found first.
    const std::optional<brisane::MaskComponent> component = quessel::rangeMaskSessionComponent(*this);
    // The session stays open when, for example, an undo has removed its last contribution; only
    // the marker and the box being moved are dropped, since they refer to samples that are gone.
    if (component && rangeContributionsAreEmpty(*component)) {
        setRangeMaskMarkerSourcePoint(std::nullopt);
        setRangeMaskMovingContributionID(std::nullopt);
    }
}

std::optional<brisane::MaskComponent> rangeMaskSessionComponent(const WorkspaceModel& model)
{
    const std::optional<Session>& session = model.rangeMaskEditing();
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (model.activeTool() != Tool::mask || !session || !active || active->id() != session->jobID)
        return std::nullopt;
    const brisane::MaskComponent* component = sessionComponentIn(active->recipe, *session);
    // A component of the first version or with no version gives none here, although a session can
    // be open on it: only the contribution versions have samples to show or move.
    if (!component || component->kind != session->kind
        || !usesContributionRangeSemantics(component->rangeSemanticsVersion))
        return std::nullopt;
    // Returned as a copy, so callers may change the model and go on using it.
    return *component;
}

std::vector<RangeMaskSourceRegionMarker> rangeMaskRegionMarkers(const WorkspaceModel& model)
{
    return markersOf<RangeMaskSourceRegionMarker, brisane::MaskRangeSourceRectangle>(rangeMaskSessionComponent(model));
}

std::vector<RangeMaskSourcePointMarker> rangeMaskPointMarkers(const WorkspaceModel& model)
{
    return markersOf<RangeMaskSourcePointMarker, brisane::MaskRangeSourcePoint>(rangeMaskSessionComponent(model));
}

bool isRangeMaskSampling(const WorkspaceModel& model)
{
    return model.rangeMaskSamplingGeneration().has_value();
}

std::optional<std::string> rangeSamplingHint(const WorkspaceModel& model)
{
    const std::optional<Session>& session = model.rangeMaskEditing();
    if (!session)
        return std::nullopt;
    const bool colour = session->kind == brisane::MaskKind::colorRange;
    // A running sample is tested first, so its progress text is shown whatever the state of the
    // component. It names tone or colour but does not tell a click from a box.
    if (isRangeMaskSampling(model))
        return std::string(colour ? "Measuring color…" : "Measuring luminance…");
    const std::optional<bool> unreadable = rangeMaskSessionUnreadable(model);
    // No answer means that the session's frame is not active or its component is missing, and then
    // no hint is shown at all.
    if (!unreadable)
        return std::nullopt;
    if (*unreadable)
        return std::string("This range can't be edited in this version. Press Esc.");
    return std::string(colour ? "Click colors or drag a box, then Done or Esc" : "Click tones or drag a box, then Done or Esc");
}

// There are three outcomes: true or false when the question can be answered, and none when there
// is no session, its frame is not the active one, or the component it names cannot be found.
std::optional<bool> rangeMaskSessionUnreadable(const WorkspaceModel& model)
{
    const std::optional<Session>& session = model.rangeMaskEditing();
    if (!session)
        return std::nullopt;
    if (!session->componentID)
        return false;  // it creates its component with the first sample
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active || active->id() != session->jobID)
        return std::nullopt;
    const brisane::MaskComponent* component = sessionComponentIn(active->recipe, *session);
    if (!component)
        return std::nullopt;
    return !isReadableRangeVersion(component->rangeSemanticsVersion);
}

bool rangeMaskTargetUnreadable(const WorkspaceModel& model, const Session& session, std::size_t frameIndex)
{
    // Unlike rangeMaskSessionUnreadable this takes a given frame and session and has no third
    // outcome: a bad index or a component not yet created gives false, so a session's first box is
    // not refused.
    if (frameIndex >= model.jobs().size())
        return false;
    const brisane::MaskComponent* component = sessionComponentIn(model.jobs()[frameIndex].recipe, session);
    return component && !isReadableRangeVersion(component->rangeSemanticsVersion);
}

bool prepareRangeComponentForEditing(WorkspaceModel& model, brisane::MaskComponent& component)
{
    const std::optional<std::string>& version = component.rangeSemanticsVersion;
    // A component already in this version is left untouched.
    if (version == std::string(brisane::MaskRangeSemanticsV2::version))
        return true;
    // Only components with the first version or none are migrated, and the version is tested
    // before the call because the migration changes the component. Any other version, or a
    // migration that fails, goes on to the error message.
    if ((!version || *version == brisane::MaskRangeSemantics::version) && component.migrateRangeSemanticsToV2())
        return true;
    model.setRangeMaskMessage(std::string(newerVersionMessage));
    model.setRangeMaskMessageIsError(true);
    return false;
}

std::optional<brisane::Rect> sourceRectForDisplayedRect(const WorkspaceModel& model, const brisane::Rect& displayed)
{
    const std::optional<WorkspaceModel::DisplayGeometry> geometry = model.activeDisplayGeometry();
    if (!geometry)
        return std::nullopt;
    // A box dragged up or to the left can have a negative size; standardizing it first makes the
    // corner values below well ordered.
    const brisane::Rect box = displayed.standardized();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The first corner sets all four limits. Starting from the zeros above would pull the minimum
    // to 0 for any box away from the origin.
    bool first = true;
    // All four corners are mapped because rotation or mirroring changes which one is outermost. If
    // a quarter turn maps (x, y) to (y, 1 - x), the box from (0.1, 0.2) to (0.4, 0.3) becomes x
    // 0.2 to 0.3 and y 0.6 to 0.9, so width and height change places.
    for (brisane::Point corner : {brisane::Point{box.minX(), box.minY()}, brisane::Point{box.maxX(), box.minY()},
                                  brisane::Point{box.minX(), box.maxY()}, brisane::Point{box.maxX(), box.maxY()}}) {
        const brisane::Point source = geometry->sourcePoint(corner);
        minX = first ? source.x : std::min(minX, source.x);
        minY = first ? source.y : std::min(minY, source.y);
        maxX = first ? source.x : std::max(maxX, source.x);
        maxY = first ? source.y : std::max(maxY, source.y);
        first = false;
    }
    // The result is the upright box around the mapped corners, so at a slanted angle it covers
    // more of the source than the box that was drawn.
    return brisane::Rect{minX, minY, maxX - minX, maxY - minY};
}

}  // namespace quessel
