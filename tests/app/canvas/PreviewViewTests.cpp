// The canvas over the model: the fitted view and its texts, the 1:1 view, Split and its
// divider, and Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <opencv2/core.hpp>

#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/FailureNotice.h"
#include "app/canvas/FittedCanvas.h"
#include "app/canvas/PermanentScrollView.h"
#include "app/canvas/PreviewView.h"
#include "app/canvas/RotationHandle.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"
#include "support/ScreenshotFile.h"

namespace quessel {
namespace {

using Mode = WorkspaceModel::PreviewMode;

brisane::Image previewImageOfSize(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC4, cv::Scalar(90, 60, 30, 255)), brisane::ColorSpace::sRGB());
}

class PreviewViewTest : public ::testing::Test {
protected:
    PreviewViewTest()
    {
        view.resize(1000, 700);
        view.show();
    }

    brisane::Uuid activeFrame()
    {
        const brisane::Uuid frame = bench.workspace.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        return frame;
    }
    WorkspaceModel& model() { return bench.model(); }

    test::ShellTestBench bench;
    PreviewView view{bench.model(), makeCanvasToolLayers};
};

TEST_F(PreviewViewTest, WithoutAnActiveFrameSaysNoImageSelected)
{
    EXPECT_EQ(view.fittedCanvas().placeholderShown(), "No image selected");
    EXPECT_TRUE(view.fittedCanvas().imageRect().isEmpty());
}

TEST_F(PreviewViewTest, FittedViewWaitsThenShowsTheNegativeThenThePositive)
{
    const brisane::Uuid frame = activeFrame();
    model().setPreviewMode(Mode::negative);
    EXPECT_EQ(view.fittedCanvas().placeholderShown(), "Loading…");
    model().setPreviewMode(Mode::positive);
    EXPECT_EQ(view.fittedCanvas().placeholderShown(), "Rendering…");

    model().modifySourcePreviews([&](auto& images) { images[frame] = previewImageOfSize(400, 300); });
    EXPECT_EQ(view.fittedCanvas().placeholderShown(), "");
    const QSize canvas = view.fittedCanvas().size();
    const QRectF expected = [&] {
        const double scale = std::min((canvas.width() - 48) / 400.0, (canvas.height() - 48) / 300.0);
        return QRectF((canvas.width() - 400 * scale) / 2, (canvas.height() - 300 * scale) / 2, 400 * scale, 300 * scale);
    }();
    EXPECT_EQ(view.fittedCanvas().imageRect(), expected);
    QTest::qWait(1);
    EXPECT_FALSE(view.fittedCanvas().grab().isNull());
}

TEST_F(PreviewViewTest, ActualSizeViewIsMadeAfreshForEachFrameAndKeepsItsScrollPosition)
{
    const brisane::Uuid first = activeFrame();
    model().modifySourcePreviews([&](auto& images) { images[first] = previewImageOfSize(3000, 2000); });
    model().setZoomMode(WorkspaceModel::ZoomMode::actual);
    PermanentScrollView* scroll = view.actualSizeView();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(view.fittedCanvas().isVisible());
    const double ratio = view.devicePixelRatioF();
    EXPECT_EQ(scroll->documentSize(), QSize(qRound(3000 / ratio), qRound(2000 / ratio)));
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QTest::qWait(1);  // centred once laid out
    QScrollBar* horizontal = scroll->horizontalScrollBar();
    EXPECT_NEAR(horizontal->value(), horizontal->maximum() / 2, 1);
    horizontal->setValue(10);
    model().modifyRenderedPreviews([&](auto& images) { images[first] = previewImageOfSize(1500, 1000); });
    QTest::qWait(1);
    EXPECT_EQ(view.actualSizeView(), scroll);
    EXPECT_EQ(horizontal->value(), 10) << "same document size keeps the position";

    const brisane::Uuid second = bench.workspace.addFrame("/scans/b.tif");
    model().modifySourcePreviews([&](auto& images) { images[second] = previewImageOfSize(3000, 2000); });
    model().setSelectedJobIDs({second});
    model().setActiveJobID(second);
    EXPECT_NE(view.actualSizeView(), nullptr);
    EXPECT_NE(view.actualSizeView(), scroll);

    model().setPreviewMode(Mode::split);
    EXPECT_EQ(view.actualSizeView(), nullptr) << "Split is always fitted";
    EXPECT_TRUE(view.fittedCanvas().isVisible());
}

TEST_F(PreviewViewTest, FailureNoticeShowsOverTheActualSizeView)
{
    const brisane::Uuid frame = activeFrame();
    model().modifySourcePreviews([&](auto& images) { images[frame] = previewImageOfSize(600, 400); });
    model().modifyJobs([&](auto& jobs) {
        for (auto& job : jobs)
            job.previewState = brisane::ConversionPreviewState::failed("The scan could not be converted.");
    });
    model().setZoomMode(WorkspaceModel::ZoomMode::actual);
    ASSERT_NE(view.actualSizeView(), nullptr);
    EXPECT_TRUE(view.failureNotice().isVisible());
    EXPECT_EQ(view.failureNotice().message(), "The scan could not be converted.");
    EXPECT_TRUE(view.failureNotice().testAttribute(Qt::WA_TransparentForMouseEvents));
    model().setZoomMode(WorkspaceModel::ZoomMode::fit);
    EXPECT_FALSE(view.failureNotice().isVisible()) << "the fitted view paints its own";
}

TEST_F(PreviewViewTest, SplitDragMovesTheDividerWithinItsBoundsAfterTwoPoints)
{
    const brisane::Uuid frame = activeFrame();
    model().modifySourcePreviews([&](auto& images) { images[frame] = previewImageOfSize(400, 300); });
    model().modifyRenderedPreviews([&](auto& images) { images[frame] = previewImageOfSize(400, 300); });
    model().setPreviewMode(Mode::split);
    FittedCanvas& canvas = view.fittedCanvas();
    ASSERT_TRUE(canvas.showsSplitComparison());
    const int width = canvas.width();

    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&canvas, QPoint(101, 100));
    EXPECT_DOUBLE_EQ(model().splitPosition(), 0.5) << "under two points nothing moves";
    QTest::mouseMove(&canvas, QPoint(width / 4, 120));
    EXPECT_NEAR(model().splitPosition(), (width / 4) / static_cast<double>(width), 1e-9);
    QTest::mouseMove(&canvas, QPoint(1, 120));
    EXPECT_DOUBLE_EQ(model().splitPosition(), 0.05);
    QTest::mouseMove(&canvas, QPoint(width - 1, 120));
    EXPECT_DOUBLE_EQ(model().splitPosition(), 0.95);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(width - 1, 120));
}

// A picture of the canvas in Split for people to look at (not compared).
TEST_F(PreviewViewTest, SavesAPictureOfSplit)
{
    const brisane::Uuid frame = activeFrame();
    model().modifySourcePreviews([&](auto& images) {
        images[frame] = brisane::makeImage(cv::Mat(300, 450, CV_8UC4, cv::Scalar(200, 140, 90, 255)),
                                           brisane::ColorSpace::sRGB());
    });
    model().modifyRenderedPreviews([&](auto& images) {
        images[frame] = brisane::makeImage(cv::Mat(300, 450, CV_8UC4, cv::Scalar(70, 110, 150, 255)),
                                           brisane::ColorSpace::sRGB());
    });
    model().setPreviewMode(Mode::split);
    model().setSplitPosition(0.4);
    model().setShowsAnalysisBoundary(true);
    QTest::qWait(1);
    const test::ScreenshotFile picture("canvas-split.png");
    EXPECT_TRUE(view.grab().save(picture.path(), "PNG"));
}

TEST_F(PreviewViewTest, SplitCursorIsPushedOnceAndPoppedWhenSplitIsLeft)
{
    const brisane::Uuid frame = activeFrame();
    model().modifySourcePreviews([&](auto& images) { images[frame] = previewImageOfSize(400, 300); });
    model().modifyRenderedPreviews([&](auto& images) { images[frame] = previewImageOfSize(400, 300); });
    model().setPreviewMode(Mode::split);
    FittedCanvas& canvas = view.fittedCanvas();
    const QPoint onHandle(canvas.width() / 2, 200);
    QTest::mouseMove(&canvas, onHandle);
    QTest::mouseMove(&canvas, onHandle + QPoint(1, 0));
    EXPECT_TRUE(canvas.splitCursorPushed());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);

    model().setPreviewMode(Mode::positive);
    EXPECT_FALSE(canvas.splitCursorPushed());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "exactly one pop for the one push";
}

TEST_F(PreviewViewTest, EscapeLeavesTheActiveTool)
{
    activeFrame();
    model().setActiveTool(WorkspaceModel::Tool::filmBase);
    view.exitCommand();
    EXPECT_EQ(model().activeTool(), std::nullopt);
    view.exitCommand();  // without a tool it still runs the tool-change handling
    EXPECT_EQ(model().activeTool(), std::nullopt);
}

// The rotate bar: shown only for an active frame without a tool; each button turns the frames
// the commands target a quarter turn its way; waiting frames disable both with the message.
TEST_F(PreviewViewTest, RotateBarTurnsTheTargetFramesAndWaitsWithTheFilmBase)
{
    RotationHandle& right = view.rotateRightButton();
    RotationHandle& left = view.rotateLeftButton();
    EXPECT_FALSE(right.isVisible()) << "no active frame";

    const brisane::Uuid frame = activeFrame();
    ASSERT_TRUE(right.isVisible());
    ASSERT_TRUE(left.isVisible());
    EXPECT_EQ(right.toolTip(), "Rotate Right (Ctrl+])");
    EXPECT_EQ(left.toolTip(), "Rotate Left (Ctrl+[)");
    EXPECT_LT(right.geometry().center().x(), left.geometry().center().x()) << "rotate right at the lower left";
    EXPECT_EQ(right.geometry().bottom(), view.canvasArea().height() - 16 - 1);

    QTest::mouseClick(&right, Qt::LeftButton);  // clockwise: the stored angle turns the other way
    EXPECT_EQ(model().job(frame)->recipe.rotationDegrees, 270);
    QTest::mouseClick(&left, Qt::LeftButton);
    QTest::mouseClick(&left, Qt::LeftButton);
    EXPECT_EQ(model().job(frame)->recipe.rotationDegrees, 90);

    model().setFilmBaseApplyPendingIDs({frame});
    EXPECT_FALSE(right.isEnabled());
    EXPECT_FALSE(left.isEnabled());
    EXPECT_EQ(right.toolTip(), "Edits to this frame resume when the film base reaches it.");
    const brisane::Uuid second = bench.workspace.addFrame("/scans/b.tif");
    model().setSelectedJobIDs({frame, second});
    EXPECT_EQ(left.toolTip(), "Some of these frames are waiting for the film base");
    model().setFilmBaseApplyPendingIDs({});
    EXPECT_TRUE(right.isEnabled());

    model().setActiveTool(WorkspaceModel::Tool::crop);
    EXPECT_FALSE(right.isVisible()) << "a tool hides the bar";
}


// Which way a picture turns on the screen.
enum class Turn { clockwise, counterClockwise };

const char* nameOf(Turn turn)
{
    return turn == Turn::clockwise ? "clockwise" : "counter-clockwise";
}

// The turn on the screen that takes a frame from one stored rotation to the next: followed by the
// top of its picture, as the display shows it.
Turn turnBetween(std::int64_t fromDegrees, std::int64_t toDegrees)
{
    const brisane::Point top{0.5, 0};
    const brisane::Point from = brisane::CropGeometry::displayPoint(top, fromDegrees, false);
    const brisane::Point to = brisane::CropGeometry::displayPoint(top, toDegrees, false);
    // About the picture's centre, with y down: a positive cross product turns right.
    const double cross = (from.x - 0.5) * (to.y - 0.5) - (from.y - 0.5) * (to.x - 0.5);
    return cross > 0 ? Turn::clockwise : Turn::counterClockwise;
}

// A corner of a picture by its signs: (−1, −1) the top left, (1, 1) the bottom right.
using Corner = QPoint;

// A bent arrow as a button shows it. Its light strokes run along two sides of their bounding box
// and meet at one corner, the bend; the corner across from the bend stays empty. Of the two ends
// beside the bend, the head is the one whose strokes spread widest across its arm (the barbs).
struct BentArrow {
    Corner tail;
    Corner bend;
    Corner head;
};

// The arrow in the inner half of a button's picture (its round outline lies outside it).
BentArrow bentArrowOf(const QImage& picture)
{
    const QRect inner(picture.width() / 4, picture.height() / 4, picture.width() / 2, picture.height() / 2);
    const auto light = [&](int x, int y) { return qGray(picture.pixel(x, y)) > 150; };
    QRect strokes;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (light(x, y))
                strokes |= QRect(x, y, 1, 1);
    // The third of the strokes' box at a corner.
    const auto cell = [&](Corner corner) {
        const int width = strokes.width() / 3;
        const int height = strokes.height() / 3;
        return QRect(corner.x() < 0 ? strokes.left() : strokes.right() + 1 - width,
                     corner.y() < 0 ? strokes.top() : strokes.bottom() + 1 - height, width, height);
    };
    // The light pixels of a cell, and how far they spread across and down.
    struct Ink {
        int count = 0;
        QRect extent;
    };
    const auto inkIn = [&](const QRect& area) {
        Ink ink;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (light(x, y)) {
                    ++ink.count;
                    ink.extent |= QRect(x, y, 1, 1);
                }
        return ink;
    };
    const Corner corners[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const Corner empty = *std::min_element(std::begin(corners), std::end(corners), [&](Corner a, Corner b) {
        return inkIn(cell(a)).count < inkIn(cell(b)).count;
    });
    const Corner bend = -empty;
    const Corner endOfUpright(bend.x(), -bend.y());    // the end of the arm along a side
    const Corner endOfLevel(-bend.x(), bend.y());      // the end of the arm along the top or bottom
    const int uprightSpread = inkIn(cell(endOfUpright)).extent.width();
    const int levelSpread = inkIn(cell(endOfLevel)).extent.height();
    return uprightSpread > levelSpread ? BentArrow{endOfLevel, bend, endOfUpright}
                                       : BentArrow{endOfUpright, bend, endOfLevel};
}

// The way the arrow sweeps from its tail round the bend to its head (y down: turning right is
// clockwise).
Turn sweepOf(const BentArrow& arrow)
{
    const QPoint along = arrow.bend - arrow.tail;
    const QPoint onward = arrow.head - arrow.bend;
    return along.x() * onward.y() - along.y() * onward.x() > 0 ? Turn::clockwise : Turn::counterClockwise;
}

// The arrow in words, as a symbol's name reads: "arrow.turn.left.up" travels left along the
// bottom and points up at the left.
std::string wordsFor(const BentArrow& arrow)
{
    const auto direction = [](QPoint step) {
        if (step.x() != 0)
            return step.x() < 0 ? "left" : "right";
        return step.y() < 0 ? "up" : "down";
    };
    const auto side = [](Corner corner, bool acrossIsLevel) {
        if (acrossIsLevel)
            return corner.y() < 0 ? "the top" : "the bottom";
        return corner.x() < 0 ? "the left" : "the right";
    };
    const QPoint along = arrow.bend - arrow.tail;
    const bool levelFirst = along.y() == 0;
    return std::string("travels ") + direction(along) + " along " + side(arrow.bend, levelFirst) + ", points " +
           direction(arrow.head - arrow.bend) + " at " + side(arrow.bend, !levelFirst);
}

// Each rotate button shows the arrow its symbol's name reads, and that arrow sweeps the way a
// click turns the frame: Rotate Right "arrow.turn.left.up", a quarter turn clockwise; Rotate Left
// "arrow.turn.right.up", counter-clockwise.
TEST_F(PreviewViewTest, EachRotateButtonShowsTheArrowOfTheTurnItsClickMakes)
{
    const brisane::Uuid frame = activeFrame();
    const struct {
        std::string name;
        RotationHandle& button;
        std::string words;
    } cases[] = {
        {"Rotate Right", view.rotateRightButton(), "travels left along the bottom, points up at the left"},
        {"Rotate Left", view.rotateLeftButton(), "travels right along the bottom, points up at the right"},
    };
    for (const auto& c : cases) {
        const BentArrow arrow = bentArrowOf(c.button.grab().toImage());
        EXPECT_EQ(wordsFor(arrow), c.words) << c.name;
        const std::int64_t before = model().job(frame)->recipe.rotationDegrees;
        QTest::mouseClick(&c.button, Qt::LeftButton);
        const std::int64_t after = model().job(frame)->recipe.rotationDegrees;
        ASSERT_NE(after, before) << c.name << " turns the frame";
        EXPECT_STREQ(nameOf(sweepOf(arrow)), nameOf(turnBetween(before, after)))
            << c.name << ": its arrow sweeps the way its click turns the frame";
    }
}

}  // namespace
}  // namespace quessel
