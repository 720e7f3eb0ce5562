// The workspace file of a large queue: how long a save and a load of 500 frames take through
// the real store and files (a load parses the file once for every pass it makes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/workspace/persistence/WorkspaceStateStore.h"

namespace {

namespace fs = std::filesystem;
using quessel::WorkspaceStateStore;

// Builds a queue whose entries differ in path, bookmark bytes and exposure. `frames` must be at
// least 1, because the active path is taken from the first job. Paths change folder every 36
// frames, so frame 40 lands in roll-1.
WorkspaceStateStore::State queueOf(int frames)
{
    WorkspaceStateStore::State state;
    for (int i = 0; i < frames; ++i) {
        WorkspaceStateStore::PersistedJob job;
        job.sourcePath = "/scans/roll-" + std::to_string(i / 36) + "/frame-" + std::to_string(i) + ".tif";
        // The cast keeps the low eight bits, so frame 256 carries the same 160 bytes as frame 0.
        job.sourceBookmark = std::vector<std::uint8_t>(160, std::uint8_t(i));
        job.recipe.exposure = 0.01 * i;
        job.recipe.qsAnalysisVersion = "qs-analysis-v7";
        job.masterPath = "/exports/frame-" + std::to_string(i) + "_positive.tif";
        state.jobs.push_back(std::move(job));
    }
    state.activeSourcePath = state.jobs.front().sourcePath;
    return state;
}

fs::path freshFolder()
{
    std::string pattern = (fs::temp_directory_path() / "quessel-bench-XXXXXX").string();
    // mkdtemp fills in the six X characters in place, so the string must be writable and
    // afterwards holds the created folder's path.
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

void BM_WorkspaceStateSave(benchmark::State& bench)
{
    const fs::path folder = freshFolder();
    WorkspaceStateStore store(folder);
    // Built before the loop, so that only the save is timed.
    const WorkspaceStateStore::State state = queueOf(int(bench.range(0)));
    for (auto _ : bench)
        benchmark::DoNotOptimize(store.save(state, {}));
    // Read after the loop, since the file exists only once a save has run.
    bench.counters["fileKB"] = double(fs::file_size(folder / "WorkspaceState.json")) / 1024;
    fs::remove_all(folder);
}
BENCHMARK(BM_WorkspaceStateSave)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_WorkspaceStateLoad(benchmark::State& bench)
{
    const fs::path folder = freshFolder();
    WorkspaceStateStore store(folder);
    // Without a stored file the loop would time something other than loading a queue, so a failed
    // save ends the run.
    if (!store.save(queueOf(int(bench.range(0))), {}))
        std::abort();
    for (auto _ : bench)
        benchmark::DoNotOptimize(store.load());
    fs::remove_all(folder);
}
BENCHMARK(BM_WorkspaceStateLoad)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
