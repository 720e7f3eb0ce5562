#pragma once

// Pixel-level rules shared by every measurement of the analysis rasters.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "Brisane/analysis/AnalysisRaster.h"

namespace brisane {

// Rec. 709 luminance weights of linear red, green and blue.
inline constexpr double luminanceRed = 0.2126;
inline constexpr double luminanceGreen = 0.7152;
inline constexpr double luminanceBlue = 0.0722;

inline double luminanceOf(double r, double g, double b)
{
    return luminanceRed * r + luminanceGreen * g + luminanceBlue * b;
}

// The linear value of a 16-bit sRGB-encoded sample: v = s / 65535, then v / 12.92 when v is at
// most 0.04045, else ((v + 0.055) / 1.055)^2.4. Read from a table made once.
double linearOfSample(std::uint16_t sample);

// Samples 65…65470 carry signal; at most 64 or at least 65471 count as clipped.
inline constexpr std::uint16_t lowestValidSample = 65;
inline constexpr std::uint16_t highestValidSample = 65470;

inline bool isValidSample(std::uint16_t s)
{
    return s >= lowestValidSample && s <= highestValidSample;
}
// Red, green and blue all carry signal.
inline bool isValidPixel(const std::uint16_t* p)
{
    return isValidSample(p[0]) && isValidSample(p[1]) && isValidSample(p[2]);
}
// All three at most 64, or all three at least 65471.
inline bool isUniformlyClipped(const std::uint16_t* p)
{
    return (p[0] < lowestValidSample && p[1] < lowestValidSample && p[2] < lowestValidSample) ||
           (p[0] > highestValidSample && p[1] > highestValidSample && p[2] > highestValidSample);
}
inline bool isAsymmetricallyClipped(const std::uint16_t* p)
{
    return !isValidPixel(p) && !isUniformlyClipped(p);
}

// The element at index trunc(q · (n − 1)), kept within 0…n − 1, of the values in ascending
// order; 0 for an empty list. Every percentile and median of the analysis follows this rule
// (median = percentile 0.5, the lower middle for an even count).
double percentile(std::vector<double> values, double q);

// log2(max(a, 1e-6) / max(b, 1e-6)): the chroma coordinates of the analysis.
double logRatio(double a, double b);

// One valid pixel of a raster, with its linear values and chroma coordinates.
struct QSFilmTypePixel {
    int x = 0;
    int y = 0;
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double luminance = 0.0;
    double logRedGreen = 0.0;
    double logBlueGreen = 0.0;

    friend bool operator==(const QSFilmTypePixel&, const QSFilmTypePixel&) = default;
};

QSFilmTypePixel filmTypePixel(const AnalysisRaster& raster, int x, int y);

// The area of a raster left when trunc(f · width) columns and trunc(f · height) rows are taken
// off each side: columns minX up to maxX and rows minY up to maxY (exclusive).
struct RasterArea {
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;

    bool isEmpty() const { return maxX <= minX || maxY <= minY; }
    // max(w − 2 mx, 0) · max(h − 2 my, 0)
    long long pixelCount() const
    {
        return static_cast<long long>(std::max(maxX - minX, 0)) * std::max(maxY - minY, 0);
    }
};

// A fraction below 0 (or not a number) counts as 0, one above 1 as 1: the area stays inside.
RasterArea rasterArea(int width, int height, double edgeFraction);

}  // namespace brisane
