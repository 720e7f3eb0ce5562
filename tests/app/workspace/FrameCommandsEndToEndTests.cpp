// Frame commands end to end with the library's loader and a real thumbnail engine: settings
// pasted from one frame onto another render the second frame's queue positive again, the same
// as the first's, and a quarter turn turns its display thumbnail.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/FakeServices.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Recipe = brisane::NegativeConversionRecipe;

class RealThumbnailModel {
public:
    RealThumbnailModel()
    {
        ModelEnvironment environment;
        environment.runtime = &runtime;
        environment.wallClock = std::shared_ptr<const WallClock>(std::shared_ptr<void>(), &scheduler.wallClock());
        environment.imageLoader = makeLibraryImageLoader();
        environment.engine = makeLibraryEngine();
        environment.thumbnailEngine = makeLibraryEngine();
        environment.exporter = std::make_shared<test::FakeExporter>();
        environment.retouchModels = std::make_shared<test::FakeRetouchModels>();
        environment.workspaceStore = std::make_shared<test::FakeWorkspaceStore>();
        environment.bookmarks = std::make_shared<test::FakeBookmarks>();
        environment.thumbnailAnalysisStore = std::make_shared<test::FakeThumbnailAnalysisStore>();
        environment.preferences = std::make_shared<test::FakePreferences>();
        environment.filmBaseLibrary = std::make_shared<test::FakeFilmBaseLibrary>();
        environment.host = std::make_shared<test::FakeModelHost>();
        model = std::make_unique<WorkspaceModel>(environment);
        scheduler.runUntil([this] {
            return model->healModelLoadFinished() && model->denoiseModelLoadFinished()
                && model->sharpenModelLoadFinished();
        });
        scheduler.runUntilIdle();
    }
    ~RealThumbnailModel() { model.reset(); }

    brisane::Uuid addFrame(const fs::path& source)
    {
        brisane::NegativeConversionJob job(source);
        const brisane::Uuid id = job.id();
        model->modifyJobs([&job](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
        return id;
    }

    // Runs until every task the model started has ended (the waiting save aside).
    bool settle()
    {
        return scheduler.runUntil([this] {
            const auto& save = model->persistTask();
            const std::size_t waitingSave = save && !save->isDone() ? 1 : 0;
            return model->tasks().unfinishedTaskCount() == waitingSave;
        });
    }

    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    std::unique_ptr<WorkspaceModel> model;
};

bool sameBytes(const brisane::Image& first, const brisane::Image& second)
{
    const cv::Mat& a = brisane::imagePixels(first);
    const cv::Mat& b = brisane::imagePixels(second);
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::countNonZero(difference.reshape(1)) == 0;
}

TEST(FrameCommandsEndToEnd, PastedSettingsRenderTheQueuePositiveAgainAndARotationTurnsTheThumbnail)
{
    test::TemporaryDirectory scans;
    const fs::path firstFile = scans / "frame 01.tif";
    const fs::path secondFile = scans / "frame 02.tif";
    test::writeSyntheticNegative(firstFile);
    fs::copy_file(firstFile, secondFile);

    RealThumbnailModel services;
    WorkspaceModel& model = *services.model;
    const brisane::Uuid first = services.addFrame(firstFile);
    const brisane::Uuid second = services.addFrame(secondFile);
    for (const brisane::Uuid& frame : {first, second})
        model.loadQueueThumbnail(frame);
    ASSERT_TRUE(services.settle());
    ASSERT_TRUE(model.positiveThumbnails().contains(second));
    const brisane::Image secondBefore = model.positiveThumbnails().at(second);

    // The first frame's film type and profile change; its positive follows.
    const std::size_t at = *model.jobIndex(first);
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        jobs[at].recipe.filmType = brisane::FilmType::colorNegative;
        jobs[at].recipe.qsConversionProfile = brisane::QSConversionProfile::technical;
        jobs[at].recipe.exposure = 0.4;
    });
    model.invalidateDerivedState(first, false);
    model.refreshPositiveThumbnail(first, brisane::Image());
    ASSERT_TRUE(services.settle());
    ASSERT_EQ(model.positiveThumbnailRecipes().at(first), model.job(first)->recipe);

    model.copySettings(first);
    model.pasteSettings({second});
    ASSERT_TRUE(services.settle());

    const Recipe& pasted = model.job(second)->recipe;
    EXPECT_EQ(pasted.filmType, brisane::FilmType::colorNegative);
    EXPECT_EQ(pasted.qsConversionProfile, brisane::QSConversionProfile::technical);
    ASSERT_EQ(model.positiveThumbnailRecipes().at(second), pasted) << "the queue positive is of the pasted settings";
    EXPECT_FALSE(sameBytes(model.positiveThumbnails().at(second), secondBefore));
    EXPECT_TRUE(sameBytes(model.positiveThumbnails().at(second), model.positiveThumbnails().at(first)))
        << "the same negative under the same settings";

    const brisane::Image& thumbnail = model.thumbnails().at(second);
    model.rotateFrames({second}, true);
    ASSERT_TRUE(services.settle());
    const brisane::Image& turned = model.displayThumbnails().at(second);
    EXPECT_EQ(turned.width(), thumbnail.height());
    EXPECT_EQ(turned.height(), thumbnail.width());
    EXPECT_EQ(model.job(second)->recipe.rotationDegrees, 270);
}

}  // namespace
}  // namespace quessel
