// The heal compositor on a full-size frame: 50 spots of radius 0.005 (30 pixels) on a synthetic
// 6000 × 4000 16-bit RGBA scan, healed by the donor copy (one draw of the working buffer, then
// every spot in place) or by the engine's filter healing; a painted stroke of 40 inpainting spots
// through the tiny fixed-colour model (the time per tile group beside the model's own); the donor
// picker over a stroke of 100 dabs.
//   build/bench/HealBench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <sys/resource.h>

#include <atomic>
#include <chrono>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/HealCompositor.h"
#include "Brisane/retouch/HealDonorPicker.h"
#include "Brisane/retouch/HealInpaintingRun.h"
#include "Brisane/retouch/HealPositiveDomain.h"
#include "Brisane/retouch/HealTileGroups.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "bench/ProcessorTime.h"

namespace {

using namespace brisane;

constexpr int width = 6000;
constexpr int height = 4000;

Image frame()
{
    cv::Mat pixels(height, width, CV_16UC4);
    cv::RNG rng(1);
    for (int y = 0; y < height; ++y) {
        auto* row = pixels.ptr<std::uint16_t>(y);
        for (int x = 0; x < width; ++x) {
            const int grain = int(rng.uniform(-800, 800));
            row[4 * x + 0] = std::uint16_t(20000 + (x * 3) % 9000 + grain);
            row[4 * x + 1] = std::uint16_t(24000 + (y * 2) % 7000 + grain);
            row[4 * x + 2] = std::uint16_t(18000 + ((x + y) % 5000) + grain);
            row[4 * x + 3] = 65535;
        }
    }
    return makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied);
}

// Fifty spots spread over the frame, with or without the donor engine.
std::vector<HealSpot> spots(bool donor)
{
    std::vector<HealSpot> list;
    for (int k = 0; k < 50; ++k) {
        HealSpot spot;
        spot.x = 0.1 + 0.8 * ((k * 37) % 50) / 50.0;
        spot.y = 0.1 + 0.8 * ((k * 11) % 50) / 50.0;
        spot.radius = 0.005;
        if (donor)
            spot.engine = HealSpot::donorLevelEngine;
        list.push_back(spot);
    }
    return list;
}

// Argument: 1 for donor spots, 0 for filter-healed ones.
void FiftySpots(benchmark::State& state)
{
    auto engine = std::make_shared<CoreImageConversionEngine>(true);
    HealCompositor compositor(engine);
    const Image source = frame();
    const std::vector<HealSpot> list = spots(state.range(0) == 1);
    const double cpuBefore = processorSeconds();
    for (auto _ : state) {
        Image baked = compositor.bakeHealedSource(source, list, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(baked.row(0));
    }
    state.counters["cpu_s_per_bake"] = (processorSeconds() - cpuBefore) / double(state.iterations());
}
BENCHMARK(FiftySpots)->ArgName("donor")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model with the time spent inside it.
class TimedModel final : public InpaintingModel {
public:
    explicit TimedModel(std::shared_ptr<const InpaintingModel> model) : model_(std::move(model)) {}
    const std::string& modelVersion() const override { return model_->modelVersion(); }
    std::vector<float> inpaintTile(std::span<const float> tile, std::span<const float> mask) const override
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = processorSeconds();
        std::vector<float> output = model_->inpaintTile(tile, mask);
        cpuSeconds = cpuSeconds + (processorSeconds() - cpuBefore);
        nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        ++calls;
        return output;
    }
    mutable std::atomic<long long> nanoseconds{0};
    mutable std::atomic<double> cpuSeconds{0};  // of the whole process while the model ran
    mutable std::atomic<int> calls{0};

private:
    std::shared_ptr<const InpaintingModel> model_;
};

// A stroke of 40 third-generation spots of radius 0.003 (18 pixels), 25 pixels apart, in a positive
// domain (tables that invert the code), baked in place on a 24 MP working buffer.
void InpaintingStroke(benchmark::State& state)
{
    auto model = std::make_shared<TimedModel>(MLTileRuntime::make(
        std::string(QUESSEL_TEST_FIXTURES) + "/onnx/inpaint_fill512.onnx", MLTileRuntime::lamaModelVersion(), 512));
    cv::Mat buffer = imagePixels(frame()).clone();
    HealPositiveDomain domain;
    for (std::size_t c = 0; c < 3; ++c) {
        domain.forward[c].resize(65536);
        domain.inverse[c].resize(65536);
        for (std::size_t v = 0; v < 65536; ++v)
            domain.forward[c][v] = domain.inverse[c][v] = std::uint16_t(65535 - v);
    }
    std::vector<HealSpot> stroke;
    for (int k = 0; k < 40; ++k) {
        HealSpot spot;
        spot.x = (2000 + 25.0 * k) / width;
        spot.y = (1500 + 8.0 * k) / height;
        spot.radius = 0.003;
        spot.engine = MLTileRuntime::lamaModelVersion() + HealSpot::modelEngineSuffix;
        spot.stroke = 1;
        stroke.push_back(spot);
    }
    const auto groups = double(makeTileGroups(stroke, width, height).size());
    InpaintingRun run;
    run.spots = &stroke;
    run.fullFeather = run.residualFill = true;
    double seconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = processorSeconds();
        InpaintingScratch scratch;
        bakeInpaintingRun(run, buffer, ColorSpace::sRGB(), &domain, model.get(), scratch, CancellationToken());
        cpuSeconds += processorSeconds() - cpuBefore;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double iterations = double(state.iterations());
    state.counters["groups"] = groups;
    state.counters["ms_per_group_without_model"] = 1000 * (seconds - double(model->nanoseconds) / 1e9) / (groups * iterations);
    state.counters["cpu_ms_per_group_without_model"] = 1000 * (cpuSeconds - model->cpuSeconds) / (groups * iterations);
    state.counters["model_ms_per_call"] = double(model->nanoseconds) / 1e6 / double(model->calls);
}
BENCHMARK(InpaintingStroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The donor picker for every dab of a stroke of 100 dabs of radius 0.003, as a committed heal
// stroke asks it: each dab's direction towards its neighbour.
void DonorPickerStroke(benchmark::State& state)
{
    const Image source = frame();
    std::vector<std::pair<double, double>> dabs;
    for (int k = 0; k < 100; ++k)
        dabs.push_back({(1000 + 20.0 * k) / width, (1200 + 6.0 * k) / height});
    int accepted = 0;
    for (auto _ : state) {
        accepted = 0;
        for (std::size_t k = 0; k < dabs.size(); ++k) {
            const std::size_t other = k == 0 ? 1 : k - 1;
            const double sign = k == 0 ? 1 : -1;
            const HealDonorPicker::StrokeDirection direction{sign * (dabs[other].first - dabs[k].first) * width,
                                                             sign * (dabs[other].second - dabs[k].second) * height};
            const auto assessment =
                HealDonorPicker::assessDonor(source, dabs[k].first, dabs[k].second, 0.003, direction, 0, 0);
            accepted += assessment.accepted;
        }
    }
    state.counters["accepted"] = accepted;
}
BENCHMARK(DonorPickerStroke)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
