// The masking panel's rules without its widgets: the mask-kind menu entries and the colour-range
// rule, the layer list's entry ids, order and heights per text size, the guidance, the notices,
// the panel's film type, the brush button's labels, the map box, the component-birth watcher and
// the bracket that opens a new component, and a row's padding giving way to a two-line name.

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/masking/ComponentBirth.h"
#include "app/viewkit/MaskKindMenu.h"
#include "app/masking/MaskingPanelRules.h"
#include "app/workspace/WorkspaceModel.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Uuid;

// Pins the whole menu at once: the order from maskKindMenuOrder, the title of each kind, and a
// tooltip built around that title. Since the title goes in unchanged, the fourth entry's help
// reads "Create a new Select People… mask layer", ellipsis included.
TEST(MaskKindMenu, EntriesInMenuOrderWithTheirTitlesAndTooltips)
{
    const std::vector<std::string> titles{
        "Subject", "Background",      "Sky",   "Select People…", "Select Object…",  "Land",            "Water",
        "Vegetation", "Built Environment", "Brush", "Linear Gradient", "Radial Gradient", "Luminance Range",
        "Color Range"};
    const std::vector<MaskKindMenuEntry> entries = maskKindMenuEntries(maskKindMenuOrder());
    // Has to stop the test on a mismatch, because the loop uses one index for both vectors and
    // would read past the end of the shorter one.
    ASSERT_EQ(entries.size(), titles.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].title, titles[i]);
        EXPECT_EQ(entries[i].help, "Create a new " + titles[i] + " mask layer");
    }
    // Ties two positions to their kinds, so that a correct title on the wrong kind is noticed.
    // Index 3 is "Select People…".
    EXPECT_EQ(entries[3].kind, MaskKind::person);
    EXPECT_EQ(entries.back().kind, MaskKind::colorRange);
}

TEST(MaskKindMenu, ColorRangeOnlyForAFrameConvertingAsColourNegative)
{
    struct Row {
        const char* label;
        bool frame;
        brisane::FilmType film;
        // Doubles as the flag for the colour range: 14 kinds with it, 13 without. The checks below
        // derive the expected last kind from this number.
        std::size_t count;
    };
    // Of these four cases only a frame whose film type is stored as colour negative gets the extra
    // kind. An automatic type with no analysis behind it does not count as one, and the film value
    // of the "no frame" row is never applied.
    for (const Row& row : {Row{"no frame", false, brisane::FilmType::colorNegative, 13},
                           Row{"colour negative", true, brisane::FilmType::colorNegative, 14},
                           Row{"black and white", true, brisane::FilmType::blackAndWhite, 13},
                           Row{"automatic, not analysed", true, brisane::FilmType::automatic, 13}}) {
        // A new bench for each row keeps a frame of one case out of the next, and makes jobs[0]
        // the frame just added.
        test::ModelTestBench bench;
        WorkspaceModel& model = bench.makeModel();
        if (row.frame) {
            const Uuid frame = bench.addFrame("/scans/a.tif");
            model.modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = row.film; });
            model.setActiveJobID(frame);
        }
        const std::vector<MaskKind> kinds = availableMaskKinds(model);
        EXPECT_EQ(kinds.size(), row.count) << row.label;
        // Compares two truths, so it fails both when the colour range is missing and when it is
        // there unasked. Together with the check for the luminance range below, it shows that the
        // kind is dropped from the end of the list.
        EXPECT_EQ(kinds.back() == MaskKind::colorRange, row.count == 14) << row.label;
        if (row.count == 13) {
            EXPECT_EQ(kinds.back(), MaskKind::luminanceRange) << row.label;
        }
    }
}

// The number in an id is the layer's position in the recipe, not in the list: the first entry
// shows layers[2] and its id ends in "-2".
TEST(MaskingPanelRules, EntriesAreTheLayersLastFirstWithTheirIndexInTheID)
{
    std::vector<MaskLayer> layers(3);
    const std::vector<MaskListEntry> entries = maskListEntries(layers);
    ASSERT_EQ(entries.size(), 3u);
    // Compares addresses: an entry points into the vector it was made from, so that vector must
    // outlive the entries and must not reallocate while they are in use.
    EXPECT_EQ(entries[0].layer, &layers[2]);
    EXPECT_EQ(entries[0].id, "layer-" + layers[2].id.toString() + "-2");
    EXPECT_EQ(entries[2].id, "layer-" + layers[0].id.toString() + "-0");
    EXPECT_TRUE(maskListEntries({}).empty());
}

TEST(MaskingPanelRules, TheListIsAtLeastTwoAndAtMostFiveRowsHigh)
{
    // Row heights 46, 52, 60 and 70 at the four text sizes.
    for (const double scale : {1.15, 1.3, 1.5, 1.75}) {
        // The expected sums use the same h that the function receives, so one table serves all
        // four scales. Rows are 4 apart, so n rows need n * h + (n - 1) * 4: with h = 46, three
        // rows take 146. The first number stops growing at two rows (96), the other two at five
        // (246).
        const double h = maskingPanelMetrics(scale).rowHeight;
        const MaskListHeights expected[] = {
            {0, 0, 0},
            {h, h, h},
            {2 * h + 4, 2 * h + 4, 2 * h + 4},
            {2 * h + 4, 3 * h + 8, 3 * h + 8},
            {2 * h + 4, 4 * h + 12, 4 * h + 12},
            {2 * h + 4, 5 * h + 16, 5 * h + 16},
            {2 * h + 4, 5 * h + 16, 5 * h + 16},
            {2 * h + 4, 5 * h + 16, 5 * h + 16},
            {2 * h + 4, 5 * h + 16, 5 * h + 16},
        };
        for (int n = 0; n <= 8; ++n)
            EXPECT_EQ(maskListHeights(n, h), expected[n]) << n << " layers at " << scale;
    }
    struct Row {
        double scale, title, line, row, padX, padY, spacing;
    };
    // Each measure is a fixed size times the scale: 10, 13, 40, 6, 5 and 4 in the order of the
    // columns. At 1.5 that gives 15, 19.5, 60, 9, 7.5 and 6. The small tolerance absorbs the
    // rounding of products such as 13 * 1.15.
    for (const Row& row : {Row{1.15, 11.5, 14.95, 46, 6.9, 5.75, 4.6}, Row{1.3, 13, 16.9, 52, 7.8, 6.5, 5.2},
                           Row{1.5, 15, 19.5, 60, 9, 7.5, 6}, Row{1.75, 17.5, 22.75, 70, 10.5, 8.75, 7}}) {
        const MaskingPanelMetrics m = maskingPanelMetrics(row.scale);
        EXPECT_NEAR(m.titleSize, row.title, 1e-9);
        EXPECT_NEAR(m.lineSize, row.line, 1e-9);
        EXPECT_NEAR(m.rowHeight, row.row, 1e-9);
        EXPECT_NEAR(m.rowPaddingX, row.padX, 1e-9);
        EXPECT_NEAR(m.rowPaddingY, row.padY, 1e-9);
        EXPECT_NEAR(m.overlaySpacing, row.spacing, 1e-9);
    }
}

// A row of fixed height keeps its padding where a name's two lines fit inside it, and gives them
// the room they need beyond it, evenly above and below, down to none.
TEST(MaskingPanelRules, ARowsPaddingGivesWayToTheTwoLinesOfItsName)
{
    struct Row {
        const char* label;
        int rowHeight, padding, nameBlock, expected;
    };
    // The expected value is half of what the name leaves free, rounded down, but no more than the
    // wanted padding and no less than 0. For 41 in 52, 11 pixels are free, which gives 5 on each
    // side. For 64 in 60 the difference is negative and the result is 0.
    for (const Row& row : {
             Row{"one line fits", 46, 6, 18, 6},
             Row{"two lines just fit", 46, 6, 34, 6},
             Row{"small text: 36 in 46", 46, 6, 36, 5},
             Row{"large text: 48 in 60", 60, 8, 48, 6},
             Row{"an odd pixel stays with the name", 52, 7, 41, 5},
             Row{"as tall as the row", 60, 8, 60, 0},
             Row{"taller than the row", 60, 8, 64, 0},
             Row{"no padding", 46, 0, 18, 0},
         })
        EXPECT_EQ(maskRowVerticalPadding(row.rowHeight, row.padding, row.nameBlock), row.expected) << row.label;
}

// The flag beats the prompt, and the prompt beats the standing text. The first call passes a
// prompt as well, to show that it loses.
TEST(MaskingPanelRules, TheGuidanceIsTheFirstThatApplies)
{
    EXPECT_EQ(maskingGuidance(true, std::string("Click the object")), rangeGuidance);
    EXPECT_EQ(maskingGuidance(false, std::string("Click the object")), "Click the object");
    EXPECT_EQ(maskingGuidance(false, std::nullopt), addMaskGuidance);
}

TEST(MaskingPanelRules, NoticesShowWhileALayerDependsOnThemAndNoSegmentationRuns)
{
    struct Row {
        const char* label;
        bool running, subjectEmpty, skyEmpty, skyUnavailable, subjectLayer, skyLayer;
        std::vector<MaskingNotice> notices;
        // Comes last and has a default, so that the rows that are not about a failed detector can
        // end at their notices.
        bool subjectFailed = false;
    };
    // The flag in a notice separates the two sorts: false for a finding that nothing is there,
    // true for something that could not be done. One of the rows below calls the latter amber.
    const MaskingNotice subject{noSubjectNotice, false};
    const MaskingNotice subjectFailed{subjectDetectorFailedNotice, true};
    const MaskingNotice sky{noSkyNotice, false};
    const MaskingNotice unavailable{"Sky masks are not available.", true};
    // Three rules meet in this table. A running segmentation silences both subjects, a notice
    // needs a layer that depends on it, and a failure takes the place of the matching "nothing
    // found" notice instead of joining it. The sky row with both flags set therefore expects one
    // notice, not two.
    const Row rows[] = {
        {"subject empty, a subject layer", false, true, false, false, true, false, {subject}},
        {"subject empty, no layer depends", false, true, false, false, false, false, {}},
        {"a segmentation runs", true, true, true, false, true, true, {}},
        {"sky empty, a sky layer", false, false, true, false, false, true, {sky}},
        {"the unavailable message first, in amber", false, false, true, true, false, true, {unavailable}},
        {"an unavailable sky without a sky layer", false, false, false, true, false, false, {}},
        {"both", false, true, true, false, true, true, {subject, sky}},
        // A detector that could not run left an all-zero subject: that is no finding.
        {"the subject detector failed", false, true, false, false, true, false, {subjectFailed}, true},
        {"the subject detector failed, with the sky", false, true, true, false, true, true, {subjectFailed, sky}, true},
        {"the subject detector failed, no layer depends", false, true, false, false, false, false, {}, true},
        {"the subject detector failed, a segmentation runs", true, true, false, false, true, false, {}, true},
    };
    for (const Row& row : rows) {
        MaskingNoticeInputs inputs;
        inputs.segmentationRunning = row.running;
        inputs.subjectKnownEmpty = row.subjectEmpty;
        inputs.subjectDetectorFailed = row.subjectFailed;
        inputs.skyKnownEmpty = row.skyEmpty;
        // Set only where the row asks for it, since the message itself is the input that marks the
        // sky as unavailable; there is no separate flag.
        if (row.skyUnavailable)
            inputs.skyUnavailableMessage = unavailable.text;
        inputs.hasSubjectOrBackgroundComponent = row.subjectLayer;
        inputs.hasSkyComponent = row.skyLayer;
        // Compares the whole vectors, so the order counts too: the subject's notice comes before
        // the sky's.
        EXPECT_EQ(maskingNotices(inputs), row.notices) << row.label;
    }
}

TEST(MaskingPanelRules, TheBrushButtonsFourCases)
{
    struct Row {
        const char* label;
        bool components, available, active, selected;
        // Holds the button's accessible name, its tooltip and whether it can be pressed. The
        // mask's name goes into the first of them as it is, with a bare "&".
        BrushRefineLabels labels;
    };
    // Earlier cases win. Without components or without a brush the button is off whatever else
    // holds, and "active" beats "selected", which is why that row sets both flags and still
    // expects the text for putting the brush down.
    const Row rows[] = {
        {"no components, even when selected", false, true, true, true,
         {"Sky & co has no components to refine with a brush", "This mask has no components to refine with a brush",
          false}},
        {"no brush", true, false, false, false,
         {"Sky & co has no components to refine with a brush", "This mask has no components to refine with a brush",
          false}},
        {"active", true, true, true, true, {"Deactivate the brush on Sky & co", "Deactivates the brush. Your strokes stay.", true}},
        {"selected", true, true, false, true,
         {"Refine Sky & co with a brush",
          "Refine with Brush: paint to extend this mask, or switch to Erase in the brush's controls beneath its entry "
          "below to take the selection back off it",
          true}},
        {"other", true, true, false, false,
         {"Select Sky & co", "Selects this mask. Click again to refine it with a brush.", true}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(brushRefineLabels("Sky & co", row.components, row.available, row.active, row.selected), row.labels)
            << row.label;
    EXPECT_TRUE(maskMapBoxDisabled(true));
    EXPECT_FALSE(maskMapBoxDisabled(false));
}

TEST(MaskingPanelRules, ThePanelsFilmType)
{
    test::ModelTestBench bench;
    WorkspaceModel& model = bench.makeModel();
    EXPECT_EQ(maskingPanelFilmType(model), brisane::NegativeConversionRecipe{}.filmType) << "no frame: as stored";
    const Uuid frame = bench.addFrame("/scans/a.tif");
    model.modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::blackAndWhite; });
    model.setActiveJobID(frame);
    EXPECT_EQ(maskingPanelFilmType(model), brisane::FilmType::blackAndWhite);
    // The stored type is still black and white here. The identity stage overrides it for the
    // panel, so the type must be asked for through maskingPanelFilmType and not read from the
    // recipe.
    model.modifyJobs([&](auto& jobs) { jobs[0].recipe.conversionStage = brisane::ConversionStage::identity; });
    EXPECT_EQ(maskingPanelFilmType(model), brisane::FilmType::colorNegative) << "a positive edits as colour";
}

// The third value is a fresh random id in each call, so it differs between any two observations
// and the results below must not depend on its staying the same.
ComponentBirthSignature signature(std::optional<Uuid> job, std::set<Uuid> all, std::vector<Uuid> selected)
{
    return {job, std::move(all), Uuid::random(), std::move(selected)};
}

TEST(ComponentBirth, TheWatcherOpensTheSelectedLayersNewestBornComponent)
{
    const Uuid job = Uuid::random();
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();
    bool suppress = false;
    // Keeps the signature it saw last and compares the next one with it, so the calls below form
    // one sequence and cannot be reordered.
    ComponentBirthWatcher watcher;
    EXPECT_FALSE(watcher.observe(signature(job, {a}, {a}), suppress)) << "the initial value is skipped";
    // Both b and c are new against the remembered {a}. The selected layer's components are
    // searched from the back, so c is the answer.
    EXPECT_EQ(watcher.observe(signature(job, {a, b, c}, {a, b, c}), suppress), c) << "from last to first";
    EXPECT_FALSE(watcher.observe(signature(job, {a, b}, {a, b}), suppress)) << "a removal";
    EXPECT_FALSE(watcher.observe(signature(Uuid::random(), {a, b, d}, {d}), suppress)) << "a frame switch";
    EXPECT_FALSE(watcher.observe(signature(job, {a, b, d, c}, {a}), suppress)) << "born in another layer";

    // The flag belongs to the caller and is passed by reference. The watcher has to clear it when
    // it swallows a birth, otherwise the next real one would be lost as well.
    suppress = true;
    const Uuid e = Uuid::random();
    EXPECT_FALSE(watcher.observe(signature(job, {a, b, c, d, e}, {e}), suppress)) << "suppressed";
    EXPECT_FALSE(suppress) << "used once";
    const Uuid f = Uuid::random();
    EXPECT_EQ(watcher.observe(signature(job, {a, b, c, d, e, f}, {e, f}), suppress), f);
}

TEST(ComponentBirth, TheBracketChoosesTheNewestThenTheToolsComponent)
{
    const Uuid a = Uuid::random(), b = Uuid::random(), tool = Uuid::random();
    struct Row {
        const char* label;
        std::set<Uuid> before;
        std::vector<Uuid> selected;
        std::optional<Uuid> toolEdited;
        // Empty means that nothing is to be opened, so the caller's present choice stands.
        std::optional<Uuid> opened;
    };
    // In the first row b is missing from the set taken before, so it wins although the tool names
    // a component too. Only when nothing is new does the tool's component count.
    const Row rows[] = {
        {"the new last component", {a}, {a, b}, tool, b},
        {"nothing new: the tool's component", {a, b}, {a, b}, tool, tool},
        {"nothing new, no tool: unchanged", {a, b}, {a, b}, std::nullopt, std::nullopt},
        {"no selected layer", {a}, {}, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(componentToOpen(row.before, row.selected, row.toolEdited), row.opened) << row.label;
}

}  // namespace
}  // namespace quessel
