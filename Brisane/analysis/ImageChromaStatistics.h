#pragma once

#include <array>
#include <utility>
#include <vector>

#include "Brisane/analysis/AnalysisPixels.h"
#include "Brisane/analysis/AnalysisRaster.h"

namespace brisane {

// The chroma centre of one luminance band.
struct QSFilmTypeChromaCenter {
    double logRedGreen = 0.0;
    double logBlueGreen = 0.0;
    friend bool operator==(const QSFilmTypeChromaCenter&, const QSFilmTypeChromaCenter&) = default;
};

// How strongly the colours of an image area vary once the cast of each density level is
// removed ("local" distances, to the centre of the pixel's luminance band) or not ("global"
// distances, to the centre of the whole area), and whether the variation forms patches.
struct QSFilmTypeImageStatistics {
    double chromaDispersion = 0.0;            // P75 of the local distances
    double chromaHighDispersion = 0.0;        // P90 of the local distances
    double globalChromaDispersion = 0.0;      // P75 of the global distances
    double globalChromaHighDispersion = 0.0;  // P90 of the global distances
    double coherentChromaFraction = 0.0;
    double coherentChromaStrength = 0.0;
    double globalCoherentChromaFraction = 0.0;
    double globalCoherentChromaStrength = 0.0;
    double asymmetricClippingFraction = 0.0;
    double validPixelFraction = 0.0;
    int validPixelCount = 0;

    friend bool operator==(const QSFilmTypeImageStatistics&, const QSFilmTypeImageStatistics&) = default;
};

// The statistics of the area of `raster` for the edge fraction (valid pixels only; with fewer
// than 128 of them the eight chroma values are 0).
QSFilmTypeImageStatistics imageChromaStatistics(const AnalysisRaster& raster, double edgeFraction);

// Coherent chroma of the pixels' distances (in pixel order) on a width × height grid: a pixel
// with a distance of at least 0.2 whose eight neighbours all have one too is coherent.
// fraction = coherent / n, strength = Σ max(distance − 0.2, 0) over coherent pixels / n.
std::pair<double, double> coherentChroma(const std::vector<QSFilmTypePixel>& pixels,
                                         const std::vector<double>& distances, int width, int height);

// The places 0…n−1 of `values` (finite, none below zero) in ascending order of their values,
// equal values in ascending order of place: the order a comparison sort by (value, place)
// gives, found by a stable sort on the values' bits (no comparisons).
std::vector<std::size_t> ascendingOrder(const std::vector<double>& values);

// The colour of the clearest part of the negative: the valid pixels of the area whose
// luminance reaches its 99th percentile, as (g · 2^mrg, g, g · 2^mbg) with g their median green
// and mrg, mbg their median chroma coordinates; (0, 0, 0) without valid pixels.
std::array<double, 3> clearEndEstimate(const AnalysisRaster& raster, double edgeFraction);

}  // namespace brisane
