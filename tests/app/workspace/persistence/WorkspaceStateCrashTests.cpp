// A process killed while it saves never costs the workspace file: the next load finds the
// last save that was reported done, or the one after it, and nothing left beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "support/TestPaths.h"
#include "workspace/persistence/SaveLoopChild.h"
#include "workspace/persistence/WorkspaceStateTestSupport.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Store = WorkspaceStateStore;

long savedNumberOf(const Store::LoadedState& loaded)
{
    const std::string& path = loaded.state.activeSourcePath.value_or("/frames/0.tif");  // "/frames/N.tif"
    return std::stol(path.substr(8));
}

// In memory where the system has a memory file system: a killed process loses what it had not
// renamed into place whether or not the disk was flushed, and there saves take microseconds
// instead of the milliseconds of two flushes, so the kills fall anywhere in the loop.
fs::path fastStateFileSystem()
{
    std::error_code error;
    return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// Thirty kills: ten rounds of three save loops at once, each in a folder of its own.
TEST(WorkspaceStateCrash, AKilledSaveLeavesTheLastReportedStateOrTheNextOne)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int loopsAtOnce = 3;
    test::TemporaryDirectory folders[loopsAtOnce] = {test::TemporaryDirectory(fastStateFileSystem()),
                                                     test::TemporaryDirectory(fastStateFileSystem()),
                                                     test::TemporaryDirectory(fastStateFileSystem())};
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        long lastReported[loopsAtOnce] = {};
        {
            std::vector<std::unique_ptr<test::SaveLoopChild>> loops;
            for (const auto& folder : folders)
                loops.push_back(std::make_unique<test::SaveLoopChild>(std::vector<std::string>{WORKSPACE_STATE_SAVE_LOOP, folder.path().string()}));
            // Kill them at a random moment after one to ten saves each.
            for (int i = 0; i < loopsAtOnce; ++i) {
                const long target = std::uniform_int_distribution<long>(1, 10)(random);
                while (lastReported[i] < target) {
                    const long number = loops[i]->nextReported();
                    ASSERT_NE(number, 0) << "a save loop ended by itself";
                    lastReported[i] = number;
                }
            }
            ::usleep(std::uniform_int_distribution<useconds_t>(0, 2000)(random));
            for (int i = 0; i < loopsAtOnce; ++i) {
                loops[i]->kill();
                while (long number = loops[i]->nextReported())
                    lastReported[i] = number;
            }
        }
        for (int i = 0; i < loopsAtOnce; ++i) {
            const Store::LoadOutcome outcome = Store(folders[i].path()).load();
            ASSERT_TRUE(test::loadedOf(outcome)) << "outcome " << outcome.index();
            const long saved = savedNumberOf(*test::loadedOf(outcome));
            EXPECT_TRUE(saved == lastReported[i] || saved == lastReported[i] + 1)
                << "saved " << saved << ", last reported " << lastReported[i];
            EXPECT_EQ(test::namesIn(folders[i].path()), std::vector<std::string>{"WorkspaceState.json"});
        }
    }
}

}  // namespace
}  // namespace quessel
