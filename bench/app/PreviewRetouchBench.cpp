// The preview's retouching on a large negative: a 24-megapixel 16-bit TIFF (QUESSEL_RETOUCH_BENCH_
// MEGAPIXELS sets another size) with 50 donor spots, denoise and sharpening on, through the
// library's loader, engine and retouching library with the test suite's identity models as the
// denoise and sharpen models. The frame's model outputs are made once and cached; each iteration
// times one edit from the model's call to the end of what it set off (the publication), on the
// wall clock, with the program's worker pools. Goals on 8 cores: the unchanged amounts within 10 ms of the plain render pass, a
// denoise amount change ≤ 0.45 s, a sharpen amount change ≤ 1.0 s, one appended donor spot's bake
// ≤ 0.1 s, the loupe's point moved ≤ 30 ms without the model time, a loupe amount change ≤ 15 ms.
// The model runs' own times are reported as counters beside them (seconds), and cpu_s, the
// processor time of all threads per iteration up to the settled frame.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/workspace/CountingRetouching.h"
#include "support/workspace/ModelTestBench.h"
#include "tests/support/TestPaths.h"
#include "bench/ProcessorTime.h"

namespace {

using namespace quessel;
using Clock = std::chrono::steady_clock;
using Recipe = brisane::NegativeConversionRecipe;

// Reports the processor time spent since it was made, per iteration, as the counter cpu_s.
class CpuCounter {
public:
    explicit CpuCounter(benchmark::State& state) : state_(state), start_(processorSeconds()) {}
    ~CpuCounter()
    {
        state_.counters["cpu_s"] = benchmark::Counter(processorSeconds() - start_, benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    double start_;
};

double megapixels()
{
    const char* asked = std::getenv("QUESSEL_RETOUCH_BENCH_MEGAPIXELS");
    const double value = asked ? std::atof(asked) : 24;
    return value > 0 ? value : 24;
}

// A negative of 3 : 2 frames: a gradient sky over striped ground, with some grain.
void writeNegative(const std::filesystem::path& path, double megapixels)
{
    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 1.5)));
    const int height = int(std::lround(width / 1.5));
    cv::Mat pixels(height, width, CV_16UC3);
    cv::RNG grain(77);
    for (int y = 0; y < height; ++y) {
        auto* row = pixels.ptr<cv::Vec3w>(y);
        for (int x = 0; x < width; ++x) {
            const double scene = y < height / 3 ? 0.7 - 0.2 * x / width
                                                : 0.05 + 0.25 * y / height + ((x / 60 + y / 60) % 2 ? 0.08 : 0.0);
            const double base[3] = {0.82, 0.48, 0.24};
            for (int c = 0; c < 3; ++c) {
                const double t = base[c] * std::pow(scene / 0.03, -0.6) * (1 + grain.gaussian(0.02));
                row[x][c] = std::uint16_t(std::clamp(t, 0.0, 1.0) * 65535.0);
            }
        }
    }
    brisane::PositiveExportOptions options;
    options.destination = path;
    brisane::PositiveExportService::writeTIFF16(brisane::makeImage(pixels, brisane::ColorSpace::sRGB()),
                                                path.parent_path() / "scan.tif", path.parent_path(), options);
}

brisane::HealSpot donorAt(double x, double y)
{
    brisane::HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = 0.004;
    spot.sourceDX = -0.01;
    spot.engine = brisane::HealSpot::donorLevelEngine;
    return spot;
}

// The negative and the model folder, written once for every benchmark.
struct BenchFiles {
    test::TemporaryDirectory folder;

    BenchFiles()
    {
        std::filesystem::create_directory(folder / "models");
        std::filesystem::copy_file(test::fixturePath("onnx/identity.onnx"), folder / "models/SCUNet.onnx");
        std::filesystem::copy_file(test::fixturePath("onnx/identity.onnx"), folder / "models/NAFNet.onnx");
        writeNegative(negative(), megapixels());
    }
    std::filesystem::path negative() const { return folder / "frame.tif"; }
};

BenchFiles& benchFiles()
{
    static BenchFiles files;
    return files;
}

// One frame of the negative in a model over the library's loader, engine and retouching (behind
// `retouching`), every other service a fake; the frame's recipe as `recipe` leaves it.
class LibraryFrame {
public:
    LibraryFrame(std::shared_ptr<test::CountingRetouching> counting, const std::function<void(Recipe&)>& recipe)
        : retouching(std::move(counting))
    {
        ModelEnvironment environment = bench.environment();
        environment.runtime = &runtime;
        environment.imageLoader = makeLibraryImageLoader();
        environment.engine = makeLibraryEngine();
        environment.retouchModels = makeBundledRetouchModels({benchFiles().folder / "models"});
        environment.retouching = retouching;
        model = std::make_unique<WorkspaceModel>(environment);
        runUntil([&] {
            return model->healModelLoadFinished() && model->denoiseModelLoadFinished() && model->sharpenModelLoadFinished();
        });
        test::stopIdlePrewarm(*model, bench.scheduler);
        brisane::NegativeConversionJob job(benchFiles().negative());
        recipe(job.recipe);
        frame = job.id();
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
        const Clock::time_point start = Clock::now();
        model->selectFrames({frame});
        settle();
        setupSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        setupModelSeconds = retouching->modelPassTime().count();
    }
    ~LibraryFrame() { model.reset(); }

    // Until the render, the loupe and every retouching task they started have ended.
    void settle()
    {
        runUntil([&] {
            const auto& loupe = model->loupeRenderTask();
            return !model->renderInFlight() && !model->isRendering() && !model->denoiseFullTask()
                && !model->denoiseProxyTask() && !model->sharpenFullTask() && (!loupe || loupe->isDone());
        });
    }
    // The scheduler's runUntil gives up after 20 s; a 24-megapixel frame's first models take longer.
    void runUntil(const std::function<bool()>& condition)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::minutes(20);
        while (!bench.scheduler.runUntil(condition))
            if (Clock::now() > deadline)
                throw std::runtime_error("the frame never settled");
    }
    // The wall time of `edit` and what it set off.
    double timed(const std::function<void()>& edit)
    {
        const Clock::time_point start = Clock::now();
        edit();
        settle();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    // Writes the active recipe as the inspector does (a render, and the loupe's at once).
    void editRecipe(const std::function<void(Recipe&)>& change)
    {
        Recipe recipe = model->activeJob()->recipe;
        change(recipe);
        model->updateActiveRecipe(recipe, true);
    }
    void useTool(std::optional<WorkspaceModel::Tool> tool)
    {
        if (model->activeTool() != tool)
            model->setActiveTool(tool);
        settle();
    }

    test::ModelTestBench bench;
    // Worker pools of the program's sizes (the test bench's have one worker each).
    TaskRuntime runtime{bench.scheduler};
    std::shared_ptr<test::CountingRetouching> retouching;
    std::unique_ptr<WorkspaceModel> model;
    brisane::Uuid frame;
    double setupSeconds = 0;
    double setupModelSeconds = 0;
};

// The frame with 50 donor spots, denoise and sharpening, its model outputs made once; the
// benchmarks below share it, in their order.
using RetouchedFrame = LibraryFrame;

RetouchedFrame& retouchedFrame()
{
    static RetouchedFrame frame(std::make_shared<test::CountingRetouching>(), [](Recipe& recipe) {
        for (int spot = 0; spot < 50; ++spot)
            recipe.spots.push_back(donorAt(0.1 + 0.016 * spot, 0.5 + 0.3 * std::sin(spot)));
        recipe.denoiseAmount = 40;
        recipe.sharpenAmount = 40;
    });
    return frame;
}

// The render pass of the same frame without spots, denoise or sharpening: what the unchanged
// amounts are held against.
void BM_PlainRenderPass(benchmark::State& state)
{
    LibraryFrame plain(std::make_shared<test::CountingRetouching>(), [](Recipe&) {});
    CpuCounter cpu(state);
    for (auto _ : state)
        state.SetIterationTime(plain.timed([&] { plain.model->requestRender(false); }));
}
BENCHMARK(BM_PlainRenderPass)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void reportSetup(benchmark::State& state, RetouchedFrame& frame)
{
    state.counters["setup_s"] = frame.setupSeconds;
    state.counters["setup_model_s"] = frame.setupModelSeconds;
}

// Times `edit` and what it set off for each iteration, with the seconds spent in model passes
// and in the library's other retouching calls (blends, bakes, the sharpen domain) as counters.
void timeEdits(benchmark::State& state, RetouchedFrame& frame, const std::function<void(int)>& edit)
{
    const double modelBefore = frame.retouching->modelPassTime().count();
    const double otherBefore = frame.retouching->otherCallTime().count();
    const double cpuBefore = processorSeconds();
    int step = 0;
    for (auto _ : state) {
        const int iteration = step++;
        state.SetIterationTime(frame.timed([&] { edit(iteration); }));
    }
    state.counters["cpu_s"] = benchmark::Counter(processorSeconds() - cpuBefore, benchmark::Counter::kAvgIterations);
    state.counters["model_s"] = benchmark::Counter(frame.retouching->modelPassTime().count() - modelBefore,
                                                   benchmark::Counter::kAvgIterations);
    state.counters["retouch_calls_s"] = benchmark::Counter(frame.retouching->otherCallTime().count() - otherBefore,
                                                           benchmark::Counter::kAvgIterations);
}

void BM_UnchangedAmounts(benchmark::State& state)
{
    RetouchedFrame& frame = retouchedFrame();
    frame.useTool(std::nullopt);
    timeEdits(state, frame, [&](int) { frame.model->requestRender(false); });
    reportSetup(state, frame);
}
BENCHMARK(BM_UnchangedAmounts)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DenoiseAmountChange(benchmark::State& state)
{
    RetouchedFrame& frame = retouchedFrame();
    frame.useTool(std::nullopt);
    timeEdits(state, frame, [&](int step) {
        frame.editRecipe([&](Recipe& recipe) { recipe.denoiseAmount = step % 2 ? 40 : 41; });
    });
}
BENCHMARK(BM_DenoiseAmountChange)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SharpenAmountChange(benchmark::State& state)
{
    RetouchedFrame& frame = retouchedFrame();
    frame.useTool(std::nullopt);
    timeEdits(state, frame, [&](int step) {
        frame.editRecipe([&](Recipe& recipe) { recipe.sharpenAmount = step % 2 ? 40 : 41; });
    });
}
BENCHMARK(BM_SharpenAmountChange)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The bake of one appended donor spot, from the edit until the healed image holds it; the local
// denoise update and the sharpening it sets off run after the timed part and are reported apart.
void BM_DonorSpotAppendedBake(benchmark::State& state)
{
    RetouchedFrame& frame = retouchedFrame();
    frame.useTool(std::nullopt);
    CpuCounter cpu(state);  // with the work after the bake
    int step = 0;
    double modelSeconds = 0;
    for (auto _ : state) {
        const brisane::HealSpot spot = donorAt(0.15 + 0.05 * step++, 0.2);
        const Clock::time_point start = Clock::now();
        frame.editRecipe([&](Recipe& recipe) { recipe.spots.push_back(spot); });
        frame.runUntil([&] {
            const auto& healed = frame.model->healedFullCache();
            return healed && healed->spots == frame.model->activeJob()->recipe.spots;
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const double before = frame.retouching->modelPassTime().count();
        frame.settle();
        modelSeconds += frame.retouching->modelPassTime().count() - before;
    }
    state.counters["after_bake_model_s"] = benchmark::Counter(modelSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DonorSpotAppendedBake)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The loupe's point moved: the tile's render from the call to its publication, without the time
// the denoise and sharpen models spent on the new tile (reported apart).
void BM_LoupePointMoved(benchmark::State& state)
{
    RetouchedFrame& frame = retouchedFrame();
    frame.useTool(WorkspaceModel::Tool::detail);
    CpuCounter cpu(state);
    int step = 0;
    double modelSeconds = 0;
    for (auto _ : state) {
        const double x = ++step % 2 ? 0.3 : 0.7;
        const double before = frame.retouching->modelPassTime().count();
        const double total = frame.timed([&] { frame.model->setLoupeCenter(x, 0.5); });
        const double model = frame.retouching->modelPassTime().count() - before;
        modelSeconds += model;
        state.SetIterationTime(std::max(total - model, 0.0));
    }
    state.counters["loupe_model_s"] = benchmark::Counter(modelSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoupePointMoved)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A denoise amount change under the loupe: from the edit until the new tile is published (the
// whole frame's render it also asks for runs after the timed part).
void BM_LoupeAmountChange(benchmark::State& state)
{
    RetouchedFrame& frame = retouchedFrame();
    frame.useTool(WorkspaceModel::Tool::detail);
    CpuCounter cpu(state);  // with the whole frame's render after the tile
    int step = 0;
    for (auto _ : state) {
        const double amount = ++step % 2 ? 41 : 40;
        const brisane::Image before = frame.model->loupeImage();
        const Clock::time_point start = Clock::now();
        frame.editRecipe([&](Recipe& recipe) { recipe.denoiseAmount = amount; });
        frame.runUntil([&] {
            const auto& loupe = frame.model->loupeRenderTask();
            return loupe && loupe->isDone();
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (frame.model->loupeImage().isSameImage(before))
            state.SkipWithError("the loupe published no new tile");
        frame.settle();
    }
    frame.useTool(std::nullopt);
}
BENCHMARK(BM_LoupeAmountChange)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
