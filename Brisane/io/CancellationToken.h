#pragma once

#include <functional>
#include <memory>

namespace brisane {

class CancellationRegistration;

// A cancellation request shared by reference: the task that asked for some work keeps one
// copy and cancels it; the blocking operation doing the work holds another and reacts. Once
// cancelled it stays cancelled. Thread-safe; copies share the state.
class CancellationToken {
public:
    CancellationToken();  // a fresh token, not cancelled

    // Marks the token cancelled and runs every registered action once, on this thread.
    // Later calls do nothing.
    void cancel() const;
    bool isCancelled() const;

    // Registers an action to run when the token is cancelled: on the cancelling thread, or
    // at once on this thread when the token is already cancelled. The action stays
    // registered as long as the returned object lives. Dropping the registration while the
    // action runs on another thread waits for the action to end (so the action may touch
    // what the registering code keeps alive until then); the action must not itself wait
    // for the code that drops the registration.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> action) const;

    bool isSameToken(const CancellationToken& other) const { return state_ == other.state_; }

    struct State;

private:
    std::shared_ptr<State> state_;
};

class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<CancellationToken::State> state, unsigned long long id)
        : state_(std::move(state)), id_(id) {}
    ~CancellationRegistration() { reset(); }
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;

    void reset();  // removes the action if it has not run; waits for it while it runs on another thread

private:
    std::weak_ptr<CancellationToken::State> state_;
    unsigned long long id_ = 0;
};

}  // namespace brisane
