#pragma once

// The words of the people, object and scene-class views of the masking panel, without Qt: the
// summary and the replay notice of a people or object component row, the help of the chooser's
// person and region rows and its confirm buttons, and the scene-class picker's texts and footer.

#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/MaskKind.h"
#include "Brisane/model/PersonRegion.h"
#include "Brisane/segmentation/SemanticReplayStatus.h"
#include "app/workspace/WorkspaceModel.h"

namespace brisane {
struct MaskComponent;
}

namespace quessel {

// --- People and object component rows ---

// "All selected people", "1 person" or "<n> people", then ": Entire Person" or ": " and the
// canonical regions' names joined with " + ".
std::string semanticComponentSummary(const brisane::MaskComponent& component);
// The line under a row whose stored selection did not replay: the status's message and
// ". This component is inactive until you update it."; none for resolved or no status.
std::optional<std::string> semanticReplayNotice(
    const std::optional<brisane::SegmentationService::SemanticReplayStatus>& status);
// The same when the detector behind the replay could not run, or the People region model failed
// on a person: that cause instead of the status's message, whose "nothing found" it is not.
std::optional<std::string> semanticReplayNotice(
    const std::optional<brisane::SegmentationService::SemanticReplayStatus>& status,
    const std::optional<WorkspaceModel::MaskDetectorFailure>& couldNotRun);

// --- The chooser ---

// Entire Person, then the regions the region model delivers, in the order offered.
std::vector<brisane::PersonRegion> offeredPersonRegions();
// An availability text other than exactly "Available" shows amber.
bool availabilityIsWarning(const std::string& text);

struct PersonRowTexts {
    std::string help;
    std::string accessibleHint;
    std::string renameHelp;
    std::string renameAccessibleName;
};
PersonRowTexts personRowTexts(const std::string& displayName, const std::string& numberedTitle, bool ticked);
std::string personRegionHelp(brisane::PersonRegion region);

// The confirm buttons of the people chooser, as the session stands.
struct PersonConfirmButtons {
    bool shown = false;
    std::string primaryTitle;
    std::string primaryHelp;
    bool separateShown = false;
    bool enabled = false;
};
PersonConfirmButtons personConfirmButtons(bool hasSelectedPeople, bool canCreateSeparate,
                                          const std::string& confirmTitle, bool anyRegionChosen);

// --- The scene-class picker ---

struct SceneClassTexts {
    std::string help;
    std::string accessibleHint;
};
SceneClassTexts sceneClassTexts(const std::string& displayName);
// The All button's tooltip and accessible name for the kind.
std::string selectAllSceneClassesHelp(brisane::MaskKind kind);
std::string selectAllSceneClassesAccessibleName(brisane::MaskKind kind);

struct SceneClassFooter {
    std::string text;
    bool amber = false;
};
// The note under the checklist: nothing ticked, else the detector's reason, else the family not
// found; none otherwise.
std::optional<SceneClassFooter> sceneClassFooter(brisane::MaskKind kind, bool nothingSelected,
                                                 const std::optional<std::string>& unavailableMessage, bool absent);

}  // namespace quessel
