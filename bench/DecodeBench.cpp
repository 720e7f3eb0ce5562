// Decoding source files: a 24-megapixel JPEG and 24-megapixel 16-bit RGB TIFFs (uncompressed
// and LZW with the horizontal predictor, 64-row strips, as scanner software writes them) at
// full resolution, TIFF strips decoded one after another and in parallel; and downsampled
// decodes to 256 pixels. The input files are written once into a temporary folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/io/TiffDecoder.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

// A smooth picture with film-grain-like noise, so that compressed sizes are realistic.
cv::Mat scanPixels(int depth)
{
    cv::Mat gradient(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        auto* row = gradient.ptr<cv::Vec3f>(y);
        for (int x = 0; x < width; ++x)
            row[x] = cv::Vec3f(0.2f + 0.6f * x / width, 0.3f + 0.4f * y / height, 0.5f);
    }
    cv::Mat noise(height, width, CV_32FC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(0.01));
    gradient += noise;
    cv::Mat pixels;
    gradient.convertTo(pixels, depth, depth == CV_16U ? 65535.0 : 255.0);
    return pixels;
}

void writeTiff16(const fs::path& path, const cv::Mat& pixels, int compression)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write " + path.string());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pixels.cols));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(pixels.rows));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_LZW)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    for (int y = 0; y < pixels.rows; ++y)
        TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(pixels.ptr<std::uint8_t>(y)), static_cast<std::uint32_t>(y), 0);
    TIFFClose(tiff);
}

class BenchFiles {
public:
    BenchFiles()
    {
        std::string pattern = (fs::temp_directory_path() / "quessel-decode-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        cv::imwrite((folder_ / "scan.jpg").string(), scanPixels(CV_8U), {cv::IMWRITE_JPEG_QUALITY, 92});
        cv::Mat deep = scanPixels(CV_16U);
        writeTiff16(folder_ / "scan-uncompressed.tif", deep, COMPRESSION_NONE);
        writeTiff16(folder_ / "scan-lzw.tif", deep, COMPRESSION_LZW);
    }
    ~BenchFiles() { fs::remove_all(folder_); }
    fs::path operator/(const char* name) const { return folder_ / name; }

private:
    fs::path folder_;
};

const BenchFiles& files()
{
    static BenchFiles instance;
    return instance;
}

void BM_JpegFullResolution24MP(benchmark::State& state)
{
    auto path = files() / "scan.jpg";
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::decodeFullResolution(path));
}
BENCHMARK(BM_JpegFullResolution24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void tiffFullResolution(benchmark::State& state, const char* name, brisane::TiffDecodeMode mode)
{
    auto path = files() / name;
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::decodeTiff(path, mode));
}
BENCHMARK_CAPTURE(tiffFullResolution, uncompressed16_sequential, "scan-uncompressed.tif", brisane::TiffDecodeMode::sequential)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tiffFullResolution, uncompressed16_parallel, "scan-uncompressed.tif", brisane::TiffDecodeMode::parallel)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tiffFullResolution, lzw16_sequential, "scan-lzw.tif", brisane::TiffDecodeMode::sequential)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tiffFullResolution, lzw16_parallel, "scan-lzw.tif", brisane::TiffDecodeMode::parallel)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void downsampledTo256(benchmark::State& state, const char* name)
{
    auto path = files() / name;
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::decodeThumbnail(path, 256));
}
BENCHMARK_CAPTURE(downsampledTo256, jpeg24MP, "scan.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(downsampledTo256, lzwTiff24MP, "scan-lzw.tif")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
