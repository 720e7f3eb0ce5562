// The export items sheet's widgets under Qt Test: which rows show for each format and count,
// the Original value box, the token buttons, Select All and Shift-clicks through the real
// checkboxes, the keys, the accessible names, and the segment control's look.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <memory>

#include "Brisane/platform/ImageMat.h"
#include "ExportSheetTestBench.h"
#include "support/RoundedCornerSamples.h"
#include "app/queue/ExportItemsChecklist.h"
#include "app/queue/ExportItemsSheet.h"
#include "app/queue/ExportSegmentRow.h"
#include "app/queue/ExportSheetNamingControls.h"
#include "app/queue/RoundedThumbnail.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/ReadOnlyValueBox.h"

namespace quessel {
namespace {

using test::ExportSheetTestBench;
using Format = CustomExportOptions::Format;

// bench is declared before sheet, so the sheet is destroyed first, while the settings, runtime and
// callbacks it was built on still exist. A new member the sheet depends on belongs above it too.
class ExportItemsSheetWidgetTest : public ::testing::Test {
protected:
    // Builds and shows the sheet with the first `checked` frames ticked; `checked` can be at most
    // 3, the number of frames in the bench. Anything a test alters in bench.inputs or
    // bench.services has to be set before this call, because the sheet is constructed from them
    // here. A second call replaces the sheet, which ends the life of the reference returned
    // earlier.
    ExportItemsSheet& open(std::size_t checked)
    {
        for (std::size_t index = 0; index < checked; ++index)
            bench.inputs.initiallyChecked.insert(bench.ids[index]);
        sheet = std::make_unique<ExportItemsSheet>(bench.inputs, bench.services,
                                                   [this](const std::filesystem::path& folder) { opened.push_back(folder); });
        // Showing comes first because isVisible() is true only for a widget whose parents are
        // shown as well. The scheduler then works off what the opening queued; header reads still
        // wait until the test answers them.
        sheet->show();
        bench.scheduler.runUntilIdle();
        return *sheet;
    }

    ExportSheetTestBench bench{3};
    std::unique_ptr<ExportItemsSheet> sheet;
    std::vector<std::filesystem::path> opened;
};

// Gives the name a screen reader would be told, or an empty string when the widget has no
// accessible interface. Qt keeps ownership of the interface, so nothing is deleted here.
QString accessibleName(QWidget& widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The checklist is clipped to corners rounded by 4, each thumbnail to corners rounded by 3: at
// medium and extra large text a corner pixel shows what lies behind (the sheet's grey behind the
// list, the list's grey behind a thumbnail), never the list or the picture.
TEST_F(ExportItemsSheetWidgetTest, TheListAndItsThumbnailsHaveRoundedCorners)
{
    // cv::Mat takes rows before columns, so each picture is 40 wide and 30 high, as the size check
    // below expects. Its strong colour is what lets isColourful tell picture pixels from the
    // sheet's greys.
    for (ExportItemRow& item : bench.inputs.items)
        item.thumbnail = brisane::makeImage(cv::Mat(30, 40, CV_8UC3, cv::Scalar(40, 60, 210)), brisane::ColorSpace::sRGB());
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        const std::string size = std::to_string(int(step));
        // The size is set before open(), so each round builds a new sheet at that size instead of
        // resizing the one already shown.
        bench.settings.setTextSize(step);
        ExportItemsSheet& shown = open(1);
        const QImage picture = shown.grab().toImage();
        // The rectangles below are in widget coordinates and are used directly as pixel positions
        // in the grabbed picture. That holds only at a ratio of 1, so the test stops here at
        // another ratio.
        ASSERT_EQ(picture.devicePixelRatio(), 1.0);
        const QWidget& list = shown.checklist().list();
        test::expectRoundedCorners(
            picture, QRect(list.mapTo(&shown, QPoint(0, 0)), list.size()), Palette::raisedBackground,
            [](const QColor& seen) { return test::isNearColour(seen, Palette::panelSurface, 6); }, size + " list");
        // Row 0 is looked up by object name, so renaming the thumbnail in the row breaks this
        // test. Its expected size is the 40 by 30 picture times the text size's scale, each side
        // rounded by itself.
        const auto* thumbnail = shown.checklist().rows().at(0)->findChild<RoundedThumbnail*>("export-item-thumbnail");
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->size(), QSize(int(std::lround(40 * textSizeScale(step))), int(std::lround(30 * textSizeScale(step)))));
        test::expectRoundedCorners(picture, QRect(thumbnail->mapTo(&shown, QPoint(0, 0)), thumbnail->size()),
                                   Palette::panelSurface, test::isColourful, size + " thumbnail");
    }
}

TEST_F(ExportItemsSheetWidgetTest, FormatsShowTheirOwnRows)
{
    ExportItemsSheet& sheet = open(1);
    ExportSheetOutputControls& output = sheet.output();
    struct Case {
        int segment;
        bool size, quality, note;
    };
    // Set before the format is changed, so that the checks after the loop can tell a kept quality
    // from one put back to a default.
    sheet.state().setQuality(64);
    // The order matters: the loop passes through the formats without a quality line and ends at
    // segment 0, where the line shows again and must still read 64.
    for (const Case& c : {Case{2, false, false, true}, Case{1, true, false, false}, Case{0, true, true, false}}) {
        QTest::mouseClick(output.formatRow().segments()[c.segment], Qt::LeftButton);
        EXPECT_EQ(output.sizeLine().isVisible(), c.size) << c.segment;
        EXPECT_EQ(output.longEdgeLine().isVisible(), c.size) << c.segment;
        EXPECT_EQ(output.qualityLine().isVisible(), c.quality) << c.segment;
        EXPECT_EQ(output.dngNote().isVisible(), c.note) << c.segment;
    }
    // Back at JPEG the quality is what it was.
    EXPECT_EQ(output.qualitySlider().value(), 64);
    EXPECT_EQ(output.qualityValue().text(), "64");
}

TEST_F(ExportItemsSheetWidgetTest, FolderAndNamingShowForTwoCheckedFramesAndKeepTheirValues)
{
    // Two checked frames make a batch, the case in which the sheet itself asks for a folder and a
    // name pattern.
    ExportItemsSheet& sheet = open(2);
    EXPECT_TRUE(sheet.output().folderLine().isVisible());
    EXPECT_TRUE(sheet.naming().isVisible());
    EXPECT_TRUE(sheet.output().noFolderLabel().isVisible());
    // The characters land at the field's caret. The expected result shows that the pattern starts
    // as "{name}_positive", that the caret begins at its end, and that typing reaches the state
    // without Return.
    QTest::keyClicks(&sheet.naming().patternField(), "_x");
    EXPECT_EQ(sheet.state().pattern(), "{name}_positive_x");

    // With one frame left the folder line and the naming controls are hidden, not reset: the
    // second click brings them back with the edited pattern.
    QTest::mouseClick(sheet.checklist().checkBoxOfRow(1), Qt::LeftButton);  // one left
    EXPECT_FALSE(sheet.output().folderLine().isVisible());
    EXPECT_FALSE(sheet.naming().isVisible());
    EXPECT_EQ(sheet.exportButton().text(), "Export\u2026");
    QTest::mouseClick(sheet.checklist().checkBoxOfRow(1), Qt::LeftButton);
    EXPECT_TRUE(sheet.naming().isVisible());
    EXPECT_EQ(sheet.naming().patternField().text(), "{name}_positive_x");
    EXPECT_EQ(sheet.exportButton().text(), "Export 2 Items");

    // A chosen folder shows as a button, without its trailing "/", and opens in the file manager.
    sheet.state().setFolder(std::filesystem::path("/exports/R&D roll #2?/"));
    QPushButton& folder = sheet.output().folderButton();
    ASSERT_TRUE(folder.isVisible());
    // A button takes a single "&" as the mark of a shortcut letter, so the text doubles it to draw
    // one. The accessible name below is plain text and keeps one "&", while the tooltip is rich
    // text and needs "&amp;".
    EXPECT_EQ(folder.text(), "/exports/R&&D roll #2?");
    EXPECT_EQ(accessibleName(folder), "Open export folder /exports/R&D roll #2? in File Manager");
    EXPECT_EQ(folder.toolTip(), "<qt>Open /exports/R&amp;D roll #2? in File Manager</qt>");
    QTest::mouseClick(&folder, Qt::LeftButton);
    // The callback receives the folder as it was set, trailing "/" included; only the shown texts
    // drop it. std::filesystem treats the two spellings as different paths, so this comparison
    // would notice a change.
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{"/exports/R&D roll #2?/"}));
}

TEST_F(ExportItemsSheetWidgetTest, OriginalShowsTheSourceSizeInTheValueBox)
{
    ExportItemsSheet& sheet = open(1);
    ExportSheetOutputControls& output = sheet.output();
    // open() has run the scheduler, but the header read waits for the bench's answer. Until then
    // the box can only say "Original", and neither the unit nor the size note has a number to go
    // with.
    QTest::mouseClick(output.sizeRow().segments()[3], Qt::LeftButton);  // Original, size unknown yet
    EXPECT_TRUE(output.originalBox().isVisible());
    EXPECT_FALSE(output.longEdgeField().isVisible());
    EXPECT_EQ(output.originalBox().text(), "Original");
    EXPECT_FALSE(output.pixelsLabel().isVisible());
    EXPECT_FALSE(output.originalSizeLabel().isVisible());

    // The bench runs the scheduler after answering, so the widgets already show the new size when
    // this returns.
    bench.answerHeaderRead(bench.sourceOf(0), 3000);
    EXPECT_EQ(output.originalBox().text(), "3000");
    EXPECT_TRUE(output.pixelsLabel().isVisible());
    EXPECT_EQ(output.originalSizeLabel().text(), "(original 3000 px)");

    QTest::mouseClick(output.sizeRow().segments()[1], Qt::LeftButton);  // Medium: the field again
    EXPECT_TRUE(output.longEdgeField().isVisible());
    EXPECT_FALSE(output.originalBox().isVisible());
    EXPECT_EQ(output.longEdgeField().text(), "3000");  // 3000's preset cut to the source
}

TEST_F(ExportItemsSheetWidgetTest, TokenButtonsAppendAtTheEndWhateverTheCaret)
{
    ExportItemsSheet& sheet = open(2);
    QLineEdit& field = sheet.naming().patternField();
    field.setFocus();
    // With the caret at the start, inserting at the caret would give
    // "{name}{name}{counter}{name}_positive". The expected text has the three tokens after the old
    // pattern, in the order of the clicks.
    field.setCursorPosition(0);
    QTest::mouseClick(&sheet.naming().nameToken(), Qt::LeftButton);
    QTest::mouseClick(&sheet.naming().nameToken(), Qt::LeftButton);
    QTest::mouseClick(&sheet.naming().counterToken(), Qt::LeftButton);
    EXPECT_EQ(field.text(), "{name}_positive{name}{name}{counter}");
    // With everything selected, an ordinary insert would replace the text and leave "{date}"
    // alone. The token must still be added after the whole pattern.
    field.selectAll();
    QTest::mouseClick(&sheet.naming().dateToken(), Qt::LeftButton);
    EXPECT_EQ(sheet.state().pattern(), "{name}_positive{name}{name}{counter}{date}");
}

TEST_F(ExportItemsSheetWidgetTest, SelectAllAndShiftClicksGoThroughTheCheckboxes)
{
    ExportItemsSheet& sheet = open(0);
    ExportItemsChecklist& list = sheet.checklist();
    EXPECT_EQ(list.countLabel().text(), "0 of 3 checked");
    // The plain click on row 0 is the starting point for the Shift-click on row 2. The range
    // between them is filled, so row 1 gets checked without a click of its own.
    QTest::mouseClick(list.checkBoxOfRow(0), Qt::LeftButton);
    QTest::mouseClick(list.checkBoxOfRow(2), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(list.checkBoxOfRow(1)->isChecked());
    EXPECT_EQ(list.countLabel().text(), "3 of 3 checked");
    EXPECT_FALSE(list.selectAllButton().isEnabled());
    // Unchecking one row is enough to enable Select All again; it is disabled only while there is
    // nothing left for it to check.
    QTest::mouseClick(list.checkBoxOfRow(1), Qt::LeftButton);
    EXPECT_TRUE(list.selectAllButton().isEnabled());
    QTest::mouseClick(&list.selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.state().checked().size(), 3u);
}

TEST_F(ExportItemsSheetWidgetTest, ReturnExportsAndEscapeCancels)
{
    ExportItemsSheet& sheet = open(1);
    QTest::keyClick(&sheet, Qt::Key_Return);
    // The export is not finished within the key press, so the scheduler has to run before the
    // events are read. "dismiss" comes before "single": the sheet is dismissed before the export
    // callback is called.
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.events, (std::vector<std::string>{"dismiss", "single"}));

    // A second bench gives the Escape case its own empty event list. The scheduler is not run
    // between the key and the check, so cancelling has to reach both callbacks within the key
    // press.
    ExportSheetTestBench other(2);
    ExportItemsSheet second(other.inputs, other.services, {});
    second.show();
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_EQ(other.events, (std::vector<std::string>{"dismiss", "cancel"}));
}

TEST_F(ExportItemsSheetWidgetTest, ReturnInTheLongEdgeFieldClampsWithTheAlertAndDoesNotExport)
{
    ExportItemsSheet& sheet = open(1);
    // The source's long edge has to be known first, as it is the limit that 5000 is cut down to.
    bench.answerHeaderRead(bench.sourceOf(0), 3000);
    QTest::mouseClick(sheet.output().sizeRow().segments()[0], Qt::LeftButton);  // Small
    QLineEdit& field = sheet.output().longEdgeField();
    field.setFocus();
    // Selecting the text makes the typed digits replace the preset instead of being added to it.
    field.selectAll();
    QTest::keyClicks(&field, "5000");
    QTest::keyClick(&field, Qt::Key_Return);
    bench.scheduler.runUntilIdle();
    // Return in the field only settles the typed value: there is no "dismiss" and no "single". The
    // alert is never answered here, so the field already reads 3000 while the alert is still open.
    EXPECT_EQ(bench.events, (std::vector<std::string>{"alert"}));
    EXPECT_EQ(field.text(), "3000");
}

TEST_F(ExportItemsSheetWidgetTest, TheSheetsOwnAlertOpensOverItAndAnswersWhenClosed)
{
    // Must come before open(), as the sheet is built from these services. The bench's own alert
    // would only record the call and show no box.
    bench.services.alert = nullptr;  // the sheet's QMessageBox
    ExportItemsSheet& sheet = open(1);
    bench.answerHeaderRead(bench.sourceOf(0), 3000);
    sheet.state().setSizeChoice(ExportSizeChoice::small);
    // 9000 is above the 3000 of the source, so the click on Export has to raise the alert first.
    sheet.state().setLongEdgeText("9000");
    QTest::mouseClick(&sheet.exportButton(), Qt::LeftButton);
    bench.scheduler.runUntilIdle();
    auto* alert = sheet.findChild<QMessageBox*>("export-size-alert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "That size is larger than the original");
    // The export waits while the box is open; not even the dismissal has happened. Clicking the
    // first button lets it go on, with 3000 in the options instead of the typed 9000.
    EXPECT_TRUE(bench.events.empty());
    alert->buttons().front()->click();
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.events, (std::vector<std::string>{"dismiss", "single"}));
    EXPECT_EQ(bench.exportedOptions->maxLongEdge, 3000);
}

TEST_F(ExportItemsSheetWidgetTest, TooltipsAndAccessibleNamesReadAsTheUserSeesThem)
{
    // This label holds both markup and "&". The accessible name has to pass it on unchanged, while
    // the tooltip, wrapped in <qt> and so read as rich text, has to escape it to show the same
    // characters.
    bench.inputs.items[0].displayLabel = "<b>Tom & Jerry</b>.tif";
    bench.inputs.items[1].alreadyExported = true;
    ExportItemsSheet& sheet = open(2);
    ExportItemsChecklist& list = sheet.checklist();
    EXPECT_EQ(accessibleName(*list.checkBoxOfRow(0)), "Export <b>Tom & Jerry</b>.tif");
    EXPECT_EQ(list.rows()[0]->toolTip(), "<qt>Include &lt;b&gt;Tom &amp; Jerry&lt;/b&gt;.tif in this export</qt>");
    EXPECT_EQ(list.rows()[1]->toolTip(), "<qt>frame2.tif: exported once already; leave it checked to export it again</qt>");
    // The mark for an earlier export exists only in the row that needs it; the other row has no
    // such label at all, not a hidden one.
    EXPECT_NE(list.rows()[1]->findChild<QLabel*>("export-item-exported"), nullptr);
    EXPECT_EQ(list.rows()[0]->findChild<QLabel*>("export-item-exported"), nullptr);

    EXPECT_EQ(accessibleName(sheet.output().formatRow()), "Format");
    EXPECT_EQ(accessibleName(*sheet.output().formatRow().segments()[1]), "16-bit TIFF");
    EXPECT_EQ(accessibleName(sheet.naming().counterWidthRow()), "Counter width");
    // A bare "4" would say little when read aloud, so the counter's segments carry the row's name
    // and the unit. The format segment above is read by its title alone.
    EXPECT_EQ(accessibleName(*sheet.naming().counterWidthRow().segments()[2]), "Counter width, 4 digits");
    EXPECT_EQ(accessibleName(sheet.naming().dateStyleRow()), "Date format");
    // This is the day of the bench's fixed clock, 13 December 2026, written without separators.
    EXPECT_EQ(accessibleName(*sheet.naming().dateStyleRow().segments()[1]), "20261213");
    // No segment was clicked, so this is the width the sheet opens with. A segment tells assistive
    // technology that it is selected through the checked state.
    QAccessibleInterface* selected = QAccessible::queryAccessibleInterface(sheet.naming().counterWidthRow().segments()[2]);
    EXPECT_TRUE(selected->state().checked);
    EXPECT_EQ(sheet.exportButton().toolTip(),
              "Export the checked images into the chosen folder using this name pattern");
    EXPECT_EQ(sheet.cancelButton().toolTip(), "Close without exporting");
    // The sheet starts at Original before the first export.
    EXPECT_EQ(sheet.output().originalBox().toolTip(),
              "Original exports at the source's own size, so there is no size to type");
    sheet.state().setSizeChoice(ExportSizeChoice::large);
    EXPECT_EQ(sheet.output().longEdgeField().toolTip(),
              "Type the output's longest edge in pixels; exports never upscale beyond the original");
    // Two frames are checked and no folder is chosen, so the sheet names that problem and keeps
    // Export disabled.
    EXPECT_EQ(sheet.messageLabel().text(), "Choose a destination folder for these 2 files.");
    EXPECT_FALSE(sheet.exportButton().isEnabled());
}

TEST(ExportSegmentLookTest, FillBorderAndTitleFollowTheState)
{
    const SRGBColor teal{63, 122, 137};
    const SRGBColor tealBorder{78, 141, 156};
    const SRGBColor white{255, 255, 255};
    struct Case {
        ButtonState state;
        SRGBColor fill;
        PaintColor border;
        double width;
        SRGBColor title;
        double opacity;
    };
    // Hovering replaces the fill and title even of a selected segment, but the teal border of
    // width 2 stays to show the selection. Pressing darkens the hovered fill from 212 to 190 and
    // leaves the border alone. A disabled segment ignores hover and press and is drawn at 0.7
    // opacity.
    const std::vector<Case> cases = {
        {{.enabled = true}, {74, 74, 74}, {{96, 96, 96}, 0.75}, 1, {224, 224, 224}, 1},
        {{.enabled = true, .selected = true}, teal, {tealBorder, 1}, 2, white, 1},
        {{.enabled = true, .hovered = true}, {212, 212, 212}, {{212, 212, 212}, 1}, 1, {32, 32, 32}, 1},
        {{.enabled = true, .hovered = true, .selected = true}, {212, 212, 212}, {tealBorder, 1}, 2, {32, 32, 32}, 1},
        {{.enabled = true, .hovered = true, .pressed = true}, {190, 190, 190}, {{212, 212, 212}, 1}, 1, {32, 32, 32}, 1},
        {{.enabled = false, .hovered = true, .selected = true}, teal, {tealBorder, 1}, 2, white, 0.7},
        {{.enabled = false, .pressed = true}, {74, 74, 74}, {{96, 96, 96}, 0.75}, 1, {224, 224, 224}, 0.7},
    };
    for (const Case& c : cases) {
        const ExportSegmentLook look = exportSegmentLook(c.state);
        EXPECT_EQ(look.fill, c.fill);
        EXPECT_EQ(look.border, c.border);
        EXPECT_EQ(look.borderWidth, c.width);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.opacity, c.opacity);
    }
    EXPECT_DOUBLE_EQ(exportSegmentMetrics(TextSizeStep::extraLarge).minimumHeight, 49);
    EXPECT_DOUBLE_EQ(exportSegmentMetrics(TextSizeStep::medium).titleFontSize, 15.6);
}

TEST(ExportSegmentRowTest, ASelectedSegmentIsFilledTealAndShortTitlesAreNarrower)
{
    ExportSegmentRow row("Counter width", {"2", "Much longer"}, false);
    row.setSelectedIndex(0);
    // Taking the size hint gives both segments the width the row asks for, so the comparison of
    // their widths below does not depend on some default window size.
    row.resize(row.sizeHint());
    row.show();
    ExportSegmentButton& segment = *row.segments()[0];
    const QImage image = segment.grab().toImage();
    // The sample is taken at a quarter of the height, inside the border and above the middle line
    // where the title is drawn, so it sees the fill alone.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 4).rgb(), QColor(63, 122, 137).rgb());
    EXPECT_LT(segment.width(), row.segments()[1]->width());
    // The row keeps a single selection: choosing the second segment has to clear the first.
    QTest::mouseClick(row.segments()[1], Qt::LeftButton);
    EXPECT_EQ(row.selectedIndex(), 1);
    EXPECT_FALSE(segment.isSelected());
}

}  // namespace
}  // namespace quessel
