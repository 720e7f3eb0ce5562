/*
 * Turns the state of people, object and scene-class selections into the strings and flags their
 * views show. The functions keep no state, so a view asks again whenever its own state changes.
 * Names of kinds and regions come from the brisane display names, lowercased for the scene-class
 * texts. The notices and footers return no value when there is nothing to say, and where several
 * causes apply, the first test that holds picks the text.
 */
#include "app/masking/SemanticChoiceTexts.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

namespace {

// The notice, then the sentence that says the component waits for an update.
std::string inactiveUntilUpdated(std::string_view notice)
{
    // The notice must come without its own full stop, since the appended text starts with one.
    std::string text(notice);
    text += ". This component is inactive until you update it.";
    return text;
}

std::string lowerCased(std::string text)
{
    // std::tolower is undefined for negative values, so each char passes through unsigned char
    // first. The change goes byte by byte, and in the default C locale only A to Z change.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string kindWords(brisane::MaskKind kind)
{
    return lowerCased(std::string(brisane::displayName(kind)));
}

}  // namespace

std::string semanticComponentSummary(const brisane::MaskComponent& component)
{
    std::string who;
    // The all-people flag wins over the anchors, whose number then does not show. Without the
    // flag, an empty anchor list reads "0 people".
    if (component.selectsAllDetectedPeople)
        who = "All selected people";
    else if (component.semanticAnchors.size() == 1)
        who = "1 person";
    else
        who = std::to_string(component.semanticAnchors.size()) + " people";
    const std::vector<brisane::PersonRegion> regions =
        brisane::PersonRegionSemantics::canonicalRegions(component.personRegions);
    // Both an empty stored list and one that canonicalises to nothing read as the whole person, so
    // the text never ends in a bare colon.
    if (component.personRegions.empty() || regions.empty())
        return who + ": Entire Person";
    std::string names;
    for (brisane::PersonRegion region : regions)
        names += (names.empty() ? "" : " + ") + std::string(brisane::displayName(region));
    return who + ": " + names;
}

std::optional<std::string> semanticReplayNotice(
    const std::optional<brisane::SegmentationService::SemanticReplayStatus>& status)
{
    if (!status || *status == brisane::SegmentationService::SemanticReplayStatus::resolved)
        return std::nullopt;
    return inactiveUntilUpdated(brisane::SegmentationService::message(*status));
}

std::optional<std::string> semanticReplayNotice(
    const std::optional<brisane::SegmentationService::SemanticReplayStatus>& status,
    const std::optional<WorkspaceModel::MaskDetectorFailure>& couldNotRun)
{
    if (!status || *status == brisane::SegmentationService::SemanticReplayStatus::resolved)
        return std::nullopt;
    using Failure = WorkspaceModel::MaskDetectorFailure;
    // An empty couldNotRun equals neither failure, so control falls through to the status's own
    // message. These tests come after the resolved check, so a failure beside a resolved status
    // shows nothing.
    if (couldNotRun == Failure::detectorFailed)
        return inactiveUntilUpdated("The detector could not run on this frame");
    if (couldNotRun == Failure::regionParserFailed)
        return inactiveUntilUpdated("The People region model could not analyze a selected person");
    return semanticReplayNotice(status);
}

std::vector<brisane::PersonRegion> offeredPersonRegions()
{
    std::vector<brisane::PersonRegion> regions{brisane::PersonRegion::entirePerson};
    regions.insert(regions.end(), brisane::PersonRegionSemantics::supportedRegions.begin(),
                   brisane::PersonRegionSemantics::supportedRegions.end());
    return regions;
}

bool availabilityIsWarning(const std::string& text)
{
    // The match is exact: "available" or an empty text also counts as a warning.
    return text != "Available";
}

PersonRowTexts personRowTexts(const std::string& displayName, const std::string& numberedTitle, bool ticked)
{
    return {.help = "Select " + displayName + " for this mask",
            .accessibleHint = ticked ? "Selected. Activate to remove this person from the mask."
                                     : "Not selected. Activate to add this person to the mask.",
            .renameHelp = "Name or rename " + numberedTitle,
            .renameAccessibleName = "Rename " + displayName};
}

std::string personRegionHelp(brisane::PersonRegion region)
{
    return "Use " + std::string(brisane::displayName(region)) + " in the mask for every selected person";
}

PersonConfirmButtons personConfirmButtons(bool hasSelectedPeople, bool canCreateSeparate,
                                          const std::string& confirmTitle, bool anyRegionChosen)
{
    // The titles are set even when the buttons are hidden. With people selected and
    // canCreateSeparate true, the primary reads "Combined Mask" and the separate button joins it;
    // with canCreateSeparate false, the primary stands alone under confirmTitle. Enabled follows
    // the region choice only, so a view has to look at shown as well.
    PersonConfirmButtons buttons;
    buttons.shown = hasSelectedPeople;
    buttons.primaryTitle = canCreateSeparate ? "Combined Mask" : confirmTitle;
    buttons.primaryHelp = canCreateSeparate ? "Create one combined mask for all selected people"
                                            : "Create or update the selected People mask";
    buttons.separateShown = hasSelectedPeople && canCreateSeparate;
    buttons.enabled = anyRegionChosen;
    return buttons;
}

SceneClassTexts sceneClassTexts(const std::string& displayName)
{
    const std::string words = lowerCased(displayName);
    return {.help = "Include " + words + " in this mask. Untick to leave it out.",
            .accessibleHint = "Include " + words + " in this mask"};
}

std::string selectAllSceneClassesHelp(brisane::MaskKind kind)
{
    return "Select every " + kindWords(kind) + " element again";
}

std::string selectAllSceneClassesAccessibleName(brisane::MaskKind kind)
{
    return "Select all " + kindWords(kind) + " elements";
}

std::optional<SceneClassFooter> sceneClassFooter(brisane::MaskKind kind, bool nothingSelected,
                                                 const std::optional<std::string>& unavailableMessage, bool absent)
{
    // The order of the tests matters: an empty selection outranks the detector's message, and that
    // message outranks absence.
    if (nothingSelected)
        return SceneClassFooter{"Nothing selected. Tick at least one to make this mask do anything.", false};
    if (unavailableMessage)
        return SceneClassFooter{*unavailableMessage, true};
    if (!absent)
        return std::nullopt;
    switch (kind) {
    case brisane::MaskKind::land: return SceneClassFooter{"Land not present in this image.", false};
    case brisane::MaskKind::water: return SceneClassFooter{"Water not present in this image.", false};
    case brisane::MaskKind::vegetation: return SceneClassFooter{"Vegetation not present in this image.", false};
    case brisane::MaskKind::buildings: return SceneClassFooter{"Built environment not present in this image.", false};
    // Kinds without a wording of their own still get a footer.
    default: return SceneClassFooter{"Nothing of that kind was found in this image.", false};
    }
}

}  // namespace quessel
