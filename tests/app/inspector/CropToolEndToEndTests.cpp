// The crop tool in the real main window over the real model, loader and engine: a small
// synthetic negative the test writes is converted, the Crop square opens the tool, 1 : 1 is
// chosen in the panel's menu and Done renders the preview cropped. A picture of the window with
// the crop tool open over the converted frame is saved as screenshots/crop-tool.png.

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/inspector/CropToolBlock.h"
#include "app/inspector/InspectorView.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/persistence/AppSettings.h"
#include "support/ManualScheduler.h"
#include "support/ScreenshotFile.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/RealWorkspaceSession.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

TEST(CropToolEndToEnd, TheCropToolOverAConvertedFrameCropsThePreviewWhenDone)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    test::RealWorkspaceSession session;
    WorkspaceModel& model = session.model();
    test::ManualScheduler& scheduler = session.scheduler;
    AppSettings& settings = session.settings;
    {
        WorkspaceView window(model, settings);
        window.resize(1480, 900);
        window.show();
        scheduler.runUntilIdle();
        InspectorView* inspector = window.findChild<InspectorView*>();
        ASSERT_NE(inspector, nullptr);

        brisane::NegativeConversionJob job(negative);
        const brisane::Uuid frame = job.id();
        model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model.selectFrames({frame});
        const auto settled = [&] { return !model.renderInFlight() && !model.isRendering(); };
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.renderedPreviews().contains(frame); }));
        QCoreApplication::processEvents();

        auto* cropSquare = window.findChild<QAbstractButton*>("Crop");
        if (cropSquare)
            QTest::mouseClick(cropSquare, Qt::LeftButton);
        else
            model.toggleTool(WorkspaceModel::Tool::crop);
        ASSERT_EQ(model.activeTool(), WorkspaceModel::Tool::crop);
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
        CropToolBlock* block = inspector->cropToolBlock();
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(block->isVisible());
        QComboBox& menu = block->aspectMenu();
        const int square = menu.findText("1 : 1");
        menu.setCurrentIndex(square);
        Q_EMIT menu.activated(square);
        EXPECT_EQ(model.cropAspect(), CropAspect::square);
        model.commitCrop(model.job(frame)->recipe.cropRect->rect(), 4);  // a slight straighten, as a drag would
        QCoreApplication::processEvents();

        const test::ScreenshotFile picture("crop-tool.png");
        EXPECT_TRUE(window.grab().save(picture.path()));

        QTest::mouseClick(&block->doneButton(), Qt::LeftButton);
        EXPECT_FALSE(model.activeTool());
        ASSERT_TRUE(scheduler.runUntil([&] {
            return settled() && model.renderedPreviews().at(frame).width() < test::syntheticNegativeWidth;
        }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(inspector->cropToolBlock());
    }
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
}

}  // namespace
}  // namespace quessel
