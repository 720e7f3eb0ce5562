#include "Brisane/engine/filters/ScaledGrayBitmap.h"

#include <algorithm>
#include <cmath>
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

// The bitmap stretched over the extent, bilinearly. The horizontal taps are the same for every
// row of a band and the vertical one for every pixel of a row, so each is worked out once there
// rather than per pixel (the brush raster is drawn over the whole frame on every render).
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
    }

    void run(std::span<const ConstBand>, const Band& out) const override
    {
        std::vector<Tap> columns(std::size_t(out.region.width));
        for (int i = 0; i < out.region.width; ++i)
            columns[std::size_t(i)] = tapAt((out.region.x + i + 0.5) * inverseX_, width_);
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            // Image y grows upwards; bitmap row 0 is the top one.
            const Tap ty = tapAt((y + 0.5) * inverseY_, height_);
            const std::uint8_t* lower = bytes_ + std::size_t(height_ - 1 - ty.first) * step_;
            const std::uint8_t* upper = bytes_ + std::size_t(height_ - 1 - ty.second) * step_;
            float* o = out.row(y);
            for (const Tap& tx : columns) {
                const float bottom = float(lower[tx.first]) + (float(lower[tx.second]) - float(lower[tx.first])) * tx.weight;
                const float top = float(upper[tx.first]) + (float(upper[tx.second]) - float(upper[tx.first])) * tx.weight;
                const float v = (bottom + (top - bottom) * ty.weight) * (1.0f / 255.0f);
                o[0] = v;
                o[1] = v;
                o[2] = v;
                o[3] = 1;
                o += 4;
            }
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
