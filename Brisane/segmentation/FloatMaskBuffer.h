#pragma once

#include <cstddef>
#include <memory>

namespace brisane::SegmentationService {

// A soft mask as an instance segmenter hands it back: one 32-bit float per pixel, 0 outside and
// 1 inside, `height` rows of `width` values, row 0 at the top. Row y starts at value
// y × (bytesPerRow / 4) (bytes per row divided by four, rounded down), so a row may end in values
// that are not part of the image. The segmenter fills it before handing it over; copies share
// the values. A default-made buffer has no pixels at all (no base address).
class FloatMaskBuffer {
public:
    FloatMaskBuffer() = default;

    // A buffer of zeros (on huge pages from 2 MB on: fresh memory in 4 KB pages costs more in
    // page faults than filling it). `bytesPerRow` 0 means 4 × width. Throws std::invalid_argument
    // for a negative size or rows shorter than 4 × width bytes, std::bad_alloc when there is no
    // memory for it.
    FloatMaskBuffer(int width, int height, std::size_t bytesPerRow = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    bool hasBaseAddress() const { return values_ != nullptr; }

    // The first value of row y; the row holds at least `width` values.
    const float* row(int y) const;
    float* mutableRow(int y);

private:
    int width_ = 0;
    int height_ = 0;
    std::size_t bytesPerRow_ = 0;
    std::shared_ptr<float[]> values_;
};

}  // namespace brisane::SegmentationService
