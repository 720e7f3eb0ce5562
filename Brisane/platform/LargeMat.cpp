#include "Brisane/platform/LargeMat.h"

#include "Brisane/platform/HugePageBlocks.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

// Freed mappings kept for reuse (see LargeMatRecycling), newest last. Made once and never
// destroyed: matrices freed during the program's exit and the thread that gives old blocks back
// may still reach it.
class RecycledBlocks {
public:
    static RecycledBlocks& shared()
    {
        static RecycledBlocks* const blocks = new RecycledBlocks;
        return *blocks;
    }

    // A kept block of exactly `bytes` (a multiple of the huge page), the newest; null when none.
    uchar* take(std::size_t bytes)
    {
        std::lock_guard lock(mutex_);
        const auto newest =
            std::find_if(blocks_.rbegin(), blocks_.rend(), [bytes](const Block& block) { return block.bytes == bytes; });
        return newest == blocks_.rend() ? nullptr : removeAt(std::next(newest).base()).data;
    }

    // Keeps a freed mapping of `bytes` for reuse; false when it is not kept (the caller unmaps it).
    bool keep(uchar* data, std::size_t bytes)
    {
        std::vector<Block> released;
        {
            std::lock_guard lock(mutex_);
            const bool small = bytes < settings_.frameBytes;
            if (bytes < settings_.minimumBytes || bytes > settings_.maximumBytes
                || (small && bytes > settings_.smallMaximumBytes))
                return false;
            while (!blocks_.empty() && bytes_ + bytes > settings_.maximumBytes)
                released.push_back(removeOldest([](const Block&) { return true; }));
            while (small && smallBytes_ + bytes > settings_.smallMaximumBytes)
                released.push_back(removeOldest([](const Block& block) { return block.small; }));
            blocks_.push_back({data, bytes, std::chrono::steady_clock::now(), small});
            bytes_ += bytes;
            if (small)
                smallBytes_ += bytes;
            startReaperIfNeeded();
        }
        changed_.notify_all();
        unmap(released);
        return true;
    }

    // Gives the kept frame-sized blocks back before a new frame-sized mapping: kept and alive
    // blocks together then exceed what was alive at once before by at most the kept small ones.
    void releaseBeforeMapping(std::size_t bytes)
    {
        if (bytes >= settings().frameBytes)
            releaseFrameSized();
    }

    void releaseAll()
    {
        std::vector<Block> released;
        {
            std::lock_guard lock(mutex_);
            released.assign(blocks_.begin(), blocks_.end());
            blocks_.clear();
            bytes_ = 0;
            smallBytes_ = 0;
        }
        unmap(released);
    }

    void releaseFrameSized()
    {
        std::vector<Block> released;
        {
            std::lock_guard lock(mutex_);
            while (bytes_ > smallBytes_)
                released.push_back(removeOldest([](const Block& block) { return !block.small; }));
        }
        unmap(released);
    }

    std::size_t bytes() const
    {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

    LargeMatRecycling settings() const
    {
        std::lock_guard lock(mutex_);
        return settings_;
    }

    void setSettings(const LargeMatRecycling& settings)
    {
        {
            std::lock_guard lock(mutex_);
            settings_ = settings;
        }
        changed_.notify_all();
        releaseAll();  // kept under the old rules
    }

private:
    struct Block {
        uchar* data;
        std::size_t bytes;
        std::chrono::steady_clock::time_point keptAt;
        bool small;  // below the frame size
    };

    // Takes a kept block out of the kept ones; the mutex is held.
    Block removeAt(std::deque<Block>::iterator at)
    {
        const Block block = *at;
        blocks_.erase(at);
        bytes_ -= block.bytes;
        if (block.small)
            smallBytes_ -= block.bytes;
        return block;
    }

    // Takes the oldest kept block that `matches` (one must) out of the kept ones; the mutex is held.
    template <typename Matches>
    Block removeOldest(Matches matches)
    {
        return removeAt(std::find_if(blocks_.begin(), blocks_.end(), matches));
    }

    static void unmap(const std::vector<Block>& blocks)
    {
        for (const Block& block : blocks)
            unmapHugePageBlock(block.data, block.bytes);
    }

    void startReaperIfNeeded()
    {
        if (reaperStarted_)
            return;
        reaperStarted_ = true;
        std::thread([this] { giveBackOldBlocks(); }).detach();
    }

    // The reaper: waits for the oldest block's age to run out, then gives back every block that
    // reached it.
    [[noreturn]] void giveBackOldBlocks()
    {
        for (;;) {
            std::vector<Block> released;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !blocks_.empty(); });
                const auto due = blocks_.front().keptAt + settings_.maximumAge;
                changed_.wait_until(lock, due, [this, due] {
                    return blocks_.empty() || blocks_.front().keptAt + settings_.maximumAge < due;
                });
                const auto now = std::chrono::steady_clock::now();
                while (!blocks_.empty() && blocks_.front().keptAt + settings_.maximumAge <= now)
                    released.push_back(removeOldest([](const Block&) { return true; }));
            }
            unmap(released);
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> blocks_;
    std::size_t bytes_ = 0;
    std::size_t smallBytes_ = 0;  // of the blocks below the frame size
    LargeMatRecycling settings_;
    bool reaperStarted_ = false;
};

// OpenCV's standard allocation, except that large blocks are mappings of their own, 2 MB aligned
// with huge-page advice, and given back to the system or kept for reuse when freed. An allocator
// that `takesRecycled` hands out kept blocks of the right size first. A block from the heap
// instead (below glibc's 32 MB mapping threshold) would stay in the calling thread's arena once
// freed, and the export's calls run on changing worker threads, so that every arena kept a copy
// of the tiles in flight.
class LargeMatAllocator final : public cv::MatAllocator {
public:
    LargeMatAllocator(std::size_t hugePagesFrom, bool takesRecycled)
        : hugePagesFrom_(hugePagesFrom)
        , takesRecycled_(takesRecycled)
    {
    }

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
            if (mapped && takesRecycled_)
                data = RecycledBlocks::shared().take(roundedToHugePages(total));
            if (mapped && !data)
                RecycledBlocks::shared().releaseBeforeMapping(total);
            if (!data)
                data = static_cast<uchar*>(mapped ? mapHugePageBlock(total) : std::malloc(total));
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
        if (u->allocatorFlags_ & mappedBlock) {
            const std::size_t bytes = roundedToHugePages(u->size);
            if (!RecycledBlocks::shared().keep(u->origdata, bytes))
                unmapHugePageBlock(u->origdata, bytes);
        }
        else if (!(u->flags & cv::UMatData::USER_ALLOCATED))
            std::free(u->origdata);
        countRelease(*u);
        delete u;
    }

private:
    std::size_t hugePagesFrom_;
    bool takesRecycled_;
};

// One allocator per threshold and kind asked for (a handful); they, and the table that finds
// them, outlive every matrix: never destroyed, since a worker may still allocate while the
// program exits.
cv::MatAllocator* largeMatAllocator(std::size_t hugePagesFrom, bool takesRecycled)
{
    static std::mutex* const mutex = new std::mutex;
    static auto* const allocators = new std::map<std::pair<std::size_t, bool>, cv::MatAllocator*>;
    std::lock_guard lock(*mutex);
    const std::size_t threshold = std::max(hugePagesFrom, hugePageSize);
    cv::MatAllocator*& allocator = (*allocators)[{threshold, takesRecycled}];
    if (!allocator)
        allocator = new LargeMatAllocator(threshold, takesRecycled);
    return allocator;
}

}  // namespace

cv::Mat allocateLargeMat(int rows, int cols, int type, std::size_t hugePagesFrom)
{
    cv::Mat mat;
    mat.allocator = largeMatAllocator(hugePagesFrom, false);
    mat.create(rows, cols, type);
    return mat;
}

cv::Mat allocateLargeMatToOverwrite(int rows, int cols, int type, std::size_t hugePagesFrom)
{
    cv::Mat mat;
    mat.allocator = largeMatAllocator(hugePagesFrom, true);
    mat.create(rows, cols, type);
    return mat;
}

void setLargeMatRecycling(const LargeMatRecycling& recycling)
{
    RecycledBlocks::shared().setSettings(recycling);
}

LargeMatRecycling largeMatRecycling()
{
    return RecycledBlocks::shared().settings();
}

std::size_t recycledLargeMatBytes()
{
    return RecycledBlocks::shared().bytes();
}

void releaseRecycledLargeMats()
{
    RecycledBlocks::shared().releaseAll();
}

cv::Mat copyOfLargeMat(const cv::Mat& source)
{
    cv::Mat copy = allocateLargeMatToOverwrite(source.rows, source.cols, source.type(), hugePageSize);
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
