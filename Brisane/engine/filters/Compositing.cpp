/*
 * Each operator is a small per-pixel lambda handed to one shared template, which settles null
 * images and the output extent before combinePixels applies the lambda.
 */
#include "Brisane/engine/filters/Compositing.h"

#include <algorithm>

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

namespace {

template <class Function>
RenderImage composite(const RenderImage& s, const RenderImage& d, Function f)
{
    // A null image is skipped, not read as transparent black: multiplying by a null background
    // returns the input unchanged, whereas multiplying by a transparent pixel gives 0. Two nulls
    // give null.
    if (s.isNull())
        return d;
    if (d.isNull())
        return s;
    return combinePixels(s, d, s.extent().unionWith(d.extent()), f);
}

}  // namespace

RenderImage additionCompositing(const RenderImage& input, const RenderImage& background)
{
    return composite(input, background, [](Rgba s, Rgba d) { return Rgba{s.r + d.r, s.g + d.g, s.b + d.b, s.a + d.a}; });
}

RenderImage multiplyCompositing(const RenderImage& input, const RenderImage& background)
{
    return composite(input, background, [](Rgba s, Rgba d) { return Rgba{s.r * d.r, s.g * d.g, s.b * d.b, s.a * d.a}; });
}

RenderImage minimumCompositing(const RenderImage& input, const RenderImage& background)
{
    return composite(input, background, [](Rgba s, Rgba d) {
        return Rgba{std::min(s.r, d.r), std::min(s.g, d.g), std::min(s.b, d.b), std::min(s.a, d.a)};
    });
}

RenderImage maximumCompositing(const RenderImage& input, const RenderImage& background)
{
    return composite(input, background, [](Rgba s, Rgba d) {
        return Rgba{std::max(s.r, d.r), std::max(s.g, d.g), std::max(s.b, d.b), std::max(s.a, d.a)};
    });
}

RenderImage sourceOverCompositing(const RenderImage& input, const RenderImage& background)
{
    return composite(input, background, [](Rgba s, Rgba d) {
        // The share of the background that shows through. Premultiplied (0.5, 0, 0, 0.5) over
        // opaque blue (0, 0, 1, 1) has k = 0.5 and gives (0.5, 0, 0.5, 1).
        float k = 1 - s.a;
        return Rgba{s.r + d.r * k, s.g + d.g * k, s.b + d.b * k, s.a + d.a * k};
    });
}

}  // namespace brisane
