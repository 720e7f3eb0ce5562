#include <opencv2/core.hpp>
#include <tbb/parallel_for.h>

#include <cmath>

#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/WorkingBitmap.h"

namespace brisane {

namespace {

constexpr int bandSamples = 2'097'152;

// Rec. 709 luma weights, applied to the 16-bit samples as they are (no linearisation).
constexpr float lumaRed = 0.2126f, lumaGreen = 0.7152f, lumaBlue = 0.0722f;

void stopIfCancelled(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

// The processed image in the working format, read in place when it already is (it is only read).
cv::Mat processedBitmap(const Image& processed, const ColorSpace& space)
{
    if (std::optional<cv::Mat> pixels = workingPixelsInPlace(processed, space))
        return *pixels;
    return workingBitmap(processed, space);
}

std::uint16_t clippedSample(float value)
{
    value = value > 0 ? (value < 65535.0f ? value : 65535.0f) : 0.0f;  // NaN gives 0
    return std::uint16_t(value + 0.5f);  // the nearest integer (halves up), in vector instructions
}

// One row of the blend into `out`, which may be `original` itself; alpha is the original's.
template <DenoisePass::BlendMode Mode>
void blendRow(const std::uint16_t* original, const std::uint16_t* processed, std::uint16_t* out, int width,
              float amount)
{
    for (int x = 0; x < width; ++x, original += 4, processed += 4, out += 4) {
        const float o[3] = {float(original[0]), float(original[1]), float(original[2])};
        const float p[3] = {float(processed[0]), float(processed[1]), float(processed[2])};
        float dY = 0;
        if constexpr (Mode != DenoisePass::BlendMode::full)
            dY = (lumaRed * o[0] + lumaGreen * o[1] + lumaBlue * o[2]) - (lumaRed * p[0] + lumaGreen * p[1] + lumaBlue * p[2]);
        for (int c = 0; c < 3; ++c) {
            float change;
            if constexpr (Mode == DenoisePass::BlendMode::full)
                change = p[c] - o[c];
            else if constexpr (Mode == DenoisePass::BlendMode::chromaOnly)
                change = (p[c] + dY) - o[c];
            else
                change = -dY;
            out[c] = clippedSample(o[c] + amount * change);
        }
        out[3] = original[3];
    }
}

Image blendPixels(const Image& original, const Image& processed, double amount, DenoisePass::BlendMode mode,
                  const CancellationToken& cancellation)
{
    stopIfCancelled(cancellation);
    if (original.isNull() || processed.isNull() || original.width() != processed.width()
        || original.height() != processed.height())
        throw DenoisePass::PassError::contextCreationFailed();
    const ColorSpace space = rgbDrawingSpace(original);
    WorkingReadAndWrite bitmaps = workingReadAndWrite(original, space);
    cv::Mat& result = bitmaps.write;
    stopIfCancelled(cancellation);
    const cv::Mat other = processedBitmap(processed, space);
    stopIfCancelled(cancellation);

    const auto a = float(amount / 100);  // not clamped: above 100 extrapolates, below 0 moves away
    const int width = result.cols, height = result.rows;
    const int bandRows = DenoisePass::blendBandRows(width);
    for (int top = 0; top < height; top += bandRows) {
        stopIfCancelled(cancellation);
        const int bottom = std::min(height, top + bandRows);
        tbb::parallel_for(tbb::blocked_range<int>(top, bottom, 16), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y) {
                const std::uint16_t* o = bitmaps.read.ptr<std::uint16_t>(y);
                const std::uint16_t* p = other.ptr<std::uint16_t>(y);
                std::uint16_t* r = result.ptr<std::uint16_t>(y);
                switch (mode) {
                case DenoisePass::BlendMode::full: blendRow<DenoisePass::BlendMode::full>(o, p, r, width, a); break;
                case DenoisePass::BlendMode::chromaOnly:
                    blendRow<DenoisePass::BlendMode::chromaOnly>(o, p, r, width, a);
                    break;
                case DenoisePass::BlendMode::lumaOnly:
                    blendRow<DenoisePass::BlendMode::lumaOnly>(o, p, r, width, a);
                    break;
                }
            }
        });
    }
    stopIfCancelled(cancellation);
    return makeImage(std::move(result), space, AlphaMode::premultiplied);
}

}  // namespace

int DenoisePass::blendBandRows(int width)
{
    if (width <= 1)
        return bandSamples;
    if (width > bandSamples)
        return 1;
    return bandSamples / width;
}

SerialQueue& DenoisePass::blendQueue()
{
    static SerialQueue queue(blendQueueLabel);
    return queue;
}

Image DenoisePass::blended(const Image& original, const Image& processed, double amount, BlendMode mode,
                           const CancellationToken& cancellation)
{
    return blendQueue().sync([&] { return blendPixels(original, processed, amount, mode, cancellation); });
}

Image DenoisePass::blended(const Image& original, const Image& denoised, double amount, bool chromaOnly,
                           const CancellationToken& cancellation)
{
    return blended(original, denoised, amount, chromaOnly ? BlendMode::chromaOnly : BlendMode::full, cancellation);
}

}  // namespace brisane
