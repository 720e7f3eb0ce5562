// The crop overlay in the real main window over the real model, loader and engine: a small
// synthetic negative the test writes is converted and the Crop square opens the tool. A corner
// drag commits on the press and every move and not at the release, a drag inside slides the
// frame along the picture's edge, a drag outside straightens the picture with the angle shown
// while it turns; each quick drag is one undo step. A picture of the window in the middle of a
// straightening drag is saved as screenshots/crop-overlay.png.

#include <chrono>

#include <QAbstractButton>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/CropOverlay.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/shell/WorkspaceView.h"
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

using namespace std::chrono_literals;

TEST(CropOverlayEndToEnd, DragsOnTheConvertedFrameCropMoveAndStraightenItOneUndoStepEach)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    // The model's undo coalescing reads the scheduler's virtual clock: only advance() parts two drags.
    test::RealWorkspaceSession session(std::make_shared<test::FakeModelHost>(),
                                       test::RealWorkspaceSession::Clock::scheduler);
    WorkspaceModel& model = session.model();
    test::ManualScheduler& scheduler = session.scheduler;
    AppSettings& settings = session.settings;
    {
        WorkspaceView window(model, settings);
        window.resize(1480, 900);
        window.show();
        scheduler.runUntilIdle();

        brisane::NegativeConversionJob job(negative);
        const brisane::Uuid frame = job.id();
        model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model.selectFrames({frame});
        const auto settled = [&] { return !model.renderInFlight() && !model.isRendering(); };
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.renderedPreviews().contains(frame); }));
        QCoreApplication::processEvents();

        auto* cropSquare = window.findChild<QAbstractButton*>("Crop");
        ASSERT_NE(cropSquare, nullptr);
        QTest::mouseClick(cropSquare, Qt::LeftButton);
        ASSERT_EQ(model.activeTool(), WorkspaceModel::Tool::crop);
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
        auto* overlay = window.findChild<CropOverlay*>();
        ASSERT_NE(overlay, nullptr);
        ASSERT_TRUE(overlay->isVisible());
        const auto recipe = [&]() -> const brisane::NegativeConversionRecipe& { return model.job(frame)->recipe; };
        const auto crop = [&] { return recipe().cropRect ? recipe().cropRect->rect() : brisane::Rect{0, 0, 1, 1}; };
        const auto onFrame = [&](double fx, double fy) {
            const brisane::Rect f = overlay->frameRect();
            return QPointF(f.x + fx * f.width, f.y + fy * f.height).toPoint();
        };
        const std::size_t stepsBefore = model.undoStack().size();

        // A corner: the press already moves it under the pointer, each move follows, the
        // release sends nothing.
        QTest::mousePress(overlay, Qt::LeftButton, {}, onFrame(0, 0) + QPoint(8, 8));
        const brisane::Rect pressed = crop();
        EXPECT_GT(pressed.x, 0);
        QTest::mouseMove(overlay, onFrame(0.1, 0.1));
        const brisane::Rect moved = crop();
        EXPECT_GT(moved.x, pressed.x);
        EXPECT_NEAR(moved.maxX(), 1, 1e-9);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, onFrame(0.5, 0.5));
        EXPECT_EQ(crop(), moved);
        EXPECT_EQ(model.undoStack().size(), stepsBefore + 1);

        // Inside: the frame slides along the left edge, its size kept.
        scheduler.advance(1s);
        QTest::mousePress(overlay, Qt::LeftButton, {}, onFrame(0.5, 0.5));
        QTest::mouseMove(overlay, onFrame(0.5, 0.5) - QPoint(overlay->width(), 0));
        EXPECT_NEAR(crop().x, 0, 1e-9);
        EXPECT_NEAR(crop().width, moved.width, 1e-9);
        EXPECT_NEAR(crop().y, moved.y, 1e-9);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, onFrame(0.5, 0.5));
        EXPECT_EQ(model.undoStack().size(), stepsBefore + 2);

        // Outside: the picture turns, the angle the model keeps is shown while it turns.
        scheduler.advance(1s);
        const brisane::Rect f = overlay->frameRect();
        const QPoint start = QPointF(f.maxX() + 20, f.midY()).toPoint();
        QTest::mousePress(overlay, Qt::LeftButton, {}, start);
        QTest::mouseMove(overlay, start + QPoint(0, 40));  // downwards on the right: clockwise
        QTest::mouseMove(overlay, start + QPoint(0, 80));
        const double angle = recipe().straightenDegrees;
        EXPECT_LT(angle, -3);
        EXPECT_GT(angle, -45);
        ASSERT_TRUE(overlay->angleReadout());
        EXPECT_EQ(*overlay->angleReadout(), QString::number(angle, 'f', 1) + "°");
        QCoreApplication::processEvents();
        const test::ScreenshotFile picture("crop-overlay.png");
        EXPECT_TRUE(window.grab().save(picture.path()));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, start + QPoint(0, 80));
        EXPECT_FALSE(overlay->angleReadout());
        EXPECT_EQ(model.undoStack().size(), stepsBefore + 3);

        model.undoOrRedo(false);
        EXPECT_EQ(recipe().straightenDegrees, 0);
        EXPECT_EQ(crop(), (brisane::Rect{0, moved.y, moved.width, moved.height}));
        model.undoOrRedo(false);
        EXPECT_EQ(crop(), moved);
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
}

}  // namespace
}  // namespace quessel
