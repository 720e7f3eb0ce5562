/*
 * Builds small grey bitmaps, brush strokes and mask layers as test inputs, and renders masks back
 * into plain floats to compare. Bitmaps and readers both count rows from the top, while render
 * regions count y upwards, so the readers flip the rows. The helpers share no state and can be
 * called in any order.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/model/MaskBrushStroke.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane::test {

// An 8-bit grey bitmap from bytes listed row by row from the top.
inline Image grayBitmap(int width, int height, const std::vector<std::uint8_t>& topDown)
{
    cv::Mat mat(height, width, CV_8UC1);
    // `topDown` needs at least width × height bytes, as the index is unchecked: at width 4, x 1, y
    // 2 reads byte 9.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mat.at<std::uint8_t>(y, x) = topDown[std::size_t(y * width + x)];
    return makeImage(std::move(mat), ColorSpace::named(NamedColorSpace::linearGray));
}

inline Image uniformGrayBitmap(int width, int height, std::uint8_t value)
{
    return grayBitmap(width, height, std::vector<std::uint8_t>(std::size_t(width * height), value));
}

// The red channel of a mask over `rect`, row by row from the top.
inline std::vector<float> maskValues(const RenderImage& mask, const PixelRect& rect)
{
    PixelBuffer buffer = render(mask, rect);
    std::vector<float> values;
    // The top row has the highest y, so the walk runs downwards: for y 0 and height 3 it visits 2,
    // 1, 0.
    for (int y = rect.maxY() - 1; y >= rect.y; --y)
        for (int x = rect.x; x < rect.maxX(); ++x)
            values.push_back(buffer.pixel(x, y)[0]);
    return values;
}

// The mask value at column x, row counted from the top of `rect`.
inline float maskAt(const RenderImage& mask, const PixelRect& rect, int x, int rowFromTop)
{
    // With `rect` at y 5 and height 4, row 0 is y 8 and row 3 is y 5.
    const int y = rect.maxY() - 1 - rowFromTop;
    // Renders just the one pixel; `rect` only supplies the origin.
    PixelBuffer buffer = render(mask, PixelRect{rect.x + x, y, 1, 1});
    return buffer.pixel(rect.x + x, y)[0];
}

inline MaskBrushStroke stroke(std::initializer_list<MaskBrushPoint> points, double radius = 0.02, double feather = 0.5,
                              double intensity = 1.0, bool erase = false)
{
    MaskBrushStroke s;
    s.points = points;
    s.radius = radius;
    s.feather = feather;
    s.intensity = intensity;
    s.erase = erase;
    return s;
}

inline MaskComponent componentOf(MaskKind kind, MaskCombineMode mode = MaskCombineMode::add, bool inverted = false)
{
    MaskComponent c(kind);
    c.mode = mode;
    c.inverted = inverted;
    return c;
}

inline MaskLayer layerOf(std::vector<MaskComponent> components, bool inverted = false)
{
    MaskLayer layer;
    layer.components = std::move(components);
    layer.inverted = inverted;
    return layer;
}

}  // namespace brisane::test
