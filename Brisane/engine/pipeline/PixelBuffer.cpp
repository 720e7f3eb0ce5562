#include "Brisane/engine/pipeline/PixelBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <stdexcept>

namespace brisane {

namespace {

std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> peak{0};

void account(std::int64_t bytes)
{
    std::int64_t now = inUse.fetch_add(bytes) + bytes;
    std::int64_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

// Pixel memory. Buffers of 128 MB and more (8 megapixels of float RGBA) are aligned to 2 MB and
// asked to be backed by huge pages: a 24-megapixel float buffer (384 MB) is otherwise first
// touched as 98 000 separate 4 KB page faults on every render. bench/EnginePipelineBench
// TenPointStagesOnly (perf stat, 5–6 iterations): 659 000 page faults, 2.0 s of system time and
// 835 ms per iteration with small pages; 4 000, 0.9 s and 700 ms with huge pages. Smaller
// buffers lose instead: a 2-megapixel (32 MB) render on one thread (RenderChainBench
// previewStages/oneThread/3) took 13 ms with small pages and 20 ms with huge ones, hence the
// threshold. The pixels are the same either way.
float* allocatePixels(std::size_t count, bool zeroed)
{
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    const std::size_t bytes = count * sizeof(float);
    void* pixels = nullptr;
    if (bytes >= 64 * hugePage) {
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        pixels = std::aligned_alloc(hugePage, rounded);
        if (pixels) {
            ::madvise(pixels, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
            if (zeroed)
                std::memset(pixels, 0, bytes);
        }
    } else {
        pixels = zeroed ? std::calloc(count, sizeof(float)) : std::malloc(bytes);
    }
    if (!pixels)
        throw std::bad_alloc();
    return static_cast<float*>(pixels);
}

}  // namespace

void PixelBuffer::FreePixels::operator()(float* pixels) const noexcept
{
    std::free(pixels);
}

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
        data_.reset(allocatePixels(count, true));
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
        data_.reset(allocatePixels(count, false));
        account(std::int64_t(count * sizeof(float)));
    }
}

PixelBuffer::~PixelBuffer() { release(); }

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : region_(other.region_), data_(std::move(other.data_))
{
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
    if (data_)
        inUse.fetch_sub(region_.area() * 4 * std::int64_t(sizeof(float)));
    data_.reset();
    region_ = {};
}

std::int64_t PixelBuffer::bytesInUse() { return inUse.load(); }
std::int64_t PixelBuffer::peakBytes() { return peak.load(); }
void PixelBuffer::resetPeakBytes() { peak.store(inUse.load()); }

}  // namespace brisane
