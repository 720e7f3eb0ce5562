/*
 * Stateless helpers that pick order statistics from lists or a histogram and combine two lists
 * elementwise; the selections answer empty input with NaN or nullopt instead of throwing.
 */
#include "Brisane/analysis/AnalysisNumerics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisane::analysis {

double sortedMedian(std::vector<double> values)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    // Only position n / 2 needs its final element, so partially ordering the by-value copy is
    // enough: {4, 1, 3, 2} gives 3.
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double sortedPercentile(const std::vector<double>& values, double q)
{
    if (values.empty() || !std::isfinite(q))
        return std::numeric_limits<double>::quiet_NaN();
    const double last = static_cast<double>(values.size() - 1);
    // Truncation takes the lower neighbour: five values at q = 0.9 give 3.6, so index 3.
    const double index = std::clamp(std::trunc(q * last), 0.0, last);
    return values[static_cast<std::size_t>(index)];
}

std::optional<double> logHistogramMedian(const std::vector<std::int64_t>& bins, std::int64_t total)
{
    if (total <= 0)
        return std::nullopt;
    std::int64_t running = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        running += bins[i];
        // Doubling the count avoids halving an odd total; the bin's centre is returned, so bin
        // 5461 gives about 1.0003.
        if (2 * running >= total)
            return std::exp2((static_cast<double>(i) + 0.5) / 8192.0 * 24.0 - 16.0);
    }
    return std::nullopt;
}

std::vector<double> log2Ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> result;
    // The 1e-8 floors keep the logarithm finite for zero or negative entries.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        result.push_back(std::log2(std::max(a[i], 1e-8) / std::max(b[i], 1e-8)));
    return result;
}

std::vector<double> scaledByExp2(const std::vector<double>& a, const std::vector<double>& b, double x)
{
    std::vector<double> result;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        result.push_back(a[i] * std::exp2(x * b[i]));
    return result;
}

}  // namespace brisane::analysis
