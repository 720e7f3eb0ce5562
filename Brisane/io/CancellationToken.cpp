/*
 * Runs registered actions once when a token is cancelled, and lets a registration withdraw its
 * action before then. Token copies share one State, whose mutex guards the flag, the action map
 * and the record of the running action. Actions run with the mutex released, so cancel() notes the
 * id and thread of the current one, and reset() uses that note to decide whether to wait.
 */
#include "Brisane/io/CancellationToken.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace brisane {

struct CancellationToken::State {
    std::mutex lock;
    bool cancelled = false;
    // Takes the lowest id first, so actions run in the order of registration. None can be added
    // meanwhile, because onCancel checks the flag under the same lock.
    unsigned long long nextId = 1;
    std::map<unsigned long long, std::function<void()>> actions;
    // The action being run by cancel(), and on which thread, so that dropping its
    // registration elsewhere can wait for it to end.
    unsigned long long runningId = 0;
    std::thread::id runningThread;
    std::condition_variable actionEnded;
};

CancellationToken::CancellationToken()
    : state_(std::make_shared<State>())
{
}

void CancellationToken::cancel() const
{
    std::unique_lock lock(state_->lock);
    if (state_->cancelled)
        return;
    state_->cancelled = true;
    while (!state_->actions.empty()) {
        auto next = state_->actions.begin();
        std::function<void()> action = std::move(next->second);
        state_->runningId = next->first;
        state_->runningThread = std::this_thread::get_id();
        state_->actions.erase(next);
        // The mutex is not recursive: an action that asks isCancelled() or drops a registration
        // would deadlock if it were still held.
        lock.unlock();
        struct Ended {
            State& state;
            std::unique_lock<std::mutex>& lock;
            ~Ended()
            {
                lock.lock();
                state.runningId = 0;
                state.actionEnded.notify_all();
            }
        };
        {
            Ended ended{*state_, lock};
            // Declared after `ended` and so destroyed before it: a waiting reset() resumes only
            // once the action's captures are gone too, even if the action throws.
            std::function<void()> running = std::move(action);
            running();
        }
    }
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(state_->lock);
    return state_->cancelled;
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> action) const
{
    {
        std::lock_guard lock(state_->lock);
        if (!state_->cancelled) {
            unsigned long long id = state_->nextId++;
            state_->actions.emplace(id, std::move(action));
            return CancellationRegistration(state_, id);
        }
    }
    // Reached only when already cancelled, with the lock released by the scope above; the empty
    // registration returned has nothing to remove.
    action();
    return {};
}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : state_(std::move(other.state_))
    , id_(std::exchange(other.id_, 0))
{
}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept
{
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void CancellationRegistration::reset()
{
    // The registration holds the state weakly, so once the state is gone there is no action left
    // to remove.
    if (auto state = state_.lock()) {
        std::function<void()> removed;  // destroyed outside the lock
        {
            std::unique_lock lock(state->lock);
            auto it = state->actions.find(id_);
            if (it != state->actions.end()) {
                removed = std::move(it->second);
                state->actions.erase(it);
            } else if (state->runningId == id_ && state->runningThread != std::this_thread::get_id()) {
                // Running on the cancelling thread right now: whatever it touches must
                // outlive it, so wait for it to end.
                state->actionEnded.wait(lock, [&] { return state->runningId != id_; });
            }
        }
    }
    state_.reset();
    id_ = 0;
}

}  // namespace brisane
