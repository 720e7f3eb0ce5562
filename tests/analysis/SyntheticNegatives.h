#pragma once

// Negatives made by the tests themselves: rasters and images whose linear values are known.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

#include "Brisane/analysis/AnalysisRaster.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane::test {

using Linear = std::array<double, 3>;
using LinearAt = std::function<Linear(int x, int y)>;

// The orange of a colour negative's film base, in linear light.
inline const Linear orange{0.8, 0.45, 0.25};

// The 16-bit code of a linear value with the sRGB curve (clamped to 0…1).
inline std::uint16_t codeOf(double linear)
{
    double v = std::min(std::max(linear, 0.0), 1.0);
    double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint16_t>(std::lround(encoded * 65535.0));
}

inline AnalysisRaster rasterOf(int width, int height, const LinearAt& at)
{
    AnalysisRaster raster{width, height, AnalysisRaster::Samples(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Linear v = at(x, y);
            std::uint16_t* p = raster.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = codeOf(v[std::size_t(c)]);
            p[3] = 65535;
        }
    return raster;
}

// Codes given directly.
inline AnalysisRaster rasterOfCodes(int width, int height, const std::function<std::array<std::uint16_t, 3>(int, int)>& at)
{
    AnalysisRaster raster{width, height, AnalysisRaster::Samples(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto v = at(x, y);
            std::uint16_t* p = raster.pixel(x, y);
            p[0] = v[0];
            p[1] = v[1];
            p[2] = v[2];
            p[3] = 65535;
        }
    return raster;
}

// A 16-bit RGB image tagged with `space` whose samples encode the given linear values.
inline Image imageOf(int width, int height, const LinearAt& at, ColorSpace space = ColorSpace::displayP3())
{
    cv::Mat pixels(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Linear v = at(x, y);
            auto* p = pixels.ptr<std::uint16_t>(y) + 3 * x;
            for (int c = 0; c < 3; ++c)
                p[c] = codeOf(v[std::size_t(c)]);
        }
    return makeImage(std::move(pixels), std::move(space));
}

// A deterministic number in 0…1 for a cell and a channel.
inline double noise(int i, int j, int k)
{
    std::uint32_t h = std::uint32_t(i) * 73856093u ^ std::uint32_t(j) * 19349663u ^ std::uint32_t(k) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h % 10007u) / 10006.0;
}

// A negative: film base `base` (linear transmittance per channel) showing through an unexposed
// rebate `border` pixels wide on every side, and inside it a picture of `patch`-pixel patches
// with densities 0.2…1.6 above the base; `colour` gives each channel its own density offset
// (up to ±0.25), otherwise all channels share the density (black-and-white).
struct NegativeSpec {
    Linear base{0.8, 0.45, 0.25};
    int border = 0;
    bool colour = true;
    int patch = 6;
};

inline LinearAt negativePattern(int width, int height, NegativeSpec spec)
{
    return [=](int x, int y) -> Linear {
        if (x < spec.border || y < spec.border || x >= width - spec.border || y >= height - spec.border)
            return spec.base;
        int i = x / spec.patch, j = y / spec.patch;
        double d = 0.2 + 1.4 * noise(i, j, 0);
        Linear v;
        for (int c = 0; c < 3; ++c) {
            double offset = spec.colour ? 0.5 * (noise(i, j, c + 1) - 0.5) : 0.0;
            v[std::size_t(c)] = spec.base[std::size_t(c)] * std::pow(10.0, -(d + offset));
        }
        return v;
    };
}

}  // namespace brisane::test
