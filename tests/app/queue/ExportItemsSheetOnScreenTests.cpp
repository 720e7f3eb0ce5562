// The export items sheet on a screen too short for it (the offscreen platform's 800 × 800 at the
// medium text size), with the application's dialogs kept on their screens as the program keeps
// them: it stays inside the screen's available area as it grows, its list gives way in whole
// rows, the Cancel and Export buttons stay on the screen, and the list gets its rows back once
// the sheet fits again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>

#include <memory>

#include "ExportSheetTestBench.h"
#include "app/queue/ExportItemsChecklist.h"
#include "app/queue/ExportItemsSheet.h"
#include "app/viewkit/ScreenFittedDialogs.h"
#include "app/viewkit/SheetListArea.h"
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

}  // namespace
}  // namespace quessel
