/*
 * Allocates the zeroed float storage of a soft mask and turns row numbers into pointers into it.
 * The constructor settles the row stride, checks it against the width and only then asks
 * zeroFloats for memory, so a refused size allocates nothing. Both row methods use the same stride
 * in whole floats, which keeps them within the allocated amount.
 */
#include "Brisane/segmentation/FloatMaskBuffer.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <sys/mman.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace brisane::SegmentationService {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

// `count` zero floats, 2 MB aligned with huge-page advice when they take 2 MB or more, zeroed by
// several threads at once.
std::shared_ptr<float[]> zeroFloats(std::size_t count)
{
    // A height of 0 still takes one float, so such a buffer has a base address, unlike a
    // default-made one.
    const std::size_t bytes = std::max<std::size_t>(count * sizeof(float), sizeof(float));
    void* data;
    if (bytes >= hugePage) {
        // aligned_alloc wants a size that is a multiple of the alignment: 3 MB becomes 4 MB, 2 MB
        // stays.
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        data = std::aligned_alloc(hugePage, rounded);
        if (data)
            ::madvise(data, rounded, MADV_HUGEPAGE);  // advice only
    } else {
        data = std::malloc(bytes);
    }
    if (!data)
        throw std::bad_alloc();
    auto* bytesAt = static_cast<unsigned char*>(data);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bytes, hugePage), [&](const tbb::blocked_range<std::size_t>& range) {
        std::memset(bytesAt + range.begin(), 0, range.size());
    });
    // The memory comes from malloc or aligned_alloc, so it must go back through free, not
    // delete[].
    return std::shared_ptr<float[]>(static_cast<float*>(data), [](float* values) { std::free(values); });
}

}  // namespace

FloatMaskBuffer::FloatMaskBuffer(int width, int height, std::size_t bytesPerRow)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow == 0 ? 4 * std::size_t(width > 0 ? width : 0) : bytesPerRow)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("FloatMaskBuffer: negative size");
    // Compared in whole floats: for width 10, 43 bytes pass (43 / 4 = 10) and 39 are refused (9).
    if (bytesPerRow_ / 4 < std::size_t(width))
        throw std::invalid_argument("FloatMaskBuffer: rows shorter than the width");
    values_ = zeroFloats(bytesPerRow_ / 4 * std::size_t(height));
}

const float* FloatMaskBuffer::row(int y) const
{
    assert(values_ && y >= 0 && y < height_);
    return values_.get() + std::size_t(y) * (bytesPerRow_ / 4);
}

float* FloatMaskBuffer::mutableRow(int y)
{
    assert(values_ && y >= 0 && y < height_);
    return values_.get() + std::size_t(y) * (bytesPerRow_ / 4);
}

}  // namespace brisane::SegmentationService
