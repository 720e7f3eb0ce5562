/*
 * Turns pixels already in memory into point stages without inputs, the starting points of a
 * recipe. A bitmap is converted row by row to premultiplied float pixels whenever a band is
 * requested, while a buffer in the working format is copied, or read in place through
 * storedPixels. Null or empty sources give a default RenderImage instead of a node, so the nodes
 * can count on having pixels.
 */
#include "Brisane/engine/pipeline/SourceImage.h"

#include <cstring>

#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {

namespace {

template <typename Sample>
void readRow(const Sample* src, int channels, AlphaMode alphaMode, float scale, float* dst, int count)
{
    for (int i = 0; i < count; ++i, src += channels, dst += 4) {
        float r, g, b, a = 1;
        switch (channels) {
        case 1: r = g = b = float(src[0]) * scale; break;
        case 2: r = g = b = float(src[0]) * scale; a = float(src[1]) * scale; break;
        case 3: r = float(src[0]) * scale; g = float(src[1]) * scale; b = float(src[2]) * scale; break;
        default:
            r = float(src[0]) * scale; g = float(src[1]) * scale; b = float(src[2]) * scale; a = float(src[3]) * scale;
            break;
        }
        // Mode none overrides even a stored alpha sample, and premultiplied samples pass as they
        // are. In 8 bits, straight red 255 with alpha 128 becomes 1 × 0.502 = 0.502.
        if (alphaMode == AlphaMode::none)
            a = 1;
        else if (alphaMode == AlphaMode::straight) {
            r *= a;
            g *= a;
            b *= a;
        }
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
        dst[3] = a;
    }
}

class BitmapNode final : public PointNode {
public:
    explicit BitmapNode(const Image& bitmap)
        : PointNode({}, PixelRect{0, 0, bitmap.width(), bitmap.height()}), bitmap_(bitmap)
    {
    }

    void run(std::span<const ConstBand>, const Band& out) const override
    {
        const cv::Mat& mat = imagePixels(bitmap_);
        const int channels = mat.channels();
        const int height = mat.rows;
        // Bitmaps of one or three channels hold no alpha sample, so their mode is not consulted
        // and the pixels come out opaque.
        const AlphaMode alphaMode = (channels == 2 || channels == 4) ? bitmap_.alphaMode() : AlphaMode::none;
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            // Engine rows count upwards and bitmap rows downwards: with height 100, y = 0 reads
            // row 99 and y = 99 reads row 0.
            const int row = height - 1 - y;
            float* dst = out.row(y);
            const int x0 = out.region.x;
            switch (mat.depth()) {
            case CV_8U:
                readRow(mat.ptr<std::uint8_t>(row) + x0 * channels, channels, alphaMode, 1.0f / 255.0f, dst, out.region.width);
                break;
            case CV_16U:
                readRow(mat.ptr<std::uint16_t>(row) + x0 * channels, channels, alphaMode, 1.0f / 65535.0f, dst, out.region.width);
                break;
            default:
                readRow(mat.ptr<float>(row) + x0 * channels, channels, alphaMode, 1.0f, dst, out.region.width);
                break;
            }
        }
    }

private:
    Image bitmap_;
};

class BufferNode final : public PointNode {
public:
    // The base is initialised before the member, so the region is read while the pointer still
    // holds the buffer; `pixels` must not be null.
    explicit BufferNode(std::shared_ptr<const PixelBuffer> pixels)
        : PointNode({}, pixels->region()), pixels_(std::move(pixels))
    {
    }

    void run(std::span<const ConstBand>, const Band& out) const override
    {
        for (int y = out.region.y; y < out.region.maxY(); ++y)
            std::memcpy(out.row(y), pixels_->pixel(out.region.x, y), sizeof(float) * 4 * std::size_t(out.region.width));
    }

    std::optional<ConstBand> storedPixels(const PixelRect& region) const override
    {
        // A view must cover the whole region, so a region reaching outside the buffer gets none.
        if (!pixels_->region().contains(region))
            return std::nullopt;
        return pixels_->constBand().subBand(region);
    }

private:
    std::shared_ptr<const PixelBuffer> pixels_;
};

}  // namespace

RenderImage imageFromBitmap(const Image& bitmap)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return {};
    return RenderImage(std::make_shared<BitmapNode>(bitmap));
}

RenderImage imageFromBuffer(std::shared_ptr<const PixelBuffer> pixels)
{
    if (!pixels || pixels->isEmpty())
        return {};
    return RenderImage(std::make_shared<BufferNode>(std::move(pixels)));
}

RenderImage constantColor(Rgba color, const PixelRect& extent)
{
    return generatePixels(extent, [color](double, double) { return color; });
}

}  // namespace brisane
