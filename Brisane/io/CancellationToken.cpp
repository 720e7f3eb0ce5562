#include "Brisane/io/CancellationToken.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace brisane {

struct CancellationToken::State {
    std::mutex lock;
    bool cancelled = false;
    unsigned long long nextId = 1;
    std::map<unsigned long long, std::function<void()>> actions;
};

CancellationToken::CancellationToken()
    : state_(std::make_shared<State>())
{
}

void CancellationToken::cancel() const
{
    std::map<unsigned long long, std::function<void()>> actions;
    {
        std::lock_guard lock(state_->lock);
        if (state_->cancelled)
            return;
        state_->cancelled = true;
        actions.swap(state_->actions);
    }
    for (auto& [id, action] : actions)
        action();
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
    if (auto state = state_.lock()) {
        std::function<void()> removed;  // destroyed outside the lock
        {
            std::lock_guard lock(state->lock);
            auto it = state->actions.find(id_);
            if (it != state->actions.end()) {
                removed = std::move(it->second);
                state->actions.erase(it);
            }
        }
    }
    state_.reset();
    id_ = 0;
}

}  // namespace brisane
