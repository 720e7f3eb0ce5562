// A film base saved by one model is there for the next one: two models over the real services
// made one after the other in the same throwaway home, the second reading what the first saved.
// A sample that is not a number is refused by the real store and leaves nothing behind.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

// One launch of the application's model in the current home.
struct Launch {
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{1, 1}};
    SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> model =
        makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());

    ~Launch()
    {
        test::endModelAsTheQuitDoes(scheduler, model);
        scheduler.runUntilIdle();
    }

    // A colour-negative frame with this sample, made active.
    void addActiveFrame(const std::filesystem::path& source, const brisane::FilmBaseSample& sample)
    {
        brisane::NegativeConversionJob job(source);
        job.recipe.filmType = brisane::FilmType::colorNegative;
        job.recipe.filmBaseSample = sample;
        const brisane::Uuid id = job.id();
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
        model->setActiveJobID(id);
    }
};

TEST(SavedFilmBaseRestart, ABaseSavedByOneModelIsReadBackWithItsDateByTheNext)
{
    test::TemporaryDirectory home;
    test::ThrowawayHome throwaway(home.path());
    const brisane::FilmBaseSample sample{{0.05, 0.9, 0.3, 0.08}, 0.812, 0.546, 0.331, "display-p3"};
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    SavedFilmBase saved;
    {
        Launch first;
        first.addActiveFrame("/scans/roll 7/frame 03.tif", sample);
        ASSERT_EQ(first.model->saveFilmBase("Portra 400, roll 7"), std::nullopt);
        saved = first.model->savedFilmBases().at(0);

        first.addActiveFrame("/scans/roll 7/frame 04.tif", {{0.1, 0.1, 0.1, 0.1}, notANumber, 0.5, 0.3, "display-p3"});
        EXPECT_EQ(first.model->saveFilmBase("Not a number"),
                  "This film base couldn't be saved because its measurement isn't a valid number.");
        EXPECT_EQ(first.model->savedFilmBases().size(), 1u);
    }

    Launch second;
    ASSERT_EQ(second.model->savedFilmBases().size(), 1u);
    const SavedFilmBase& read = second.model->savedFilmBases()[0];
    EXPECT_EQ(read.id, saved.id);
    EXPECT_EQ(read.name, "Portra 400, roll 7");
    EXPECT_EQ(read.sample, sample);
    EXPECT_EQ(read.fenceFilmType, brisane::FilmType::colorNegative);
    EXPECT_EQ(read.donorResolvedFilmType, brisane::FilmType::colorNegative);
    EXPECT_EQ(read.donorFrameName, "frame 03.tif");
    // The stored date keeps whole seconds.
    EXPECT_EQ(read.savedDate, std::chrono::floor<std::chrono::seconds>(saved.savedDate));
    EXPECT_EQ(second.model->savedFilmBasesNewestFirst(), second.model->savedFilmBases());
}

}  // namespace
}  // namespace quessel
