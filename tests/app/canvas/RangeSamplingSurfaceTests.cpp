// The range sampling surface over the real model on fakes: a click or a box at the 6-point
// threshold, presses clamped into the surface, a press on a sampled box moving it (the model
// told which one while it moves), the last listed of overlapping boxes grabbed, "Delete range"
// on a right press over a box, the right button otherwise acting like the left, and hiding the
// surface in the middle of a move.

#include <optional>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/RangeSamplingSurface.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/RangeMaskSampling.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::Rect;
using brisane::Uuid;

// Builds one sampled rectangle in fractions of the image, 0 to 1 along both axes, with the same
// 0.2 to 0.4 base range for every box, so boxes differ in place and ID alone.
brisane::MaskLuminanceRangeContribution boxAt(Rect rect)
{
    brisane::MaskLuminanceRangeContribution contribution;
    contribution.sourceGeometry = brisane::MaskRangeSourceRectangle{rect.x, rect.y, rect.width, rect.height};
    contribution.baseLower = 0.2;
    contribution.baseUpper = 0.4;
    return contribution;
}

// One frame whose recipe holds a single luminance range component, opened for editing under a
// surface of 400 × 300 points. In surface points the boxes span x 40 to 160, y 30 to 120 and x 120
// to 240, y 90 to 180. So (60, 60) hits just the first, (140, 105) hits both and (300, 40) hits
// neither; the tests choose their presses by this.
class RangeSamplingSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        // Work queued by the selection runs out here, before the previews are put in by hand.
        bench.scheduler.runUntilIdle();
        // cv::Mat takes rows before columns, so this is 40 wide and 30 high: the same 4:3 shape as
        // the surface.
        const brisane::Image source =
            brisane::makeImage(cv::Mat(30, 40, CV_8UC3, cv::Scalar(128, 128, 128)), brisane::ColorSpace::sRGB());
        model().modifySourcePreviews([&](auto& previews) { previews[frame] = source; });
        model().modifySourcePreviewURLs([&](auto& urls) { urls[frame] = "/scans/a.tif"; });
        brisane::MaskComponent range(brisane::MaskKind::luminanceRange);
        range.rangeSemanticsVersion = std::string(brisane::MaskRangeSemanticsV2::version);
        // Two overlapping boxes: the second, listed last, is the one under their overlap.
        range.luminanceRangeContributions = std::vector{boxAt({0.1, 0.1, 0.3, 0.3}), boxAt({0.3, 0.3, 0.3, 0.3})};
        // The IDs are noted so that the tests can tell the boxes apart after one has been moved or
        // the list has shrunk.
        first = range.luminanceRangeContributions->at(0).id;
        second = range.luminanceRangeContributions->at(1).id;
        brisane::MaskLayer layer("Range");
        layer.components = {range};
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
        openRangeMaskSession(model(), layer.id, range.id);
        surface.resize(400, 300);
        surface.show();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Hands one event straight to the surface and returns once it has been handled. sendEvent does
    // no hit testing, so points outside the widget arrive as well, which the clamping test needs.
    void send(QEvent::Type type, Qt::MouseButton button, QPointF at)
    {
        // As in real Qt events, a release no longer lists its button as held, and a move names no
        // button as its cause but still lists the held one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, surface.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&surface, &event);
    }
    void drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, button, from);
        send(QEvent::MouseMove, button, to);
        send(QEvent::MouseButtonRelease, button, to);
    }
    // The request the model took, as the fake engine was asked to measure it.
    std::optional<test::FakeEngine::RangeMaskCall> measured()
    {
        // The sampling flag has to drop before the calls are counted; a request still under way
        // could otherwise be missed.
        bench.scheduler.runUntil([&] { return !isRangeMaskSampling(model()); });
        bench.scheduler.runUntilIdle();
        const auto calls = bench.engine->rangeMaskCalls();
        // No call beyond those already seen means that the gesture sampled nothing. Without this
        // check an earlier gesture's call would be returned again.
        if (calls.size() == seen)
            return std::nullopt;
        seen = calls.size();
        return calls.back();
    }

    // Declared before the surface, which is built from its model: members are destroyed in reverse
    // order, so the surface goes first.
    test::ModelTestBench bench;
    Uuid frame;
    Uuid first;
    Uuid second;
    std::size_t seen = 0;
    RangeSamplingSurface surface{bench.makeModel()};
};

TEST_F(RangeSamplingSurfaceTest, AClickIsAPointAndSixPointsMakeABox)
{
    struct Case {
        double travel;
        bool box;
    };
    for (const Case c : {Case{5.9, false}, Case{6, true}}) {
        // Starts clear of both boxes, since a press on a box would move it. The travel is purely
        // horizontal, so 6 points are enough for a box even with no height.
        drag({300, 40}, {300 + c.travel, 40});
        const auto call = measured();
        ASSERT_TRUE(call) << c.travel;
        EXPECT_EQ(call->sourceRect.has_value(), c.box) << c.travel;
        if (c.box) {
            EXPECT_NEAR(call->sourceRect->x, 0.75, 1e-9);
            EXPECT_NEAR(call->sourceRect->width, 6.0 / 400, 1e-9);
        } else {
            // A click takes the release point, not the press: (300 + 5.9) / 400 = 0.76475.
            EXPECT_NEAR(call->sourcePoint->x, (300 + c.travel) / 400, 1e-9) << "sampled where released";
            EXPECT_NEAR(call->sourcePoint->y, 40.0 / 300, 1e-9);
        }
        EXPECT_FALSE(surface.dragPoint());
    }
}

TEST_F(RangeSamplingSurfaceTest, PressesAreClampedIntoTheSurface)
{
    // Both ends lie outside: they clamp to (0, 0) and (400, 300), which makes the box the whole
    // image.
    drag({-50, -20}, {480, 320});
    const auto call = measured();
    ASSERT_TRUE(call && call->sourceRect);
    EXPECT_NEAR(call->sourceRect->x, 0, 1e-9);
    EXPECT_NEAR(call->sourceRect->y, 0, 1e-9);
    EXPECT_NEAR(call->sourceRect->width, 1, 1e-9);
    EXPECT_NEAR(call->sourceRect->height, 1, 1e-9);
}

TEST_F(RangeSamplingSurfaceTest, APressOnABoxMovesTheLastListedAndTellsTheModel)
{
    // (140, 105) lies in both boxes: the second one is grabbed.
    send(QEvent::MouseButtonPress, Qt::LeftButton, {140, 105});
    EXPECT_EQ(surface.dragPoint(), QPointF(140, 105)) << "still a click candidate";
    send(QEvent::MouseMove, Qt::LeftButton, {180, 105});
    EXPECT_EQ(model().rangeMaskMovingContributionID(), second);
    ASSERT_TRUE(surface.currentBox());
    // The second box starts at 0.3 × 400 = 120 and the pointer has travelled 40, so its left edge
    // is now at 160.
    EXPECT_NEAR(surface.currentBox()->left(), 0.3 * 400 + 40, 1e-6) << "the grabbed box, moved";
    // Only 2 points from the press: the threshold is measured from the press to the current point,
    // so a move that has begun can be withdrawn.
    send(QEvent::MouseMove, Qt::LeftButton, {142, 105});
    EXPECT_FALSE(model().rangeMaskMovingContributionID()) << "back within the threshold: no move";
    send(QEvent::MouseMove, Qt::LeftButton, {180, 105});
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {180, 105});
    EXPECT_FALSE(model().rangeMaskMovingContributionID());
    // Checked before measured() lets the measurement run to its end.
    EXPECT_EQ(model().rangeMaskMessage(), "Reading the moved rectangle…");
    const auto call = measured();
    ASSERT_TRUE(call && call->sourceRect);
    // 40 points of 400 add 0.1 to x; y stays, as the drag was level.
    EXPECT_NEAR(call->sourceRect->x, 0.4, 1e-9);
    EXPECT_NEAR(call->sourceRect->y, 0.3, 1e-9);
    const auto& contributions = *model().jobs()[0].recipe.maskLayers[0].components[0].luminanceRangeContributions;
    // The moved box keeps its ID and its place in the list, so the order that decides which
    // overlapping box is grabbed is unchanged.
    EXPECT_EQ(contributions[1].id, second);
    EXPECT_EQ(contributions[1].sourceGeometry,
              brisane::MaskRangeSourceGeometry(brisane::MaskRangeSourceRectangle{0.4, 0.3, 0.3, 0.3}));
}

TEST_F(RangeSamplingSurfaceTest, APressOnABoxReleasedWithinTheThresholdSamplesThePoint)
{
    // About 3.6 points of travel inside the first box: below the threshold, so it counts as a
    // click.
    drag({60, 60}, {63, 62});
    const auto call = measured();
    ASSERT_TRUE(call && call->sourcePoint);
    EXPECT_NEAR(call->sourcePoint->x, 63.0 / 400, 1e-9);
    EXPECT_FALSE(model().rangeMaskMovingContributionID());
}

TEST_F(RangeSamplingSurfaceTest, ARightPressOnABoxOffersDeleteRange)
{
    send(QEvent::MouseButtonPress, Qt::RightButton, {60, 60});
    // The press has already returned, so the menu does not block, and it can be found as a child
    // of the surface.
    QMenu* menu = surface.findChild<QMenu*>();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete range");
    send(QEvent::MouseButtonRelease, Qt::RightButton, {60, 60});
    EXPECT_FALSE(measured()) << "the menu's press samples nothing";
    // Triggering the action stands for choosing it; the first box goes, as (60, 60) lies in that
    // one alone.
    menu->actions()[0]->trigger();
    const auto& contributions = *model().jobs()[0].recipe.maskLayers[0].components[0].luminanceRangeContributions;
    ASSERT_EQ(contributions.size(), 1u);
    EXPECT_EQ(contributions[0].id, second);
    menu->close();
}

TEST_F(RangeSamplingSurfaceTest, ARightDragElsewhereActsLikeTheLeftButton)
{
    drag({300, 40}, {360, 90}, Qt::RightButton);
    const auto call = measured();
    ASSERT_TRUE(call && call->sourceRect);
    EXPECT_NEAR(call->sourceRect->x, 0.75, 1e-9);
    EXPECT_NEAR(call->sourceRect->width, 60.0 / 400, 1e-9);
    EXPECT_FALSE(surface.findChild<QMenu*>());
}

TEST_F(RangeSamplingSurfaceTest, HidingTheSurfaceMidMoveClearsTheMovingBox)
{
    send(QEvent::MouseButtonPress, Qt::LeftButton, {140, 105});
    send(QEvent::MouseMove, Qt::LeftButton, {180, 105});
    ASSERT_EQ(model().rangeMaskMovingContributionID(), second);
    // Hiding has to end the press itself: the release may never reach a hidden widget, and the
    // model would go on naming a moving box.
    surface.hide();
    EXPECT_FALSE(model().rangeMaskMovingContributionID());
    EXPECT_FALSE(surface.currentBox());
    surface.show();
    // A late release finds no press to finish, so it neither moves the box nor samples.
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {180, 105});
    EXPECT_FALSE(measured()) << "the press ended with the surface";
}

}  // namespace
}  // namespace quessel
