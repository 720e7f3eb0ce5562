// Decoding the real HEIC samples of the shared test data at full resolution: two iPhone photos of
// 4032 × 3024 stored as grids of 512 × 512 tiles (each tile an HEVC picture of its own) and a
// 300 × 200 photo in one picture. They are found beside the checkout or under $QUESSEL_TESTDATA;
// a sample that is missing is reported as skipped. Wall-clock time, as a user waits for it.
//   build/bench/HeifDecodeBench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <filesystem>

#include "Brisane/io/HeifDecoder.h"
#include "bench/SharedTestData.h"

namespace fs = std::filesystem;

namespace {

fs::path heicSample(const char* name)
{
    return sharedTestData() / "heic" / name;
}

void BM_DecodeHeif(benchmark::State& state, const char* name)
{
    const fs::path path = heicSample(name);
    if (!fs::exists(path)) {
        state.SkipWithError("sample not found (set QUESSEL_TESTDATA)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::decodeHeif(path));
}

}  // namespace

BENCHMARK_CAPTURE(BM_DecodeHeif, iPhoneXrGrid, "exiv2_colorchecker_iphonexr.heic")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeHeif, iPhone2021Grid, "exiv2_iphone_2021.heic")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeHeif, stonehenge300x200, "exiv2_stonehenge_300x200.heic")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
