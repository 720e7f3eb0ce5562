// The white-balance eyedropper on the canvas over the model: the layer exactly over the image,
// left and right drags that move the marker while held and measure on release, clamped into the
// image; the marker where the model places it; the crosshair pushed once and popped once; the
// right-drag catcher's own rules; and the hint bar's rows.

#include <cmath>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/CanvasHintBar.h"
#include "app/canvas/CanvasHints.h"
#include "app/canvas/FittedCanvas.h"
#include "app/canvas/PreviewView.h"
#include "app/canvas/WhiteBalanceLayer.h"
#include "app/canvas/WhiteBalanceRightDragCatcher.h"
#include "app/workspace/WhiteBalanceEditScope.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"
#include "support/ScreenshotFile.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;
using Recipe = brisane::NegativeConversionRecipe;

// An event for calling the catcher directly, without a widget to receive it. The one point serves
// as both local and global position.
QMouseEvent mouseEvent(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPointF at)
{
    return QMouseEvent(type, at, at, button, held, Qt::NoModifier);
}

// The return value says whether the catcher took the event. It takes a right drag from press to
// release and returns false for the left button, so that the surface can handle those events
// itself.
TEST(WhiteBalanceRightDragCatcher, ARightDragIsReportedAndEveryOtherEventLeftToTheSurface)
{
    std::vector<QPointF> changed;
    std::vector<QPointF> ended;
    WhiteBalanceRightDragCatcher catcher([&](QPointF p) { changed.push_back(p); }, [&](QPointF p) { ended.push_back(p); });

    EXPECT_FALSE(catcher.mousePress(mouseEvent(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 5})));
    EXPECT_FALSE(catcher.mouseMove(mouseEvent(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {6, 6})));
    EXPECT_FALSE(catcher.mouseRelease(mouseEvent(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {6, 6})));
    EXPECT_TRUE(changed.empty());

    EXPECT_TRUE(catcher.mousePress(mouseEvent(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {10, 2})));
    EXPECT_TRUE(catcher.isDragging());
    EXPECT_TRUE(catcher.mouseMove(mouseEvent(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {12, 3})));
    EXPECT_TRUE(catcher.mouseMove(mouseEvent(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {14, 4})));
    EXPECT_TRUE(catcher.mouseRelease(mouseEvent(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {15, 5})));
    // The press counts as the first change, so a drag reports its position before any movement.
    // The release point goes to the end callback alone and is not repeated as a change.
    EXPECT_EQ(changed, (std::vector<QPointF>{{10, 2}, {12, 3}, {14, 4}}));
    EXPECT_EQ(ended, (std::vector<QPointF>{{15, 5}}));
    EXPECT_FALSE(catcher.isDragging());
}

// The optional third callback is asked for a menu at the pressed point. A menu takes the press but
// starts no drag; a null pointer lets the drag begin.
TEST(WhiteBalanceRightDragCatcher, APressThatOpensAMenuStartsNoDrag)
{
    int reports = 0;
    QWidget surface;
    WhiteBalanceRightDragCatcher catcher([&](QPointF) { ++reports; }, [&](QPointF) { ++reports; },
                                         [&](QPointF at) { return at.x() < 50 ? new QMenu(&surface) : nullptr; });
    EXPECT_TRUE(catcher.mousePress(mouseEvent(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {10, 10})));
    EXPECT_FALSE(catcher.isDragging());
    // The rest of the menu's gesture: with no drag started, neither the move nor the release may
    // be reported.
    catcher.mouseMove(mouseEvent(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {20, 10}));
    catcher.mouseRelease(mouseEvent(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {20, 10}));
    EXPECT_EQ(reports, 0);
    // The menus were created as children of the surface, so they can be found there and closed
    // before the next press.
    for (QMenu* menu : surface.findChildren<QMenu*>())
        menu->close();

    // No menu for this point: an ordinary drag.
    catcher.mousePress(mouseEvent(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {80, 10}));
    catcher.mouseRelease(mouseEvent(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {80, 10}));
    // One change from the press and one end from the release, even though the pointer never moved.
    EXPECT_EQ(reports, 2);
}

// A flat picture in which the three colour channels differ, so it is not a neutral grey. cv::Mat
// takes rows first, hence height before width.
brisane::Image balanceImageOfSize(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC4, cv::Scalar(90, 60, 30, 255)), brisane::ColorSpace::sRGB());
}

// A shown canvas of 1000 × 700 over one selected colour negative, with source and rendered
// previews of 400 × 300. A test arms the tool, sends mouse events to the layer at fractions of the
// image, and then waits in measured() for the engine's calls.
class WhiteBalanceLayerTest : public ::testing::Test {
protected:
    WhiteBalanceLayerTest()
    {
        view.resize(1000, 700);
        view.show();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.filmType = brisane::FilmType::colorNegative; });
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        model().modifySourcePreviews([&](auto& images) { images[frame] = balanceImageOfSize(400, 300); });
        model().modifySourcePreviewURLs([&](auto& urls) { urls[frame] = "/scans/a.tif"; });
        model().modifyRenderedPreviews([&](auto& images) { images[frame] = balanceImageOfSize(400, 300); });
        brisane::WhiteBalanceSolution solution;
        solution.status = brisane::WhiteBalanceSolveStatus::converged;
        solution.temperature = 12;
        // The fake engine gives this converged answer to the picks, so the tests check where was
        // measured and not the arithmetic of the balance.
        bench.workspace.engine->setSolution(solution);
    }
    // Ends the tool while the view is still alive, since the members are destroyed after this
    // body. The override cursor belongs to the whole application, so one left pushed would carry
    // over into the next test.
    ~WhiteBalanceLayerTest() override { model().setActiveTool(std::nullopt); }

    WorkspaceModel& model() { return bench.model(); }
    // Finds the layer among the view's tool layers by its type. It throws when there is none,
    // because a reference has no empty value to return.
    WhiteBalanceLayer& layer()
    {
        for (CanvasToolLayer* each : view.toolLayers())
            if (auto* found = qobject_cast<WhiteBalanceLayer*>(each))
                return *found;
        throw std::logic_error("no white-balance layer");
    }
    // The assertion needs a void function and returns from this helper alone; the calling test
    // carries on after a failure here.
    void arm()
    {
        model().beginWhiteBalancePick(WhiteBalanceEditScope::global());
        ASSERT_EQ(model().activeTool(), Tool::whiteBalance);
    }
    // Turns fractions of the image into a whole point in the layer's own coordinates. The rounding
    // can shift a pick by up to half a point, which is why the tests compare picked fractions
    // within 0.01. Call it again after a layout change, as it reads the current image rectangle.
    QPoint at(double fx, double fy)
    {
        const QRectF r = layer().imageRect();
        return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height()).toPoint();
    }
    // The source points the engine was asked to measure, after the measurements ended.
    std::vector<brisane::Point> measured()
    {
        // Patch calls are read after sampling has ended. The list covers the whole test and is not
        // reset between picks, so its size is the number of picks so far.
        EXPECT_TRUE(bench.workspace.scheduler.runUntil([&] { return !model().whiteBalanceSampling(); }));
        std::vector<brisane::Point> points;
        for (const auto& call : bench.workspace.engine->patchCalls())
            points.push_back(call.sourcePoint);
        return points;
    }

    // Must come before the view, which is built on its model and has to be destroyed before it.
    test::ShellTestBench bench;
    PreviewView view{bench.model(), makeCanvasToolLayers};
    brisane::Uuid frame;
};

TEST_F(WhiteBalanceLayerTest, TheLayerIsExactlyTheImageWhileTheToolIsActive)
{
    EXPECT_FALSE(layer().isVisible());
    arm();
    ASSERT_TRUE(layer().isVisible());
    const QRectF image = view.fittedCanvas().imageRect();
    // A widget can only have whole-number geometry, so it takes the aligned rectangle around the
    // image. The fraction lives on in the layer's imageRect(): an image starting at 50.4 would
    // give a layer at 50 with its image at 0.4, and the sum below checks this.
    EXPECT_EQ(layer().geometry(), image.toAlignedRect());
    EXPECT_NEAR(layer().imageRect().width(), image.width(), 1e-9);
    EXPECT_NEAR(layer().imageRect().left() + layer().geometry().left(), image.left(), 1e-9);

    // 1:1 chosen while picking: the 1:1 view, without the layer, until Fit is chosen again.
    model().setZoomMode(WorkspaceModel::ZoomMode::actual);
    EXPECT_TRUE(view.actualSizeView());
    EXPECT_FALSE(layer().isVisible());
    model().setZoomMode(WorkspaceModel::ZoomMode::fit);
    EXPECT_TRUE(layer().isVisible());
    // Choosing another tool hides the layer just as leaving the fitted view does.
    model().setActiveTool(Tool::crop);
    EXPECT_FALSE(layer().isVisible());
}

TEST_F(WhiteBalanceLayerTest, ALeftDragMovesTheMarkerAndMeasuresOnReleaseClampedIntoTheImage)
{
    arm();
    const QRectF image = layer().imageRect();
    // The marker shows from the press on, before anything has been measured.
    QTest::mousePress(&layer(), Qt::LeftButton, {}, at(0.25, 0.5));
    ASSERT_TRUE(layer().markerPosition());
    EXPECT_NEAR(layer().markerPosition()->x(), at(0.25, 0.5).x(), 1e-9);
    // Leaving the image while held: the marker stays on its edge, and so does the pick.
    const QPoint outside = (image.topRight() + QPointF(40, -30)).toPoint();
    QTest::mouseMove(&layer(), outside);
    // The point 40 to the right of the corner and 30 above it is clamped on each axis separately,
    // which gives the top right corner.
    EXPECT_EQ(*layer().dragPoint(), QPointF(image.right(), image.top()));
    QTest::mouseRelease(&layer(), Qt::LeftButton, {}, outside);
    EXPECT_FALSE(layer().dragPoint());

    const std::vector<brisane::Point> points = measured();
    ASSERT_EQ(points.size(), 1u);
    // The top right corner in fractions of the source is (1, 0): y runs downwards from the top.
    EXPECT_NEAR(points[0].x, 1, 1e-9);
    EXPECT_NEAR(points[0].y, 0, 1e-9);
    // Committed: the marker sits where the model places it.
    ASSERT_TRUE(model().whiteBalanceMarkerDisplayPoint());
    ASSERT_TRUE(layer().markerPosition());
    EXPECT_NEAR(layer().markerPosition()->x(), image.right(), 1e-6);
    EXPECT_NEAR(layer().markerPosition()->y(), image.top(), 1e-6);
    // The pointer is used again after the tool has ended, so the marker has to be hidden then and
    // not deleted.
    const auto* marker = view.canvasArea().findChild<QWidget*>("whiteBalanceMarker");
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->isVisible());
    // Leaving the tool takes the marker away.
    model().setActiveTool(std::nullopt);
    EXPECT_FALSE(marker->isVisible());
}

TEST_F(WhiteBalanceLayerTest, ARightDragPicksLikeALeftDrag)
{
    arm();
    // QTest sends the right button to the layer itself here; the way through the window is tested
    // separately below.
    QTest::mousePress(&layer(), Qt::RightButton, {}, at(0.1, 0.2));
    EXPECT_TRUE(layer().dragPoint());
    QTest::mouseMove(&layer(), at(0.6, 0.7));
    EXPECT_EQ(*layer().dragPoint(), QPointF(at(0.6, 0.7)));
    QTest::mouseRelease(&layer(), Qt::RightButton, {}, at(0.6, 0.7));
    const std::vector<brisane::Point> points = measured();
    ASSERT_EQ(points.size(), 1u);
    // The release decides: the measured point is (0.6, 0.7) and not the pressed (0.1, 0.2).
    EXPECT_NEAR(points[0].x, 0.6, 0.01);
    EXPECT_NEAR(points[0].y, 0.7, 0.01);
    EXPECT_EQ(model().whiteBalanceMessage(), "White balance corrected.");
}

// Qt keeps override cursors on a stack for the whole application, so each push needs its own pop.
// Moving twice before each check is what would expose a push per move: a single pop would then
// leave a cross behind.
TEST_F(WhiteBalanceLayerTest, TheCrosshairIsPushedOnceAndPoppedWithTheTool)
{
    arm();
    // Arming alone changes no cursor; the pointer has to be over the image first.
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    QTest::mouseMove(&layer(), at(0.5, 0.5));
    QTest::mouseMove(&layer(), at(0.6, 0.5));
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    EXPECT_TRUE(layer().cursorPushed());

    // The hover ends: popped once; back over the image: pushed once again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&layer(), &leave);
    EXPECT_FALSE(layer().cursorPushed());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    QTest::mouseMove(&layer(), at(0.5, 0.5));
    QTest::mouseMove(&layer(), at(0.4, 0.5));
    EXPECT_TRUE(layer().cursorPushed());

    // The tool ends with the pointer still over the image and no leave event, so ending it has to
    // pop the cursor as well.
    model().setActiveTool(std::nullopt);
    EXPECT_FALSE(layer().cursorPushed());
    EXPECT_FALSE(QGuiApplication::overrideCursor()) << "one push, one pop";
}

// A right press through the window, as the platform delivers it, is the pick's: the canvas's
// context menu does not open, and the release measures.
TEST_F(WhiteBalanceLayerTest, ARightClickInTheWindowPicksAndOpensNoMenu)
{
    arm();
    // The window must be on screen before its handle is given events.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A menu that opens runs its own event loop: this closes it again and tells.
    bool menuOpened = false;
    // Has to be queued before the press, since a menu with its own loop would hold up the lines
    // after it. The timer fires in that loop if a menu opens, and otherwise in processEvents()
    // below.
    QTimer::singleShot(0, &view, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuOpened = true;
            popup->close();
        }
    });
    // Events for the window handle use the window's coordinates, so the layer point is mapped to
    // the view first.
    const QPoint inWindow = layer().mapTo(&view, at(0.3, 0.6));
    QTest::mousePress(view.windowHandle(), Qt::RightButton, {}, inWindow);
    QTest::mouseRelease(view.windowHandle(), Qt::RightButton, {}, inWindow);
    // Gives the timer its turn when no menu loop has run, so that the flag is settled before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(menuOpened);
    const std::vector<brisane::Point> points = measured();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].x, 0.3, 0.01);
    EXPECT_NEAR(points[0].y, 0.6, 0.01);
}

// The marker's two squares grow with the text size: blue outside at 28 points, yellow inside at
// 23, both centred on the marker, and whole also at the image's edge.
TEST_F(WhiteBalanceLayerTest, TheMarkerSquaresScaleWithTheTextSizeAndShowWholeAtTheEdge)
{
    arm();
    struct Case {
        double scale;
        double fx;
        double fy;
    } const cases[] = {{1.15, 0.5, 0.5}, {1.75, 0.5, 0.5}, {1.3, 1.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " at " + std::to_string(c.fx) + ", " + std::to_string(c.fy));
        // Set before at() is called, so the press uses the image rectangle that applies at this
        // text size.
        view.setTextScale(c.scale);
        QTest::mousePress(&layer(), Qt::LeftButton, {}, at(c.fx, c.fy));
        // Mapped to the canvas area because that is what gets painted into the picture. The grab
        // comes before the release, while the marker is still at the held point.
        const QPointF centre = layer().mapTo(&view.canvasArea(), *layer().markerPosition());
        const QImage picture = view.canvasArea().grab().toImage();
        QTest::mouseRelease(&layer(), Qt::LeftButton, {}, at(c.fx, c.fy));
        // The calls add up over the cases, so the first case expects 1, the second 2 and the third
        // 3. Waiting here also ends each measurement before the next press.
        ASSERT_EQ(measured().size(), static_cast<std::size_t>(&c - cases + 1));
        // The first yellow and the first blue pixel right of the centre, along its row.
        std::optional<int> firstYellow;
        std::optional<int> firstBlue;
        const int row = static_cast<int>(std::lround(centre.y()));
        // In the third case the centre is on the image's right edge, so this walk runs outside the
        // image and finds the colours only if the marker is not cut off there.
        for (int x = static_cast<int>(std::lround(centre.x())); x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, row);
            if (!firstYellow && pixel.red() > 200 && pixel.green() > 160 && pixel.blue() < 100)
                firstYellow = x;
            if (!firstBlue && pixel.blue() > 200 && pixel.red() < 100)
                firstBlue = x;
        }
        ASSERT_TRUE(firstYellow && firstBlue);
        // Half the square's side less about a point for its line. At scale 1.15 yellow is expected
        // 23 × 1.15 / 2 − 1 = 12.2 points from the centre and blue 28 × 1.15 / 2 − 1 = 15.1. The
        // margin of 1.5 covers rounding and soft edges.
        EXPECT_NEAR(*firstYellow - centre.x(), 23 * c.scale / 2 - 1, 1.5);
        EXPECT_NEAR(*firstBlue - centre.x(), 28 * c.scale / 2 - 1, 1.5);
    }
}

// Sets the model's three fields directly, with no pick, and reads the bar after each set. While
// sampling is on, the measuring text wins over an older error and keeps the plain tone; the
// caution tone needs an error with sampling off.
TEST_F(WhiteBalanceLayerTest, TheHintBarFollowsTheMeasurement)
{
    arm();
    const CanvasHintBar& bar = view.hintBar();
    struct Case {
        const char* name;
        bool sampling;
        std::optional<std::string> message;
        bool isError;
        std::string shown;
        CanvasHint::Tone tone;
    } const cases[] = {
        {"waiting for a click", false, std::nullopt, false, "Click a neutral gray or white area", CanvasHint::Tone::hint},
        {"measuring", true, "an older error", true, "Measuring neutral patch…", CanvasHint::Tone::hint},
        {"failed", false, "That area is too dark for a stable white balance.", true,
         "That area is too dark for a stable white balance.", CanvasHint::Tone::caution},
        {"corrected", false, "White balance corrected.", false, "White balance corrected.", CanvasHint::Tone::hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model().setWhiteBalanceSampling(c.sampling);
        model().setWhiteBalanceMessage(c.message);
        model().setWhiteBalanceMessageIsError(c.isError);
        // Fetched afresh for each case, as the bar may change its labels when the model changes.
        const std::vector<QLabel*> labels = bar.labels();
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->text().toStdString(), c.shown);
        // The tone is kept on the label as a dynamic property holding the enum's number.
        EXPECT_EQ(labels[0]->property("hintTone").toInt(), static_cast<int>(c.tone));
    }
    model().setWhiteBalanceSampling(false);
}

// A picture of the eyedropper with its marker after a pick, for people to look at (not compared).
TEST_F(WhiteBalanceLayerTest, SavesAPictureOfTheToolAfterAPick)
{
    arm();
    QTest::mouseClick(&layer(), Qt::LeftButton, {}, at(0.4, 0.55));
    // The measurement has to end first, so that the picture shows the committed marker and not a
    // pick under way.
    ASSERT_EQ(measured().size(), 1u);
    QCoreApplication::processEvents();
    const test::ScreenshotFile picture("white-balance-layer.png");
    // Checks only that the file could be written.
    EXPECT_TRUE(view.grab().save(picture.path(), "PNG"));
}

}  // namespace
}  // namespace quessel
