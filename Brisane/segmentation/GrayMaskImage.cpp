/*
 * Makes 8-bit grey masks from byte grids, float buffers, nothing at all, or several other masks.
 * Each maker checks its input first, takes an uninitialised matrix from allocateMaskPixels, writes
 * every pixel of it, and hands it to grayMaskImageFromPixels, after which nobody writes it. The
 * two grayMaskImage conversions report refused input by throwing through failConversion, while
 * emptyMask and unionMask return nothing instead.
 */
#include "Brisane/segmentation/GrayMaskImage.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/segmentation/FloatMaskBuffer.h"
#include "Brisane/segmentation/GrayMaskPixels.h"
#include "Brisane/segmentation/SegmentationError.h"

namespace brisane::SegmentationService {

namespace {

// Sizes arrive as 64-bit values but matrices take int sides, so this must pass before any cast to
// int. It also keeps width × height within 64 unsigned bits, since two sides below 2^31 multiply
// to less than 2^62.
bool isRepresentableSize(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX;
}

[[noreturn]] void failConversion()
{
    throw SegmentationError(SegmentationError::Case::bufferConversionFailed);
}

}  // namespace

cv::Mat allocateMaskPixels(int height, int width)
{
    return allocateLargeMat(height, width, CV_8UC1, hugePageSize);
}

Image grayMaskImageFromPixels(cv::Mat pixels)
{
    return makeImage(std::move(pixels), ColorSpace::named(NamedColorSpace::linearGray));
}

// Callers check isReadableMask first; the reference belongs to the image, so the image must
// outlive its use.
const cv::Mat& maskPixels(const Image& mask)
{
    return imagePixels(mask);
}

bool isReadableMask(const Image& image)
{
    return !image.isNull() && image.channels() == 1 && image.depth() == PixelDepth::uint8;
}

Image grayMaskImage(std::span<const std::uint8_t> bytes, std::int64_t width, std::int64_t height)
{
    // A grid that does not hold exactly the size is refused rather than read past its end.
    if (!isRepresentableSize(width, height) || bytes.size() != std::uint64_t(width) * std::uint64_t(height))
        failConversion();
    cv::Mat pixels;
    // A failed allocation can surface as either exception type; both become the one error callers
    // of a conversion expect.
    try {
        pixels = allocateMaskPixels(int(height), int(width));
    } catch (const cv::Exception&) {
        failConversion();
    } catch (const std::bad_alloc&) {
        failConversion();
    }
    // One copy for the whole grid relies on the matrix rows following each other without padding.
    std::memcpy(pixels.data, bytes.data(), bytes.size());
    return grayMaskImageFromPixels(std::move(pixels));
}

Image grayMaskImage(const FloatMaskBuffer& pixelBuffer)
{
    if (!pixelBuffer.hasBaseAddress() || !isRepresentableSize(pixelBuffer.width(), pixelBuffer.height())
        || pixelBuffer.bytesPerRow() / 4 < std::size_t(pixelBuffer.width()))
        failConversion();
    const int width = pixelBuffer.width();
    cv::Mat pixels;
    try {
        pixels = allocateMaskPixels(pixelBuffer.height(), width);
    } catch (const cv::Exception&) {
        failConversion();
    } catch (const std::bad_alloc&) {
        failConversion();
    }
    // Each row is written by exactly one task and the buffer is only read, so the bands need no
    // locking.
    tbb::parallel_for(tbb::blocked_range<int>(0, pixelBuffer.height()), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y) {
            convertMaskRow(pixelBuffer.row(y), pixels.ptr<std::uint8_t>(y), width);
        }
    });
    return grayMaskImageFromPixels(std::move(pixels));
}

std::optional<Image> emptyMask(std::int64_t width, std::int64_t height)
{
    if (!isRepresentableSize(width, height))
        return std::nullopt;
    try {
        cv::Mat pixels = allocateMaskPixels(int(height), int(width));
        pixels.setTo(0);
        return grayMaskImageFromPixels(std::move(pixels));
    } catch (const cv::Exception&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Image> unionMask(std::span<const Image> masks)
{
    if (masks.empty())
        return std::nullopt;
    const int width = masks.front().width();
    const int height = masks.front().height();
    // The first mask is compared with itself too, because its own layout has to be checked before
    // its pixels are read.
    for (const Image& mask : masks)
        if (!isReadableMask(mask) || mask.width() != width || mask.height() != height)
            return std::nullopt;
    cv::Mat pixels = allocateMaskPixels(height, width);
    // Bands of rows in parallel; each band takes the maximum of every mask in turn.
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        const cv::Range band(rows.begin(), rows.end());
        cv::Mat out = pixels.rowRange(band);
        // The band already has the source's size and type, so copyTo fills it in place; otherwise
        // OpenCV would give `out` new memory and `pixels` would stay unwritten.
        maskPixels(masks.front()).rowRange(band).copyTo(out);
        // Soft edges of 200 and 90 give 200, not a sum, so the order of the masks does not matter.
        for (const Image& mask : masks.subspan(1))
            cv::max(out, maskPixels(mask).rowRange(band), out);
    });
    return grayMaskImageFromPixels(std::move(pixels));
}

}  // namespace brisane::SegmentationService
