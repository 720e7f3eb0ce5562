// The mask edit layer in the real main window over the model (fake services): dragging the
// linear gradient's handles with either button, moving the whole gradient, the right click
// beside every gradient reaching the canvas's context menu, placing a new linear gradient both
// ways, the ellipse's move, resizes and turns, the overlay's tint, and the cursors it pushes.
// A picture of the window with a linear and a radial gradient is saved as
// screenshots/mask-edit-layer.png.

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/PreviewView.h"
#include "app/canvas/RangeSamplingSurface.h"
#include "app/masking/MaskEditLayer.h"
#include "app/masking/RangeSamplingLayer.h"
#include "app/masking/MaskOverlayPictures.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "shell/ShellTestBench.h"
#include "support/ScreenshotFile.h"
#include "support/workspace/RenderSettling.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Point;

brisane::Image layerScanImage()
{
    // The matrix takes rows before columns, so the picture is 300 wide and 150 high, an aspect of
    // 2. One flat colour is enough, as the tests look at the layer and not at the picture.
    return brisane::makeImage(cv::Mat(150, 300, CV_8UC4, cv::Scalar(90, 110, 140, 255)), brisane::ColorSpace::sRGB());
}

MaskComponent linear(double startX, double startY, double endX, double endY)
{
    // Coordinates are fractions of the source. The component gets its id here and keeps it when
    // copied into a recipe, which is how the tests find it again.
    MaskComponent component(MaskKind::linearGradient);
    component.startX = startX;
    component.startY = startY;
    component.endX = endX;
    component.endY = endY;
    return component;
}

MaskComponent ellipse(double x, double y, double radiusX, double radiusY)
{
    MaskComponent component(MaskKind::radialGradient);
    component.centerX = x;
    component.centerY = y;
    // Each radius is a fraction of its own side: 0.1 and 0.1 on the 300 by 150 picture are 30 and
    // 15 pixels. The angle keeps its default.
    component.radiusX = radiusX;
    component.radiusY = radiusY;
    return component;
}

// Every test starts with one frame open, a mask layer selected and two components in it. Tests
// send events straight to the edit layer, then read the outcome from the model's recipe, so the
// whole path from pointer to stored value is covered.
class MaskEditLayerTest : public ::testing::Test {
protected:
    MaskEditLayerTest()
    {
        window.resize(1400, 860);
        window.show();
        // The fake loader has to know the picture before the frame that refers to it is added and
        // selected.
        bench.workspace.imageLoader->setImage("/scans/a.tif", layerScanImage());
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().setPreviewMode(WorkspaceModel::PreviewMode::negative);
        model().selectFrames({frame});
        settle();
        // A level line at 0.3 and an ellipse centred at 0.7 keep the two components apart, so a
        // press meant for one does not hit the other.
        gradient = linear(0.25, 0.3, 0.75, 0.3);
        oval = ellipse(0.5, 0.7, 0.1, 0.1);
        MaskLayer layer;
        layer.exposure = 0.5;
        layer.components = {gradient, oval};
        layerID = layer.id;
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
        // No call here switches a tool on; the first test asserts that the mask tool is active
        // after this selection.
        model().selectMaskLayer(layerID);
        settle();
    }
    ~MaskEditLayerTest() override
    {
        // Override cursors belong to the application and would outlast the window. Leaving the
        // tool makes the layer drop its own, and settling finishes the renders while window and
        // bench still exist.
        model().exitMaskTool();
        settle();
    }

    WorkspaceModel& model() { return bench.model(); }
    void settle()
    {
        // Renders come first, then the events still waiting in Qt's queue, so widgets have caught
        // up with the model when this returns.
        test::settleRenders(bench.workspace.scheduler, model());
        QCoreApplication::processEvents();
    }
    MaskEditLayer& layer()
    {
        // Looked up on each call rather than kept. When nothing matches, the exception fails the
        // running test instead of handing out a null reference.
        for (CanvasToolLayer* each : window.previewView().toolLayers())
            if (auto* found = qobject_cast<MaskEditLayer*>(each))
                return *found;
        throw std::logic_error("no mask edit layer");
    }
    const MaskComponent& component(const brisane::Uuid& id)
    {
        // Returns a reference into the live recipe, not a copy. Call it again after an event or a
        // change of the jobs instead of holding on to the result.
        for (const MaskComponent& each : model().activeJob()->recipe.maskLayers.at(0).components)
            if (each.id == id)
                return each;
        throw std::logic_error("no such component");
    }
    // Rounds to whole view points, so the position is not exactly the source point asked for.
    // Expected values are therefore computed back from the rounded point with sourceAt.
    QPoint at(Point source) { return layer().viewPoint(source).value().toPoint(); }
    Point sourceAt(QPoint view) { return layer().sourcePoint(view).value(); }
    static void expectAt(double actualX, double actualY, Point expected, const char* label)
    {
        EXPECT_NEAR(actualX, expected.x, 1e-9) << label;
        EXPECT_NEAR(actualY, expected.y, 1e-9) << label;
    }

    test::ShellTestBench bench;
    // Declared after bench because it is built from the bench's model and settings; members are
    // destroyed in reverse order, so the window goes first.
    WorkspaceView window{bench.model(), bench.settings};
    brisane::Uuid frame;
    brisane::Uuid layerID;
    // These two keep the starting values and the ids. The edited state is in the recipe and is
    // read through component().
    MaskComponent gradient;
    MaskComponent oval;
};

TEST_F(MaskEditLayerTest, TheLayerCoversTheCanvasWhileTheMaskToolIsActive)
{
    ASSERT_EQ(model().activeTool(), WorkspaceModel::Tool::mask);
    ASSERT_TRUE(layer().isVisible());
    EXPECT_EQ(layer().geometry(), window.previewView().canvasArea().rect());
    EXPECT_TRUE(layer().scene().has(MaskEditChild::handles));
    // The order matters to later tests: they read the ellipse's axis ends at 3 and 4 and its turn
    // knobs at 5 and 6.
    EXPECT_EQ(layer().scene().handles.size(), 7u) << "two of the line, five of the ellipse";
    // Nothing settles between these calls and the checks, so the layer has to follow the model at
    // once.
    model().setZoomMode(WorkspaceModel::ZoomMode::actual);
    EXPECT_FALSE(layer().isVisible()) << "the 1:1 view has no tool layer";
    model().setZoomMode(WorkspaceModel::ZoomMode::fit);
    EXPECT_TRUE(layer().isVisible());
    model().exitMaskTool();
    EXPECT_FALSE(layer().isVisible());
}

TEST_F(MaskEditLayerTest, AnOpenRangeSessionShowsTheSamplingSurfaceOverTheImageAndNoHandles)
{
    EXPECT_FALSE(layer().rangeSamplingSurface().isVisible());
    WorkspaceModel::RangeMaskEditingSession session;
    // The session belongs to the job of the selected frame. Setting it replaces the handles with
    // the sampling child, and clearing it below takes the surface away again.
    session.jobID = frame;
    session.kind = MaskKind::luminanceRange;
    session.createsLayer = true;
    model().setRangeMaskEditing(session);
    ASSERT_TRUE(layer().scene().has(MaskEditChild::rangeSampling));
    EXPECT_FALSE(layer().scene().has(MaskEditChild::handles));
    EXPECT_TRUE(layer().rangeSamplingSurface().isVisible());
    // The image rectangle has fractional edges; the aligned rectangle is the smallest whole one
    // that contains it, so no strip of the image is left uncovered.
    EXPECT_EQ(layer().rangeSamplingLayer().geometry(), layer().imageRect().toAlignedRect());
    // A child's geometry is relative to its parent, hence the comparison with rect(), which starts
    // at (0, 0), and not with geometry().
    EXPECT_EQ(layer().rangeSamplingSurface().geometry(), layer().rangeSamplingLayer().rect()) << "the surface covers it";
    model().setRangeMaskEditing(std::nullopt);
    EXPECT_FALSE(layer().rangeSamplingSurface().isVisible());
}

TEST_F(MaskEditLayerTest, DraggingAnEndCommitsEveryMoveAndKeepsItOnTheImagesEdge)
{
    const QPoint start = at({0.25, 0.3});
    QTest::mousePress(&layer(), Qt::LeftButton, {}, start);
    for (const QPoint step : {QPoint(12, 5), QPoint(30, -8), QPoint(45, 20)}) {
        // Each move is checked before the next one and before the release, which shows that the
        // value is written during the drag and not only at its end.
        QTest::mouseMove(&layer(), start + step);
        const Point expected = sourceAt(start + step);
        expectAt(component(gradient.id).startX, component(gradient.id).startY, expected, "follows every move");
    }
    const QRectF image = layer().imageRect();
    // The pointer is 80 points left of the image and 40 above it, so both coordinates are held at
    // 0.
    QTest::mouseMove(&layer(), QPoint(int(image.left()) - 80, int(image.top()) - 40));
    expectAt(component(gradient.id).startX, component(gradient.id).startY, {0, 0}, "outside: on the corner");
    QTest::mouseRelease(&layer(), Qt::LeftButton, {}, QPoint(int(image.left()) - 80, int(image.top()) - 40));
    // Compared exactly, since a value that is never written cannot pick up a rounding error.
    EXPECT_EQ(component(gradient.id).endX, 0.75) << "the other end stays";

    // The end by the right button, the same way.
    const QPoint end = at({0.75, 0.3});
    // The press is about 7 points off the end's centre and still takes it. The end then lands
    // under the pointer itself; the distance between press and centre is not carried along.
    QTest::mousePress(&layer(), Qt::RightButton, {}, end + QPoint(5, 5));
    QTest::mouseMove(&layer(), end + QPoint(40, 30));
    QTest::mouseRelease(&layer(), Qt::RightButton, {}, end + QPoint(40, 30));
    const Point moved = sourceAt(end + QPoint(40, 30));
    expectAt(component(gradient.id).endX, component(gradient.id).endY, moved, "right-dragged end");
}

TEST_F(MaskEditLayerTest, ARightDragNearTheLineMovesTheWholeGradient)
{
    // Halfway along the line both ends are far away, and 6 points below it is within the line's
    // reach of 8, so the press takes the line.
    const QPoint grab = at({0.5, 0.3}) + QPoint(0, 6);
    QTest::mousePress(&layer(), Qt::RightButton, {}, grab);
    QTest::mouseMove(&layer(), grab + QPoint(20, 30));
    // The travel is taken between two converted points, so it contains the same rounding as the
    // events and can be compared to 1e-9.
    const Point travel{sourceAt(grab + QPoint(20, 30)).x - sourceAt(grab).x,
                       sourceAt(grab + QPoint(20, 30)).y - sourceAt(grab).y};
    const MaskComponent& moved = component(gradient.id);
    expectAt(moved.startX, moved.startY, {0.25 + travel.x, 0.3 + travel.y}, "start moved");
    expectAt(moved.endX, moved.endY, {0.75 + travel.x, 0.3 + travel.y}, "end moved by as much");

    // Towards the right edge it stops with the end on the edge, length and direction kept.
    QTest::mouseMove(&layer(), grab + QPoint(800, 0));
    // The two x values are passed as a pair here. The end has 1 - 0.75 = 0.25 of room, so the
    // start stops at 0.25 + 0.25 = 0.5 however far the pointer goes.
    expectAt(component(gradient.id).startX, component(gradient.id).endX, {0.5, 1}, "stopped at the edge");
    // The downward part of the first move is gone again: the offset is measured from the press,
    // not added up from move to move.
    EXPECT_NEAR(component(gradient.id).startY, 0.3, 1e-9);
    // Back at the press the offset is zero, and the stop at the edge has left no trace in the
    // gradient.
    QTest::mouseMove(&layer(), grab);
    expectAt(component(gradient.id).startX, component(gradient.id).startY, {0.25, 0.3}, "back where it was");
    QTest::mouseRelease(&layer(), Qt::RightButton, {}, grab);

    // A left click on the line itself does nothing.
    QTest::mouseClick(&layer(), Qt::LeftButton, {}, at({0.5, 0.3}));
    expectAt(component(gradient.id).startX, component(gradient.id).startY, {0.25, 0.3}, "left click on the line");
}

// Counts the menus that open while it lives, closing each at once.
class MenuCounter {
public:
    MenuCounter()
    {
        // An interval of 0 fires whenever the event loop has nothing else waiting, including the
        // nested loop of a menu run with exec(). Without it such a menu would wait for a user and
        // hang the test.
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // Counts timer ticks that find an open menu, so one menu might be counted more
                // than once. Callers ask for at least one, or for none.
                ++count;
                menu->close();
            }
        });
        timer_.start();
    }
    int count = 0;

private:
    QTimer timer_;
};

TEST_F(MaskEditLayerTest, ARightClickBesideEveryGradientReachesTheCanvasMenu)
{
    auto rightClick = [&](QPoint position) {
        // Lives for one click only, so each call starts from zero.
        MenuCounter menus;
        QTest::mousePress(&layer(), Qt::RightButton, {}, position);
        // QTest sends only the mouse press; the context menu event normally comes from the
        // platform, so it is built here with both the local and the global position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, layer().mapToGlobal(position));
        QApplication::sendEvent(&layer(), &event);
        QTest::mouseRelease(&layer(), Qt::RightButton, {}, position);
        // Gives the timer a turn in case the menu was opened without blocking; otherwise it would
        // stay open and uncounted.
        QCoreApplication::processEvents();
        return menus.count;
    };
    EXPECT_GE(rightClick(at({0.1, 0.9})), 1) << "beside every gradient";
    // 4 points from the line is inside its reach of 8, so the press starts a possible drag of the
    // gradient and the menu must not open.
    EXPECT_EQ(rightClick(at({0.5, 0.3}) + QPoint(0, 4)), 0) << "on the line the layer keeps it";
    EXPECT_GE(rightClick(at({0.5, 0.7})), 1) << "an ellipse has no right-button zone";
}

TEST_F(MaskEditLayerTest, PlacingByPressDragAndRelease)
{
    // Start and end coincide until the placement gives them their positions.
    const MaskComponent placed = linear(0.5, 0.5, 0.5, 0.5);
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers[0].components.push_back(placed); });
    // The empty third member is the first source point: nothing is anchored yet. The press below
    // fills it in.
    model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{layerID, placed.id, std::nullopt});
    ASSERT_TRUE(layer().scene().has(MaskEditChild::placement));
    EXPECT_EQ(layer().scene().handles.size(), 7u) << "the placed gradient has no handles";

    // A press on a handle of another gradient goes to the placement too.
    const QPoint first = at({0.75, 0.3});
    const QPoint second = at({0.4, 0.8});
    QTest::mousePress(&layer(), Qt::LeftButton, {}, first);
    ASSERT_TRUE(model().pendingLinearPlacement());
    EXPECT_TRUE(model().pendingLinearPlacement()->firstSourcePoint);
    QTest::mouseMove(&layer(), second);
    expectAt(component(placed.id).endX, component(placed.id).endY, sourceAt(second), "the end follows the drag");
    QTest::mouseRelease(&layer(), Qt::LeftButton, {}, second);
    // Releasing away from the press finishes the placement in one gesture. The click variant in
    // the next test releases on the press point and goes on waiting.
    EXPECT_FALSE(model().pendingLinearPlacement());
    expectAt(component(placed.id).startX, component(placed.id).startY, sourceAt(first), "start at the press");
    expectAt(component(gradient.id).endX, component(gradient.id).endY, {0.75, 0.3}, "the other gradient untouched");
    // The seven handles from before and the two ends of the new line.
    EXPECT_EQ(layer().scene().handles.size(), 9u) << "the new gradient shows its handles";
}

TEST_F(MaskEditLayerTest, PlacingByClickMoveAndClickWithTheCrosshairPushedOnce)
{
    const MaskComponent placed = linear(0.5, 0.5, 0.5, 0.5);
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers[0].components.push_back(placed); });
    model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{layerID, placed.id, std::nullopt});
    const QPoint first = at({0.3, 0.6});
    const QPoint second = at({0.7, 0.4});

    // Several moves inside the image on purpose. Qt keeps override cursors on a stack, so a push
    // for every move would leave some behind.
    for (int hover = 0; hover < 3; ++hover)
        QTest::mouseMove(&layer(), first + QPoint(hover, 0));
    ASSERT_TRUE(layer().placementCursorPushed());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    const QRectF image = layer().imageRect();
    // A single pop has to empty the stack, which the null cursor after this move shows.
    QTest::mouseMove(&layer(), QPoint(int(image.left()) - 10, int(image.center().y())));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "outside the image: popped, and pushed only once";
    QTest::mouseMove(&layer(), first);
    EXPECT_TRUE(layer().placementCursorPushed());

    // Press and release on the same point set only the start; the placement stays pending without
    // its end.
    QTest::mouseClick(&layer(), Qt::LeftButton, {}, first);
    ASSERT_TRUE(model().pendingLinearPlacement()) << "a click anchors and waits";
    // No button is down here: once the start is anchored, plain hovering moves the end.
    QTest::mouseMove(&layer(), second);
    expectAt(component(placed.id).endX, component(placed.id).endY, sourceAt(second), "hover pulls the end");
    // Finishing here would leave a gradient without length, so a click on the anchored point is
    // ignored and the placement goes on.
    QTest::mouseClick(&layer(), Qt::LeftButton, {}, first);
    ASSERT_TRUE(model().pendingLinearPlacement()) << "a second click on the first point does not finish";
    QTest::mouseMove(&layer(), second);
    QTest::mouseClick(&layer(), Qt::LeftButton, {}, second);
    EXPECT_FALSE(model().pendingLinearPlacement());
    expectAt(component(placed.id).startX, component(placed.id).startY, sourceAt(first), "start");
    expectAt(component(placed.id).endX, component(placed.id).endY, sourceAt(second), "end");
    EXPECT_FALSE(layer().placementCursorPushed()) << "popped when the placement ends";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MaskEditLayerTest, TheEllipseMovesResizesAlongEitherAxisAndTurnsFromEitherKnob)
{
    const QPoint centre = at({0.5, 0.7});
    QTest::mousePress(&layer(), Qt::LeftButton, {}, centre);
    // The press is on the centre handle, so the centre ends up where the pointer is, 40 points
    // left and 20 up.
    QTest::mouseMove(&layer(), centre + QPoint(-40, -20));
    QTest::mouseRelease(&layer(), Qt::LeftButton, {}, centre + QPoint(-40, -20));
    const Point moved = sourceAt(centre + QPoint(-40, -20));
    expectAt(component(oval.id).centerX, component(oval.id).centerY, moved, "moved");

    // The x axis: along it the radius follows, across it nothing changes.
    const MaskEditHandle xHandle = layer().scene().handles[3];
    ASSERT_EQ(xHandle.role, MaskEditHandleRole::radialAxisX);
    const QPoint xEnd(int(std::lround(xHandle.centre.x)), int(std::lround(xHandle.centre.y)));
    const double widthPerPoint = 1 / layer().imageRect().width();
    QTest::mousePress(&layer(), Qt::LeftButton, {}, xEnd);
    QTest::mouseMove(&layer(), xEnd + QPoint(30, 0));
    const double radius = component(oval.id).radiusX;
    // The ellipse is not turned yet, so its x axis is level and the radius is simply the pointer's
    // x minus the centre's x.
    EXPECT_NEAR(radius, sourceAt(xEnd + QPoint(30, 0)).x - moved.x, 1e-9);
    // 25 points down is at right angles to the axis. Only the part of the pointer's offset along
    // the axis counts, so the radius stays.
    QTest::mouseMove(&layer(), xEnd + QPoint(30, 25));
    EXPECT_NEAR(component(oval.id).radiusX, radius, 1e-9) << "moving across the axis changes nothing";
    QTest::mouseRelease(&layer(), Qt::LeftButton, {}, xEnd + QPoint(30, 25));
    // The pointer went 30 points outwards; asking for more than 25 leaves room for rounding the
    // press position to whole points.
    EXPECT_GT(radius, 0.1 + 25 * widthPerPoint);

    const MaskEditHandle yHandle = layer().scene().handles[4];
    ASSERT_EQ(yHandle.role, MaskEditHandleRole::radialAxisY);
    const QPoint yEnd(int(std::lround(yHandle.centre.x)), int(std::lround(yHandle.centre.y)));
    QTest::mousePress(&layer(), Qt::LeftButton, {}, yEnd);
    // The 35 points sideways are dropped by the projection, and the 20 points upwards shorten the
    // y radius.
    QTest::mouseMove(&layer(), yEnd + QPoint(35, -20));
    QTest::mouseRelease(&layer(), Qt::LeftButton, {}, yEnd + QPoint(35, -20));
    EXPECT_NEAR(component(oval.id).radiusY, sourceAt(yEnd + QPoint(35, -20)).y - moved.y, 1e-9)
        << "the pointer projected on the y axis";
    EXPECT_NEAR(component(oval.id).radiusX, radius, 1e-9);

    // A turn from each knob: the pointer turned by 30° about the centre turns the ellipse by 30°.
    for (int knobIndex : {5, 6}) {
        const double before = component(oval.id).radialAngleDegrees;
        const MaskEditHandle knob = layer().scene().handles[std::size_t(knobIndex)];
        ASSERT_EQ(knob.role, MaskEditHandleRole::radialTurn);
        // The handle carries the point it turns about. Taking the arm from there keeps the test
        // right for the moved and resized ellipse.
        const QPointF pivot(knob.pivot.x, knob.pivot.y);
        const QPointF arm = QPointF(knob.centre.x, knob.centre.y) - pivot;
        // Turns the arm about the pivot in view points. With y pointing down, a positive angle
        // runs clockwise on the screen, the same sense as the ellipse's own angle.
        const auto turned = [&](double degrees) {
            const double r = degrees * M_PI / 180;
            return (pivot + QPointF(arm.x() * std::cos(r) - arm.y() * std::sin(r),
                                    arm.x() * std::sin(r) + arm.y() * std::cos(r)))
                .toPoint();
        };
        QTest::mousePress(&layer(), Qt::LeftButton, {}, turned(0));
        EXPECT_TRUE(layer().rotateCursorPushed());
        // The first event only stores the pointer's direction, so pressing beside the knob's exact
        // centre cannot make the ellipse jump.
        EXPECT_NEAR(component(oval.id).radialAngleDegrees, before, 1e-9) << "the press only records";
        QTest::mouseMove(&layer(), turned(15));
        QTest::mouseMove(&layer(), turned(30));
        // Two moves of 15 degrees add up to 30. The tolerance of 1.5 degrees covers the rounding
        // of the pointer to whole points.
        EXPECT_NEAR(component(oval.id).radialAngleDegrees, before + 30, 1.5) << "knob " << knobIndex;
        QTest::mouseRelease(&layer(), Qt::LeftButton, {}, turned(30));
        EXPECT_FALSE(layer().rotateCursorPushed());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(MaskEditLayerTest, TheTurnCursorPopsWhenTheLayerGoesAwayMidDrag)
{
    const MaskEditHandle knob = layer().scene().handles[5];
    const QPoint press(int(std::lround(knob.centre.x)), int(std::lround(knob.centre.y)));
    QTest::mousePress(&layer(), Qt::LeftButton, {}, press);
    QTest::mouseMove(&layer(), press + QPoint(0, 10));
    ASSERT_TRUE(layer().rotateCursorPushed());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // There is no release before this. The cursor has to be dropped as the layer is hidden,
    // because no later mouse event would do it.
    model().exitMaskTool();
    EXPECT_FALSE(layer().isVisible());
    EXPECT_FALSE(layer().rotateCursorPushed());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "no cursor stays pushed after the mask tool";
}

TEST_F(MaskEditLayerTest, TheTintShowsOverWhiteMaskPixelsOnly)
{
    // Left half white, right half black, at the displayed image's size.
    cv::Mat mask(150, 300, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // colRange is a view on the same pixels and its end is exclusive, so this writes columns 0 to
    // 149 of the mask itself.
    mask.colRange(0, 150).setTo(cv::Scalar(255, 255, 255, 255));
    model().setMaskOverlayImage(brisane::makeImage(mask, brisane::ColorSpace::sRGB()));
    ASSERT_TRUE(layer().scene().has(MaskEditChild::overlay));
    auto probe = [&](Point source) {
        QImage picture(layer().size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        // Empty render flags leave out the window background and the child widgets, so the
        // transparent picture receives only what the layer paints and its alpha can be read
        // directly.
        layer().render(&picture, {}, {}, QWidget::RenderFlags());
        return picture.pixelColor(at(source));
    };
    // A quarter across and half way down is inside the white half and clear of both gradients, so
    // no handle or line covers the probed pixel.
    const QColor overWhite = probe({0.25, 0.5});
    EXPECT_GT(overWhite.red(), 200);
    // The picture is stored premultiplied, but pixelColor converts back: the red reads as full
    // strength while the alpha shows the tint's half opacity.
    EXPECT_NEAR(overWhite.alphaF(), 0.5, 0.02);
    EXPECT_EQ(probe({0.8, 0.5}).alpha(), 0) << "no tint over black";

    model().setMaskMapVisible(true);
    // qRgb has full alpha, so this also checks that the map is opaque, unlike the tint, which
    // leaves black areas transparent.
    EXPECT_EQ(probe({0.8, 0.5}).rgba(), qRgb(0, 0, 0)) << "the map: black where the mask is";
    EXPECT_EQ(probe({0.25, 0.5}).lightness(), 255);
    // Set while the map is still on, so hiding the overlay has to take the map away too.
    model().setMaskOverlayVisible(false);
    EXPECT_EQ(probe({0.25, 0.5}).alpha(), 0) << "switched off";
}

TEST(MaskOverlayPictures, TheTintIsRedWithTheMasksLuminanceAsAlpha)
{
    QImage mask(3, 1, QImage::Format_Grayscale8);
    mask.setPixel(0, 0, 0);
    // This format has one byte per pixel, so the three luminance values can be written straight
    // into the row.
    uchar* row = mask.scanLine(0);
    row[0] = 0;
    row[1] = 128;
    row[2] = 255;
    const QImage tint = maskTintImage(mask, 0.5);
    EXPECT_EQ(qAlpha(tint.pixel(0, 0)), 0);
    // Alpha is luminance times opacity: 128 * 0.5 = 64, and 255 * 0.5 = 127.5, rounded to 128.
    EXPECT_EQ(qAlpha(tint.pixel(1, 0)), 64);
    EXPECT_EQ(qAlpha(tint.pixel(2, 0)), 128);
    // The colour is the same red at any opacity; only the alpha carries the mask.
    EXPECT_EQ(tint.pixelColor(2, 0).red(), 255);
    EXPECT_EQ(tint.pixelColor(2, 0).green(), 0);
}

TEST_F(MaskEditLayerTest, ScreenshotWithALinearAndARadialGradient)
{
    cv::Mat mask(150, 300, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // The top 60 of 150 rows are white, down to 0.4 of the height. The line at 0.3 lies inside the
    // tinted band and the ellipse at 0.7 below it, so the picture shows handles on both grounds.
    mask.rowRange(0, 60).setTo(cv::Scalar(255, 255, 255, 255));
    model().setMaskOverlayImage(brisane::makeImage(mask, brisane::ColorSpace::sRGB()));
    QCoreApplication::processEvents();
    const test::ScreenshotFile picture("mask-edit-layer.png");
    // Only the saving is checked; the look of the picture is left to whoever opens it.
    EXPECT_TRUE(window.grab().save(picture.path()));
}

}  // namespace
}  // namespace quessel
