// A brush stroke end to end with the library's loader and engine: on a brush layer that raises
// exposure, a stroke brightens the preview under it and nowhere far from it, the painted-mask
// recomposition completes with the real render and overlay, and one Undo removes the stroke.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

// Samples the mean brightness of two patches of the rendered preview, one under the stroke and one
// far from it, before the stroke, after it and after an undo. The exposure of the brush layer is
// raised before the first sample, so the stroke is the only difference between the first two.
// After each change the test waits until the published render matches the live mask layers; a
// sample taken earlier could come from the previous preview.
TEST(BrushStrokeEndToEnd, AStrokeBrightensWhereItWasPaintedAndUndoTakesItBack)
{
    test::TemporaryDirectory scans;
    test::writeSyntheticNegative(scans / "negative.tif");
    test::LibraryEngineModel services;
    WorkspaceModel& model = *services.model;
    const brisane::Uuid frame = services.addFrame(scans / "negative.tif");
    model.selectFrames({frame});
    ASSERT_TRUE(services.settle());

    const auto layers = [&]() -> const std::vector<brisane::MaskLayer>& { return model.job(frame)->recipe.maskLayers; };
    // An idle renderer is not enough, since the last render may belong to older layers. The
    // published recipe must therefore carry the same mask layers as the job, and the preview must
    // be there before it is read.
    const auto rendered = [&] {
        return services.scheduler.runUntil([&] {
            const auto& published = model.lastPublishedRender();
            return !model.renderInFlight() && !model.isRendering() && published && published->jobID == frame &&
                   published->recipe.maskLayers == layers() && model.renderedPreviews().contains(frame);
        });
    };
    const auto brightnessAt = [&](double x, double y) {
        const cv::Mat pixels = brisane::imagePixels(model.renderedPreviews().at(frame));
        // The patch is 1/24 of the width and at least 2 pixels. For a preview 480 pixels wide that
        // is 20, and x = 0.25 gives left = 120 − 10 = 110. The clamps keep the rectangle inside
        // the image near its edges.
        const int side = std::max(2, pixels.cols / 24);
        const int left = std::clamp(int(x * pixels.cols) - side / 2, 0, pixels.cols - side);
        const int top = std::clamp(int(y * pixels.rows) - side / 2, 0, pixels.rows - side);
        const cv::Scalar mean = cv::mean(pixels(cv::Rect(left, top, side, side)));
        // The three channel means are added, not averaged, so the margins of 10 and 3 below apply
        // to the sum.
        return mean[0] + mean[1] + mean[2];
    };

    model.addMaskLayer(brisane::MaskKind::brush);
    ASSERT_TRUE(model.activeBrushTarget());
    brisane::NegativeConversionRecipe raised = model.job(frame)->recipe;
    // The layer's only brush has no strokes yet, so this setting has no painted area to act on
    // until the stroke is made.
    raised.maskLayers[0].exposure = 1.5;
    ASSERT_TRUE(model.updateActiveRecipe(raised, true));
    ASSERT_TRUE(rendered());
    ASSERT_TRUE(services.settleWithTheClockRunning());
    // The wedge's second patch from the left: under the stroke; the fifth: far from it.
    const double under = brightnessAt(0.25, 0.5);
    const double far = brightnessAt(0.75, 0.5);

    // The stroke runs from 0.22 to 0.28 at mid-height, centred on the patch sampled at 0.25.
    model.paintBrushStroke({{0.22, 0.5}, {0.28, 0.5}}, 0.06);
    ASSERT_EQ(layers()[0].components[0].brushStrokes.size(), 1u);
    ASSERT_TRUE(model.brushRecompositionProgress()) << "the recomposition waits for the render and the overlay";
    ASSERT_TRUE(rendered());
    ASSERT_TRUE(services.settleWithTheClockRunning());
    EXPECT_GT(brightnessAt(0.25, 0.5), under + 10) << "brighter under the stroke";
    EXPECT_NEAR(brightnessAt(0.75, 0.5), far, 3) << "unchanged far from it";
    EXPECT_FALSE(model.brushRecompositionProgress()) << "completed";
    // The final line may have been cleared while the clock ran, so a missing status is accepted
    // and only a failure is not.
    const auto& status = model.brushRecompositionStatus();
    EXPECT_FALSE(status && status->isFailure);

    // Takes back the stroke alone. The raised exposure is an earlier step and stays, so the patch
    // should return to `under`.
    model.undoOrRedo(false);
    EXPECT_TRUE(layers()[0].components[0].brushStrokes.empty());
    ASSERT_TRUE(rendered());
    EXPECT_NEAR(brightnessAt(0.25, 0.5), under, 3) << "one Undo removes the stroke";
    ASSERT_TRUE(services.settleWithTheClockRunning());
}

}  // namespace
}  // namespace quessel
