// What a change of the mask edit layer's display list paints again: a band along a moved line
// instead of the box around it, the turned ellipse's box, and, in the canvas, only that: the
// fitted view beneath repaints whole only when what it shows changes.

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QPaintEvent>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/FittedCanvas.h"
#include "app/canvas/PreviewView.h"
#include "app/masking/MaskEditLayer.h"
#include "app/masking/MaskEditRepaintArea.h"
#include "app/shell/CanvasToolLayers.h"
#include "app/workspace/WorkspaceModel.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

// The 1.5 width and the shadow match what the scene tests expect of a drawn gradient line, so the
// areas measured here fit a real handle line.
MaskEditShape lineFrom(brisane::Point from, brisane::Point to)
{
    MaskEditShape line;
    line.kind = MaskEditShapeKind::line;
    line.centre = from;
    line.to = to;
    line.lineWidth = 1.5;
    line.shadow = true;
    return line;
}

// The size is the full diameter, so a dot at (50, 60) spans 41 to 59 across and 51 to 69 down.
MaskEditShape dotAt(brisane::Point at)
{
    MaskEditShape dot;
    dot.kind = MaskEditShapeKind::circle;
    dot.centre = at;
    dot.size = {18, 18};
    dot.lineWidth = 1.5;
    return dot;
}

// The number of pixels a region covers.
long long areaOf(const QRegion& region)
{
    // The rectangles of a QRegion do not overlap, so their sum counts no pixel twice. The cast
    // comes before the multiplication so that the product is computed in 64 bits.
    long long area = 0;
    for (const QRect& rect : region)
        area += static_cast<long long>(rect.width()) * rect.height();
    return area;
}

// Each row is checked from two sides: the area must hold the whole stroke, and it must stay well
// below what the line's box would cost.
TEST(MaskEditRepaintArea, ALineCoversABandAlongItselfNotItsBox)
{
    struct Row {
        const char* label;
        brisane::Point from, to;
    };
    // The last row has no length and therefore no direction to lay a band along, yet it must still
    // cover its surroundings.
    const Row rows[] = {
        {"slanting", {100, 100}, {700, 500}},
        {"steep", {300, 50}, {320, 650}},
        {"level", {50, 300}, {750, 300}},
        {"a point", {400, 400}, {400, 400}},
    };
    for (const Row& row : rows) {
        const QRegion area = maskEditShapeArea(lineFrom(row.from, row.to));
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            // Walks from one end to the other, both included; for the slanting row, t = 0.25 gives
            // (250, 200).
            const QPointF on(row.from.x + (row.to.x - row.from.x) * t, row.from.y + (row.to.y - row.from.y) * t);
            // The stroke and its shadow reach 2.5 points from the line.
            for (const QPointF offset : {QPointF(0, 0), QPointF(2.5, 2.5), QPointF(-2.5, -2.5), QPointF(2.5, -2.5)})
                EXPECT_TRUE(area.contains((on + offset).toPoint())) << row.label << " at " << t;
        }
        // The box around the line, widened by 9 points in total for the stroke.
        const double width = std::abs(row.to.x - row.from.x) + 9;
        const double height = std::abs(row.to.y - row.from.y) + 9;
        // The slanting row has a box of 609 by 409, and a fifth of it, about 49,816, is the limit.
        // For the other rows the box is thin and the second term is the larger one: the level row
        // may cover 40 × 718 = 28,720.
        EXPECT_LE(areaOf(area), std::max(0.2 * width * height, 40.0 * (width + height))) << row.label;
    }
}

// The size of an ellipse is its full width and height before turning, so a quarter turn has to
// swap the two in the bounding box.
TEST(MaskEditRepaintArea, ShapesCoverTheirOutlineWithRoomForTheStroke)
{
    MaskEditShape ellipse;
    ellipse.kind = MaskEditShapeKind::ellipse;
    ellipse.centre = {400, 300};
    ellipse.size = {200, 60};
    ellipse.lineWidth = 1.5;
    ellipse.turnDegrees = 90;
    const QRect turned = maskEditShapeArea(ellipse).boundingRect();
    EXPECT_NEAR(turned.width(), 60 + 9, 4) << "turned upright, the short axis lies across";
    EXPECT_NEAR(turned.height(), 200 + 9, 4);
    ellipse.turnDegrees = 0;
    EXPECT_NEAR(maskEditShapeArea(ellipse).boundingRect().width(), 200 + 9, 4);
    // An oblique angle shows whether the area follows the turned curve, which the bounding boxes
    // above cannot tell.
    ellipse.turnDegrees = 30;
    const QRegion ring = maskEditShapeArea(ellipse);
    for (int step = 0; step < 360; step += 5) {
        const double angle = step * M_PI / 180;
        // Half axes of 100 and 30 for the size of 200 by 60. The point is first taken on the
        // unturned ellipse, then turned about the centre: step 0 starts as (100, 0) and lands near
        // (486.6, 350).
        const double x = 100 * std::cos(angle);
        const double y = 30 * std::sin(angle);
        const double turn = M_PI / 6;
        const QPointF on(400 + x * std::cos(turn) - y * std::sin(turn), 300 + x * std::sin(turn) + y * std::cos(turn));
        EXPECT_TRUE(ring.contains(on.toPoint())) << "the outline at " << step << " degrees";
    }
    // An area filled up to the outline would pass the loop above but repaint the picture inside
    // the ellipse on each move.
    EXPECT_FALSE(ring.contains(QPoint(400, 300))) << "the inside is not the outline's";

    const QRect dot = maskEditShapeArea(dotAt({50, 60})).boundingRect();
    // The dot's own square: 50 − 9 = 41 and 60 − 9 = 51. The next check allows at most 10 points
    // more across.
    EXPECT_TRUE(dot.contains(QRect(41, 51, 18, 18)));
    EXPECT_LE(dot.width(), 18 + 10);
}

// A moved shape must be painted both where it was, to erase it, and where it is now. Shapes that
// are equal in both scenes must add nothing.
TEST(MaskEditRepaintArea, OnlyTheShapesThatMovedAreRepainted)
{
    MaskEditScene before;
    before.shapes = {lineFrom({100, 100}, {700, 500}), dotAt({100, 100}), dotAt({700, 500}), dotAt({400, 50})};
    MaskEditScene after = before;
    // The line and the dot on its start move together, as when a start handle is dragged; the two
    // other dots stay as they are.
    after.shapes[0] = lineFrom({104, 98}, {700, 500});
    after.shapes[1] = dotAt({104, 98});
    const QRegion changed = maskEditChangedArea(before, after);
    EXPECT_TRUE(changed.contains(QPoint(100, 100)));
    EXPECT_TRUE(changed.contains(QPoint(104, 98)));
    EXPECT_TRUE(changed.contains(QPoint(400, 300))) << "the line's middle moved a little";
    EXPECT_FALSE(changed.contains(QPoint(400, 50))) << "the other handle stays";
    // The point lies inside the line's bounding box, but at x = 650 the line runs near y = 466, so
    // repainting the box would fail here.
    EXPECT_FALSE(changed.contains(QPoint(650, 150))) << "beside the line";
    EXPECT_TRUE(maskEditChangedArea(before, before).isEmpty());
}

// Records the area each paint event of a widget covers.
class PaintRecorder : public QObject {
public:
    // The filter is installed on the widget passed in and sees its events from then on, so earlier
    // paints are not recorded.
    explicit PaintRecorder(QWidget& widget)
    {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Returning false passes the event on, so the widget still paints as usual while it is
        // watched.
        return false;
    }
    // A union over the paint events since the last reset: a pixel painted twice counts once, so
    // the area cannot exceed the widget.
    QRegion painted;
};

// Runs the real model and view, since the area function alone cannot show that the view beneath is
// left out of a handle move.
TEST(MaskEditRepaintArea, AHandleMoveRepaintsTheCanvasOnlyAlongWhatMoved)
{
    test::ModelTestBench workspace;
    WorkspaceModel& model = workspace.makeModel();
    const brisane::Uuid frame = workspace.addFrame("/scans/frame.tif");
    model.setSelectedJobIDs({frame});
    model.setActiveJobID(frame);
    const cv::Mat grey(1000, 1600, CV_8UC4, cv::Scalar(90, 90, 90, 255));
    model.modifySourcePreviews([&](auto& images) { images[frame] = brisane::makeImage(grey, brisane::ColorSpace::sRGB()); });
    brisane::MaskLayer layer;
    layer.exposure = 0.4;
    brisane::MaskComponent gradient(brisane::MaskKind::linearGradient);
    gradient.startX = 0.1;
    gradient.startY = 0.1;
    gradient.endX = 0.9;
    gradient.endY = 0.8;
    layer.components = {gradient};
    // The workspace holds the one frame added above, so its job is at index 0.
    model.modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
    PreviewView view(model, makeCanvasToolLayers);
    view.resize(1000, 700);
    view.show();
    model.selectMaskLayer(layer.id);
    // Lets the first full paint and the one caused by the selection finish before the recorder is
    // attached; otherwise they would count as part of the handle move.
    QCoreApplication::processEvents();

    PaintRecorder canvas(view.fittedCanvas());
    model.setLinearGradientStart(layer.id, gradient.id, 0.12, 0.11);
    QCoreApplication::processEvents();
    const long long whole = static_cast<long long>(view.fittedCanvas().width()) * view.fittedCanvas().height();
    EXPECT_GT(areaOf(canvas.painted), 0) << "beneath the handle that moved";
    EXPECT_LT(areaOf(canvas.painted), whole / 8) << "a band along the gradient, not the canvas";

    // Forgets the band, so that the next area comes from the new picture alone.
    canvas.painted = QRegion();
    // The pixels are the same grey as before, so it is the arrival of another image, not a visible
    // difference, that has to trigger the full repaint.
    model.modifyRenderedPreviews([&](auto& images) { images[frame] = brisane::makeImage(grey, brisane::ColorSpace::sRGB()); });
    QCoreApplication::processEvents();
    EXPECT_EQ(areaOf(canvas.painted), whole) << "a new picture repaints it all";
}

}  // namespace
}  // namespace quessel
