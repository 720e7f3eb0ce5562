#pragma once

// Building point stages from per-pixel functions. A stage file writes its maths as a small
// function object (prepared once: gains folded, tables built) and wraps it with one of these;
// the generated node runs the function over whole rows, so fused stages cost one inlined loop
// each per band.

#include <memory>
#include <utility>

#include "Brisane/engine/pipeline/RenderNode.h"
#include "Brisane/engine/pipeline/Rgba.h"

namespace brisane {

namespace pointstage {

inline Rgba load(const float* p) { return {p[0], p[1], p[2], p[3]}; }
inline void store(float* p, Rgba v)
{
    p[0] = v.r;
    p[1] = v.g;
    p[2] = v.b;
    p[3] = v.a;
}

// Rgba f(Rgba): one input.
template <class Function>
class MapNode final : public PointNode {
public:
    MapNode(RenderImage input, const PixelRect& extent, Function function)
        : PointNode({std::move(input)}, extent), function_(std::move(function))
    {
    }
    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const int width = out.region.width;
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* in = inputs[0].row(y);
            float* o = out.row(y);
            for (int i = 0; i < width; ++i)
                store(o + 4 * i, function_(load(in + 4 * i)));
        }
    }

private:
    Function function_;
};

// Rgba f(Rgba first, Rgba second).
template <class Function>
class CombineNode final : public PointNode {
public:
    CombineNode(RenderImage first, RenderImage second, const PixelRect& extent, Function function)
        : PointNode({std::move(first), std::move(second)}, extent), function_(std::move(function))
    {
    }
    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const int width = out.region.width;
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* a = inputs[0].row(y);
            const float* b = inputs[1].row(y);
            float* o = out.row(y);
            for (int i = 0; i < width; ++i)
                store(o + 4 * i, function_(load(a + 4 * i), load(b + 4 * i)));
        }
    }

private:
    Function function_;
};

// Rgba f(Rgba first, Rgba second, Rgba third).
template <class Function>
class Combine3Node final : public PointNode {
public:
    Combine3Node(RenderImage first, RenderImage second, RenderImage third, const PixelRect& extent, Function function)
        : PointNode({std::move(first), std::move(second), std::move(third)}, extent), function_(std::move(function))
    {
    }
    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const int width = out.region.width;
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* a = inputs[0].row(y);
            const float* b = inputs[1].row(y);
            const float* c = inputs[2].row(y);
            float* o = out.row(y);
            for (int i = 0; i < width; ++i)
                store(o + 4 * i, function_(load(a + 4 * i), load(b + 4 * i), load(c + 4 * i)));
        }
    }

private:
    Function function_;
};

// Rgba f(double x, double y) of the pixel centre (x + 0.5, y + 0.5).
template <class Function>
class GenerateNode final : public PointNode {
public:
    GenerateNode(const PixelRect& extent, Function function)
        : PointNode({}, extent), function_(std::move(function))
    {
    }
    void run(std::span<const ConstBand>, const Band& out) const override
    {
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            float* o = out.row(y);
            const double cy = y + 0.5;
            for (int i = 0; i < out.region.width; ++i)
                store(o + 4 * i, function_(out.region.x + i + 0.5, cy));
        }
    }

private:
    Function function_;
};

}  // namespace pointstage

// The input's pixels mapped one by one; the extent stays the input's unless given.
template <class Function>
RenderImage mapPixels(const RenderImage& input, Function function)
{
    return RenderImage(std::make_shared<pointstage::MapNode<Function>>(input, input.extent(), std::move(function)));
}

template <class Function>
RenderImage mapPixels(const RenderImage& input, const PixelRect& extent, Function function)
{
    return RenderImage(std::make_shared<pointstage::MapNode<Function>>(input, extent, std::move(function)));
}

// A colour function on straight (unpremultiplied) colour: the pixel is unpremultiplied before
// and premultiplied by the resulting alpha after, as colour filters work.
template <class Function>
RenderImage mapStraightColor(const RenderImage& input, Function function)
{
    auto wrapped = [function = std::move(function)](Rgba p) { return premultiplied(function(unpremultiplied(p))); };
    return mapPixels(input, std::move(wrapped));
}

template <class Function>
RenderImage combinePixels(const RenderImage& first, const RenderImage& second, const PixelRect& extent, Function function)
{
    return RenderImage(std::make_shared<pointstage::CombineNode<Function>>(first, second, extent, std::move(function)));
}

template <class Function>
RenderImage combinePixels(const RenderImage& first, const RenderImage& second, const RenderImage& third,
                          const PixelRect& extent, Function function)
{
    return RenderImage(
        std::make_shared<pointstage::Combine3Node<Function>>(first, second, third, extent, std::move(function)));
}

template <class Function>
RenderImage generatePixels(const PixelRect& extent, Function function)
{
    return RenderImage(std::make_shared<pointstage::GenerateNode<Function>>(extent, std::move(function)));
}

}  // namespace brisane
