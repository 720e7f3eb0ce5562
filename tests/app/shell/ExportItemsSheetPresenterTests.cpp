// The export items sheet in the main window: presented while the model holds its seed, its
// rows made from the queue, and the seed cleared however it closes.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "Brisane/model/NegativeConversionJob.h"
#include "ShellTestBench.h"
#include "app/queue/ExportItemsChecklist.h"
#include "app/queue/ExportItemsSheet.h"
#include "app/shell/ExportItemsSheetPresenter.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {
namespace {

using test::ShellTestBench;

// Both frames are added in queue order and read back by index, which ties the rows' order to the
// queue's. The label is the file name without its folder and extension and displayLabel keeps the
// extension, so "/scans/roll 1/a.tif" gives "a" and "a.tif".
TEST(ExportItemsSheetPresenterTest, RowsAreTheQueueWithSourceNamesAndExportMarks)
{
    ShellTestBench bench;
    const brisane::Uuid a = bench.workspace.addFrame("/scans/roll 1/a.tif");
    const brisane::Uuid b = bench.workspace.addFrame("/scans/b.dng");
    // Only b gets an export state, so a shows that the mark is read for each frame.
    bench.model().setExportState(b, brisane::ConversionExportState::exported(std::nullopt, "/out/b.jpg"));
    const std::vector<ExportItemRow> rows = exportItemRows(bench.model());
    // An assertion that ends the test, as the lines below index both rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, a);
    EXPECT_EQ(rows[0].label, "a");
    EXPECT_EQ(rows[0].displayLabel, "a.tif");
    EXPECT_FALSE(rows[0].alreadyExported);
    EXPECT_EQ(rows[1].label, "b");
    EXPECT_EQ(rows[1].displayLabel, "b.dng");
    EXPECT_TRUE(rows[1].alreadyExported);
}

TEST(ExportItemsSheetPresenterTest, TheSeedPresentsTheSheetAndEveryCloseClearsIt)
{
    ShellTestBench bench;
    QWidget window;
    // Built before a frame or a seed exists, so the sheet can only come from a later change of the
    // model.
    ExportItemsSheetPresenter presenter(bench.model(), bench.settings, window);
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    const brisane::Uuid b = bench.workspace.addFrame("/scans/b.tif");
    bench.workspace.addFrame("/scans/c.tif");
    EXPECT_EQ(presenter.sheet(), nullptr);

    // Two of the three queued frames are seeded: the seed decides what is checked, while the
    // checklist still lists the whole queue.
    bench.model().showExportItemsSheet({a, b});
    ExportItemsSheet* sheet = presenter.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->state().checked(), (std::set{a, b}));
    EXPECT_EQ(sheet->checklist().rows().size(), 3u);

    // After the click the test asks the presenter again and leaves the old sheet pointer alone.
    QTest::mouseClick(&sheet->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(bench.model().exportItemsSheetSeed());
    EXPECT_EQ(presenter.sheet(), nullptr);

    // Escape closes it the same way; a seed cleared elsewhere closes the sheet too.
    bench.model().showExportItemsSheet({a});
    ASSERT_NE(presenter.sheet(), nullptr);
    QTest::keyClick(presenter.sheet(), Qt::Key_Escape);
    EXPECT_FALSE(bench.model().exportItemsSheetSeed());
    bench.model().showExportItemsSheet({a});
    bench.model().setExportItemsSheetSeed(std::nullopt);
    EXPECT_EQ(presenter.sheet(), nullptr);
}

}  // namespace
}  // namespace quessel
