// Committing the people or object chooser: the choice becomes a people or object component that
// stores the chosen instances by their anchors, the regions and the versions that made it, as a
// new layer (or one per person), a further component or the rewrite of an existing one. It is one
// undo step of its own; the selection mask the session already holds is seeded into the cache so
// the next render need not detect again; then the session closes and the written layer is chosen.

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <QDebug>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskNaming.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"
#include "app/workspace/segmentation/PersonRegionStep.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {

namespace {

using Session = WorkspaceModel::SemanticMaskEditingSession;
using Intent = WorkspaceModel::SemanticMaskEditIntent;

// The pointer leads into the recipe's vector and holds only until a layer is added. The commit
// adds layers only when creating new ones, and then it has no target pointer.
brisane::MaskLayer* layerWithID(brisane::NegativeConversionRecipe& recipe, const brisane::Uuid& id)
{
    auto layer = std::ranges::find_if(recipe.maskLayers, [&](const brisane::MaskLayer& each) { return each.id == id; });
    return layer == recipe.maskLayers.end() ? nullptr : &*layer;
}

brisane::MaskComponent* componentWithID(brisane::MaskLayer& layer, const brisane::Uuid& id)
{
    auto component =
        std::ranges::find_if(layer.components, [&](const brisane::MaskComponent& each) { return each.id == id; });
    return component == layer.components.end() ? nullptr : &*component;
}

// A replayed mask whose status says its provenance or regions are missing is not blamed on the
// raw negative: only the others record that no positive could be made.
bool statusBlamesThePositive(SemanticReplayStatus status)
{
    return status != SemanticReplayStatus::missingOrUnknownProvenance
           && status != SemanticReplayStatus::missingIdentityEvidence
           && status != SemanticReplayStatus::personRegionModelUnavailable
           && status != SemanticReplayStatus::unsupportedPersonRegion;
}

}  // namespace

void WorkspaceModel::commitSemanticMaskSession(bool separateMasks)
{
    if (!state_->semanticMaskEditing)
        return;
    // A copy, because `update` and `addition` below point into its intent and must not depend on
    // the open session while the commit changes the state.
    const Session session = *state_->semanticMaskEditing;
    const bool people = session.kind == brisane::MaskKind::person;
    const auto frameIndex = std::ranges::find_if(state_->jobs, [&](const auto& each) { return each.id() == session.jobID; });
    // A frame that has left the workspace is refused in the same way as an empty choice: the
    // chooser stays open with the message, and nothing is edited.
    if (!session.analysis || session.selectedOffsets.empty() || (people && session.selectedPersonRegions.empty())
        || frameIndex == state_->jobs.end()) {
        modifySemanticMaskEditing([](std::optional<Session>& open) {
            open->message = "Choose an instance before creating the mask.";
            open->messageIsError = true;
        });
        return;
    }
    // Kept as an index, since an iterator into the jobs might not survive the changes made before
    // the recipe is written back.
    const std::size_t index = std::size_t(frameIndex - state_->jobs.begin());
    const brisane::Uuid frame = session.jobID;

    std::vector<int> offsets;
    std::vector<brisane::SemanticInstanceAnchor> anchors;
    // Both lists are filled together, so `anchors[k]` belongs to `offsets[k]`; the separate masks
    // below rely on that. The set yields the offsets in ascending order.
    for (int offset : session.selectedOffsets) {
        if (offset < 0 || std::size_t(offset) >= session.analysis->instances.size()) {
            qWarning() << "A semantic mask commit names instance" << offset << "of" << session.analysis->instances.size();
            continue;
        }
        offsets.push_back(offset);
        anchors.push_back(session.analysis->instances[std::size_t(offset)].anchor);
    }

    brisane::MaskComponent chosen(session.kind);
    chosen.semanticAnchors = anchors;
    const bool everybody = people && session.selectedOffsets.size() == session.analysis->instances.size();
    chosen.selectsAllDetectedPeople = everybody;
    const auto* update = std::get_if<Intent::Update>(&session.intent.value);
    const auto* addition = std::get_if<Intent::AddComponent>(&session.intent.value);
    brisane::NegativeConversionRecipe recipe = frameIndex->recipe;
    brisane::MaskLayer* targetLayer = nullptr;
    brisane::MaskComponent* targetComponent = nullptr;
    if (update) {
        targetLayer = layerWithID(recipe, update->layerID);
        targetComponent = targetLayer ? componentWithID(*targetLayer, update->componentID) : nullptr;
        // Rewriting a component that names particular people does not quietly turn it into one for
        // everybody. If it named two people and these are the only two found, it goes on naming
        // them unless the selection was touched in the session.
        if (people && targetComponent)
            chosen.selectsAllDetectedPeople =
                everybody && (targetComponent->selectsAllDetectedPeople || session.personSelectionTouched);
    } else if (addition) {
        targetLayer = layerWithID(recipe, addition->layerID);
    }

    if (!people) {
        if (!session.guidancePoint)
            return;  // the object is chosen by a click
        chosen.objectGuidance = brisane::ObjectMaskGuidance{};
        chosen.objectGuidance->points = {{session.guidancePoint->x, session.guidancePoint->y}};
        chosen.semanticMaskVersion = std::string(brisane::SemanticMaskSemantics::objectVersion);
    } else {
        chosen.semanticMaskVersion = std::string(brisane::SemanticMaskSemantics::personVersion);
        chosen.personRegions = chosenPersonRegions(session.selectedPersonRegions);
        // An empty list stands for the whole person, which needs no region model, so no model
        // version is stored.
        if (!chosen.personRegions.empty())
            chosen.personModelVersion = std::string(brisane::PersonRegionSemantics::modelVersion);
    }

    if ((addition && !targetLayer) || (update && !targetComponent)) {
        endSemanticMaskSession();  // the target is gone
        return;
    }
    if (!checkNotAwaitingFilmBase({frame}))
        return;  // the notice is posted; the chooser stays open
    setLastRecipeEditDate(std::nullopt);
    // Each refusal lies above this point, so a refused commit records no edit. The jobs still hold
    // the old recipe here; the changes go into the copy and reach the frame only through
    // `modifyJobs`.
    commitEdit({frame});

    std::vector<PersonLabel> labels;
    if (const auto stored = state_->personLabelsByJobID.find(frame); stored != state_->personLabelsByJobID.end())
        labels = stored->second;
    const int rotation = displayRotationDegrees(frame);
    // The seeded entry of a committed component, with the selection mask and its status.
    auto entryFor = [&](const brisane::MaskComponent& component, const brisane::Image& mask, SemanticReplayStatus status) {
        // The replay key is built from the component as passed in, so a component must have its
        // final anchors, regions and versions before it is seeded.
        SemanticMaskCacheEntry entry{brisane::SemanticMaskReplayKey(component), std::nullopt, mask, status, std::nullopt};
        // Only region masks record the display rotation; the entries of other masks leave it
        // empty.
        if (hasPersonRegions(component))
            entry.personRegionRotationDegrees = rotation;
        if (session.positiveIsRawNegative && statusBlamesThePositive(status))
            entry.couldNotRun = MaskDetectorFailure::noPositive;
        return entry;
    };
    // Filled in step with `seededComponents` while the recipe copy is edited, and written to the
    // cache once the frame has its new recipe.
    std::vector<SemanticMaskCacheEntry> seeds;
    std::vector<brisane::Uuid> seededComponents;
    auto seed = [&](const brisane::MaskComponent& component, const brisane::Image& mask, SemanticReplayStatus status) {
        seeds.push_back(entryFor(component, mask, status));
        seededComponents.push_back(component.id);
    };
    // One mask for the whole choice: people go through the session's selection mask, which takes
    // the regions into account, and objects get the union of their instance masks. If no mask
    // comes out, nothing is seeded but the component is still committed.
    auto seedCombined = [&](const brisane::MaskComponent& component) {
        if (people) {
            const auto [mask, status] = semanticSelectionMask(session, offsets);
            if (mask)
                seed(component, *mask, status);
            return;
        }
        std::vector<brisane::Image> masks;
        for (int offset : offsets)
            masks.push_back(session.analysis->instances[std::size_t(offset)].mask);
        if (const std::optional<brisane::Image> mask = brisane::SegmentationService::unionMask(masks))
            seed(component, *mask, SemanticReplayStatus::resolved);
    };

    brisane::Uuid layerToSelect;
    if (std::holds_alternative<Intent::CreateLayer>(session.intent.value)) {
        if (separateMasks) {
            for (std::size_t k = 0; k < offsets.size(); ++k) {
                brisane::MaskComponent one = chosen;
                // Copies of `chosen` share its id. Without a new one the layers would hold
                // components with the same id, and their cache entries would overwrite each other.
                one.id = brisane::Uuid::random();
                one.semanticAnchors = {anchors[k]};
                // Each of these masks stands for one person, even when everybody was chosen. With
                // offsets 0 and 2, two layers are made, each with a single anchor.
                one.selectsAllDetectedPeople = false;
                brisane::MaskLayer layer(peopleMaskTitle(one, labels, false));
                layer.components = {one};
                recipe.maskLayers.push_back(layer);
                // The first of the new layers is the one selected after the commit.
                if (k == 0)
                    layerToSelect = layer.id;
                const auto [mask, status] = semanticSelectionMask(session, {offsets[k]});
                if (mask)
                    seed(one, *mask, status);
            }
        } else {
            brisane::MaskLayer layer(people ? peopleMaskTitle(chosen, labels, false)
                                            : std::string(brisane::displayName(session.kind)));
            layer.components = {chosen};
            recipe.maskLayers.push_back(layer);
            layerToSelect = layer.id;
            seedCombined(chosen);
        }
    } else if (addition) {
        // The first component of a layer has nothing to combine with, so it adds whatever mode was
        // asked for; subtracting from an empty layer would leave nothing.
        if (targetLayer->components.empty())
            chosen.mode = brisane::MaskCombineMode::add;
        else
            chosen.mode = addition->mode;
        targetLayer->components.push_back(chosen);
        layerToSelect = targetLayer->id;
        seedCombined(chosen);
    } else {
        // Copied field by field, so the component keeps its id, its combine mode and its other
        // settings; assigning `chosen` as a whole would replace them.
        targetComponent->semanticAnchors = chosen.semanticAnchors;
        targetComponent->selectsAllDetectedPeople = chosen.selectsAllDetectedPeople;
        targetComponent->objectGuidance = chosen.objectGuidance;
        targetComponent->semanticMaskVersion = chosen.semanticMaskVersion;
        targetComponent->personRegions = chosen.personRegions;
        targetComponent->personModelVersion = chosen.personModelVersion;
        // The title describes this component alone, so a layer with further components keeps its
        // name.
        if (people && targetLayer->components.size() == 1)
            targetLayer->name = peopleMaskTitle(*targetComponent, labels, false);
        layerToSelect = targetLayer->id;
        // Seeds the rewritten component and not `chosen`, whose id does not occur in the recipe in
        // this case.
        seedCombined(*targetComponent);
    }

    // The recipe is moved away here, so the target pointers are not used after this line; the
    // layer to select was copied by id beforehand.
    modifyJobs([&](FrameList& jobs) { jobs[index].recipe = std::move(recipe); });
    if (!seeds.empty())
        modifySemanticMaskCache([&](SemanticMasksByFrame& cache) {
            // Replaces the old entry of a rewritten component, whose key described the previous
            // choice. This precedes `requestRender`, so the render it asks for can find the seeded
            // masks.
            for (std::size_t k = 0; k < seeds.size(); ++k)
                cache[frame].insert_or_assign(seededComponents[k], seeds[k]);
        });

    markJobAdjusted(index);
    // Region preparation serves the session that is about to close, so it is stopped before the
    // session goes.
    if (state_->personRegionAnalysisTask) {
        state_->personRegionAnalysisTask->cancel();
        setPersonRegionAnalysisTask(std::nullopt);
    }
    if (state_->personRegionPreparationRunning)
        setPersonRegionPreparationRunning(false);
    setSemanticMaskEditing(std::nullopt);
    setSemanticAnalysisTask(std::nullopt);  // it has finished: not cancelled
    setSelectedMaskLayerID(layerToSelect);
    // A hidden overlay is switched on so that the mask just written can be seen.
    if (!state_->maskOverlayVisible)
        setMaskOverlayVisible(true);
    requestRender(false);
    refreshMaskOverlay();
    scheduleWorkspaceSave();
}

}  // namespace quessel
