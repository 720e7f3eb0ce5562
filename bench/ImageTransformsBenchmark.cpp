// Shrinking and turning a 24-megapixel 16-bit RGB scan (6000 × 4000): the thumbnail path
// (to 256 pixels), a quarter turn, and a straightened turn into the full bounding box.
#include <benchmark/benchmark.h>

#include "Brisane/io/ImageTransforms.h"
#include "Brisane/platform/ImageMat.h"

namespace {

// Made on the first call and kept until exit, so the benchmarks here borrow the same 24 million
// pixels (6000 × 4000 × 3 channels × 2 bytes = 144 MB).
const brisane::Image& scan()
{
    static const brisane::Image image = [] {
        cv::Mat pixels(4000, 6000, CV_16UC3);
        // Uniform noise has no flat areas; the upper bound of randu is exclusive, so samples run
        // from 0 to 65534.
        cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(65535));
        return brisane::makeImage(pixels, brisane::ColorSpace::displayP3());
    }();
    return image;
}

void BM_Downsample24MegapixelsTo256(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::downsample(scan(), 256));
}
BENCHMARK(BM_Downsample24MegapixelsTo256)->Unit(benchmark::kMillisecond);

// Eight times the edge of the 256 case, so about 64 times the output pixels from the same source.
void BM_Downsample24MegapixelsTo2048(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::downsample(scan(), 2048));
}
BENCHMARK(BM_Downsample24MegapixelsTo2048)->Unit(benchmark::kMillisecond);

void BM_QuarterTurn24Megapixels(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::rotate(scan(), 90, false));
}
BENCHMARK(BM_QuarterTurn24Megapixels)->Unit(benchmark::kMillisecond);

// A quarter turn and a further 3.5 in one call: pixels no longer map onto whole pixels, so values
// must be interpolated.
void BM_Straighten24Megapixels(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::rotate(scan(), 90, 3.5, false));
}
BENCHMARK(BM_Straighten24Megapixels)->Unit(benchmark::kMillisecond);

}  // namespace
