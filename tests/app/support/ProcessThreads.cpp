/*
 * Counts this process's threads through Linux's /proc, which lists one directory for each thread.
 */
#include "support/ProcessThreads.h"

#include <filesystem>

namespace quessel::test {

int processThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

}  // namespace quessel::test
