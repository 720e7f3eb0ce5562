#pragma once

#include <filesystem>
#include <functional>

namespace brisane::atomicfile {

// A test seam: the system calls of the atomic-file helper that a test can make fail. Local
// file systems do not fail a write, a flush, a close or a rename on demand, and tests that
// run as root pass every permission check, so the failure is injected where the helper makes
// the call: the call is not made (a failed close still closes the descriptor) and the helper
// goes on exactly as it would after the system returned that error.
enum class FaultPoint {
    open,         // opening a file to read it whole (readFile)
    read,         // each read(2) of readFile
    create,       // creating a temporary file to write
    write,        // each write(2) of writeAll
    writeBack,    // fsync(2) of a temporary file ahead of its install
    flush,        // fsync(2) of a written file
    close,        // close(2) of a written file
    rename,       // moving a file onto its destination, replacing or not
    flushFolder,  // fsync(2) of the folder after a move into it
};

// While it lives, calls at `point` for a path that `appliesTo` accepts (any path when it is
// empty) fail with the errno value `error`, the first `times` of them (all of them when
// `times` is negative); later calls go through. Process-wide, so it reaches the helper on any
// thread; one fault at a time.
class InjectedFault {
public:
    InjectedFault(FaultPoint point, int error, int times = -1,
                  std::function<bool(const std::filesystem::path&)> appliesTo = {});
    ~InjectedFault();
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;

    // How many calls it has failed so far.
    int failures() const;
};

// For the helper itself: the errno value the call at `point` for `path` must fail with, or 0
// when no fault applies (counts the failure).
int injectedError(FaultPoint point, const std::filesystem::path& path);

}  // namespace brisane::atomicfile
