/*
 * Copies rendered pixels into memory of their own: detached bitmaps, packed grey bytes and the
 * export image. An export enters through readBackExportImage, which brings the work onto the
 * render queue; there the bitmap is made first and the unscaled positive is then probed, so a
 * blank render raises an error. The grey path checks format and size before it writes a byte.
 */
#include "Brisane/engine/EngineReadBack.h"

#include <cmath>
#include <cstring>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {

Image renderBitmap(const Image& bitmap)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        throw EngineError(EngineError::Case::renderFailed);
    return makeImage(imagePixels(bitmap).clone(), bitmap.colorSpace(), bitmap.alphaMode());
}

bool hasVisibleContent(const RenderImage& image, const RenderContext& context)
{
    const PixelRect& e = image.extent();
    if (e.isInfinite() || e.width < 1 || e.height < 1)
        return true;
    const double fractions[] = {0, 0.25, 0.5, 0.75, 1};
    for (double fy : fractions)
        for (double fx : fractions) {
            // Using width − 1 puts fraction 1 on the last pixel: x = 10 and width 101 probe 10,
            // 35, 60, 85 and 110. The floor matters for negative origins, where the cast alone
            // would round toward zero.
            int x = int(std::floor(e.x + fx * (e.width - 1)));
            int y = int(std::floor(e.y + fy * (e.height - 1)));
            Image probe = context.createBitmap(image, PixelRect{x, y, 1, 1}, PixelDepth::uint16, ColorSpace::sRGB());
            // A probe that gives no bitmap counts as transparent, so the search goes on.
            if (!probe.isNull() && imagePixels(probe).at<cv::Vec4w>(0, 0)[3] != 0)
                return true;
        }
    return false;
}

std::optional<std::vector<std::uint8_t>> grayImageBytes(const Image& bitmap, int width, int height)
{
    // Checked before the multiplication, because a negative size cast to size_t would ask for an
    // enormous vector.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height));
    if (!copyGrayImageBytes(bitmap, width, height, bytes))
        return std::nullopt;
    return bytes;
}

bool copyGrayImageBytes(const Image& bitmap, int width, int height, std::span<std::uint8_t> destination)
{
    if (bitmap.isNull() || bitmap.width() != width || bitmap.height() != height || bitmap.depth() != PixelDepth::uint8
        || bitmap.channels() != 1 || width <= 0 || height <= 0
        || destination.size() != std::size_t(width) * std::size_t(height))
        return false;
    const cv::Mat& mat = imagePixels(bitmap);
    // Copied row by row because a cv::Mat may have padding between rows, while the destination is
    // packed.
    for (int row = 0; row < height; ++row)
        std::memcpy(destination.data() + std::size_t(row) * std::size_t(width), mat.ptr<std::uint8_t>(row),
                    std::size_t(width));
    return true;
}

Image finishExportReadBack(CoreImageConversionEngine& engine, const RenderImage& image, const RenderImage& unscaledPositive)
{
    Image bitmap = engine.context().createBitmap(image, image.extent(), PixelDepth::uint16, ColorSpace::sRGB());
    if (bitmap.isNull())
        throw EngineError(EngineError::Case::renderFailed);
    // The scaled image cannot answer this, since exportScaledImage forces its alpha to 1.
    if (!hasVisibleContent(unscaledPositive, engine.context()))
        throw EngineError(EngineError::Case::exportRenderFailed);
    return bitmap;
}

Image readBackExportImage(CoreImageConversionEngine& engine, const RenderImage& image, const RenderImage& unscaledPositive)
{
    if (engine.renderQueue().isCurrent())
        return finishExportReadBack(engine, image, unscaledPositive);
    // Capturing by reference is sound because sync returns the finished image, so the arguments
    // outlive the work item.
    return engine.renderQueue().sync([&] { return finishExportReadBack(engine, image, unscaledPositive); });
}

}  // namespace brisane
