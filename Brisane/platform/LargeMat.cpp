#include "Brisane/platform/LargeMat.h"

#include <tbb/parallel_for.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace brisane {

namespace {

// The watch of large matrices: blocks from `watchedFrom` bytes on count while alive. A counted
// block is marked so that it is uncounted when freed, whenever the watch changed meanwhile.
std::atomic<std::size_t> watchedFrom{std::numeric_limits<std::size_t>::max()};
std::atomic<int> watchedAlive{0};
std::atomic<int> watchedPeak{0};
int countedMark = 0;

void countAllocation(cv::UMatData& block)
{
    if (block.size < watchedFrom.load(std::memory_order_relaxed))
        return;
    block.userdata = &countedMark;
    const int alive = watchedAlive.fetch_add(1) + 1;
    int peak = watchedPeak.load();
    while (alive > peak && !watchedPeak.compare_exchange_weak(peak, alive)) {
    }
}

void countRelease(const cv::UMatData& block)
{
    if (block.userdata == &countedMark)
        watchedAlive.fetch_sub(1);
}

// OpenCV's standard allocation, except that large blocks come 2 MB aligned with huge-page advice.
class LargeMatAllocator final : public cv::MatAllocator {
public:
    explicit LargeMatAllocator(std::size_t hugePagesFrom) : hugePagesFrom_(hugePagesFrom) {}

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        std::size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data0 && step[i] != cv::Mat::AUTO_STEP)
                    total = step[i];
                else
                    step[i] = total;
            }
            total *= std::size_t(sizes[i]);
        }
        auto* data = static_cast<uchar*>(data0);
        if (!data) {
            if (total >= hugePagesFrom_) {
                const std::size_t rounded = (total + hugePageSize - 1) / hugePageSize * hugePageSize;
                data = static_cast<uchar*>(std::aligned_alloc(hugePageSize, rounded));
                if (data)
                    ::madvise(data, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
            } else {
                data = static_cast<uchar*>(std::malloc(total));
            }
            if (!data)
                throw std::bad_alloc();
        }
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        u->size = total;
        if (data0)
            u->flags |= cv::UMatData::USER_ALLOCATED;
        else
            countAllocation(*u);
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override
    {
        if (!u)
            return;
        if (!(u->flags & cv::UMatData::USER_ALLOCATED))
            std::free(u->origdata);
        countRelease(*u);
        delete u;
    }

private:
    std::size_t hugePagesFrom_;
};

// One allocator per threshold asked for (a handful); they outlive every matrix: never destroyed.
cv::MatAllocator* largeMatAllocator(std::size_t hugePagesFrom)
{
    static std::mutex mutex;
    static std::map<std::size_t, cv::MatAllocator*> allocators;
    std::lock_guard lock(mutex);
    cv::MatAllocator*& allocator = allocators[std::max(hugePagesFrom, hugePageSize)];
    if (!allocator)
        allocator = new LargeMatAllocator(std::max(hugePagesFrom, hugePageSize));
    return allocator;
}

}  // namespace

cv::Mat allocateLargeMat(int rows, int cols, int type, std::size_t hugePagesFrom)
{
    cv::Mat mat;
    mat.allocator = largeMatAllocator(hugePagesFrom);
    mat.create(rows, cols, type);
    return mat;
}

cv::Mat copyOfLargeMat(const cv::Mat& source)
{
    cv::Mat copy = allocateLargeMat(source.rows, source.cols, source.type(), hugePageSize);
    const std::size_t rowBytes = std::size_t(source.cols) * source.elemSize();
    tbb::parallel_for(tbb::blocked_range<int>(0, source.rows, 32), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            std::memcpy(copy.ptr(y), source.ptr(y), rowBytes);
    });
    return copy;
}

void watchLargeMats(std::size_t fromBytes)
{
    watchedFrom.store(fromBytes);
    resetLargeMatPeak();
}

void stopWatchingLargeMats()
{
    watchedFrom.store(std::numeric_limits<std::size_t>::max());
}

LargeMatCount largeMatCount()
{
    return {watchedAlive.load(), watchedPeak.load()};
}

void resetLargeMatPeak()
{
    watchedPeak.store(watchedAlive.load());
}

}  // namespace brisane
