#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace brisane {

// Numeric functions shared by the conversion stages and the analysis of negatives; the render
// and the analysis must agree on every number, so each is exact as written here.

// The density curve of one channel, transmittance t to 0…1:
//   range = max(log10(tBase / max(tWhite, 1e−5)), 0.05)
//   d = clamp(log10(tBase / max(t, 1e−5)) / range, 0, 1)
//   p = d^(gammaOverride, or printGamma when absent)
//   result = clamp((p − toe) / (1 − toe), 0, 1)
double densityCurve(double t, double tWhite, double tBase, std::optional<double> gammaOverride, double printGamma,
                    double toe);

// The median of a log2 histogram: 8192 bins over log2 values −16…8. Absent when total < 1 or
// no bin brings twice the running sum to the total; else 2^((i + 0.5) / 8192 · 24 − 16) of the
// first bin i where it does.
std::optional<double> logHistogramMedian(const std::vector<std::int64_t>& bins, std::int64_t total);

// The element at index count / 2 of a sorted copy: the upper middle for an even count. The
// list must not be empty (an empty list gives NaN).
double sortedMedian(std::vector<double> values);

// The element at index trunc(fraction · (count − 1)), kept within 0…count − 1, of an ascending
// list. The list must not be empty and the fraction finite (otherwise NaN).
double sortedPercentile(const std::vector<double>& values, double fraction);

// log2(max(a, 1e−8) / max(b, 1e−8)) element by element over the shorter length.
std::vector<double> log2Ratios(const std::vector<double>& a, const std::vector<double>& b);

// a · 2^(k · b) element by element over the shorter length.
std::vector<double> scaledByExp2(const std::vector<double>& a, const std::vector<double>& b, double k);

// CIE 1976 L*a*b* (D65 white 0.95047, 1, 1.08883) of linear sRGB; channels at or below 0 count
// as 0 (no upper clamp); NaN stays NaN.
std::array<double, 3> labFromLinearRGB(double r, double g, double b);

// NaN for an empty list; otherwise the middle of a sorted copy, the mean of the two middle
// elements for an even count.
double median(std::vector<double> values);

// The same median for the airlight channels, but 1.0 for an empty list.
double channelMedian(std::vector<double> values);

}  // namespace brisane
