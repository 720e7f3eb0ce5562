// The white-balance eyedropper in the real main window over the real model, loader and engine:
// armed on a colour negative rendered with a warm, green cast, it shows the positive fitted with
// its layer and hint; a click on a grey patch of the wedge is measured, committed as one undo step
// and confirmed in the hint bar, with the marker on the patch. A picture of the window is saved
// as screenshots/white-balance-tool.png.

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/CanvasHintBar.h"
#include "app/canvas/PreviewView.h"
#include "app/canvas/WhiteBalanceLayer.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WhiteBalanceEditScope.h"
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

TEST(WhiteBalanceWindow, AClickOnAGreyPatchIsMeasuredCommittedAndMarked)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    test::RealWorkspaceSession session;
    WorkspaceModel& model = session.model();
    test::ManualScheduler& scheduler = session.scheduler;
    AppSettings& settings = session.settings;
    const auto settled = [&] { return !model.renderInFlight() && !model.isRendering() && !model.whiteBalanceSampling(); };
    {
        WorkspaceView window(model, settings);
        window.resize(1480, 900);
        window.show();
        scheduler.runUntilIdle();
        auto* preview = window.findChild<PreviewView*>();
        auto* layer = window.findChild<WhiteBalanceLayer*>();
        ASSERT_TRUE(preview && layer);

        brisane::NegativeConversionJob job(negative);
        const brisane::Uuid frame = job.id();
        job.recipe.filmType = brisane::FilmType::colorNegative;
        job.recipe.temperature = 30;  // a warm, green cast on the greys
        job.recipe.tint = -25;
        model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model.selectFrames({frame});
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.renderedPreviews().contains(frame); }));
        QCoreApplication::processEvents();

        model.beginWhiteBalancePick(WhiteBalanceEditScope::global());
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
        EXPECT_EQ(model.previewMode(), WorkspaceModel::PreviewMode::positive);
        ASSERT_TRUE(layer->isVisible());
        EXPECT_FALSE(layer->markerPosition());
        ASSERT_EQ(preview->hintBar().labels().size(), 1u);
        EXPECT_EQ(preview->hintBar().labels()[0]->text(), "Click a neutral gray or white area");

        // The fourth patch of the wedge, in the middle band; the frame is neither turned nor cropped.
        const QRectF image = layer->imageRect();
        const QPoint patch = QPointF(image.left() + 3.5 / 6 * image.width(), image.top() + 0.5 * image.height()).toPoint();
        QTest::mouseClick(layer, Qt::LeftButton, {}, patch);
        EXPECT_TRUE(model.whiteBalanceSampling());
        EXPECT_EQ(preview->hintBar().labels()[0]->text(), "Measuring neutral patch…");
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();

        ASSERT_EQ(model.whiteBalanceMessage(), "White balance corrected.");
        EXPECT_NE(model.job(frame)->recipe.temperature, 30);
        EXPECT_EQ(model.undoStack().size(), 1u);
        EXPECT_EQ(preview->hintBar().labels()[0]->text(), "White balance corrected.");
        ASSERT_TRUE(layer->markerPosition());
        EXPECT_NEAR(layer->markerPosition()->x(), patch.x(), 1.0);
        EXPECT_NEAR(layer->markerPosition()->y(), patch.y(), 1.0);

        const test::ScreenshotFile picture("white-balance-tool.png");
        EXPECT_TRUE(window.grab().save(picture.path()));

        model.setActiveTool(std::nullopt);
        EXPECT_FALSE(layer->isVisible());
        EXPECT_FALSE(preview->hintBar().isVisible());
    }
    ASSERT_TRUE(scheduler.runUntil(settled));
}

}  // namespace
}  // namespace quessel
