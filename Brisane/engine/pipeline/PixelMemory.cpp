/*
 * Allocates float blocks by size class and recycles the middle class through one process-wide pool
 * guarded by a mutex. The constructor picks the source from the bytes asked for, while release()
 * picks the destination from the size of the block actually held, so both must use the same two
 * thresholds. Blocks of hugeBlock or more and those under smallestPooled go straight back to the
 * allocator.
 */
#include "Brisane/engine/pipeline/PixelMemory.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace brisane {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;
constexpr std::size_t hugeBlock = 32 * hugePage;             // 64 MB
constexpr std::size_t poolCapacity = std::size_t(512) << 20;  // bytes of freed blocks kept
constexpr std::size_t smallestPooled = std::size_t(256) << 10;  // below: the allocator's own heap

struct Block {
    std::size_t bytes;
    void* data;
};

class Pool {
public:
    // The smallest kept block of at least `bytes` and at most half as large again.
    std::pair<void*, std::size_t> take(std::size_t bytes)
    {
        std::lock_guard lock(mutex_);
        // A linear search for the tightest fit: a request for 1,000,000 bytes accepts blocks up to
        // 1,500,000. On equal sizes the strict comparison keeps the one freed last, which stands
        // nearer the front.
        auto best = blocks_.end();
        for (auto b = blocks_.begin(); b != blocks_.end(); ++b)
            if (b->bytes >= bytes && b->bytes <= bytes + bytes / 2 && (best == blocks_.end() || b->bytes < best->bytes))
                best = b;
        if (best == blocks_.end())
            return {nullptr, 0};
        const Block found = *best;
        blocks_.erase(best);
        total_ -= found.bytes;
        return {found.data, found.bytes};
    }

    void give(void* data, std::size_t bytes) noexcept
    {
        // Evicted blocks are collected here and freed after the lock is dropped, so other threads
        // don't wait on the system. Splicing moves list nodes without allocating, so it can't
        // throw.
        std::list<Block> released;
        {
            std::lock_guard lock(mutex_);
            try {
                blocks_.push_front({bytes, data});
            } catch (...) {
                std::free(data);
                return;
            }
            total_ += bytes;
            while (total_ > poolCapacity) {
                total_ -= blocks_.back().bytes;
                released.splice(released.begin(), blocks_, std::prev(blocks_.end()));
            }
        }
        for (const Block& b : released)
            std::free(b.data);
    }

    std::int64_t total()
    {
        std::lock_guard lock(mutex_);
        return std::int64_t(total_);
    }

private:
    std::mutex mutex_;
    std::list<Block> blocks_;  // most recently freed first
    std::size_t total_ = 0;
};

Pool& pool()
{
    static Pool* p = new Pool;  // never destroyed: buffers may be freed during exit
    return *p;
}

}  // namespace

PixelMemory::PixelMemory(std::size_t floats, bool zeroed)
{
    if (floats == 0)
        return;
    const std::size_t bytes = floats * sizeof(float);
    void* pixels = nullptr;
    std::size_t size = bytes;
    if (bytes >= hugeBlock) {
        // aligned_alloc wants a multiple of the alignment: one byte over 64 MB becomes 33 pages,
        // 66 MB.
        size = (bytes + hugePage - 1) / hugePage * hugePage;
        pixels = std::aligned_alloc(hugePage, size);
        if (pixels)
            ::madvise(pixels, size, MADV_HUGEPAGE);  // advice only: without it the pages are small
    } else if (bytes >= smallestPooled) {
        std::tie(pixels, size) = pool().take(bytes);
        if (!pixels) {
            pixels = std::malloc(bytes);
            size = bytes;
        }
    } else {
        pixels = std::malloc(bytes);
    }
    if (!pixels)
        throw std::bad_alloc();
    // Clears only the bytes asked for; the tail of a larger recycled block keeps old contents.
    if (zeroed)
        std::memset(pixels, 0, bytes);
    data_ = static_cast<float*>(pixels);
    bytes_ = size;
}

PixelMemory::~PixelMemory() { release(); }

PixelMemory::PixelMemory(PixelMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0))
{
}

PixelMemory& PixelMemory::operator=(PixelMemory&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void PixelMemory::release() noexcept
{
    if (!data_)
        return;
    // A recycled block returns with its full size, not the size last requested, so its capacity
    // isn't lost to later requests.
    if (bytes_ >= smallestPooled && bytes_ < hugeBlock)
        pool().give(data_, bytes_);
    else
        std::free(data_);
    data_ = nullptr;
    bytes_ = 0;
}

std::int64_t PixelMemory::pooledBytes() { return pool().total(); }

}  // namespace brisane
