// A linear gradient placed on the image end to end, with the library's loader and engine: a
// layer brightening through a gradient changes the rendered preview when the gradient is
// placed by a press and a release, and a drag of its end handle is one undo step.

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

// The mean of the preview's columns from `from` to `to` (fractions of its width).
double meanOfColumns(const brisane::Image& image, double from, double to)
{
    const cv::Mat& pixels = brisane::imagePixels(image);
    const int left = static_cast<int>(from * pixels.cols);
    const int right = static_cast<int>(to * pixels.cols);
    const cv::Scalar mean = cv::mean(pixels(cv::Rect(left, 0, right - left, pixels.rows)));
    return (mean[0] + mean[1] + mean[2]) / 3;
}

TEST(LinearPlacementEndToEnd, APlacedGradientChangesThePreviewAndAHandleDragIsOneStep)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path file = scans / "frame.tif";
    test::writeSyntheticNegative(file);
    test::LibraryEngineModel services;
    WorkspaceModel& model = *services.model;
    brisane::NegativeConversionJob job(file);
    const brisane::Uuid frame = job.id();
    job.recipe.filmType = brisane::FilmType::colorNegative;
    brisane::MaskLayer layer;
    layer.exposure = 1.5;
    brisane::MaskComponent gradient(brisane::MaskKind::linearGradient);
    layer.components = {gradient};
    job.recipe.maskLayers = {layer};
    model.modifyJobs([&job](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
    model.selectFrames({frame});
    ASSERT_TRUE(services.settle());
    const brisane::Image before = model.renderedPreviews().at(frame);
    model.setPendingLinearPlacement(WorkspaceModel::LinearPlacement{layer.id, gradient.id, std::nullopt});

    // Brightening from the right edge: full on the right, none on the left.
    model.startLinearGradientPlacement(0.9, 0.5);
    services.scheduler.advance(100ms);
    model.finishLinearGradientPlacement(0.1, 0.5);
    ASSERT_TRUE(services.settleWithTheClockRunning());
    EXPECT_FALSE(model.pendingLinearPlacement());
    const brisane::MaskComponent& placed = model.job(frame)->recipe.maskLayers[0].components[0];
    EXPECT_EQ(placed.startX, 0.9);
    EXPECT_EQ(placed.endX, 0.1);
    const brisane::Image after = model.renderedPreviews().at(frame);
    ASSERT_FALSE(after.isSameImage(before));
    const double rightGain = meanOfColumns(after, 0.92, 1.0) - meanOfColumns(before, 0.92, 1.0);
    const double leftGain = meanOfColumns(after, 0.0, 0.08) - meanOfColumns(before, 0.0, 0.08);
    EXPECT_GT(rightGain - leftGain, 0.01) << "the placed gradient brightens the right more than the left";
    const std::size_t steps = model.undoStack().size();

    services.scheduler.advance(2s);
    for (double x : {0.2, 0.3, 0.4, 0.5}) {
        ASSERT_TRUE(model.moveLinearGradientHandle(layer.id, gradient.id, false, x, 0.5));
        services.scheduler.advance(100ms);
    }
    ASSERT_TRUE(services.settleWithTheClockRunning());
    EXPECT_EQ(model.undoStack().size(), steps + 1) << "the drag is one step";
    EXPECT_EQ(model.job(frame)->recipe.maskLayers[0].components[0].endX, 0.5);
}

}  // namespace
}  // namespace quessel
