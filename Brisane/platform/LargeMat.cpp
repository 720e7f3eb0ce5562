#include "Brisane/platform/LargeMat.h"

#include <tbb/parallel_for.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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

constexpr int mappedBlock = 1;  // in UMatData::allocatorFlags_: the block is a mapping of its own

std::size_t roundedToHugePages(std::size_t bytes)
{
    return (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
}

// A mapping of its own for `bytes`, 2 MB aligned and advised to be backed by huge pages; null
// when the system has no memory for it. Freed with munmap, the memory goes back to the system
// at once: a block from the heap instead (below glibc's 32 MB mapping threshold) stays in the
// calling thread's arena, and the export's calls run on changing worker threads, so that every
// arena kept a copy of the tiles in flight.
uchar* mapHugePages(std::size_t bytes)
{
    const std::size_t rounded = roundedToHugePages(bytes);
    void* mapping = ::mmap(nullptr, rounded + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    // The aligned part is kept; what lies before and after it is given back.
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + hugePageSize - 1) / hugePageSize * hugePageSize;
    if (aligned > start)
        ::munmap(mapping, aligned - start);
    const std::uintptr_t end = start + rounded + hugePageSize;
    if (end > aligned + rounded)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
    auto* data = reinterpret_cast<uchar*>(aligned);
    ::madvise(data, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
    return data;
}

// OpenCV's standard allocation, except that large blocks are mappings of their own, 2 MB aligned
// with huge-page advice.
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
        const bool mapped = !data && total >= hugePagesFrom_;
        if (!data) {
            data = mapped ? mapHugePages(total) : static_cast<uchar*>(std::malloc(total));
            if (!data)
                throw std::bad_alloc();
        }
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        u->size = total;
        u->allocatorFlags_ = mapped ? mappedBlock : 0;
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
        if (u->allocatorFlags_ & mappedBlock)
            ::munmap(u->origdata, roundedToHugePages(u->size));
        else if (!(u->flags & cv::UMatData::USER_ALLOCATED))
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
