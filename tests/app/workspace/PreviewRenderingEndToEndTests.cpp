// The render path over the real services made by the factory: a small synthetic negative the test
// writes, decoded by the real loader, analysed and rendered by the real engine.

#include <array>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

// The red, green and blue of the preview's pixel at (x, y).
std::array<int, 3> pixelAt(const brisane::Image& image, int x, int y)
{
    // The step between pixels comes from the image itself, so a fourth channel would be skipped
    // over. The image needs at least three 8-bit channels, and x and y must lie inside it, as
    // nothing here checks them.
    const int channels = image.channels();
    const std::uint8_t* pixel = image.row(y) + x * channels;
    return {pixel[0], pixel[1], pixel[2]};
}

TEST(PreviewRenderingEndToEnd, ARealNegativeIsConvertedPublishedAndShownTurnedInSplitView)
{
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    test::ThrowawayHome throwaway(home.path());
    // The standard locations are asked for only once the throwaway home exists, so that the
    // services opened below work in the test's directory.
    const ApplicationLocations locations = ApplicationLocations::standard();

    test::ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, WorkerPoolSizes{2, 2});
    const SharedServices services = SharedServices::open(locations);
    std::unique_ptr<WorkspaceModel> made = makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
    // Declared after the scheduler, the services and the model, so it is destroyed before them and
    // can still use them when the test ends, also when an ASSERT returns early.
    const test::EndsAsTheQuitDoes end(scheduler, made);
    WorkspaceModel& model = *made;
    // The three model loads end before a frame is added and before the observer is connected, so
    // what they announce is not counted below.
    ASSERT_TRUE(scheduler.runUntil([&] {
        return model.healModelLoadFinished() && model.denoiseModelLoadFinished() && model.sharpenModelLoadFinished();
    }));

    brisane::NegativeConversionJob job(negative);
    const brisane::Uuid frame = job.id();
    model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
    // Filled by the observer below, which holds all three by reference. It is connected after the
    // frame was added, so that change is not counted.
    std::vector<double> progress;
    int recipeWrites = 0;
    int savesScheduled = 0;
    QObject::connect(&model.notifier(), &WorkspaceModelNotifier::propertyChanged, [&](WorkspaceProperty property) {
        if (property == WorkspaceProperty::persistTask)
            ++savesScheduled;
        if (property == WorkspaceProperty::conversionProgress && model.conversionProgress())
            progress.push_back(model.conversionProgress()->fraction);
        // The local job is a copy of the one in the model. It takes over the recipe at each change
        // of version, so a further jobs notification with the same version adds nothing to the
        // count.
        if (property == WorkspaceProperty::jobs && model.job(frame)
            && model.job(frame)->recipe.qsAnalysisVersion != job.recipe.qsAnalysisVersion) {
            ++recipeWrites;
            job.recipe = model.job(frame)->recipe;
        }
    });
    model.clearNotYetBuiltCalls();
    model.selectFrames({frame});
    // A failure ends the wait too. The expectation on the preview state then reports it, instead
    // of the scheduler running on for a conversion that cannot come.
    auto converted = [&] {
        const brisane::ConversionPreviewState& state = model.job(frame)->previewState;
        return state == brisane::ConversionPreviewState::converted() || state.failure();
    };
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && converted(); }));
    // The histogram is waited for separately, since the end of the pass does not mean that it has
    // been stored.
    ASSERT_TRUE(scheduler.runUntil([&] { return model.histogram().has_value(); }));

    // The whole sequence is compared, so a stage that is skipped, repeated or out of order fails
    // the test.
    EXPECT_EQ(progress, (std::vector<double>{0.05, 0.4, 0.55, 0.85, 1.0}));
    EXPECT_FALSE(model.conversionProgress());
    EXPECT_EQ(model.job(frame)->previewState, brisane::ConversionPreviewState::converted());
    EXPECT_EQ(model.job(frame)->recipe.qsAnalysisVersion, "qs-analysis-v7");
    EXPECT_EQ(recipeWrites, 1) << "stamped once";
    EXPECT_EQ(savesScheduled, 2) << "the stamp's save, and the activation's";
    EXPECT_EQ(model.histogram()->sampleCount, test::syntheticNegativeWidth * test::syntheticNegativeHeight);

    // A plausible positive: the wedge's grey patches come out neutral and light to dark as the
    // negative's patches go dark to light.
    ASSERT_TRUE(model.renderedPreviews().contains(frame));
    const brisane::Image& preview = model.renderedPreviews().at(frame);
    ASSERT_EQ(preview.width(), test::syntheticNegativeWidth);
    ASSERT_EQ(preview.height(), test::syntheticNegativeHeight);
    int previousGreen = -1;
    for (int patch = 0; patch < 6; ++patch) {
        // Samples the middle row at x = 20, 60, 100, 140, 180 and 220, one point for each of the
        // six patches. Red and blue may differ from green by up to 12 of 255 levels and still pass
        // as neutral.
        const auto [red, green, blue] = pixelAt(preview, 20 + 40 * patch, test::syntheticNegativeHeight / 2);
        EXPECT_LE(std::abs(red - green), 12) << "patch " << patch;
        EXPECT_LE(std::abs(blue - green), 12) << "patch " << patch;
        if (patch > 0) {
            EXPECT_NE(green, previousGreen) << "patch " << patch;
        }
        previousGreen = green;
    }

    // A turn makes the split-view negative; the identity removes it.
    model.modifyJobs([&](auto& jobs) { jobs[0].recipe.rotationDegrees = 90; });
    // The recipe is changed first and the render asked for afterwards, so the new pass reads the
    // turned recipe.
    model.requestRender(false);
    ASSERT_TRUE(scheduler.runUntil([&] { return model.displaySourcePreviews().contains(frame); }));
    // A quarter turn swaps the sides: the negative's width is the file's height.
    EXPECT_EQ(model.displaySourcePreviews().at(frame).width(), test::syntheticNegativeHeight);
    EXPECT_EQ(model.displaySourcePreviews().at(frame).height(), test::syntheticNegativeWidth);
    model.modifyJobs([&](auto& jobs) { jobs[0].recipe.rotationDegrees = 0; });
    model.requestRender(false);
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.displaySourcePreviews().contains(frame); }));
    EXPECT_FALSE(model.displaySourceTransforms().contains(frame));
    // The entry may go before the pass has ended, so the test lets the pass and its cycle finish
    // before everything is torn down.
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
}

}  // namespace
}  // namespace quessel
