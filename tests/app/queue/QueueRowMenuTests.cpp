/*
 * Checks the queue's right-click menu as plain data: a test fills a QueueMenuValues, passes it to
 * queueRowMenu with the clicked frame's id, and compares the returned items with the expected
 * titles, targets, enabled flags and tooltips. One table covers which frames an item acts on,
 * another what a busy model, a running apply and waiting frames switch off. The film base submenu
 * has its own table, walked child by child. Items are looked up by their visible title, count
 * suffix included, so a changed wording fails the lookup before that item's other checks run.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/queue/QueueRowMenu.h"

namespace quessel {
namespace {

using FrameIDSet = WorkspaceModel::FrameIDSet;

// Frame ids shared by the cases below. They are random on each run, so expectations are written in
// terms of these constants and can't lean on a fixed value or on how the ids sort.
const brisane::Uuid a = brisane::Uuid::random();
const brisane::Uuid b = brisane::Uuid::random();
const brisane::Uuid c = brisane::Uuid::random();
const brisane::Uuid d = brisane::Uuid::random();

// Tooltips are compared character for character. This one belongs to a single target that waits;
// kSomeWait is for several targets of which one waits.
constexpr char kOneWaits[] = "Edits to this frame resume when the film base reaches it.";
constexpr char kSomeWait[] = "Some of these frames are waiting for the film base";
constexpr char kPasteHelp[] = "Apply the copied settings to the selected images. One Ctrl+Z reverses the whole paste.";
// Serves both as the busyReason fed in and as the paste tooltip expected back, so the menu has to
// pass the given reason through unchanged.
constexpr char kApplying[] = "A film base is already being applied";

// Returns the first top-level item with this title; children of a submenu are not searched. The
// result refers into `items`, so the vector must outlive it and should be a named variable, not a
// temporary. With no match there is nothing to refer to, so it throws, and gtest reports the
// exception, with the title, as a failure of the running test.
const QueueMenuItem& itemTitled(const std::vector<QueueMenuItem>& items, const std::string& title)
{
    for (const QueueMenuItem& item : items)
        if (item.title == title)
            return item;
    throw std::runtime_error("no item " + title);
}

TEST(QueueRowMenuTest, ItemsInOrderWithDividersOnlyBetweenGroups)
{
    // A single idle frame that is both selected and clicked gives one target, so no title here
    // carries a count.
    const auto items = queueRowMenu({.selection = {a}}, a);
    std::vector<std::string> titles;
    // A divider is written as a dash, so one comparison covers the order of the items and the
    // place of each divider. A doubled, leading or trailing divider would show up as an extra
    // dash.
    for (const QueueMenuItem& item : items)
        titles.push_back(item.divider ? "—" : item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Open Positive", "Open Positive With", "—", "Export Items…", "—", "Rotate Left",
                                                "Rotate Right", "Mirror", "—", "Copy Settings", "Paste Settings", "—",
                                                "Apply Film Base", "Reconvert and Start Fresh…", "Reveal Original in File Manager", "—",
                                                "Remove from Queue"}));
    EXPECT_TRUE(itemTitled(items, "Open Positive With").submenu);
    EXPECT_TRUE(itemTitled(items, "Remove from Queue").destructive);
    EXPECT_EQ(itemTitled(items, "Remove from Queue").tooltip,
              "Take these images out of the queue. Your original scans and exported files are not touched, and "
              "Edit ▸ Undo (Ctrl+Z) can bring them back with all their work until you quit, clear the queue or "
              "make 200 more edits.");
    // Dividers pass through this loop too, so they must also be enabled.
    for (const QueueMenuItem& item : items) {
        EXPECT_TRUE(item.enabled) << item.title;
        // Matching by prefix lets "Open" cover both Open Positive and its With submenu, and
        // "Rotate" both directions.
        if (item.title.starts_with("Open") || item.title.starts_with("Rotate") || item.title.starts_with("Mirror") || item.title.starts_with("Reveal") ||
            item.title.starts_with("Reconvert")) {
            EXPECT_FALSE(item.tooltip) << item.title;  // the table gives them none
        }
    }
}

// A selection and a clicked row, with the frames the menu must then act on. `suffix` is the text
// expected after the counted titles, and is empty when there is a single target.
struct TargetCase {
    const char* name;
    FrameIDSet selection;
    brisane::Uuid clicked;
    FrameIDSet targets;
    const char* suffix;
};

class QueueRowMenuTargetTest : public testing::TestWithParam<TargetCase> {};

TEST_P(QueueRowMenuTargetTest, TheSelectionWhenItHoldsTheClickedRowElseTheRowAlone)
{
    const TargetCase& row = GetParam();
    const auto items = queueRowMenu({.selection = row.selection}, row.clicked);
    // Titles that take the count. With three targets the lookup asks for "Mirror (3)", so a
    // missing or wrong count already fails in itemTitled, before the targets are compared.
    for (const char* base : {"Open Positive", "Rotate Left", "Rotate Right", "Mirror", "Paste Settings",
                             "Reconvert and Start Fresh…", "Reveal Original in File Manager", "Remove from Queue"}) {
        const QueueMenuItem& item = itemTitled(items, base + std::string(row.suffix));
        EXPECT_EQ(item.targets, row.targets) << base;
    }
    EXPECT_EQ(itemTitled(items, "Open Positive With").targets, row.targets);
    EXPECT_EQ(itemTitled(items, "Export Items…").targets, row.targets);  // no count suffix
    // Copy always copies the clicked row's frame, and neither it nor Open With carries a count.
    EXPECT_EQ(itemTitled(items, "Copy Settings").targets, FrameIDSet{row.clicked});
}

// The clicked row decides which rule applies. Clicking b inside {a, b, c} keeps all three and
// gives " (3)"; clicking d outside that selection gives {d} alone and no suffix, as does clicking
// d with nothing selected.
INSTANTIATE_TEST_SUITE_P(Targets, QueueRowMenuTargetTest,
                         testing::Values(TargetCase{"oneSelectedClicked", {a}, a, {a}, ""},
                                         TargetCase{"clickInsideThree", {a, b, c}, b, {a, b, c}, " (3)"},
                                         TargetCase{"clickOutsideTheSelection", {a, b, c}, d, {d}, ""},
                                         TargetCase{"nothingSelected", {}, d, {d}, ""},
                                         TargetCase{"twoSelected", {a, b}, a, {a, b}, " (2)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Model state going in and what it must do to three groups of items. `openEnabled` also stands for
// Open Positive With and Export Items…, and the rotate fields also stand for Mirror and Reconvert,
// since each group follows one rule. An empty `rotateTooltip` means the item must have no tooltip
// at all.
struct StateCase {
    const char* name;
    QueueMenuValues values;
    brisane::Uuid clicked;
    bool openEnabled;
    bool rotateEnabled;
    std::optional<std::string> rotateTooltip;
    bool pasteEnabled;
    std::string pasteTooltip;
};

class QueueRowMenuStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(QueueRowMenuStateTest, BusyWaitingAndApplyRules)
{
    const StateCase& row = GetParam();
    const auto items = queueRowMenu(row.values, row.clicked);
    // The suffix comes from the same helpers the menu's titles must agree with, so a case need not
    // spell it out: {a, b, c} clicked on a gives " (3)", while {a, b} clicked on c gives none. The
    // helpers' own results are pinned by the target cases and by CountSuffix.
    const std::string suffix = queueMenuCountSuffix(queueMenuTargets(row.values.selection, row.clicked).size());
    EXPECT_EQ(itemTitled(items, "Open Positive" + suffix).enabled, row.openEnabled);
    EXPECT_EQ(itemTitled(items, "Open Positive With").enabled, row.openEnabled);
    EXPECT_EQ(itemTitled(items, "Export Items…").enabled, row.openEnabled);  // not while busy
    for (const std::string title : {"Rotate Left", "Rotate Right", "Mirror", "Reconvert and Start Fresh…"}) {
        const QueueMenuItem& item = itemTitled(items, title + suffix);
        EXPECT_EQ(item.enabled, row.rotateEnabled) << title;
        EXPECT_EQ(item.tooltip, row.rotateTooltip) << title;
    }
    // Paste has its own rule: waiting targets leave it on, and so does a busy model by itself. It
    // goes off while a film base is being applied, and its tooltip then turns from the help text
    // into the reason.
    const QueueMenuItem& paste = itemTitled(items, "Paste Settings" + suffix);
    EXPECT_EQ(paste.enabled, row.pasteEnabled);
    EXPECT_EQ(paste.tooltip, row.pasteTooltip);
    // These never depend on the model's state.
    EXPECT_TRUE(itemTitled(items, "Copy Settings").enabled);
    EXPECT_TRUE(itemTitled(items, "Reveal Original in File Manager" + suffix).enabled);
    EXPECT_TRUE(itemTitled(items, "Remove from Queue" + suffix).enabled);
}

// `busy` switches off opening and exporting but leaves rotation on; a waiting target does the
// reverse. What counts is whether a target waits, not whether a selected frame does: with {a, b}
// selected and a waiting, a click on c targets c alone, so rotation stays on.
INSTANTIATE_TEST_SUITE_P(
    States, QueueRowMenuStateTest,
    testing::Values(
        StateCase{"idle", {.selection = {a}}, a, true, true, std::nullopt, true, kPasteHelp},
        StateCase{"exportRunningLeavesPasteOn", {.selection = {a}, .busy = true}, a, false, true, std::nullopt, true,
                  kPasteHelp},
        StateCase{"applyRunning",
                  {.selection = {a}, .busyReason = std::string(kApplying), .applyRunning = true, .busy = true},
                  a, false, true, std::nullopt, false, kApplying},
        StateCase{"oneTargetWaits", {.selection = {a}, .pending = {a}}, a, true, false, std::string(kOneWaits), true,
                  kPasteHelp},
        StateCase{"oneOfThreeWaits", {.selection = {a, b, c}, .pending = {c}}, a, true, false,
                  std::string(kSomeWait), true, kPasteHelp},
        StateCase{"anotherFrameWaits", {.selection = {a, b}, .pending = {d}}, a, true, true, std::nullopt, true,
                  kPasteHelp},
        StateCase{"clickedOutsideAWaitingSelection", {.selection = {a, b}, .pending = {a}}, c, true, true,
                  std::nullopt, true, kPasteHelp}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a saved base whose fence and resolved film type agree. The donor frame name is fixed
// because the submenu's provenance tooltip quotes it, and the id is fresh so that two bases can't
// be confused.
SavedFilmBase savedBase(std::string name, brisane::FilmType fence)
{
    SavedFilmBase base;
    base.id = brisane::Uuid::random();
    base.name = std::move(name);
    base.fenceFilmType = fence;
    base.donorResolvedFilmType = fence;
    base.donorFrameName = "frame 01.tif";
    return base;
}

TEST(QueueRowMenuTest, TheApplyFilmBaseSubmenuListsTheSavedBasesNewestFirstAndKeepsMismatchesOut)
{
    using brisane::FilmType;
    const SavedFilmBase portra = savedBase("Portra 400", FilmType::colorNegative);
    const SavedFilmBase trix = savedBase("Tri-X", FilmType::blackAndWhite);
    // A base fenced as automatic shows "—" for its type and is offered to a black and white frame
    // and to a color frame alike.
    const SavedFilmBase old = savedBase("Roll 4", FilmType::automatic);
    const std::vector<SavedFilmBase> library{trix, portra, old};  // newest first
    struct Item {
        std::string title;
        bool enabled;
        std::optional<std::string> tooltip;  // none: the base's provenance line
    };
    // `title` is the submenu's own title with any count, and `items` lists its children in order.
    // An Item with an empty title stands for the divider before Choose….
    struct Case {
        const char* name;
        QueueMenuValues values;
        brisane::Uuid clicked;
        std::string title;
        bool enabled;
        std::string tooltip;
        std::vector<Item> items;
    };
    // The three kinds of frame a base can meet: a clashes with the color base, c with the black
    // and white base, and b, being automatic, with neither.
    const std::map<brisane::Uuid, FilmType> types{{a, FilmType::blackAndWhite}, {b, FilmType::automatic},
                                                  {c, FilmType::colorNegative}};
    // A mismatch disables a base when there is one target of a set type. Frame a alone refuses
    // Portra 400, but a and c together refuse nothing, though each clashes with one of the bases.
    // In the busy case the submenu itself and Choose… go off with the busy reason, while the bases
    // inside still follow the mismatch rule alone, so Portra 400 stays enabled for c.
    const Case cases[] = {
        {"no saved bases", {.selection = {a}, .filmTypes = types}, a, "Apply Film Base", true,
         "Save a film base first. Then it can be applied from here.", {{"No saved film bases", false, {}}}},
        {"one frame set to black and white",
         {.selection = {a}, .savedBasesNewestFirst = library, .filmTypes = types}, a, "Apply Film Base", true,
         "Apply a saved film base to these images right away",
         {{"Tri-X · B&W", true, std::nullopt},
          {"Portra 400 · Color", false, "Color base: this frame's film type is set to Black & White"},
          {"Roll 4 · —", true, std::nullopt}, {"", true, std::nullopt}, {"Choose…", true, "Open the apply sheet and pick the base and the frames by hand"}}},
        {"one automatic frame", {.selection = {}, .savedBasesNewestFirst = library, .filmTypes = types}, b,
         "Apply Film Base", true, "Apply a saved film base to these images right away",
         {{"Tri-X · B&W", true, std::nullopt}, {"Portra 400 · Color", true, std::nullopt}, {"Roll 4 · —", true, std::nullopt},
          {"", true, std::nullopt}, {"Choose…", true, "Open the apply sheet and pick the base and the frames by hand"}}},
        {"several frames disable nothing",
         {.selection = {a, c}, .savedBasesNewestFirst = library, .filmTypes = types}, c, "Apply Film Base (2)", true,
         "Apply a saved film base to these images right away",
         {{"Tri-X · B&W", true, std::nullopt}, {"Portra 400 · Color", true, std::nullopt}, {"Roll 4 · —", true, std::nullopt},
          {"", true, std::nullopt}, {"Choose…", true, "Open the apply sheet and pick the base and the frames by hand"}}},
        {"busy",
         {.selection = {c}, .busyReason = std::string("Export work is in progress"), .busy = true,
          .savedBasesNewestFirst = library, .filmTypes = types},
         c, "Apply Film Base", false, "Export work is in progress",
         {{"Tri-X · B&W", false, "B&W base: this frame's film type is set to Color Negative"},
          {"Portra 400 · Color", true, std::nullopt}, {"Roll 4 · —", true, std::nullopt},
          {"", true, std::nullopt}, {"Choose…", false, "Export work is in progress"}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<QueueMenuItem> items = queueRowMenu(row.values, row.clicked);
        const QueueMenuItem& submenu = itemTitled(items, row.title);
        EXPECT_TRUE(submenu.submenu);
        EXPECT_EQ(submenu.enabled, row.enabled);
        EXPECT_EQ(submenu.tooltip, row.tooltip);
        // This must be an ASSERT, because the loop below indexes `children` by the expected count.
        // On a mismatch the whole test ends here, and later cases do not run.
        ASSERT_EQ(submenu.children.size(), row.items.size());
        for (std::size_t at = 0; at < row.items.size(); ++at) {
            const QueueMenuItem& item = submenu.children[at];
            EXPECT_EQ(item.title, row.items[at].title);
            EXPECT_EQ(item.enabled, row.items[at].enabled) << item.title;
            if (row.items[at].tooltip) {
                EXPECT_EQ(item.tooltip, row.items[at].tooltip);
            } else if (item.baseID) {
                // The end of the provenance line is left out of the match because it depends on
                // when the base was saved. A missing tooltip fails here too, and the message then
                // prints an empty text.
                EXPECT_TRUE(item.tooltip && item.tooltip->find(" base picked on frame 01.tif, saved ") != std::string::npos)
                    << item.tooltip.value_or("");
            }
            // Holds in both directions: the untitled entry must be a divider, and a titled one
            // must not be.
            EXPECT_EQ(item.divider, row.items[at].title.empty()) << at;
            if (item.baseID) {
                EXPECT_EQ(item.command, QueueMenuCommand::applyFilmBase);
            }
            // Only entries that act on frames carry targets worth checking, and they must be the
            // same frames as the rest of the menu. The divider and the "No saved film bases" line
            // are skipped.
            if (item.baseID || item.command == QueueMenuCommand::chooseFilmBase) {
                EXPECT_EQ(item.targets, queueMenuTargets(row.values.selection, row.clicked));
            }
        }
    }
}

TEST(QueueRowMenuTest, CountSuffix)
{
    // Counts of zero and one add nothing, and a large count is written without a thousands
    // separator.
    EXPECT_EQ(queueMenuCountSuffix(0), "");
    EXPECT_EQ(queueMenuCountSuffix(1), "");
    EXPECT_EQ(queueMenuCountSuffix(2), " (2)");
    EXPECT_EQ(queueMenuCountSuffix(1000), " (1000)");
}

}  // namespace
}  // namespace quessel
