#include "Brisane/segmentation/FloatMaskBuffer.h"

#include <cassert>
#include <stdexcept>

namespace brisane::SegmentationService {

FloatMaskBuffer::FloatMaskBuffer(int width, int height, std::size_t bytesPerRow)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow == 0 ? 4 * std::size_t(width > 0 ? width : 0) : bytesPerRow)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("FloatMaskBuffer: negative size");
    if (bytesPerRow_ / 4 < std::size_t(width))
        throw std::invalid_argument("FloatMaskBuffer: rows shorter than the width");
    values_ = std::make_shared<std::vector<float>>(bytesPerRow_ / 4 * std::size_t(height), 0.0f);
}

const float* FloatMaskBuffer::row(int y) const
{
    assert(values_ && y >= 0 && y < height_);
    return values_->data() + std::size_t(y) * (bytesPerRow_ / 4);
}

float* FloatMaskBuffer::mutableRow(int y)
{
    assert(values_ && y >= 0 && y < height_);
    return values_->data() + std::size_t(y) * (bytesPerRow_ / 4);
}

}  // namespace brisane::SegmentationService
