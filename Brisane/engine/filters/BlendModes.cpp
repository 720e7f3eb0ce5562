#include "Brisane/engine/filters/BlendModes.h"

#include <algorithm>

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

RenderImage blendWithMask(const RenderImage& input, const RenderImage& background, const RenderImage& mask)
{
    if (mask.isNull())
        return input;
    PixelRect extent = input.extent().unionWith(background.extent());
    return combinePixels(input, background, mask, extent, [](Rgba s, Rgba d, Rgba m) {
        float w = luma(m.r, m.g, m.b);
        w = !(w >= 0) ? 0.0f : std::min(w, 1.0f);
        return Rgba{d.r + (s.r - d.r) * w, d.g + (s.g - d.g) * w, d.b + (s.b - d.b) * w, d.a + (s.a - d.a) * w};
    });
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
