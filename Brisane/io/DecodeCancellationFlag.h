#pragma once

#include <mutex>

namespace brisane {

// Shared by reference between a decode request and its job: set once when the request is
// cancelled, never cleared. Jobs are matched to their flag by identity.
class DecodeCancellationFlag {
public:
    DecodeCancellationFlag() = default;
    DecodeCancellationFlag(const DecodeCancellationFlag&) = delete;
    DecodeCancellationFlag& operator=(const DecodeCancellationFlag&) = delete;

    void set()
    {
        std::lock_guard lock(lock_);
        value_ = true;
    }

    bool isSet() const
    {
        std::lock_guard lock(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    bool value_ = false;
};

}  // namespace brisane
