// The export items sheet on a screen too short for it (the offscreen platform's 800 × 800 at the
// medium text size), with the application's dialogs kept on their screens as the program keeps
// them: it stays inside the screen's available area as it grows, its list gives way in whole
// rows, the Cancel and Export buttons stay on the screen, and the list gets its rows back once
// the sheet fits again. On the 1280 × 720 screen at extra large with 30 frames checked, the list
// gives all its rows and the content above the buttons scrolls, the buttons in view and answering
// Return and Escape; at medium it fits, its content shown whole; on the 800 × 800 screen at
// extra large it scrolls sideways too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include "ExportSheetTestBench.h"
#include "app/queue/ExportItemsChecklist.h"
#include "app/queue/ExportItemsSheet.h"
#include "app/queue/ExportSheetNamingControls.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/DialogContentArea.h"
#include "app/viewkit/ScreenFittedDialogs.h"
#include "app/viewkit/SheetListArea.h"
#include "shell/SmallScreen.h"
#include "shell/WholeOnScreen.h"
#include "support/QtEvents.h"

namespace quessel {
namespace {

QRect globalRect(const QWidget& widget)
{
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

class ExportItemsSheetOnScreenTest : public ::testing::Test {
protected:
    ExportItemsSheetOnScreenTest()
        : fitting_(ScreenFittedDialogs::installOn(*qApp))
    {
        bench.settings.setTextSize(TextSizeStep::medium);
        bench.inputs.initiallyChecked = {bench.ids[0]};
        bench.inputs.initialFolder = "/exports";
        sheet = std::make_unique<ExportItemsSheet>(bench.inputs, bench.services, [](const std::filesystem::path&) {});
        sheet->show();
        bench.scheduler.runUntilIdle();
        area = sheet->screen()->availableGeometry();
    }
    ~ExportItemsSheetOnScreenTest() override { delete fitting_; }

    SheetListArea& list() const { return sheet->checklist().list(); }
    bool onScreen() const { return area.contains(sheet->frameGeometry()); }
    bool buttonsOnScreen() const
    {
        return area.contains(globalRect(sheet->cancelButton())) && area.contains(globalRect(sheet->exportButton()));
    }

    test::ExportSheetTestBench bench{7};
    std::unique_ptr<ExportItemsSheet> sheet;
    QRect area;

private:
    ScreenFittedDialogs* fitting_;
};

TEST_F(ExportItemsSheetOnScreenTest, GrowingPastTheScreenTheListGivesWayAndTheButtonsStay)
{
    ASSERT_TRUE(test::processEventsUntil([&] { return onScreen(); }));
    EXPECT_EQ(list().shortfall(), 0) << "one frame checked: the sheet fits";
    // Placed low, as a sheet opened over a low window is, then grown by a batch's rows.
    sheet->move(sheet->x(), area.bottom() - sheet->frameGeometry().height() + 1);
    sheet->state().selectAll();
    bench.answerListing("/exports", {});
    ASSERT_GT(sheet->sizeHint().height() + list().shortfall(), area.height()) << "the batch is taller than the screen";

    ASSERT_TRUE(test::processEventsUntil([&] { return onScreen() && list().shortfall() > 0; }));
    EXPECT_TRUE(buttonsOnScreen());
    EXPECT_TRUE(sheet->exportButton().isVisible());
    const int row = list().leastHeight();
    EXPECT_EQ(list().height(), list().preferredHeight() - list().shortfall());
    EXPECT_EQ(list().shortfall() % row, 0) << "whole rows";
    EXPECT_GE(list().height(), row);
    EXPECT_LT(list().height(), list().preferredHeight());

    // Back to one frame: the list gets its rows back, and the sheet stays on the screen.
    for (std::size_t index = 1; index < bench.ids.size(); ++index)
        sheet->state().setChecked(bench.ids[index], false, false);
    ASSERT_TRUE(test::processEventsUntil([&] { return list().shortfall() == 0; }));
    EXPECT_TRUE(test::processEventsUntil([&] { return onScreen() && buttonsOnScreen(); }));
}

// The sheet with 30 frames in the queue, one checked, at the top of the 1280 × 720 screen, as the
// tester opened it, then Select All.
class ExportItemsSheetOnSmallScreenTest : public ::testing::Test {
protected:
    ExportItemsSheetOnSmallScreenTest()
        : fitting_(ScreenFittedDialogs::installOn(*qApp))
    {
        bench.inputs.initiallyChecked = {bench.ids[0]};
        bench.inputs.initialFolder = "/exports";
    }
    ~ExportItemsSheetOnSmallScreenTest() override { delete fitting_; }

    ExportItemsSheet& openAllChecked(TextSizeStep step, QScreen* screen = test::smallScreen())
    {
        bench.settings.setTextSize(step);
        sheet = std::make_unique<ExportItemsSheet>(bench.inputs, bench.services, [](const std::filesystem::path&) {});
        screen_ = screen;
        test::showOnScreen(*sheet, screen, QPoint(220, 20));
        bench.scheduler.runUntilIdle();
        sheet->state().selectAll();
        bench.answerListing("/exports", {});
        return *sheet;
    }

    SheetListArea& list() const { return sheet->checklist().list(); }
    DialogContentArea& content() const { return *sheet->findChild<DialogContentArea*>(); }
    bool insideScreen(const QWidget& widget) const
    {
        return screen_->availableGeometry().contains(globalRect(widget));
    }
    bool fitted() const
    {
        return screen_->availableGeometry().contains(sheet->frameGeometry()) && insideScreen(sheet->cancelButton()) &&
               insideScreen(sheet->exportButton());
    }

    test::ExportSheetTestBench bench{30};
    std::unique_ptr<ExportItemsSheet> sheet;

private:
    ScreenFittedDialogs* fitting_;
    QScreen* screen_ = nullptr;
};

TEST_F(ExportItemsSheetOnSmallScreenTest, AtExtraLargeTheButtonsStayInsideTheScreenAndTheContentScrolls)
{
    ASSERT_NE(test::smallScreen(), nullptr);
    ExportItemsSheet& shown = openAllChecked(TextSizeStep::extraLarge);
    ASSERT_TRUE(test::processEventsUntil([&] { return fitted() && content().shortfall().height() > 0; }))
        << "frame " << shown.frameGeometry().height() << " high at " << shown.frameGeometry().y();
    EXPECT_EQ(shown.screen(), test::smallScreen());
    EXPECT_TRUE(test::wholeOnScreen(shown.cancelButton()));
    EXPECT_TRUE(test::wholeOnScreen(shown.exportButton()));
    EXPECT_EQ(list().height(), list().leastHeight()) << "the list gives all its rows first";
    EXPECT_TRUE(content().verticalScrollBar()->isVisible());
    EXPECT_FALSE(content().horizontalScrollBar()->isVisible()) << "840 wide fits 1280";

    // All of the content can be scrolled to: the file-name preview at its foot shows whole.
    content().verticalScrollBar()->setValue(content().verticalScrollBar()->maximum());
    EXPECT_TRUE(test::wholeOnScreen(shown.previewLines()));
    // Tab reaches the checklist at the top again and scrolls it into view.
    content().verticalScrollBar()->setValue(content().verticalScrollBar()->maximum());
    shown.naming().patternField().setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &shown.naming().patternField());
    for (int press = 0; press < 40 && !shown.checklist().isAncestorOf(QApplication::focusWidget()); ++press)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(shown.checklist().isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(test::wholeOnScreen(*QApplication::focusWidget()));

    // Return in the content still exports.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.events, (std::vector<std::string>{"dismiss", "batch"}));
}

TEST_F(ExportItemsSheetOnSmallScreenTest, AtMediumTheSheetFitsWithItsContentWholeAndEscapeCancels)
{
    ASSERT_NE(test::smallScreen(), nullptr);
    ExportItemsSheet& shown = openAllChecked(TextSizeStep::medium);
    ASSERT_TRUE(test::processEventsUntil([&] { return fitted(); }));
    QApplication::processEvents();
    EXPECT_EQ(content().shortfall(), QSize(0, 0));
    EXPECT_FALSE(content().verticalScrollBar()->isVisible());
    EXPECT_FALSE(content().horizontalScrollBar()->isVisible());
    EXPECT_EQ(content().size(), content().widget()->size()) << "the content area is exactly its content";
    EXPECT_EQ(shown.width(), std::lround(480 * textSizeScale(TextSizeStep::medium)));

    QTest::keyClick(&shown, Qt::Key_Escape);
    EXPECT_EQ(bench.events, (std::vector<std::string>{"dismiss", "cancel"}));
}

// On the offscreen platform's 800 × 800 screen the sheet at extra large (840 wide) is wider than
// the screen: its content scrolls sideways too, and the buttons stay inside the screen.
TEST_F(ExportItemsSheetOnSmallScreenTest, WiderThanTheScreenTheContentScrollsSidewaysAndTheButtonsStay)
{
    QScreen* narrow = QGuiApplication::primaryScreen();
    ASSERT_LT(narrow->availableGeometry().width(), std::lround(480 * textSizeScale(TextSizeStep::extraLarge)));
    ExportItemsSheet& shown = openAllChecked(TextSizeStep::extraLarge, narrow);
    ASSERT_TRUE(test::processEventsUntil([&] { return fitted() && content().shortfall().width() > 0; }))
        << "frame " << shown.frameGeometry().width() << " wide at " << shown.frameGeometry().x();
    EXPECT_TRUE(content().horizontalScrollBar()->isVisible());
    EXPECT_TRUE(content().verticalScrollBar()->isVisible());
    EXPECT_TRUE(test::wholeOnScreen(shown.exportButton()));
    content().horizontalScrollBar()->setValue(content().horizontalScrollBar()->maximum());
    EXPECT_TRUE(test::wholeOnScreen(shown.checklist().selectAllButton())) << "the right edge of the content";
}

}  // namespace
}  // namespace quessel
