// Passes during an interaction: a frame larger than its proxy renders the proxy at the proxy's
// detail scale while the user drags, one full-resolution pass follows the drag's end, and the
// queue's thumbnail and the measured render time come from full passes only.

#include <chrono>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/rendering/InteractionPreview.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

constexpr int largeWidth = 3000;  // wider than the 2048-pixel proxy
constexpr int proxyWidth = 2048;

brisane::Image colourImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(40, 120, 200)), brisane::ColorSpace::sRGB());
}

class InteractionProxyPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        bench.imageLoader->setImage("/scans/large.tif", colourImage(largeWidth, 30));
        bench.imageLoader->setImage("/scans/small.tif", colourImage(12, 8));
        large = bench.addFrame("/scans/large.tif");
        small = bench.addFrame("/scans/small.tif");
        show(large);
    }

    WorkspaceModel& model() { return bench.model(); }

    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight() && !model().isRendering(); }));
        bench.scheduler.runUntilIdle();
    }
    // The frame active and shown once by a full pass, with a measured render time to watch.
    void show(const brisane::Uuid& frame)
    {
        model().setActiveJobID(frame);
        model().requestRender(false);
        settle();
        model().setMeasuredFullRenderSeconds(9.0);
        thumbnailRefreshes(frame);
    }
    void beginDrag() { model().setSliderStreamActive(true); }
    void endDrag() { model().setSliderStreamActive(false); }
    // How many new positive-thumbnail tasks the frame got since the last look.
    int thumbnailRefreshes(const brisane::Uuid& frame)
    {
        auto task = model().positiveThumbnailTasks().find(frame);
        if (task == model().positiveThumbnailTasks().end() || task->second == lastPositiveTask)
            return 0;
        lastPositiveTask = task->second;
        return 1;
    }
    // The widths of the images rendered since `first`, and whether each came at its detail scale.
    std::vector<int> renderedWidths(std::size_t first) const
    {
        std::vector<int> widths;
        const auto calls = bench.engine->renderCalls();
        for (std::size_t index = first; index < calls.size(); ++index) {
            const double expectedScale = double(calls[index].source.width()) / largeWidth;
            EXPECT_DOUBLE_EQ(calls[index].detailScale, calls[index].source.width() == proxyWidth ? expectedScale : 1.0);
            widths.push_back(calls[index].source.width());
        }
        return widths;
    }
    std::size_t renderCount() const { return bench.engine->renderCalls().size(); }

    std::optional<Task<void>> lastPositiveTask;
    test::ModelTestBench bench;
    brisane::Uuid large;
    brisane::Uuid small;
};

TEST_F(InteractionProxyPassTest, ADragRendersTheProxyAndItsEndTheFullFrameOnce)
{
    const std::size_t before = renderCount();
    beginDrag();
    model().requestRender(false);
    settle();
    EXPECT_EQ(renderedWidths(before), std::vector<int>{proxyWidth});
    EXPECT_TRUE(showsInteractionPreview(model(), large)) << "the proxy's render is published";
    EXPECT_EQ(model().lastPublishedRender()->recipe, model().job(large)->recipe);
    EXPECT_EQ(model().measuredFullRenderSeconds(), 9.0) << "a proxy pass measures nothing";
    EXPECT_EQ(model().parkedQuietPoint(), large);
    EXPECT_EQ(thumbnailRefreshes(large), 0);

    endDrag();
    settle();
    EXPECT_EQ(renderedWidths(before), (std::vector<int>{proxyWidth, largeWidth})) << "no 400 ms wait for it";
    EXPECT_FALSE(showsInteractionPreview(model(), large));
    EXPECT_NE(model().measuredFullRenderSeconds(), 9.0);
    EXPECT_EQ(thumbnailRefreshes(large), 1) << "the thumbnail comes from the full pass";
    bench.scheduler.advance(1000ms);
    EXPECT_EQ(renderedWidths(before).size(), 2u);
}

// The full-resolution preview the drag's proxy replaced is kept while the proxy stands in for
// it, and let go just before the full pass renders (whose bitmap then reuses its memory), or
// with its frame.
TEST_F(InteractionProxyPassTest, TheFullPreviewAProxyReplacedIsKeptUntilTheFullPassRenders)
{
    const brisane::Image fullBeforeTheDrag = model().renderedPreviews().at(large);
    EXPECT_TRUE(model().fullPreviewsBehindProxies().empty());
    beginDrag();
    model().requestRender(false);
    settle();
    ASSERT_TRUE(showsInteractionPreview(model(), large));
    ASSERT_TRUE(model().fullPreviewsBehindProxies().contains(large)) << "kept behind the proxy";
    EXPECT_TRUE(model().fullPreviewsBehindProxies().at(large).isSameImage(fullBeforeTheDrag));
    model().requestRender(false);
    settle();
    EXPECT_TRUE(model().fullPreviewsBehindProxies().at(large).isSameImage(fullBeforeTheDrag))
        << "a second proxy replaces no full preview";

    test::Gate render;
    bench.engine->renderGate = &render;
    endDrag();
    test::runUntilHeld(bench, render);
    EXPECT_TRUE(model().fullPreviewsBehindProxies().empty()) << "let go before the full pass renders";
    render.open();
    settle();
    bench.engine->renderGate = nullptr;
    EXPECT_FALSE(showsInteractionPreview(model(), large));

    beginDrag();
    model().requestRender(false);
    settle();
    ASSERT_TRUE(model().fullPreviewsBehindProxies().contains(large));
    model().removeFromQueue({large, small});  // no frame left to render
    settle();
    EXPECT_TRUE(model().fullPreviewsBehindProxies().empty()) << "gone with its frame";
    endDrag();
}

TEST_F(InteractionProxyPassTest, ADragEndingDuringTheProxyPassIsFollowedByTheFullPassInTheSameCycle)
{
    struct Case {
        const char* what;
        bool requestDuringThePass;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"nothing more asked", false, {proxyWidth, largeWidth}},
        // The last value of the drag, asked while the proxy pass ran, is known to be the last once
        // the drag ends: its pass renders the full frame, with no proxy pass before it.
        {"the drag's last value pending", true, {proxyWidth, largeWidth}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(large);
        const std::size_t before = renderCount();
        test::Gate render;
        bench.engine->renderGate = &render;
        beginDrag();
        model().requestRender(false);
        test::runUntilHeld(bench, render);
        const std::optional<brisane::Uuid> token = model().renderCycleToken();
        if (c.requestDuringThePass)
            model().requestRender(false);
        endDrag();
        render.open();
        settle();
        bench.engine->renderGate = nullptr;
        EXPECT_EQ(renderedWidths(before), c.widths);
        EXPECT_EQ(model().renderCycleToken(), token);
        EXPECT_FALSE(showsInteractionPreview(model(), large));
        EXPECT_EQ(thumbnailRefreshes(large), 1);
    }
}

TEST_F(InteractionProxyPassTest, ADragEndingWhileTheCycleWaitsOutItsDebounceGetsTheFullPassAtOnce)
{
    const std::size_t before = renderCount();
    beginDrag();
    model().requestRender(true);  // what a slider's edit asks
    settle();
    ASSERT_EQ(renderedWidths(before), std::vector<int>{proxyWidth});
    ASSERT_FALSE(model().parkedQuietPoint()) << "the cycle still waits out its debounce";
    endDrag();
    settle();
    EXPECT_EQ(renderedWidths(before), (std::vector<int>{proxyWidth, largeWidth})) << "no 400 ms wait for it";
    EXPECT_FALSE(showsInteractionPreview(model(), large));
    EXPECT_EQ(model().lastPublishedRender()->recipe, model().job(large)->recipe);
    EXPECT_EQ(thumbnailRefreshes(large), 1) << "the thumbnail comes from the full pass";
    bench.scheduler.advance(1000ms);
    EXPECT_EQ(renderedWidths(before).size(), 2u);
    EXPECT_EQ(thumbnailRefreshes(large), 0);
}

TEST_F(InteractionProxyPassTest, AFrameNoLargerThanItsProxyRendersInFullDuringADrag)
{
    show(small);
    const std::size_t before = renderCount();
    beginDrag();
    model().requestRender(false);
    settle();
    endDrag();
    settle();
    const auto calls = bench.engine->renderCalls();
    ASSERT_EQ(calls.size(), before + 1) << "one pass, nothing to follow";
    EXPECT_EQ(calls.back().source.width(), 12);
    EXPECT_EQ(calls.back().detailScale, 1.0);
}

TEST_F(InteractionProxyPassTest, AFullPassThatFailsAfterADragIsNotRepeated)
{
    beginDrag();
    model().requestRender(false);
    settle();
    const std::size_t before = renderCount();
    bench.engine->setRenderError("The render failed.");
    endDrag();
    settle();
    bench.scheduler.advance(1000ms);
    EXPECT_EQ(renderCount(), before + 1);
    EXPECT_TRUE(model().job(large)->previewState.failure());
    EXPECT_EQ(thumbnailRefreshes(large), 0) << "the proxy's render never reaches the queue";
}

TEST(InteractionPreview, OnlyTheMarkedBitmapWhileItLives)
{
    brisane::Image marked = colourImage(4, 4);
    const brisane::Image sameSize = colourImage(4, 4);
    markInteractionPreview(marked);
    EXPECT_TRUE(isInteractionPreview(marked));
    EXPECT_TRUE(isInteractionPreview(brisane::Image(marked))) << "a copy shares the bitmap";
    EXPECT_FALSE(isInteractionPreview(sameSize));
    EXPECT_FALSE(isInteractionPreview(brisane::Image()));
    marked = brisane::Image();
    markInteractionPreview(colourImage(4, 4));  // drops the dead witness
    EXPECT_FALSE(isInteractionPreview(marked));
}

}  // namespace
}  // namespace quessel
