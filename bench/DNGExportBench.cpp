// Writing a 24-megapixel linear DNG as the DNG export queue does it: the engine's 16-bit sRGB
// export image converted to linear 16-bit through one table, encoded as lossless JPEG tiles in
// parallel, written in order and installed durably, then the content proof of the installed
// file. Target: at most 0.5 s on 8 cores.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/platform/ImageMat.h"
#include "app/dng/DNGExportService.h"
#include "bench/ProcessorTime.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

// Photographic content: smooth shading with fine grain, in the engine's export format (RGBA,
// opaque, alpha premultiplied).
const brisane::Image& exportImage()
{
    static brisane::Image image = [] {
        cv::Mat small(height / 16, width / 16, CV_32FC3);
        cv::RNG(11).fill(small, cv::RNG::UNIFORM, 0.1, 0.9);
        cv::Mat shading;
        cv::resize(small, shading, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
        cv::Mat grain(height, width, CV_32FC3);
        cv::RNG(12).fill(grain, cv::RNG::NORMAL, 0.0, 0.01);
        cv::Mat rgb;
        cv::Mat(shading + grain).convertTo(rgb, CV_16UC3, 65535.0);
        cv::Mat rgba;
        cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);  // alpha 65535
        return brisane::makeImage(rgba, brisane::ColorSpace::sRGB(), brisane::AlphaMode::premultiplied);
    }();
    return image;
}

fs::path benchFolder()
{
    static fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "quessel-dng-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

void BM_ExportLinearDNGWithContentProof(benchmark::State& state)
{
    quessel::DNGExportOptions options;
    options.destination = benchFolder() / "out.dng";
    const brisane::Image& image = exportImage();
    std::uint64_t bytes = 0;
    const double processorAtStart = 1e3 * processorSeconds();
    for (auto _ : state) {
        fs::path written = quessel::DNGExportService::writeDNG(image, benchFolder() / "scan.tif", benchFolder(), options);
        bytes = brisane::AtomicExportFileWriter::fileContentProof(written).byteCount;
        state.PauseTiming();
        fs::remove(written);
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    // All threads together (removing the file included): what the export costs whatever the load.
    state.counters["cpuMsPerExport"] = (1e3 * processorSeconds() - processorAtStart) / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_ExportLinearDNGWithContentProof)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
