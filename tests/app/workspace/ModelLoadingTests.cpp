// The retouching models arriving after the model was made: what each completion installs,
// which caches the heal model drops, and the render each completion asks for.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>

#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;
using P = WorkspaceProperty;

// Checks what the workspace model does when its heal, denoise and sharpen models arrive after it
// was made. HeldLoads puts a gate before each load, and a test opens the gates through finish, in
// the order it wants. Most tests prepare the model's state by hand, let a load finish, and look at
// the runtimes installed, the caches left and the renders asked for. Counters and recorders are
// made after that preparation, so that only the arrival itself is measured. The last test needs no
// held load and calls the cancelling step directly.
enum class Load { heal, denoise, sharpen };

// A task that waits until it is cancelled (or for good).
Task<void> waitingForGood()
{
    co_await sleepFor(std::chrono::hours(1000));
}

// A model whose three loads wait for the test to let each one finish.
struct HeldLoads {
    // Declared first and so destroyed last: the model is built from the bench's environment and
    // needs its scheduler until the end.
    test::ModelTestBench bench;
    // A promise can be fulfilled only once, so each HeldLoads can finish a given load once; a test
    // that needs another order or outcome makes a new one.
    std::promise<void> heal, denoise, sharpen;
    std::unique_ptr<WorkspaceModel> model;

    explicit HeldLoads(bool withRuntimes)
    {
        // Without runtimes the loads still finish, but install nothing, and the tools count as
        // unavailable.
        if (withRuntimes) {
            bench.retouchModels->healRuntime = test::makeIdleTileRuntime("lama-test");
            bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
            bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("nafnet-test");
        }
        // The gates have to be in place before the model is made below, because making it starts
        // the loads, and a load without its gate would not wait.
        bench.retouchModels->healGate = heal.get_future().share();
        bench.retouchModels->denoiseGate = denoise.get_future().share();
        bench.retouchModels->sharpenGate = sharpen.get_future().share();
        model = std::make_unique<WorkspaceModel>(bench.environment());
        // Settles the start-up work; the three loads stay held behind their gates.
        bench.scheduler.runUntilIdle();
    }
    ~HeldLoads()
    {
        // A load still held would keep its queue (shared by the whole program) waiting.
        for (std::promise<void>* gate : {&heal, &denoise, &sharpen})
            try {
                // Throws for a load the test has already finished. That is expected and swallowed,
                // both so that the remaining gates are opened and because an exception must not
                // leave a destructor.
                gate->set_value();
            } catch (const std::future_error&) {
            }
        // The flags are set only as the scheduler runs, so it is run until all three loads have
        // reported, and only then is the model destroyed.
        bench.scheduler.runUntil([this] { return finished(Load::heal) && finished(Load::denoise) && finished(Load::sharpen); });
        model.reset();
    }

    bool finished(Load load) const
    {
        switch (load) {
        case Load::heal: return model->healModelLoadFinished();
        case Load::denoise: return model->denoiseModelLoadFinished();
        case Load::sharpen: return model->sharpenModelLoadFinished();
        }
        return false;
    }

    // Opens one gate, runs until that load's flag is set, then drains the scheduler so that work
    // started by the arrival is done before the caller counts it. A second call for the same load
    // would throw from set_value.
    void finish(Load load)
    {
        (load == Load::heal ? heal : load == Load::denoise ? denoise : sharpen).set_value();
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return finished(load); }));
        bench.scheduler.runUntilIdle();
    }

    // Adds a frame and makes it active. The scheduler is drained before returning, so the render
    // that activation brings is not counted by a counter made later.
    brisane::Uuid activeFrame()
    {
        model->modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs.emplace_back("/scans/a.tif"); });
        const brisane::Uuid frame = model->jobs().back().id();
        model->setActiveJobID(frame);
        bench.scheduler.runUntilIdle();
        return frame;
    }
};

// Every retouching cache filled, as if earlier renders had made them.
void fillRetouchCaches(WorkspaceModel& model, const brisane::Uuid& frame)
{
    // The images and most of the key parts are left empty, because the tests ask only whether an
    // entry is present. There are eleven entries, counting the failure record; a new retouching
    // cache has to be added here, in both checks below and in the expected order further down.
    model.setDenoiseFullWalkFailure(WorkspaceModel::DenoiseLocalFailureKey{frame, {}});
    model.setHealedFullCache(WorkspaceModel::SpotsImageCache{frame, {}, {}});
    model.setHealedProxyCache(WorkspaceModel::SpotsImageCache{frame, {}, {}});
    model.setDenoisedFullCache(WorkspaceModel::SpotsImageCache{frame, {}, {}});
    model.setDenoisedProxyCache(WorkspaceModel::SpotsImageCache{frame, {}, {}});
    model.setBlendedFullCache(WorkspaceModel::BlendedDenoiseCache{frame, {}, 0.5, false, {}});
    model.setBlendedProxyCache(WorkspaceModel::BlendedDenoiseCache{frame, {}, 0.5, false, {}});
    model.setSharpenedFullCache(WorkspaceModel::SharpenedImageCache{{frame, {}, 0, true, {}}, {}});
    model.setSharpenBlendedFullCache(WorkspaceModel::SharpenBlendedCache{{frame, {}, 0, true, {}}, 0.5, false, {}});
    model.setLoupeDenoisedTile(WorkspaceModel::LoupeDenoisedTile{{frame, {}, {}}, {}});
    model.setLoupeSharpenedTile(WorkspaceModel::LoupeSharpenedTile{{{frame, {}, {}}, 0, true, {}}, {}});
}

// True as soon as one entry is set, so a false result proves that all eleven are gone.
bool anyRetouchCacheLeft(const WorkspaceModel& model)
{
    return model.denoiseFullWalkFailure() || model.healedFullCache() || model.healedProxyCache()
           || model.denoisedFullCache() || model.denoisedProxyCache() || model.blendedFullCache()
           || model.blendedProxyCache() || model.sharpenedFullCache() || model.sharpenBlendedFullCache()
           || model.loupeDenoisedTile() || model.loupeSharpenedTile();
}

// Not the opposite of anyRetouchCacheLeft: with ten of the eleven left, that one is true and this
// one false. A partial drop therefore fails both the rows that expect the caches dropped and the
// rows that expect them kept.
bool allRetouchCachesLeft(const WorkspaceModel& model)
{
    return model.denoiseFullWalkFailure() && model.healedFullCache() && model.healedProxyCache()
           && model.denoisedFullCache() && model.denoisedProxyCache() && model.blendedFullCache()
           && model.blendedProxyCache() && model.sharpenedFullCache() && model.sharpenBlendedFullCache()
           && model.loupeDenoisedTile() && model.loupeSharpenedTile();
}

TEST(ModelLoading, EachLoadInstallsItsRuntimeWhateverOrderTheyFinishIn)
{
    // Three of the six possible orders; each load comes first in one of them.
    const std::array<Load, 3> orders[] = {
        {Load::heal, Load::denoise, Load::sharpen},
        {Load::sharpen, Load::denoise, Load::heal},
        {Load::denoise, Load::heal, Load::sharpen},
    };
    for (const auto& order : orders) {
        HeldLoads loads(true);
        WorkspaceModel& model = *loads.model;
        // Shows that the gates really hold; otherwise the order of the finish calls would mean
        // nothing.
        EXPECT_FALSE(model.healModelLoadFinished() || model.denoiseModelLoadFinished() || model.sharpenModelLoadFinished())
            << "all three held";
        for (Load load : order)
            loads.finish(load);
        EXPECT_TRUE(model.healAvailable());
        // The heal runtime is handed out as it is and can be compared directly. The other two sit
        // inside passes and are recognised by the version names HeldLoads gave them.
        EXPECT_EQ(model.mlRuntime(), loads.bench.retouchModels->healRuntime);
        EXPECT_TRUE(model.denoiseAvailable());
        ASSERT_TRUE(model.denoisePass());
        EXPECT_EQ(model.denoisePass()->modelVersion(), "scunet-test");
        EXPECT_TRUE(model.sharpenAvailable());
        ASSERT_TRUE(model.sharpenPass());
        EXPECT_EQ(model.sharpenPass()->modelVersion(), "nafnet-test");
    }
}

TEST(ModelLoading, TheHealModelsArrivalInstallsACompositorThatInpaintsWithIt)
{
    for (bool runtime : {true, false}) {
        HeldLoads loads(runtime);
        WorkspaceModel& model = *loads.model;
        // Holding this pointer keeps the first compositor alive, so a new one cannot get the same
        // address and the comparison by pointer is reliable.
        const std::shared_ptr<brisane::HealCompositor> before = model.healCompositor();
        ASSERT_TRUE(before) << "made with the model, without the heal model";
        EXPECT_FALSE(before->modelVersion());
        loads.finish(Load::heal);
        ASSERT_TRUE(model.healCompositor());
        if (runtime) {
            // The arrival puts a new compositor in place instead of changing the old one, so
            // whoever still holds the old one keeps working with it.
            EXPECT_NE(model.healCompositor(), before);
            EXPECT_EQ(model.healCompositor()->modelVersion(), brisane::HealCompositor::currentEngineVersion("lama-test"));
        } else {
            EXPECT_EQ(model.healCompositor(), before) << "no model: the compositor stays";
        }
    }
}

TEST(ModelLoading, TheLoadsRunAtOnceAndBesideBackgroundWork)
{
    // The sharpen load finishes while the other two still wait: none queues behind another.
    HeldLoads loads(false);
    loads.finish(Load::sharpen);
    // Confirms that the other two were still held when the sharpen load finished.
    EXPECT_FALSE(loads.model->healModelLoadFinished());
    EXPECT_FALSE(loads.model->denoiseModelLoadFinished());
}

TEST(ModelLoading, TheLoadingReadyAndUnavailableStates)
{
    // loading: neither flag; ready: both; unavailable: finished without a runtime.
    struct Row {
        const char* label;
        bool runtime;
        bool finishes;
        bool available, finished;
    };
    // The loading row has its runtimes as well, which shows that a runtime does not make a tool
    // available before its load has finished.
    const Row rows[] = {
        {"loading", true, false, false, false},
        {"ready", true, true, true, true},
        {"unavailable: no runtime", false, true, false, true},
    };
    for (const Row& row : rows) {
        // In the loading row no gate is opened by the test; the destructor opens them at the end
        // of the pass.
        HeldLoads loads(row.runtime);
        if (row.finishes) {
            loads.finish(Load::heal);
            loads.finish(Load::denoise);
            loads.finish(Load::sharpen);
        }
        const WorkspaceModel& model = *loads.model;
        for (auto [available, finished, name] :
             {std::tuple{model.healAvailable(), model.healModelLoadFinished(), "heal"},
              std::tuple{model.denoiseAvailable(), model.denoiseModelLoadFinished(), "denoise"},
              std::tuple{model.sharpenAvailable(), model.sharpenModelLoadFinished(), "sharpen"}}) {
            EXPECT_EQ(available, row.available) << row.label << ", " << name;
            EXPECT_EQ(finished, row.finished) << row.label << ", " << name;
        }
    }
}

TEST(ModelLoading, OnlyTheHealModelDropsTheCachesAndEveryArrivalRendersTheActiveFrame)
{
    struct Row {
        const char* label;
        Load load;
        bool runtime;
        bool activeFrame;
        std::optional<Tool> tool;
        bool cachesDropped;
        // renders counts every request, including the one from a restarted loupe. With the detail
        // tool an arrival therefore gives 1 + 1 = 2 renders and one restart.
        int renders, loupeRestarts;
    };
    // Only heal with a runtime drops the caches, with or without an active frame. The crop row
    // shows that the loupe restarts for the detail tool and not for just any tool, and the denoise
    // row without an active frame that the detail tool alone is not enough.
    const Row rows[] = {
        {"heal, active frame", Load::heal, true, true, std::nullopt, true, 1, 0},
        {"heal, no active frame", Load::heal, true, false, std::nullopt, true, 0, 0},
        // Under the detail tool the loupe restarts too; without a decode yet it asks for a render.
        {"heal, detail tool", Load::heal, true, true, Tool::detail, true, 2, 1},
        {"heal missing", Load::heal, false, true, std::nullopt, false, 0, 0},
        {"denoise, active frame", Load::denoise, true, true, Tool::crop, false, 1, 0},
        {"denoise, detail tool", Load::denoise, true, true, Tool::detail, false, 2, 1},
        {"denoise, no active frame", Load::denoise, true, false, Tool::detail, false, 0, 0},
        {"denoise missing", Load::denoise, false, true, Tool::detail, false, 0, 0},
        {"sharpen, active frame", Load::sharpen, true, true, std::nullopt, false, 1, 0},
        {"sharpen, no active frame", Load::sharpen, true, false, std::nullopt, false, 0, 0},
        {"sharpen missing", Load::sharpen, false, true, std::nullopt, false, 0, 0},
    };
    for (const Row& row : rows) {
        HeldLoads loads(row.runtime);
        WorkspaceModel& model = *loads.model;
        // Each row needs a frame for the cache keys, so one is made active first and the rows
        // without an active frame clear it again.
        const brisane::Uuid frame = loads.activeFrame();
        if (!row.activeFrame)
            model.setActiveJobID(std::nullopt);
        model.setActiveTool(row.tool);
        fillRetouchCaches(model, frame);
        // Works off what the changes of frame and tool set going, before the counter starts.
        loads.bench.scheduler.runUntilIdle();
        model.clearNotYetBuiltCalls();
        test::RenderRequestCounter renders(model);
        // A restart is recognised by the task handle having changed, so the result is 0 or 1
        // however often the loupe restarted.
        const std::optional<Task<void>> loupeBefore = model.loupeRenderTask();

        loads.finish(row.load);
        EXPECT_EQ(renders.count(), row.renders) << row.label;
        EXPECT_EQ(model.loupeRenderTask() != loupeBefore ? 1 : 0, row.loupeRestarts) << row.label;
        if (row.cachesDropped)
            EXPECT_FALSE(anyRetouchCacheLeft(model)) << row.label;
        else
            EXPECT_TRUE(allRetouchCachesLeft(model)) << row.label;
    }
}

TEST(ModelLoading, TheHealModelStopsTheTasksThenDropsTheCachesInOrder)
{
    HeldLoads loads(true);
    WorkspaceModel& model = *loads.model;
    const brisane::Uuid frame = loads.activeFrame();
    // Marks the frame as showing a denoised preview. Without this, stopping the full-size task
    // would ask for no render and the count at the end would be 1.
    model.modifyDenoisePreviewFrameJobIDs([&](WorkspaceModel::FrameIDSet& frames) { frames.insert(frame); });
    fillRetouchCaches(model, frame);
    // Three running tasks that wait for good, and their progress.
    TaskOwner owner(loads.bench.runtime);
    const Task<void> proxyTask = owner.start(waitingForGood());
    const Task<void> fullTask = owner.start(waitingForGood());
    const Task<void> sharpenTask = owner.start(waitingForGood());
    // The test keeps its own handles to the three tasks, because the model has dropped these
    // records by the time cancellation is checked.
    model.setDenoiseProxyTask(WorkspaceModel::DenoiseTaskRecord{frame, {}, brisane::Uuid::random(), proxyTask});
    model.setDenoiseFullTask(WorkspaceModel::DenoiseTaskRecord{frame, {}, brisane::Uuid::random(), fullTask});
    // Each progress gets a value so that clearing it is a real change that the recorder can see.
    model.setDenoiseFullProgress(0.25);
    model.setDenoiseLocalizedProgress(0.5);
    model.setSharpenFullTask(WorkspaceModel::SharpenTaskRecord{{frame, {}, 0, true, {}}, sharpenTask});
    model.setSharpenFullProgress(0.75);
    model.clearNotYetBuiltCalls();
    test::RenderRequestCounter renders(model);
    test::PropertyChangeRecorder recorder(model);
    loads.finish(Load::heal);
    EXPECT_TRUE(proxyTask.isCancelled());
    EXPECT_TRUE(fullTask.isCancelled());
    EXPECT_TRUE(sharpenTask.isCancelled());

    // Tasks and their progress go first, then the caches in the order fillRetouchCaches sets them.
    // A task still running after the caches were emptied could store a result that belongs to the
    // old state.
    const std::vector<P> expected = {
        P::denoiseProxyTask, P::denoiseFullTask, P::denoiseFullProgress, P::denoiseLocalizedProgress,
        P::sharpenFullTask, P::sharpenFullProgress, P::denoiseFullWalkFailure, P::healedFullCache,
        P::healedProxyCache, P::denoisedFullCache, P::denoisedProxyCache, P::blendedFullCache,
        P::blendedProxyCache, P::sharpenedFullCache, P::sharpenBlendedFullCache, P::loupeDenoisedTile,
        P::loupeSharpenedTile,
    };
    // The retouching state in the order it went (the render requests and the pass they start
    // announce their own properties meanwhile).
    std::vector<P> dropped;
    // Keeps the order and any repeats, so a property announced twice would make the list longer
    // than the seventeen expected and fail the comparison.
    for (P property : recorder.changes())
        if (std::ranges::find(expected, property) != expected.end())
            dropped.push_back(property);
    EXPECT_EQ(dropped, expected);
    // The stopped full-size task owed the active frame a render (its preview came from the
    // denoised proxy), and the heal model's arrival asks for one too.
    EXPECT_EQ(renders.count(), 2);
}

TEST(ModelLoading, StoppingTheTasksRendersOnlyAnActiveDenoisePreviewFrame)
{
    // A render is due only when all three conditions hold: the frame is active, it shows a denoise
    // preview, and a full task was there to stop. Each of the other rows takes away exactly one of
    // them.
    struct Row {
        const char* label;
        bool active;
        bool denoisePreview;
        bool fullTask;
        int renders;
    };
    const Row rows[] = {
        {"active denoise preview with a full task", true, true, true, 1},
        {"not a denoise preview", true, false, true, 0},
        {"not active", false, true, true, 0},
        {"no full task to stop", true, true, false, 0},
    };
    for (const Row& row : rows) {
        test::ModelTestBench bench;
        WorkspaceModel& model = bench.makeModel();
        TaskOwner owner(bench.runtime);
        const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
        if (row.active)
            model.setActiveJobID(frame);
        if (row.denoisePreview)
            model.modifyDenoisePreviewFrameJobIDs([&](WorkspaceModel::FrameIDSet& frames) { frames.insert(frame); });
        if (row.fullTask)
            model.setDenoiseFullTask(WorkspaceModel::DenoiseTaskRecord{frame, {}, brisane::Uuid::random(), owner.start(waitingForGood())});
        // Drains the render that making the frame active may have asked for, so that the counter
        // starts from rest.
        bench.scheduler.runUntilIdle();
        test::RenderRequestCounter renders(model);
        // Called directly, without a model arriving, so the count is 1 where the test above, with
        // the arrival's own render, has 2.
        model.cancelPreviewDenoiseAndSharpen();
        EXPECT_EQ(renders.count(), row.renders) << row.label;
        // The record is gone in each row, also where stopping the task asked for no render.
        EXPECT_FALSE(model.denoiseFullTask()) << row.label;
    }
}

}  // namespace
}  // namespace quessel
