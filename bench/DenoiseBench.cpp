// The denoise pass and the result blend on a full-size frame: a synthetic 6000 × 4000 16-bit
// RGBA scan through the identity-like tile model (a 1×1 convolution, tiles of 512), and
// the blend of two such frames. The argument of the pass is the number of tiles in flight (0: the
// pass's own choice). Reports time, the processor time of all threads, tiles, tiles in flight and
// the peak resident memory beyond what the process held before the call. The localized update
// after a heal edit (one 60-pixel rectangle, or a stroke of ten) reports the model runs it made.
//   build/bench/DenoiseBench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <string>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "bench/ProcessorTime.h"

namespace {

using namespace brisane;

constexpr int width = 6000;
constexpr int height = 4000;

Image frame(int seed)
{
    cv::Mat pixels(height, width, CV_16UC4);
    for (int y = 0; y < height; ++y) {
        auto* row = pixels.ptr<std::uint16_t>(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = std::uint16_t((x * 7 + y + seed) % 60000);
            row[4 * x + 1] = std::uint16_t((x + y * 3) % 50000);
            row[4 * x + 2] = std::uint16_t((x ^ y) % 65536);
            row[4 * x + 3] = 65535;
        }
    }
    return makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied);
}

// Resident-set high-water mark in kB; writing "5" to clear_refs starts it afresh at the current size.
long residentPeakKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}
long residentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void FullDenoisePass(benchmark::State& state)
{
    auto runtime = MLTileRuntime::make(QUESSEL_TEST_FIXTURES "/onnx/identity.onnx", "bench-1", 512);
    DenoisePass pass(runtime, int(state.range(0)));
    const Image source = frame(0);
    double peakBeyond = 0;
    const double cpuBefore = processorSeconds();
    for (auto _ : state) {
        resetResidentPeak();
        const long before = residentKB();
        Image result = pass.denoisedImage(source);
        benchmark::DoNotOptimize(result.row(0));
        peakBeyond = std::max(peakBeyond, double(residentPeakKB() - before) / 1e3);
    }
    state.counters["cpu_s_per_pass"] = (processorSeconds() - cpuBefore) / double(state.iterations());
    state.counters["tiles"] = double(DenoisePass::tilePositions(width, 512).size() * DenoisePass::tilePositions(height, 512).size());
    state.counters["tiles_in_flight"] = pass.tilesInFlight();
    state.counters["model_MB_per_tile"] = double(runtime->workingBytesPerTile()) / 1e6;
    state.counters["peak_MB_beyond_source"] = peakBeyond;
}
BENCHMARK(FullDenoisePass)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The runtime, counting the tiles it runs.
class CountingModel final : public TileModel {
public:
    explicit CountingModel(std::shared_ptr<const TileModel> model) : model_(std::move(model)) {}
    const std::string& modelVersion() const override { return model_->modelVersion(); }
    int side() const override { return model_->side(); }
    std::vector<float> denoiseTile(std::span<const float> tile) const override
    {
        ++tiles;
        return model_->denoiseTile(tile);
    }
    void denoiseTiles(std::span<const float> input, std::span<float> outputs) const override
    {
        tiles += long(input.size() / (3 * std::size_t(side()) * std::size_t(side())));
        model_->denoiseTiles(input, outputs);
    }
    std::size_t workingBytesPerTile() const override { return model_->workingBytesPerTile(); }
    mutable std::atomic<long> tiles{0};

private:
    std::shared_ptr<const TileModel> model_;
};

// Argument: the number of 60-pixel rectangles, a heal stroke running right from the frame's centre
// in steps of 40 pixels.
void LocalizedDenoiseUpdate(benchmark::State& state)
{
    auto model = std::make_shared<CountingModel>(
        MLTileRuntime::make(QUESSEL_TEST_FIXTURES "/onnx/identity.onnx", "bench-1", 512));
    DenoisePass pass(model);
    const Image source = frame(0);
    const Image previous = pass.denoisedImage(source);
    std::vector<Rect> dirty;
    for (int k = 0; k < state.range(0); ++k)
        dirty.push_back({2970.0 + 40 * k, 1970, 60, 60});
    model->tiles = 0;
    int processed = 0;
    bool full = false;
    const double cpuBefore = processorSeconds();
    for (auto _ : state) {
        const DenoisePass::LocalUpdateResult result = pass.updatedDenoisedImage(source, previous, dirty, true);
        benchmark::DoNotOptimize(result.image.row(0));
        processed = result.processedTileCount;
        full = result.usedFullPass;
    }
    state.counters["cpu_s_per_update"] = (processorSeconds() - cpuBefore) / double(state.iterations());
    state.counters["tiles_run"] = double(model->tiles.load()) / double(state.iterations());
    state.counters["tiles_counted"] = processed;
    state.counters["full_pass"] = full;
}
BENCHMARK(LocalizedDenoiseUpdate)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BlendTwoFrames(benchmark::State& state)
{
    const Image original = frame(0);
    const Image processed = frame(1);
    const auto mode = DenoisePass::BlendMode(state.range(0));
    double peakBeyond = 0;
    const double cpuBefore = processorSeconds();
    for (auto _ : state) {
        resetResidentPeak();
        const long before = residentKB();
        Image result = DenoisePass::blended(original, processed, 60, mode);
        benchmark::DoNotOptimize(result.row(0));
        peakBeyond = std::max(peakBeyond, double(residentPeakKB() - before) / 1e3);
    }
    state.counters["cpu_s_per_blend"] = (processorSeconds() - cpuBefore) / double(state.iterations());
    state.counters["peak_MB_beyond_sources"] = peakBeyond;
}
BENCHMARK(BlendTwoFrames)->Arg(int(DenoisePass::BlendMode::full))->Arg(int(DenoisePass::BlendMode::chromaOnly))
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
