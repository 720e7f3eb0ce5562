/*
 * Turns histogram counts into outlines and outlines into premultiplied pixels. histogramPlotShape
 * takes one scale for the shown series from histogramCommonScale, so their heights stay
 * comparable, and builds a polygon for each series with bins. rasterizeHistogramLayer clears the
 * target and screens the series into it one after another. Within a series, an OutlineWalker gives
 * the outline's height at rising x positions, from which each pixel column finds its partly and
 * fully covered rows.
 */
#include "app/viewkit/HistogramPlotGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Brisane/engine/HistogramData.h"

namespace quessel {

namespace {

// Bins at or above the scale stop at 96 % of the height, below a 4 % margin.
constexpr double ceilingShare = 0.96;
constexpr double seriesOpacity = 0.75;
constexpr int samplesAcrossPixel = 4;

// Borrows the counts: the histogram data must outlive it.
struct SeriesSource {
    HistogramSeriesKind kind;
    const std::vector<std::int64_t>* counts;
};

std::vector<SeriesSource> seriesShown(const brisane::HistogramData& data, bool showsRGB)
{
    if (showsRGB)
        return {{HistogramSeriesKind::red, &data.red},
                {HistogramSeriesKind::green, &data.green},
                {HistogramSeriesKind::blue, &data.blue}};
    return {{HistogramSeriesKind::luminance, &data.luminance}};
}

// The outline's height at x, between its bin points (outline[1] … outline[size − 2]).
class OutlineWalker {
public:
    // Needs at least three points, which rasterizeSeries checks first. The two bottom corners are
    // left out, because interpolating towards them would slant the plot's left and right edges.
    explicit OutlineWalker(const std::vector<HistogramPlotPoint>& outline)
        : first_(outline.begin() + 1), last_(outline.end() - 2), at_(first_)
    {
    }

    // x never decreases from one call to the next.
    double topAt(double x)
    {
        if (first_ == last_ || x <= first_->x)
            return first_->y;
        // The position only moves forward, so a whole series costs one pass over its bins. The
        // bound keeps at_ + 1 from passing last_, so the segment read below exists.
        while (at_ + 1 < last_ && (at_ + 1)->x <= x)
            ++at_;
        if (x >= last_->x)
            return last_->y;
        const HistogramPlotPoint& a = *at_;
        const HistogramPlotPoint& b = *(at_ + 1);
        // Two points at the same x would divide by zero; t = 0 takes the first one's height.
        // Between (10, 40) and (20, 20), x = 15 gives t = 0.5 and a height of 30.
        const double t = b.x > a.x ? (x - a.x) / (b.x - a.x) : 0;
        return a.y + t * (b.y - a.y);
    }

private:
    std::vector<HistogramPlotPoint>::const_iterator first_;
    std::vector<HistogramPlotPoint>::const_iterator last_;
    std::vector<HistogramPlotPoint>::const_iterator at_;
};

std::uint32_t channel(std::uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xffu;
}

// Screen of premultiplied values: s + d − s·d.
std::uint32_t screen(std::uint32_t source, std::uint32_t destination)
{
    // Adding 127 rounds the quotient to the nearest integer. The result stays within 0 to 255, so
    // the packed channels cannot spill into each other: 191 on 191 gives 382 − 143 = 239.
    return source + destination - (source * destination + 127) / 255;
}

struct PremultipliedSource {
    std::uint32_t alpha, red, green, blue;
};

// Colour is multiplied by alpha before rounding to bytes. Red at its full opacity of 0.75 becomes
// alpha 191 and red 0.82 · 0.75 · 255, rounded to 157.
PremultipliedSource premultiplied(const HistogramSeriesColor& colour, double alpha)
{
    auto byte = [](double value) { return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    return {byte(alpha), byte(colour.red * alpha), byte(colour.green * alpha), byte(colour.blue * alpha)};
}

void screenInto(std::uint32_t& pixel, const PremultipliedSource& source)
{
    pixel = screen(source.alpha, channel(pixel, 24)) << 24 | screen(source.red, channel(pixel, 16)) << 16
            | screen(source.green, channel(pixel, 8)) << 8 | screen(source.blue, channel(pixel, 0));
}

void rasterizeSeries(const HistogramSeriesShape& series, std::uint32_t* pixels, int width, int height, int stride)
{
    if (series.outline.size() < 3)
        return;
    const HistogramSeriesColor colour = histogramSeriesColor(series.kind);
    // The fully covered inner pixels share one source value.
    const PremultipliedSource full = premultiplied(colour, colour.opacity);
    OutlineWalker walker(series.outline);
    std::array<double, samplesAcrossPixel> tops{};
    for (int column = 0; column < width; ++column) {
        for (int k = 0; k < samplesAcrossPixel; ++k) {
            // The samples lie at 0.125, 0.375, 0.625 and 0.875 of the column, so x keeps rising
            // across columns as the walker requires.
            const double x = column + (k + 0.5) / samplesAcrossPixel;
            tops[static_cast<std::size_t>(k)] = std::clamp(walker.topAt(x), 0.0, static_cast<double>(height));
        }
        // These are y values, so the lowest is the outline's topmost point here. With tops 10.2,
        // 10.4, 10.6 and 10.8, rows above 10 are skipped, row 10 is covered by (0.8 + 0.6 + 0.4 +
        // 0.2) / 4 = 0.5, and rows from 11 on are full.
        const auto [lowest, highest] = std::minmax_element(tops.begin(), tops.end());
        const int firstRow = std::clamp(static_cast<int>(std::floor(*lowest)), 0, height);
        for (int row = firstRow; row < height; ++row) {
            std::uint32_t& pixel = pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(stride)
                                          + static_cast<std::size_t>(column)];
            if (row >= *highest) {
                screenInto(pixel, full);
                continue;
            }
            double coverage = 0;
            for (double top : tops)
                coverage += std::clamp(row + 1 - top, 0.0, 1.0);
            coverage /= samplesAcrossPixel;
            if (coverage > 0)
                screenInto(pixel, premultiplied(colour, colour.opacity * coverage));
        }
    }
}

}  // namespace

double histogramCommonScale(const brisane::HistogramData& data, bool showsRGB)
{
    std::vector<std::int64_t> counts;
    for (const SeriesSource& source : seriesShown(data, showsRGB))
        std::copy_if(source.counts->begin(), source.counts->end(), std::back_inserter(counts),
                     [](std::int64_t count) { return count > 0; });
    if (counts.empty())
        return 1;
    const std::size_t n = counts.size();
    // Up to 100 non-empty bins this picks the largest count; with 200 it picks index 198, leaving
    // one count above the scale.
    const std::size_t index = std::min(n - 1, static_cast<std::size_t>(std::floor(0.99 * static_cast<double>(n))));
    // Only the element at the index has to be in its sorted place, so a full sort is not needed.
    std::nth_element(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(index), counts.end());
    return std::max(1.0, static_cast<double>(counts[index]));
}

HistogramPlotShape histogramPlotShape(const std::optional<brisane::HistogramData>& data, bool showsRGB, double width,
                                      double height)
{
    HistogramPlotShape shape;
    if (!data || data->sampleCount < 1)
        return shape;
    shape.scale = histogramCommonScale(*data, showsRGB);
    for (const SeriesSource& source : seriesShown(*data, showsRGB)) {
        const std::vector<std::int64_t>& counts = *source.counts;
        if (counts.empty())
            continue;
        HistogramSeriesShape series{source.kind, {}};
        series.outline.reserve(counts.size() + 2);
        // The corners added here and after the bins close the polygon; the walker steps over them.
        series.outline.push_back({0, height});
        // A lone bin spans the whole width.
        const double step = counts.size() > 1 ? width / static_cast<double>(counts.size() - 1) : 0;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            // At scale 200 and height 100, a count of 50 has share 0.25 and y = 76; a count of 400
            // is held at share 1 and y = 4.
            const double share = std::min(static_cast<double>(counts[k]) / shape.scale, 1.0);
            series.outline.push_back({static_cast<double>(k) * step, height * (1 - ceilingShare * share)});
        }
        if (counts.size() == 1)
            series.outline.push_back({width, series.outline.back().y});
        series.outline.push_back({width, height});
        shape.series.push_back(std::move(series));
    }
    return shape;
}

HistogramSeriesColor histogramSeriesColor(HistogramSeriesKind kind)
{
    switch (kind) {
    case HistogramSeriesKind::red: return {0.82, 0.26, 0.24, seriesOpacity};
    case HistogramSeriesKind::green: return {0.34, 0.72, 0.32, seriesOpacity};
    case HistogramSeriesKind::blue: return {0.30, 0.48, 0.88, seriesOpacity};
    case HistogramSeriesKind::luminance: return {0.72, 0.72, 0.72, seriesOpacity};
    }
    // Reached only by a value outside the enumerators: black at opacity 1.
    return {};
}

void rasterizeHistogramLayer(const HistogramPlotShape& shape, std::uint32_t* pixels, int width, int height,
                             int stride)
{
    // Cleared row by row, since the stride may exceed the width; the padding is not written.
    for (int row = 0; row < height; ++row)
        std::fill_n(pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride),
                    static_cast<std::size_t>(width), 0u);
    for (const HistogramSeriesShape& series : shape.series)
        rasterizeSeries(series, pixels, width, height, stride);
}

}  // namespace quessel
