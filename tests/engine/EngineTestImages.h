/*
 * Builds small images with known pixels for the engine tests and reads rendered results back.
 * Pixels go from a list into a PixelBuffer, which imageFromBuffer wraps as a RenderImage; render
 * turns an image into a buffer again for pixelAt or sameBits. Float RGBA is used throughout, with
 * y counted upwards from the bottom row.
 */
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/engine/pipeline/Rgba.h"
#include "Brisane/engine/pipeline/SourceImage.h"

namespace brisane::test {

// A small image from pixels listed row by row from the bottom (y = 0 first), at origin (0, 0).
inline RenderImage imageOf(int width, int height, const std::vector<Rgba>& bottomUp, int x = 0, int y = 0)
{
    auto buffer = std::make_shared<PixelBuffer>(PixelRect{x, y, width, height});
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            // The list must hold at least width × height pixels, since the index is not checked. x
            // and y move only the place in the buffer, not the position in the list.
            const Rgba& p = bottomUp[std::size_t(j * width + i)];
            float* d = buffer->pixel(x + i, y + j);
            d[0] = p.r;
            d[1] = p.g;
            d[2] = p.b;
            d[3] = p.a;
        }
    return imageFromBuffer(buffer);
}

inline RenderImage onePixel(Rgba p) { return imageOf(1, 1, {p}); }

inline Rgba pixelAt(const PixelBuffer& buffer, int x, int y)
{
    const float* p = buffer.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

inline Rgba renderOne(const RenderImage& image, int x = 0, int y = 0)
{
    // Renders a region of just one pixel, so x and y are image coordinates and not offsets into a
    // larger result.
    PixelBuffer b = render(image, PixelRect{x, y, 1, 1});
    return pixelAt(b, x, y);
}

// A deterministic pattern with structure at every scale (for comparisons, not exact values).
inline RenderImage patternImage(int width, int height)
{
    std::vector<Rgba> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The remainder runs from 0 to 96, so dividing by 96 covers 0 to 1 inclusive; green
            // does the same with 53 and 52.
            float r = float((x * 37 + y * 11) % 97) / 96.0f;
            float g = float((x * x + 3 * y) % 53) / 52.0f;
            float b = (x / 7 + y / 5) % 2 ? 0.9f : 0.1f;
            pixels.push_back({r, g, b, 1});
        }
    return imageOf(width, height, pixels);
}

inline void expectRgbaNear(Rgba actual, Rgba expected, float tolerance)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

inline bool sameBits(const PixelBuffer& a, const PixelBuffer& b)
{
    if (a.region() != b.region())
        return false;
    // Compares bytes, not numbers: 0.0 and −0.0 differ, while NaNs with the same bits are equal.
    for (int y = a.region().y; y < a.region().maxY(); ++y)
        if (std::memcmp(a.row(y), b.row(y), sizeof(float) * 4 * std::size_t(a.region().width)) != 0)
            return false;
    return true;
}

}  // namespace brisane::test
