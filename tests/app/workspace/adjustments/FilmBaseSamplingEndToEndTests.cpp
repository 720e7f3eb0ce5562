// Picking the film base over the real services the factory makes: a small synthetic negative the
// test writes, decoded by the real loader, measured and analysed by the real engine. A pick over
// the unexposed border commits a manual sample with its analysis stored and stamped, and the
// preview renders again; a pick across picture detail shows the engine's refusal and changes
// nothing.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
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

using namespace std::chrono_literals;

class FilmBaseSamplingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        negative = scans / "negative.tif";
        test::writeSyntheticNegative(negative);
        made = makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
        ASSERT_TRUE(scheduler.runUntil([&] {
            return model().healModelLoadFinished() && model().denoiseModelLoadFinished()
                && model().sharpenModelLoadFinished();
        }));
        brisane::NegativeConversionJob job(negative);
        frame = job.id();
        model().modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model().selectFrames({frame});
        ASSERT_TRUE(scheduler.runUntil([&] { return !model().renderInFlight() && model().renderedPreviews().contains(frame); }));
        scheduler.runUntilIdle();
    }
    void TearDown() override { test::endModelAsTheQuitDoes(scheduler, made); }

    WorkspaceModel& model() { return *made; }
    void pick(brisane::Rect box)
    {
        model().sampleFilmBase(box);
        ASSERT_TRUE(scheduler.runUntil([&] { return !model().filmBaseSampling(); }));
    }

    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    test::ThrowawayHome throwaway{home.path()};
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> made;
    std::filesystem::path negative;
    brisane::Uuid frame;
};

TEST_F(FilmBaseSamplingEndToEnd, APickOverTheBorderCommitsAndRendersAgain)
{
    const brisane::Image before = model().renderedPreviews().at(frame);
    pick({0.1, 0.88, 0.3, 0.1});  // the unexposed band along the bottom

    const brisane::NegativeConversionRecipe& recipe = model().job(frame)->recipe;
    ASSERT_TRUE(recipe.filmBaseSample) << model().filmBaseSampleMessage().value_or("");
    EXPECT_NEAR(recipe.filmBaseSample->normalizedRect.y, 0.88, 1e-9);
    EXPECT_GT(recipe.filmBaseSample->red, recipe.filmBaseSample->blue);  // an orange base
    EXPECT_FALSE(model().filmBaseSampleMessageIsError()) << model().filmBaseSampleMessage().value_or("");
    ASSERT_TRUE(model().analysisKeys().contains(frame));
    EXPECT_EQ(model().analysisKeys().at(frame).filmBaseSample, recipe.filmBaseSample);
    EXPECT_TRUE(model().analyses().contains(frame));
    EXPECT_EQ(recipe.qsAnalysisVersion, "qs-analysis-v7");
    EXPECT_EQ(model().analysesInFlight(), 0);

    // The debounced render of the committed pick publishes a new preview.
    scheduler.advance(1s);
    ASSERT_TRUE(scheduler.runUntil([&] {
        return !model().renderInFlight() && !model().renderedPreviews().at(frame).isSameImage(before);
    }));
}

TEST_F(FilmBaseSamplingEndToEnd, APickAcrossPictureDetailIsRefusedAndChangesNothing)
{
    const brisane::NegativeConversionRecipe before = model().job(frame)->recipe;
    pick({0.05, 0.3, 0.9, 0.4});  // across the grey wedge

    EXPECT_EQ(model().job(frame)->recipe, before);
    ASSERT_TRUE(model().filmBaseSampleMessage());
    EXPECT_TRUE(model().filmBaseSampleMessageIsError());
    EXPECT_TRUE(model().filmBaseSampleMessage()->starts_with("That patch"));
}

}  // namespace
}  // namespace quessel
