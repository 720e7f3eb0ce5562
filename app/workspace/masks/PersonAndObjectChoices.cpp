// The chooser's operations: reopening a stored component, the object click, and ticking people
// and regions, with the availability of a region among the ticked people.

#include "app/workspace/masks/PersonAndObjectChoices.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

namespace {

using Session = WorkspaceModel::SemanticMaskEditingSession;

// The open session of `kind` once its analysis has arrived; null otherwise.
const Session* analysedSession(const WorkspaceModel& model, brisane::MaskKind kind)
{
    const std::optional<Session>& session = model.semanticMaskEditing();
    if (!session || session->kind != kind || !session->analysis)
        return nullptr;
    // Points into the model's own session, so it must not be used after the session is set again;
    // callers copy the session before changing it.
    return &*session;
}

// Needs a session that has its analysis, as the pointer is followed unchecked. With three
// instances, offsets 0 to 2 pass.
bool isPersonOf(const Session& session, int offset)
{
    return offset >= 0 && std::size_t(offset) < session.analysis->instances.size();
}

// Entire Person is tested on its own, so it is accepted whether or not the supported regions list
// it.
bool isOfferedRegion(brisane::PersonRegion region)
{
    return region == brisane::PersonRegion::entirePerson
           || std::ranges::find(brisane::PersonRegionSemantics::supportedRegions, region)
                  != brisane::PersonRegionSemantics::supportedRegions.end();
}

// The session's offset of the detected instance `index`; none when the analysis has no such one.
std::optional<int> offsetOfInstance(const Session& session, std::int64_t index)
{
    // An instance's index is its own number, not its place in the list, while the session's
    // selection stores places. With instances numbered 3 and 7, index 7 gives offset 1.
    const auto& instances = session.analysis->instances;
    for (std::size_t offset = 0; offset < instances.size(); ++offset)
        if (instances[offset].index == index)
            return int(offset);
    return std::nullopt;
}

}  // namespace

void editSemanticComponent(WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& component)
{
    const brisane::NegativeConversionJob* frame = model.activeJob();
    if (!frame)
        return;
    for (const brisane::MaskLayer& each : frame->recipe.maskLayers) {
        if (each.id != layer)
            continue;
        for (const brisane::MaskComponent& stored : each.components) {
            if (stored.id != component)
                continue;
            if (stored.kind != brisane::MaskKind::person && stored.kind != brisane::MaskKind::object)
                return;
            // The kind is copied out because stored refers into the frame's recipe; nothing after
            // the model calls below goes through that reference, and the return leaves both loops
            // at once.
            const brisane::MaskKind kind = stored.kind;
            model.setSelectedMaskLayerID(layer);
            model.beginSemanticMaskSession(kind, {WorkspaceModel::SemanticMaskEditIntent::Update{layer, component}});
            return;
        }
        // The layer was found but does not hold the component, so the selection and any open
        // session stay as they are.
        return;
    }
}

void selectObjectAtPoint(WorkspaceModel& model, double x, double y)
{
    const Session* open = analysedSession(model, brisane::MaskKind::object);
    // A point that is not a number would be stored as the object's guidance in the recipe.
    if (!open || !std::isfinite(x) || !std::isfinite(y))
        return;
    // Changes are made on a copy and handed back whole, so the model's session is replaced in one
    // step. The clicked point is kept on a miss too.
    Session session = *open;
    session.guidancePoint = brisane::Point{x, y};
    if (session.analysis->instances.empty()) {
        session.message = "No selectable foreground objects were detected. No mask was created.";
        session.messageIsError = true;
        model.setSemanticMaskEditing(std::move(session));
        return;
    }
    const auto hit = brisane::SegmentationService::instance({x, y}, *session.analysis);
    const std::optional<int> offset = hit ? offsetOfInstance(session, hit->index) : std::nullopt;
    // Covers both a click that hits nothing and a hit whose index is not in the analysis. Offsets
    // selected earlier are left alone.
    if (!offset) {
        session.message = "That click did not hit a detected object. Try inside the object.";
        session.messageIsError = true;
        model.setSemanticMaskEditing(std::move(session));
        return;
    }
    // Replaces the whole set, so a later click swaps the object instead of adding a second one.
    session.selectedOffsets = {*offset};
    session.message = "Object selected.";
    session.messageIsError = false;
    // The commit is given no session, so the choice has to be stored in the model before it runs.
    model.setSemanticMaskEditing(std::move(session));
    model.commitSemanticMaskSession(false);
}

void togglePersonSelection(WorkspaceModel& model, int offset)
{
    const Session* open = analysedSession(model, brisane::MaskKind::person);
    if (!open || !isPersonOf(*open, offset))
        return;
    Session session = *open;
    // erase returns how many entries it removed, so zero means the person was not ticked yet. From
    // {0, 2}, toggling 2 leaves {0} and "1 selected."; toggling 0 next empties the set and asks
    // for a person.
    if (!session.selectedOffsets.erase(offset))
        session.selectedOffsets.insert(offset);
    session.message = session.selectedOffsets.empty() ? "Choose at least one person."
                                                       : std::to_string(session.selectedOffsets.size()) + " selected.";
    session.messageIsError = false;
    session.personSelectionTouched = true;
    // Stored first, because the mask refresh and the region preparation below read the ticked
    // people from the model, not from this copy.
    model.setSemanticMaskEditing(std::move(session));
    model.refreshSemanticSelectionMask();
    model.preparePersonRegionsIfNeeded(true);
}

void togglePersonRegion(WorkspaceModel& model, brisane::PersonRegion region)
{
    const std::optional<Session>& open = model.semanticMaskEditing();
    // Unlike ticking a person, this does not wait for the analysis; an open people session is
    // enough.
    if (!open || open->kind != brisane::MaskKind::person || !isOfferedRegion(region))
        return;
    Session session = *open;
    std::set<brisane::PersonRegion>& regions = session.selectedPersonRegions;
    if (region == brisane::PersonRegion::entirePerson) {
        // Ticking Entire Person again keeps it, as the set is assigned and not flipped.
        regions = {brisane::PersonRegion::entirePerson};
    } else {
        // Starting from Entire Person, ticking one region leaves just that region; ticking it
        // again leaves an empty set, and Entire Person does not come back by itself.
        regions.erase(brisane::PersonRegion::entirePerson);
        if (!regions.erase(region))
            regions.insert(region);
    }
    session.messageIsError = false;
    model.setSemanticMaskEditing(std::move(session));
    model.preparePersonRegionsIfNeeded(false);
    model.updatePersonRegionSelection();
}

std::optional<std::string> personRegionAvailabilityText(const WorkspaceModel& model, brisane::PersonRegion region)
{
    const std::optional<Session>& session = model.semanticMaskEditing();
    if (region == brisane::PersonRegion::entirePerson || !session || session->kind != brisane::MaskKind::person
        || !session->personRegionPreparationComplete)
        return std::nullopt;
    std::size_t found = 0;
    for (int offset : session->selectedOffsets) {
        const auto analysis = session->personRegionAnalyses.find(offset);
        // A ticked person with no region analysis is not counted as found but still counts in the
        // total: three ticked, two of them with the region accepted, reads "Available for 2 of 3
        // people".
        if (analysis != session->personRegionAnalyses.end() && analysis->second.acceptedRegions().contains(region))
            ++found;
    }
    const std::size_t selected = session->selectedOffsets.size();
    if (found == selected)
        return "Available";
    if (found > 0)
        return "Available for " + std::to_string(found) + " of " + std::to_string(selected) + " people";
    return "Not identified reliably";
}

}  // namespace quessel
