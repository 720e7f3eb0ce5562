// The mask brush in the real main window over the real model (fake services): the brush
// component's editor (the target row, the full set while it paints there, the sliders bound to
// the model's brush, the ring preview from a Size drag, Deactivate Brush), a stroke painted
// across the image (one stroke in the target component as one undo step, the painted-mask
// line), Erase refused on a first component without paint, the bracket keys stepping the
// sliders, and Erase on a later component with strokes moving the brush to a new component that
// opens. A picture of a painted stroke with the ring is saved as screenshots/mask-brush.png.

#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/PreviewView.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/TrackSlider.h"
#include "app/masking/BrushComponentEditor.h"
#include "app/masking/BrushPaintingLayer.h"
#include "app/masking/ComponentEditorBody.h"
#include "app/masking/MaskComponentEntry.h"
#include "app/masking/MaskComponentList.h"
#include "app/masking/MaskEditLayer.h"
#include "app/masking/MaskingSection.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "shell/ShellTestBench.h"
#include "support/ScreenshotFile.h"
#include "support/workspace/RenderSettling.h"

namespace quessel {
namespace {

using brisane::MaskCombineMode;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Uuid;

// A flat, opaque image for the fake loader. It is twice as wide as high, so the same fraction
// covers twice as many pixels across as down.
brisane::Image brushScanImage()
{
    // cv::Mat takes rows before columns, so this is 300 wide and 150 high.
    return brisane::makeImage(cv::Mat(150, 300, CV_8UC4, cv::Scalar(90, 110, 140, 255)), brisane::ColorSpace::sRGB());
}

// A stored stroke of one point, for tests that need a component with paint already in it before
// the mouse does anything. The point is in fractions of the image and the radius is a share of its
// width, the units a painted stroke is stored in.
brisane::MaskBrushStroke strokeAt(double x, double y)
{
    brisane::MaskBrushStroke stroke;
    stroke.points = std::vector<brisane::MaskBrushPoint>{{x, y}};
    stroke.radius = 0.05;
    return stroke;
}

class BrushPaintingTest : public ::testing::Test {
protected:
    // The image is registered under its path before the frame with that path is added. The closing
    // settle lets each test start with the renders done and the panel laid out.
    BrushPaintingTest()
    {
        window.resize(1400, 860);
        window.show();
        bench.workspace.imageLoader->setImage("/scans/a.tif", brushScanImage());
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().setPreviewMode(WorkspaceModel::PreviewMode::negative);
        model().selectFrames({frame});
        settle();
    }
    // Leaves the mask tool and drains the renders while the window and the bench still exist; the
    // members are destroyed only after this body has run.
    ~BrushPaintingTest() override
    {
        model().exitMaskTool();
        settle();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Renders are finished first and the events handled after them, so that widgets updated by a
    // finished render are laid out too.
    void settle()
    {
        test::settleRenders(bench.workspace.scheduler, model());
        for (int round = 0; round < 20; ++round)  // the panel's layout settles level by level
            QCoreApplication::processEvents();
    }
    // A layer of `components` raising exposure, selected with the brush on `brushIndex`.
    Uuid paintInto(std::vector<MaskComponent> components, std::size_t brushIndex)
    {
        // The local layer stays in use after it is copied into the recipe: the copy has the same
        // ids, so layer.id and the component ids below name the stored ones.
        MaskLayer layer("Brush");
        layer.exposure = 0.5;
        layer.components = std::move(components);
        // Replaces the frame's whole layer list, which is why components() can read layer 0.
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
        model().selectMaskLayer(layer.id);
        // The brush is activated inside the section's call so that its component ends up open.
        // brushIndex must be below the number of components passed in, as operator[] does not
        // check it.
        section().openNewComponentAround(
            [&] { model().activateBrushComponent(layer.id, layer.components[brushIndex].id); });
        settle();
        return layer.id;
    }
    // Refers straight into the recipe, so the reference is only good until the next edit or undo;
    // the tests call this again after each change. A frame must be selected, and at(0) throws
    // while it has no layer.
    const std::vector<MaskComponent>& components() { return model().activeJob()->recipe.maskLayers.at(0).components; }
    MaskingSection& section() { return *window.findChild<InspectorView*>()->maskingSection(); }
    // Searches the preview's tool layers by type. It throws instead of returning null, so callers
    // can use the reference at once and a missing layer fails the test.
    MaskEditLayer& editLayer()
    {
        for (CanvasToolLayer* each : window.previewView().toolLayers())
            if (auto* found = qobject_cast<MaskEditLayer*>(each))
                return *found;
        throw std::logic_error("no mask edit layer");
    }
    BrushPaintingLayer& brushLayer() { return editLayer().brushPaintingLayer(); }
    // Null in three cases: there is no such entry, the entry is closed and so has no body, or its
    // kind editor is not the brush's. Tests assert on the pointer before they use it.
    BrushComponentEditor* editor(std::size_t index)
    {
        const std::vector<MaskComponentEntry*> entries = section().componentList().entries();
        if (index >= entries.size() || !entries[index]->body())
            return nullptr;
        return dynamic_cast<BrushComponentEditor*>(entries[index]->body()->kindEditor());
    }
    // A stroke from `from` to `to` (fractions of the displayed image) in `steps` moves.
    void stroke(QPointF from, QPointF to, int steps = 8)
    {
        // Fractions are mapped through the displayed image and cut to whole pixels: with the image
        // at left 100 and 600 wide, 0.2 becomes x = 220.
        const QRectF image = editLayer().imageRect();
        const auto at = [&](QPointF fraction) {
            return QPoint(int(image.left() + fraction.x() * image.width()), int(image.top() + fraction.y() * image.height()));
        };
        // The events go to the brush layer with coordinates from the edit layer. The two agree
        // because the brush layer covers the whole edit layer, which the stroke test checks.
        QTest::mousePress(&brushLayer(), Qt::LeftButton, {}, at(from));
        // The moves are evenly spaced and the last has the fraction steps / steps = 1, so it lands
        // on `to`, where the button is then released.
        for (int step = 1; step <= steps; ++step)
            QTest::mouseMove(&brushLayer(), at(from + (to - from) * (double(step) / steps)));
        QTest::mouseRelease(&brushLayer(), Qt::LeftButton, {}, at(to));
        QCoreApplication::processEvents();
    }

    // The order matters: the window is built from the bench's model and settings, so the bench
    // comes first and is destroyed last.
    test::ShellTestBench bench;
    WorkspaceView window{bench.model(), bench.settings};
    Uuid frame;
};

TEST_F(BrushPaintingTest, TheEditorShowsTheTargetRowAndWhileItPaintsTheWholeSet)
{
    // The painted component comes first and the brush goes to the second, so the two editors
    // differ both in being the target and in their stroke counts.
    MaskComponent painted(MaskKind::brush);
    painted.brushStrokes = {strokeAt(0.2, 0.2)};
    paintInto({painted, MaskComponent(MaskKind::brush)}, 1);
    // The brush holds only its own component open. The first is opened by hand beside it, since
    // editor(0) gives null for a closed entry.
    section().toggleComponentExpansion(false, components()[0].id);
    settle();
    BrushComponentEditor* other = editor(0);
    BrushComponentEditor* target = editor(1);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(target, nullptr) << "the brush's component is open";

    EXPECT_FALSE(other->isTarget());
    EXPECT_FALSE(other->targetControls().isVisible()) << "only the target row";
    EXPECT_EQ(other->targetButton().restingColour(), (SRGBColor{181, 181, 181}));
    EXPECT_EQ(other->targetButton().toolTip(), "Paint into this component");
    EXPECT_EQ(other->strokeCount().text(), "1 stroke");

    EXPECT_TRUE(target->isTarget());
    EXPECT_TRUE(target->targetControls().isVisible());
    EXPECT_EQ(target->targetButton().restingColour(), (SRGBColor{140, 203, 218}));
    EXPECT_EQ(target->targetButton().accessibleName(), "Current mask brush target");
    EXPECT_EQ(target->strokeCount().text(), "0 strokes");
    EXPECT_EQ(target->paintOrErase().currentIndex(), 0) << "Paint";
    EXPECT_EQ(target->sizeSlider().value(), 24);
    EXPECT_EQ(target->intensityReadout().text(), "100%");

    // No events are processed before the checks, so the slider and the readout must follow the
    // model within this call.
    model().setMaskBrushIntensity(0.35);
    EXPECT_EQ(target->intensitySlider().value(), 0.35);
    EXPECT_EQ(target->intensityReadout().text(), "35%");
    TrackSlider& intensity = target->intensitySlider();
    const int y = intensity.height() / 2;
    // A press at half the width sets about 0.5. The 0.35 set before lies outside the accepted 0.45
    // to 0.55, so the check fails if the press writes nothing.
    QTest::mousePress(&intensity, Qt::LeftButton, {}, QPoint(intensity.width() / 2, y));
    QTest::mouseRelease(&intensity, Qt::LeftButton, {}, QPoint(intensity.width() / 2, y));
    EXPECT_NEAR(model().maskBrushIntensity(), 0.5, 0.05);
    EXPECT_FALSE(model().maskBrushRingPreviewActive()) << "an Intensity drag shows no ring";

    TrackSlider& size = target->sizeSlider();
    // The last pixel of the track gives the top of the range, 60. The height y was taken from the
    // Intensity slider and is used for this one as well.
    QTest::mousePress(&size, Qt::LeftButton, {}, QPoint(size.width() - 1, y));
    EXPECT_TRUE(model().maskBrushRingPreviewActive()) << "a Size drag shows the ring at its preview point";
    EXPECT_EQ(model().maskBrushRadius(), 60);
    QTest::mouseRelease(&size, Qt::LeftButton, {}, QPoint(size.width() - 1, y));
    EXPECT_TRUE(model().maskBrushRingPreviewActive()) << "the end of the drag leaves it on";
    ASSERT_TRUE(brushLayer().isVisible());
    EXPECT_FALSE(brushLayer().ringCircles().empty()) << "the ring at the preview point";

    // Putting the brush away ends the target and hides the painting layer but leaves the recipe's
    // strokes as they are.
    QTest::mouseClick(&target->deactivateButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model().activeBrushTarget()) << "the brush is put away";
    EXPECT_EQ(components()[0].brushStrokes.size(), 1u) << "the strokes stay";
    EXPECT_FALSE(brushLayer().isVisible());

    // The pointer taken at the start is used again, so the first entry must keep its editor while
    // the brush is put away. The click then makes that component the target.
    QTest::mouseClick(&other->targetButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(model().activeBrushTarget());
    EXPECT_EQ(model().activeBrushTarget()->componentID, components()[0].id);
    EXPECT_TRUE(other->targetControls().isVisible());
}

TEST_F(BrushPaintingTest, AStrokeAcrossTheImageIsOneStrokeAndOneUndoStep)
{
    paintInto({MaskComponent(MaskKind::brush)}, 0);
    ASSERT_TRUE(brushLayer().isVisible());
    EXPECT_EQ(brushLayer().geometry(), editLayer().rect()) << "over the whole layer";
    // Counted after the set-up, whose own edits may have added steps, so that the difference of
    // one belongs to the stroke alone.
    const std::size_t steps = model().undoStack().size();
    stroke({0.2, 0.5}, {0.8, 0.5}, 60);
    ASSERT_EQ(components()[0].brushStrokes.size(), 1u);
    // Refers into the recipe and is valid only up to the undo below.
    const brisane::MaskBrushStroke& painted = components()[0].brushStrokes[0];
    // The brush size is in screen units and the stored radius is relative: at 24 on an image shown
    // 600 wide it would be 24 / 600 = 0.04.
    EXPECT_NEAR(painted.radius, 24 / editLayer().imageRect().width(), 1e-9) << "a share of the image's width";
    ASSERT_GT(painted.points.size(), 2u);
    // The press and 60 moves offer 61 positions, so fewer than 61 stored points shows that close
    // ones were dropped.
    EXPECT_LT(painted.points.size(), 61u) << "not every move is a point";
    // The stroke is horizontal, so the difference in x is the whole distance. With a radius of
    // 0.04 the points must be at least 0.02 apart, while the moves are about 0.01 apart.
    for (std::size_t at = 1; at < painted.points.size(); ++at)
        EXPECT_GE(painted.points[at].x - painted.points[at - 1].x, painted.radius / 2 - 1e-9)
            << "the points keep half the radius apart";
    EXPECT_EQ(model().undoStack().size(), steps + 1) << "one undo step";
    EXPECT_TRUE(brushLayer().capture().points().empty()) << "the live stroke is gone";
    EXPECT_FALSE(brushLayer().testAttribute(Qt::WA_SetCursor)) << "the ring is the brush's cursor";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Either sign is accepted, as the recomposition may still be under way or may already have a
    // status to show.
    EXPECT_TRUE(model().brushRecompositionProgress() || model().brushRecompositionStatus())
        << "the painted mask is recomposed";
    // The argument false means undo. A single call must empty the component, which confirms that
    // the stroke was one step.
    model().undoOrRedo(false);
    EXPECT_TRUE(components()[0].brushStrokes.empty());
}

TEST_F(BrushPaintingTest, EraseOnAFirstComponentWithoutPaintShowsTheRefusal)
{
    paintInto({MaskComponent(MaskKind::brush)}, 0);
    BrushComponentEditor* target = editor(0);
    ASSERT_NE(target, nullptr);
    // Segment 1 is Erase. The signal is emitted directly, so the test does not depend on where the
    // picker draws its segments.
    Q_EMIT target->paintOrErase().segmentChosen(1);
    QCoreApplication::processEvents();
    // The mode changes even though there is nothing to erase; the refusal comes only with the
    // stroke, which stores nothing and sets the notice.
    EXPECT_EQ(model().brushPaintMode(), MaskCombineMode::subtract);
    stroke({0.3, 0.4}, {0.6, 0.4});
    EXPECT_TRUE(components()[0].brushStrokes.empty());
    EXPECT_EQ(model().maskBrushNotice(), "Erase is selected. Switch to Paint to paint strokes first.");
}

TEST_F(BrushPaintingTest, TheBracketKeysStepTheEditorsSliders)
{
    paintInto({MaskComponent(MaskKind::brush)}, 0);
    BrushComponentEditor* target = editor(0);
    ASSERT_NE(target, nullptr);
    // Starts at 50, inside the range, so that one step down shows in full: 50 to 44. The key goes
    // to the window, not to the slider, so no slider needs the focus.
    model().setMaskBrushRadius(50);
    QTest::keyClick(&window, Qt::Key_BracketLeft);
    EXPECT_EQ(model().maskBrushRadius(), 44);
    EXPECT_EQ(target->sizeSlider().value(), 44);
    QTest::keyClick(&window, Qt::Key_BracketRight);
    EXPECT_EQ(target->sizeSlider().value(), model().maskBrushRadius());
    // With Shift the bracket key arrives as a brace and steps the feather: from 0.5 up to 0.55,
    // then back to 0.5. The comparison allows for rounding in the sums.
    QTest::keyClick(&window, Qt::Key_BraceRight, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(model().maskBrushFeather(), 0.55);
    EXPECT_DOUBLE_EQ(target->featherSlider().value(), 0.55);
    QTest::keyClick(&window, Qt::Key_BraceLeft, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(target->featherSlider().value(), 0.5);
}

TEST_F(BrushPaintingTest, EraseOnALaterComponentWithStrokesMovesTheBrushToANewComponentThatOpens)
{
    MaskComponent painted(MaskKind::brush);
    painted.brushStrokes = {strokeAt(0.5, 0.5)};
    // The sky comes first so that the painted brush is a later component. Having strokes and not
    // being first are the two conditions this case needs.
    paintInto({MaskComponent(MaskKind::sky), painted}, 1);
    BrushComponentEditor* target = editor(1);
    ASSERT_NE(target, nullptr);
    // Choosing Erase is enough; no stroke is painted. The count goes from two components to three,
    // and the new one subtracts and takes over the brush.
    Q_EMIT target->paintOrErase().segmentChosen(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(components().size(), 3u);
    EXPECT_EQ(components()[2].mode, MaskCombineMode::subtract);
    ASSERT_TRUE(model().activeBrushTarget());
    EXPECT_EQ(model().activeBrushTarget()->componentID, components()[2].id);
    EXPECT_EQ(section().expandedComponentID(), components()[2].id);
    // Looked up at the new index, since `target` still belongs to the component the brush has
    // left.
    BrushComponentEditor* erasing = editor(2);
    ASSERT_NE(erasing, nullptr) << "the new component opened";
    EXPECT_TRUE(erasing->isTarget());
    EXPECT_EQ(erasing->paintOrErase().currentIndex(), 1);
}

TEST_F(BrushPaintingTest, ScreenshotOfAPaintedStrokeWithTheRing)
{
    paintInto({MaskComponent(MaskKind::brush)}, 0);
    stroke({0.2, 0.3}, {0.7, 0.6});
    settle();
    // A second stroke in progress: the live stroke under the ring.
    const QRectF image = editLayer().imageRect();
    // The mapping of stroke() is repeated here because that helper releases the button, and this
    // picture needs the button still down.
    const auto at = [&](double x, double y) {
        return QPoint(int(image.left() + x * image.width()), int(image.top() + y * image.height()));
    };
    QTest::mousePress(&brushLayer(), Qt::LeftButton, {}, at(0.3, 0.8));
    // After 20 steps the pointer is at 0.3 + 0.4 = 0.7 and 0.8 - 0.3 = 0.5, the point where the
    // button is released below.
    for (int step = 1; step <= 20; ++step)
        QTest::mouseMove(&brushLayer(), at(0.3 + 0.02 * step, 0.8 - 0.015 * step));
    QCoreApplication::processEvents();
    EXPECT_FALSE(brushLayer().ringCircles().empty());
    EXPECT_GT(brushLayer().capture().points().size(), 5u);
    const test::ScreenshotFile picture("mask-brush.png");
    // Grabbed before the release, while the live stroke and the ring are both on screen.
    EXPECT_TRUE(window.grab().save(picture.path()));
    QTest::mouseRelease(&brushLayer(), Qt::LeftButton, {}, at(0.7, 0.5));
    // The second stroke is stored only on release; together with the finished first one that makes
    // two.
    EXPECT_EQ(components()[0].brushStrokes.size(), 2u);
}

}  // namespace
}  // namespace quessel
