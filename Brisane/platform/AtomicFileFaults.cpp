/*
 * Keeps one process-wide fault that a test arms and that code asks about where it would make a
 * system call. The constructor fills the shared slot and the destructor empties it; in between,
 * injectedError matches point and path, uses up one failure and returns the error.
 */
#include "Brisane/platform/AtomicFileFaults.h"

#include <atomic>
#include <cassert>
#include <mutex>
#include <optional>
#include <utility>

namespace brisane::atomicfile {

namespace {

struct ActiveFault {
    FaultPoint point;
    int error;
    int timesLeft;  // negative: without limit
    std::function<bool(const std::filesystem::path&)> appliesTo;
    int failures = 0;
};

std::mutex faultMutex;
std::optional<ActiveFault> activeFault;         // guarded by faultMutex
std::atomic<bool> anyFault{false};              // lets the calls skip the lock when none is set

}  // namespace

InjectedFault::InjectedFault(FaultPoint point, int error, int times,
                             std::function<bool(const std::filesystem::path&)> appliesTo)
{
    std::lock_guard lock(faultMutex);
    assert(!activeFault && "one injected fault at a time");
    activeFault = ActiveFault{point, error, times, std::move(appliesTo)};
    anyFault = true;
}

InjectedFault::~InjectedFault()
{
    std::lock_guard lock(faultMutex);
    activeFault.reset();
    anyFault = false;
}

int InjectedFault::failures() const
{
    std::lock_guard lock(faultMutex);
    return activeFault ? activeFault->failures : 0;
}

int injectedError(FaultPoint point, const std::filesystem::path& path)
{
    // A relaxed load is enough here, because the slot itself is only read under the mutex below.
    if (!anyFault.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard lock(faultMutex);
    if (!activeFault || activeFault->point != point || activeFault->timesLeft == 0)
        return 0;
    // The predicate runs with the mutex held, so it must not call injectedError or failures
    // itself.
    if (activeFault->appliesTo && !activeFault->appliesTo(path))
        return 0;
    // With 2, two matching calls fail and the third finds 0 above; a negative count is left alone
    // and so never runs out.
    if (activeFault->timesLeft > 0)
        --activeFault->timesLeft;
    ++activeFault->failures;
    return activeFault->error;
}

}  // namespace brisane::atomicfile
