// The detail loupe's target on the canvas: a pointer on the displayed image maps through the
// crop frame, the straighten angle, the quarter turn and the mirror to the source (a table
// checked by mapping the source point back), clamped onto the image; over the real window a
// click or drag moves the model's sample point and the two outlines follow the model's
// rectangle; without an image nothing happens.

#include <stdexcept>

#include <gtest/gtest.h>

#include <QTest>
#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/FittedCanvas.h"
#include "app/canvas/LoupeTargetLayer.h"
#include "app/canvas/PreviewView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;
using Geometry = WorkspaceModel::DisplayGeometry;

// Checks the mapping from a pointer on the displayed image to a point of the source, first as
// plain arithmetic and then through mouse events on a real canvas. The arithmetic tests build
// their display geometry by hand for a 4000 by 3000 scan, with the sides swapped for a quarter
// turn, and call loupeSourcePoint directly. The window tests share a fixture that makes one frame
// active; they give it preview images, switch on the detail tool, send the mouse to the tool's
// layer and read the sample back from the model, since the layer needs both the image and the tool
// to show.
Geometry geometry(int rotation, bool mirrored, double angle, brisane::Rect frame)
{
    Geometry made;
    made.rotation = rotation;
    made.mirrored = mirrored;
    made.angle = angle;
    const bool quarterTurn = rotation == 90 || rotation == 270;
    made.rotatedWidth = quarterTurn ? 3000 : 4000;
    made.rotatedHeight = quarterTurn ? 4000 : 3000;
    made.boxWidth = made.rotatedWidth;
    made.boxHeight = made.rotatedHeight;
    made.frame = frame;
    return made;
}

TEST(LoupeSourcePoint, APointerOnTheImageLandsOnTheSameFeatureOfTheSource)
{
    struct Row {
        const char* label;
        Geometry geometry;
        brisane::Point source;
    };
    const brisane::Rect whole{0, 0, 1, 1};
    const brisane::Rect inner{0.15, 0.2, 0.6, 0.55};
    // Each source point is picked so that its row's crop still contains it. A point outside the
    // frame would be clamped on the way back and could not return to where it started.
    const Row rows[] = {
        {"as scanned", geometry(0, false, 0, whole), {0.3, 0.7}},
        {"a quarter turn", geometry(90, false, 0, whole), {0.3, 0.7}},
        {"half a turn, mirrored", geometry(180, true, 0, whole), {0.8, 0.25}},
        {"three quarters, mirrored and cropped", geometry(270, true, 0, inner), {0.4, 0.5}},
        {"straightened and cropped", geometry(0, false, 7.5, inner), {0.45, 0.5}},
        {"a quarter turn, straightened back", geometry(90, false, -12, inner), {0.5, 0.45}},
    };
    // The size on screen need not match the geometry's proportions, because the pointer is scaled
    // up by the same size that loupeSourcePoint divides by. In the first row (0.3, 0.7) becomes
    // the pointer (180, 315) and comes back as (0.3, 0.7).
    const QSizeF shown(600, 450);
    for (const Row& row : rows) {
        const std::optional<brisane::Point> onImage = row.geometry.normalizedCropPoint(row.source);
        ASSERT_TRUE(onImage) << row.label;
        ASSERT_TRUE(onImage->x >= 0 && onImage->x <= 1 && onImage->y >= 0 && onImage->y <= 1) << row.label;
        const QPointF pointer(onImage->x * shown.width(), onImage->y * shown.height());
        const std::optional<brisane::Point> source = loupeSourcePoint(pointer, shown, row.geometry);
        ASSERT_TRUE(source) << row.label;
        EXPECT_NEAR(source->x, row.source.x, 1e-9) << row.label;
        EXPECT_NEAR(source->y, row.source.y, 1e-9) << row.label;
    }
}

TEST(LoupeSourcePoint, APointerOffTheImageStaysOnItsEdgeAndAnImageWithoutAreaGivesNothing)
{
    const Geometry plain = geometry(0, false, 0, {0, 0, 1, 1});
    // Each axis is clamped on its own: -40 / 200 is below zero and becomes 0, while 90 / 100 stays
    // 0.9.
    const auto left = loupeSourcePoint({-40, 90}, {200, 100}, plain);
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (brisane::Point{0, 0.9}));
    // Here both axes overshoot, 500 / 200 = 2.5 and 300 / 100 = 3, so the result is the far
    // corner.
    const auto corner = loupeSourcePoint({500, 300}, {200, 100}, plain);
    ASSERT_TRUE(corner);
    EXPECT_EQ(*corner, (brisane::Point{1, 1}));
    EXPECT_FALSE(loupeSourcePoint({10, 10}, {0, 100}, plain));
    EXPECT_FALSE(loupeSourcePoint({10, 10}, {200, -1}, plain));
}

brisane::Image loupeImageOfSize(int width, int height)
{
    // OpenCV takes rows before columns, so the height goes first.
    return brisane::makeImage(cv::Mat(height, width, CV_8UC4, cv::Scalar(90, 60, 30, 255)), brisane::ColorSpace::sRGB());
}

class LoupeTargetLayerTest : public ::testing::Test {
protected:
    LoupeTargetLayerTest()
    {
        view.resize(1000, 700);
        view.show();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
    }
    // The tool is dropped and the queued work run out while the view and the bench still exist,
    // because the members are destroyed only after this body.
    ~LoupeTargetLayerTest() override
    {
        model().setActiveTool(std::nullopt);
        bench.workspace.scheduler.runUntilIdle();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Throws when the view has no such layer, so a test fails with a message instead of using a
    // dangling reference.
    LoupeTargetLayer& layer()
    {
        for (CanvasToolLayer* each : view.toolLayers())
            if (auto* found = qobject_cast<LoupeTargetLayer*>(each))
                return *found;
        throw std::logic_error("no loupe target layer");
    }
    void showImages()
    {
        model().modifySourcePreviews([&](auto& images) { images[frame] = loupeImageOfSize(400, 300); });
        model().modifyRenderedPreviews([&](auto& images) { images[frame] = loupeImageOfSize(400, 300); });
    }
    // Turns fractions of the displayed image into a whole pixel of the layer. Fractions beyond 0
    // to 1 are allowed and give a point off the image, which the drag test uses.
    QPoint at(double fx, double fy)
    {
        const QRectF r = layer().imageRect();
        return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height()).toPoint();
    }

    // The bench must come before the view, which is built on its model and has to be destroyed
    // first.
    test::ShellTestBench bench;
    PreviewView view{bench.model(), makeCanvasToolLayers};
    brisane::Uuid frame;
};

TEST_F(LoupeTargetLayerTest, AClickAndADragMoveTheSampleAndTheOutlinesFollowIt)
{
    showImages();
    // With a quarter turn the fractions on screen differ from those in the source, so a layer that
    // skipped the geometry would fail the checks below.
    model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.rotationDegrees = 90; });
    EXPECT_FALSE(layer().isVisible());
    model().setActiveTool(Tool::detail);
    ASSERT_TRUE(layer().isVisible());
    // The layer gives the image's rectangle in its own coordinates, so it is moved by the layer's
    // position before it is compared with the canvas's.
    EXPECT_EQ(view.fittedCanvas().imageRect(), layer().imageRect().translated(layer().geometry().topLeft()));

    QTest::mouseClick(&layer(), Qt::LeftButton, {}, at(0.25, 0.5));
    const brisane::Point clicked = model().loupeCenters().at(frame);
    const auto expected = model().activeDisplayGeometry()->sourcePoint({0.25, 0.5});
    // The click was rounded to a whole pixel, up to half a pixel off per axis, which stays within
    // 0.01 on an image at least 50 pixels across.
    EXPECT_NEAR(clicked.x, expected.x, 0.01);
    EXPECT_NEAR(clicked.y, expected.y, 0.01);

    const std::optional<brisane::Rect> target = model().loupeTargetRect();
    ASSERT_TRUE(target);
    ASSERT_TRUE(layer().sampleOutline());
    const QRectF image = layer().imageRect();
    EXPECT_NEAR(layer().sampleOutline()->left(), image.left() + target->x * image.width(), 1e-9);
    EXPECT_NEAR(layer().sampleOutline()->width(), target->width * image.width(), 1e-9);
    // The outer outline lies 2.5 outside the inner one on each side, which makes it 5 wider and 5
    // taller.
    EXPECT_EQ(loupeOuterOutline(image, *target), layer().sampleOutline()->adjusted(-2.5, -2.5, 2.5, 2.5));

    // A drag: every move moves the sample, and one leaving the image keeps it on the edge.
    QTest::mousePress(&layer(), Qt::LeftButton, {}, at(0.5, 0.5));
    QTest::mouseMove(&layer(), at(0.6, 0.5));
    const brisane::Point moved = model().loupeCenters().at(frame);
    EXPECT_NE(moved, clicked);
    // Only the vertical fraction leaves the image, so 1.4 is held at 1 while 0.5 is kept. The
    // expected point goes through the geometry because the bottom edge on screen is a side edge of
    // the turned source.
    QTest::mouseMove(&layer(), at(0.5, 1.4));
    const auto edge = model().activeDisplayGeometry()->sourcePoint({0.5, 1});
    EXPECT_NEAR(model().loupeCenters().at(frame).x, edge.x, 0.01);
    EXPECT_NEAR(model().loupeCenters().at(frame).y, edge.y, 0.01);
    QTest::mouseRelease(&layer(), Qt::LeftButton, {}, at(0.5, 1.4));
    EXPECT_FALSE(layer().isDragging());
}

TEST_F(LoupeTargetLayerTest, WithoutAnImageThereIsNoLayerAndNoSample)
{
    model().setActiveTool(Tool::detail);
    EXPECT_FALSE(layer().isVisible());
    EXPECT_FALSE(layer().sampleOutline());
    // Choosing the tool must not store a default sample for a frame that has no picture yet.
    EXPECT_FALSE(model().loupeCenters().contains(frame));
}

}  // namespace
}  // namespace quessel
