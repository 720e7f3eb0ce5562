// The scene-class picker of a land, water, vegetation or built-environment component (All and
// one tick box per class), and the segmentation outcomes the masking panel states: why a kind
// or a component cannot be computed for the active frame, and whether nothing of it was found.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

namespace {

// The table's tokens, in table order, that `chosen` holds.
std::vector<std::string> inTableOrder(brisane::MaskKind kind, const std::set<std::string>& chosen)
{
    // The result depends only on which tokens are chosen, not on the order they were ticked, so
    // two equal choices compare equal as vectors. A chosen token the table doesn't hold for this
    // kind is dropped, and one given twice appears once because `chosen` is a set.
    std::vector<std::string> tokens;
    for (std::string& token : RVSemanticMask::allTokens(kind))
        if (chosen.contains(token))
            tokens.push_back(std::move(token));
    return tokens;
}

bool tableKnows(brisane::MaskKind kind, const std::string& token)
{
    // The table differs per mask kind, so a token is checked against the kind of the component
    // being edited.
    const std::vector<std::string> table = RVSemanticMask::allTokens(kind);
    return std::ranges::find(table, token) != table.end();
}

}  // namespace

namespace {

// Where a scene-class edit writes: the active frame, the layer and the scene-element component.
struct SceneComponentPlace {
    // Positions rather than pointers: the lookup reads the const job list, and the write goes
    // through the mutable list that modifyJobs passes in. They hold only while no frame, layer or
    // component is added, removed or moved, so a place is looked up anew for each edit and not
    // kept.
    brisane::Uuid frame;
    std::size_t index = 0;
    std::size_t layerAt = 0;
    std::size_t componentAt = 0;
};

std::optional<SceneComponentPlace> sceneComponentPlace(const WorkspaceModel& model, const brisane::Uuid& layer,
                                                       const brisane::Uuid& component)
{
    // Every lookup that fails ends in none: no active frame, a frame no longer in the list, an
    // unknown layer or component, or a component that is no scene element. The callers then return
    // without touching anything.
    const std::optional<brisane::Uuid> frame = model.activeJobID();
    const std::optional<std::size_t> index = frame ? model.jobIndex(*frame) : std::nullopt;
    if (!index)
        return std::nullopt;
    const auto& layers = model.jobs()[*index].recipe.maskLayers;
    const auto foundLayer = std::ranges::find(layers, layer, &brisane::MaskLayer::id);
    if (foundLayer == layers.end())
        return std::nullopt;
    const auto& components = foundLayer->components;
    const auto foundComponent = std::ranges::find(components, component, &brisane::MaskComponent::id);
    if (foundComponent == components.end() || !brisane::isSceneElement(foundComponent->kind))
        return std::nullopt;
    return SceneComponentPlace{*frame, *index, static_cast<std::size_t>(foundLayer - layers.begin()),
                               static_cast<std::size_t>(foundComponent - components.begin())};
}

const brisane::MaskComponent& componentAt(const WorkspaceModel& model, const SceneComponentPlace& place)
{
    // Indexes without checks, so the place must come from sceneComponentPlace with no change to
    // the job list since. The reference points into the model's own list.
    return model.jobs()[place.index].recipe.maskLayers[place.layerAt].components[place.componentAt];
}

// The guard, a fresh undo step, the tokens written, a render, the overlay and a save. The
// frame's preview state stays: a class choice is no adjustment.
void writeSceneClassTokens(WorkspaceModel& model, const SceneComponentPlace& place, std::vector<std::string> tokens)
{
    // Comes first, so a refused frame gets no undo step and keeps its tokens.
    if (!model.checkNotAwaitingFilmBase({place.frame}))
        return;
    // Clearing the date before commitEdit keeps this choice from joining an earlier edit's undo
    // step. commitEdit in turn runs before modifyJobs, while the recipe still holds the old
    // tokens.
    model.setLastRecipeEditDate(std::nullopt);
    model.commitEdit({place.frame});
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        jobs[place.index].recipe.maskLayers[place.layerAt].components[place.componentAt].semanticClassTokens =
            std::move(tokens);
    });
    model.requestRender(false);
    model.refreshMaskOverlay();
    model.scheduleWorkspaceSave();
}

}  // namespace

void WorkspaceModel::selectAllSceneClasses(const brisane::Uuid& layer, const brisane::Uuid& component,
                                           const std::vector<std::string>& tokens)
{
    const std::optional<SceneComponentPlace> place = sceneComponentPlace(*this, layer, component);
    if (!place)
        return;
    const brisane::MaskComponent& current = componentAt(*this, *place);
    // The tokens pass through a set and the table, so the caller's order, duplicates and unknown
    // entries don't reach the recipe.
    std::vector<std::string> chosen = inTableOrder(current.kind, {tokens.begin(), tokens.end()});
    // Choosing what is already stored adds no undo step, render or save.
    if (current.semanticClassTokens == chosen)
        return;
    writeSceneClassTokens(*this, *place, std::move(chosen));
}

void WorkspaceModel::toggleSceneClass(const brisane::Uuid& layer, const brisane::Uuid& component,
                                      const std::string& token)
{
    const std::optional<SceneComponentPlace> place = sceneComponentPlace(*this, layer, component);
    if (!place)
        return;
    const brisane::MaskComponent& current = componentAt(*this, *place);
    // Without this check an unknown token would still cost an undo step and a render, though
    // inTableOrder would drop it.
    if (!tableKnows(current.kind, token))
        return;
    std::set<std::string> chosen(current.semanticClassTokens.begin(), current.semanticClassTokens.end());
    // erase returns the number removed: 1 means the class was ticked and is now off, 0 means it
    // was off and is added. Unticking the last class leaves an empty list, which is written like
    // any other.
    if (!chosen.erase(token))
        chosen.insert(token);
    writeSceneClassTokens(*this, *place, inTableOrder(current.kind, chosen));
}

namespace {

const EditorSegmentationOutcome* activeOutcome(const WorkspaceModel& model, const brisane::MaskComponent& component)
{
    // Null covers three cases alike: no active frame, no outcomes for that frame, and none under
    // this component's key. The pointer refers into the model's map, so it is for use at once, not
    // for keeping.
    if (!model.activeJobID())
        return nullptr;
    const auto outcomes = model.segmentationOutcomes().find(*model.activeJobID());
    if (outcomes == model.segmentationOutcomes().end())
        return nullptr;
    const auto outcome = outcomes->second.find(EditorSegmentationKey::forComponent(component));
    return outcome == outcomes->second.end() ? nullptr : &outcome->second;
}

std::optional<std::string> unavailableMessage(const EditorSegmentationOutcome* outcome)
{
    // No outcome and an outcome of another kind both give none, so a missing message doesn't mean
    // the segmentation succeeded.
    if (!outcome)
        return std::nullopt;
    if (const auto* unavailable = std::get_if<EditorSegmentationOutcome::Unavailable>(&outcome->value))
        return unavailable->message;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WorkspaceModel::segmentationUnavailableMessage(const brisane::MaskComponent& component) const
{
    return unavailableMessage(activeOutcome(*this, component));
}

bool WorkspaceModel::segmentationIsAbsent(const brisane::MaskComponent& component) const
{
    const EditorSegmentationOutcome* outcome = activeOutcome(*this, component);
    // False also when no outcome is recorded, so a component still without a result isn't reported
    // as absent.
    return outcome && std::holds_alternative<EditorSegmentationOutcome::Absent>(outcome->value);
}

std::optional<std::string> WorkspaceModel::maskKindUnavailableMessage(brisane::MaskKind kind) const
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return std::nullopt;
    // The first message in layer order, then component order, wins. A component of this kind
    // without one doesn't end the search.
    for (const brisane::MaskLayer& layer : active->recipe.maskLayers)  // hidden layers count too
        for (const brisane::MaskComponent& component : layer.components)
            if (component.kind == kind)
                if (std::optional<std::string> message = unavailableMessage(activeOutcome(*this, component)))
                    return message;
    return std::nullopt;
}

}  // namespace quessel
