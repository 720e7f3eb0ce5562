#pragma once

// The histogram plot's drawing as values, Qt-free: the scale every series shares, each series'
// filled polygon in plot coordinates, its colour, and the layer the series are screened
// together in, as premultiplied pixels.

#include <cstdint>
#include <optional>
#include <vector>

namespace brisane {
struct HistogramData;
}

namespace quessel {

enum class HistogramSeriesKind : std::uint8_t { red, green, blue, luminance };

struct HistogramPlotPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const HistogramPlotPoint&, const HistogramPlotPoint&) = default;
};

// One series: the closed outline from the bottom-left corner through every bin (the first on
// the left edge, the last on the right, y growing downward) to the bottom-right corner.
struct HistogramSeriesShape {
    HistogramSeriesKind kind = HistogramSeriesKind::luminance;
    std::vector<HistogramPlotPoint> outline;
};

// What the plot draws, in drawing order; no series without data or counted pixels.
struct HistogramPlotShape {
    double scale = 1;
    std::vector<HistogramSeriesShape> series;
};

// A series' colour as sRGB fractions, and the opacity it is filled with.
struct HistogramSeriesColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;
    friend bool operator==(const HistogramSeriesColor&, const HistogramSeriesColor&) = default;
};

// The count that reaches the plot's ceiling: the 99th percentile of the non-empty bins of every
// series shown, at least 1 (1 when every bin is empty). A few very full bins, a clipped white
// or a flat sky, are cut off at the ceiling instead of flattening the rest.
double histogramCommonScale(const brisane::HistogramData& data, bool showsRGB);

// The series of `data` (red, green and blue, or luminance) in a plot of `width` × `height`; a
// bin at or above the scale reaches 96 % of the height.
HistogramPlotShape histogramPlotShape(const std::optional<brisane::HistogramData>& data, bool showsRGB, double width,
                                      double height);

HistogramSeriesColor histogramSeriesColor(HistogramSeriesKind kind);

// Fills each series' area into `pixels` (premultiplied ARGB32, 0xAARRGGBB, `width` × `height`
// pixels, rows `stride` pixels apart), screened against the series already there, after
// clearing it to transparent. The outlines are in pixels. Edges are antialiased: each pixel is
// covered by the share of it that lies under the outline, measured at four points across it.
void rasterizeHistogramLayer(const HistogramPlotShape& shape, std::uint32_t* pixels, int width, int height,
                             int stride);

}  // namespace quessel
