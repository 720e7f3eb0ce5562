// Naming a batch export and proving its destinations safe, at sizes a large roll reaches:
// 2,000 frames with one label resolved into a folder of 10,000 names (ASCII and accented), and
// the free-name search and collision test beside 1,000 numbered variants of the name.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/workspace/export/ExportFolderNames.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/export/OriginalScanCollision.h"

namespace {

namespace fs = std::filesystem;
using namespace quessel;

constexpr int frames = 2000;
constexpr int folderEntries = 10000;
constexpr int variants = 1000;

fs::path freshFolder()
{
    std::string pattern = (fs::temp_directory_path() / "quessel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

// 10,000 names, the first 1,000 of them numbered variants of the label's own export name.
std::unordered_set<std::string> folderNames(const std::string& label)
{
    std::unordered_set<std::string> names;
    names.insert(label + "_positive.jpg");
    for (int n = 2; n <= variants; ++n)
        names.insert(label + "_positive " + std::to_string(n) + ".jpg");
    for (int i = 0; static_cast<int>(names.size()) < folderEntries; ++i)
        names.insert("Frame-" + std::to_string(i) + ".JPG");
    return names;
}

void resolveIdenticalLabels(benchmark::State& bench, const std::string& label)
{
    const std::unordered_set<std::string> existing = folderNames(label);
    const std::vector<std::string> items(frames, label);
    const ExportNamingTemplate naming;
    const auto date = std::chrono::system_clock::now();
    for (auto _ : bench) {
        std::vector<std::string> names = naming.resolvedFileNames(items, "jpg", existing, date);
        benchmark::DoNotOptimize(names.data());
    }
}

void BM_ResolveBatchNamesIdenticalLabels(benchmark::State& bench)
{
    resolveIdenticalLabels(bench, "scan");
}
BENCHMARK(BM_ResolveBatchNamesIdenticalLabels)->Unit(benchmark::kMillisecond);

void BM_ResolveBatchNamesIdenticalAccentedLabels(benchmark::State& bench)
{
    resolveIdenticalLabels(bench, "Cafe\u0301 Ume\u00e5");
}
BENCHMARK(BM_ResolveBatchNamesIdenticalAccentedLabels)->Unit(benchmark::kMillisecond);

// A folder holding scan_positive.jpg and its variants " 2" to " 1000".
class VariantsFolder {
public:
    VariantsFolder()
    {
        std::ofstream(folder / "scan_positive.jpg") << "x";
        for (int n = 2; n <= variants; ++n)
            std::ofstream(folder / ("scan_positive " + std::to_string(n) + ".jpg")) << "x";
    }
    ~VariantsFolder() { fs::remove_all(folder); }
    const fs::path folder = freshFolder();
};

void BM_FreeNameSearchPastVariants(benchmark::State& bench)
{
    const VariantsFolder variantsFolder;
    for (auto _ : bench) {
        fs::path free = freeExportDestination(variantsFolder.folder, "scan_positive.jpg");
        benchmark::DoNotOptimize(free);
    }
}
BENCHMARK(BM_FreeNameSearchPastVariants)->Unit(benchmark::kMillisecond);

// The test of a fresh name against a queue whose 1,000 frames are the variants themselves.
void BM_CollisionTestAgainstVariants(benchmark::State& bench)
{
    const VariantsFolder variantsFolder;
    std::vector<fs::path> sources{variantsFolder.folder / "scan_positive.jpg"};
    for (int n = 2; n <= variants; ++n)
        sources.push_back(variantsFolder.folder / ("scan_positive " + std::to_string(n) + ".jpg"));
    const fs::path destination = variantsFolder.folder / ("scan_positive " + std::to_string(variants + 1) + ".jpg");
    for (auto _ : bench) {
        auto collision = firstReplacedSource(destination, sources);
        benchmark::DoNotOptimize(collision);
    }
}
BENCHMARK(BM_CollisionTestAgainstVariants)->Unit(benchmark::kMillisecond);

}  // namespace
