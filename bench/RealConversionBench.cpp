// The conversion of the files a photographer converts, phase by phase as quessel_convert times
// them: the full-resolution decode, the automatic analysis, the export render with the default
// recipe, and the 16-bit LZW TIFF write with its read-back check. The inputs are the real
// samples of the shared test data (a 3600 × 2401 colour negative JPEG, a 3522 × 2348 CR2, a
// 1734 × 1156 DNG), found beside the checkout or under $QUESSEL_TESTDATA, and a synthetic
// 6000 × 4000 16-bit TIFF negative written once into a temporary folder. A sample that is
// missing is reported as skipped.
//   build/bench/RealConversionBench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "Brisane/io/PositiveExportService.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "bench/SharedTestData.h"
#include "bench/app/SyntheticNegativeFile.h"

namespace fs = std::filesystem;

namespace {

using namespace brisane;

enum Sample { colourJpeg, cr2, dng, synthetic24MP };

// A temporary folder for the synthetic negative and the written positives, removed at exit. The
// path is never destroyed: the exit handler that removes the folder runs after the destructors
// of statics made before it was registered.
fs::path benchFolder()
{
    static const fs::path* folder = [] {
        std::string pattern = (fs::temp_directory_path() / "quessel-conversion-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code error;
            fs::remove_all(benchFolder(), error);
        });
        return new fs::path(pattern);
    }();
    return *folder;
}

fs::path samplePath(Sample sample)
{
    switch (sample) {
    case colourJpeg: return sharedTestData() / "negatives" / "colour" / "amoslu_colour_negative_r5.jpg";
    case cr2: return sharedTestData() / "raw" / "canon_eos30d_IMG_5952.CR2";
    case dng: return sharedTestData() / "raw" / "canon_kissx4_colorchecker.dng";
    case synthetic24MP: {
        const fs::path path = benchFolder() / "negative24MP.tif";
        if (!fs::exists(path))
            quessel::bench::writeSyntheticNegative(path, 6000, 4000);
        return path;
    }
    }
    return {};
}

CoreImageConversionEngine& engine()
{
    static CoreImageConversionEngine instance(true);
    return instance;
}

// Each sample decoded, analysed and rendered once, kept for the later phases' benchmarks.
struct Converted {
    Image negative;
    NegativeAutoAnalysis analysis;
    NegativeConversionRecipe recipe;
    Image positive;
};

const Converted* converted(Sample sample)
{
    static std::map<Sample, Converted> cache;
    if (auto found = cache.find(sample); found != cache.end())
        return &found->second;
    const fs::path path = samplePath(sample);
    if (!fs::exists(path))
        return nullptr;
    Converted result;
    result.negative = loadFullResolution(path, DecodePriority::fullResolution);
    result.analysis = engine().analyze(result.negative);
    result.recipe.qsAnalysisVersion = CoreImageConversionEngine::qsAnalysisVersion;
    result.recipe.qsFilmTypeDetection = result.analysis.filmTypeDetection;
    result.positive =
        engine().renderExport(result.negative, result.recipe, result.analysis, std::nullopt, ComponentMaskBitmaps{});
    return &cache.emplace(sample, std::move(result)).first->second;
}

bool skipWithoutSample(benchmark::State& state, const Converted*& sample)
{
    sample = converted(static_cast<Sample>(state.range(0)));
    if (!sample)
        state.SkipWithError("sample not found (set QUESSEL_TESTDATA)");
    return sample == nullptr;
}

void BM_Decode(benchmark::State& state)
{
    const Converted* sample = nullptr;
    if (skipWithoutSample(state, sample))
        return;
    const fs::path path = samplePath(static_cast<Sample>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(loadFullResolution(path, DecodePriority::fullResolution));
}

void BM_Analysis(benchmark::State& state)
{
    const Converted* sample = nullptr;
    if (skipWithoutSample(state, sample))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().analyze(sample->negative));
}

void BM_ExportRender(benchmark::State& state)
{
    const Converted* sample = nullptr;
    if (skipWithoutSample(state, sample))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine().renderExport(sample->negative, sample->recipe, sample->analysis, std::nullopt,
                                                       ComponentMaskBitmaps{}));
}

void BM_WriteTiff(benchmark::State& state)
{
    const Converted* sample = nullptr;
    if (skipWithoutSample(state, sample))
        return;
    PositiveExportOptions options;
    options.destination = benchFolder() / "positive.tif";
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        const fs::path written = PositiveExportService::write(sample->positive, samplePath(colourJpeg), benchFolder(),
                                                              PositiveExportService::OutputFormat::tiff16(), options);
        bytes = fs::file_size(written);
        state.PauseTiming();
        fs::remove(written);
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// The whole conversion, as quessel_convert runs it.
void BM_ConvertToTiff(benchmark::State& state)
{
    const Converted* sample = nullptr;
    if (skipWithoutSample(state, sample))
        return;
    const fs::path path = samplePath(static_cast<Sample>(state.range(0)));
    PositiveExportOptions options;
    options.destination = benchFolder() / "converted.tif";
    for (auto _ : state) {
        const Image negative = loadFullResolution(path, DecodePriority::fullResolution);
        const NegativeAutoAnalysis analysis = engine().analyze(negative);
        NegativeConversionRecipe recipe;
        recipe.qsAnalysisVersion = CoreImageConversionEngine::qsAnalysisVersion;
        recipe.qsFilmTypeDetection = analysis.filmTypeDetection;
        const Image positive = engine().renderExport(negative, recipe, analysis, std::nullopt, ComponentMaskBitmaps{});
        const fs::path written = PositiveExportService::write(positive, path, benchFolder(),
                                                              PositiveExportService::OutputFormat::tiff16(), options);
        state.PauseTiming();
        fs::remove(written);
        state.ResumeTiming();
    }
}

void samples(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("sample");  // 0 colour JPEG, 1 CR2, 2 DNG, 3 synthetic 24 MP TIFF
    for (int sample : {colourJpeg, cr2, dng, synthetic24MP})
        benchmark->Arg(sample);
    // Wall time, and the processor time of all threads (the phases run on many).
    benchmark->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

}  // namespace

BENCHMARK(BM_Decode)->Apply(samples);
BENCHMARK(BM_Analysis)->Apply(samples);
BENCHMARK(BM_ExportRender)->Apply(samples);
BENCHMARK(BM_WriteTiff)->Apply(samples);
BENCHMARK(BM_ConvertToTiff)->Apply(samples);
