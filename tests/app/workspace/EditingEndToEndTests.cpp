// Removing a frame and undoing it with the real services, made by the factory in a throwaway
// home: the library's loader makes the queue thumbnails, the thumbnail engine analyses one, and
// the real bookmarks count the accesses to the removed frame's file. The row comes back with the
// very pictures it showed, without decoding again and without its access ever ending; the
// access ends once, when the removal's step is finally thrown away.

#include <filesystem>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/ports/BookmarksPort.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using M = WorkspaceModel;

// The thumbnail engine's analysis of the frame's queue thumbnail, stored as the queue stores it.
Task<void> analyseThumbnail(WorkspaceModel& model, brisane::Uuid frame)
{
    const brisane::NegativeConversionJob& job = *model.job(frame);
    const brisane::QSAnalysisOptions options = makeAnalysisOptions(job, job.recipe);
    std::shared_ptr<EnginePort> engine = model.thumbnailEngine();
    const brisane::Image thumbnail = model.thumbnails().at(frame);
    auto analyse = [engine, thumbnail, options] {
        return engine->qsAnalyzeNegative(thumbnail, options, brisane::CancellationToken());
    };
    brisane::NegativeAutoAnalysis analysis = co_await onWorker(WorkerLane::interactive, std::move(analyse));
    model.modifyThumbnailAnalyses([&](auto& analyses) { analyses[frame] = analysis; });
    model.modifyThumbnailAnalysisKeys([&](auto& keys) { keys[frame] = options; });
}

TEST(EditingEndToEnd, ARemovedFrameComesBackWithItsPicturesAndItsAccessEndsOnceWhenTheStepGoes)
{
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    const fs::path first = scans / "frame 01.tif";
    const fs::path second = scans / "frame 02.tif";
    test::writeSyntheticNegative(first);
    test::writeSyntheticNegative(second);

    test::ThrowawayHome throwaway(home.path());
    test::ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, WorkerPoolSizes{2, 2});
    const SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> made =
        makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
    const test::EndsAsTheQuitDoes end(scheduler, made);
    WorkspaceModel& model = *made;
    model.setWorkspaceRestorePhase(M::WorkspaceRestorePhase::completed);

    model.addToQueue({first, second}, false);
    ASSERT_TRUE(scheduler.runUntil([&] {
        return model.jobs().size() == 2 && model.jobs()[1].sourceBookmark && model.thumbnails().size() == 2;
    }));
    const brisane::Uuid kept = model.jobs()[0].id();
    const brisane::Uuid removed = model.jobs()[1].id();
    ASSERT_EQ(model.activeJobID(), kept);
    Task<void> analysed = model.tasks().start(analyseThumbnail(model, removed));
    ASSERT_TRUE(scheduler.runUntil([&] { return analysed.isDone(); }));
    const brisane::Image thumbnail = model.thumbnails().at(removed);
    const brisane::NegativeAutoAnalysis analysis = model.thumbnailAnalyses().at(removed);

    // The frame holds an access to its file, as a restored frame does.
    SecurityScopedBookmarks& bookmarks = *services.bookmarks;
    const int formerCount = bookmarks.accessCount(second);
    const std::optional<BookmarksPort::ResolvedAccess> access =
        model.environment().bookmarks->resolveAndBeginAccess(*model.jobs()[1].sourceBookmark, true);
    ASSERT_TRUE(access);
    ASSERT_EQ(bookmarks.accessCount(second), formerCount + 1);

    model.removeFromQueue({removed});
    ASSERT_FALSE(model.isQueued(removed));

    model.undoOrRedo(false);
    scheduler.runUntilIdle();

    ASSERT_EQ(model.jobs().size(), 2u);
    EXPECT_EQ(model.jobs()[1].id(), removed) << "back at its place";
    EXPECT_TRUE(model.thumbnails().at(removed).isSameImage(thumbnail)) << "the very picture: nothing was decoded";
    EXPECT_EQ(model.thumbnailAnalyses().at(removed), analysis);
    EXPECT_EQ(model.activeJobID(), kept);
    EXPECT_EQ(bookmarks.accessCount(second), formerCount + 1) << "the access never ended";

    model.undoOrRedo(true);
    EXPECT_FALSE(model.isQueued(removed));
    EXPECT_EQ(bookmarks.accessCount(second), formerCount + 1) << "the removal's step holds the access";

    // The removal's step falls off the end of the history: its access ends, once.
    for (std::size_t edit = 0; edit < M::undoStepLimit + 5; ++edit)
        model.commitEdit({kept});
    EXPECT_EQ(bookmarks.accessCount(second), formerCount);
    test::endModelAsTheQuitDoes(scheduler, made);
}

}  // namespace
}  // namespace quessel
