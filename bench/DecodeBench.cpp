// Decoding source files: 24-megapixel JPEGs (4:2:0 without restart markers, as cameras write
// them, and 4:4:4 with a restart marker on every row of MCUs, as scanner software writes them)
// and 24-megapixel 16-bit RGB TIFFs (uncompressed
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

#include <cstdio>

#include <jpeglib.h>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/io/TiffDecoder.h"

namespace fs = std::filesystem;

namespace {

// Both pictures, and so all four input files, have this size; the benchmark names state it as
// 24MP.
constexpr int width = 6000;
constexpr int height = 4000;

// A smooth picture with film-grain-like noise, so that compressed sizes are realistic.
cv::Mat scanPixels(int depth)
{
    // The picture is built in floating point and converted last, so the 8-bit and 16-bit versions
    // share the same shading.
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
    // Scales 0 to 1 onto the full range of the depth, rounding and saturating: 0.5 becomes 128 in
    // 8 bits and 32768 in 16.
    gradient.convertTo(pixels, depth, depth == CV_16U ? 65535.0 : 255.0);
    return pixels;
}

// Expects three interleaved 16-bit channels, since rows are handed to libtiff as raw bytes under
// the tags set here; another pixel type would not match them.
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
    // The predictor tag belongs to the codec, so it can be set only after the compression has been
    // chosen, and not for uncompressed files.
    if (compression == COMPRESSION_LZW)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // 4000 rows make 63 strips, 62 full ones and a last one of 32 rows. These strips are the units
    // that the parallel mode can share out.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    for (int y = 0; y < pixels.rows; ++y)
        TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(pixels.ptr<std::uint8_t>(y)), static_cast<std::uint32_t>(y), 0);
    TIFFClose(tiff);
}

// 4:4:4 at quality 92, restarting on every row of MCUs.
void writeScannerJpeg(const fs::path& path, const cv::Mat& bgr)
{
    cv::Mat rgb;
    // OpenCV keeps colour as BGR, while the encoder below is told to expect RGB.
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before the compressor is created, because creating it can
    // already report an error. The standard handler ends the process on a fatal one.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(rgb.cols);
    info.image_height = static_cast<JDIMENSION>(rgb.rows);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Picks its defaults from the input colour space, so that has to be set before. It also resets
    // sampling and restart settings, so the changes below have to follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    // The defaults sample luma at 2 by 2 against 1 by 1 for chroma; bringing luma down to 1 by 1
    // gives all components the same resolution, hence 4:4:4.
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
    // Without subsampling an MCU is 8 by 8 pixels, so the file has 500 rows of 750 MCUs, each row
    // decodable from its own restart point.
    info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = rgb.ptr<std::uint8_t>(static_cast<int>(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out the remaining data and the end marker, so it must come before the file is closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// Owns the temporary folder with the four input files: the constructor writes them and the
// destructor removes the folder with its contents.
class BenchFiles {
public:
    BenchFiles()
    {
        // mkdtemp replaces the six X characters in place, so the path has to be a modifiable
        // string, and it names the folder only after the call.
        std::string pattern = (fs::temp_directory_path() / "quessel-decode-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        cv::Mat shallow = scanPixels(CV_8U);
        cv::imwrite((folder_ / "scan.jpg").string(), shallow, {cv::IMWRITE_JPEG_QUALITY, 92});
        writeScannerJpeg(folder_ / "scan-restarts.jpg", shallow);
        cv::Mat deep = scanPixels(CV_16U);
        writeTiff16(folder_ / "scan-uncompressed.tif", deep, COMPRESSION_NONE);
        // Written after the uncompressed file on purpose of order: libtiff may apply the
        // horizontal predictor in place to the rows it is given, after which `deep` no longer
        // holds the picture.
        writeTiff16(folder_ / "scan-lzw.tif", deep, COMPRESSION_LZW);
    }
    ~BenchFiles() { fs::remove_all(folder_); }
    fs::path operator/(const char* name) const { return folder_ / name; }

private:
    fs::path folder_;
};

const BenchFiles& files()
{
    // Created when the first benchmark asks for a path, so a run that executes none writes
    // nothing, and destroyed at normal exit. Callers ask before their timed loop, which keeps the
    // writing out of the results.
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

void BM_JpegRestartRowsFullResolution24MP(benchmark::State& state)
{
    auto path = files() / "scan-restarts.jpg";
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::decodeFullResolution(path));
}
BENCHMARK(BM_JpegRestartRowsFullResolution24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The name must be one that the BenchFiles constructor writes. Each file is registered in both
// modes, so a pair of results differs only in how its strips are decoded.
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
BENCHMARK_CAPTURE(downsampledTo256, jpeg24MP_444_restartRows, "scan-restarts.jpg")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(downsampledTo256, lzwTiff24MP, "scan-lzw.tif")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
