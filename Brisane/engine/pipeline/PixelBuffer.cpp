/*
 * Clears float RGBA bands and owns the memory behind pixel buffers, keeping process-wide totals of
 * the bytes held. Constructors allocate and then count, release() subtracts the same amount worked
 * out from the region, and a move hands over region and memory without counting them again. The
 * totals are atomic, so several threads can update them at once.
 */
#include "Brisane/engine/pipeline/PixelBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <stdexcept>

namespace brisane {

namespace {

std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> peak{0};

void account(std::int64_t bytes)
{
    std::int64_t now = inUse.fetch_add(bytes) + bytes;
    std::int64_t seen = peak.load();
    // A failed exchange reloads `seen`, so the loop ends once this total is stored or another
    // thread has recorded one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

}  // namespace

void Band::fill(float value) const
{
    for (int y = region.y; y < region.maxY(); ++y)
        std::fill_n(row(y), std::size_t(region.width) * 4, value);
}

void Band::clearOutside(const PixelRect& keep) const
{
    PixelRect inside = region.intersection(keep);
    if (inside == region)
        return;
    for (int y = region.y; y < region.maxY(); ++y) {
        float* r = row(y);
        if (inside.isEmpty() || y < inside.y || y >= inside.maxY()) {
            std::memset(r, 0, sizeof(float) * 4 * std::size_t(region.width));
            continue;
        }
        std::memset(r, 0, sizeof(float) * 4 * std::size_t(inside.x - region.x));
        // With the region at x 0…10 and `inside` at 2…6, the left part is 2 pixels (8 floats) and
        // this one 4 pixels from float 24 on.
        std::memset(r + 4 * (inside.maxX() - region.x), 0, sizeof(float) * 4 * std::size_t(region.maxX() - inside.maxX()));
    }
}

PixelBuffer::PixelBuffer(const PixelRect& region)
    : region_(region.isEmpty() ? PixelRect{} : region)
{
    if (region_.isInfinite())
        throw std::invalid_argument("PixelBuffer: an infinite region cannot be held in memory");
    if (!region_.isEmpty()) {
        std::size_t count = std::size_t(region_.area()) * 4;
        // Allocated before counting: if this throws, no destructor runs to take the bytes off
        // again.
        data_ = PixelMemory(count, true);
        account(std::int64_t(count * sizeof(float)));
    }
}

PixelBuffer::PixelBuffer(const PixelRect& region, Uninitialised)
    : region_(region.isEmpty() ? PixelRect{} : region)
{
    if (region_.isInfinite())
        throw std::invalid_argument("PixelBuffer: an infinite region cannot be held in memory");
    if (!region_.isEmpty()) {
        std::size_t count = std::size_t(region_.area()) * 4;
        data_ = PixelMemory(count, false);
        account(std::int64_t(count * sizeof(float)));
    }
}

PixelBuffer::~PixelBuffer() { release(); }

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : region_(other.region_), data_(std::move(other.data_))
{
    // With an empty region the source's own release subtracts 0 bytes.
    other.region_ = {};
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        region_ = other.region_;
        data_ = std::move(other.data_);
        other.region_ = {};
    }
    return *this;
}

void PixelBuffer::release()
{
    // Must precede the reset of region_, which the byte count is derived from.
    if (data_.get())
        inUse.fetch_sub(region_.area() * 4 * std::int64_t(sizeof(float)));
    data_ = PixelMemory();
    region_ = {};
}

std::int64_t PixelBuffer::bytesInUse() { return inUse.load(); }
std::int64_t PixelBuffer::peakBytes() { return peak.load(); }
// Restarts from the bytes still held, not from zero, so live buffers count towards the next peak.
void PixelBuffer::resetPeakBytes() { peak.store(inUse.load()); }

}  // namespace brisane
