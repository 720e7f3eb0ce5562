// A new model: the initial values of its properties, the services it reads while it is made,
// and the four tasks it starts.

#include <chrono>

#include <gtest/gtest.h>

#include <algorithm>

#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

// Checks what a workspace model holds once it is made and what its start-up tasks have done after
// the scheduler ran. A test fills the fakes of a bench first, because the model reads preferences,
// the film base library and the thumbnail store during construction; then it makes the model and
// compares its getters. bench.makeModel() returns with the model loads finished, while one test
// builds the model from the bench's environment to see the tasks before they run. The helper makes
// a library entry whose name and date are what the order test compares.
SavedFilmBase savedBase(const char* name, std::chrono::system_clock::time_point date)
{
    SavedFilmBase base;
    base.id = brisane::Uuid::random();
    base.name = name;
    base.savedDate = date;
    return base;
}

TEST(WorkspaceModelConstruction, StartsWithTheInitialValues)
{
    test::ModelTestBench bench;
    WorkspaceModel& model = bench.makeModel();

    EXPECT_FALSE(model.activeTool());
    EXPECT_EQ(model.previewMode(), WorkspaceModel::PreviewMode::positive);
    EXPECT_EQ(model.zoomMode(), WorkspaceModel::ZoomMode::fit);
    EXPECT_EQ(model.splitPosition(), 0.5);
    EXPECT_EQ(model.spotBrushRadius(), 12);
    EXPECT_TRUE(model.healZoomFit());
    EXPECT_EQ(model.healZoomFactor(), 2);
    EXPECT_EQ(model.maskBrushRadius(), 24);
    EXPECT_EQ(model.maskBrushFeather(), 0.5);
    EXPECT_EQ(model.maskBrushIntensity(), 1);
    EXPECT_TRUE(model.maskOverlayVisible());
    EXPECT_EQ(model.cropAspect(), CropAspect::free);
    EXPECT_EQ(model.workspaceRestorePhase(), WorkspaceModel::WorkspaceRestorePhase::notStarted);
    EXPECT_TRUE(model.jobs().empty());
    EXPECT_FALSE(model.activeJobID());
    EXPECT_FALSE(model.filmBaseApplyNotice());
    EXPECT_FALSE(model.clippedChannelNotice());
    EXPECT_EQ(model.activeExportOperationCount(), 0);
    EXPECT_EQ(model.analysesInFlight(), 0);
    EXPECT_FALSE(model.isSettlingForTermination());
    // The clock belongs to the bench's scheduler and not to the system, so a date stamped during
    // construction can be compared exactly.
    EXPECT_EQ(model.lastInteractionDate(), bench.scheduler.wallClock().now());
}

TEST(WorkspaceModelConstruction, TakesItsServicesFromTheEnvironment)
{
    test::ModelTestBench bench;
    // Set before the model is made, which is when it is read. One flag of three is raised, so
    // getters that mixed up their models would show it.
    bench.retouchModels->denoiseBundled = true;
    WorkspaceModel& model = bench.makeModel();

    EXPECT_EQ(model.engine(), bench.engine);
    EXPECT_EQ(model.thumbnailEngine(), bench.thumbnailEngine);
    // The two checks above would also pass if the bench handed out a single engine twice; this one
    // rules that out.
    EXPECT_NE(model.engine(), model.thumbnailEngine());
    EXPECT_EQ(model.queueThumbnailAnalysisStore(), bench.thumbnailAnalysisStore);
    EXPECT_EQ(model.healFillModeDefaults(), bench.preferences);
    EXPECT_EQ(bench.thumbnailAnalysisStore->loads, 1) << "the cache starts reading its file";
    // Reading the cache has begun, but writing has not been enabled at this point.
    EXPECT_EQ(bench.thumbnailAnalysisStore->writeEnables, 0);
    EXPECT_TRUE(model.denoiseBundled());
    EXPECT_FALSE(model.healBundled());
    EXPECT_FALSE(model.sharpenBundled());
}

TEST(WorkspaceModelConstruction, StartsFourTasksAndTheLoadsEndWithoutARuntime)
{
    test::ModelTestBench bench;
    // Built directly because makeModel() would return with the loads already done. Declared after
    // the bench, the model is destroyed before the fakes it uses.
    WorkspaceModel model(bench.environment());
    ASSERT_TRUE(model.healModelLoadTask());
    ASSERT_TRUE(model.denoiseModelLoadTask());
    ASSERT_TRUE(model.sharpenModelLoadTask());
    ASSERT_TRUE(model.prewarmTask());
    EXPECT_FALSE(model.healModelLoadFinished()) << "construction waits for nothing";

    // No runtime was put into the fakes, so the loads finish empty-handed. Finished and available
    // are separate states: here the first becomes true and the second stays false.
    bench.scheduler.runUntil([&] {
        return model.healModelLoadFinished() && model.denoiseModelLoadFinished() && model.sharpenModelLoadFinished();
    });
    EXPECT_FALSE(model.healAvailable());
    EXPECT_FALSE(model.denoiseAvailable());
    EXPECT_FALSE(model.sharpenAvailable());
    EXPECT_FALSE(model.mlRuntime());
    EXPECT_FALSE(model.denoisePass());
    EXPECT_FALSE(model.sharpenPass());
    // One load each for heal, denoise and sharpen. The fourth task, the prewarm, adds none.
    EXPECT_EQ(bench.retouchModels->loadCount(), 3);
    EXPECT_TRUE(model.healModelLoadTask()->isDone());
    bench.scheduler.runUntilIdle();
    EXPECT_TRUE(model.notYetBuiltCalls().empty()) << "no load found a runtime: nothing is discarded or rendered";
    ASSERT_TRUE(model.healCompositor()) << "a compositor without the heal model";
    EXPECT_FALSE(model.healCompositor()->modelVersion());
}

TEST(WorkspaceModelConstruction, ALoadThatGivesARuntimeInstallsIt)
{
    test::ModelTestBench bench;
    // Two of the three models get a runtime, which shows that a load without a result does not
    // hold back the others.
    bench.retouchModels->healRuntime = test::makeIdleTileRuntime("lama-test");
    bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
    WorkspaceModel& model = bench.makeModel();

    EXPECT_TRUE(model.healAvailable());
    EXPECT_TRUE(model.healModelLoadFinished());
    EXPECT_EQ(model.mlRuntime(), bench.retouchModels->healRuntime);
    EXPECT_TRUE(model.denoiseAvailable());
    ASSERT_TRUE(model.denoisePass());
    EXPECT_EQ(model.denoisePass()->modelVersion(), "scunet-test");
    EXPECT_FALSE(model.sharpenAvailable()) << "the sharpen model did not load";
    EXPECT_TRUE(model.sharpenModelLoadFinished());
    const auto& calls = model.notYetBuiltCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cancelPreviewDenoiseAndSharpen()"), 0) << "built now";
    EXPECT_FALSE(model.renderCycleToken()) << "no active frame: the arrivals render nothing";
}

TEST(WorkspaceModelConstruction, ReadsTheHealFillModesWithoutWritingThemBack)
{
    struct Case {
        const char* name;
        std::optional<std::string> color;
        std::optional<std::string> blackAndWhite;
        HealFillMode expectedColor;
        HealFillMode expectedBlackAndWhite;
    };
    // The stored text must match exactly: "Model" with a capital is unknown and falls back to
    // sampled, just as a missing text does.
    const Case cases[] = {
        {"model and missing", "model", std::nullopt, HealFillMode::model, HealFillMode::sampled},
        {"both missing", std::nullopt, std::nullopt, HealFillMode::sampled, HealFillMode::sampled},
        {"sampled and model", "sampled", "model", HealFillMode::sampled, HealFillMode::model},
        {"unknown texts", "Model", "inpaint", HealFillMode::sampled, HealFillMode::sampled},
    };
    for (const Case& c : cases) {
        test::ModelTestBench bench;
        // A missing text leaves its key out of the fake altogether, which is a different input
        // from an empty text.
        if (c.color)
            bench.preferences->values["healFillMode"] = *c.color;
        if (c.blackAndWhite)
            bench.preferences->values["healFillModeBlackAndWhite"] = *c.blackAndWhite;
        WorkspaceModel& model = bench.makeModel();
        EXPECT_EQ(model.healFillModeColor(), c.expectedColor) << c.name;
        EXPECT_EQ(model.healFillModeBlackAndWhite(), c.expectedBlackAndWhite) << c.name;
        // The fallback stays in the model. Writing it back would overwrite a stored text that the
        // model does not know.
        EXPECT_TRUE(bench.preferences->writes.empty()) << c.name;
    }
}

TEST(WorkspaceModelConstruction, LoadsTheSavedFilmBaseLibrary)
{
    struct Case {
        const char* name;
        bool couldNotBeRead;
        std::optional<std::string> setAsideKey;
        // An expected result, not an input: it is true where the library could not be read and no
        // set-aside key exists. With a key the copy worked, and a readable library needs none.
        bool copyFailed;
    };
    const Case cases[] = {
        {"readable", false, std::nullopt, false},
        {"unreadable and set aside", true, "savedFilmBaseLibrary.v1.unreadable-20261214-101500", false},
        {"unreadable and not set aside", true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        test::ModelTestBench bench;
        bench.filmBaseLibrary->loaded.couldNotBeRead = c.couldNotBeRead;
        bench.filmBaseLibrary->loaded.setAsideKey = c.setAsideKey;
        WorkspaceModel& model = bench.makeModel();
        EXPECT_EQ(bench.filmBaseLibrary->loads, 1) << c.name;
        EXPECT_EQ(model.savedFilmBaseLibraryCouldNotBeRead(), c.couldNotBeRead) << c.name;
        EXPECT_EQ(model.savedFilmBaseLibraryCopyFailed(), c.copyFailed) << c.name;
    }
}

TEST(WorkspaceModelConstruction, KeepsTheLibraryInItsOrderAndNewestFirst)
{
    // A fixed day, 20000 days after the clock's epoch, keeps the order independent of when the
    // test runs.
    const auto day = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000));
    test::ModelTestBench bench;
    // The dates are day 0, +2 and +1, so the stored order is sorted neither way. Newest first
    // gives Gold, Ektar, Portra, which simply reversing the stored order would not produce.
    bench.filmBaseLibrary->loaded.library = {savedBase("Portra", day), savedBase("Gold", day + 48h),
                                             savedBase("Ektar", day + 24h)};
    WorkspaceModel& model = bench.makeModel();

    ASSERT_EQ(model.savedFilmBases().size(), 3u);
    EXPECT_EQ(model.savedFilmBases()[0].name, "Portra");
    ASSERT_EQ(model.savedFilmBasesNewestFirst().size(), 3u);
    EXPECT_EQ(model.savedFilmBasesNewestFirst()[0].name, "Gold");
    EXPECT_EQ(model.savedFilmBasesNewestFirst()[1].name, "Ektar");
    EXPECT_EQ(model.savedFilmBasesNewestFirst()[2].name, "Portra");
}

}  // namespace
}  // namespace quessel
