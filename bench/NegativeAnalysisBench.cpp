// The automatic analysis of a 24-megapixel colour negative (6000 × 4000, 16-bit and 8-bit RGB,
// orange base with a rebate, picture of coloured patches), through the engine's render queue,
// without and with a stored film-base sample; and the film-base patch measurement alone.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/ImageMat.h"

namespace {

using namespace brisane;

// A stateless hash of three integers: the same arguments give the same value, so the picture is
// reproducible. The arithmetic is unsigned because it is meant to wrap. The remainder runs from 0
// to 10006, so the result covers 0 to 1 with both ends included.
double noise(int i, int j, int k)
{
    std::uint32_t h = std::uint32_t(i) * 73856093u ^ std::uint32_t(j) * 19349663u ^ std::uint32_t(k) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h % 10007u) / 10006.0;
}

// Works in optical density: each channel is its base transmittance times 10 to the minus density,
// then encoded and stored as 16 bits. The rebate has density 0 and so shows the bare base, apart
// from the grain.
cv::Mat negativePixels()
{
    // Patches are counted from the frame's corner, not from the picture's, so the 120-pixel border
    // covers part of the outer ones: the first column keeps only x = 120 to 149.
    const int width = 6000, height = 4000, border = 120, patch = 150;
    const double base[3] = {0.8, 0.45, 0.25};
    cv::Mat pixels(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y) {
        auto* row = pixels.ptr<std::uint16_t>(y);
        for (int x = 0; x < width; ++x) {
            const bool rebate = x < border || y < border || x >= width - border || y >= height - border;
            const int i = x / patch, j = y / patch;
            // Density shared by the three channels, 0.2 to 1.6, constant within a patch.
            const double d = rebate ? 0.0 : 0.2 + 1.4 * noise(i, j, 0);
            for (int c = 0; c < 3; ++c) {
                // Shifts each channel by up to 0.25 either way, which gives the patch its colour;
                // c + 1 keeps these draws apart from the shared density's, which uses 0.
                const double offset = rebate ? 0.0 : 0.5 * (noise(i, j, c + 1) - 0.5);
                // The last factor is per-pixel grain of at most 1 % either way: red in the rebate
                // stays between 0.792 and 0.808.
                const double v = base[c] * std::pow(10.0, -(d + offset)) * (1.0 + 0.02 * (noise(x, y, c) - 0.5));
                // The sRGB transfer curve, which Display P3 shares, so the values suit both tags
                // used below. For v = 0.8, e is about 0.906.
                const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
                row[3 * x + c] = static_cast<std::uint16_t>(std::lround(std::clamp(e, 0.0, 1.0) * 65535));
            }
        }
    }
    return pixels;
}

const Image& negative16()
{
    static const Image image = makeImage(negativePixels(), ColorSpace::displayP3());
    return image;
}

const Image& negative8()
{
    static const Image image = [] {
        cv::Mat eight;
        // 65535 / 257 = 255 exactly, so full scale stays full scale.
        negativePixels().convertTo(eight, CV_8UC3, 1.0 / 257.0);
        return makeImage(eight, ColorSpace::sRGB());
    }();
    return image;
}

// One engine, made on first use and shared by the benchmarks here, so its set-up is paid once.
CoreImageConversionEngine& engine()
{
    static CoreImageConversionEngine instance(false);
    return instance;
}

void BM_Analyze24Megapixels16Bit(benchmark::State& state)
{
    // Taken before the loop, so that painting the frame is not timed.
    const Image& source = negative16();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().analyze(source));
}
BENCHMARK(BM_Analyze24Megapixels16Bit)->Unit(benchmark::kMillisecond);

void BM_Analyze24Megapixels8Bit(benchmark::State& state)
{
    const Image& source = negative8();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().analyze(source));
}
BENCHMARK(BM_Analyze24Megapixels8Bit)->Unit(benchmark::kMillisecond);

// The colour profile stage without face detection.
class NoFaces final : public FaceRectangleDetector {
public:
    std::vector<Rect> detectFaceRectangles(const Image&) const override { return {}; }
};

void BM_Analyze24MegapixelsWithoutFaceDetection(benchmark::State& state)
{
    const Image& source = negative16();
    // Handed over by pointer, so it is declared outside the loop and outlives each call.
    const NoFaces noFaces;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().qsAnalyzeNegative(source, QSAnalysisOptions::compatibilityDefault(), &noFaces));
}
BENCHMARK(BM_Analyze24MegapixelsWithoutFaceDetection)->Unit(benchmark::kMillisecond);

// Without the colour profile stage (and so without face detection).
void BM_Analyze24MegapixelsTechnicalProfile(benchmark::State& state)
{
    const Image& source = negative16();
    QSAnalysisOptions options;
    options.profile = QSConversionProfile::technical;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().qsAnalyzeNegative(source, options));
}
BENCHMARK(BM_Analyze24MegapixelsTechnicalProfile)->Unit(benchmark::kMillisecond);

void BM_Analyze24MegapixelsWithFilmBaseSample(benchmark::State& state)
{
    const Image& source = negative16();
    // Read as fractions of the frame, the box starts at x = 12 and is 90 pixels wide, ending at
    // 102, inside the 120-pixel rebate, so it sees only film base. It is measured once here; the
    // loop times the analysis alone.
    const FilmBaseSample sample = engine().qsFilmBaseSample(source, CGRectCodable(0.002, 0.3, 0.015, 0.2));
    QSAnalysisOptions options;
    options.filmBaseSample = sample;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().qsAnalyzeNegative(source, options));
}
BENCHMARK(BM_Analyze24MegapixelsWithFilmBaseSample)->Unit(benchmark::kMillisecond);

void BM_FilmBaseSample24Megapixels(benchmark::State& state)
{
    const Image& source = negative16();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().qsFilmBaseSample(source, CGRectCodable(0.002, 0.3, 0.015, 0.2)));
}
BENCHMARK(BM_FilmBaseSample24Megapixels)->Unit(benchmark::kMillisecond);

}  // namespace
