#include "Brisane/engine/filters/ScaledGrayBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Brisane/engine/filters/AffineTransformStage.h"
#include "Brisane/engine/pipeline/RenderNode.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {

namespace {

bool isPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

// Where along one axis of `size` pixels the position `position` (in bitmap pixels) falls:
// the two neighbouring pixel indices, clamped, and the weight of the second.
struct Tap {
    int first;
    int second;
    float weight;
};

inline Tap tapAt(double position, int size)
{
    const double s = position - 0.5;
    const double f = std::floor(s);
    const int i = int(std::clamp(f, -1.0, double(size)));
    return {std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1), float(s - f)};
}

// The columns of a bitmap row that hold a byte above 0: first and last, or an empty span.
struct InkSpan {
    int first = 0;
    int last = -1;
};

// Eight bytes at a time over the blank stretches (a brush raster is mostly blank).
InkSpan inkSpan(const std::uint8_t* row, int width)
{
    auto blankWord = [row](int at) {
        std::uint64_t word;
        std::memcpy(&word, row + at, sizeof word);
        return word == 0;
    };
    int first = 0;
    while (first + 8 <= width && blankWord(first))
        first += 8;
    while (first < width && row[first] == 0)
        ++first;
    if (first == width)
        return {};
    int last = width - 1;
    while (last - 7 > first && blankWord(last - 7))
        last -= 8;
    while (row[last] == 0)
        --last;
    return {first, last};
}

// The bitmap stretched over the extent, bilinearly. The horizontal taps are the same for every
// row of a band and the vertical one for every pixel of a row, so each is worked out once there
// rather than per pixel (the brush raster is drawn over the whole frame on every render). A pixel
// whose four bitmap pixels are all 0 is 0: its blend of zeros is +0 exactly, so where the two
// bitmap rows of an output row hold no ink (most of a brush raster) the row is written as such
// without mixing (the heavy preview's brushed patch, 2 megapixels: 38 → 11 instructions per
// pixel, callgrind).
class ScaledGrayBitmapNode final : public PointNode {
public:
    ScaledGrayBitmapNode(const PixelRect& extent, Image bitmap, double inverseX, double inverseY)
        : PointNode({}, extent),
          bitmap_(std::move(bitmap)),
          bytes_(imagePixels(bitmap_).data),
          step_(imagePixels(bitmap_).step[0]),
          width_(bitmap_.width()),
          height_(bitmap_.height()),
          inverseX_(inverseX),
          inverseY_(inverseY)
    {
        ink_.reserve(std::size_t(height_));
        for (int row = 0; row < height_; ++row)
            ink_.push_back(inkSpan(bytes_ + std::size_t(row) * step_, width_));
    }

    void run(std::span<const ConstBand>, const Band& out) const override
    {
        std::vector<Tap> columns(std::size_t(out.region.width));
        for (int i = 0; i < out.region.width; ++i)
            columns[std::size_t(i)] = tapAt((out.region.x + i + 0.5) * inverseX_, width_);
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            // Image y grows upwards; bitmap row 0 is the top one.
            const Tap ty = tapAt((y + 0.5) * inverseY_, height_);
            const int lowerRow = height_ - 1 - ty.first, upperRow = height_ - 1 - ty.second;
            const std::uint8_t* lower = bytes_ + std::size_t(lowerRow) * step_;
            const std::uint8_t* upper = bytes_ + std::size_t(upperRow) * step_;
            // The output columns whose taps may reach ink: the taps only grow along the row.
            const InkSpan a = ink_[std::size_t(lowerRow)], b = ink_[std::size_t(upperRow)];
            std::size_t from = columns.size(), to = columns.size();
            if (a.first <= a.last || b.first <= b.last) {
                const int first = a.first <= a.last && b.first <= b.last ? std::min(a.first, b.first)
                    : (a.first <= a.last ? a.first : b.first);
                const int last = std::max(a.last, b.last);
                from = std::size_t(std::partition_point(columns.begin(), columns.end(),
                                                        [first](const Tap& t) { return t.second < first; })
                                   - columns.begin());
                to = std::size_t(std::partition_point(columns.begin(), columns.end(),
                                                      [last](const Tap& t) { return t.first <= last; })
                                 - columns.begin());
                to = std::max(to, from);
            } else {
                from = to = 0;
            }
            float* o = out.row(y);
            auto blank = [&o](std::size_t count) {
                for (std::size_t k = 0; k < count; ++k, o += 4) {
                    o[0] = 0;
                    o[1] = 0;
                    o[2] = 0;
                    o[3] = 1;
                }
            };
            blank(from);
            for (std::size_t k = from; k < to; ++k) {
                const Tap& tx = columns[k];
                const float bottom = float(lower[tx.first]) + (float(lower[tx.second]) - float(lower[tx.first])) * tx.weight;
                const float top = float(upper[tx.first]) + (float(upper[tx.second]) - float(upper[tx.first])) * tx.weight;
                const float v = (bottom + (top - bottom) * ty.weight) * (1.0f / 255.0f);
                o[0] = v;
                o[1] = v;
                o[2] = v;
                o[3] = 1;
                o += 4;
            }
            blank(columns.size() - to);
        }
    }

private:
    Image bitmap_;  // keeps the bytes alive
    const std::uint8_t* bytes_;
    std::size_t step_;
    int width_;
    int height_;
    double inverseX_;
    double inverseY_;
    std::vector<InkSpan> ink_;  // per bitmap row, top row first
};

}  // namespace

RenderImage scaledGrayBitmap(const Image& bitmap, double scaleX, double scaleY, const PixelRect& extent)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0 || !isPositiveFinite(scaleX)
        || !isPositiveFinite(scaleY))
        return {};
    if (bitmap.depth() != PixelDepth::uint8 || bitmap.channels() != 1)
        return transformed(imageFromBitmap(bitmap), AffineTransform::scale(scaleX, scaleY)).cropped(extent);
    return RenderImage(std::make_shared<ScaledGrayBitmapNode>(extent, bitmap, 1.0 / scaleX, 1.0 / scaleY));
}

}  // namespace brisane
