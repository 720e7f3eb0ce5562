// The heal overlay's repair sources over the real model and a fake donor picker: hovering a
// repair reveals its stroke, the handle's tooltip and accessible element, dragging the source
// (open hand, closed hand, one push and one pop) moves the stroke's source, a short drag or a
// press elsewhere does not, a source moved by the model under a drag ends it for the rest of the
// press, a drag paints only the moving outline over the still repairs, a painted stroke is
// revealed when it appears, and a revealed stroke never searched asks for donor proposals.

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/HealLayer.h"
#include "app/canvas/HealOutline.h"
#include "app/canvas/HealStrokeOverlay.h"
#include "app/canvas/PreviewView.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealValueTypes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"
#include "support/workspace/FakeHealDonorPicker.h"
#include "support/workspace/RenderSettling.h"

namespace quessel {
namespace {

using brisane::HealSpot;
using Tool = WorkspaceModel::Tool;

// Spots given this engine have a source to draw and drag; the last test leaves the engine out to
// get repairs that were never searched.
const char* const donorEngine = "heal-donor-level-v1";

// dx and dy lead from the repair to its source in fractions of the image, so a spot at 0.3 with dx
// 0.2 copies from 0.5. Spots sharing a stroke number form one repair.
HealSpot spotAt(double x, double y, std::int64_t stroke, std::optional<std::string> engine, double dx = 0,
                double dy = 0)
{
    HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = 0.03;
    spot.stroke = stroke;
    spot.engine = std::move(engine);
    spot.sourceDX = dx;
    spot.sourceDY = dy;
    return spot;
}

brisane::Image sourceScanImage()
{
    return brisane::makeImage(cv::Mat(150, 300, CV_8UC4, cv::Scalar(90, 60, 30, 255)), brisane::ColorSpace::sRGB());
}

// The pointer's events, sent straight to the overlay (no window-system routing, so nothing of an
// earlier test's pointer state carries over).
void sendMouse(QWidget& widget, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // Moves report no held button, even between a press and its release. The drag tests therefore
    // pass only if the overlay remembers the press itself and does not ask the event for it.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

bool cursorIs(Qt::CursorShape shape)
{
    // overrideCursor() is null when no override is set, so it is tested before its shape is read.
    // The stack belongs to the whole application, and a push left behind would show up in later
    // tests.
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == shape;
}

class HealSourceOverlayTest : public ::testing::Test {
protected:
    HealSourceOverlayTest()
    {
        view.resize(1000, 700);
        view.show();
        bench.workspace.imageLoader->setImage("/scans/a.tif", sourceScanImage());
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().setPreviewMode(WorkspaceModel::PreviewMode::negative);
        model().selectFrames({frame});
        settle();
        // The tool is chosen only after the first renders have settled, so each test starts with
        // the overlay active over a finished preview.
        model().setActiveTool(Tool::brush);
    }
    ~HealSourceOverlayTest() override { model().setActiveTool(std::nullopt); }

    WorkspaceModel& model() { return bench.model(); }
    HealStrokeOverlay& overlay()
    {
        for (CanvasToolLayer* each : view.toolLayers())
            if (auto* found = qobject_cast<HealLayer*>(each))
                return found->activeOverlay();
        throw std::logic_error("no heal layer");
    }
    void setSpots(std::vector<HealSpot> spots)
    {
        // The index is dereferenced unchecked, which holds because the constructor added the frame
        // and no test removes it.
        const std::size_t index = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[index].recipe.spots = std::move(spots); });
    }
    const std::vector<HealSpot>& spots() { return model().job(frame)->recipe.spots; }
    // Runs the main thread until the renders, the strokes handed over and a donor search have ended.
    void settle()
    {
        // Besides pending strokes this waits for the donor request to be gone, as the last test
        // checks what the search brought back.
        test::settleRenders(bench.workspace.scheduler, model(), [&] {
            return model().pendingHealStrokeCount() == 0 && !model().healDonorProposalRequest();
        });
    }
    QPoint inImage(double fx, double fy)
    {
        const QRectF r = overlay().imageRect();
        return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height()).toPoint();
    }
    // A point on the revealed stroke's source ring: the left edge of its first dab's source,
    // clear of the later dabs' sources.
    QPoint onRing()
    {
        // value() and at() throw when no stroke is revealed or the handle has no circle, so a test
        // must hover a repair before it asks for the ring.
        const QRectF circle = overlay().handle().value().circles.at(0);
        return QPointF(circle.left(), circle.center().y()).toPoint();
    }
    std::optional<HealStrokeID> revealed()
    {
        const auto& state = overlay().state().revealed;
        return state ? std::optional(state->id) : std::nullopt;
    }

    std::shared_ptr<test::FakeHealDonorPicker> picker = std::make_shared<test::FakeHealDonorPicker>();
    // The picker is put in place before the bench is built and, as members are destroyed in
    // reverse order, taken out only after view and bench are gone.
    ScopedHealDonorPicker pickerInPlace{picker};
    test::ShellTestBench bench;
    PreviewView view{bench.model(), makeCanvasToolLayers};
    brisane::Uuid frame;
};

TEST_F(HealSourceOverlayTest, HoveringARepairRevealsItsStrokeWithItsSource)
{
    // Two strokes of one dab each, far enough apart that hovering one never touches the other;
    // their sources lie at (0.5, 0.5) and (0.75, 0.35).
    setSpots({spotAt(0.3, 0.5, 1, donorEngine, 0.2, 0), spotAt(0.75, 0.25, 2, donorEngine, 0, 0.1)});
    HealStrokeOverlay& surface = overlay();
    EXPECT_EQ(surface.repairsDrawing().sources.size(), 2u) << "every repair is outlined";
    EXPECT_FALSE(revealed());
    EXPECT_FALSE(surface.handle());

    sendMouse(surface, QEvent::MouseMove, inImage(0.3, 0.5));
    EXPECT_EQ(revealed(), HealStrokeID::stroke(1));
    ASSERT_TRUE(surface.handle());
    EXPECT_TRUE(surface.repairsDrawing().sourceOutline);
    // The accessible element is found by its object name, as a child widget of the overlay that
    // appears together with the handle.
    auto* element = surface.findChild<QWidget*>("healRepairSource");
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->isVisible());
    EXPECT_EQ(element->accessibleName(), "Repair source");

    // The reveal has to survive empty image between the two, or the handle would vanish while the
    // pointer travels from the repair to its source.
    sendMouse(surface, QEvent::MouseMove, inImage(0.1, 0.9));
    EXPECT_EQ(revealed(), HealStrokeID::stroke(1)) << "moving off every repair keeps the reveal";
    sendMouse(surface, QEvent::MouseMove, inImage(0.75, 0.25));
    EXPECT_EQ(revealed(), HealStrokeID::stroke(2));
}

TEST_F(HealSourceOverlayTest, TheHandleHasItsTooltipAndOpenHandOnlyWhileHovered)
{
    setSpots({spotAt(0.3, 0.5, 1, donorEngine, 0.2, 0)});
    HealStrokeOverlay& surface = overlay();
    sendMouse(surface, QEvent::MouseMove, inImage(0.3, 0.5));
    ASSERT_TRUE(surface.handle());
    // The stroke must already be revealed for onRing() to have a circle. Its left edge lies well
    // clear of the repair, so the handle gets the hover.
    sendMouse(surface, QEvent::MouseMove, onRing());
    EXPECT_TRUE(surface.sourceHovered());
    EXPECT_EQ(surface.toolTip(), "Drag to choose where this repair is copied from.");
    EXPECT_FALSE(surface.hoverLocation()) << "the brush ring hides over the handle";
    EXPECT_TRUE(cursorIs(Qt::OpenHandCursor));
    EXPECT_TRUE(surface.repairsDrawing().sourceOutline->emphasis == HealOutline::Emphasis::lifted);

    // Leaving the handle has to undo all of it at once: hover, tooltip and the cursor pushed for
    // the open hand.
    sendMouse(surface, QEvent::MouseMove, inImage(0.1, 0.9));
    EXPECT_FALSE(surface.sourceHovered());
    EXPECT_TRUE(surface.toolTip().isEmpty());
    EXPECT_FALSE(QGuiApplication::overrideCursor()) << "popped once";
}

TEST_F(HealSourceOverlayTest, DraggingTheSourceMovesTheWholeStrokeInOneUndoStep)
{
    // Both spots carry stroke number 1 and the same offset, so the one ring that is dragged has to
    // move two spots.
    setSpots({spotAt(0.3, 0.5, 1, donorEngine, 0.2, 0), spotAt(0.33, 0.5, 1, donorEngine, 0.2, 0)});
    HealStrokeOverlay& surface = overlay();
    sendMouse(surface, QEvent::MouseMove, inImage(0.3, 0.5));
    // The grab point is kept because the ring itself moves during the drag, while every later
    // position is counted from the press.
    const QPoint ring = onRing();
    const std::size_t steps = model().undoStack().size();
    const double width = surface.imageRect().width();

    sendMouse(surface, QEvent::MouseButtonPress, ring);
    ASSERT_TRUE(surface.state().drag);
    EXPECT_TRUE(cursorIs(Qt::ClosedHandCursor));
    sendMouse(surface, QEvent::MouseMove, ring + QPoint(1, 0));  // under 2 points
    sendMouse(surface, QEvent::MouseButtonRelease, ring + QPoint(1, 0));
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    // A press and release within 2 points counts as a click, so it must leave no undo step that
    // would change nothing.
    EXPECT_EQ(model().undoStack().size(), steps) << "a click on the handle moves nothing";

    sendMouse(surface, QEvent::MouseButtonPress, ring);
    sendMouse(surface, QEvent::MouseMove, ring + QPoint(20, 0));
    // The moves give positions, not steps: the drag is now 40 points from the press, and adding 20
    // and 40 up to 60 would fail the check below.
    sendMouse(surface, QEvent::MouseMove, ring + QPoint(40, 0));
    EXPECT_TRUE(surface.strokePoints().empty()) << "a drag of the source paints nothing";
    sendMouse(surface, QEvent::MouseButtonRelease, ring + QPoint(40, 0));
    EXPECT_FALSE(QGuiApplication::overrideCursor()) << "popped once";
    // Two moves and two changed spots still make a single undo step, taken at the release.
    EXPECT_EQ(model().undoStack().size(), steps + 1);
    for (const HealSpot& spot : spots()) {
        // The 40 points become a fraction by dividing by the width on screen. The tolerance is two
        // pixels of the 300-pixel image, since a dropped source is rounded to the preview's
        // pixels.
        EXPECT_NEAR(spot.sourceDX, 0.2 + 40 / width, 2.0 / 300) << "to the pixel of the preview";
        EXPECT_EQ(spot.engine, std::optional<std::string>(donorEngine));
    }

    // A press away from the handle paints.
    sendMouse(surface, QEvent::MouseButtonPress, inImage(0.8, 0.8));
    EXPECT_EQ(surface.strokePoints().size(), 1u);
    sendMouse(surface, QEvent::MouseButtonRelease, inImage(0.8, 0.8));
    // The painted dab is handed over at the release; it is waited for here so that no stroke is
    // pending when the fixture is torn down.
    settle();
}

// The overlay as it paints itself, against the whole drawing painted afresh: alike to rounding.
void expectShowsTheDrawing(HealStrokeOverlay& surface, const char* what)
{
    // Both images use the same premultiplied format, so their channels can be compared directly.
    // Grabbing makes the overlay paint itself through its own paint code, with whatever it keeps
    // between paints.
    const QImage shown = surface.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage fresh(shown.size(), QImage::Format_ARGB32_Premultiplied);
    fresh.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read, so the drawing is complete
        // by then.
        QPainter painter(&fresh);
        paintHealRepairsDrawing(painter, surface.repairsDrawing());
    }
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = fresh.pixel(x, y);
            // A difference of up to 2 per channel passes, as blending a kept picture may round
            // differently from drawing it all at once; anything greater counts as a wrong pixel.
            if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
                || std::abs(qBlue(a) - qBlue(b)) > 2 || std::abs(qAlpha(a) - qAlpha(b)) > 2)
                ++differing;
        }
    EXPECT_EQ(differing, 0) << what;
}

TEST_F(HealSourceOverlayTest, ADragOfTheSourcePaintsOnlyTheMovingOutlineOverTheStillRepairs)
{
    setSpots({spotAt(0.3, 0.5, 1, donorEngine, 0.2, 0), spotAt(0.33, 0.5, 1, donorEngine, 0.2, 0),
              spotAt(0.7, 0.3, 2, donorEngine, 0, 0.2)});
    HealStrokeOverlay& surface = overlay();
    sendMouse(surface, QEvent::MouseMove, inImage(0.3, 0.5));
    const QPoint ring = onRing();
    // The handle is hovered before the counter is read, so the change to the lifted outline is
    // already painted and cannot be counted as part of the drag.
    sendMouse(surface, QEvent::MouseMove, ring);
    expectShowsTheDrawing(surface, "revealed, hovered");
    // The counter is read after a grab, when the repairs have certainly been painted at least
    // once; from here on it has to stand still until the drop.
    const int painted = surface.repairsPaintings();
    const HealOutline before = surface.repairsDrawing().sourceOutline.value();

    sendMouse(surface, QEvent::MouseButtonPress, ring);
    ASSERT_TRUE(surface.state().drag);
    // The steps change direction as well as distance, so an outline left over at an earlier place
    // would show as differing pixels.
    for (const QPoint step : {QPoint(20, 0), QPoint(40, 10), QPoint(60, -10)}) {
        sendMouse(surface, QEvent::MouseMove, ring + step);
        expectShowsTheDrawing(surface, "while dragging");
    }
    EXPECT_NE(surface.repairsDrawing().sourceOutline.value(), before) << "the outline follows the drag";
    // Three moves and three grabs leave the counter alone, so dragging costs the same however many
    // repairs the frame has.
    EXPECT_EQ(surface.repairsPaintings(), painted) << "the still repairs are not painted again";

    sendMouse(surface, QEvent::MouseButtonRelease, ring + QPoint(60, -10));
    settle();
    expectShowsTheDrawing(surface, "after the drop");
    EXPECT_GT(surface.repairsPaintings(), painted) << "the moved source is a change of the repairs";
}

TEST_F(HealSourceOverlayTest, ASourceMovedUnderTheDragEndsItForTheRestOfThePress)
{
    setSpots({spotAt(0.3, 0.5, 1, donorEngine, 0.2, 0)});
    HealStrokeOverlay& surface = overlay();
    sendMouse(surface, QEvent::MouseMove, inImage(0.3, 0.5));
    const QPoint ring = onRing();
    sendMouse(surface, QEvent::MouseButtonPress, ring);
    sendMouse(surface, QEvent::MouseMove, ring + QPoint(10, 0));
    ASSERT_TRUE(surface.state().drag);

    // The offset changes from 0.2 to 0.1 behind the drag, which no longer matches the source it
    // started from. The next line checks without running the event loop, so the drag must end
    // within the change itself.
    setSpots({spotAt(0.3, 0.5, 1, donorEngine, 0.1, 0)});  // the model moves it meanwhile
    EXPECT_FALSE(surface.state().drag);
    // The remembered point is where the button went down, not the last position 10 points further
    // on.
    EXPECT_EQ(surface.state().abortedPress, QPointF(ring));
    sendMouse(surface, QEvent::MouseMove, ring + QPoint(30, 0));
    EXPECT_TRUE(surface.strokePoints().empty()) << "the rest of the press is ignored";
    sendMouse(surface, QEvent::MouseButtonRelease, ring + QPoint(30, 0));
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_EQ(model().pendingHealStrokeCount(), 0);
    // The model's value wins: the release neither writes the dragged offset nor paints a stroke,
    // and it clears the aborted press so that the next press works normally.
    EXPECT_DOUBLE_EQ(spots()[0].sourceDX, 0.1);
    EXPECT_FALSE(surface.state().abortedPress);
}

TEST_F(HealSourceOverlayTest, APaintedStrokeIsRevealedWhenItAppears)
{
    // A stroke with number 1 already exists, so the painted one gets number 2 and can be told
    // apart from it.
    setSpots({spotAt(0.8, 0.8, 1, donorEngine, -0.2, 0)});
    HealStrokeOverlay& surface = overlay();
    const QPoint start = inImage(0.3, 0.4);
    sendMouse(surface, QEvent::MouseButtonPress, start);
    sendMouse(surface, QEvent::MouseMove, start + QPoint(20, 0));
    sendMouse(surface, QEvent::MouseButtonRelease, start + QPoint(20, 0));
    // The release only notes that a reveal is owed, because the stroke has no number and no spots
    // in the recipe until the heal has been applied.
    EXPECT_TRUE(surface.state().revealPending);
    settle();
    ASSERT_EQ(surface.repairsDrawing().sources.size(), 2u);
    EXPECT_EQ(revealed(), HealStrokeID::stroke(2));
    EXPECT_TRUE(surface.state().revealPending) << "cleared only on the next turn of the event loop";
    QCoreApplication::processEvents();
    EXPECT_FALSE(surface.state().revealPending);
}

TEST_F(HealSourceOverlayTest, ARevealedStrokeNeverSearchedAsksForDonorProposals)
{
    // Clones without an offset copy from nowhere yet, as model repairs do.
    setSpots({spotAt(0.3, 0.5, 1, std::nullopt), spotAt(0.33, 0.5, 1, std::nullopt)});
    HealStrokeOverlay& surface = overlay();
    // Merely having such repairs in the frame must not search; only the hover below may cause
    // calls.
    EXPECT_TRUE(picker->calls().empty());
    sendMouse(surface, QEvent::MouseMove, inImage(0.3, 0.5));
    EXPECT_EQ(revealed(), HealStrokeID::stroke(1));
    QCoreApplication::processEvents();  // the request goes out on the next turn
    EXPECT_TRUE(model().healDonorProposalSearching());
    settle();
    // One more turn of the event loop after the search has ended lets the overlay take in the
    // proposals before its drawing is read.
    QCoreApplication::processEvents();
    // The stroke has two spots and the picker was called twice, once the single hover had revealed
    // it.
    EXPECT_EQ(picker->calls().size(), 2u);
    EXPECT_EQ(surface.repairsDrawing().sources.at(0).state, HealStrokeSourceState::proposed);
    EXPECT_TRUE(surface.handle()) << "a proposal has a handle";
    // The dashes set a proposal apart from a source in use, which is drawn with a solid outline.
    EXPECT_TRUE(surface.handle()->dashed);
}

}  // namespace
}  // namespace quessel
