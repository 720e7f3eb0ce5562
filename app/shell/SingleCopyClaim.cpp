/*
 * Decides once whether this process may build a workspace and keeps the answer. The first claim
 * finds the lock file, tries the lock and turns the outcome into a state; later ones only read
 * that state. Both an acquired and an unavailable lock answer true, so a failure to lock does not
 * stop the program.
 */
#include "app/shell/SingleCopyClaim.h"

#include <iostream>
#include <type_traits>
#include <variant>

namespace quessel {

SingleCopyClaim& SingleCopyClaim::ofProcess()
{
    static SingleCopyClaim claim;
    return claim;
}

bool SingleCopyClaim::claim(const LockFileLocator& lockFileURL, const SingleInstanceLock::SystemCalls& calls)
{
    return claim(lockFileURL, calls, std::cerr);
}

bool SingleCopyClaim::claim(const LockFileLocator& lockFileURL, const SingleInstanceLock::SystemCalls& calls,
                            std::ostream& log)
{
    // After the first claim the arguments are ignored, even if they name another lock file.
    if (state_ != State::notYetClaimed)
        return state_ != State::heldByAnotherCopy;

    // Stored before the attempt, so the path is known even when another copy holds the lock.
    lockFileURL_ = lockFileURL();
    if (!lockFileURL_) {
        state_ = State::unavailable;
        unavailableReason_ = "no data folder";
    } else {
        SingleInstanceLock::AcquireOutcome acquired = SingleInstanceLock::acquire(*lockFileURL_, calls);
        // Visited by non-const reference so that the lock can be moved out; it stays held as long
        // as this object keeps it.
        std::visit(
            [this](auto& outcome) {
                using Outcome = std::decay_t<decltype(outcome)>;
                if constexpr (std::is_same_v<Outcome, SingleInstanceLock::Acquired>) {
                    state_ = State::acquired;
                    lock_ = std::move(outcome.lock);
                } else if constexpr (std::is_same_v<Outcome, SingleInstanceLock::Unavailable>) {
                    state_ = State::unavailable;
                    unavailableReason_ = outcome.reason;
                } else {
                    state_ = State::heldByAnotherCopy;
                }
            },
            acquired);
    }

    if (state_ == State::unavailable)
        log << "SingleInstance: workspace lock unavailable (" << unavailableReason_
            << "); continuing without single-copy protection" << std::endl;
    else if (state_ == State::heldByAnotherCopy)
        log << "SingleInstance: another copy holds the workspace; this copy builds no workspace and quits" << std::endl;
    return state_ != State::heldByAnotherCopy;
}

bool claimSingleCopy()
{
    return SingleCopyClaim::ofProcess().claim();
}

}  // namespace quessel
