#pragma once

// The people and object chooser of the masking panel, on the model side: editing a stored people
// or object component again, the click that picks an object, ticking people and regions, the
// names of the people a session found (and naming one, which renames the layers still carrying a
// generated title), and what the chooser panel, the component rows and the click layer read.
// Free functions over the model's public members; main thread only. Opening and ending a session
// are the model's beginSemanticMaskSession and endSemanticMaskSession; the analysis, the region
// step and the commit are in segmentation/.

#include <optional>
#include <string>

#include "Brisane/model/PersonRegion.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "Brisane/segmentation/SemanticReplayStatus.h"
#include "app/workspace/WorkspaceModel.h"

namespace brisane {
struct MaskComponent;
}

namespace quessel {

// --- Operations ---

// "Change People…" and "Change Object…": selects the component's layer and reopens the chooser
// to update that component; nothing unless the active frame holds both and the component is a
// person or object component.
void editSemanticComponent(WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& component);
// A click on the image while an analysed object session is open, normalised across the analysed
// image: a hit selects that object and commits the mask at once; a miss, or a photograph without
// objects, says so as an error and keeps the session open.
void selectObjectAtPoint(WorkspaceModel& model, double x, double y);
// A person's tick in an analysed people session; the message counts the people now ticked.
void togglePersonSelection(WorkspaceModel& model, int offset);
// A region's tick in a people session. Entire Person stands alone; any other region clears it
// and flips; regions the region model does not deliver are refused. An empty choice is allowed.
void togglePersonRegion(WorkspaceModel& model, brisane::PersonRegion region);
// Saves the trimmed name (empty: no name) for the session's person at `offset` in the frame's
// person labels, renames one-person layers whose name is still a generated title, and saves the
// workspace; no undo step, no render. Giving the name it has writes nothing.
void renamePerson(WorkspaceModel& model, int offset, const std::string& name);

// --- The chooser's queries ---

// The mask tool is active and a session is open.
bool semanticMaskSessionActive(const WorkspaceModel& model);
// The line under the panel's title; empty once the analysis failed or could not start (the
// session's error message says why).
std::string semanticMaskGuidance(const WorkspaceModel& model);
// An analysed object session that found objects: its guidance asks for a click on the object.
bool objectSessionAwaitsClick(const WorkspaceModel& model);
std::string selectionPanelTitle(const WorkspaceModel& model);
bool semanticSessionHasSeveralPeople(const WorkspaceModel& model);
bool hasSelectedPeople(const WorkspaceModel& model);
// Several people ticked in a session that makes a new layer.
bool canCreateSeparatePersonMasks(const WorkspaceModel& model);
bool personChooserOnRegionsStep(const WorkspaceModel& model);
std::string personChooserConfirmTitle(const WorkspaceModel& model);
// "Available", "Available for 1 of 2 people" or "Not identified reliably" once the regions of
// the ticked people are prepared; none for Entire Person, before then and without a people
// session.
std::optional<std::string> personRegionAvailabilityText(const WorkspaceModel& model, brisane::PersonRegion region);

// --- The people of the open session, by their offset in its analysis ---

// The headshot; a null image when there is none or the offset is not a person of the session.
brisane::Image personHeadshot(const WorkspaceModel& model, int offset);
// The saved name, else "Person 2, Left" from the frame's label, else "Person <offset + 1>".
std::string personDisplayName(const WorkspaceModel& model, int offset);
// "Person 2, Left" from the frame's label (whatever the name), else "Person <offset + 1>".
std::string personNumberedTitle(const WorkspaceModel& model, int offset);
// The name the user gave, as stored; none without one.
std::optional<std::string> savedPersonName(const WorkspaceModel& model, int offset);

// --- Stored components ---

// The row title of a people component, from the active frame's labels; without an active frame
// the generic "All People", "Person" or "People" with its regions.
std::string peopleComponentTitle(const WorkspaceModel& model, const brisane::MaskComponent& component);
// The replay status recorded for a people or object component of the active frame while the
// recorded replay still belongs to the component as it is; none otherwise.
std::optional<SemanticReplayStatus> semanticComponentFailure(const WorkspaceModel& model,
                                                             const brisane::Uuid& component);
// Why the detector behind that same replay could not run; none when it ran (or there is no
// current replay).
std::optional<WorkspaceModel::MaskDetectorFailure> semanticComponentCouldNotRun(const WorkspaceModel& model,
                                                                               const brisane::Uuid& component);

}  // namespace quessel
