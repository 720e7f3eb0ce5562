// The shrinking of a decoded negative to the analysis's largest raster (the 1024-pixel border-scan
// raster) by area averaging, on one processor: an 8-bit RGB scan, a developed raw's 16-bit RGBA
// pixels at the CR2's and at the DNG's size. Processor time is what the analysis pays for each
// of its rasters, whatever the processors it is spread over.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <tbb/global_control.h>

#include "Brisane/analysis/AreaAveraging.h"

namespace {

void shrinkToBorderRaster(benchmark::State& state, int type, cv::Size source)
{
    cv::Mat pixels(source, type);
    cv::randu(pixels, 0, CV_MAT_DEPTH(type) == CV_8U ? 256 : 65536);
    const cv::Size raster(1024, 1024 * source.height / source.width);
    tbb::global_control oneProcessor(tbb::global_control::max_allowed_parallelism, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::shrinkByAreaAveraging(pixels, raster));
}

}  // namespace

BENCHMARK_CAPTURE(shrinkToBorderRaster, scan8BitRgb3600x2401, CV_8UC3, cv::Size(3600, 2401))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shrinkToBorderRaster, raw16BitRgba3522x2348, CV_16UC4, cv::Size(3522, 2348))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shrinkToBorderRaster, raw16BitRgba1734x1156, CV_16UC4, cv::Size(1734, 1156))
    ->Unit(benchmark::kMillisecond);
