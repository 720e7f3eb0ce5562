// The crop edit relay: an edit of the overlay, normalised to the displayed frame, reaches the
// model in source orientation under the turn and mirroring the relay was built with, always as
// a rectangle and with the angle as reported. And the crop hint's angle readout.

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/CropEditRelay.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::Rect;

class CropEditRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().selectFrames({frame});
    }

    WorkspaceModel& model() { return bench.model(); }
    void setOrientation(std::int64_t degrees, bool mirrored, double straighten = 0)
    {
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[at].recipe.rotationDegrees = degrees;
            jobs[at].recipe.mirrored = mirrored;
            jobs[at].recipe.straightenDegrees = straighten;
        });
    }

    test::ModelTestBench bench;
    brisane::Uuid frame;
};

TEST_F(CropEditRelayTest, MapsTheDisplayedFrameBackWithTheTurnAndMirroringCapturedAtBuild)
{
    // One displayed frame, 0.1…0.4 across and 0.2…0.6 down, under each turn and mirroring.
    struct Case {
        std::int64_t degrees;
        bool mirrored;
        Rect source;
    };
    const Case cases[] = {
        {0, false, {0.1, 0.2, 0.3, 0.4}},   {90, false, {0.4, 0.1, 0.4, 0.3}},
        {180, false, {0.6, 0.4, 0.3, 0.4}}, {270, false, {0.2, 0.6, 0.4, 0.3}},
        {0, true, {0.6, 0.2, 0.3, 0.4}},    {90, true, {0.2, 0.1, 0.4, 0.3}},
        {180, true, {0.1, 0.4, 0.3, 0.4}},  {270, true, {0.4, 0.6, 0.4, 0.3}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.degrees) + (test.mirrored ? " mirrored" : ""));
        setOrientation(test.degrees, test.mirrored);
        const CropEdit relay = cropEditRelay(model());
        setOrientation(0, false);  // changed after the overlay was built: the relay keeps its own
        relay(Rect{0.1, 0.2, 0.3, 0.4}, 7.5);
        ASSERT_TRUE(model().job(frame)->recipe.cropRect);
        const Rect stored = model().job(frame)->recipe.cropRect->rect();
        EXPECT_NEAR(stored.x, test.source.x, 1e-12);
        EXPECT_NEAR(stored.y, test.source.y, 1e-12);
        EXPECT_NEAR(stored.width, test.source.width, 1e-12);
        EXPECT_NEAR(stored.height, test.source.height, 1e-12);
        EXPECT_EQ(model().job(frame)->recipe.straightenDegrees, 7.5) << "the angle as reported";
        bench.scheduler.advance(std::chrono::seconds(1));
    }
}

TEST_F(CropEditRelayTest, AnEditOverTheWholeFrameStoresNoCropAndKeepsTheAngle)
{
    const CropEdit relay = cropEditRelay(model());
    relay(Rect{0.2, 0.2, 0.5, 0.5}, -3);
    relay(Rect{0, 0, 1, 1}, -3);
    EXPECT_FALSE(model().job(frame)->recipe.cropRect);
    EXPECT_EQ(model().job(frame)->recipe.straightenDegrees, -3);
}

TEST_F(CropEditRelayTest, TheReadoutShowsTheClampedAngleUnlessItIsExactlyZero)
{
    struct Case {
        double straighten;
        std::optional<std::string> readout;
    };
    const Case cases[] = {
        {0, std::nullopt},         {60, "45.0°"},    {-60, "-45.0°"}, {-0.04, "-0.0°"},
        {3.26, "3.3°"},            {std::nan(""), std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.straighten);
        setOrientation(0, false, test.straighten);
        EXPECT_EQ(cropAngleReadout(model()), test.readout);
    }
    model().selectFrames({});
    EXPECT_EQ(cropAngleReadout(model()), std::nullopt) << "no active frame";
    EXPECT_STREQ(cropToolHint, "Drag corners to crop, or drag outside the box to straighten");
    EXPECT_STREQ(cropAngleReadoutHelp, "Straighten angle. Reset returns to 0°.");
}

}  // namespace
}  // namespace quessel
