#include "Brisane/engine/HistogramService.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

namespace {

SerialQueue& histogramQueue()
{
    static SerialQueue queue(HistogramService::queueLabel);
    return queue;
}

std::uint8_t toByte(float v)
{
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return std::uint8_t(std::lround(v * 255.0f));
}

struct Rgb8 {
    std::uint8_t r, g, b;
};

// One source pixel as premultiplied 8-bit sRGB.
class PixelReader {
public:
    explicit PixelReader(const Image& image)
        : mat_(imagePixels(image)), channels_(mat_.channels()), alphaMode_(image.alphaMode()),
          conversion_(image.colorSpace().name().value_or(NamedColorSpace::sRGB)), srgb_(NamedColorSpace::sRGB)
    {
        const auto name = image.colorSpace().name();
        direct_ = !name || *name == NamedColorSpace::sRGB;
        if (channels_ == 1 || channels_ == 3)
            alphaMode_ = AlphaMode::none;
    }

    Rgb8 read(int column, int row) const
    {
        float v[4] = {0, 0, 0, 1};
        float scale = mat_.depth() == CV_8U ? 1.0f / 255 : mat_.depth() == CV_16U ? 1.0f / 65535 : 1.0f;
        for (int c = 0; c < channels_; ++c) {
            float s;
            switch (mat_.depth()) {
            case CV_8U: s = mat_.ptr<std::uint8_t>(row)[column * channels_ + c]; break;
            case CV_16U: s = mat_.ptr<std::uint16_t>(row)[column * channels_ + c]; break;
            default: s = mat_.ptr<float>(row)[column * channels_ + c]; break;
            }
            v[c] = s * scale;
        }
        float r, g, b, a = 1;
        if (channels_ <= 2) {
            r = g = b = v[0];
            if (channels_ == 2)
                a = v[1];
        } else {
            r = v[0];
            g = v[1];
            b = v[2];
            if (channels_ == 4)
                a = v[3];
        }
        if (alphaMode_ == AlphaMode::none)
            a = 1;
        if (alphaMode_ == AlphaMode::premultiplied && a > 0 && a != 1) {
            r /= a;
            g /= a;
            b /= a;
        }
        if (!direct_) {
            Rgba p = srgb_.fromWorking(conversion_.toWorking(Rgba{r, g, b, a}));
            r = p.r;
            g = p.g;
            b = p.b;
        }
        float alpha = alphaMode_ == AlphaMode::none ? 1.0f : std::clamp(a, 0.0f, 1.0f);
        return {toByte(r * alpha), toByte(g * alpha), toByte(b * alpha)};
    }

private:
    const cv::Mat& mat_;
    int channels_;
    AlphaMode alphaMode_;
    WorkingSpaceConversion conversion_;
    WorkingSpaceConversion srgb_;
    bool direct_ = true;
};

}  // namespace

std::optional<HistogramData> HistogramService::compute(const Image& image)
{
    try {
        return histogramQueue().sync([image] { return computeNow(image); });
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<HistogramData> HistogramService::computeNow(const Image& image)
{
    try {
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            return std::nullopt;
        const long W = image.width(), H = image.height();
        const double scale = std::min(1024.0 / double(std::max(W, H)), 1.0);
        const long w = std::max(long(std::trunc(scale * double(W))), 8L);
        const long h = std::max(long(std::trunc(scale * double(H))), 8L);
        PixelReader reader(image);
        HistogramData data;
        for (long j = 0; j < h; ++j) {
            const int row = int(std::min(H - 1, long(std::floor((double(j) + 0.5) * double(H) / double(h)))));
            for (long i = 0; i < w; ++i) {
                const int column = int(std::min(W - 1, long(std::floor((double(i) + 0.5) * double(W) / double(w)))));
                Rgb8 p = reader.read(column, row);
                ++data.red[p.r];
                ++data.green[p.g];
                ++data.blue[p.b];
                double y = 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b;
                ++data.luminance[std::size_t(std::min(std::lround(y), 255L))];
                if (p.r == 0 || p.g == 0 || p.b == 0)
                    ++data.clippedShadows;
                if (p.r == 255 || p.g == 255 || p.b == 255)
                    ++data.clippedHighlights;
            }
        }
        data.sampleCount = w * h;
        return data;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace brisane
