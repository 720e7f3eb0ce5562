#pragma once

#include <cstdint>

namespace brisane {

// Starts writing a file that grows front to back out to the device while it is still being
// written, some megabytes at a time and without waiting for the device: the flush that makes
// the finished file durable then finds little left to write. Advice only: errors are left for
// that flush to report.
class ProgressiveWriteBack {
public:
    explicit ProgressiveWriteBack(int descriptor) : descriptor_(descriptor) {}

    // The file's bytes before `end` are written.
    void writtenUpTo(std::uint64_t end);

private:
    static constexpr std::uint64_t stepBytes = std::uint64_t(4) << 20;
    int descriptor_;
    std::uint64_t started_ = 0;  // write-back was started for the bytes before this
};

}  // namespace brisane
