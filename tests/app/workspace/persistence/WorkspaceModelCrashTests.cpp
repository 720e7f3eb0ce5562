// A model killed while the user edits never costs the workspace: programs that run the real
// model over the real services, editing and saving in a loop, are killed at random moments,
// and after each kill a fresh model restores every frame with at least the last exposure that
// was reported saved; the file is never set aside.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/TestPaths.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "workspace/persistence/SaveLoopChild.h"
#include "workspace/persistence/WorkspaceStateTestSupport.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Phase = WorkspaceModel::WorkspaceRestorePhase;

// The model's save loop program over the given frames, its standard error silenced.
std::unique_ptr<test::SaveLoopChild> startModelSaveLoop(const fs::path& home, const std::vector<fs::path>& scans)
{
    std::vector<std::string> arguments = {WORKSPACE_MODEL_SAVE_LOOP, home.string()};
    for (const fs::path& scan : scans)
        arguments.push_back(scan.string());
    return std::make_unique<test::SaveLoopChild>(std::move(arguments), true);
}

fs::path fastFileSystem()
{
    std::error_code error;
    return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

struct Restored {
    std::vector<fs::path> sources;
    long exposureEdit = 0;  // the active frame's exposure × 1000
    std::optional<fs::path> setAside;
    bool savingDisabled = false;
};

// What a fresh model over the real services in `home` restores.
Restored restoreIn(const fs::path& home)
{
    test::ThrowawayHome throwaway(home);
    test::ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, WorkerPoolSizes{1, 1});
    const SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> model =
        makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
    (void)model->tasks().start(model->restoreWorkspace());
    EXPECT_TRUE(scheduler.runUntil([&] { return model->workspaceRestorePhase() == Phase::completed; }));
    Restored restored;
    for (const brisane::NegativeConversionJob& job : model->jobs())
        restored.sources.push_back(job.sourceURL());
    if (const brisane::NegativeConversionJob* active = model->activeJob())
        restored.exposureEdit = std::lround(active->recipe.exposure * 1000);
    restored.setAside = model->workspaceSetAsideURL();
    restored.savingDisabled = model->workspaceSavingDisabled();
    test::endModelAsTheQuitDoes(scheduler, model);
    return restored;
}

// Twenty-four kills: four rounds of six loops at once (each start of the program costs far more
// than its saves), each loop in a home of its own that the next round's loop restores and
// edits on.
TEST(WorkspaceModelCrash, AKilledModelLosesAtMostItsUnsavedEditsAndNeverTheFile)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    test::TemporaryDirectory scansFolder;
    const std::vector<fs::path> scans = {scansFolder / "frame 1.tif", scansFolder / "frame 2.tif"};
    for (const fs::path& scan : scans)
        test::writeSyntheticNegative(scan);
    constexpr int loopsAtOnce = 6;
    std::vector<std::unique_ptr<test::TemporaryDirectory>> homes;
    for (int i = 0; i < loopsAtOnce; ++i)
        homes.push_back(std::make_unique<test::TemporaryDirectory>(fastFileSystem()));
    long lastReported[loopsAtOnce] = {};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            std::vector<std::unique_ptr<test::SaveLoopChild>> loops;
            for (const auto& home : homes)
                loops.push_back(startModelSaveLoop(home->path(), scans));
            // Kill each at a random moment after it reported one to five more saves.
            for (int i = 0; i < loopsAtOnce; ++i) {
                const long target = lastReported[i] + std::uniform_int_distribution<long>(1, 5)(random);
                while (lastReported[i] < target) {
                    const long edit = loops[i]->nextReported();
                    ASSERT_NE(edit, 0) << "a loop ended by itself";
                    ASSERT_GT(edit, lastReported[i]) << "it went on from the restored exposure";
                    lastReported[i] = edit;
                }
            }
            ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
            for (int i = 0; i < loopsAtOnce; ++i) {
                loops[i]->kill();
                while (long edit = loops[i]->nextReported())
                    lastReported[i] = edit;
            }
        }
        for (int i = 0; i < loopsAtOnce; ++i) {
            const Restored restored = restoreIn(homes[i]->path());
            EXPECT_EQ(restored.sources, scans) << "every frame is back";
            EXPECT_GE(restored.exposureEdit, lastReported[i]) << "at least the last exposure reported saved";
            EXPECT_FALSE(restored.setAside) << "the file was never set aside";
            EXPECT_FALSE(restored.savingDisabled);
            std::vector<std::string> names = test::namesIn(homes[i]->path() / ".local" / "share" / "Quessel");
            std::erase_if(names, [](const std::string& name) { return name.find("WorkspaceState") == std::string::npos; });
            EXPECT_EQ(names, std::vector<std::string>{"WorkspaceState.json"}) << "nothing set aside or left beside it";
            lastReported[i] = restored.exposureEdit;  // the next loop goes on from here
        }
    }
}

}  // namespace
}  // namespace quessel
