// A colour range end to end in the real main window over the model (fake services) on a
// synthetic colour negative: added from the masking panel, sampled by a click and a dragged box
// on the image, its two rows in the panel and its two markers on the image, removing a row,
// Clear Samples and its undo, the crosshair over the image, and the sentence of a black-and-white
// frame. A picture with a point and a box is saved as screenshots/range-sampling.png.

#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <opencv2/core.hpp>

#include "Brisane/analysis/RangeMaskPatchMeasurement.h"
#include "Brisane/analysis/RangeMaskRegionMeasurement.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/PreviewView.h"
#include "app/canvas/RangeSamplingSurface.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/inspector/InspectorView.h"
#include "app/masking/MaskEditLayer.h"
#include "app/masking/MaskingSection.h"
#include "app/masking/RangeEditors.h"
#include "app/masking/RangeSampleRows.h"
#include "app/masking/RangeSamplingLayer.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/RangeMaskSampling.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "shell/ShellTestBench.h"
#include "support/ScreenshotFile.h"
#include "support/workspace/RenderSettling.h"

namespace quessel {
namespace {


// cv::Mat takes rows before columns, so this is 300 wide and 150 high, in one flat colour. The
// measurements that the tests read come from the values set on the engine in the fixture.
brisane::Image samplingScanImage()
{
    return brisane::makeImage(cv::Mat(150, 300, CV_8UC4, cv::Scalar(90, 110, 140, 255)), brisane::ColorSpace::sRGB());
}

// The a and b parts are fixed, so samples differ by lightness alone.
brisane::MaskColorSample colour(double lightness)
{
    brisane::MaskColorSample sample;
    sample.lightness = lightness;
    sample.a = 12;
    sample.b = -20;
    return sample;
}

// Each test starts with a shown window, one selected colour negative and canned measurements in
// the engine. Tests then drive the widgets, call settle() and read the result from the panel and
// from the layer's scene.
class RangeSamplingWindowTest : public ::testing::Test {
protected:
    RangeSamplingWindowTest()
    {
        window.resize(1400, 1000);
        // isVisible() is true in Qt only when all parents are shown as well, so the visibility
        // checks need the window on screen.
        window.show();
        // The image is registered under the path before the frame that names that path is added.
        bench.workspace.imageLoader->setImage("/scans/a.tif", samplingScanImage());
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::colorNegative; });
        model().selectFrames({frame});
        settle();
        // The patch answers a click and the region a dragged box. Their tolerances differ, 14 and
        // 22, and the region holds three colours, so the row texts show which measurement each row
        // came from.
        brisane::RangeMaskPatchMeasurement patch;
        patch.linearLuminance = 0.2;
        patch.sample = colour(45);
        patch.suggestedColorTolerance = 14;
        bench.workspace.engine->setRangeMaskPatch(patch);
        brisane::RangeMaskRegionMeasurement region;
        region.luminanceLower = 0.1;
        region.luminanceUpper = 0.4;
        region.colorSamples = {colour(40), colour(60), colour(70)};
        region.suggestedColorTolerance = 22;
        bench.workspace.engine->setRangeMaskRegion(region);
    }
    // This body runs before the members are destroyed, so the tool is left and pending work is
    // finished while the window and the model still exist.
    ~RangeSamplingWindowTest() override
    {
        model().exitMaskTool();
        settle();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Waits for the renders and also until no range sample is being measured, since a sample
    // changes the recipe only once it is done. The two event passes then let the widgets catch up,
    // including events queued during the first pass.
    void settle()
    {
        test::settleRenders(bench.workspace.scheduler, model(), [&] { return !isRangeMaskSampling(model()); });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Looked up again on each call. A missing layer throws, which ends the test with a message
    // instead of a null access.
    MaskEditLayer& layer()
    {
        for (CanvasToolLayer* each : window.previewView().toolLayers())
            if (auto* found = qobject_cast<MaskEditLayer*>(each))
                return *found;
        throw std::logic_error("no mask edit layer");
    }
    MaskingSection& section()
    {
        MaskingSection* found = window.findChild<InspectorView*>()->maskingSection();
        if (!found)
            throw std::logic_error("no masking panel");
        return *found;
    }
    // Null when no such editor is in the window, so tests assert on it before use; titles() reads
    // it unchecked. Call it again after each change rather than keeping the pointer.
    ColorRangeEditor* editor() { return window.findChild<ColorRangeEditor*>(); }
    // Needs an active job. at() throws when there is no layer or component yet, so call this only
    // after a sample has created them.
    const brisane::MaskComponent& component() { return model().activeJob()->recipe.maskLayers.at(0).components.at(0); }
    QStringList titles()
    {
        QStringList shown;
        for (RangeSampleRow* row : editor()->contributionRows())
            shown << row->title().text();
        return shown;
    }
    void addColorRange()
    {
        // The mask tool comes first and is settled, because section() throws until the inspector
        // has its masking panel. The menu entry is found by object name, not by its visible text.
        model().setActiveTool(WorkspaceModel::Tool::mask);
        settle();
        QMenu& menu = section().rebuildAddMenu();
        QAction* add = menu.findChild<QAction*>("addMaskLayer-colorRange");
        if (!add)
            throw std::logic_error("no Color Range entry");
        add->trigger();
        settle();
    }
    // A click, then a box dragged from one quarter of the image to its middle.
    void clickAndDrag()
    {
        RangeSamplingSurface& surface = layer().rangeSamplingSurface();
        const QPoint click(surface.width() / 5, surface.height() / 5);
        QTest::mouseClick(&surface, Qt::LeftButton, {}, click);
        // The click's sample has to be finished before the drag begins; the order of the two
        // decides the numbers in the row titles.
        settle();
        // The box runs from the centre of the surface to three quarters of its width and height,
        // clear of the click at one fifth.
        const QPoint from(surface.width() / 2, surface.height() / 2);
        const QPoint to(surface.width() * 3 / 4, surface.height() * 3 / 4);
        QTest::mousePress(&surface, Qt::LeftButton, {}, from);
        // A short move before the long one, so the surface sees a drag in progress and not a
        // single jump to the end.
        QTest::mouseMove(&surface, from + QPoint(10, 10));
        QTest::mouseMove(&surface, to);
        QTest::mouseRelease(&surface, Qt::LeftButton, {}, to);
        settle();
    }

    // Declared before the window, which takes the bench's model and settings: members are built in
    // this order and destroyed in reverse, so the bench outlives the window.
    test::ShellTestBench bench;
    WorkspaceView window{bench.model(), bench.settings};
    brisane::Uuid frame;
};

TEST_F(RangeSamplingWindowTest, AClickAndABoxBecomeTwoRowsAndTwoMarkersThatRemoveClearAndUndoTogether)
{
    addColorRange();
    ASSERT_TRUE(model().rangeMaskSessionActive());
    EXPECT_TRUE(layer().rangeSamplingLayer().isVisible());
    EXPECT_TRUE(layer().rangeSamplingLayer().scene().boxes.empty()) << "no markers while the session creates its component";
    clickAndDrag();
    ASSERT_EQ(model().activeJob()->recipe.maskLayers.size(), 1u);
    // A component without the optional list counts as zero contributions, so the assertion fails
    // cleanly instead of reading an empty optional.
    ASSERT_EQ(component().colorRangeContributions.value_or(std::vector<brisane::MaskColorRangeContribution>{}).size(), 2u);

    ASSERT_NE(editor(), nullptr) << "the sampled component's entry is open";
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_EQ(titles(), QStringList({"Point 1", "Rectangle 2"}));
    // One colour and 14 come from the fixture's patch; the next row's three colours and 22 come
    // from its region.
    EXPECT_EQ(editor()->contributionRows()[0]->detail().text(), QString::fromUtf8("1 color \u00b7 base \u0394E 14"));
    EXPECT_EQ(editor()->contributionRows()[1]->detail().text(), QString::fromUtf8("3 colors \u00b7 base \u0394E 22"));
    EXPECT_EQ(editor()->countHeader().countText().text(), "2 samples");
    EXPECT_EQ(editor()->pickButton().text(), QString::fromUtf8("Adding Color Samples\u2026"));
    const RangeSamplingScene& scene = layer().rangeSamplingLayer().scene();
    EXPECT_EQ(scene.points.size(), 1u);
    EXPECT_EQ(scene.boxes.size(), 1u);
    EXPECT_FALSE(scene.sampleSquare) << "with markers the last sample's square goes";

    QTest::mouseClick(&editor()->contributionRows()[0]->removeButton(), Qt::LeftButton);
    settle();
    // The number is the row's present position while the word follows the kind of sample, so
    // "Rectangle 2" turns into "Rectangle 1" once the point is gone.
    EXPECT_EQ(titles(), QStringList({"Rectangle 1"})) << "the other row is renumbered";
    EXPECT_TRUE(layer().rangeSamplingLayer().scene().points.empty());

    QTest::mouseClick(&editor()->countHeader().clearButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_TRUE(editor()->emptyNote().isVisible());
    EXPECT_TRUE(layer().rangeSamplingLayer().scene().boxes.empty());
    // false asks for undo. Only the clearing is taken back; the point removed before it stays
    // away.
    model().undoOrRedo(false);
    settle();
    EXPECT_EQ(titles(), QStringList({"Rectangle 1"})) << "one undo brings the samples back";
    EXPECT_EQ(layer().rangeSamplingLayer().scene().boxes.size(), 1u);

    // The mask component is kept, so the editor still exists, but it now shows the sentence in
    // place of the pick button, the rows and the Feather slider.
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::blackAndWhite; });
    settle();
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->filmTypeSentence().isVisible());
    EXPECT_FALSE(editor()->pickButton().isVisible());
    EXPECT_TRUE(editor()->contributionRows().empty());
    EXPECT_EQ(editor()->slider("Feather"), nullptr);
}

TEST_F(RangeSamplingWindowTest, TheCrosshairIsPushedOnceOverTheImageAndPoppedOnLeavingAndWhenTheSessionEnds)
{
    addColorRange();
    RangeSamplingLayer& sampling = layer().rangeSamplingLayer();
    // Enter and leave are sent straight to the surface, so the outcome doesn't hang on where the
    // real pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&sampling.surface(), &enter);
    EXPECT_TRUE(sampling.cursorPushed());
    // This tells only whether an override cursor exists, not how many are stacked. The proof that
    // the second enter pushed nothing is below, where a single leave clears the cursor entirely.
    const int stacked = QGuiApplication::overrideCursor() ? 1 : 0;
    QCoreApplication::sendEvent(&sampling.surface(), &enter);
    EXPECT_EQ(QGuiApplication::overrideCursor() ? 1 : 0, stacked);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&sampling.surface(), &leave);
    EXPECT_FALSE(sampling.cursorPushed());
    // Qt stacks override cursors and each restore removes one, so a second push would leave a
    // cross cursor here.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QCoreApplication::sendEvent(&sampling.surface(), &enter);
    ASSERT_TRUE(sampling.cursorPushed());
    const QPoint pressed(sampling.width() / 3, sampling.height() / 3);
    QTest::mousePress(&sampling.surface(), Qt::LeftButton, {}, pressed);
    ASSERT_TRUE(sampling.dragPoint().has_value());
    // The press position is expected in the scene as it is, without a detour through source
    // coordinates.
    EXPECT_EQ(sampling.scene().sampleSquare, (brisane::Point{double(pressed.x()), double(pressed.y())}))
        << "the square follows the pressed point";
    // The button is still down and no leave event has been sent, so the layer itself has to
    // restore the cursor and drop the pressed point when the session ends.
    model().endRangeMaskSession();
    settle();
    EXPECT_FALSE(sampling.isVisible());
    EXPECT_FALSE(sampling.cursorPushed()) << "ending the session over the image restores the cursor";
    EXPECT_FALSE(sampling.dragPoint().has_value()) << "the pressed point is forgotten with the layer";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(RangeSamplingWindowTest, ScreenshotOfAColourRangeWithAPointAndABox)
{
    addColorRange();
    clickAndDrag();
    QCoreApplication::processEvents();
    const test::ScreenshotFile picture("range-sampling.png");
    // grab() paints the widget tree into a pixmap, and save() returns false when the picture can't
    // be written, which fails the test.
    EXPECT_TRUE(window.grab().save(picture.path()));
}

}  // namespace
}  // namespace quessel
