// The component list's rules without its widgets: the component of the active canvas tool,
// which entries are open after a header click or an action, the header's title, help and
// accessible name by state, the combine-mode vocabulary, the "Combine…" face, how a one-line
// label shrinks, and the Feather and Edge values a slider writes and shows.

#include <gtest/gtest.h>

#include "app/masking/ComponentEditorBody.h"
#include "app/masking/ComponentExpansion.h"
#include "app/masking/ComponentListTexts.h"

namespace quessel {
namespace {

using brisane::MaskCombineMode;
using brisane::MaskKind;
using brisane::Uuid;

// Fixes which tool wins when several are set. A range session, a people or object session and a
// pending placement each beat the brush target, and when the winner has no component to give, the
// answer is none and not the brush's.
TEST(ComponentExpansion, TheActiveToolsComponent)
{
    const Uuid layer = Uuid::random(), other = Uuid::random();
    const Uuid range = Uuid::random(), brush = Uuid::random(), placed = Uuid::random();
    // An empty `expected` means that no entry is held open by a tool.
    struct Row {
        const char* label;
        ActiveToolState state;
        std::optional<Uuid> expected;
    };
    // Each row starts from a default state with the layer selected and names only what it changes,
    // so whatever a row does not mention is at its default.
    const auto state = [&](auto&& change) {
        ActiveToolState s;
        s.selectedLayerID = layer;
        change(s);
        return s;
    };
    const Row rows[] = {
        {"no tool", state([](ActiveToolState&) {}), std::nullopt},
        {"the range session's component", state([&](ActiveToolState& s) {
             // The brush target is set as well, so the row shows the range session taking
             // precedence and not merely being the only tool.
             s.rangeSessionActive = true;
             s.rangeSessionComponentID = range;
             s.brushTargetComponentID = brush;
         }),
         range},
        {"a range session waiting for its first sample keeps nothing open", state([&](ActiveToolState& s) {
             // No component id is given here. The session still hides the brush target, so the
             // result is empty.
             s.rangeSessionActive = true;
             s.brushTargetComponentID = brush;
         }),
         std::nullopt},
        {"a people or object session", state([&](ActiveToolState& s) {
             s.semanticSessionActive = true;
             s.brushTargetComponentID = brush;
         }),
         std::nullopt},
        {"the brush target", state([&](ActiveToolState& s) { s.brushTargetComponentID = brush; }), brush},
        {"a placement on the selected layer", state([&](ActiveToolState& s) {
             // The placement's layer equals the selected one, so its component is returned ahead
             // of the brush's.
             s.brushTargetComponentID = brush;
             s.placementPending = true;
             s.placementLayerID = layer;
             s.placementComponentID = placed;
         }),
         placed},
        {"a placement on another layer gives none", state([&](ActiveToolState& s) {
             // The placement's layer differs from the selected one. Its component is not in this
             // list, and the brush target does not step in for it.
             s.brushTargetComponentID = brush;
             s.placementPending = true;
             s.placementLayerID = other;
             s.placementComponentID = placed;
         }),
         std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(activeToolComponentID(row.state), row.expected) << row.label;
}

TEST(ComponentExpansion, HeaderClicksActionsAndTheOpenEntries)
{
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), born = Uuid::random();
    const std::optional<Uuid> none;
    // `expanded` is the entry opened by hand, `tool` the one a canvas tool holds open, and `after`
    // the entry opened by hand once `clicked` has been clicked.
    struct Row {
        const char* label;
        std::optional<Uuid> expanded;
        std::optional<Uuid> tool;
        Uuid clicked;
        std::optional<Uuid> after;
    };
    // A click on an open entry closes it unless the tool holds it; any other click makes the
    // clicked entry the one opened by hand. Only one id is kept, so opening B drops A without a
    // separate step.
    const Row clicks[] = {
        {"opening A", none, none, a, a},
        {"opening B closes A", a, none, b, b},
        {"clicking the open B closes it", b, none, b, none},
        {"the tool's C cannot be closed", none, c, c, c},
        {"clicking the tool's C makes it the one opened by hand", b, c, c, c},
        {"B opens beside the tool's C", none, c, b, b},
    };
    for (const Row& row : clicks) {
        // Whether the entry is open comes from the rule itself. In the fifth row C is open only
        // through the tool, so the click gives C instead of none.
        const bool isOpen = isComponentEntryOpen(row.clicked, row.expanded, row.tool);
        EXPECT_EQ(expandedAfterHeaderClick(isOpen, row.clicked, row.tool), row.after) << row.label;
    }
    // At most two entries are open at once: the one opened by hand and the tool's.
    EXPECT_TRUE(isComponentEntryOpen(c, b, c)) << "the tool's component is open besides the one opened by hand";
    EXPECT_TRUE(isComponentEntryOpen(b, b, c));
    EXPECT_FALSE(isComponentEntryOpen(a, b, c));

    // The order is the wanted state, the component, the tool's component. Closing the tool's
    // component keeps it as the opened one, closing another gives none, and opening gives the
    // component itself.
    EXPECT_EQ(expandedAfterSetting(false, c, c), c) << "the tool's component stays";
    EXPECT_EQ(expandedAfterSetting(false, a, c), none);
    EXPECT_EQ(expandedAfterSetting(true, a, none), a);

    // The order is what was open before, the newly added component, the tool's component; the
    // first present of new, tool and before is taken.
    EXPECT_EQ(expandedAfterAction(a, born, c), born) << "the new component first";
    EXPECT_EQ(expandedAfterAction(a, none, c), c) << "then the tool's";
    EXPECT_EQ(expandedAfterAction(a, none, none), a) << "else as it was";

    // Compares the ids before and after an action. The last id counts as new only if it was not
    // there before, so a new id at the front is not reported.
    EXPECT_EQ(newComponentID({a, b}, {a, b, born}), born);
    EXPECT_EQ(newComponentID({a, b}, {born, a, b}), none) << "only the last component counts";
    EXPECT_EQ(newComponentID({a}, {}), none) << "no selected layer, or no components";
}

TEST(ComponentListTexts, TheHeaderTitleHelpAndAccessibleNameByState)
{
    const ComponentHeaderTitle first = componentHeaderTitle("Linear Gradient", true, MaskCombineMode::subtract);
    EXPECT_EQ(first.modeWord, std::nullopt) << "the first component shows no mode word, whatever it stores";
    EXPECT_EQ(componentFullTitle(first), "Linear Gradient");
    // The same kind as a later component does get its mode word, joined with a comma in the full
    // title. The wider separator checked below is for the drawn line.
    const ComponentHeaderTitle second = componentHeaderTitle("Linear Gradient", false, MaskCombineMode::intersect);
    EXPECT_EQ(second.modeWord, "Intersect");
    EXPECT_EQ(componentFullTitle(second), "Linear Gradient, Intersect");
    EXPECT_EQ(std::string(headerModeSeparator), "  \u00B7  ");

    // An entry in use gets the help about the tool; otherwise the help says what a click will do.
    // In use but closed has no row, because the tool's entry is always open.
    struct Row {
        bool inUse;
        bool expanded;
        ComponentHeaderHelp help;
    };
    const Row rows[] = {
        {true, true,
         {"In use: Sky, Exclude is receiving what you do on the photograph, and its controls stay open until you put "
          "the tool away",
          "Sky, Exclude, in use"}},
        {false, false,
         {"Open Sky, Exclude. The component you last opened by hand collapses; one that is in use stays open.",
          "Expand Sky, Exclude"}},
        {false, true, {"Collapse Sky, Exclude", "Collapse Sky, Exclude"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(componentHeaderHelp("Sky, Exclude", row.inUse, row.expanded), row.help) << row.inUse << row.expanded;

    // At rest the mode word is dimmer than the title; when emphasized, both take the same bright
    // colour.
    EXPECT_EQ(componentTitleColours(false), (ComponentTitleColours{Palette::textSecondary, Palette::textTertiary}));
    EXPECT_EQ(componentTitleColours(true), (ComponentTitleColours{Palette::textPrimary, Palette::textPrimary}));
}

TEST(ComponentListTexts, TheCombineModesTheFaceAndShrinking)
{
    EXPECT_EQ(combineModeWord(MaskCombineMode::add), "Add");
    // The stored mode is called subtract, but the word shown is Exclude. Texts built from the mode
    // must go through this function to match the rest of the panel.
    EXPECT_EQ(combineModeWord(MaskCombineMode::subtract), "Exclude");
    EXPECT_EQ(combineModeExplanation(MaskCombineMode::intersect),
              "Intersect keeps only the overlap with everything below it");
    EXPECT_EQ(combineModeExplanation(MaskCombineMode::subtract),
              "Exclude removes this component from everything below it");
    EXPECT_EQ(combineMenuItemHelp("Select People…"), "Combine Select People… with this mask");

    // The argument is whether the pointer is over the face. The middle colour is the fill, 212
    // under the pointer and 74 at rest.
    EXPECT_EQ(combineMenuFaceLook(true), (CombineMenuFaceLook{SRGBColor{32, 32, 32}, SRGBColor{212, 212, 212},
                                                              SRGBColor{212, 212, 212}}));
    EXPECT_EQ(combineMenuFaceLook(false), (CombineMenuFaceLook{SRGBColor{224, 224, 224}, SRGBColor{74, 74, 74},
                                                               SRGBColor{96, 96, 96}}));
}

TEST(ComponentListTexts, FeatherIsShownPinnedAndEdgeSnapsToTheBoundary)
{
    struct Row {
        double slider;
        double stored;
    };
    // The dead zone reaches at least to 0.03 on both sides and ends before 0.04. Values inside
    // become exactly 0, and those outside are kept unchanged, not shifted by the width of the
    // zone.
    for (const Row row : {Row{0.03, 0.0}, Row{-0.03, 0.0}, Row{0.04, 0.04}, Row{-0.04, -0.04}, Row{0.7, 0.7}})
        EXPECT_EQ(snappedEdgeFeather(row.slider), row.stored) << row.slider;
    // Pinning only limits what the slider shows: 0.001 shows as the lower end, 3 as the upper, and
    // 0.4 is inside and stays.
    EXPECT_EQ(pinnedSliderValue(0.001, featherLower, featherUpper), featherLower);
    EXPECT_EQ(pinnedSliderValue(3, featherLower, featherUpper), featherUpper);
    EXPECT_EQ(pinnedSliderValue(0.4, featherLower, featherUpper), 0.4);
}

TEST(ComponentEditorBody, TheLinesOfEachKind)
{
    // Names the six flags in the order of the fields, so that each row below reads as a table. A
    // change in the order of the fields must be made here too.
    const auto lines = [](bool range, bool semantic, bool feather, bool scene, bool edge, bool brush) {
        return ComponentEditorLines{range, semantic, feather, scene, edge, brush};
    };
    // Edge appears for the gradients and the detected kinds but not for the ranges. Feather
    // belongs to the radial gradient alone among these kinds, and the scene line to water.
    EXPECT_EQ(componentEditorLines(MaskKind::linearGradient), lines(false, false, false, false, true, false));
    EXPECT_EQ(componentEditorLines(MaskKind::radialGradient), lines(false, false, true, false, true, false));
    EXPECT_EQ(componentEditorLines(MaskKind::sky), lines(false, false, false, false, true, false));
    EXPECT_EQ(componentEditorLines(MaskKind::person), lines(false, true, false, false, true, false));
    EXPECT_EQ(componentEditorLines(MaskKind::water), lines(false, false, false, true, true, false));
    EXPECT_EQ(componentEditorLines(MaskKind::brush), lines(false, false, false, false, false, true))
        << "the brush shows its Edge inside its own editor";
    EXPECT_EQ(componentEditorLines(MaskKind::colorRange), lines(true, false, false, false, false, false));
    EXPECT_EQ(componentEditorLines(MaskKind::luminanceRange), lines(true, false, false, false, false, false));
}

}  // namespace
}  // namespace quessel
