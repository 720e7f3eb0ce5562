// The histogram plot is painted after every published preview and, behind the curve, on every
// repaint of the tone-curve editor during a point drag. At 300 × 104 pt on a 2× screen (600 ×
// 208 px), RGB and luminance, smooth and comb-shaped (every other bin empty, as a stretched
// 8-bit scan gives): a new histogram should take 4 ms or less to its composited layer, a
// repaint of unchanged data 0.5 ms or less.
#include "app/viewkit/HistogramPlot.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

using brisane::HistogramData;
using quessel::HistogramPlotLayer;

const QSize plotSize(300, 104);
constexpr double pixelRatio = 2;

// A smooth bell per channel, or the same with every other bin empty; `shift` moves the bells
// so that consecutive histograms differ.
HistogramData histogram(bool comb, int shift)
{
    HistogramData data;
    auto bell = [&](double centre, double width, std::size_t k) {
        const double d = (static_cast<double>(k) - centre - shift) / width;
        return static_cast<std::int64_t>(4000 * std::exp(-d * d) + 20);
    };
    for (std::size_t k = 0; k < 256; ++k) {
        const bool empty = comb && k % 2 == 1;
        data.red[k] = empty ? 0 : bell(90, 40, k);
        data.green[k] = empty ? 0 : bell(128, 50, k);
        data.blue[k] = empty ? 0 : bell(160, 35, k);
        data.luminance[k] = empty ? 0 : bell(120, 45, k);
        data.sampleCount += data.luminance[k];
    }
    return data;
}

// The plot composited once over an opaque background, as the section paints it.
void paint(benchmark::State& state, bool changing)
{
    const bool showsRGB = state.range(0) != 0;
    const bool comb = state.range(1) != 0;
    const HistogramData datas[2] = {histogram(comb, 0), histogram(comb, 3)};
    QImage target(plotSize * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(pixelRatio);
    HistogramPlotLayer layer;
    int frame = 0;
    for (auto _ : state) {
        const HistogramData& data = datas[changing ? frame % 2 : 0];
        ++frame;
        target.fill(QColor(26, 26, 26));
        QPainter painter(&target);
        painter.drawImage(QPoint(0, 0), layer.image(data, showsRGB, plotSize, pixelRatio));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_NewHistogram(benchmark::State& state)
{
    paint(state, true);
}

void BM_RepaintOfUnchangedData(benchmark::State& state)
{
    paint(state, false);
}

// Arguments: RGB (1) or luminance (0); smooth (0) or comb-shaped (1).
BENCHMARK(BM_NewHistogram)->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintOfUnchangedData)->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
