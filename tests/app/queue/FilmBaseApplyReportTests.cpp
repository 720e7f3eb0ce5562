// The film-base apply report: its sentences for finished and stopped runs; the sheet offscreen at
// the four text sizes and when the size changes while it is open, its skipped list (hidden
// without skips, one to five rows high, then scrolling, rows in the report's order, names on one
// line elided in the middle, reasons wrapped), Return; its presentation over the main window
// (opened by a report, closed and the report cleared once by Done, Escape or the window, closed
// by a report the model clears, updated in place by a new report); names as plain text, and names
// longer than a line broken inside the sheet's width; and the picture of a stopped run.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/queue/FilmBaseApplyReportPresenter.h"
#include "app/queue/FilmBaseApplyReportSheet.h"
#include "app/queue/FilmBaseReportSheetMetrics.h"
#include "app/queue/FilmBaseReportTexts.h"
#include "app/queue/MiddleElidedLabel.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/WrappedLabel.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "shell/ShellTestBench.h"
#include "support/ScreenshotFile.h"
#include "support/ShownLines.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using Report = WorkspaceModel::FilmBaseApplyReport;
using Skip = WorkspaceModel::FilmBaseApplySkip;

// Builds a report from bare counts. They are not checked against each other, so a case may use a
// total that the applied and skipped frames do not add up to. The skips are named "frame 1.tif",
// "frame 2.tif" and so on, which lets tests check their order.
Report reportOf(bool cancelled, int applied, int total, int withMasks = 0, std::size_t skipCount = 0)
{
    Report report;
    report.baseName = "Roll 12";
    report.cancelled = cancelled;
    report.appliedCount = applied;
    report.total = total;
    report.appliedWithSceneMaskCount = withMasks;
    for (std::size_t at = 0; at < skipCount; ++at)
        report.skips.push_back(Skip{brisane::Uuid::random(), "frame " + std::to_string(at + 1) + ".tif",
                                    "The film type does not match this base.", "film type mismatch"});
    return report;
}

TEST(FilmBaseReportTexts, SentencesFollowTheRunsOutcomeAndCounts)
{
    const std::string untouched = " frames you chose. Everything not yet processed is untouched.";
    struct Case {
        const char* name;
        Report report;
        std::string title;
        std::string summary;
        std::optional<std::string> sceneMask;
        std::optional<std::string> skipped;
    };
    // In the finished sentence only a count of exactly 1 takes the singular; 0 and 2 take
    // "frames". The scene mask sentence and the skipped header are absent, not empty, when their
    // count is 0.
    const Case cases[] = {
        {"finished, one frame", reportOf(false, 1, 1), "Film Base Applied", "\u201CRoll 12\u201D applied to 1 frame.",
         std::nullopt, std::nullopt},
        {"finished, two frames", reportOf(false, 2, 3, 0, 1), "Film Base Applied",
         "\u201CRoll 12\u201D applied to 2 frames.", std::nullopt, "1 frame was skipped"},
        {"finished, none takes the plural", reportOf(false, 0, 7, 0, 7), "Film Base Applied",
         "\u201CRoll 12\u201D applied to 0 frames.", std::nullopt, "7 frames were skipped"},
        {"stopped", reportOf(true, 3, 10), "Film Base Apply Cancelled",
         "You stopped the run. \u201CRoll 12\u201D was applied to 3 of the 10" + untouched, std::nullopt, std::nullopt},
        {"stopped with a total of one still says frames", reportOf(true, 0, 1), "Film Base Apply Cancelled",
         "You stopped the run. \u201CRoll 12\u201D was applied to 0 of the 1" + untouched, std::nullopt, std::nullopt},
        {"one frame with masks keeps the plural", reportOf(false, 1, 1, 1), "Film Base Applied",
         "\u201CRoll 12\u201D applied to 1 frame.",
         "1 of those carried scene or people masks. Those masks re-derive, which is the slow part of the run.",
         std::nullopt},
        {"large counts have no grouping", reportOf(true, 12345, 23456, 12000), "Film Base Apply Cancelled",
         "You stopped the run. \u201CRoll 12\u201D was applied to 12345 of the 23456" + untouched,
         "12000 of those carried scene or people masks. Those masks re-derive, which is the slow part of the run.",
         std::nullopt},
    };
    // A default-constructed QLocale is the current default. It is put back at the end because
    // setDefault changes the whole process and would carry over into later tests.
    const QLocale before;
    // These locales group or write numbers differently; German, for one, would turn 12345 into
    // "12.345". The expected sentences stay the same in all three, so the counts must not be
    // formatted by the locale.
    for (const char* locale : {"en_US", "de_DE", "hi_IN"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + test.name);
            const FilmBaseReportTexts texts = filmBaseReportTexts(test.report);
            EXPECT_EQ(texts.title, test.title);
            EXPECT_EQ(texts.summary, test.summary);
            EXPECT_EQ(texts.sceneMask, test.sceneMask);
            // The caution does not depend on the outcome: the same text is expected for finished
            // and stopped runs, with skips or without.
            EXPECT_EQ(texts.caution,
                      "Applied does not mean visually correct. A black-and-white base clamps silently to its limit "
                      "instead of refusing, so look at the applied black-and-white frames, not only at this list.");
            EXPECT_EQ(texts.skippedHeader, test.skipped);
        }
    }
    QLocale::setDefault(before);
}

TEST(FilmBaseReportSheetMetrics, EverySizeScalesWithTheTextSize)
{
    struct Case {
        TextSizeStep step;
        double padding, width, title, rowHeight;
    };
    // Each column is one base figure times 1.15, 1.3, 1.5 and 1.75: 20 for the padding, 460 for
    // the width, 13 for the title and 42 for the row. For example, 42 × 1.15 = 48.3. The results
    // stay fractional here; rounding is left to the sheet.
    const Case cases[] = {{TextSizeStep::small, 23, 529, 14.95, 48.3},
                          {TextSizeStep::medium, 26, 598, 16.9, 54.6},
                          {TextSizeStep::large, 30, 690, 19.5, 63},
                          {TextSizeStep::extraLarge, 35, 805, 22.75, 73.5}};
    for (const Case& test : cases) {
        const FilmBaseReportSheetMetrics metrics = filmBaseReportSheetMetrics(test.step);
        EXPECT_DOUBLE_EQ(metrics.padding, test.padding);
        EXPECT_DOUBLE_EQ(metrics.width, test.width);
        EXPECT_DOUBLE_EQ(metrics.titleFontSize, test.title);
        EXPECT_DOUBLE_EQ(metrics.rowHeight, test.rowHeight);
    }
    EXPECT_DOUBLE_EQ(filmBaseReportSheetMetrics(TextSizeStep::extraLarge).frameNameFontSize, 21);
    EXPECT_DOUBLE_EQ(filmBaseReportSheetMetrics(TextSizeStep::medium).summaryFontSize, 13);
}

// window is declared before sheet, so the sheet is destroyed first. In the other order the window
// would delete its child, and the unique_ptr would then delete it a second time. Dismissals are
// only counted, which lets a test dismiss the same sheet more than once.
class FilmBaseApplyReportSheetTest : public ::testing::Test {
public:
    WorkspaceModel& model() { return bench.model(); }
    // The report is put into the model before the sheet is built, so the sheet has content from
    // the start. The events are processed so that the layout has settled before a test measures
    // anything.
    FilmBaseApplyReportSheet& openSheet(const Report& report)
    {
        model().setFilmBaseApplyReport(report);
        window.resize(900, 700);
        window.show();
        sheet = std::make_unique<FilmBaseApplyReportSheet>(model(), bench.settings, [this] { ++dismissals; }, &window);
        sheet->open();
        QApplication::processEvents();
        return *sheet;
    }

    test::ShellTestBench bench;
    QWidget window;
    std::unique_ptr<FilmBaseApplyReportSheet> sheet;
    int dismissals = 0;
};

TEST_F(FilmBaseApplyReportSheetTest, TheSheetIsSizedByTheTextSizeAndFollowsAChangeWhileOpen)
{
    FilmBaseApplyReportSheet& shown = openSheet(reportOf(false, 2, 3, 0, 1));
    for (TextSizeStep step : {TextSizeStep::small, TextSizeStep::medium, TextSizeStep::large, TextSizeStep::extraLarge}) {
        // The sheet is already open, so it has to follow the setting by itself; the events are
        // processed to let the new layout take effect.
        bench.settings.setTextSize(step);
        QApplication::processEvents();
        const FilmBaseReportSheetMetrics metrics = filmBaseReportSheetMetrics(step);
        SCOPED_TRACE(metrics.width);
        EXPECT_EQ(shown.width(), std::lround(metrics.width));
        EXPECT_EQ(shown.layout()->contentsMargins().left(), std::lround(metrics.padding));
        // The expected font starts from the label's own, so family and other traits agree and the
        // comparison comes down to the size and the weight.
        EXPECT_EQ(shown.titleLabel().font(), [&] {
            QFont expected = fontOfLogicalSize(shown.titleLabel().font(), metrics.titleFontSize, &shown.titleLabel());
            expected.setWeight(QFont::DemiBold);
            return expected;
        }());
        // The report has one skip, so the list is a single row high.
        EXPECT_EQ(shown.skippedList().height(), std::lround(metrics.rowHeight));
        ASSERT_EQ(shown.skippedRows().size(), 1u);
        EXPECT_EQ(shown.skippedRows()[0].first->font(),
                  fontOfLogicalSize(shown.skippedRows()[0].first->font(), metrics.frameNameFontSize));
    }
}

TEST_F(FilmBaseApplyReportSheetTest, TheSkippedListShowsTheSkipsInOrderOneToFiveRowsHigh)
{
    // Starts without skips, so the loop below also covers the section appearing in a sheet that is
    // already open.
    FilmBaseApplyReportSheet& shown = openSheet(reportOf(false, 3, 3));
    EXPECT_TRUE(shown.skippedSection().isHidden()) << "no skips: no header, no list";
    EXPECT_TRUE(shown.sceneMaskLabel().isHidden());
    EXPECT_TRUE(shown.cautionLabel().isVisible());

    // The heights below hold only for the small text size, so the test stops if the default is
    // another one.
    ASSERT_EQ(bench.settings.textSize(), TextSizeStep::small);  // 48.3 per row
    struct Case {
        std::size_t skips;
        int height;
        bool scrolls;
    };
    // One row is 48.3, shown as 48. Five are 241.5, shown as 242, where rounding each row first
    // would give 240. Seven skips keep the height of five and scroll.
    for (const Case test : {Case{1, 48, false}, Case{5, 242, false}, Case{7, 242, true}}) {
        SCOPED_TRACE(test.skips);
        model().setFilmBaseApplyReport(reportOf(true, 1, 9, 0, test.skips));
        QApplication::processEvents();
        EXPECT_TRUE(shown.skippedSection().isVisible());
        EXPECT_EQ(shown.skippedList().height(), test.height) << "the rows are added up, then rounded once";
        QApplication::processEvents();  // the list lays out its rows, then its scroll bar
        EXPECT_EQ(shown.skippedList().verticalScrollBar()->maximum() > 0, test.scrolls);
        std::vector<QString> names;
        // The full names are read because the label's own text may be shortened to fit.
        for (const auto& [name, reason] : shown.skippedRows())
            names.push_back(name->fullText());
        ASSERT_EQ(names.size(), test.skips);
        EXPECT_EQ(names.front(), "frame 1.tif");
        EXPECT_EQ(names.back(), QString("frame %1.tif").arg(test.skips));
    }
    // The header counts the last case's 7 skips, though only five rows fit in the list.
    EXPECT_EQ(shown.skippedHeader().text(), "7 frames were skipped");
    EXPECT_EQ(shown.skippedList().toolTip(),
              "Every frame the base was not stored to, with the reason it was refused. These frames are untouched.");
    EXPECT_EQ(shown.doneButton().toolTip(), "Dismiss this summary");
}

TEST_F(FilmBaseApplyReportSheetTest, FiveRowsAreFiveRowHeightsRoundedOnceAtEveryTextSize)
{
    FilmBaseApplyReportSheet& shown = openSheet(reportOf(false, 0, 5, 0, 5));
    struct Case {
        TextSizeStep step;
        int height;  // 5 × 48.3, 54.6, 63 and 73.5
    };
    // The extra large size shows the rounding best: 5 × 73.5 = 367.5 becomes 368, while five rows
    // rounded one by one would be 5 × 74 = 370.
    for (const Case test : {Case{TextSizeStep::small, 242}, Case{TextSizeStep::medium, 273},
                            Case{TextSizeStep::large, 315}, Case{TextSizeStep::extraLarge, 368}}) {
        bench.settings.setTextSize(test.step);
        QApplication::processEvents();
        EXPECT_EQ(shown.skippedList().height(), test.height) << test.height;
    }
}

TEST_F(FilmBaseApplyReportSheetTest, ALongNameStaysOnOneLineElidedInTheMiddleAndALongReasonWraps)
{
    Report report = reportOf(false, 0, 1, 0, 1);
    const std::string longName = "a very long scan name " + std::string(80, 'x') + " that ends here.tif";
    report.skips[0].frameName = longName;
    // The reason is given so much text that it cannot fit one line at the sheet's width, so the
    // wrapping has to happen.
    report.skips[0].reason = "The base could not be applied because " + std::string(30, 'y') +
                             " and this reason goes on for long enough to need more than one line in the list.";
    FilmBaseApplyReportSheet& shown = openSheet(report);
    auto [name, reason] = shown.skippedRows().at(0);
    EXPECT_EQ(name->fullText().toStdString(), longName);
    // text() is what the label draws and fullText() the whole name. The start and the file
    // extension both survive, with the ellipsis between them.
    EXPECT_TRUE(name->text().startsWith("a very long")) << name->text().toStdString();
    EXPECT_TRUE(name->text().endsWith("ends here.tif"));
    EXPECT_TRUE(name->text().contains(QChar(0x2026)));
    // The 2 pixels are slack for the label's own rounding; a second line would add far more than
    // that.
    EXPECT_LE(name->height(), name->fontMetrics().height() + 2) << "one line";
    EXPECT_TRUE(reason->wordWrap());
    EXPECT_GT(reason->height(), 2 * reason->fontMetrics().height() - 2) << "wrapped";
}

TEST_F(FilmBaseApplyReportSheetTest, NamesAndReasonsArePlainText)
{
    Report report = reportOf(false, 1, 2, 0, 1);
    report.baseName = "<b>Bold</b> & Co";
    report.skips[0].frameName = "<i>frame</i> & more.tif";
    report.skips[0].reason = "<u>Refused</u> & why";
    FilmBaseApplyReportSheet& shown = openSheet(report);
    // Names come from files and users. As plain text their tags and "&" are shown as typed, where
    // a label that detects rich text would take "<b>" for formatting.
    EXPECT_EQ(shown.summaryLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(shown.summaryLabel().text(), "\u201C<b>Bold</b> & Co\u201D applied to 1 frame.");
    auto [name, reason] = shown.skippedRows().at(0);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->fullText(), "<i>frame</i> & more.tif");
    EXPECT_EQ(reason->textFormat(), Qt::PlainText);
    EXPECT_EQ(reason->text(), "<u>Refused</u> & why");
}

TEST_F(FilmBaseApplyReportSheetTest, ReturnAndEscapeDismissAndAClearedReportLeavesOnlyDone)
{
    FilmBaseApplyReportSheet& shown = openSheet(reportOf(false, 1, 1));
    QTest::keyClick(&shown, Qt::Key_Return);
    // A key press only calls the dismiss callback. The sheet does not close itself, which is why
    // Escape can be counted right after Return on the same sheet.
    EXPECT_EQ(dismissals, 1);
    QTest::keyClick(&shown, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 2);
    // Without a report the sheet hides its content but stays open, with Done still there to
    // dismiss it.
    model().setFilmBaseApplyReport(std::nullopt);
    EXPECT_TRUE(shown.reportBlock().isHidden());
    EXPECT_TRUE(shown.doneButton().isVisible());
}

TEST_F(FilmBaseApplyReportSheetTest, ThePictureShowsAStoppedRunWithMoreSkipsThanTheListShows)
{
    // Seven skips are two more than the list shows at once. The longer reasons are in the second
    // and fourth, which are among the rows visible without scrolling.
    Report report = reportOf(true, 4, 14, 2, 7);
    report.baseName = "Portra 400, roll 7";
    report.skips[1].reason = "This frame is set to Black & White; the saved base is for colour negatives.";
    report.skips[3].reason = "The frame's scan could not be read: the file is no longer where it was.";
    FilmBaseApplyReportSheet& shown = openSheet(report);
    const test::ScreenshotFile picture("film-base-apply-report.png");
    EXPECT_TRUE(shown.grab().save(picture.path()));
}

// At extra large, a base name and a file name in a reason longer than a line break inside
// themselves: the summary and the reason show every line inside their width, and the reason's
// row stays inside the list's visible width.
TEST_F(FilmBaseApplyReportSheetTest, ANameLongerThanALineBreaksInsideTheSheetsWidth)
{
    // Set before the sheet opens, so its first layout is already made at the largest size.
    bench.settings.setTextSize(TextSizeStep::extraLarge);
    Report report = reportOf(true, 4, 14, 2, 3);
    report.baseName = "Portra_400_roll_7_scanned_on_the_plustek_at_7200dpi_with_the_holder_for_the_exhibition_prints_2024";
    report.skips[1].reason = "The frame's scan could not be read: "
                             "roll_12_scanned_with_the_film_holder_at_full_resolution_frame_0027_final_version_for_print.tif "
                             "is damaged.";
    FilmBaseApplyReportSheet& shown = openSheet(report);
    QLabel* reason = shown.skippedRows().at(1).second;
    for (QLabel* label : {&shown.summaryLabel(), reason}) {
        SCOPED_TRACE(label->objectName().toStdString());
        // widestShownLine measures a WrappedLabel, so the cast also checks that both labels are of
        // that type. A plain QLabel breaks lines at spaces and could let one long name run past
        // its edge.
        const auto* wrapped = qobject_cast<const WrappedLabel*>(label);
        ASSERT_NE(wrapped, nullptr);
        EXPECT_LE(test::widestShownLine(*wrapped), label->contentsRect().width()) << "no line wider than its label";
        // Maps the label's right edge into the sheet's coordinates, since a label can hold its own
        // lines and still reach past the sheet.
        EXPECT_LE(label->mapTo(&shown, QPoint(label->width(), 0)).x(), shown.width()) << "inside the sheet";
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "as tall as its lines";
    }
    // The viewport is the part of the list that shows rows, without frame and scroll bar, so text
    // under the scroll bar would count as outside.
    const QWidget* viewport = shown.skippedList().viewport();
    EXPECT_LE(reason->mapTo(viewport, QPoint(reason->width(), 0)).x(), viewport->width()) << "inside the list";
}

// --- The presentation over the main window ---

class FilmBaseApplyReportPresentationTest : public ::testing::Test {
public:
    WorkspaceModel& model() { return bench.model(); }
    // Returns the sheet now presented, or null when none is open. The presenter is looked up among
    // the view's children, so these tests go through the same wiring as the window does.
    FilmBaseApplyReportSheet* presented()
    {
        auto* presenter = view.findChild<FilmBaseApplyReportPresenter*>();
        return presenter ? presenter->sheet() : nullptr;
    }

    // The view is built on the bench's model and settings, so the bench is declared first and
    // destroyed last.
    test::ShellTestBench bench;
    WorkspaceView view{bench.model(), bench.settings};
};

TEST_F(FilmBaseApplyReportPresentationTest, EveryWayOfClosingClearsTheReportAndClosesTheSheetOnce)
{
    view.show();
    struct Case {
        const char* name;
        std::function<void(FilmBaseApplyReportSheet&)> close;
    };
    const Case cases[] = {
        {"Done", [](auto& sheet) { sheet.doneButton().click(); }},
        {"Return", [](auto& sheet) { QTest::keyClick(&sheet, Qt::Key_Return); }},
        {"Escape", [](auto& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
        {"the window", [](auto& sheet) { sheet.close(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // No events are processed before the sheet is looked up, so setting the report has to open
        // it directly.
        model().setFilmBaseApplyReport(reportOf(false, 1, 1));
        FilmBaseApplyReportSheet* sheet = presented();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), view.window());
        // The spy and the recorder are created after the report is set, so they count only what
        // the closing causes.
        QSignalSpy finished(sheet, &QDialog::finished);
        test::PropertyChangeRecorder recorder(model());
        test.close(*sheet);
        QApplication::processEvents();
        EXPECT_FALSE(model().filmBaseApplyReport());
        // The count guards against a loop: closing clears the report, and the cleared report asks
        // for the sheet to close. Neither step may run twice.
        EXPECT_EQ(recorder.count(WorkspaceProperty::filmBaseApplyReport), 1) << "cleared once";
        EXPECT_EQ(finished.count(), 1) << "closed once";
        EXPECT_FALSE(presented()) << "and not opened again";
        QApplication::processEvents();
    }
}

TEST_F(FilmBaseApplyReportPresentationTest, TheModelClearingTheReportClosesTheSheetAndANewReportUpdatesIt)
{
    view.show();
    model().setFilmBaseApplyReport(reportOf(false, 1, 1));
    FilmBaseApplyReportSheet* sheet = presented();
    ASSERT_TRUE(sheet);
    // The second report arrives while the first is still shown, and the same sheet object has to
    // take it over, with the title and rows changed.
    model().setFilmBaseApplyReport(reportOf(true, 2, 5, 0, 3));
    EXPECT_EQ(presented(), sheet) << "no second sheet";
    EXPECT_EQ(sheet->titleLabel().text(), "Film Base Apply Cancelled");
    EXPECT_EQ(sheet->skippedRows().size(), 3u);
    int sheets = 0;
    // A dialog is a top-level widget even with a parent, so this finds report sheets that the
    // presenter no longer knows of. Each visible one adds 1 to the sum.
    for (QWidget* widget : QApplication::topLevelWidgets())
        sheets += qobject_cast<FilmBaseApplyReportSheet*>(widget) && widget->isVisible();
    EXPECT_EQ(sheets, 1);

    QSignalSpy finished(sheet, &QDialog::finished);
    // The recorder sees the clearing done by the test itself, which is the one change expected. A
    // second one would mean that the closing sheet had cleared the report again.
    test::PropertyChangeRecorder recorder(model());
    model().setFilmBaseApplyReport(std::nullopt);  // a new run starts
    QApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(recorder.count(WorkspaceProperty::filmBaseApplyReport), 1) << "the sheet's close clears nothing again";
    EXPECT_FALSE(presented());

    // Closing from the model's side must leave the presenter ready for the next report.
    model().setFilmBaseApplyReport(reportOf(false, 1, 1));
    EXPECT_TRUE(presented()) << "the next report opens a new sheet";
}

}  // namespace
}  // namespace quessel
