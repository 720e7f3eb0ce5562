// The painted-mask line end to end: a recomposition recorded for the active frame's recipe is
// carried by the render cycle (held open by a slow fake render) and by a fake overlay render,
// and the status strip shows its line while the work takes longer than a moment.

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "ShellTestBench.h"
#include "app/viewkit/StatusStripItems.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "support/Gate.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

std::optional<StatusStripItem> paintedMaskCard(const WorkspaceModel& model)
{
    for (const StatusStripItem& item : statusStripItems(model, false))
        if (item.id == "brush-recomposition")
            return item;
    return std::nullopt;
}

TEST(PaintedMaskLineEndToEnd, TheRenderCycleAndTheOverlayCompleteTheRecordWhileTheStripShowsTheLine)
{
    test::ShellTestBench bench;
    test::ModelTestBench& workspace = bench.workspace;
    WorkspaceModel& model = bench.model();
    workspace.imageLoader->setImage("/scans/a.tif", brisane::makeImage(cv::Mat(8, 12, CV_8UC3, cv::Scalar(40, 120, 200)),
                                                                       brisane::ColorSpace::sRGB()));
    const brisane::Uuid frame = workspace.addFrame("/scans/a.tif");
    model.selectFrames({frame});
    auto settle = [&] {
        ASSERT_TRUE(workspace.scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
        workspace.scheduler.runUntilIdle();
    };
    settle();  // the first pass analyses the frame and stamps its recipe
    ASSERT_TRUE(model.renderedPreviews().contains(frame));

    // A stroke committed: both halves to render; the render is slow.
    test::Gate render;
    workspace.engine->renderGate = &render;
    model.startBrushRecomposition(frame, model.jobs()[0].recipe, true, true);
    const brisane::Uuid generation = model.brushRecompositionProgress()->generation;
    model.requestRender(false);
    test::runUntilHeld(workspace, render);
    workspace.scheduler.advance(300ms);

    const std::optional<StatusStripItem> working = paintedMaskCard(model);
    ASSERT_TRUE(working);
    EXPECT_EQ(working->message, "Updating the painted mask\u2026");
    ASSERT_TRUE(working->progress);
    EXPECT_GT(*working->progress, 0.2);
    EXPECT_LT(*working->progress, 0.9);

    // The overlay renderer (a fake here) reports with the generation it took at its start.
    model.brushRecompositionOverlayFinished(model.currentBrushRecompositionToken(frame), true);
    ASSERT_TRUE(model.brushRecompositionProgress()) << "the image half is still rendering";
    EXPECT_EQ(model.brushRecompositionProgress()->generation, generation);

    render.open();
    settle();
    EXPECT_FALSE(model.brushRecompositionProgress()) << "the render cycle reported the image half";
    const std::optional<StatusStripItem> done = paintedMaskCard(model);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->message, "Painted mask updated.");
    workspace.scheduler.advance(700ms);
    EXPECT_FALSE(paintedMaskCard(model));
}

}  // namespace
}  // namespace quessel
