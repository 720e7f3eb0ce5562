// The export items sheet over the real model, loader and writers: three frames checked, a
// folder chosen in the (fake) folder panel, the pattern "{counter}_{name}" and 16-bit TIFF
// write exactly the files the preview named first and last, and the next sheet starts from
// these choices; one checked frame goes through the (fake) save panel.

#include <gtest/gtest.h>

#include <QLineEdit>

#include <fstream>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/queue/ExportItemsChecklist.h"
#include "app/queue/ExportItemsSheet.h"
#include "app/queue/ExportSegmentRow.h"
#include "app/queue/ExportSheetNamingControls.h"
#include "app/shell/ExportItemsSheetPresenter.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;

// The fixture opens a WorkspaceModel over a throwaway home, queues three synthetic scans as jobs
// and drives the sheet with mouse clicks and key events. Background work runs on the manual
// scheduler, so a test moves on only when it pumps that scheduler. Both tests take the same path:
// openSheet asks the model for the sheet, the test sets controls and panel answers, exportAndWait
// presses the button, and the files on disk are checked. The settings object outlives each sheet,
// so a later sheet in the same test can start from what an earlier one stored.
class ExportItemsSheetEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.tif", "b.tif", "c.tif"})
            test::writeSyntheticNegative(scans / name);
        model_ = makeApplicationModel(runtime, SharedServices::open(ApplicationLocations::standard()), host);
        // Model loading is finished here so that it cannot mix with the waits in the tests. A
        // fatal failure in SetUp skips the test body but still runs TearDown, where resetting an
        // empty presenter does nothing.
        ASSERT_TRUE(scheduler.runUntil([&] {
            return model().healModelLoadFinished() && model().denoiseModelLoadFinished()
                && model().sharpenModelLoadFinished();
        }));
        for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
            brisane::NegativeConversionJob job(scans / name);
            // The ids are kept in file order, so frames[0] is a.tif and frames[1] is b.tif in the
            // tests.
            frames.push_back(job.id());
            model().modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        }
        presenter = std::make_unique<ExportItemsSheetPresenter>(model(), settings, window,
                                                                [](const fs::path&) {});
    }
    void TearDown() override
    {
        // The presenter was built on a reference to the model, so it must go while the model still
        // exists.
        presenter.reset();
        test::endModelAsTheQuitDoes(scheduler, model_);
    }

    WorkspaceModel& model() { return *model_; }

    ExportItemsSheet& openSheet(const std::vector<brisane::Uuid>& checked)
    {
        model().showExportItemsSheet(checked);
        ExportItemsSheet* sheet = presenter->sheet();
        EXPECT_NE(sheet, nullptr);
        scheduler.runUntilIdle();
        return *sheet;
    }

    void exportAndWait(ExportItemsSheet& sheet)
    {
        QTest::mouseClick(&sheet.exportButton(), Qt::LeftButton);
        // The wait for the start comes first: before the export begins "not in progress" already
        // holds, and the second wait alone could end at once.
        ASSERT_TRUE(scheduler.runUntil([&] { return model().isExportInProgress(); }));
        ASSERT_TRUE(scheduler.runUntil([&] { return !model().isExportInProgress(); }));
    }

    test::TemporaryDirectory home;
    // Takes its path from home, so home must be declared above it; members are built in this order
    // and destroyed in reverse.
    test::ThrowawayHome throwaway{home.path()};
    test::TemporaryDirectory scans;
    test::TemporaryDirectory out;
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, runtime};
    // The fixture keeps its own pointer to the host, so a test can set panel answers after the
    // model has been built with it.
    std::shared_ptr<test::FakeModelHost> host = std::make_shared<test::FakeModelHost>();
    std::unique_ptr<WorkspaceModel> model_;
    std::vector<brisane::Uuid> frames;
    QWidget window;
    std::unique_ptr<ExportItemsSheetPresenter> presenter;
};

TEST_F(ExportItemsSheetEndToEnd, ABatchWritesTheNamesThePreviewShowedAndTheNextSheetStartsFromItsChoices)
{
    fs::create_directories(out / "roll");
    std::ofstream(out / "roll" / "0001_A.TIF") << "taken";  // the first name clashes by key

    ExportItemsSheet& sheet = openSheet(frames);
    QTest::mouseClick(sheet.output().formatRow().segments()[1], Qt::LeftButton);  // 16-bit TIFF
    host->openPanelAnswer = {out / "roll"};
    QTest::mouseClick(&sheet.output().chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(scheduler.runUntil([&] { return sheet.state().existingNamesFolder() == sheet.state().folder(); }));
    QLineEdit& pattern = sheet.naming().patternField();
    // Selecting the seeded pattern makes the typed text replace it rather than add to it.
    pattern.selectAll();
    QTest::keyClicks(&pattern, "{counter}_{name}");
    ASSERT_TRUE(sheet.previewLines().isVisible());
    const std::vector<std::string> lines = sheet.state().evaluate().previewLines;
    // The frames would be 0001_a, 0002_b and 0003_c. The key of 0001_a.tif matches the existing
    // 0001_A.TIF despite the case, so the first name gets " 2"; the counter stays at 0001.
    EXPECT_EQ(lines, (std::vector<std::string>{"First:  0001_a 2.tif", "Last:   0003_c.tif"}));

    exportAndWait(sheet);
    EXPECT_EQ(presenter->sheet(), nullptr);
    EXPECT_FALSE(model().exportItemsSheetSeed());
    EXPECT_EQ(model().exportErrorMessage(), std::nullopt);
    // The middle name never appeared in the preview, so this also checks that the counter runs on
    // between the first and last.
    for (const char* name : {"0001_a 2.tif", "0002_b.tif", "0003_c.tif"})
        EXPECT_TRUE(fs::exists(out / "roll" / name)) << name;

    ExportItemsSheet& again = openSheet({frames[0]});
    EXPECT_EQ(again.state().format(), CustomExportOptions::Format::tiff16);
    EXPECT_EQ(again.state().pattern(), "{counter}_{name}");
    EXPECT_EQ(again.output().formatRow().selectedIndex(), 1);
    QTest::mouseClick(&again.cancelButton(), Qt::LeftButton);
}

TEST_F(ExportItemsSheetEndToEnd, OneCheckedFrameExportsThroughTheSavePanel)
{
    ExportItemsSheet& sheet = openSheet({frames[1]});
    EXPECT_EQ(sheet.exportButton().text(), "Export\u2026");
    // No folder is chosen in this test; the panel's answer gives the whole destination, with the
    // file name.
    host->savePanelAnswer = out / "single.jpg";
    exportAndWait(sheet);
    ASSERT_EQ(host->savePanels.size(), 1u);
    EXPECT_TRUE(fs::exists(out / "single.jpg"));
    EXPECT_EQ(model().exportErrorMessage(), std::nullopt);
}

}  // namespace
}  // namespace quessel
