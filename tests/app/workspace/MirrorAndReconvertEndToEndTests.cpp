// Mirror and Reconvert over the real services made by the factory, on a small synthetic negative
// the test writes: a mirrored frame renders as the left-right mirror image of its cropped positive
// (the crop frames the same part of the picture) and Undo brings the first picture back; after a
// reconversion the next render analyses the frame again and stamps its recipe anew.

#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/Tasks.h"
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

// Drives the whole workspace model over real services on one small negative, and checks mirroring,
// undo and reconversion by the published picture and the recipe. SetUp writes the negative, opens
// the services, makes the model and runs the manual scheduler until the three retouching loads
// have finished. A test then calls add, which stores the job's id in frame; renderSettles and
// preview work on that id, so add has to come first. A preview belongs to the current recipe only
// once renderSettles has returned true, because an edit leaves the earlier picture published for a
// while.
class RealModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        negative = scans / "negative.tif";
        test::writeSyntheticNegative(negative);
        services = std::make_unique<SharedServices>(SharedServices::open(ApplicationLocations::standard()));
        made = makeApplicationModel(runtime, *services, std::make_shared<test::FakeModelHost>());
        // A load that brings a model asks for another render of the active frame, so all three are
        // over before a test adds one.
        ASSERT_TRUE(scheduler.runUntil([&] {
            return model().healModelLoadFinished() && model().denoiseModelLoadFinished()
                && model().sharpenModelLoadFinished();
        }));
    }
    void TearDown() override
    {
        // The model was made from *services, so it is ended before they are released.
        test::endModelAsTheQuitDoes(scheduler, made);
        services.reset();
    }

    WorkspaceModel& model() { return *made; }
    void add(brisane::NegativeConversionJob job)
    {
        // Read before the move below, which leaves job without a dependable id.
        frame = job.id();
        model().modifyJobs([&](auto& jobs) { jobs.push_back(std::move(job)); });
        model().selectFrames({frame});
    }
    // Runs until the preview of the frame's recipe as it stands now is published.
    bool renderSettles()
    {
        // The idle flags alone could hold between an edit and the start of its render, so the
        // published recipe is compared too. After a mirror the last render still says mirrored =
        // false while the job says true, and the wait goes on. Only mirroring and rotation are
        // compared; a change of the crop alone would not be waited for.
        return scheduler.runUntil([&] {
            const auto& published = model().lastPublishedRender();
            const brisane::NegativeConversionRecipe& recipe = model().job(frame)->recipe;
            return !model().renderInFlight() && !model().isRendering() && published && published->jobID == frame
                && published->recipe.mirrored == recipe.mirrored && published->recipe.rotationDegrees == recipe.rotationDegrees
                && model().renderedPreviews().contains(frame);
        });
    }
    // The clone gives the test pixels of its own, which stay comparable after the model publishes
    // another picture.
    cv::Mat preview() { return brisane::imagePixels(model().renderedPreviews().at(frame)).clone(); }

    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    // Takes home.path(), so home must be declared above it; in the same way runtime needs
    // scheduler, and made needs runtime and services.
    test::ThrowawayHome throwaway{home.path()};
    std::filesystem::path negative;
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    std::unique_ptr<SharedServices> services;
    std::unique_ptr<WorkspaceModel> made;
    brisane::Uuid frame;
};

// Gives the greatest absolute difference of any channel of any pixel. Pictures of unlike size or
// type cannot be compared by cv::norm, so they are recorded as a failure here; the 1e9 also breaks
// the upper limits, but would pass ASSERT_GT by itself. If the two sizes printed are equal, it is
// the type that differs.
double largestDifference(const cv::Mat& first, const cv::Mat& second)
{
    if (first.size() != second.size() || first.type() != second.type()) {
        ADD_FAILURE() << "sizes " << first.cols << "x" << first.rows << " and " << second.cols << "x" << second.rows;
        return 1e9;
    }
    return cv::norm(first, second, cv::NORM_INF);
}

TEST_F(RealModelTest, AMirroredFrameRendersTheMirrorImageOfTheSameCropAndUndoBringsItBack)
{
    brisane::NegativeConversionJob job(negative);
    // The crop spans 0.0625 to 0.5625 across, off centre. Applied to the flipped picture without
    // conversion it would show the source's 0.4375 to 0.9375 instead, and the comparison with
    // flipped would fail.
    job.recipe.cropRect = brisane::CGRectCodable(0.0625, 0.125, 0.5, 0.75);  // the wedge's darker half
    add(job);
    ASSERT_TRUE(renderSettles());
    const cv::Mat before = preview();
    cv::Mat flipped;
    cv::flip(before, flipped, 1);
    // Without this gap a mirror that did nothing could pass the check below, whose limit is 2.
    ASSERT_GT(largestDifference(before, flipped), 20) << "the picture must tell left from right";

    model().toggleMirror({frame});
    ASSERT_TRUE(renderSettles());
    EXPECT_LE(largestDifference(preview(), flipped), 2) << "the same part of the picture, flipped";

    model().undoOrRedo(false);
    // The published render is still the mirrored one, so this waits for the unmirrored recipe to
    // be rendered.
    ASSERT_TRUE(renderSettles());
    EXPECT_FALSE(model().job(frame)->recipe.mirrored);
    EXPECT_LE(largestDifference(preview(), before), 2);
    ASSERT_TRUE(scheduler.runUntil([&] { return !model().renderInFlight() && !model().isRendering(); }));
}

TEST_F(RealModelTest, AfterReconvertTheNextRenderAnalysesAgainAndStampsTheRecipe)
{
    add(brisane::NegativeConversionJob(negative));
    ASSERT_TRUE(renderSettles());
    // Both must be present first, or their absence after the reconversion would prove nothing.
    ASSERT_TRUE(model().job(frame)->recipe.qsAnalysisVersion.has_value());
    ASSERT_TRUE(model().analyses().contains(frame));

    model().reconvertFrame(frame);
    // Read before the scheduler runs again, so this is what reconvertFrame itself cleared, not yet
    // stamped by the next render.
    EXPECT_FALSE(model().job(frame)->recipe.qsAnalysisVersion);
    EXPECT_FALSE(model().analyses().contains(frame));

    // renderSettles would not be enough here: the render published before the reconversion can
    // still match in mirroring and rotation.
    ASSERT_TRUE(scheduler.runUntil([&] {
        return !model().renderInFlight() && !model().isRendering() && model().analyses().contains(frame)
            && model().job(frame)->recipe.qsAnalysisVersion.has_value();
    }));
    EXPECT_TRUE(model().job(frame)->recipe.qsResolvedInputSource.has_value());
}

}  // namespace
}  // namespace quessel
