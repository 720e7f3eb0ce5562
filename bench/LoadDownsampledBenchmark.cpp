// Thumbnails through the loader: a 24-megapixel JPEG (light lane) and a 24-megapixel 16-bit
// LZW TIFF (heavy lane) decoded and shrunk to 256 pixels, as the queue's thumbnails are.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>

#include "Brisane/io/NegativeImageLoader.h"

namespace fs = std::filesystem;

namespace {

// A smooth scan-like picture with a little grain, so that compression behaves as on film.
cv::Mat scanPixels(int depth)
{
    cv::Mat pixels(4000, 6000, CV_MAKETYPE(depth, 3));
    double full = depth == CV_16U ? 65535.0 : 255.0;
    cv::Mat grain(pixels.size(), CV_32FC3);
    cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(0.01));
    cv::Mat smooth(pixels.size(), CV_32FC3);
    for (int y = 0; y < smooth.rows; ++y)
        for (int x = 0; x < smooth.cols; ++x)
            smooth.at<cv::Vec3f>(y, x) = cv::Vec3f(0.2f + 0.6f * x / smooth.cols, 0.3f + 0.4f * y / smooth.rows, 0.5f);
    cv::Mat(smooth + grain).convertTo(pixels, pixels.type(), full);
    return pixels;
}

class SampleFiles {
public:
    SampleFiles()
    {
        std::string pattern = (fs::temp_directory_path() / "quessel-thumbs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        cv::imwrite((folder_ / "scan.jpg").string(), scanPixels(CV_8U), {cv::IMWRITE_JPEG_QUALITY, 92});
        cv::imwrite((folder_ / "scan.tif").string(), scanPixels(CV_16U), {cv::IMWRITE_TIFF_COMPRESSION, 5});
    }
    ~SampleFiles() { fs::remove_all(folder_); }
    fs::path operator/(const char* name) const { return folder_ / name; }

private:
    fs::path folder_;
};

const SampleFiles& files()
{
    static const SampleFiles made;
    return made;
}

void BM_LoadDownsampledJpegTo256(benchmark::State& state)
{
    fs::path url = files() / "scan.jpg";
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::loadDownsampled(url, 256));
}
BENCHMARK(BM_LoadDownsampledJpegTo256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDownsampledLzwTiff16To256(benchmark::State& state)
{
    fs::path url = files() / "scan.tif";
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::loadDownsampled(url, 256));
}
BENCHMARK(BM_LoadDownsampledLzwTiff16To256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
