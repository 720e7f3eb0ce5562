/*
 * Mixes a processed picture back into its original by a given amount, in full, chroma or luma
 * mode. Both public overloads end in blendPixels, run on one serial queue: it brings the two
 * pictures into 16-bit bitmaps in the original's colour space, blends them in bands of rows spread
 * over the processors and wraps the result as a new image. Cancellation is checked between these
 * steps and before each band, and leaves by exception.
 */
#include <opencv2/core.hpp>
#include <tbb/parallel_for.h>

#include <cmath>

#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/retouch/BlendRows.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/WorkingBitmap.h"

namespace brisane {

namespace {

constexpr int bandSamples = 2'097'152;

void stopIfCancelled(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

Image blendPixels(const Image& original, const Image& processed, double amount, DenoisePass::BlendMode mode,
                  const CancellationToken& cancellation)
{
    stopIfCancelled(cancellation);
    if (original.isNull() || processed.isNull() || original.width() != processed.width()
        || original.height() != processed.height())
        throw DenoisePass::PassError::contextCreationFailed();
    // Both pictures are brought into the original's space, because the blend combines samples at
    // equal positions.
    const ColorSpace space = rgbDrawingSpace(original);
    WorkingReadAndWrite bitmaps = workingReadAndWrite(original, space);
    cv::Mat& result = bitmaps.write;
    stopIfCancelled(cancellation);
    const cv::Mat other = readOnlyWorkingBitmap(processed, space);
    stopIfCancelled(cancellation);

    const float a = blendRows::rowAmount(amount);
    const int width = result.cols, height = result.rows;
    const int bandRows = DenoisePass::blendBandRows(width);
    for (int top = 0; top < height; top += bandRows) {
        stopIfCancelled(cancellation);
        const int bottom = std::min(height, top + bandRows);
        // Each row writes only to its own part of `result`, so the tasks need no locking.
        tbb::parallel_for(tbb::blocked_range<int>(top, bottom, 16), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y) {
                const std::uint16_t* o = bitmaps.read.ptr<std::uint16_t>(y);
                const std::uint16_t* p = other.ptr<std::uint16_t>(y);
                std::uint16_t* r = result.ptr<std::uint16_t>(y);
                blendRows::blendRow(mode, o, p, r, width, a);
            }
        });
    }
    stopIfCancelled(cancellation);
    return makeImage(std::move(result), space, AlphaMode::premultiplied);
}

}  // namespace

// Rows per band, at least 1: a width of 6000 gives 2097152 / 6000 = 349 rows, or 2094000 pixels.
int DenoisePass::blendBandRows(int width)
{
    // Keeps a width of 0 out of the division below.
    if (width <= 1)
        return bandSamples;
    // The division would give 0 here, and the band loop in blendPixels would never advance.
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
    // The lambda can capture by reference because the call waits for its result.
    return blendQueue().sync([&] { return blendPixels(original, processed, amount, mode, cancellation); });
}

Image DenoisePass::blended(const Image& original, const Image& denoised, double amount, bool chromaOnly,
                           const CancellationToken& cancellation)
{
    return blended(original, denoised, amount, chromaOnly ? BlendMode::chromaOnly : BlendMode::full, cancellation);
}

}  // namespace brisane
