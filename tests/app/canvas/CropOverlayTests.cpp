// The crop overlay on the canvas over the model (its engine and files faked): present only with
// the crop tool and a picture, its inputs read from the model (frame, clamped angle, the chosen
// ratio and the Original rule), the drags committed on the press and every move and never at the
// release, the angle readout only while turning, the cursors of each zone, and nothing left
// behind when the pointer leaves or the tool ends.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>
#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/CropOverlay.h"
#include "app/canvas/FittedCanvas.h"
#include "app/canvas/PreviewView.h"
#include "app/canvas/RotationCursor.h"
#include "app/viewkit/ControlFonts.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;
using Recipe = brisane::NegativeConversionRecipe;

// cv::Mat takes rows before columns, so this picture is 300 pixels wide and 200 high. The ratio
// tests below work out their 3 : 2 and 2 : 3 results from these numbers, so a change of size here
// changes what they must expect.
brisane::Image landscapeImage()
{
    return brisane::makeImage(cv::Mat(200, 300, CV_8UC4, cv::Scalar(90, 60, 30, 255)), brisane::ColorSpace::sRGB());
}

// Compares field by field with a tolerance, because a crop that went through a division and a
// multiplication may differ in its last bits. EXPECT rather than ASSERT lets one failure report
// every side that is off.
void expectRectNear(const brisane::Rect& actual, const brisane::Rect& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// Each test gets a fresh model with one selected, active frame that already has a picture, and a
// shown view over it. The tool is left closed, so that a test can first put a crop in place and
// then call openTool().
class CropOverlayTest : public ::testing::Test {
protected:
    CropOverlayTest()
    {
        view.resize(1000, 700);
        // Qt reports a child widget as visible only when its ancestors are shown too, so without
        // this the isVisible() checks on the overlay could not succeed.
        view.show();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        model().modifySourcePreviews([&](auto& images) { images[frame] = landscapeImage(); });
        bench.workspace.scheduler.runUntilIdle();
    }
    // The body of a destructor runs before the members are destroyed, so the tool ends while the
    // view and the model are both still alive.
    ~CropOverlayTest() override { model().setActiveTool(std::nullopt); }

    WorkspaceModel& model() { return bench.model(); }
    const Recipe& recipe() { return model().job(frame)->recipe; }
    // Looks the overlay up among the view's tool layers on each call instead of keeping a pointer.
    // It throws when there is none, because a function that returns a reference has no empty
    // result and cannot use ASSERT.
    CropOverlay& overlay()
    {
        for (CanvasToolLayer* each : view.toolLayers())
            if (auto* found = qobject_cast<CropOverlay*>(each))
                return *found;
        throw std::logic_error("no crop overlay");
    }
    // An ASSERT inside a helper returns from the helper alone. If the overlay does not appear, the
    // failure is recorded but the calling test runs on.
    void openTool()
    {
        model().setActiveTool(Tool::crop);
        bench.workspace.scheduler.runUntilIdle();
        ASSERT_TRUE(overlay().isVisible());
    }
    // Writes straight into the frame's recipe, past the crop tool. That lets a test store values
    // which the overlay must limit when it reads them, such as an angle of 60 degrees. The frame
    // must exist, since the index is dereferenced unchecked.
    void editRecipe(const std::function<void(Recipe&)>& change)
    {
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs[at].recipe); });
    }
    // The rectangle is in fractions of the picture, from 0 to 1, not in pixels.
    void setCrop(const brisane::Rect& crop)
    {
        editRecipe([&](Recipe& r) { r.cropRect = brisane::CGRectCodable(crop); });
    }
    // A point at (fx, fy) of the crop frame F, rounded to the pixel QTest sends.
    QPoint onFrame(double fx, double fy)
    {
        // The frame is read at the time of the call, so the same fractions give another point once
        // a drag has changed the crop. Tests that need a point of the earlier frame work it out
        // beforehand.
        const brisane::Rect f = overlay().frameRect();
        return QPointF(f.x + fx * f.width, f.y + fy * f.height).toPoint();
    }
    // A recipe without a crop reads as the whole picture here. A test that must tell "no crop"
    // from "a full crop" has to look at recipe().cropRect itself.
    brisane::Rect storedCrop() { return recipe().cropRect ? recipe().cropRect->rect() : brisane::Rect{0, 0, 1, 1}; }
    // The crop frame's width ÷ height in pixels of the straightened picture.
    double framePixelRatio()
    {
        // The frame is held in fractions, so its sides must be scaled by the box before they are
        // compared. In a box of 300 × 200 the full frame gives 300 / 200 = 1.5, although its
        // fractions are 1 and 1.
        const WorkspaceModel::DisplayGeometry geometry = *model().cropToolGeometry();
        return geometry.boxWidth * geometry.frame.width / (geometry.boxHeight * geometry.frame.height);
    }

    // Members are built in this order and destroyed in reverse. The view takes the bench's model,
    // so the bench must be declared first to outlive it.
    test::ShellTestBench bench;
    PreviewView view{bench.model(), makeCanvasToolLayers};
    brisane::Uuid frame;
};

TEST_F(CropOverlayTest, CoversTheCanvasWithTheCropToolAndReadsTheFrameAndTheClampedAngle)
{
    EXPECT_FALSE(overlay().isVisible());
    openTool();
    EXPECT_EQ(overlay().geometry(), view.canvasArea().rect());
    const QRectF fitted = view.fittedCanvas().imageRect();
    const brisane::Rect r = overlay().inputs().imageRect;
    EXPECT_EQ(QRectF(r.x, r.y, r.width, r.height), fitted);
    // No crop is stored yet, and the overlay reads that as the full unit rectangle.
    EXPECT_EQ(overlay().inputs().frame, (brisane::Rect{0, 0, 1, 1}));
    EXPECT_EQ(overlay().inputs().angleDegrees, 0);
    EXPECT_FALSE(overlay().inputs().aspectRatio);

    setCrop({0.1, 0.2, 0.5, 0.4});
    expectRectNear(overlay().inputs().frame, {0.1, 0.2, 0.5, 0.4});
    // The recipe keeps 60 while the overlay's input stops at 45, so the limit is applied on
    // reading.
    editRecipe([](Recipe& r) { r.straightenDegrees = 60; });
    EXPECT_EQ(overlay().inputs().angleDegrees, 45);

    // The crop tool stays active here, so the picture alone decides whether the overlay is hidden
    // and shown again.
    model().modifySourcePreviews([&](auto& images) { images.erase(frame); });
    EXPECT_FALSE(overlay().isVisible()) << "no picture, no overlay";
    model().modifySourcePreviews([&](auto& images) { images[frame] = landscapeImage(); });
    EXPECT_TRUE(overlay().isVisible());
    model().setActiveTool(Tool::filmBase);
    EXPECT_FALSE(overlay().isVisible());
}

TEST_F(CropOverlayTest, TheRatioFollowsTheChosenAspectAndOriginalTurnsWithTheFrame)
{
    openTool();
    // The ratios are width ÷ height. 9 / 16 = 0.5625 has an exact binary form, as do the others,
    // so the loop can compare with plain equality; an empty optional stands for a free frame.
    const struct {
        CropAspect aspect;
        std::optional<double> ratio;
    } fixed[] = {{CropAspect::free, std::nullopt}, {CropAspect::square, 1.0}, {CropAspect::threeByTwo, 1.5},
                 {CropAspect::nineBySixteen, 0.5625}};
    for (const auto& c : fixed) {
        SCOPED_TRACE(toString(c.aspect));
        model().setCropAspect(c.aspect);
        EXPECT_EQ(overlay().inputs().aspectRatio, c.ratio);
    }
    // A 300 × 200 picture: 3 : 2 for a landscape or square frame, 2 : 3 for a portrait one.
    model().setCropAspect(CropAspect::original);
    // The crop is set after the aspect, because choosing an aspect may refit the frame. The full
    // frame is 300 × 200 pixels, wider than high, so the rule gives 300 / 200.
    setCrop({0, 0, 1, 1});
    EXPECT_DOUBLE_EQ(*overlay().inputs().aspectRatio, 1.5);
    // 0.3 of 300 is 90 pixels against a height of 200, so the frame is portrait and the ratio is
    // turned over to 200 / 300.
    setCrop({0.2, 0, 0.3, 1});  // 90 × 200 pixels
    EXPECT_DOUBLE_EQ(*overlay().inputs().aspectRatio, 2.0 / 3.0);
    setCrop({0, 0, 2.0 / 3.0, 1});  // 200 × 200 pixels: square counts as landscape
    EXPECT_DOUBLE_EQ(*overlay().inputs().aspectRatio, 1.5);
}

TEST_F(CropOverlayTest, ACornerDragCommitsOnThePressAndEveryMoveButNotAtTheRelease)
{
    openTool();
    // Taken before the press, since every commit changes the overlay's frame. No crop is stored
    // yet, so this rectangle is the whole picture on screen, and dividing by its sides turns a
    // pointer position into a stored fraction.
    const brisane::Rect f = overlay().frameRect();
    const QPoint press = onFrame(0, 0) + QPoint(9, 9);  // within reach of the corner
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, press);
    ASSERT_TRUE(overlay().drag());
    EXPECT_EQ(overlay().drag()->kind, CropDrag::Kind::resize);
    // The corner jumps under the pointer at the press.
    EXPECT_NEAR(storedCrop().x, (press.x() - f.x) / f.width, 1e-9);
    EXPECT_NEAR(storedCrop().y, (press.y() - f.y) / f.height, 1e-9);

    // toPoint() rounds to whole pixels, so the checks below derive the expected corner from the
    // rounded point and not from 0.2 and 0.25.
    const QPoint moved = QPointF(f.x + 0.2 * f.width, f.y + 0.25 * f.height).toPoint();
    QTest::mouseMove(&overlay(), moved);
    const brisane::Rect afterMove = storedCrop();
    EXPECT_NEAR(afterMove.x, (moved.x() - f.x) / f.width, 1e-9);
    EXPECT_NEAR(afterMove.y, (moved.y() - f.y) / f.height, 1e-9);
    // The right and bottom edges stay at 1: dragging the top-left corner changes the origin and
    // the size together.
    EXPECT_NEAR(afterMove.maxX(), 1, 1e-9);
    EXPECT_NEAR(afterMove.maxY(), 1, 1e-9);

    // The button is released at the centre, far from the last move. If the release committed its
    // position, the corner would jump to about 0.5 and the comparison below would fail.
    QTest::mouseRelease(&overlay(), Qt::LeftButton, {}, QPointF(f.midX(), f.midY()).toPoint());
    EXPECT_FALSE(overlay().drag());
    EXPECT_EQ(storedCrop(), afterMove) << "the release sends nothing";
    EXPECT_EQ(model().undoStack().size(), 1u) << "quick changes are one undo step";
    model().undoOrRedo(false);
    // Undo goes back to no crop at all rather than to the crop of the press, so the commit on the
    // press belongs to the same step as the move.
    EXPECT_FALSE(recipe().cropRect);
}

TEST_F(CropOverlayTest, ADragInsideSlidesTheFrameAlongTheEdgesKeepingItsSize)
{
    setCrop({0.25, 0.25, 0.5, 0.5});
    openTool();
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, onFrame(0.5, 0.5));
    EXPECT_EQ(overlay().cursor().shape(), Qt::ClosedHandCursor);
    // The pointer asks for more than the picture has room for. With a width of 0.5 the frame stops
    // at x = 0.5, where its right edge reaches 1.
    QTest::mouseMove(&overlay(), QPoint(overlay().width() - 2, overlay().height() / 2));  // far right
    EXPECT_NEAR(storedCrop().maxX(), 1, 1e-9);
    // The tolerance is wider than elsewhere because the press point and half the overlay's height
    // may fall on slightly different pixel rows.
    EXPECT_NEAR(storedCrop().y, 0.25, 0.01) << "slides along the right edge";
    EXPECT_NEAR(storedCrop().width, 0.5, 1e-9);
    // The same drag goes on from the right edge to the opposite corner, which shows that having
    // been held at one edge does not spoil the later positions.
    QTest::mouseMove(&overlay(), QPoint(2, 2));  // beyond the top-left corner
    EXPECT_NEAR(storedCrop().x, 0, 1e-9);
    EXPECT_NEAR(storedCrop().y, 0, 1e-9);
    EXPECT_NEAR(storedCrop().height, 0.5, 1e-9);
    QTest::mouseRelease(&overlay(), Qt::LeftButton, {}, QPoint(2, 2));
}

TEST_F(CropOverlayTest, ADragOutsideTurnsThePictureAndShowsTheAngleOnlyWhileTurning)
{
    openTool();
    const brisane::Rect f = overlay().frameRect();
    // The point is level with the left handle, so its distance from the frame is what makes this a
    // turn and not a resize.
    const QPoint start = QPointF(f.x - 20, f.midY()).toPoint();  // beyond the left handle's reach
    EXPECT_FALSE(overlay().angleReadout());
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, start);
    ASSERT_TRUE(overlay().drag());
    EXPECT_EQ(overlay().drag()->kind, CropDrag::Kind::rotate);
    EXPECT_EQ(overlay().angleReadout(), "0.0°");
    // Rotation cursors are drawn from pixmaps, so their shape() cannot tell them apart; the cache
    // key identifies the pixmap itself.
    EXPECT_EQ(overlay().cursor().pixmap().cacheKey(), rotationCursor(2).pixmap().cacheKey()) << "left of the frame";

    // Upwards on the left side is clockwise on screen: the angle goes down by the swept angle.
    const QPoint up = start - QPoint(0, 60);
    // Bearings seen from the centre towards the pointer, taken from the right so none wraps.
    const double swept = std::atan2(f.midY() - up.y(), f.midX() - up.x())
        - std::atan2(f.midY() - start.y(), f.midX() - start.x());
    QTest::mouseMove(&overlay(), up);
    const double angle = recipe().straightenDegrees;
    // Makes sure that the picture really turned, so the comparison below cannot pass with both
    // sides close to zero.
    EXPECT_LT(angle, -5);
    // The turn is the angle swept around the frame's centre. With the start 400 pixels left of the
    // centre, for example, 60 pixels upwards would sweep atan(60 / 400), about 8.5 degrees, and
    // the recipe would hold -8.5.
    EXPECT_NEAR(angle, -swept * 180 / M_PI, 1e-6);
    EXPECT_EQ(overlay().angleReadout(), QString::number(angle, 'f', 1) + "°") << "the angle the model holds";

    // From the left of the centre to straight above it is about 90 degrees, twice what the limit
    // allows, so the recipe stops at -45.
    QTest::mouseMove(&overlay(), QPoint(static_cast<int>(f.midX()), 2));  // a quarter turn: held at the limit
    EXPECT_EQ(recipe().straightenDegrees, -45);
    EXPECT_EQ(overlay().angleReadout(), "-45.0°");

    QTest::mouseRelease(&overlay(), Qt::LeftButton, {}, QPoint(static_cast<int>(f.midX()), 2));
    EXPECT_FALSE(overlay().angleReadout());
    EXPECT_EQ(recipe().straightenDegrees, -45);
    EXPECT_EQ(overlay().inputs().angleDegrees, -45);
}

// The angle while turning: white on a dark capsule centred on the frame, in the system font (not
// a monospaced face), semibold, 10 points times the text size, its digits of equal width so the
// capsule keeps its width as the angle changes.
TEST_F(CropOverlayTest, TheAngleCapsuleUsesTheSystemFontWithDigitsOfEqualWidth)
{
    openTool();
    const brisane::Rect f = overlay().frameRect();
    const QPoint start = QPointF(f.x - 20, f.midY()).toPoint();
    EXPECT_FALSE(overlay().readoutCapsule()) << "no capsule before a turn";
    // The button stays down through the whole loop below, because the capsule exists only during a
    // turn.
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, start);
    ASSERT_TRUE(overlay().readoutCapsule());

    for (const double scale : {1.15, 1.3, 1.5, 1.75}) {
        SCOPED_TRACE(scale);
        view.setTextScale(scale);
        const QFont font = overlay().readoutFont();
        EXPECT_EQ(QFontInfo(font).family(), QFontInfo(QGuiApplication::font()).family());
        EXPECT_FALSE(QFontInfo(font).fixedPitch());
        EXPECT_EQ(font.weight(), QFont::DemiBold);
        EXPECT_NEAR(logicalSizeOfFont(font, &overlay()), 10 * scale, 0.01);

        // Changes the angle in the recipe while the pointer rests, so the readout must follow the
        // model. The capsule is returned by value and can be compared with later ones.
        const auto capsuleAt = [&](double angle) {
            editRecipe([&](Recipe& r) { r.straightenDegrees = angle; });
            EXPECT_EQ(overlay().angleReadout(), QString::number(angle, 'f', 1) + "°");
            return *overlay().readoutCapsule();
        };
        // The three angles have the same number of characters, with the minus sign and the point
        // in the same places. Only unequal digit widths, such as a narrow 1, could make the
        // capsules differ.
        const QRectF ones = capsuleAt(-11.1);
        EXPECT_EQ(capsuleAt(-18.8).width(), ones.width());
        EXPECT_EQ(capsuleAt(-40.9).width(), ones.width());

        // Drawn: a dark capsule centred on the frame with white text in its middle.
        const QRectF capsule = *overlay().readoutCapsule();
        const brisane::Rect frame = overlay().frameRect();
        EXPECT_NEAR(capsule.center().x(), frame.midX(), 1e-9);
        EXPECT_NEAR(capsule.center().y(), frame.midY(), 1e-9);
        // The grabbed image is measured in device pixels and the capsule in logical ones, so
        // positions are multiplied by the ratio on the way in and divided by it on the way out.
        const QImage drawn = overlay().grab().toImage();
        const double ratio = drawn.devicePixelRatio();
        const auto pixel = [&](double x, double y) { return drawn.pixelColor(QPointF(x * ratio, y * ratio).toPoint()); };
        // Half the height in from the left is past the rounded end, and 2 pixels below the top is
        // above the text, so this point shows the plain background.
        EXPECT_LT(pixel(capsule.left() + capsule.height() / 2, capsule.top() + 2).lightness(), 40) << "the dark capsule";
        // The two limits start crossed over. If no bright pixel is found they stay that way, and
        // the ASSERT after the loop stops the test before they are used.
        int textLeft = drawn.width();
        int textRight = -1;
        for (int x = static_cast<int>(capsule.left() * ratio); x < static_cast<int>(capsule.right() * ratio); ++x)
            for (int y = static_cast<int>(capsule.top() * ratio); y < static_cast<int>(capsule.bottom() * ratio); ++y)
                if (drawn.pixelColor(x, y).lightness() > 200) {
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x);
                }
        ASSERT_GE(textRight, textLeft) << "white text on it";
        // textRight is the last bright column itself, so 1 is added to reach its far edge. Columns
        // 10 to 19 cover 10 to 20, with the middle at 15.
        EXPECT_NEAR((textLeft + textRight + 1) / 2.0 / ratio, capsule.center().x(), 2) << "centred";
        EXPECT_GE(textLeft / ratio, capsule.left() + 8 - 2) << "8 points of padding";
        EXPECT_LE((textRight + 1) / ratio, capsule.right() - 8 + 2);
    }
    QTest::mouseRelease(&overlay(), Qt::LeftButton, {}, start);
    EXPECT_FALSE(overlay().readoutCapsule());
    view.setTextScale(1.15);
}

TEST_F(CropOverlayTest, WithARatioChosenThePressOnAHandleAlreadyReshapesTheFrame)
{
    openTool();
    // The order matters: choosing the square changes the crop, so the wide frame has to be stored
    // afterwards. The other way round the frame would already be square and the press would have
    // nothing to reshape.
    model().setCropAspect(CropAspect::square);  // fits a centred square
    setCrop({0, 0, 1, 1});                      // and the frame is made wide again
    ASSERT_GT(std::abs(framePixelRatio() - 1), 0.4);
    // No move follows the press, so the new shape can come from the press alone.
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, onFrame(1, 1) - QPoint(3, 3));
    EXPECT_NEAR(framePixelRatio(), 1, 1e-6);
    EXPECT_NEAR(storedCrop().x, 0, 1e-9) << "the opposite corner stays";
    EXPECT_NEAR(storedCrop().y, 0, 1e-9);
    QTest::mouseRelease(&overlay(), Qt::LeftButton, {}, onFrame(1, 1));
}

TEST_F(CropOverlayTest, TheCursorShowsWhatADragFromThePointerWouldDo)
{
    openTool();
    // Positions are fractions of the crop frame. Opposite corners share a diagonal cursor, and the
    // inside point is kept away from the centre lines and the edges.
    const struct {
        const char* where;
        double fx;
        double fy;
        Qt::CursorShape shape;
    } zones[] = {
        {"top-left corner", 0, 0, Qt::SizeFDiagCursor},  {"bottom-right corner", 1, 1, Qt::SizeFDiagCursor},
        {"top-right corner", 1, 0, Qt::SizeBDiagCursor}, {"bottom-left corner", 0, 1, Qt::SizeBDiagCursor},
        {"top edge", 0.5, 0, Qt::SizeVerCursor},         {"left edge", 0, 0.5, Qt::SizeHorCursor},
        {"inside", 0.4, 0.4, Qt::OpenHandCursor},
    };
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone.where);
        QTest::mouseMove(&overlay(), onFrame(zone.fx, zone.fy));
        EXPECT_EQ(overlay().cursor().shape(), zone.shape);
    }
    const brisane::Rect f = overlay().frameRect();
    QTest::mouseMove(&overlay(), QPointF(f.midX(), f.y - 20).toPoint());
    // The number of the outside zone is also the number given to rotationCursor(): 0 above the
    // frame here, 2 to its left in the rotation test.
    EXPECT_EQ(overlay().hoverZone(), CropZone::outside(0));
    EXPECT_EQ(overlay().cursor().pixmap().cacheKey(), rotationCursor(0).pixmap().cacheKey());
}

TEST_F(CropOverlayTest, ADragKeepsItsCursorAndTheReleaseTakesTheCursorOfTheZoneUnderIt)
{
    setCrop({0.25, 0.25, 0.5, 0.5});
    openTool();
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, onFrame(0.5, 0.5));
    // Taken before the move, so it is where the corner lay at the press. Moving there from the
    // centre shifts the crop by half its size, from 0.25 to 0 on both axes.
    const QPoint overCorner = onFrame(0, 0);
    QTest::mouseMove(&overlay(), overCorner);
    EXPECT_EQ(overlay().cursor().shape(), Qt::ClosedHandCursor) << "a move over a handle while dragging";
    EXPECT_FALSE(overlay().hoverZone());

    // Released where the frame's bottom-right corner now lies (it moved under the pointer).
    const QPoint release = onFrame(1, 1);
    // The crop now runs from 0 to 0.5, so its bottom-right corner lies about where the press was
    // made. The hover zone is found from the moved frame, not from the frame as it was at the
    // press.
    QTest::mouseRelease(&overlay(), Qt::LeftButton, {}, release);
    EXPECT_EQ(overlay().hoverZone(), CropZone::onHandle(CropHandle::bottomRight));
    EXPECT_EQ(overlay().cursor().shape(), Qt::SizeFDiagCursor);
}

TEST_F(CropOverlayTest, LeavingForgetsTheHoverButNotTheDragAndEndingTheToolLeavesNothingBehind)
{
    openTool();
    QTest::mouseMove(&overlay(), onFrame(0.5, 0.5));
    ASSERT_EQ(overlay().hoverZone(), CropZone::inside());
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, onFrame(0, 0.5));
    // The event is sent by hand, since QTest's mouse functions would not take the pointer out of
    // the overlay while the button is down.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&overlay(), &leave);
    EXPECT_FALSE(overlay().hoverZone());
    EXPECT_EQ(overlay().cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(overlay().drag()) << "the drag goes on";
    // The left edge is still near 0, so this point lies at about 0.3 of the picture and the edge
    // follows it there.
    QTest::mouseMove(&overlay(), onFrame(0.3, 0.5));
    EXPECT_GT(storedCrop().x, 0.2);

    model().setActiveTool(std::nullopt);  // in the middle of the drag
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_FALSE(overlay().drag());
    EXPECT_FALSE(overlay().hoverZone());
    // Qt sets this attribute when a widget is given its own cursor and clears it in unsetCursor().
    // Checking it tells a removed cursor from one merely set back to an arrow.
    EXPECT_FALSE(overlay().testAttribute(Qt::WA_SetCursor));
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    // The overlay is hidden by now, so the button pressed on it is released on the canvas area.
    QTest::mouseRelease(&view.canvasArea(), Qt::LeftButton);
}

TEST_F(CropOverlayTest, ADragEndsWhenAnotherFrameBecomesActive)
{
    const brisane::Uuid other = bench.workspace.addFrame("/scans/b.tif");
    // The second frame needs a picture as well, otherwise the overlay would hide on the switch and
    // the drag would end for that reason instead.
    model().modifySourcePreviews([&](auto& images) { images[other] = landscapeImage(); });
    openTool();
    QTest::mousePress(&overlay(), Qt::LeftButton, {}, onFrame(0.5, 0.5));
    ASSERT_TRUE(overlay().drag());
    model().setSelectedJobIDs({other});
    model().setActiveJobID(other);
    EXPECT_FALSE(overlay().drag());
    // The button is still down from the first press, yet this move must not write a crop into the
    // frame that has become active.
    QTest::mouseMove(&overlay(), onFrame(0.9, 0.9));
    EXPECT_FALSE(model().job(other)->recipe.cropRect) << "the other frame's anchor would not fit this one";
    QTest::mouseRelease(&overlay(), Qt::LeftButton, {}, onFrame(0.9, 0.9));
}

}  // namespace
}  // namespace quessel
