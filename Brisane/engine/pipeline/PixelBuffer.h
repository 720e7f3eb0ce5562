#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Brisane/engine/pipeline/PixelMemory.h"
#include "Brisane/engine/pipeline/PixelRect.h"

namespace brisane {

// A read-only view of float RGBA pixels covering `region`; rows are addressed by their y
// coordinate (y grows upwards), four floats per pixel, `stride` floats between rows.
struct ConstBand {
    PixelRect region;
    const float* data = nullptr;
    std::ptrdiff_t stride = 0;

    const float* row(int y) const { return data + (y - region.y) * stride; }
    const float* pixel(int x, int y) const { return row(y) + 4 * (x - region.x); }
    ConstBand subBand(const PixelRect& part) const { return {part, pixel(part.x, part.y), stride}; }
};

// A writable view of the same layout.
struct Band {
    PixelRect region;
    float* data = nullptr;
    std::ptrdiff_t stride = 0;

    float* row(int y) const { return data + (y - region.y) * stride; }
    float* pixel(int x, int y) const { return row(y) + 4 * (x - region.x); }
    Band subBand(const PixelRect& part) const { return {part, pixel(part.x, part.y), stride}; }
    operator ConstBand() const { return {region, data, stride}; }
    void fill(float value) const;
    // Sets every pixel of the band outside `keep` to transparent black.
    void clearOutside(const PixelRect& keep) const;
};

// Float RGBA pixels owned by the engine, covering a finite region, rows bottom (lowest y) first.
// Movable, not copyable. Every buffer counts towards the engine's pixel-memory statistics.
class PixelBuffer {
public:
    PixelBuffer() = default;
    explicit PixelBuffer(const PixelRect& region);  // zero-filled
    struct Uninitialised {};
    // Pixels left as the allocator gives them, for buffers every pixel of which is written next.
    PixelBuffer(const PixelRect& region, Uninitialised);
    ~PixelBuffer();
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    const PixelRect& region() const { return region_; }
    bool isEmpty() const { return region_.isEmpty(); }
    Band band() const { return {region_, data_.get(), std::ptrdiff_t(region_.width) * 4}; }
    ConstBand constBand() const { return band(); }
    float* row(int y) const { return band().row(y); }
    float* pixel(int x, int y) const { return band().pixel(x, y); }

    // Bytes of pixels held by engine buffers now, and the most held at once since the last reset.
    static std::int64_t bytesInUse();
    static std::int64_t peakBytes();
    static void resetPeakBytes();

private:
    void release();
    PixelRect region_;
    PixelMemory data_;
};

}  // namespace brisane
