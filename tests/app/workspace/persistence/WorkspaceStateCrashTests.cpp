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
#include "workspace/persistence/WorkspaceStateTestSupport.h"

extern char** environ;

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Store = WorkspaceStateStore;

// The save loop program, its standard output read line by line.
class SaveLoop {
public:
    explicit SaveLoop(const fs::path& dataFolder)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const std::string program = WORKSPACE_STATE_SAVE_LOOP;
        const std::string folder = dataFolder.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), nullptr};
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output_ = ::fdopen(fds[0], "r");
        if (spawned != 0)
            throw std::runtime_error("posix_spawn: " + std::to_string(spawned));
    }
    ~SaveLoop()
    {
        kill();
        std::fclose(output_);
    }

    // The next number reported saved; 0 when the program ended.
    long nextReported()
    {
        long number = 0;
        return std::fscanf(output_, "%ld", &number) == 1 ? number : 0;
    }
    void kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

private:
    pid_t pid_ = 0;
    std::FILE* output_ = nullptr;
};

long savedNumberOf(const Store::LoadedState& loaded)
{
    const std::string& path = loaded.state.activeSourcePath.value_or("/frames/0.tif");  // "/frames/N.tif"
    return std::stol(path.substr(8));
}

// In memory where the system has a memory file system: a killed process loses what it had not
// renamed into place whether or not the disk was flushed, and there saves take microseconds
// instead of the milliseconds of two flushes, so the kills fall anywhere in the loop.
fs::path fastFileSystem()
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
    test::TemporaryDirectory folders[loopsAtOnce] = {test::TemporaryDirectory(fastFileSystem()),
                                                     test::TemporaryDirectory(fastFileSystem()),
                                                     test::TemporaryDirectory(fastFileSystem())};
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        long lastReported[loopsAtOnce] = {};
        {
            std::vector<std::unique_ptr<SaveLoop>> loops;
            for (const auto& folder : folders)
                loops.push_back(std::make_unique<SaveLoop>(folder.path()));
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
