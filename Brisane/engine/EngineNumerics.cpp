#include "Brisane/engine/EngineNumerics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisane {

namespace {

// Ascending with NaN after every number: std::sort needs a strict weak order, which plain `<`
// is not once a NaN is present.
void sortNaNLast(std::vector<double>& values)
{
    std::sort(values.begin(), values.end(), [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
}

}  // namespace

double densityCurve(double t, double tWhite, double tBase, std::optional<double> gammaOverride, double printGamma,
                    double toe)
{
    // The same floors and clamps as the render's sampled density and print curves, so that the
    // analysis and the render agree on every number: a range that is not at least 0.05 (NaN
    // included) counts as 0.05, and a NaN density or print value counts as 0.
    auto clamp01 = [](double v) { return !(v > 0) ? 0.0 : std::min(v, 1.0); };
    double range = std::log10(tBase / std::max(tWhite, 0.00001));
    if (!(range >= 0.05))
        range = 0.05;
    double d = clamp01(std::log10(tBase / std::max(t, 0.00001)) / range);
    double p = std::pow(d, gammaOverride.value_or(printGamma));
    return clamp01((p - toe) / (1 - toe));
}

std::optional<double> logHistogramMedian(const std::vector<std::int64_t>& bins, std::int64_t total)
{
    if (total < 1)
        return std::nullopt;
    std::int64_t running = 0;
    const std::size_t count = std::min<std::size_t>(bins.size(), 8192);
    for (std::size_t i = 0; i < count; ++i) {
        running += bins[i];
        if (2 * running >= total)
            return std::exp2((double(i) + 0.5) / 8192.0 * 24.0 - 16.0);
    }
    return std::nullopt;
}

double sortedMedian(std::vector<double> values)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    sortNaNLast(values);
    return values[values.size() / 2];
}

double sortedPercentile(const std::vector<double>& values, double fraction)
{
    if (values.empty() || !std::isfinite(fraction))
        return std::numeric_limits<double>::quiet_NaN();
    // The index is computed in double and clamped before the conversion to an integer.
    double index = std::trunc(fraction * double(values.size() - 1));
    index = std::clamp(index, 0.0, double(values.size() - 1));
    return values[std::size_t(index)];
}

std::vector<double> log2Ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out;
    const std::size_t n = std::min(a.size(), b.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(std::log2(std::max(a[i], 0.00000001) / std::max(b[i], 0.00000001)));
    return out;
}

std::vector<double> scaledByExp2(const std::vector<double>& a, const std::vector<double>& b, double k)
{
    std::vector<double> out;
    const std::size_t n = std::min(a.size(), b.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(a[i] * std::exp2(k * b[i]));
    return out;
}

std::array<double, 3> labFromLinearRGB(double r, double g, double b)
{
    // `x <= 0 ? 0 : x` keeps NaN (the comparison is false).
    r = r <= 0 ? 0 : r;
    g = g <= 0 ? 0 : g;
    b = b <= 0 ? 0 : b;
    double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
    double z = (0.0193339 * r + 0.119192 * g + 0.9503041 * b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16) / 116; };
    double fx = f(x), fy = f(y), fz = f(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double median(std::vector<double> values)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    sortNaNLast(values);
    const std::size_t n = values.size();
    if (n % 2 == 1)
        return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2;
}

double channelMedian(std::vector<double> values)
{
    return values.empty() ? 1.0 : median(std::move(values));
}

}  // namespace brisane
