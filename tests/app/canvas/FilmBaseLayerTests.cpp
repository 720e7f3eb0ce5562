// The film-base tool on the canvas over the model: the drag's geometry (clamped into the image,
// normalised, turned back to the source for every quarter turn with and without mirroring), the
// layer's presence, the current sample box (none for a saved base), the drag handed to the
// model, the crosshair pushed once and popped once on every way out; and the hint bar's rows.

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/CanvasHintBar.h"
#include "app/canvas/HintLabel.h"
#include "app/canvas/CanvasToolLayer.h"
#include "app/canvas/FilmBaseDragGeometry.h"
#include "app/canvas/FilmBaseLayer.h"
#include "app/canvas/PreviewView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;
using Recipe = brisane::NegativeConversionRecipe;

void expectBaseRectNear(const brisane::Rect& actual, const brisane::Rect& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// The image covers x from 100 to 500 and y from 50 to 250, which are the limits the clamped points
// stop at.
TEST(FilmBaseDragGeometry, PointsAreClampedIntoTheImageAndTheBoxNormalisedToIt)
{
    const brisane::Rect image{100, 50, 400, 200};
    EXPECT_EQ(clampedIntoImage({20, 10}, image), (brisane::Point{100, 50}));
    EXPECT_EQ(clampedIntoImage({700, 400}, image), (brisane::Point{500, 250}));
    EXPECT_EQ(clampedIntoImage({300, 100}, image), (brisane::Point{300, 100}));

    // Dragged up and to the left: the box still starts at its top-left corner.
    expectBaseRectNear(*normalizedDragBox({300, 150}, {100, 50}, image), {0, 0, 0.5, 0.5});
    // Two equal points give a box of no size, not an empty result. Its place is (200 - 100) / 400
    // and (100 - 50) / 200, both 0.25.
    expectBaseRectNear(*normalizedDragBox({200, 100}, {200, 100}, image), {0.25, 0.25, 0, 0});
    // An image without width leaves nothing to divide by, so there is no box at all.
    EXPECT_FALSE(normalizedDragBox({0, 0}, {1, 1}, brisane::Rect{10, 10, 0, 20}));
}

// Runs both directions of the mapping for each orientation: from the displayed box to the source,
// and from the source back to the canvas.
TEST(FilmBaseDragGeometry, ABoxAtTheDisplayedTopLeftReachesTheModelInSourceOrientation)
{
    const brisane::Rect topLeft{0, 0, 0.2, 0.1};
    // The quarter turn is undone first and the mirroring second. At 90 degrees the box {0, 0, 0.2,
    // 0.1} becomes {0.9, 0, 0.1, 0.2}, its sides swapped; mirroring then moves x to 1 - 0.9 - 0.1
    // = 0. Undoing them in the other order would give other boxes. -90 must equal 270.
    struct Case {
        std::int64_t degrees;
        bool mirrored;
        brisane::Rect source;
    } const cases[] = {
        {0, false, {0, 0, 0.2, 0.1}},       {90, false, {0.9, 0, 0.1, 0.2}},   {180, false, {0.8, 0.9, 0.2, 0.1}},
        {270, false, {0, 0.8, 0.1, 0.2}},   {-90, false, {0, 0.8, 0.1, 0.2}},  {0, true, {0.8, 0, 0.2, 0.1}},
        {90, true, {0, 0, 0.1, 0.2}},       {180, true, {0, 0.9, 0.2, 0.1}},   {270, true, {0.9, 0.8, 0.1, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + (c.mirrored ? " mirrored" : ""));
        expectBaseRectNear(filmBaseSourceBox(topLeft, c.degrees, c.mirrored), c.source);
        // The stored sample is drawn where it was dragged.
        expectBaseRectNear(sampleBoxOnCanvas(c.source, c.degrees, c.mirrored, {10, 20, 100, 50}), {10, 20, 20, 5});
    }
}

// A square picture keeps its proportions under a quarter turn, so the fitted image does not change
// shape when a test rotates the frame.
brisane::Image squareImage()
{
    return brisane::makeImage(cv::Mat(300, 300, CV_8UC4, cv::Scalar(90, 60, 30, 255)), brisane::ColorSpace::sRGB());
}

// Like the crop fixture, this one starts with a single active frame, a picture and no tool. The
// bench is declared before the view that uses its model, and so outlives it.
class FilmBaseLayerTest : public ::testing::Test {
protected:
    FilmBaseLayerTest()
    {
        view.resize(1000, 700);
        view.show();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        model().modifySourcePreviews([&](auto& images) { images[frame] = squareImage(); });
        // The preview is also recorded under the path the frame was added with, so that picture
        // and source file agree.
        model().modifySourcePreviewURLs([&](auto& urls) { urls[frame] = "/scans/a.tif"; });
    }
    // Ending the tool here also takes away a crosshair that a failed test left pushed. Override
    // cursors belong to the whole application and would otherwise reach the next test.
    ~FilmBaseLayerTest() override { model().setActiveTool(std::nullopt); }

    WorkspaceModel& model() { return bench.model(); }
    FilmBaseLayer& layer()
    {
        for (CanvasToolLayer* each : view.toolLayers())
            if (auto* found = qobject_cast<FilmBaseLayer*>(each))
                return *found;
        throw std::logic_error("no film-base layer");
    }
    void editRecipe(const std::function<void(Recipe&)>& change)
    {
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs[at].recipe); });
    }
    // The result is rounded to a whole pixel, which is why boxes measured from such points are
    // compared with a tolerance of 0.01.
    QPoint at(double fx, double fy)
    {
        const QRectF r = layer().imageRect();
        return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height()).toPoint();
    }
    // The rectangles the engine was asked to measure, after the samplings ended.
    std::vector<brisane::CGRectCodable> measured()
    {
        // Sampling is finished by the scheduler, so the engine's list is read after the model
        // reports the end. With no sampling under way the condition holds at once, and a click
        // that measured nothing can be checked the same way.
        EXPECT_TRUE(bench.workspace.scheduler.runUntil([&] { return !model().filmBaseSampling(); }));
        return bench.workspace.engine->sampledRects();
    }

    test::ShellTestBench bench;
    PreviewView view{bench.model(), makeCanvasToolLayers};
    brisane::Uuid frame;
};

TEST_F(FilmBaseLayerTest, TheLayerCoversTheCanvasOnlyWhileTheToolIsActive)
{
    EXPECT_FALSE(layer().isVisible());
    model().setActiveTool(Tool::filmBase);
    EXPECT_TRUE(layer().isVisible());
    EXPECT_EQ(layer().geometry(), view.canvasArea().rect());
    EXPECT_FALSE(layer().imageRect().isEmpty());
    // The layer lies over the fitted view only: 1:1 shows the 1:1 view without it.
    model().setZoomMode(WorkspaceModel::ZoomMode::actual);
    EXPECT_TRUE(view.actualSizeView());
    EXPECT_FALSE(layer().isVisible());
    model().setZoomMode(WorkspaceModel::ZoomMode::fit);
    EXPECT_TRUE(layer().isVisible());
    // Changing to another tool has to hide the layer just as ending the tool does.
    model().setActiveTool(Tool::crop);
    EXPECT_FALSE(layer().isVisible());
}

TEST_F(FilmBaseLayerTest, TheCurrentSampleShowsUnlessTheFrameTookASavedBase)
{
    model().setActiveTool(Tool::filmBase);
    EXPECT_FALSE(layer().sampleBox());
    // The first four numbers are the sampled rectangle in fractions of the picture: x 0.5, y 0.25,
    // width 0.25, height 0.5. With no rotation or mirroring they map straight onto the image on
    // the canvas.
    editRecipe([](Recipe& r) { r.filmBaseSample = brisane::FilmBaseSample{{0.5, 0.25, 0.25, 0.5}, 0.8, 0.5, 0.3, {}}; });
    const QRectF image = layer().imageRect();
    ASSERT_TRUE(layer().sampleBox());
    EXPECT_NEAR(layer().sampleBox()->left(), image.left() + 0.5 * image.width(), 1e-9);
    EXPECT_NEAR(layer().sampleBox()->height(), 0.5 * image.height(), 1e-9);
    QTest::qWait(1);
    // Grabbing the layer makes it paint, so the code that draws the sample box runs as well.
    EXPECT_FALSE(layer().grab().isNull());

    // The sample stays in the recipe. The mark for the saved base is enough to hide the box, since
    // the frame's base no longer comes from that patch.
    model().modifyAppliedFilmBaseByJobID([&](auto& marks) {
        marks[frame] = WorkspaceModel::AppliedFilmBaseMark{brisane::Uuid::random(), "Portra"};
    });
    EXPECT_FALSE(layer().sampleBox());
}

TEST_F(FilmBaseLayerTest, ADragStartedOutsideTheImageIsClampedAndMeasuredInSourceOrientation)
{
    // The rotation is what separates the displayed box from the source box; at 0 degrees the two
    // would be equal and the test could not tell them apart.
    editRecipe([](Recipe& r) {
        r.rotationDegrees = 90;
        r.mirrored = false;
    });
    model().setActiveTool(Tool::filmBase);
    const QRectF image = layer().imageRect();
    // The press lies 30 pixels outside the image on both axes, yet it still begins a drag, and its
    // start is held at the image's corner.
    QTest::mousePress(&layer(), Qt::LeftButton, {}, (image.topLeft() - QPointF(30, 30)).toPoint());
    QTest::mouseMove(&layer(), at(0.2, 0.1));
    ASSERT_TRUE(layer().dragBox());
    EXPECT_EQ(layer().dragBox()->topLeft(), image.topLeft());
    QTest::mouseRelease(&layer(), Qt::LeftButton, {}, at(0.2, 0.1));
    EXPECT_FALSE(layer().dragBox());

    const std::vector<brisane::CGRectCodable> rects = measured();
    // A single request for the whole drag: neither the press nor the move asks for a measurement
    // of its own.
    ASSERT_EQ(rects.size(), 1u);
    // The displayed box is about {0, 0, 0.2, 0.1}. Turned back by 90 degrees, x becomes 1 - 0 -
    // 0.1 = 0.9 and the width and height change places.
    EXPECT_NEAR(rects[0].x, 0.9, 0.01);
    EXPECT_NEAR(rects[0].y, 0, 0.01);
    EXPECT_NEAR(rects[0].width, 0.1, 0.01);
    EXPECT_NEAR(rects[0].height, 0.2, 0.01);
}

TEST_F(FilmBaseLayerTest, AClickWithoutMovementMeasuresNothing)
{
    model().setActiveTool(Tool::filmBase);
    // Press and release fall on the same point, so the box has no size. It is refused with a
    // message and the engine is not asked.
    QTest::mouseClick(&layer(), Qt::LeftButton, {}, at(0.5, 0.5));
    EXPECT_TRUE(measured().empty());
    EXPECT_EQ(model().filmBaseSampleMessage(), "Drag over a larger patch of clear, unexposed film.");
    EXPECT_FALSE(layer().sampleBox());
}

TEST_F(FilmBaseLayerTest, TheCrosshairIsPushedOnceAndPoppedOnEveryWayOut)
{
    model().setActiveTool(Tool::filmBase);
    // Opening the tool is not enough to change the cursor; the pointer has to move over the image
    // first.
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    QTest::mouseMove(&layer(), at(0.5, 0.5));
    // A second move over the image must not push again. Qt keeps override cursors on a stack, so a
    // second push would survive the single pop below and leave a crosshair outside the image.
    QTest::mouseMove(&layer(), at(0.6, 0.5));
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    EXPECT_TRUE(layer().cursorPushed());

    QTest::mouseMove(&layer(), (layer().imageRect().topLeft() - QPointF(10, 10)).toPoint());  // off the image
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    QTest::mouseMove(&layer(), at(0.5, 0.5));
    EXPECT_TRUE(QGuiApplication::overrideCursor());

    model().setActiveTool(std::nullopt);  // the tool ends with the crosshair pushed
    // Both sides are checked: the layer's own note of the push, and the application's stack, which
    // must be empty again.
    EXPECT_FALSE(layer().cursorPushed());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(FilmBaseLayerTest, TheHintBarFollowsTheToolAndTheMeasurement)
{
    const CanvasHintBar& bar = view.hintBar();
    EXPECT_FALSE(bar.isVisible());

    view.setTextScale(1.5);
    model().setActiveTool(Tool::filmBase);
    EXPECT_TRUE(bar.isVisible());
    // The minimum height grows with the text: 28 × 1.5 = 42.
    EXPECT_GE(bar.minimumHeight(), 42);  // 28·s
    // The row "measuring" carries an old error on purpose: while sampling runs, neither its text
    // nor its caution tone may show. The error flag turns the tone to caution in the "refused"
    // row, where no sampling hides it.
    struct Case {
        const char* name;
        bool sampling;
        std::optional<std::string> message;
        bool isError;
        std::string shown;
        CanvasHint::Tone tone;
    } const cases[] = {
        {"waiting for a drag", false, std::nullopt, false, "Drag over a clean, even patch of clear unexposed film",
         CanvasHint::Tone::hint},
        {"measuring", true, "an older error", true, "Measuring film base…", CanvasHint::Tone::hint},
        {"refused", false, "That patch looks like picture content rather than clear film.", true,
         "That patch looks like picture content rather than clear film.", CanvasHint::Tone::caution},
        {"accepted", false, "Manual film base accepted.", false, "Manual film base accepted.", CanvasHint::Tone::hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The three values are set one after another, and the bar is read after the last of them,
        // when the state of the row is complete.
        model().setFilmBaseSampling(c.sampling);
        model().setFilmBaseSampleMessage(c.message);
        model().setFilmBaseSampleMessageIsError(c.isError);
        const std::vector<QLabel*> labels = bar.labels();
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->text().toStdString(), c.shown);
        // The tone is stored on the label as a plain integer property, so the enum value is cast
        // before the two are compared.
        EXPECT_EQ(labels[0]->property("hintTone").toInt(), static_cast<int>(c.tone));
    }
    model().setActiveTool(Tool::brush);  // a tool with nothing to say: an empty band
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.labels().empty());
    model().setActiveTool(std::nullopt);
    EXPECT_FALSE(bar.isVisible());
}

// A refusal longer than the canvas is wide, at the largest text size: the line ends in an
// ellipsis inside the bar and the whole sentence is the tooltip; with room it shows whole.
TEST_F(FilmBaseLayerTest, ARefusalTooLongForTheCanvasEndsInAnEllipsisWithTheWholeSentenceAsTooltip)
{
    const QString refusal = QStringLiteral(
        "That patch varies too much to be film base. Choose a clean, even area without picture detail, dust, or a "
        "frame edge.");
    view.setTextScale(1.75);
    model().setActiveTool(Tool::filmBase);
    model().setFilmBaseSampleMessage(refusal.toStdString());
    model().setFilmBaseSampleMessageIsError(true);
    const CanvasHintBar& bar = view.hintBar();
    struct Case {
        // The same sentence is tried in a canvas too narrow for it and in one with room to spare,
        // which also shows that the label recovers after being shortened.
        int width;
        bool whole;
    } const cases[] = {{500, false}, {2400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        view.resize(c.width, 700);
        // Lets the pending layout work run, so that the label has its new width before its text is
        // read.
        QCoreApplication::processEvents();
        ASSERT_EQ(bar.labels().size(), 1u);
        auto* label = qobject_cast<HintLabel*>(bar.labels()[0]);
        ASSERT_NE(label, nullptr);
        // text() keeps the full sentence at both widths; the shortening shows in shownText()
        // alone.
        EXPECT_EQ(label->text(), refusal);
        EXPECT_LE(bar.width(), view.width()) << "the bar stays inside the canvas";
        // QRect::right() is left + width - 1 on both sides of the comparison, so the difference is
        // the true margin of 12.
        EXPECT_LE(label->geometry().right(), bar.rect().right() - 12);
        if (c.whole) {
            EXPECT_EQ(label->shownText(), refusal);
            EXPECT_TRUE(label->toolTip().isEmpty());
        } else {
            EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026))) << label->shownText().toStdString();
            // With the ellipsis taken off, what remains must be the beginning of the sentence, so
            // the text is cut at its end and not in the middle.
            EXPECT_TRUE(refusal.startsWith(label->shownText().chopped(1)));
            EXPECT_EQ(label->toolTip(), refusal);
        }
    }
}

}  // namespace
}  // namespace quessel
