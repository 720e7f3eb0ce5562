#pragma once

#include <atomic>
#include <mutex>

namespace brisane {

// Set by a cancelled preview task so that the render queue does not render: a lock and a
// Boolean, false when created. `flag()` gives the render settings the Boolean to watch between
// bands.
class RenderCancellationFlag {
public:
    void set()
    {
        std::lock_guard lock(mutex_);
        value_ = true;
    }
    bool value() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    const std::atomic<bool>* flag() const { return &value_; }

private:
    mutable std::mutex mutex_;
    std::atomic<bool> value_{false};
};

}  // namespace brisane
