// Mask layers end to end with the library's loader and engine: a radial-gradient layer whose
// exposure is raised brightens the middle of the preview and not what lies outside the ellipse;
// a duplicate, an inverted duplicate, hiding and removing every mask each render as expected,
// and one Undo brings every removed layer back. A second test saves the workspace and restores
// it in the next launch with the layers' names, order and scene classes.

#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/Tasks.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/TestPaths.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/LibraryEngineModel.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"

namespace quessel {
namespace {

using brisane::MaskKind;

// Drives mask-layer edits through a workspace model and judges them by the pixels it publishes or
// by what a later launch restores. In the fixture an edit changes the job's recipe, rendered()
// runs the scheduler until the matching preview is out, and middle() and outside() read its
// brightness, so a reading taken sooner could be of an older preview. Launch plays one run of the
// application, restoring on construction and ending the model on destruction. The first Launch
// therefore has to be flushed and destroyed before the second is built on the same home.
class MaskLayersEndToEnd : public testing::Test {
protected:
    MaskLayersEndToEnd()
    {
        test::writeSyntheticNegative(scans / "negative.tif");
        frame = services.addFrame(scans / "negative.tif");
        model().selectFrames({frame});
        EXPECT_TRUE(services.settle());
    }

    WorkspaceModel& model() { return *services.model; }
    // Returns the job's own list, not a copy, so a caller that needs an earlier state has to copy
    // it. The frame must have a job.
    const std::vector<brisane::MaskLayer>& layers() { return model().job(frame)->recipe.maskLayers; }
    // Runs until the preview of the frame's layers as they stand now is published.
    bool rendered()
    {
        // Comparing the published recipe's layers with the current ones rules out a preview of an
        // earlier edit, which the idle flags alone could let through. The last term makes the
        // at(frame) in brightnessAt valid.
        return services.scheduler.runUntil([&] {
            const auto& published = model().lastPublishedRender();
            return !model().renderInFlight() && !model().isRendering() && published && published->jobID == frame &&
                   published->recipe.maskLayers == layers() && model().renderedPreviews().contains(frame);
        });
    }
    // The mean of the preview over a small square around a normalised point.
    double brightnessAt(double x, double y)
    {
        const cv::Mat pixels = brisane::imagePixels(model().renderedPreviews().at(frame));
        // A preview 600 pixels wide gives a side of 30, and at x = 0.08 the square starts at 48 -
        // 15 = 33. The clamps keep it inside the image near an edge, which needs an image at least
        // `side` pixels wide and high.
        const int side = std::max(2, pixels.cols / 20);
        const int left = std::clamp(int(x * pixels.cols) - side / 2, 0, pixels.cols - side);
        const int top = std::clamp(int(y * pixels.rows) - side / 2, 0, pixels.rows - side);
        const cv::Scalar mean = cv::mean(pixels(cv::Rect(left, top, side, side)));
        double sum = 0;
        // Adds up to three channels and leaves out a fourth. The margins in the test are in this
        // summed unit: 10 over three channels is a little over 3 levels each.
        for (int channel = 0; channel < std::min(3, pixels.channels()); ++channel)
            sum += mean[channel];
        return sum;
    }
    double middle() { return brightnessAt(0.5, 0.5); }
    // The darkest patch of the wedge, well outside the ellipse the radial layer starts with.
    double outside() { return brightnessAt(0.08, 0.5); }

    test::TemporaryDirectory scans;
    test::LibraryEngineModel services;
    brisane::Uuid frame;
};

TEST_F(MaskLayersEndToEnd, ARaisedRadialLayerItsCopiesHidingAndRemovingEachRenderAsExpected)
{
    ASSERT_TRUE(rendered());
    const double plainMiddle = middle();
    const double plainOutside = outside();

    model().addMaskLayer(MaskKind::radialGradient);
    ASSERT_EQ(layers().size(), 1u);
    const brisane::Uuid radial = layers()[0].id;
    brisane::NegativeConversionRecipe raised = model().job(frame)->recipe;
    raised.maskLayers[0].exposure = 1.5;
    ASSERT_TRUE(model().updateActiveRecipe(raised, true));
    ASSERT_TRUE(rendered());
    const double raisedMiddle = middle();
    EXPECT_GT(raisedMiddle, plainMiddle + 10) << "the layer brightens the middle";
    EXPECT_NEAR(outside(), plainOutside, 3) << "and leaves what lies outside it";

    model().duplicateMaskLayer(radial, false);
    ASSERT_EQ(layers().size(), 2u);
    EXPECT_EQ(layers()[1].name, "Radial Gradient Copy");
    ASSERT_TRUE(rendered());
    EXPECT_GT(middle(), raisedMiddle + 5) << "the copy raises the middle once more";
    EXPECT_NEAR(outside(), plainOutside, 3);

    // The original still lifts the middle while the inverted copy now acts outside the ellipse, so
    // the middle falls back to its value with one layer and the outside rises.
    model().toggleMaskLayerInverted(layers()[1].id);
    ASSERT_TRUE(rendered());
    EXPECT_GT(outside(), plainOutside + 10) << "the inverted copy brightens outside the ellipse";
    EXPECT_NEAR(middle(), raisedMiddle, 3) << "and not its centre";

    model().setMaskLayerEnabled(layers()[1].id, false);
    ASSERT_TRUE(rendered());
    EXPECT_NEAR(outside(), plainOutside, 3) << "hidden";
    EXPECT_NEAR(middle(), raisedMiddle, 3);

    // A copy, because layers() refers to the list that removeAllMaskLayers empties. It includes
    // the hidden, inverted copy, so Undo has to bring back two layers.
    const std::vector<brisane::MaskLayer> before = layers();
    model().removeAllMaskLayers();
    ASSERT_TRUE(rendered());
    EXPECT_NEAR(middle(), plainMiddle, 3) << "every mask removed";

    model().undoOrRedo(false);
    EXPECT_EQ(layers(), before) << "one Undo brings both layers back";
    ASSERT_TRUE(rendered());
    EXPECT_NEAR(middle(), raisedMiddle, 3);
    ASSERT_TRUE(services.settle());
}

using test::keepResult;

// One launch: a model over the real services of the home, its workspace restored.
class Launch {
public:
    Launch()
        : services_(SharedServices::open(ApplicationLocations::standard()))
        , model_(makeApplicationModel(runtime_, services_, std::make_shared<test::FakeModelHost>()))
    {
        (void)model_->tasks().start(model_->restoreWorkspace());
        EXPECT_TRUE(scheduler.runUntil(
            [&] { return model_->workspaceRestorePhase() == WorkspaceModel::WorkspaceRestorePhase::completed; }));
    }
    ~Launch() { test::endModelAsTheQuitDoes(scheduler, model_); }

    WorkspaceModel& model() { return *model_; }
    // `written` stays empty until the save finishes, which tells a save still running from one
    // that ended with false. Either makes the result false.
    bool flush()
    {
        std::optional<bool> written;
        (void)model_->tasks().start(keepResult(model_->flushWorkspaceSave(), written));
        EXPECT_TRUE(scheduler.runUntil([&] { return written.has_value(); }));
        return written.value_or(false);
    }

    // Has to stay above runtime_, which is built from it. Members are destroyed in reverse, so the
    // scheduler also outlives the runtime and the model.
    test::ManualScheduler scheduler;

private:
    TaskRuntime runtime_{scheduler, WorkerPoolSizes{2, 2}};
    SharedServices services_;
    std::unique_ptr<WorkspaceModel> model_;
};

TEST(MaskLayersRestoreEndToEnd, TheNextLaunchKeepsLayerNamesOrderAndSceneClasses)
{
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "a.tif";
    test::writeSyntheticNegative(negative);
    // Has to precede the first Launch, which opens its services at the standard locations.
    test::ThrowawayHome throwaway(home.path());
    const std::vector<std::string> water = RVSemanticMask::allTokens(MaskKind::water);
    ASSERT_GE(water.size(), 2u);
    std::vector<brisane::MaskLayer> saved;
    {
        Launch first;
        WorkspaceModel& model = first.model();
        (void)model.appendJobs({{negative, std::nullopt}});
        ASSERT_TRUE(first.scheduler.runUntil([&] { return model.jobs().size() == 1 && model.jobs()[0].sourceBookmark; }));
        model.selectFrames({model.jobs()[0].id()});
        model.addMaskLayer(MaskKind::water);
        model.addMaskLayer(MaskKind::brush);
        model.addMaskLayer(MaskKind::linearGradient);
        ASSERT_EQ(model.jobs()[0].recipe.maskLayers.size(), 3u);
        const auto& layers = model.jobs()[0].recipe.maskLayers;
        model.renameMaskLayer(layers[1].id, "  Painted sky ");
        // A new water layer starts with its classes all ticked, so this unticks the first one. It
        // comes before the duplication so that the copy carries the same choice.
        model.toggleSceneClass(layers[0].id, layers[0].components[0].id, water[0]);
        // `true` inverts the copy. It goes in right after its source, so the order becomes Water,
        // Water Copy, Painted sky, Linear Gradient.
        model.duplicateMaskLayer(layers[0].id, true);
        saved = model.jobs()[0].recipe.maskLayers;
        ASSERT_TRUE(first.flush());
    }

    Launch second;
    ASSERT_EQ(second.model().jobs().size(), 1u);
    const std::vector<brisane::MaskLayer>& restored = second.model().jobs()[0].recipe.maskLayers;
    ASSERT_EQ(restored.size(), 4u);
    // Equality alone would also hold if the edits had gone wrong before the save, so the checks
    // below pin the names, order and classes.
    EXPECT_EQ(restored, saved);
    EXPECT_EQ(restored[0].name, "Water");
    EXPECT_EQ(restored[1].name, "Water Copy");
    EXPECT_TRUE(restored[1].inverted);
    EXPECT_EQ(restored[2].name, "Painted sky");
    EXPECT_EQ(restored[3].name, "Linear Gradient");
    const std::vector<std::string> unticked(water.begin() + 1, water.end());
    EXPECT_EQ(restored[0].components[0].semanticClassTokens, unticked);
    EXPECT_EQ(restored[1].components[0].semanticClassTokens, unticked);
}

}  // namespace
}  // namespace quessel
