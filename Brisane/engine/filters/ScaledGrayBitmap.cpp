#include "Brisane/engine/filters/ScaledGrayBitmap.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/filters/AffineTransformStage.h"
#include "Brisane/engine/pipeline/PointStage.h"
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

}  // namespace

RenderImage scaledGrayBitmap(const Image& bitmap, double scaleX, double scaleY, const PixelRect& extent)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0 || !isPositiveFinite(scaleX)
        || !isPositiveFinite(scaleY))
        return {};
    if (bitmap.depth() != PixelDepth::uint8 || bitmap.channels() != 1)
        return transformed(imageFromBitmap(bitmap), AffineTransform::scale(scaleX, scaleY)).cropped(extent);

    const int width = bitmap.width(), height = bitmap.height();
    const double inverseX = 1.0 / scaleX, inverseY = 1.0 / scaleY;
    // The lambda holds the bitmap, which keeps the bytes alive.
    const std::uint8_t* bytes = imagePixels(bitmap).data;
    const std::size_t step = imagePixels(bitmap).step[0];
    return generatePixels(extent, [bitmap, bytes, step, width, height, inverseX, inverseY](double x, double y) {
        const Tap tx = tapAt(x * inverseX, width);
        // Image y grows upwards; bitmap row 0 is the top one.
        const Tap ty = tapAt(y * inverseY, height);
        const std::uint8_t* lower = bytes + std::size_t(height - 1 - ty.first) * step;
        const std::uint8_t* upper = bytes + std::size_t(height - 1 - ty.second) * step;
        const float bottom = float(lower[tx.first]) + (float(lower[tx.second]) - float(lower[tx.first])) * tx.weight;
        const float top = float(upper[tx.first]) + (float(upper[tx.second]) - float(upper[tx.first])) * tx.weight;
        const float v = (bottom + (top - bottom) * ty.weight) * (1.0f / 255.0f);
        return Rgba{v, v, v, 1};
    });
}

}  // namespace brisane
