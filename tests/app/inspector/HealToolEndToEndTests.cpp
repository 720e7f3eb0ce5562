// The heal tool in the real main window over the real model, loader, engine and donor picker: a
// small synthetic negative the test writes is converted, the Heal square opens the tool, the
// panel's 2× zooms the heal workspace, a short stroke painted on it commits one repair per kept
// point and Undo takes the stroke back. A picture of the window with the heal tool at 2× after
// the stroke is saved as screenshots/heal-tool.png, and the stroke revealed with its source, the
// pointer on the source's outline, as screenshots/heal-source.png.

#include <chrono>
#include <thread>

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/HealLayer.h"
#include "app/canvas/HealStrokeOverlay.h"
#include "app/inspector/HealToolBlock.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "support/ManualScheduler.h"
#include "support/ScreenshotFile.h"
#include "support/workspace/RealWorkspaceSession.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

TEST(HealToolEndToEnd, AStrokeOnTheZoomedHealWorkspaceCommitsItsRepairs)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    test::RealWorkspaceSession session;
    WorkspaceModel& model = session.model();
    test::ManualScheduler& scheduler = session.scheduler;
    {
        WorkspaceView window(model, session.settings);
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

        auto* healSquare = window.findChild<QAbstractButton*>("Heal");
        ASSERT_NE(healSquare, nullptr);
        QTest::mouseClick(healSquare, Qt::LeftButton);
        ASSERT_EQ(model.activeTool(), WorkspaceModel::Tool::brush);
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
        HealToolBlock* block = inspector->findChild<HealToolBlock*>();
        ASSERT_NE(block, nullptr);
        QTest::mouseClick(&block->zoomPicker().segment(1), Qt::LeftButton);
        EXPECT_FALSE(model.healZoomFit());
        QCoreApplication::processEvents();

        HealLayer* layer = window.findChild<HealLayer*>();
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(layer->isVisible());
        HealStrokeOverlay& surface = layer->activeOverlay();
        const QRectF image = surface.imageRect();
        const QPoint start = QPointF(image.left() + 0.4 * image.width(), image.top() + 0.5 * image.height()).toPoint();
        QTest::mousePress(&surface, Qt::LeftButton, {}, start);
        QTest::mouseMove(&surface, start + QPoint(10, 0));
        QTest::mouseMove(&surface, start + QPoint(20, 2));
        QTest::mouseRelease(&surface, Qt::LeftButton, {}, start + QPoint(20, 2));
        for (int round = 0; round < 20000 && model.pendingHealStrokeCount() > 0; ++round) {
            scheduler.runUntilIdle();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(model.pendingHealStrokeCount(), 0);
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
        ASSERT_EQ(model.job(frame)->recipe.spots.size(), 3u);
        EXPECT_EQ(model.job(frame)->recipe.spots[0].stroke, 1);

        const test::ScreenshotFile picture("heal-tool.png");
        EXPECT_TRUE(window.grab().save(picture.path()));

        // The stroke just painted is revealed with where it copies from; hovering its source
        // lifts the outline.
        ASSERT_TRUE(surface.state().revealed);
        EXPECT_EQ(surface.state().revealed->id, HealStrokeID::stroke(1));
        ASSERT_TRUE(surface.handle());
        const QRectF source = surface.handle()->circles.at(0);
        QTest::mouseMove(&surface, QPointF(source.left(), source.center().y()).toPoint());  // clear of later dabs
        EXPECT_TRUE(surface.sourceHovered());
        const test::ScreenshotFile sourcePicture("heal-source.png");
        EXPECT_TRUE(window.grab().save(sourcePicture.path()));
        QTest::mouseMove(&surface, start);

        model.undoOrRedo(false);
        EXPECT_TRUE(model.job(frame)->recipe.spots.empty());
        model.setActiveTool(std::nullopt);
    }
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
}

}  // namespace
}  // namespace quessel
