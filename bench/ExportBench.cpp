// Writing a 24-megapixel positive: encoding, the read-back check, the content proof and the
// durable install, as the export queue does it, with TIFF strips and JPEG bands encoded and
// checked one after the other or spread over the processors (the files are identical).
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/platform/ImageMat.h"

namespace fs = std::filesystem;
using brisane::PositiveExportService;

namespace {

// Times PositiveExportService::write on synthetic 6000 × 4000 images that are built once per pixel
// layout and kept for the process. The benchmarks differ in image, format, quality and strip
// scheduling, and all go through one shared loop that writes into a temporary folder and deletes
// the result outside the timed part. The images are function arguments, so they are complete
// before the loop begins.
constexpr int width = 6000;
constexpr int height = 4000;

// Photographic content: smooth shading with fine grain, so the codecs work as on scans.
cv::Mat photographicPixels()
{
    // A 375 × 250 grid of random values, so one value spreads over about 16 × 16 pixels after
    // enlarging.
    cv::Mat small(height / 16, width / 16, CV_32FC3);
    // Fixed seeds, 11 here and 12 for the grain, give the same pixels on each call, so the 8-bit
    // and 16-bit images show the same content.
    cv::RNG(11).fill(small, cv::RNG::UNIFORM, 0.1, 0.9);
    cv::Mat shading;
    cv::resize(small, shading, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    cv::Mat grain(height, width, CV_32FC3);
    // A deviation of 0.01 is about 655 steps at 16 bits and 2.6 steps at 8 bits.
    cv::RNG(12).fill(grain, cv::RNG::NORMAL, 0.0, 0.01);
    cv::Mat pixels = shading + grain;
    return pixels;
}

const brisane::Image& image16()
{
    static brisane::Image image = [] {
        cv::Mat pixels;
        // Cubic enlarging and grain can leave the 0.1 to 0.9 range of the grid; convertTo rounds
        // and saturates, so a stray value ends at 0 or 65535 instead of wrapping.
        photographicPixels().convertTo(pixels, CV_16UC3, 65535.0);
        return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
    }();
    return image;
}

// The positive as the engine renders it: 16-bit premultiplied RGBA, opaque everywhere.
const brisane::Image& opaqueImage16Rgba()
{
    static brisane::Image image = [] {
        std::vector<cv::Mat> planes;
        cv::split(brisane::imagePixels(image16()), planes);
        // Full alpha makes premultiplied and plain colour equal, so the three colour planes can be
        // taken over unchanged from the RGB image.
        planes.push_back(cv::Mat(height, width, CV_16U, cv::Scalar(65535)));
        cv::Mat pixels;
        cv::merge(planes, pixels);
        return brisane::makeImage(pixels, brisane::ColorSpace::sRGB(), brisane::AlphaMode::premultiplied);
    }();
    return image;
}

const brisane::Image& image8()
{
    static brisane::Image image = [] {
        cv::Mat pixels;
        // Scaled from the float pixels directly, not from the 16-bit image: 0.2 becomes 51.
        photographicPixels().convertTo(pixels, CV_8UC3, 255.0);
        return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
    }();
    return image;
}

fs::path benchFolder()
{
    static fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "quessel-export-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in the string's own buffer, so pattern holds the
        // real folder name afterwards. The static folder makes this happen once per process.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

// Shared loop of the export benchmarks; the destination name follows the format, out.tif for
// 16-bit TIFF and out.jpg otherwise.
void exportOnce(benchmark::State& state, const brisane::Image& image, PositiveExportService::OutputFormat format,
                brisane::StripScheduling scheduling)
{
    brisane::PositiveExportOptions options;
    options.stripScheduling = scheduling;
    options.beforeInstall = [](const brisane::FileContentProof& proof) { benchmark::DoNotOptimize(proof.byteCount); };
    options.destination = benchFolder() / (format.kind == PositiveExportService::OutputFormat::Kind::tiff16 ? "out.tif"
                                                                                                        : "out.jpg");
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        fs::path written = PositiveExportService::write(image, benchFolder() / "scan.tif", benchFolder(), format, options);
        bytes = fs::file_size(written);
        // Deleting the file with the clock stopped keeps the removal out of the result and lets
        // the next write start without the previous file in place.
        state.PauseTiming();
        fs::remove(written);
        state.ResumeTiming();
    }
    // Size of the last file written, which lets a change in compression be seen beside the time.
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ExportTiff16Sequential(benchmark::State& state)
{
    exportOnce(state, image16(), PositiveExportService::OutputFormat::tiff16(), brisane::StripScheduling::sequential);
}

void BM_ExportTiff16Parallel(benchmark::State& state)
{
    exportOnce(state, image16(), PositiveExportService::OutputFormat::tiff16(), brisane::StripScheduling::parallel);
}

// Same samples as the RGB case plus an opaque alpha plane, so comparing it with the parallel TIFF
// run shows what the fourth channel costs.
void BM_ExportTiff16OpaqueRgbaParallel(benchmark::State& state)
{
    exportOnce(state, opaqueImage16Rgba(), PositiveExportService::OutputFormat::tiff16(), brisane::StripScheduling::parallel);
}

void BM_ExportJpegSequential(benchmark::State& state)
{
    exportOnce(state, image8(), PositiveExportService::OutputFormat::jpeg(PositiveExportService::fullSizeQuality),
               brisane::StripScheduling::sequential);
}

void BM_ExportJpegParallel(benchmark::State& state)
{
    exportOnce(state, image8(), PositiveExportService::OutputFormat::jpeg(PositiveExportService::fullSizeQuality),
               brisane::StripScheduling::parallel);
}

// Starts from 16-bit RGBA, so the time also covers getting down to the 8-bit colour that the other
// JPEG runs are given directly.
void BM_ExportJpegFromOpaqueRgba16Parallel(benchmark::State& state)
{
    exportOnce(state, opaqueImage16Rgba(), PositiveExportService::OutputFormat::jpeg(PositiveExportService::fullSizeQuality),
               brisane::StripScheduling::parallel);
}

// Only the quality setting differs from the full-size parallel JPEG run; the image keeps its 6000
// × 4000 pixels.
void BM_ExportJpegResizedQualityParallel(benchmark::State& state)
{
    exportOnce(state, image8(), PositiveExportService::OutputFormat::jpeg(PositiveExportService::resizedQuality),
               brisane::StripScheduling::parallel);
}

}  // namespace

// Iteration counts are fixed because a single export is long. Wall time is used since work on
// other threads would not show in the processor time of the calling thread.
BENCHMARK(BM_ExportTiff16Sequential)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportTiff16Parallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_ExportTiff16OpaqueRgbaParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_ExportJpegSequential)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportJpegParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_ExportJpegFromOpaqueRgba16Parallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_ExportJpegResizedQualityParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
