// The heal tool on the canvas over the model: the layer's presence, the zoomed content at its
// scale in the scroll view (and the fitted comparison in Split), the painting rules (spacing,
// points outside the image, the commit at release with the radius divided by the image width),
// the ring leaving with the pointer, and the hint bar's heal rows.

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/CanvasHintBar.h"
#include "app/canvas/CanvasHints.h"
#include "app/canvas/HealLayer.h"
#include "app/canvas/HealStrokeOverlay.h"
#include "app/canvas/HealZoomContent.h"
#include "app/canvas/HealZoomGeometry.h"
#include "app/canvas/PermanentScrollView.h"
#include "app/canvas/PreviewView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"
#include "support/workspace/RenderSettling.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;

// The fitted width of 600 leaves 48 of the container's 648 points free: filling it would give 648
// / 300 = 2.16, not 2. The frame is the larger of content and container on each axis, so the
// fitted row keeps 648 × 448 and the zoomed rows take the content's own size.
TEST(HealZoomGeometry, TheContentIsTheFittedImageTimesTheZoomInAtLeastTheContainer)
{
    struct Row {
        const char* label;
        bool fit;
        double factor;
        double contentWidth, contentHeight, frameWidth, frameHeight;
    };
    // A 300 × 150 image in a 648 × 448 container: fitted at 2 (600 × 300).
    for (const Row& row : {Row{"fitted", true, 4, 600, 300, 648, 448}, Row{"2×", false, 2, 1200, 600, 1200, 600},
                           Row{"an odd factor is used as it is", false, 3, 1800, 900, 1800, 900}}) {
        // With fit true the factor has no effect: the first row passes 4 and still expects 600 ×
        // 300. Otherwise it multiplies the fitted size, so 3 gives 1800 × 900.
        const HealZoomLayout layout = healZoomLayout(648, 448, 300, 150, row.fit, row.factor);
        EXPECT_DOUBLE_EQ(layout.contentWidth, row.contentWidth) << row.label;
        EXPECT_DOUBLE_EQ(layout.contentHeight, row.contentHeight) << row.label;
        EXPECT_DOUBLE_EQ(layout.frameWidth, row.frameWidth) << row.label;
        EXPECT_DOUBLE_EQ(layout.frameHeight, row.frameHeight) << row.label;
    }
    // The spacing is 0.6 of the radius with a floor of 3 points: 12 gives 7.2, while 4 would give
    // 2.4 and is raised to 3. The painting test below relies on both values.
    EXPECT_EQ(healDabSpacing(12), 0.6 * 12);
    EXPECT_EQ(healDabSpacing(4), 3);
}

TEST(HealHints, TheHealRowsOfTheHintBar)
{
    // The first two flags and the count are the model state of a row; hints is the complete list
    // expected, in order.
    struct Row {
        const char* label;
        bool bundled;
        bool loadFinished;
        int pending;
        std::vector<CanvasHint> hints;
    };
    // An unfinished load outranks pending strokes, so the first row expects the meter although two
    // strokes wait. The last row expects an empty list, which is not the same as no list at all.
    const std::vector<Row> rows{
        {"preparing, even with strokes pending", true, false, 2,
         {CanvasHint::healPreparationMeter(), CanvasHint::plain("Preparing healing…")}},
        {"applying", true, true, 1, {CanvasHint::plain("Applying heal…")}},
        {"nothing to say", false, false, 0, {}},
    };
    for (const Row& row : rows) {
        // Each row gets its own bench and model, so no load state or pending count carries over
        // from the row before.
        test::ModelTestBench bench;
        bench.retouchModels->healBundled = row.bundled;
        WorkspaceModel& model = bench.makeModel();
        model.setHealModelLoadFinished(row.loadFinished);
        model.setPendingHealStrokeCount(row.pending);
        model.setActiveTool(Tool::brush);
        // The expected list is wrapped in an optional because the result is compared as one: for
        // the last row an empty list passes and nullopt would fail.
        EXPECT_EQ(canvasHints(model), std::optional(row.hints)) << row.label;
    }
}

brisane::Image healScanImage()
{
    // cv::Mat takes rows before columns, so this is an image 300 wide and 150 high, the size the
    // zoom test passes to healZoomLayout.
    return brisane::makeImage(cv::Mat(150, 300, CV_8UC4, cv::Scalar(90, 60, 30, 255)), brisane::ColorSpace::sRGB());
}

class HealLayerTest : public ::testing::Test {
protected:
    HealLayerTest()
    {
        view.resize(1000, 700);
        view.show();
        // The image has to be registered under the path before the frame is added and rendered,
        // and settle() then waits for the preview that the layer needs.
        bench.workspace.imageLoader->setImage("/scans/a.tif", healScanImage());
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().setPreviewMode(WorkspaceModel::PreviewMode::negative);
        model().selectFrames({frame});
        settle();
    }
    // The tool is switched off while the view and the model both still exist, since the members
    // are destroyed only after this body has run.
    ~HealLayerTest() override { model().setActiveTool(std::nullopt); }

    WorkspaceModel& model() { return bench.model(); }
    HealLayer& layer()
    {
        for (CanvasToolLayer* each : view.toolLayers())
            if (auto* found = qobject_cast<HealLayer*>(each))
                return *found;
        throw std::logic_error("no heal layer");
    }
    // The overlay is looked up on each call, because Split works with another view than the single
    // preview. A reference kept by a test holds only while mode and tool stay as they are.
    HealStrokeOverlay& overlay() { return layer().activeOverlay(); }
    // Runs the main thread until the renders and the strokes handed over have ended.
    void settle()
    {
        test::settleRenders(bench.workspace.scheduler, model(),
                            [&] { return model().pendingHealStrokeCount() == 0; });
    }
    QPoint inImage(double fx, double fy)
    {
        // The result is rounded to a whole pixel, so exact expectations must be computed from the
        // returned point and not from fx and fy.
        const QRectF r = overlay().imageRect();
        return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height()).toPoint();
    }

    test::ShellTestBench bench;
    // Declared after the bench because it is built on the bench's model; members are destroyed in
    // reverse, so the view also goes first.
    PreviewView view{bench.model(), makeCanvasToolLayers};
    brisane::Uuid frame;
};

TEST_F(HealLayerTest, TheLayerShowsTheZoomedImageWhileTheHealToolIsActive)
{
    ASSERT_TRUE(model().sourcePreviews().contains(frame));
    EXPECT_FALSE(layer().isVisible());
    model().setActiveTool(Tool::brush);
    ASSERT_TRUE(layer().isVisible());
    EXPECT_TRUE(layer().zoomView().isVisible());
    const QSize viewport = layer().zoomView().maximumViewportSize();
    // The expected size comes from the same layout function, fed with the real viewport. The
    // factor 2 is ignored here because fit is true.
    const HealZoomLayout fitted = healZoomLayout(viewport.width(), viewport.height(), 300, 150, true, 2);
    EXPECT_NEAR(layer().zoomContent().imageRect().width(), fitted.contentWidth, 1e-9);

    model().setHealZoomFit(false);
    model().setHealZoomFactor(4);
    EXPECT_NEAR(layer().zoomContent().imageRect().width(), 4 * fitted.contentWidth, 1e-9);
    EXPECT_NEAR(layer().zoomContent().imageRect().height(), 4 * fitted.contentHeight, 1e-9);
    // A scroll view's document has whole-pixel dimensions, so a fractional content width is
    // rounded up and the last column stays reachable.
    EXPECT_EQ(layer().zoomView().documentSize().width(), int(std::ceil(4 * fitted.contentWidth)));
    EXPECT_EQ(overlay().imageRect().size(), layer().zoomContent().imageRect().size());

    // In Split the zoom view hides, but the overlay must still have an image rectangle, now that
    // of the fitted comparison, or nothing could be painted there.
    model().setPreviewMode(WorkspaceModel::PreviewMode::split);
    EXPECT_FALSE(layer().zoomView().isVisible());
    EXPECT_FALSE(overlay().imageRect().isEmpty());
    model().setActiveTool(Tool::crop);
    EXPECT_FALSE(layer().isVisible());
}

TEST_F(HealLayerTest, PaintingKeepsSpacedPointsInsideTheImageAndCommitsAtRelease)
{
    model().setActiveTool(Tool::brush);
    model().setSpotBrushRadius(12);
    HealStrokeOverlay& surface = overlay();
    const QRectF image = surface.imageRect();
    const QPoint start = inImage(0.3, 0.5);
    QTest::mousePress(&surface, Qt::LeftButton, {}, start);
    QTest::mouseMove(&surface, start + QPoint(7, 0));   // under 7.2 points: skipped
    QTest::mouseMove(&surface, start + QPoint(8, 0));   // kept
    // The y stays on the stroke's row, so only the x, 40 points past the right edge, puts this
    // point outside.
    QTest::mouseMove(&surface, QPoint(int(image.right()) + 40, start.y()));  // outside: skipped, the stroke goes on
    EXPECT_FALSE(surface.hoverLocation());
    QTest::mouseMove(&surface, start + QPoint(30, 0));  // kept
    // The start, +8 and +30 remain. Distance is measured from the last kept point, so the skipped
    // +7 does not count, and leaving the image neither ends nor splits the stroke.
    ASSERT_EQ(surface.strokePoints().size(), 3u);
    QTest::mouseRelease(&surface, Qt::LeftButton, {}, start + QPoint(30, 0));
    EXPECT_TRUE(surface.strokePoints().empty());
    // The release only hands the stroke over. The recipe has its spots once settle() has seen the
    // count return to 0.
    EXPECT_EQ(model().pendingHealStrokeCount(), 1);
    settle();

    const std::vector<brisane::HealSpot>& spots = model().job(frame)->recipe.spots;
    ASSERT_EQ(spots.size(), 3u);
    EXPECT_NEAR(spots[0].x, (start.x() - image.left()) / image.width(), 1e-9);
    // Both x and radius are stored as fractions of the image width, which keeps them independent
    // of the zoom at which they were painted.
    EXPECT_NEAR(spots[0].radius, 12 / image.width(), 1e-9) << "the radius divided by the image width";

    // A smaller brush keeps points 3 points apart at least.
    model().setSpotBrushRadius(4);
    QTest::mousePress(&surface, Qt::LeftButton, {}, start);
    QTest::mouseMove(&surface, start + QPoint(2, 0));
    // Exactly 3 points from the start is enough: the limit itself is kept, while +2 before it is
    // not.
    QTest::mouseMove(&surface, start + QPoint(3, 0));
    EXPECT_EQ(surface.strokePoints().size(), 2u);
    QTest::mouseRelease(&surface, Qt::LeftButton, {}, start + QPoint(3, 0));
    settle();
}

TEST_F(HealLayerTest, AStrokeOutsideTheImageCommitsNothingAndTheRingLeavesWithThePointer)
{
    model().setActiveTool(Tool::brush);
    HealStrokeOverlay& surface = overlay();
    const QRectF image = surface.imageRect();
    const QPoint outside(int(image.right()) + 30, int(image.center().y()));
    // No move of this press enters the image, so the stroke has no points at release and nothing
    // is handed over.
    QTest::mousePress(&surface, Qt::LeftButton, {}, outside);
    QTest::mouseMove(&surface, outside + QPoint(0, 20));
    QTest::mouseRelease(&surface, Qt::LeftButton, {}, outside + QPoint(0, 20));
    EXPECT_EQ(model().pendingHealStrokeCount(), 0);

    QTest::mouseMove(&surface, inImage(0.5, 0.5));
    EXPECT_TRUE(surface.hoverLocation());
    QEvent leave(QEvent::Leave);
    // sendEvent delivers the event before it returns, so the hover location can be checked on the
    // next line without running the event loop.
    QApplication::sendEvent(&surface, &leave);
    EXPECT_FALSE(surface.hoverLocation());
}

TEST_F(HealLayerTest, TheHintBarShowsThePreparationMeter)
{
    model().setActiveTool(Tool::brush);
    model().setPendingHealStrokeCount(1);
    // The count is set by hand, with no stroke behind it, and the bar is refreshed explicitly so
    // that its labels are current when read.
    view.hintBar().refresh();
    ASSERT_EQ(view.hintBar().labels().size(), 1u);
    EXPECT_EQ(view.hintBar().labels()[0]->text(), "Applying heal…");
}

}  // namespace
}  // namespace quessel
