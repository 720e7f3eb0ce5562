// The folder walk over a dropped folder of 1,000 entries: scans, RAW files, other images
// (one type verdict per extension) and files that are no images.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Brisane/io/ImageSourceDiscovery.h"

namespace fs = std::filesystem;

namespace {

// Creates a temporary folder of tiny files with mixed extensions and times two ways of collecting
// image sources from it. The folder lives as long as its object, which each benchmark builds
// before its loop, so creating and deleting files is not timed.
class RollFolder {
public:
    explicit RollFolder(int entries)
    {
        std::string pattern = (fs::temp_directory_path() / "quessel-walk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        // Set only after mkdtemp succeeded; if the constructor throws before this, the destructor
        // does not run and nothing is removed.
        path_ = pattern;
        const char* extensions[] = {"tif", "TIF", "jpg", "nef", "dng", "gif", "txt", "xmp"};
        // Extensions repeat every eight files: index 9 gives "frame 9.TIF", and 1000 entries give
        // 125 of each. The index keeps names distinct.
        for (int index = 0; index < entries; ++index)
            std::ofstream(path_ / ("frame " + std::to_string(index) + "." + extensions[index % 8])) << "x";
    }
    ~RollFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void BM_WalkFolderOf1000Entries(benchmark::State& state)
{
    RollFolder folder(1000);
    for (auto _ : state) {
        brisane::ImageSourceCollection collection = brisane::walkImageSources({folder.path()});
        benchmark::DoNotOptimize(collection);
    }
}
BENCHMARK(BM_WalkFolderOf1000Entries)->Unit(benchmark::kMillisecond);

void BM_CollectImageSourcesReportOnLightLane(benchmark::State& state)
{
    RollFolder folder(1000);
    for (auto _ : state) {
        brisane::ImageSourceCollection collection = brisane::collectImageSourcesReport({folder.path()});
        benchmark::DoNotOptimize(collection);
    }
}
BENCHMARK(BM_CollectImageSourcesReportOnLightLane)->Unit(benchmark::kMillisecond);

}  // namespace
