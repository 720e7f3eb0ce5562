#include "Brisane/engine/filters/BlendModes.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Brisane/engine/pipeline/Pixel4.h"
#include "Brisane/engine/pipeline/PixelMemory.h"
#include "Brisane/engine/pipeline/PointRun.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

namespace {

template <class Blend>
RenderImage blendMode(const RenderImage& s, const RenderImage& b, Blend blend)
{
    if (s.isNull())
        return b;
    if (b.isNull())
        return s;
    return combinePixels(s, b, s.extent().unionWith(b.extent()), [blend](Rgba sp, Rgba bp) {
        Rgba cs = unpremultiplied(sp), cb = unpremultiplied(bp);
        Rgba mixed = blend(cb, cs);
        float as = sp.a, ab = bp.a, both = as * ab;
        auto channel = [&](float spc, float bpc, float m) { return (1 - ab) * spc + (1 - as) * bpc + both * m; };
        return Rgba{channel(sp.r, bp.r, mixed.r), channel(sp.g, bp.g, mixed.g), channel(sp.b, bp.b, mixed.b), as + ab - both};
    });
}

float lum(Rgba c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

}  // namespace

RenderImage multiplyBlendMode(const RenderImage& input, const RenderImage& background)
{
    return blendMode(input, background, [](Rgba cb, Rgba cs) { return Rgba{cb.r * cs.r, cb.g * cs.g, cb.b * cs.b, 1}; });
}

RenderImage divideBlendMode(const RenderImage& input, const RenderImage& background)
{
    auto divide = [](float b, float s) { return s > 0 ? b / s : 0.0f; };
    return blendMode(input, background, [divide](Rgba cb, Rgba cs) {
        return Rgba{divide(cb.r, cs.r), divide(cb.g, cs.g), divide(cb.b, cs.b), 1};
    });
}

RenderImage luminosityBlendMode(const RenderImage& input, const RenderImage& background)
{
    return blendMode(input, background, [](Rgba cb, Rgba cs) {
        float l = lum(cs);
        float d = l - lum(cb);
        Rgba c{cb.r + d, cb.g + d, cb.b + d, 1};
        float n = std::min({c.r, c.g, c.b});
        if (n < 0 && l - n > 0) {
            float k = l / (l - n);
            c = {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k, 1};
        }
        return c;
    });
}

namespace {

using pixel4::Pixel4;

// The weight of the input at a mask pixel: its luma clamped to 0…1, NaN as 0.
inline float maskWeight(const float* m)
{
    const float w = luma(m[0], m[1], m[2]);
    return !(w >= 0) ? 0.0f : std::min(w, 1.0f);
}

// Where the mask lets nothing through, the background pixel `d` stays: copied to `o` unless the
// band is computed in place over the background, where it is already there.
inline void keepBackground(float* o, const float* d)
{
    if (o != d)
        std::memcpy(o, d, 4 * sizeof(float));
}

// d + (s − d) w for the four channels at once, into `o`.
inline void storeBlend(float* o, const float* d, const float* s, float w)
{
    const Pixel4 background = pixel4::load(d);
    pixel4::store(o, background + (pixel4::load(s) - background) * w);
}

// Inputs: background, mask, input. The input is read only where the weight is above 0 (its
// sparse input): where the mask is black the background is copied as it is, so whatever the
// input would cost there is never computed.
class MaskBlendNode final : public PointNode {
public:
    MaskBlendNode(const RenderImage& input, const RenderImage& background, const RenderImage& mask)
        : PointNode({background, mask, input}, input.extent().unionWith(background.extent()))
    {
    }

    std::optional<std::size_t> sparseInput() const override { return 2; }

    PixelRect sparseInputRegion(std::span<const ConstBand> inputs, const PixelRect& band) const override
    {
        int x0 = band.maxX(), x1 = band.x, y0 = band.maxY(), y1 = band.y;
        for (int y = band.y; y < band.maxY(); ++y) {
            const float* m = inputs[1].row(y);
            int first = 0;
            while (first < band.width && maskWeight(m + 4 * first) == 0)
                ++first;
            if (first == band.width)
                continue;
            int last = band.width - 1;
            while (maskWeight(m + 4 * last) == 0)
                --last;
            x0 = std::min(x0, band.x + first);
            x1 = std::max(x1, band.x + last + 1);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y + 1);
        }
        return x0 < x1 ? PixelRect{x0, y0, x1 - x0, y1 - y0} : PixelRect{};
    }

    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const ConstBand& background = inputs[0];
        const ConstBand& mask = inputs[1];
        const ConstBand& input = inputs[2];
        const int x0 = out.region.x;
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* d = background.row(y);
            const float* m = mask.row(y);
            float* o = out.row(y);
            // The input's row (read only where the weight is above 0, which lies inside the
            // input's region) and the offset of column x0 in it.
            const float* s = input.region.isEmpty() || y < input.region.y || y >= input.region.maxY()
                ? nullptr
                : input.row(y);
            const std::ptrdiff_t shift = x0 - input.region.x;
            for (int i = 0; i < out.region.width; ++i) {
                const float w = maskWeight(m + 4 * i);
                if (w == 0)
                    keepBackground(o + 4 * i, d + 4 * i);
                else
                    storeBlend(o + 4 * i, d + 4 * i, s + 4 * (i + shift), w);
            }
        }
    }
};

// The same blend when the input is the background through a run of point stages (a layer's
// colour adjustments, folded or not): inputs background and mask. Only the pixels the mask lets
// through are computed through the run, gathered with their weights into a row of their own on
// the band's thread, so a mask that lets through a third of the pixels of every row (a colour
// range) costs the run a third of the frame instead of its whole bounding box.
class MaskBlendOfRunNode final : public PointNode {
public:
    MaskBlendOfRunNode(const RenderImage& background, const RenderImage& mask, const PointRun& run)
        : PointNode({background, mask}, background.extent()), run_(run)
    {
    }

    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const ConstBand& background = inputs[0];
        const ConstBand& mask = inputs[1];
        // The background of each pixel let through (read before anything is written over it,
        // when the band is computed in place), the run's result for it, its weight and where it
        // goes: room for every pixel of the band, taken as it comes (written before it is read).
        const std::size_t area = std::size_t(out.region.area());
        const PixelMemory gathered(9 * area, false);
        float* const backgrounds = gathered.get();
        float* const results = backgrounds + 4 * area;
        float* const weights = results + 4 * area;
        const std::unique_ptr<float*[]> places(new float*[area]);
        std::size_t count = 0;
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* d = background.row(y);
            const float* m = mask.row(y);
            float* o = out.row(y);
            for (int i = 0; i < out.region.width; ++i) {
                const float w = maskWeight(m + 4 * i);
                if (w == 0) {
                    keepBackground(o + 4 * i, d + 4 * i);
                    continue;
                }
                std::memcpy(backgrounds + 4 * count, d + 4 * i, 4 * sizeof(float));
                places[count] = o + 4 * i;
                weights[count] = w;
                ++count;
            }
        }
        if (count == 0)
            return;
        std::memcpy(results, backgrounds, 4 * count * sizeof(float));
        run_.applyOnThisThread(results, count);
        for (std::size_t k = 0; k < count; ++k)
            storeBlend(places[k], backgrounds + 4 * k, results + 4 * k, weights[k]);
    }

private:
    PointRun run_;
};

}  // namespace

RenderImage blendWithMask(const RenderImage& input, const RenderImage& background, const RenderImage& mask)
{
    if (mask.isNull())
        return input;
    if (input.extent() == background.extent()) {
        const std::optional<PointRun> run = PointRun::between(background, input);
        if (run && run->stagesCover(background.extent()))
            return RenderImage(std::make_shared<MaskBlendOfRunNode>(background, mask, *run));
    }
    return RenderImage(std::make_shared<MaskBlendNode>(input, background, mask));
}

RenderImage minimumComponent(const RenderImage& input)
{
    return mapStraightColor(input, [](Rgba s) {
        float v = std::min({s.r, s.g, s.b});
        return Rgba{v, v, v, s.a};
    });
}

RenderImage maximumComponent(const RenderImage& input)
{
    return mapStraightColor(input, [](Rgba s) {
        float v = std::max({s.r, s.g, s.b});
        return Rgba{v, v, v, s.a};
    });
}

}  // namespace brisane
