// Luminance range masks end to end with the library's loader and engine, on a synthetic negative
// with a grey wedge of six steps: a point sampled in a new luminance session creates the layer
// with one contribution, and an exposure change on that layer brightens the sampled step while a
// distant step stays as it was; removing one of two contributions changes the preview, and one
// Undo brings it back.

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/RangeMaskSampling.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

// The mean of the preview over the middle rows of wedge step `step` (0 darkest … 5 lightest).
double meanOfStep(const brisane::Image& preview, int step)
{
    const cv::Mat& pixels = brisane::imagePixels(preview);
    const int stepWidth = pixels.cols / 6;
    const cv::Rect middle(step * stepWidth + stepWidth / 4, pixels.rows * 2 / 5, stepWidth / 2, pixels.rows / 5);
    const cv::Scalar mean = cv::mean(pixels(middle));
    return (mean[0] + mean[1] + mean[2]) / 3;
}

double stepCentre(int step)
{
    return (step + 0.5) / 6;
}

class RangeMaskEndToEnd : public testing::Test {
protected:
    RangeMaskEndToEnd()
    {
        test::writeSyntheticNegative(scans / "wedge.tif");
        frame = services.addFrame(scans / "wedge.tif");
        model().selectFrames({frame});
        EXPECT_TRUE(services.settleWithTheClockRunning());
        model().setActiveTool(WorkspaceModel::Tool::mask);
    }

    WorkspaceModel& model() { return *services.model; }
    const brisane::NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    brisane::Image preview() { return model().renderedPreviews().at(frame); }
    // A new luminance session's first sample at a wedge step, then one more on the same layer.
    void samplePoint(int step)
    {
        sampleRangeMaskPoint(model(), stepCentre(step), 0.5);
        ASSERT_TRUE(services.settleWithTheClockRunning());
        ASSERT_FALSE(model().rangeMaskMessageIsError()) << model().rangeMaskMessage().value_or("");
    }
    void openNewLuminanceSession()
    {
        WorkspaceModel::RangeMaskEditingSession session;
        session.generation = brisane::Uuid::random();
        session.jobID = frame;
        session.kind = brisane::MaskKind::luminanceRange;
        session.createsLayer = true;
        model().setRangeMaskEditing(session);
    }
    void brightenTheLayer()
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.maskLayers[0].exposure = 2; });
        model().requestRender(false);
        ASSERT_TRUE(services.settleWithTheClockRunning());
    }

    test::TemporaryDirectory scans;
    test::LibraryEngineModel services;
    brisane::Uuid frame;
};

TEST_F(RangeMaskEndToEnd, APointSampleCreatesTheLayerAndItsExposureBrightensOnlyThatStep)
{
    const brisane::Image before = preview();
    openNewLuminanceSession();
    samplePoint(4);
    ASSERT_EQ(recipe().maskLayers.size(), 1u);
    EXPECT_EQ(recipe().maskLayers[0].name, "Luminance Range");
    ASSERT_EQ(recipe().maskLayers[0].components.size(), 1u);
    EXPECT_EQ(recipe().maskLayers[0].components[0].luminanceRangeContributions->size(), 1u);
    EXPECT_EQ(model().rangeMaskMessage(), "Luminance range seeded.");

    brightenTheLayer();
    const brisane::Image after = preview();
    EXPECT_GT(meanOfStep(after, 4) - meanOfStep(before, 4), 10) << "the sampled step brightens";
    EXPECT_NEAR(meanOfStep(after, 0), meanOfStep(before, 0), 1.0) << "a distant step stays";
}

TEST_F(RangeMaskEndToEnd, RemovingOneOfTwoContributionsChangesThePreviewAndUndoRestoresIt)
{
    const brisane::Image untouched = preview();
    openNewLuminanceSession();
    samplePoint(1);
    samplePoint(4);
    const auto& contributions = *recipe().maskLayers[0].components[0].luminanceRangeContributions;
    ASSERT_EQ(contributions.size(), 2u);
    const brisane::Uuid layer = recipe().maskLayers[0].id;
    const brisane::Uuid component = recipe().maskLayers[0].components[0].id;
    const brisane::Uuid lighter = contributions[1].id;
    brightenTheLayer();
    const brisane::Image withBoth = preview();
    ASSERT_GT(meanOfStep(withBoth, 4) - meanOfStep(untouched, 4), 10);
    const std::size_t steps = model().undoStack().size();

    removeRangeContribution(model(), layer, component, lighter);
    ASSERT_TRUE(services.settleWithTheClockRunning());
    EXPECT_EQ(model().undoStack().size(), steps + 1);
    EXPECT_NEAR(meanOfStep(preview(), 4), meanOfStep(untouched, 4), 1.0) << "the lighter step no longer selected";
    EXPECT_GT(meanOfStep(preview(), 1) - meanOfStep(untouched, 1), 2) << "the darker one still is";

    model().undoOrRedo(false);
    ASSERT_TRUE(services.settleWithTheClockRunning());
    EXPECT_EQ(recipe().maskLayers[0].components[0].luminanceRangeContributions->size(), 2u);
    EXPECT_NEAR(meanOfStep(preview(), 4), meanOfStep(withBoth, 4), 0.5);
}

}  // namespace
}  // namespace quessel
