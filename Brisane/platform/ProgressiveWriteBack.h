#pragma once

#include <cstdint>
#include <future>

namespace brisane {

// Starts writing a file that grows front to back out to the device while it is still being
// written, a megabyte at a time and without waiting for the device: the flush that makes the
// finished file durable then finds little left to write. The requests are made on a queue of
// their own, so the writer does not wait while the file system allocates the blocks it delayed
// allocating (the request does that); they run in order, and the object waits for them when it
// dies, so the descriptor must stay open until then. Advice only: errors are left for that
// flush to report.
class ProgressiveWriteBack {
public:
    explicit ProgressiveWriteBack(int descriptor) : descriptor_(descriptor) {}
    ~ProgressiveWriteBack();
    ProgressiveWriteBack(const ProgressiveWriteBack&) = delete;
    ProgressiveWriteBack& operator=(const ProgressiveWriteBack&) = delete;

    // The file's bytes before `end` are written.
    void writtenUpTo(std::uint64_t end);

private:
    static constexpr std::uint64_t stepBytes = std::uint64_t(1) << 20;
    int descriptor_;
    std::uint64_t started_ = 0;   // write-back was asked for the bytes before this
    std::future<void> lastAsked_;  // the latest request; those before it ran first
};

}  // namespace brisane
