// The TONE CURVE section in the real main window over the real model, loader and engine: opened
// beside a converted synthetic negative it shows the frame's histogram behind the graph; a point
// pressed and dragged on the graph changes the frame's curve and its preview, and one Undo takes
// both back. A picture of the window is saved as screenshots/tone-curve-section.png.

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "Brisane/engine/HistogramData.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/viewkit/ToneCurveGraph.h"
#include "app/inspector/ToneCurveSection.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/AppSettings.h"
#include "support/ManualScheduler.h"
#include "support/ScreenshotFile.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/RealWorkspaceSession.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

// Drives the tone curve by sending synthetic mouse events straight to the graph widget of a real
// window, then checks the widgets and the model against each other. Rendering runs through the
// session's manual scheduler, so the test waits for a condition before it reads a result. Qt's own
// queue is a separate matter, and processEvents lets the widgets catch up after a wait or a layout
// change. The histogram serves as the measure of the preview: a copy taken before the drag must
// differ after it and match again after the undo.
void sendMouse(QWidget& widget, QEvent::Type type, QPointF where, Qt::MouseButtons held)
{
    QMouseEvent event(type, where, widget.mapToGlobal(where), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(ToneCurveEndToEnd, APointDraggedOnTheGraphChangesThePreviewAndOneUndoTakesItBack)
{
    // Declared before the session, so the folder is destroyed after it and the scan exists for as
    // long as the session may read it.
    test::TemporaryDirectory scans;
    const std::filesystem::path file = scans / "frame.tif";
    test::writeSyntheticNegative(file);
    test::RealWorkspaceSession session;
    WorkspaceModel& model = session.model();
    test::ManualScheduler& scheduler = session.scheduler;
    AppSettings& settings = session.settings;
    {
        WorkspaceView window(model, settings);
        window.resize(1480, 980);
        window.show();
        scheduler.runUntilIdle();
        InspectorView* inspector = window.findChild<InspectorView*>();
        ASSERT_NE(inspector, nullptr);

        brisane::NegativeConversionJob job(file);
        model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        // Being settled does not prove that a render has taken place, so the waits below also ask
        // for the histogram they expect.
        const auto settled = [&] { return !model.renderInFlight() && !model.isRendering(); };
        model.selectFrames({job.id()});
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.histogram().has_value(); }));
        QCoreApplication::processEvents();

        ToneCurveSection* section = inspector->toneCurveSection();
        ASSERT_NE(section, nullptr);
        EXPECT_FALSE(section->isExpanded());
        section->toggle();
        QCoreApplication::processEvents();
        ToneCurveEditor& editor = section->editor();
        ASSERT_TRUE(editor.isVisible());
        inspector->scrollArea().ensureWidgetVisible(&editor.graph());
        QCoreApplication::processEvents();
        ASSERT_TRUE(editor.graph().histogram());
        EXPECT_EQ(*editor.graph().histogram(), *model.histogram());
        // A copy, because the model's histogram is replaced when the lifted curve is rendered.
        const brisane::HistogramData before = *model.histogram();

        // Press the middle of the diagonal and lift it: the graph keeps its place and size all along.
        ToneCurveGraph& graph = editor.graph();
        const double s = graph.side();
        const QRect placed = graph.geometry();
        // The middle of the graph's square is the curve position (0.5, 0.5). Widget y grows
        // downwards, so the moves below subtract from y to lift the point.
        const QPointF start = graph.origin() + QPointF(s * 0.5, s * 0.5);
        sendMouse(graph, QEvent::MouseButtonPress, start, Qt::LeftButton);
        sendMouse(graph, QEvent::MouseMove, start + QPointF(0, -s * 0.1), Qt::LeftButton);
        // A quarter of the side above the middle gives y = 0.5 + 0.25 = 0.75, the value expected
        // of the curve below. The offset is from the start, not from the move before.
        sendMouse(graph, QEvent::MouseMove, start + QPointF(0, -s * 0.25), Qt::LeftButton);
        // No button is held any more at the release, which is why the last argument differs from
        // the press and the moves.
        sendMouse(graph, QEvent::MouseButtonRelease, start + QPointF(0, -s * 0.25), Qt::NoButton);
        EXPECT_EQ(graph.geometry(), placed);
        // The lifted curve brightens the preview: its histogram changes.
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.histogram() && *model.histogram() != before; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(graph.geometry(), placed);
        const brisane::ToneCurveSettings& curve = model.job(job.id())->recipe.toneCurve;
        // Must hold before index 1 is read: the dragged point lies between two others.
        ASSERT_EQ(curve.points(brisane::ToneCurveChannel::master).size(), 3u);
        EXPECT_NEAR(curve.points(brisane::ToneCurveChannel::master)[1].y, 0.75, 0.01);
        EXPECT_FALSE(editor.readout().text().isEmpty());
        ASSERT_TRUE(editor.graph().histogram());
        EXPECT_EQ(*editor.graph().histogram(), *model.histogram());
        // The press, both moves and the release together leave a single undo entry.
        EXPECT_EQ(model.undoStack().size(), 1u);

        const test::ScreenshotFile picture("tone-curve-section.png");
        EXPECT_TRUE(window.grab().save(picture.path()));

        model.undoOrRedo(false);
        EXPECT_EQ(model.job(job.id())->recipe.toneCurve, brisane::ToneCurveSettings());
        // The comparison is exact, so rendering the default curve again has to reproduce the first
        // histogram value for value.
        EXPECT_TRUE(scheduler.runUntil([&] { return settled() && model.histogram() && *model.histogram() == before; }));
    }
    // The window is gone by now while the session still lives, so renders under way can finish
    // before the session is torn down. The lambda above is out of scope, hence the condition
    // written out again.
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
}

}  // namespace
}  // namespace quessel
