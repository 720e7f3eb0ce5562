/*
 * Turns reports of a file's written length into sync_file_range requests, run in order on one
 * queue that all objects share; started_ marks how far requests reach, and the destructor waits on
 * the newest.
 */
#include "Brisane/platform/ProgressiveWriteBack.h"

#include <fcntl.h>

#include <memory>

#include "Brisane/platform/SerialQueue.h"

namespace brisane {

namespace {

SerialQueue& writeBackQueue()
{
    static SerialQueue* const queue = new SerialQueue("com.orvel.Quessel.write-back");  // never destroyed: an export may outlive statics
    return *queue;
}

}  // namespace

ProgressiveWriteBack::~ProgressiveWriteBack()
{
    if (lastAsked_.valid())
        lastAsked_.wait();
}

void ProgressiveWriteBack::writtenUpTo(std::uint64_t end)
{
    // From started_ 0, an end of 1,500,000 asks for all of it and the next request waits for
    // 2,548,576; a tail shorter than stepBytes is not asked for.
    if (end < started_ + stepBytes)
        return;
    const int descriptor = descriptor_;
    const auto offset = static_cast<off_t>(started_);
    const auto count = static_cast<off_t>(end - started_);
    auto ask = [descriptor, offset, count] { ::sync_file_range(descriptor, offset, count, SYNC_FILE_RANGE_WRITE); };
    started_ = end;
    try {
        auto request = std::make_shared<std::packaged_task<void()>>(ask);
        std::future<void> asked = request->get_future();
        writeBackQueue().async([request] { (*request)(); });
        // Dropping the earlier future does not block, since it came from a packaged_task.
        lastAsked_ = std::move(asked);
    } catch (...) {
        ask();  // no room for the request: made here, as the writer waits anyway
    }
}

}  // namespace brisane
