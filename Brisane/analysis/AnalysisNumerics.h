#pragma once

// Small numeric rules of the analysis that the render engine shares.

#include <cstdint>
#include <optional>
#include <vector>

namespace brisane::analysis {

// The element at index n / 2 of a sorted copy (the upper middle for an even count); the list
// must not be empty.
double sortedMedian(std::vector<double> values);

// The element at index trunc(q · (n − 1)), kept within 0…n − 1, of an ascending, non-empty list.
double sortedPercentile(const std::vector<double>& values, double q);

// The median of 8192 counts over log2 values −16…8: 2^((i + 0.5) / 8192 · 24 − 16) for the
// first bin i at which twice the running count reaches the total; nothing when the total is 0
// or less, or no bin does.
std::optional<double> logHistogramMedian(const std::vector<std::int64_t>& bins, std::int64_t total);

// log2(max(a, 1e-8) / max(b, 1e-8)), element by element over the shorter length.
std::vector<double> log2Ratios(const std::vector<double>& a, const std::vector<double>& b);

// a · 2^(x · b), element by element over the shorter length.
std::vector<double> scaledByExp2(const std::vector<double>& a, const std::vector<double>& b, double x);

}  // namespace brisane::analysis
