// What the people and object chooser, the component rows and the click layer read: whether a
// session is shown, its title, guidance and confirm title, its flags, and the replay status of a
// stored people or object component. No side effects.

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {

namespace {

using Session = WorkspaceModel::SemanticMaskEditingSession;

// The open people session; null without one or for an object session.
const Session* peopleSession(const WorkspaceModel& model)
{
    // The returned pointer leads into the session bound here and is not a copy, so use it at once
    // and do not keep it past a change to the session.
    const std::optional<Session>& session = model.semanticMaskEditing();
    return session && session->kind == brisane::MaskKind::person ? &*session : nullptr;
}

// An analysis that has not arrived and one that found nothing both count as 0. Code that must tell
// them apart tests session.analysis first, as semanticMaskGuidance does.
std::size_t detectedCount(const Session& session)
{
    return session.analysis ? session.analysis->instances.size() : 0;
}

const brisane::MaskComponent* activeComponent(const brisane::NegativeConversionJob& frame, const brisane::Uuid& id)
{
    for (const brisane::MaskLayer& layer : frame.recipe.maskLayers)
        for (const brisane::MaskComponent& component : layer.components)
            if (component.id == id)
                return &component;
    return nullptr;
}

// The active frame's recorded replay of the component while it still belongs to the component as
// it is; null otherwise.
const WorkspaceModel::SemanticMaskCacheEntry* currentReplay(const WorkspaceModel& model, const brisane::Uuid& componentID)
{
    const brisane::NegativeConversionJob* frame = model.activeJob();
    const brisane::MaskComponent* component = frame ? activeComponent(*frame, componentID) : nullptr;
    if (!component)
        return nullptr;
    // The cache is keyed first by frame and then by component, so a miss at either level means
    // that no replay was recorded.
    const auto entries = model.semanticMaskCache().find(frame->id());
    if (entries == model.semanticMaskCache().end())
        return nullptr;
    const auto entry = entries->second.find(componentID);
    // An entry that no longer fits the component and recipe is treated like a missing one, so a
    // result from before an edit is not reported for the edited component.
    if (entry == entries->second.end() || !semanticEntryIsCurrent(entry->second, *component, frame->recipe))
        return nullptr;
    return &entry->second;
}

}  // namespace

bool semanticMaskSessionActive(const WorkspaceModel& model)
{
    // Both conditions are needed: a session that is still open while another tool is active does
    // not count as shown.
    return model.activeTool() == WorkspaceModel::Tool::mask && model.semanticMaskEditing().has_value();
}

std::string semanticMaskGuidance(const WorkspaceModel& model)
{
    const std::optional<Session>& session = model.semanticMaskEditing();
    if (!session)
        return {};
    // This must come before the count, because a missing analysis also counts as 0 and would
    // otherwise read as nothing detected.
    if (!session->analysis)  // an error without an analysis: it failed, or cannot start yet
        return session->messageIsError ? std::string() : "Analyzing the converted positive…";
    const std::size_t found = detectedCount(*session);
    if (session->kind == brisane::MaskKind::person) {
        if (found == 0)
            return "No people were detected in this photograph.";
        // One person skips this text and gets the shorter one below, since there is nobody to
        // untick.
        if (found > 1)
            return "Everyone is selected. Untick anyone you do not want. Then choose Entire Person or one or more "
                   "available regions; the same regions apply to every selected person.";
        return "Choose Entire Person or one or more available regions.";
    }
    if (found == 0)
        return "No selectable foreground objects were detected in this photograph.";
    return "Click the object in the photograph. Only a detected foreground instance can be selected.";
}

bool objectSessionAwaitsClick(const WorkspaceModel& model)
{
    const std::optional<Session>& session = model.semanticMaskEditing();
    // While the analysis is pending the count is 0, so clicks are awaited only once at least one
    // object has been found. The active tool is not tested here.
    return session && session->kind == brisane::MaskKind::object && detectedCount(*session) > 0;
}

std::string selectionPanelTitle(const WorkspaceModel& model)
{
    const Session* session = peopleSession(model);
    // An object session and no session at all both end here, because peopleSession returns null
    // for either.
    if (!session)
        return "SELECT OBJECT";
    // A people session still waiting for its analysis has count 0 and so already shows the first
    // title; one person needs no choice of people, only of regions.
    switch (detectedCount(*session)) {
    case 0: return "SELECT PEOPLE";
    case 1: return "SELECT REGIONS";
    default: return "SELECT PEOPLE & REGIONS";
    }
}

bool semanticSessionHasSeveralPeople(const WorkspaceModel& model)
{
    const Session* session = peopleSession(model);
    return session && detectedCount(*session) > 1;
}

bool hasSelectedPeople(const WorkspaceModel& model)
{
    const Session* session = peopleSession(model);
    return session && !session->selectedOffsets.empty();
}

bool canCreateSeparatePersonMasks(const WorkspaceModel& model)
{
    const Session* session = peopleSession(model);
    // Separate masks need two or more ticked people and an intent to create a layer; one ticked
    // person, or any other intent, gives false.
    return session && session->selectedOffsets.size() > 1
           && std::holds_alternative<WorkspaceModel::SemanticMaskEditIntent::CreateLayer>(session->intent.value);
}

bool personChooserOnRegionsStep(const WorkspaceModel& model)
{
    const Session* session = peopleSession(model);
    return session && session->personStep == WorkspaceModel::PersonMaskChooserStep::regions;
}

std::string personChooserConfirmTitle(const WorkspaceModel& model)
{
    // This reads the session of either kind, unlike the people-only queries above.
    const std::optional<Session>& session = model.semanticMaskEditing();
    if (!session)
        return "Create Person Mask";
    // The update intent is tested before the count, so editing a stored component keeps this title
    // however many people are ticked.
    if (std::holds_alternative<WorkspaceModel::SemanticMaskEditIntent::Update>(session->intent.value))
        return "Apply People & Regions";
    return session->selectedOffsets.size() == 1 ? "Create Person Mask" : "Create Combined Mask";
}

std::optional<SemanticReplayStatus> semanticComponentFailure(const WorkspaceModel& model,
                                                             const brisane::Uuid& componentID)
{
    const WorkspaceModel::SemanticMaskCacheEntry* entry = currentReplay(model, componentID);
    // The status is passed on as recorded, without a filter for failures. A value therefore only
    // says that a current replay exists, and the caller has to look at the status itself.
    return entry ? std::optional(entry->status) : std::nullopt;
}

std::optional<WorkspaceModel::MaskDetectorFailure> semanticComponentCouldNotRun(const WorkspaceModel& model,
                                                                               const brisane::Uuid& componentID)
{
    const WorkspaceModel::SemanticMaskCacheEntry* entry = currentReplay(model, componentID);
    // None has two meanings here: there is no current replay, or there is one and it recorded no
    // such failure.
    return entry ? entry->couldNotRun : std::nullopt;
}

}  // namespace quessel
