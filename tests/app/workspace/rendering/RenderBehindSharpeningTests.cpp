// The unsharpened render of a frame whose full-size sharpen run is under way yields the
// processors to that run; every other render runs as usual. Over fakes on virtual time, the
// sharpen run's calls answered by the test.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using Kind = test::FakeRetouching::Kind;

// 300 pixels wide and 200 high. The values 1000, 2000, 2100 and 1100 mark the decode, the
// positive, the model output and the composite.
brisane::Image greySharpeningImage(int value)
{
    return brisane::makeImage(cv::Mat(200, 300, CV_16UC3, cv::Scalar(value, value, value)), brisane::ColorSpace::sRGB());
}

// One active frame with the sharpen model loaded and retouching calls held. The amount goes into
// the recipe before the frame becomes active, so no render sees the frame without it.
struct SharpenedFrame {
    test::ModelTestBench bench;
    WorkspaceModel* model = nullptr;
    brisane::Uuid frame;

    explicit SharpenedFrame(double sharpenAmount)
    {
        bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("nafnet-test");
        bench.retouching->holdCalls = true;
        model = &bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", greySharpeningImage(1000));
        frame = bench.addFrame("/scans/a.tif");
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.back().recipe.sharpenAmount = sharpenAmount; });
        model->setActiveJobID(frame);
    }
    // The destructor body runs before the members are destroyed, so calls still held are let go
    // while the bench exists.
    ~SharpenedFrame() { bench.retouching->releaseAll(); }

    std::size_t renders() const { return bench.engine->renderCalls().size(); }
    // Needs at least one render, since back() on an empty list is undefined; the tests wait for
    // renders() first.
    bool lastRenderBehindOtherWork() const { return bench.engine->renderCalls().back().behindOtherWork; }
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model->renderInFlight() && !model->isRendering(); }));
    }
};

// The first render happens while the positive is held, so a run is under way beside it. The second
// comes after the run has ended and its composite has been made.
TEST(RenderBehindSharpening, TheUnsharpenedRenderYieldsToTheRunningSharpenRunAndTheSharpenedOneDoesNot)
{
    SharpenedFrame sharpened(40);
    sharpened.model->requestRender(false);
    auto positive = sharpened.bench.retouching->waitForCall(sharpened.bench.scheduler, Kind::autoPositive);
    ASSERT_TRUE(sharpened.bench.scheduler.runUntil([&] { return sharpened.renders() == 1; }));
    sharpened.settle();
    EXPECT_TRUE(sharpened.lastRenderBehindOtherWork()) << "rendered while the sharpen run maps its positive";

    positive->succeed(greySharpeningImage(2000));
    sharpened.bench.retouching->waitForCall(sharpened.bench.scheduler, Kind::modelPass)->succeed(greySharpeningImage(2100));
    // The three answers follow the order of the work: the positive, the model pass, then the
    // composite, which leads to the second render.
    sharpened.bench.retouching->waitForCall(sharpened.bench.scheduler, Kind::sharpenedNegative)->succeed(greySharpeningImage(1100));
    ASSERT_TRUE(sharpened.bench.scheduler.runUntil([&] { return sharpened.renders() == 2; }));
    sharpened.settle();
    EXPECT_FALSE(sharpened.lastRenderBehindOtherWork()) << "the sharpened preview, with no run beside it";
}

// At an amount of 0 no retouching call is made even though the sharpen model is loaded, so the
// render has nothing to give way to.
TEST(RenderBehindSharpening, AFrameWithoutSharpeningRendersAsUsual)
{
    SharpenedFrame plain(0);
    plain.model->requestRender(false);
    ASSERT_TRUE(plain.bench.scheduler.runUntil([&] { return plain.renders() == 1; }));
    plain.settle();
    EXPECT_FALSE(plain.lastRenderBehindOtherWork());
    EXPECT_EQ(plain.bench.retouching->calls().size(), 0u);
}

}  // namespace
}  // namespace quessel
