#pragma once

// A save loop program run as a child process: it reports each number it has saved on its
// standard output, one a line, until a test kills it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace quessel::test {

class SaveLoopChild {
public:
    // `arguments[0]` is the program. Its standard error goes to /dev/null when `quiet`.
    explicit SaveLoopChild(std::vector<std::string> arguments, bool quiet = false)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output_ = ::fdopen(fds[0], "r");
        if (spawned != 0)
            throw std::runtime_error("posix_spawn: " + std::to_string(spawned));
    }
    SaveLoopChild(const SaveLoopChild&) = delete;
    SaveLoopChild& operator=(const SaveLoopChild&) = delete;
    ~SaveLoopChild()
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

}  // namespace quessel::test
