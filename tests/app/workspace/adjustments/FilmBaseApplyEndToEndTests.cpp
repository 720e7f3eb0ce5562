// Applying a saved film base over the real services the factory makes, on three small synthetic
// negatives the test writes: a base picked and saved on the first frame is applied to all three;
// the frame set to the other film type is skipped with "film type mismatch", the others take the
// base with their analyses stored and stamped and their queue positives drawn again, and the
// workspace to be saved carries their marks.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/PersistedWorkspaceJob.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::FilmType;

using test::keepResult;

// Follows one film base from sampling to saving, with the host as the fake part of the model.
// Files are queued, film types set, the base sampled and saved on the first frame, then applied to
// the three frames, and finally the workspace is flushed. Work finishes on worker pools while the
// test drives the scheduler by hand, so results are read after runUntil has seen the condition
// they depend on. Frames are followed by their ids through the whole run.
TEST(FilmBaseApplyEndToEnd, ABaseSavedOnOneFrameIsAppliedToTheRollAndTheOtherFilmTypeIsSkipped)
{
    // Both directories are declared first and so destroyed last, after the model and the services
    // that use files in them.
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    const std::vector<std::filesystem::path> files{scans / "frame 01.tif", scans / "frame 02.tif", scans / "frame 03.tif"};
    for (const auto& file : files)
        test::writeSyntheticNegative(file);
    // Has to exist before the standard locations are asked for below.
    test::ThrowawayHome throwaway(home.path());
    test::ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, WorkerPoolSizes{2, 2});
    const SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> made = makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
    // Declared after the model and the scheduler, so it is destroyed first and can still use both.
    const test::EndsAsTheQuitDoes end(scheduler, made);
    WorkspaceModel& model = *made;
    // The test starts no restore of a saved workspace, so the phase is set by hand.
    model.setWorkspaceRestorePhase(WorkspaceModel::WorkspaceRestorePhase::completed);
    // Both flags must be clear: a render may be in flight while the other flag is not set, or the
    // reverse.
    const auto settled = [&] { return !model.renderInFlight() && !model.isRendering(); };

    model.addToQueue(files, false);
    // Waiting for the three thumbnails as well as the jobs lets the first decoding finish before
    // the recipes are changed.
    ASSERT_TRUE(scheduler.runUntil([&] { return model.jobs().size() == 3 && model.thumbnails().size() == 3; }));
    const brisane::Uuid first = model.jobs()[0].id();
    const brisane::Uuid second = model.jobs()[1].id();
    const brisane::Uuid third = model.jobs()[2].id();
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        jobs[0].recipe.filmType = FilmType::colorNegative;
        jobs[1].recipe.filmType = FilmType::colorNegative;
        jobs[2].recipe.filmType = FilmType::blackAndWhite;  // the other kind: skipped
    });
    // The last selection decides which frame is sampled, which is why the donor name below is
    // frame 01.
    model.selectFrames({second});
    model.selectFrames({first});
    ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.renderedPreviews().contains(first); }));

    model.sampleFilmBase({0.1, 0.88, 0.3, 0.1});  // the unexposed band along the bottom
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.filmBaseSampling(); }));
    // The model's own message is printed on failure, since it can tell why no sample was taken.
    ASSERT_TRUE(model.job(first)->recipe.filmBaseSample) << model.filmBaseSampleMessage().value_or("");
    ASSERT_EQ(model.saveFilmBase("Roll 7"), std::nullopt);
    const SavedFilmBase base = model.savedFilmBases().at(0);
    EXPECT_EQ(base.fenceFilmType, FilmType::colorNegative);
    EXPECT_EQ(base.donorFrameName, "frame 01.tif");
    ASSERT_TRUE(scheduler.runUntil(settled));
    // The second frame may have no positive yet. An empty image then takes its place, and the
    // first picture drawn later counts as a change.
    const brisane::Image secondPositive = model.positiveThumbnails().contains(second)
                                              ? model.positiveThumbnails().at(second) : brisane::Image();

    model.applySavedFilmBase(base.id, {first, second, third}, false);
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.filmBaseApplyProgress(); }));
    // Lets work that was put on a timer come due before the wait below.
    scheduler.advance(1s);
    // Being settled is not enough, as it can hold before the new drawing has begun; the second
    // frame's picture must also differ from the one kept above.
    ASSERT_TRUE(scheduler.runUntil([&] {
        return settled() && model.positiveThumbnails().contains(second)
               && !model.positiveThumbnails().at(second).isSameImage(secondPositive);
    }));

    const WorkspaceModel::FilmBaseApplyReport report = *model.filmBaseApplyReport();
    EXPECT_EQ(report.baseName, "Roll 7");
    EXPECT_EQ(report.total, 3);
    // Three frames in total: two take the base and one is skipped.
    EXPECT_EQ(report.appliedCount, 2);
    ASSERT_EQ(report.skips.size(), 1u);
    EXPECT_EQ(report.skips[0].frameName, "frame 03.tif");
    EXPECT_EQ(report.skips[0].reason, "film type mismatch");
    // The first frame is the donor and had the sample already, but it goes through the run like
    // the second and gets its mark and stamp there.
    for (const brisane::Uuid& frame : {first, second}) {
        const brisane::NegativeConversionRecipe& recipe = model.job(frame)->recipe;
        EXPECT_EQ(recipe.filmBaseSample, base.sample);
        ASSERT_TRUE(model.analysisKeys().contains(frame));
        EXPECT_EQ(model.analysisKeys().at(frame).filmBaseSample, base.sample);
        EXPECT_TRUE(model.analyses().contains(frame));
        EXPECT_EQ(recipe.qsAnalysisVersion, "qs-analysis-v7");  // stamped
        EXPECT_EQ(model.appliedFilmBaseByJobID().at(frame), (WorkspaceModel::AppliedFilmBaseMark{base.id, "Roll 7"}));
    }
    EXPECT_FALSE(model.job(third)->recipe.filmBaseSample);
    EXPECT_FALSE(model.appliedFilmBaseByJobID().contains(third));
    EXPECT_EQ(model.activeFilmBaseSelection().kind, WorkspaceModel::FilmBaseSelection::Kind::applied);

    // What the workspace file will hold.
    int marked = 0;
    // Marks are counted over the saved jobs, so the check does not depend on their order.
    for (const WorkspaceModel::PersistedJob& saved : model.persistedJobs())
        if (saved.appliedFilmBaseID == base.id && saved.appliedFilmBaseName == "Roll 7")
            ++marked;
    EXPECT_EQ(marked, 2);
    // Empty until the flush has returned, which keeps "not finished" apart from a flush that
    // returned false.
    std::optional<bool> flushed;
    (void)model.tasks().start(keepResult(model.flushWorkspaceSave(), flushed));
    ASSERT_TRUE(scheduler.runUntil([&] { return flushed.has_value(); }));
    EXPECT_TRUE(*flushed);
    // Ends the renders before the objects above are destroyed.
    ASSERT_TRUE(scheduler.runUntil(settled));
}

}  // namespace
}  // namespace quessel
