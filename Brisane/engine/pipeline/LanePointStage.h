#pragma once

// Point stages whose per-pixel function is written once over one pixel (float) or four
// neighbouring pixels (Lanes), as PixelLanes.h describes: the node runs a row four pixels at a
// time and the rest one by one, with the same operations in the same order either way, so a
// pixel's bits do not depend on where it sits in the row. Included by stage sources only.

#include <memory>
#include <utility>

#include "Brisane/engine/pipeline/PixelLanes.h"
#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace lanes {

// Straight colour of premultiplied pixels: divided by alpha where 0 < alpha ≠ 1; a pixel with no
// coverage keeps its numbers (dividing would only make infinities), an opaque one is untouched.
template <class T>
inline Colour<T> unpremultipliedColour(Colour<T> p)
{
    if constexpr (isLanes<T>) {
        const LaneMask divide = (p.a > splat<T>(0)) & (p.a != splat<T>(1));
        if (!(divide[0] | divide[1] | divide[2] | divide[3]))
            return p;
        const Lanes inverse = splat<T>(1) / select(divide, p.a, splat<T>(1));
        return {select(divide, p.r * inverse, p.r), select(divide, p.g * inverse, p.g),
                select(divide, p.b * inverse, p.b), p.a};
    } else {
        if (p.a > 0 && p.a != 1) {
            const float inverse = 1.0f / p.a;
            return {p.r * inverse, p.g * inverse, p.b * inverse, p.a};
        }
        return p;
    }
}

template <class T>
inline Colour<T> premultipliedColour(Colour<T> p)
{
    return {p.r * p.a, p.g * p.a, p.b * p.a, p.a};
}

}  // namespace lanes

namespace pointstage {

// Colour<T> f(Colour<T>) over one input, for T = float and T = Lanes.
template <class Function>
class LaneMapNode final : public PointNode {
public:
    LaneMapNode(RenderImage input, const PixelRect& extent, Function function)
        : PointNode({std::move(input)}, extent), function_(std::move(function))
    {
    }
    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const Function function = function_;  // a local copy: the output's stores cannot change it
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* in = inputs[0].row(y);
            float* o = out.row(y);
            lanes::forRow(out.region.width, [&](int i, auto kind) {
                using T = decltype(kind);
                lanes::storeColour<T>(o + 4 * i, function(lanes::loadColour<T>(in + 4 * i)));
            });
        }
    }

private:
    Function function_;
};

}  // namespace pointstage

// A colour function on straight colour written over float and Lanes (PixelLanes.h): the pixel is
// unpremultiplied before and premultiplied by the resulting alpha after, as mapStraightColor
// does with Rgba, with the same bits.
template <class Function>
RenderImage mapStraightColorLanes(const RenderImage& input, Function function)
{
    auto wrapped = [function = std::move(function)](auto p) {
        return lanes::premultipliedColour(function(lanes::unpremultipliedColour(p)));
    };
    return RenderImage(
        std::make_shared<pointstage::LaneMapNode<decltype(wrapped)>>(input, input.extent(), std::move(wrapped)));
}

}  // namespace brisane
