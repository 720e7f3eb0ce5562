// The words of the people, object and scene-class views: a component row's summary and replay
// notice, the chooser's confirm buttons and row help, and the scene-class picker's texts and
// footer, as tables.

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "app/masking/SemanticChoiceTexts.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::PersonRegion;
using Status = brisane::SegmentationService::SemanticReplayStatus;

// Builds a person component for the summary table. The regions are stored just as passed, in the
// caller's order and with any duplicates, so sorting and dropping repeats is left to the summary
// under test.
MaskComponent people(std::size_t anchors, std::vector<PersonRegion> regions, bool everyone = false)
{
    MaskComponent component(MaskKind::person);
    // The anchors are default-constructed because only their number matters here: two blank
    // anchors must read as "2 people".
    component.semanticAnchors.resize(anchors);
    component.personRegions = std::move(regions);
    component.selectsAllDetectedPeople = everyone;
    return component;
}

TEST(SemanticChoiceTexts, APeopleRowSaysWhoAndWhichRegionsInDeclarationOrder)
{
    struct Case {
        MaskComponent component;
        const char* summary;
    };
    // The region list is normalised before it is named. Lips then hair comes out as "Hair + Lips",
    // and clothes listed twice beside facial skin gives "Facial Skin + Clothes", each named once.
    // An empty list means the entire person, and entirePerson absorbs any region stored next to
    // it, as in the last row. The everyone flag replaces the count, so zero anchors read "All
    // selected people", while zero anchors without the flag stay "0 people".
    const Case cases[] = {
        {people(2, {PersonRegion::lips, PersonRegion::hair}), "2 people: Hair + Lips"},
        {people(0, {}, true), "All selected people: Entire Person"},
        {people(1, {}), "1 person: Entire Person"},
        {people(0, {}), "0 people: Entire Person"},
        {people(3, {PersonRegion::clothes, PersonRegion::clothes, PersonRegion::facialSkin}),
         "3 people: Facial Skin + Clothes"},
        {people(1, {PersonRegion::hair, PersonRegion::entirePerson}), "1 person: Entire Person"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(semanticComponentSummary(c.component), c.summary);
}

TEST(SemanticChoiceTexts, EveryReplayFailureHasItsNoticeAndAResolvedReplayNone)
{
    // The suffix brings its own full stop, so the sentences in the table end without one.
    const std::string inactive = ". This component is inactive until you update it.";
    struct Case {
        // An empty status, where there is no replay outcome to report, must give no notice, just
        // like a resolved one.
        std::optional<Status> status;
        std::optional<std::string> notice;
    };
    // A partly resolved replay also ends with the inactive suffix: finding some of the requested
    // regions does not keep the component active. The table is written out by hand rather than
    // looped over the enum, so a newly added status is only checked once it has a row here.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {Status::resolved, std::nullopt},
        {Status::noInstances, "No matching instances were found" + inactive},
        {Status::missingOrUnknownProvenance, "The stored mask provenance is missing or unsupported" + inactive},
        {Status::missingIdentityEvidence, "The stored mask has no reusable identity evidence" + inactive},
        {Status::unmatchedOrAmbiguous, "The intended instance could not be matched safely" + inactive},
        {Status::personRegionModelUnavailable, "The People region model is unavailable" + inactive},
        {Status::unsupportedPersonRegion, "One or more stored People regions are not supported by this model" + inactive},
        {Status::requestedPersonRegionMissingOrLowConfidence,
         "The requested People regions were missing or could not be identified reliably" + inactive},
        {Status::partiallyResolvedPersonRegions,
         "Some requested People regions were missing or could not be identified reliably" + inactive},
    };
    for (const Case& c : cases)
        EXPECT_EQ(semanticReplayNotice(c.status), c.notice);
}

// A detector that could not run found nothing only because it did not look: the notice says so.
TEST(SemanticChoiceTexts, AReplayWhoseDetectorCouldNotRunSaysSoInsteadOfNothingFound)
{
    using Failure = WorkspaceModel::MaskDetectorFailure;
    const std::string inactive = ". This component is inactive until you update it.";
    struct Case {
        std::optional<Status> status;
        std::optional<Failure> couldNotRun;
        std::optional<std::string> notice;
    };
    // Only detectorFailed and regionParserFailed replace the text that belongs to the status. With
    // noPositive the detector did run, so noInstances keeps "No matching instances were found",
    // the same as with no failure given. A resolved status stays silent even when a failure value
    // comes along with it.
    const Case cases[] = {
        {Status::noInstances, Failure::detectorFailed, "The detector could not run on this frame" + inactive},
        {Status::requestedPersonRegionMissingOrLowConfidence, Failure::regionParserFailed,
         "The People region model could not analyze a selected person" + inactive},
        {Status::noInstances, Failure::noPositive, "No matching instances were found" + inactive},
        {Status::noInstances, std::nullopt, "No matching instances were found" + inactive},
        {Status::resolved, Failure::noPositive, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(semanticReplayNotice(c.status, c.couldNotRun), c.notice);
}

TEST(SemanticChoiceTexts, TheConfirmButtonsFollowTheChoice)
{
    // The first, second and fourth inputs are whether anyone is ticked, whether separate masks are
    // on offer, and whether a region is chosen. The label in what is printed on failure, since
    // several rows differ by one flag only.
    struct Case {
        const char* what;
        bool selected;
        bool separate;
        const char* confirmTitle;
        bool regions;
        PersonConfirmButtons buttons;
    };
    // Each flag drives its own part of the result. Ticking somebody shows the buttons, offering
    // separate masks shows the second button and shortens "Create Combined Mask" to "Combined
    // Mask", and having a region enables them. In the first row the buttons are hidden yet
    // enabled, because a region is chosen although nobody is ticked. Without the separate choice
    // the caller's title passes through unchanged, as "Apply People & Regions" does.
    const Case cases[] = {
        {"nobody ticked", false, false, "Create Combined Mask", true, {false, "Create Combined Mask",
                                                                       "Create or update the selected People mask", false, true}},
        {"several for a new layer", true, true, "Create Combined Mask", true,
         {true, "Combined Mask", "Create one combined mask for all selected people", true, true}},
        {"one", true, false, "Create Person Mask", true,
         {true, "Create Person Mask", "Create or update the selected People mask", false, true}},
        {"no region", true, true, "Create Combined Mask", false,
         {true, "Combined Mask", "Create one combined mask for all selected people", true, false}},
        {"an update", true, false, "Apply People & Regions", true,
         {true, "Apply People & Regions", "Create or update the selected People mask", false, true}},
    };
    for (const Case& c : cases) {
        // The first two arguments are both bool, so swapping them would still compile; the row
        // "one", with true and false, would then fail because its buttons would be hidden.
        const PersonConfirmButtons buttons = personConfirmButtons(c.selected, c.separate, c.confirmTitle, c.regions);
        EXPECT_EQ(buttons.shown, c.buttons.shown) << c.what;
        EXPECT_EQ(buttons.primaryTitle, c.buttons.primaryTitle) << c.what;
        EXPECT_EQ(buttons.primaryHelp, c.buttons.primaryHelp) << c.what;
        EXPECT_EQ(buttons.separateShown, c.buttons.separateShown) << c.what;
        EXPECT_EQ(buttons.enabled, c.buttons.enabled) << c.what;
    }
}

TEST(SemanticChoiceTexts, TheChoosersRowsAndRegions)
{
    // Lips are absent from the offer although a stored component may hold them and the summary
    // names them. The vector comparison also fixes the order of the rows.
    EXPECT_EQ(offeredPersonRegions(), (std::vector{PersonRegion::entirePerson, PersonRegion::hair,
                                                   PersonRegion::facialSkin, PersonRegion::bodySkin,
                                                   PersonRegion::clothes}));
    // The first argument is the name on show and the second the person's own label. Most texts use
    // the name, but the rename help uses the label, so it still tells which person is meant after
    // a rename.
    const PersonRowTexts ticked = personRowTexts("Ada", "Person 1, Left", true);
    EXPECT_EQ(ticked.help, "Select Ada for this mask");
    EXPECT_EQ(ticked.accessibleHint, "Selected. Activate to remove this person from the mask.");
    EXPECT_EQ(ticked.renameHelp, "Name or rename Person 1, Left");
    EXPECT_EQ(ticked.renameAccessibleName, "Rename Ada");
    // Someone without a given name passes the same text for both arguments.
    EXPECT_EQ(personRowTexts("Person 2", "Person 2", false).accessibleHint,
              "Not selected. Activate to add this person to the mask.");
    EXPECT_EQ(personRegionHelp(PersonRegion::bodySkin), "Use Body Skin in the mask for every selected person");
    // Only the exact word "Available" counts as no warning. A lower-case initial or a trailing
    // space is enough to make it one, so the comparison neither trims nor folds case.
    for (const char* warning : {"Available for 1 of 2 people", "Not identified reliably", "available", "Available "})
        EXPECT_TRUE(availabilityIsWarning(warning)) << warning;
    EXPECT_FALSE(availabilityIsWarning("Available"));
}

TEST(SemanticChoiceTexts, TheSceneClassPickersTextsAndFooterByPriority)
{
    // The class title is put in lower case inside the sentence: "Potted Plants" becomes "potted
    // plants".
    EXPECT_EQ(sceneClassTexts("Potted Plants").help, "Include potted plants in this mask. Untick to leave it out.");
    EXPECT_EQ(sceneClassTexts("Potted Plants").accessibleHint, "Include potted plants in this mask");
    // The wording comes from the kind's display phrase, not its enum name: buildings reads "built
    // environment".
    EXPECT_EQ(selectAllSceneClassesHelp(MaskKind::buildings), "Select every built environment element again");
    EXPECT_EQ(selectAllSceneClassesAccessibleName(MaskKind::water), "Select all water elements");

    struct Case {
        MaskKind kind;
        bool empty;
        std::optional<std::string> unavailable;
        bool absent;
        std::optional<std::string> text;
        bool amber;
    };
    // The first row sets all three conditions and gets only the "Nothing selected" text, so an
    // empty selection outranks an unavailable model. The second row drops the empty selection and
    // shows the model's message, which outranks absence and is the one amber footer in the table.
    // Absence comes last, with a kind name for four kinds and a general sentence for sky. With
    // none of the three there is no footer.
    const Case cases[] = {
        {MaskKind::land, true, "The model failed.", true, "Nothing selected. Tick at least one to make this mask do anything.", false},
        {MaskKind::land, false, "The model failed.", true, "The model failed.", true},
        {MaskKind::land, false, std::nullopt, true, "Land not present in this image.", false},
        {MaskKind::water, false, std::nullopt, true, "Water not present in this image.", false},
        {MaskKind::vegetation, false, std::nullopt, true, "Vegetation not present in this image.", false},
        {MaskKind::buildings, false, std::nullopt, true, "Built environment not present in this image.", false},
        {MaskKind::sky, false, std::nullopt, true, "Nothing of that kind was found in this image.", false},
        {MaskKind::land, false, std::nullopt, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::optional<SceneClassFooter> footer = sceneClassFooter(c.kind, c.empty, c.unavailable, c.absent);
        // This has to stop the test on a mismatch, because the block below dereferences c.text
        // whenever a footer exists.
        ASSERT_EQ(footer.has_value(), c.text.has_value()) << toString(c.kind);
        if (footer) {
            EXPECT_EQ(footer->text, *c.text);
            EXPECT_EQ(footer->amber, c.amber) << footer->text;
        }
    }
}

}  // namespace
}  // namespace quessel
