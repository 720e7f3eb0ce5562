// Adding a folder and invalidating its frame with the real services, made by the factory in a
// throwaway home: the library's listing, real bookmarks, the real engine's analysis and the
// real thumbnail-analysis store.

#include <filesystem>

#include <gtest/gtest.h>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/BookmarksPort.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/ports/ThumbnailAnalysisStorePort.h"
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

// Decodes the frame's file and analyses it under the frame's options, as a render pass does,
// and stores both in the model.
Task<void> decodeAndAnalyse(WorkspaceModel& model, brisane::Uuid frame)
{
    // The reference to the job is used only before the first co_await. The path and the options
    // are copies, so a change to the queue while a worker runs cannot leave the coroutine reading
    // a frame that is gone. The model itself must outlive the task.
    const brisane::NegativeConversionJob& job = *model.job(frame);
    const fs::path url = brisane::qsSourceURL(job, job.recipe.qsInputSource);
    const brisane::QSAnalysisOptions options = makeAnalysisOptions(job, job.recipe);
    std::shared_ptr<ImageLoaderPort> loader = model.environment().imageLoader;
    // The closure holds its own shared pointer and path, so that the worker does not have to reach
    // into the model from its thread.
    auto decode = [loader, url] {
        return loader->loadFullResolution(url, brisane::DecodePriority::fullResolution, brisane::CancellationToken());
    };
    brisane::Image source = co_await onWorker(WorkerLane::interactive, std::move(decode));
    std::shared_ptr<EnginePort> engine = model.engine();
    auto analyse = [engine, source, options] {
        return engine->qsAnalyzeNegative(source, options, brisane::CancellationToken());
    };
    brisane::NegativeAutoAnalysis analysis = co_await onWorker(WorkerLane::interactive, std::move(analyse));
    // Runs after both workers have delivered, so the preview, the options and the analysis appear
    // together and under the same frame. The options are stored as the key that tells what the
    // analysis was made for.
    model.modifySourcePreviews([&](auto& previews) { previews[frame] = source; });
    model.modifyAnalysisKeys([&](auto& keys) { keys[frame] = options; });
    model.modifyAnalyses([&](auto& analyses) { analyses[frame] = analysis; });
}

// Goes once through the whole course: folder, frame, bookmark, analysis, store, invalidation. Each
// stage uses the result of the one before, so the ASSERTs stop the test where going on would read
// something missing.
TEST(QueueEndToEnd, AFolderBecomesAnActiveFrameWhoseInvalidationEmptiesTheStore)
{
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    const fs::path roll = scans / "roll 12";
    fs::create_directories(roll);
    const fs::path negative = roll / "frame 01.tif";
    // Has to be a file that can really be decoded, because the real loader and engine work on it
    // below.
    test::writeSyntheticNegative(negative);

    // Has to stand before ApplicationLocations::standard(), so that the services open their files
    // in the throwaway home and not in the user's.
    test::ThrowawayHome throwaway(home.path());
    test::ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, WorkerPoolSizes{2, 2});
    const SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> made =
        makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
    // Declared after the scheduler, the runtime and the model, so it is destroyed before them,
    // also when an ASSERT leaves the test early.
    const test::EndsAsTheQuitDoes end(scheduler, made);
    WorkspaceModel& model = *made;
    model.setWorkspaceRestorePhase(WorkspaceModel::WorkspaceRestorePhase::completed);

    model.addToQueue({roll}, false);
    // The frame is in the queue before its bookmark has been minted, so waiting for the frame
    // alone would make the dereference below depend on timing.
    ASSERT_TRUE(scheduler.runUntil([&] { return model.jobs().size() == 1 && model.jobs()[0].sourceBookmark; }));

    const brisane::NegativeConversionJob& job = model.jobs()[0];
    const brisane::Uuid frame = job.id();
    EXPECT_EQ(job.sourceURL(), negative);
    EXPECT_EQ(model.selectedJobIDs(), WorkspaceModel::FrameIDSet{frame});
    EXPECT_EQ(model.activeJobID(), frame);
    const std::optional<BookmarksPort::ResolvedAccess> access =
        model.environment().bookmarks->resolveAndBeginAccess(*job.sourceBookmark, true);
    ASSERT_TRUE(access) << "the minted bookmark resolves";
    EXPECT_EQ(access->url, negative);
    // Resolving gives back the bookmark to keep from then on. Being equal to the stored one means
    // that no renewal was needed.
    EXPECT_EQ(access->bookmark, *job.sourceBookmark) << "not stale";
    // Ends the access that resolveAndBeginAccess began above.
    model.environment().bookmarks->endAccess(access->url);

    Task<void> analysed = model.tasks().start(decodeAndAnalyse(model, frame));
    ASSERT_TRUE(scheduler.runUntil([&] { return analysed.isDone(); }));
    ASSERT_TRUE(model.analyses().contains(frame));
    // A copy, because the invalidation removes the entry from the model and the store is asked
    // with the same options afterwards.
    const brisane::QSAnalysisOptions options = model.analysisKeys().at(frame);
    ThumbnailAnalysisStorePort& store = *model.queueThumbnailAnalysisStore();
    // Asked before recording, as recordAnalysis needs the file's identity and the generation that
    // this lookup returns.
    const ThumbnailAnalysisStorePort::Lookup before = store.lookup(negative, options);
    ASSERT_TRUE(before.identity);
    store.recordAnalysis(negative, *before.identity, before.generation, options, model.analyses().at(frame));
    // Shows that the entry was really there. Otherwise the empty lookup after the invalidation
    // would prove nothing.
    ASSERT_TRUE(store.lookup(negative, options).analysis) << "the store holds the frame's analysis";

    // The false says that the source file itself has not changed. The analysis and its key are
    // dropped from the model and the store, while the decoded source is kept.
    model.invalidateDerivedState(frame, false);

    EXPECT_FALSE(model.analyses().contains(frame));
    EXPECT_FALSE(model.analysisKeys().contains(frame));
    EXPECT_TRUE(model.sourcePreviews().contains(frame)) << "the file did not change: its decode stays";
    // The lookup waits behind the removal on the store's queue.
    EXPECT_FALSE(store.lookup(negative, options).analysis);
    test::endModelAsTheQuitDoes(scheduler, made);
}

}  // namespace
}  // namespace quessel
