// The export items sheet's state without widgets: seeding, the checklist's order and Shift
// ranges, the keyed listing and header-read tasks, the size handler and the clamp, and the
// order of the export's steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExportSheetTestBench.h"

namespace quessel {
namespace {

using test::ExportSheetTestBench;
using Format = CustomExportOptions::Format;
using Size = ExportSizeChoice;

// These tests call ExportItemsSheetState directly over a bench that records folder listings,
// header reads, chooser requests, alerts and closing or export events. A test fills the bench's
// inputs and settings, makes the state, seeds it, and runs the scheduler until idle so that the
// requests go out. It then answers each request when it chooses, which is how late and superseded
// answers are produced. Tasks such as the clamp, the folder chooser and the export are handed to
// the state's start and stay suspended until the bench answers them. The bench's event list shows
// the order of alert, dismissal and export.
std::vector<brisane::Uuid> idsOf(const std::vector<const ExportItemRow*>& rows)
{
    std::vector<brisane::Uuid> ids;
    for (const ExportItemRow* row : rows)
        ids.push_back(row->id);
    return ids;
}

// Stores the choices of an earlier export, as that export would have.
void storeChoices(AppSettings& settings, std::string size, std::int64_t longEdge, std::string dateFormat,
                  std::int64_t counterWidth, Format format = Format::tiff16)
{
    // Size and date format are stored as plain strings, which lets a test store values that match
    // no choice, such as "huge" or "weekly".
    settings.setExportLastSizeChoice(std::move(size));
    settings.setExportLastLongEdge(longEdge);
    // The quality and the pattern differ from the defaults (92 and "{name}_positive"), so a seed
    // that ignored the stored values would fail the checks.
    settings.setExportLastJPEGQuality(75);
    settings.setExportLastNamingPattern("roll_{counter}");
    settings.setExportLastDateFormat(std::move(dateFormat));
    settings.setExportLastCounterWidth(counterWidth);
    settings.setExportLastFormat(format);
}

// Each remembered value falls back on its own: an unknown size does not discard the long edge
// stored beside it.
TEST(ExportItemsSheetStateTest, SeedsFromTheRememberedChoicesWithTheirFallbacks)
{
    struct Case {
        std::string size;
        std::int64_t longEdge;
        std::string dateFormat;
        std::int64_t counterWidth;
        Size expectedSize;
        std::string expectedLongEdge;
        ExportDateFormat expectedDate;
        std::int64_t expectedWidth;
    };
    // Widths 2, 3 and 5 are kept while 1 and 7 become 4. Long edges of 0 and -3 seed an empty
    // field, but 1200 survives next to the unknown size "huge", which itself becomes original.
    const std::vector<Case> cases = {
        {"medium", 2400, "compact", 2, Size::medium, "2400", ExportDateFormat::compact, 2},
        {"small", 0, "underscores", 5, Size::small, "", ExportDateFormat::underscores, 5},
        {"large", -3, "hyphens", 3, Size::large, "", ExportDateFormat::isoHyphens, 3},
        {"huge", 1200, "weekly", 7, Size::original, "1200", ExportDateFormat::isoHyphens, 4},
        {"original", 800, "", 1, Size::original, "800", ExportDateFormat::isoHyphens, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size + " " + c.dateFormat);
        ExportSheetTestBench bench;
        storeChoices(bench.settings, c.size, c.longEdge, c.dateFormat, c.counterWidth);
        ExportItemsSheetState& state = bench.makeState();
        state.seed();
        EXPECT_EQ(state.format(), Format::tiff16);
        EXPECT_EQ(state.sizeChoice(), c.expectedSize);
        // A seeded size never refills the seeded long edge with its preset.
        EXPECT_EQ(state.longEdgeText(), c.expectedLongEdge);
        EXPECT_EQ(state.quality(), 75);
        EXPECT_EQ(state.pattern(), "roll_{counter}");
        EXPECT_EQ(state.dateFormat(), c.expectedDate);
        EXPECT_EQ(state.counterWidth(), c.expectedWidth);
    }
}

// Nothing is stored in the settings here, so each value checked is the state's own default.
TEST(ExportItemsSheetStateTest, SeedsTheDefaultsBeforeTheFirstExport)
{
    ExportSheetTestBench bench;
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    EXPECT_EQ(state.format(), Format::jpeg);
    EXPECT_EQ(state.pattern(), "{name}_positive");
    EXPECT_EQ(state.dateFormat(), ExportDateFormat::isoHyphens);
    EXPECT_EQ(state.counterWidth(), 4);
    EXPECT_EQ(state.quality(), 92);
}

// The order is worked out once, in seed. Later changes of the check marks must leave the rows
// where they are, or they would jump under the pointer.
TEST(ExportItemsSheetStateTest, OrderIsFixedAtSeedingWithCheckedFramesFirst)
{
    ExportSheetTestBench bench(6);
    const auto& ids = bench.ids;
    bench.inputs.initiallyChecked = {ids[1], ids[4]};
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    // Checked frames 1 and 4 come first, then 0, 2, 3 and 5; both groups keep their queue order.
    const std::vector<brisane::Uuid> seeded = {ids[1], ids[4], ids[0], ids[2], ids[3], ids[5]};
    EXPECT_EQ(idsOf(state.orderedItems()), seeded);
    // Seeding puts the anchor on the last of the checked rows, so a Shift click can extend a range
    // before any plain click.
    EXPECT_EQ(state.rangeAnchorID(), ids[4]);
    EXPECT_EQ(state.checkedCountText(), "2 of 6 checked");

    state.setChecked(ids[2], true, false);  // checking a row never moves it
    EXPECT_EQ(idsOf(state.orderedItems()), seeded);

    // A frame added while the sheet is open shows at the end; a repeated id shows once.
    std::vector<ExportItemRow> items = bench.inputs.items;
    const ExportItemRow added{.id = brisane::Uuid::random(), .label = "late", .displayLabel = "late.tif", .thumbnail = {}};
    // The new frame goes in at the front of the list, which shows that its place at the end of the
    // sheet does not come from its place in the input.
    items.insert(items.begin(), added);
    // After the insertion items[3] is the frame ids[2], so that id now occurs twice in the list.
    items.push_back(items[3]);
    state.setItems(items);
    std::vector<brisane::Uuid> expected = seeded;
    expected.push_back(added.id);
    EXPECT_EQ(idsOf(state.orderedItems()), expected);
}

// With no checked group to move to the front, the display order equals the queue order.
TEST(ExportItemsSheetStateTest, NothingCheckedKeepsQueueOrderWithoutAnAnchor)
{
    ExportSheetTestBench bench(4);
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    EXPECT_EQ(idsOf(state.orderedItems()), bench.ids);
    EXPECT_FALSE(state.rangeAnchorID());
    EXPECT_EQ(state.checkedCountText(), "0 of 4 checked");
}

// A Shift click covers the rows from the anchor to the clicked row, both included, and gives them
// the anchor's current state. The value passed with the click counts only when there is no anchor.
TEST(ExportItemsSheetStateTest, ShiftClicksGiveTheRangeTheAnchorsState)
{
    ExportSheetTestBench bench(8);
    const auto& ids = bench.ids;
    ExportItemsSheetState& state = bench.makeState();
    state.seed();

    // Shift with no anchor yet is a plain click that sets the anchor.
    state.setChecked(ids[5], true, true);
    EXPECT_EQ(state.checked(), (std::set{ids[5]}));
    EXPECT_EQ(state.rangeAnchorID(), ids[5]);

    state.setChecked(ids[5], false, false);
    // A plain click moves the anchor here from ids[5]; the next Shift click measures from this
    // row.
    state.setChecked(ids[2], true, false);  // row 3
    state.setChecked(ids[6], true, true);   // Shift on row 7: rows 3 to 7
    EXPECT_EQ(state.checked(), (std::set{ids[2], ids[3], ids[4], ids[5], ids[6]}));
    // A Shift click leaves the anchor in place, so several in a row all measure from the same row.
    EXPECT_EQ(state.rangeAnchorID(), ids[2]);

    // Shift on row 1 while row 3 is checked: rows 1 to 3 take row 3's state, whatever the box said.
    state.setChecked(ids[0], false, true);
    EXPECT_TRUE(state.isChecked(ids[0]) && state.isChecked(ids[1]) && state.isChecked(ids[2]));
    EXPECT_EQ(state.rangeAnchorID(), ids[2]);

    // An unchecked anchor clears its range.
    state.setChecked(ids[2], false, false);
    state.setChecked(ids[7], true, true);
    // The anchor, row 3, is now unchecked, so the Shift click on row 8 clears rows 3 to 8 even
    // though it passed true. Rows 1 and 2 lie outside the range and stay checked.
    EXPECT_EQ(state.checked(), (std::set{ids[0], ids[1]}));
}

TEST(ExportItemsSheetStateTest, SelectAllChecksEveryFrameAndThenDisablesItself)
{
    ExportSheetTestBench bench(3);
    // The random id belongs to no row, and it must not be left in the checked set once Select All
    // has run.
    bench.inputs.initiallyChecked = {bench.ids[0], brisane::Uuid::random()};  // one no longer queued
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    EXPECT_TRUE(state.selectAllEnabled());
    state.selectAll();
    EXPECT_EQ(state.checked(), (std::set<brisane::Uuid>(bench.ids.begin(), bench.ids.end())));
    EXPECT_FALSE(state.selectAllEnabled());
    state.setChecked(bench.ids[1], false, false);
    EXPECT_TRUE(state.selectAllEnabled());

    ExportSheetTestBench empty(0);
    ExportItemsSheetState& none = empty.makeState();
    none.seed();
    // An empty queue does not count as "all checked": the button stays enabled although there is
    // nothing left to check.
    EXPECT_TRUE(none.selectAllEnabled());
}

// Each folder change starts a new listing and makes the earlier ones stale. An answer is kept only
// if it belongs to the folder that is current when it arrives.
TEST(ExportItemsSheetStateTest, OnlyTheLastChosenFolderReachesTheCache)
{
    ExportSheetTestBench bench(2);
    bench.inputs.initialFolder = "/exports/first";
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    // Running until idle after each change lets that listing be requested before the next folder
    // supersedes it, so three are open at once.
    bench.scheduler.runUntilIdle();
    state.setFolder(std::filesystem::path("/exports/second"));
    bench.scheduler.runUntilIdle();
    state.setFolder(std::filesystem::path("/exports/third"));
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.listingRequests.size(), 3u);

    // Answered in reverse order: the superseded listings are dropped.
    bench.answerListing("/exports/third", {"Scan.JPG"});
    bench.answerListing("/exports/second", {"other.jpg"});
    bench.answerListing("/exports/first", {"first.jpg"});
    EXPECT_EQ(state.existingNamesFolder(), std::filesystem::path("/exports/third"));
    // Names are cached by their lowercase key: "Scan.JPG" is held as "scan.jpg", so a clash is
    // found whatever the case.
    EXPECT_EQ(state.cachedExistingNames(), (std::unordered_set<std::string>{"scan.jpg"}));

    // Until a new folder's names are listed the preview compares against nothing.
    state.setFolder(std::filesystem::path("/exports/fourth"));
    // The third folder's names were listed a moment ago, yet they must not be used to judge
    // clashes in the fourth.
    EXPECT_TRUE(state.cachedExistingNames().empty());
    state.setFolder(std::nullopt);
    bench.scheduler.runUntilIdle();
    EXPECT_FALSE(state.existingNamesFolder());
}

// The header is read only while exactly one frame is checked, and the size it gives holds only as
// long as that frame stays the single one.
TEST(ExportItemsSheetStateTest, TheSourceSizeBelongsToTheSingleCheckedFrame)
{
    ExportSheetTestBench bench(3);
    const auto& ids = bench.ids;
    bench.inputs.initiallyChecked = {ids[0]};
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    bench.scheduler.runUntilIdle();
    ASSERT_EQ(bench.headerReads, (std::vector{bench.sourceOf(0)}));
    bench.answerHeaderRead(bench.sourceOf(0), 3000);
    EXPECT_EQ(state.sourceLongEdge(), 3000);

    // A second checked frame clears it; the read for another single frame that comes too late is dropped.
    state.setChecked(ids[1], true, false);
    bench.scheduler.runUntilIdle();
    EXPECT_FALSE(state.sourceLongEdge());
    state.setChecked(ids[0], false, false);  // frame 2 alone
    bench.scheduler.runUntilIdle();
    state.setChecked(ids[2], true, false);   // two again before the read answers
    bench.scheduler.runUntilIdle();
    // The answer for frame 2 arrives when frames 2 and 3 are both checked, so its 5000 is dropped.
    bench.answerHeaderRead(bench.sourceOf(1), 5000);
    EXPECT_FALSE(state.sourceLongEdge());

    // An unreadable source gives no size.
    state.setChecked(ids[1], false, false);
    bench.scheduler.runUntilIdle();
    // Only frame 3 is checked now, so this answer is current; it simply carries no size.
    bench.answerHeaderRead(bench.sourceOf(2), std::nullopt);
    EXPECT_FALSE(state.sourceLongEdge());
}

// Choosing a size writes its preset into the long edge field, lowered to the source's long edge
// when that is known. No alert is shown, because the user did not type the number.
TEST(ExportItemsSheetStateTest, SizeChangesFillThePresetAndCutItSilentlyToTheSource)
{
    struct Case {
        const char* what;
        std::int64_t smallSetting;
        std::optional<std::int64_t> source;
        Size size;
        std::string expected;
    };
    // A small preset is held between 512 and 16384, so 100 becomes 512 and 20000 becomes 16384.
    // Large gives 4000, or 3000 with a 3000 px source; medium stays 3000 under a 6000 px source,
    // as a preset is never raised. Original shows the source's long edge, or nothing if it is
    // unknown.
    const std::vector<Case> cases = {
        {"small stored as 100", 100, std::nullopt, Size::small, "512"},
        {"small stored as 20000", 20000, std::nullopt, Size::small, "16384"},
        {"large", 1600, std::nullopt, Size::large, "4000"},
        {"large over a 3000 px source", 1600, 3000, Size::large, "3000"},
        {"medium under the source", 1600, 6000, Size::medium, "3000"},
        {"original with a known source", 1600, 3000, Size::original, "3000"},
        {"original without a source", 1600, std::nullopt, Size::original, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportSheetTestBench bench(1);
        bench.settings.setExportSmallLongEdge(c.smallSetting);
        // The seeded size differs from the case's size, so setSizeChoice below is a real change.
        // The stored long edge of 0 seeds an empty field, so a number found later must come from
        // that change.
        storeChoices(bench.settings, c.size == Size::medium ? "small" : "medium", 0, "", 4, Format::jpeg);
        bench.inputs.initiallyChecked = {bench.ids[0]};
        ExportItemsSheetState& state = bench.makeState();
        state.seed();
        bench.scheduler.runUntilIdle();
        bench.answerHeaderRead(bench.sourceOf(0), c.source);
        state.setSizeChoice(c.size);
        EXPECT_EQ(state.longEdgeText(), c.expected);
        EXPECT_TRUE(bench.alerts.empty());
    }
}

// Here the number is in the field before the source size is known, so the cut must happen when the
// header read answers. It is silent, like the cut of a preset.
TEST(ExportItemsSheetStateTest, ASeededLongEdgeIsCutSilentlyWhenTheSourceSizeArrives)
{
    ExportSheetTestBench bench(1);
    storeChoices(bench.settings, "medium", 5000, "", 4);
    bench.inputs.initiallyChecked = {bench.ids[0]};
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    EXPECT_EQ(state.longEdgeText(), "5000");
    bench.scheduler.runUntilIdle();
    bench.answerHeaderRead(bench.sourceOf(0), 3000);
    EXPECT_EQ(state.longEdgeText(), "3000");
    EXPECT_TRUE(bench.alerts.empty());
}

// The clamp reads the field as a whole number. It replaces the text and alerts only if that number
// is above the source's 3000; other text stays exactly as typed.
TEST(ExportItemsSheetStateTest, TheAlertedClampLowersOnlyNumbersAboveTheSource)
{
    struct Case {
        std::string typed;
        std::string expected;
        bool alerted;
    };
    // Spaces around the number and a plus sign are accepted, so "+3500" counts as 3500 and is
    // lowered. "3000" equals the source and is kept, and "-5000" is below it. "12a" and the empty
    // text are not numbers and are left alone.
    const std::vector<Case> cases = {
        {"5000", "3000", true},
        {" \t4500\u2003", "3000", true},  // spaces, a tab and an em space around it
        {"+3500", "3000", true},
        {"2500", "2500", false},
        {"3000", "3000", false},
        {"12a", "12a", false},
        {"", "", false},
        {"-5000", "-5000", false},
        {"99999999999999999999", "99999999999999999999", false},  // past 64 bits: not a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        ExportSheetTestBench bench(1);
        bench.inputs.initiallyChecked = {bench.ids[0]};
        ExportItemsSheetState& state = bench.makeState();
        state.seed();
        bench.scheduler.runUntilIdle();
        bench.answerHeaderRead(bench.sourceOf(0), 3000);
        // The size must be chosen before the text is set: choosing it fills in the preset and
        // would overwrite the typed number.
        state.setSizeChoice(Size::medium);
        state.setLongEdgeText(c.typed);
        (void)state.start(state.clampLongEdgeToSource());
        bench.scheduler.runUntilIdle();
        EXPECT_EQ(state.longEdgeText(), c.expected);
        // This check is fatal because the lines below read the first alert.
        ASSERT_EQ(bench.alerts.size(), c.alerted ? 1u : 0u);
        if (c.alerted) {
            EXPECT_EQ(bench.alerts[0].message, "That size is larger than the original");
            EXPECT_EQ(bench.alerts[0].informativeText,
                      "This image's long edge is 3000 pixels. Exports are never upscaled past the original, so the "
                      "long edge was set to the largest available size, 3000 pixels.");
            EXPECT_EQ(bench.alerts[0].buttons.size(), 1u);
            EXPECT_EQ(bench.alerts[0].buttons[0].title, "OK");
        }
    }
}

// With two frames checked there is no single source to compare with, so even 9000 passes the clamp
// unchanged and without an alert.
TEST(ExportItemsSheetStateTest, WithoutASourceSizeNothingIsClamped)
{
    ExportSheetTestBench bench(2);
    bench.inputs.initiallyChecked = {bench.ids[0], bench.ids[1]};
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    bench.scheduler.runUntilIdle();
    EXPECT_TRUE(bench.headerReads.empty());  // a batch never reads its sources
    state.setSizeChoice(Size::large);
    state.setLongEdgeText("9000");
    (void)state.start(state.clampLongEdgeToSource());
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(state.longEdgeText(), "9000");
    EXPECT_TRUE(bench.alerts.empty());
}

// Tokens are added without a separator, and the same token may be added again.
TEST(ExportItemsSheetStateTest, TokensAppendAtTheEndOfThePattern)
{
    ExportSheetTestBench bench(2);
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    state.appendToken("{name}");
    state.appendToken("{name}");
    EXPECT_EQ(state.pattern(), "{name}_positive{name}{name}");
}

// While one chooser is open, further requests do nothing. Closing it, even by cancelling, lets the
// next request open a new one.
TEST(ExportItemsSheetStateTest, ChoosingAFolderAwaitsTheChooserOnce)
{
    ExportSheetTestBench bench(2);
    bench.inputs.initialFolder = "/exports/old";
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    (void)state.start(state.chooseFolder());
    (void)state.start(state.chooseFolder());  // pressed again while the chooser is open
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.chooserRequests, 1u);
    bench.answerChooser(std::nullopt);  // cancelled: the folder stays
    EXPECT_EQ(state.folder(), std::filesystem::path("/exports/old"));

    (void)state.start(state.chooseFolder());
    bench.scheduler.runUntilIdle();
    bench.answerChooser(std::filesystem::path("/exports/new"));
    EXPECT_EQ(state.folder(), std::filesystem::path("/exports/new"));
    // Setting the chosen folder also asks for its listing, so the preview can be compared with the
    // names there.
    EXPECT_EQ(bench.listingRequests.back(), std::filesystem::path("/exports/new"));
}

// The export runs in a fixed order: clamp the long edge and wait for its alert, store the choices,
// dismiss the sheet, then start the export. Storing or exporting before the alert is closed would
// go ahead while the user is still being told of the new size.
TEST(ExportItemsSheetStateTest, ExportWaitsForTheClampAlertThenRemembersDismissesAndExportsOne)
{
    ExportSheetTestBench bench(2);
    bench.inputs.initiallyChecked = {bench.ids[1]};
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    bench.scheduler.runUntilIdle();
    bench.answerHeaderRead(bench.sourceOf(1), 3000);
    state.setFormat(Format::tiff16);
    state.setSizeChoice(Size::medium);
    state.setLongEdgeText("5000");
    state.setPattern("   ");  // a single frame needs no pattern

    (void)state.start(state.performExport());
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.events, (std::vector<std::string>{"alert"}));  // nothing more until it is closed
    // The choices are not stored while the alert is open.
    EXPECT_FALSE(bench.settings.exportLastFormat());

    bench.closeAlert();
    EXPECT_EQ(bench.events, (std::vector<std::string>{"alert", "dismiss", "single"}));
    // The outer optional says that the dismissal took place, the inner one which format was stored
    // at that moment. Together they prove that the choices are remembered before the sheet closes.
    EXPECT_EQ(bench.rememberedFormatAtDismiss, std::optional{std::optional{Format::tiff16}});
    EXPECT_EQ(bench.singleFrame, bench.ids[1]);
    ASSERT_TRUE(bench.exportedOptions);
    // The export gets the lowered 3000, not the 5000 that was typed, and the same number is
    // remembered.
    EXPECT_EQ(bench.exportedOptions->maxLongEdge, 3000);
    EXPECT_EQ(bench.exportedOptions->format, Format::tiff16);
    EXPECT_EQ(bench.settings.exportLastLongEdge(), 3000);
    // The blank pattern does not become the next sheet's starting point; the setting reads back as
    // the default.
    EXPECT_EQ(bench.settings.exportLastNamingPattern(), "{name}_positive");
}

// A batch follows the order of the rows on the sheet, which decides the counter each frame gets.
// It is neither the queue order nor the order of the clicks.
TEST(ExportItemsSheetStateTest, ABatchExportsTheCheckedFramesInDisplayOrderAfterClosing)
{
    ExportSheetTestBench bench(4);
    const auto& ids = bench.ids;
    // The ids are given as 3, 1, but seeding lists them in queue order: 1, 3, 0, 2. Checking frame
    // 0 afterwards leaves it in third place, so the batch is 1, 3, 0.
    bench.inputs.initiallyChecked = {ids[3], ids[1]};
    bench.inputs.initialFolder = "/exports";
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    bench.scheduler.runUntilIdle();
    state.setChecked(ids[0], true, false);
    state.setPattern("{counter}_{name}");
    state.setCounterWidth(2);

    (void)state.start(state.performExport());
    // The listing of "/exports" is not answered in this test; the export does not wait for it.
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.events, (std::vector<std::string>{"dismiss", "batch"}));
    EXPECT_EQ(bench.batchFrames, (ExportFrameIDs{ids[1], ids[3], ids[0]}));
    ASSERT_TRUE(bench.exportedNaming);
    EXPECT_EQ(bench.exportedNaming->pattern, "{counter}_{name}");
    EXPECT_EQ(bench.exportedNaming->counterWidth, 2);
    EXPECT_EQ(bench.exportedFolder, std::filesystem::path("/exports"));
    EXPECT_EQ(bench.settings.exportLastCounterWidth(), 2);
}

// Two checked frames need a folder and none is set, so the export stops before its first visible
// step: no dismissal and no stored choices, only the message.
TEST(ExportItemsSheetStateTest, AFailedCheckExportsNothingAndKeepsTheSheet)
{
    ExportSheetTestBench bench(3);
    bench.inputs.initiallyChecked = {bench.ids[0], bench.ids[1]};
    ExportItemsSheetState& state = bench.makeState();
    state.seed();  // no folder
    (void)state.start(state.performExport());
    bench.scheduler.runUntilIdle();
    EXPECT_TRUE(bench.events.empty());
    EXPECT_FALSE(bench.settings.exportLastFormat());
    EXPECT_EQ(state.validationMessage(), "Choose a destination folder for these 2 files.");
}

// Cancel runs at once, without the scheduler, and the sheet is dismissed before the callback is
// told.
TEST(ExportItemsSheetStateTest, CancelDismissesThenCallsBack)
{
    ExportSheetTestBench bench(1);
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    state.cancel();
    EXPECT_EQ(bench.events, (std::vector<std::string>{"dismiss", "cancel"}));
}

TEST(ExportItemsSheetStateTest, ThePreviewComparesAgainstTheListedFolder)
{
    ExportSheetTestBench bench(2);
    // Both frames get the same label, so the default pattern gives them the same name and the
    // batch clashes with itself as well as with the folder.
    for (auto& item : bench.inputs.items)
        item.label = "scan";
    bench.inputs.initiallyChecked = {bench.ids[0], bench.ids[1]};
    bench.inputs.initialFolder = "/exports";
    ExportItemsSheetState& state = bench.makeState();
    state.seed();
    bench.scheduler.runUntilIdle();
    // The listing is still open, so only the clash within the batch counts: the first frame keeps
    // the plain name and the second gets " 2".
    EXPECT_EQ(state.evaluate().previewLines,
              (std::vector<std::string>{"First:  scan_positive.jpg", "Last:   scan_positive 2.jpg"}));
    bench.answerListing("/exports", {"SCAN_positive.JPG"});
    const ExportSheetEvaluation evaluation = state.evaluate();
    // The listed file has the same key as scan_positive.jpg, so the plain name is taken and the
    // two frames move on to " 2" and " 3".
    EXPECT_EQ(evaluation.previewLines,
              (std::vector<std::string>{"First:  scan_positive 2.jpg", "Last:   scan_positive 3.jpg"}));
    // A clash is settled by numbering the names, so it does not block the export with a message.
    EXPECT_FALSE(evaluation.validationMessage);
    EXPECT_EQ(state.exportButtonTitle(), "Export 2 Items");
}

}  // namespace
}  // namespace quessel
