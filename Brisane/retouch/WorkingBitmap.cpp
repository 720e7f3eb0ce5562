/*
 * Gives a retouching pass 16-bit RGBA pixels, either by sharing the image's own or by drawing a
 * fresh copy. The read-only and read-and-write forms try sharing first and draw only when the
 * depth, alpha or colour space differs. Failure to make a bitmap travels as an empty optional from
 * the try forms, and the throwing forms turn it into a PassError.
 */
#include "Brisane/retouch/WorkingBitmap.h"

#include <new>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/retouch/DenoisePass.h"

namespace brisane {

std::optional<cv::Mat> tryWorkingBitmap(const Image& image, const ColorSpace& space)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    try {
        cv::Mat pixels = drawImagePixels(image, {image.width(), image.height(), PixelDepth::uint16, space},
                                         DrawingInterpolation::none);
        // Callers may walk the result as one run of samples, so rows with gaps between them are
        // packed by a copy.
        if (!pixels.isContinuous())
            pixels = pixels.clone();
        return pixels;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

cv::Mat workingBitmap(const Image& image, const ColorSpace& space)
{
    std::optional<cv::Mat> pixels = tryWorkingBitmap(image, space);
    if (!pixels)
        throw DenoisePass::PassError::contextCreationFailed();
    return std::move(*pixels);
}

std::optional<cv::Mat> workingPixelsInPlace(const Image& image, const ColorSpace& space)
{
    if (image.isNull())
        return std::nullopt;
    const cv::Mat& pixels = imagePixels(image);
    // All three must match because readers take the samples as they lie. Continuity is not
    // checked, so step through the result row by row.
    if (pixels.type() == CV_16UC4 && image.alphaMode() == AlphaMode::premultiplied && image.colorSpace() == space)
        return pixels;
    return std::nullopt;
}

cv::Mat readOnlyWorkingBitmap(const Image& image, const ColorSpace& space)
{
    if (std::optional<cv::Mat> pixels = workingPixelsInPlace(image, space))
        return *pixels;
    return workingBitmap(image, space);
}

std::optional<cv::Mat> tryUnwrittenWorkingBitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    try {
        return allocateLargeMatToOverwrite(height, width, CV_16UC4, hugePageSize);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

WorkingReadAndWrite workingReadAndWrite(const Image& image, const ColorSpace& space)
{
    if (std::optional<cv::Mat> pixels = workingPixelsInPlace(image, space)) {
        std::optional<cv::Mat> result = tryUnwrittenWorkingBitmap(image.width(), image.height());
        if (!result)
            throw DenoisePass::PassError::contextCreationFailed();
        return {*pixels, std::move(*result)};
    }
    cv::Mat drawn = workingBitmap(image, space);
    // Both headers share one buffer here, so a pass that reads a neighbour after writing it sees
    // its own result.
    return {drawn, drawn};
}

}  // namespace brisane
