// Prints how long each step of a 24-megapixel positive export takes: encoding, read-back
// check, content proof and flush to disk, for the 16-bit TIFF and the JPEG.
// Usage: export_timing [folder]   (default: the system's temporary folder)
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/io/ExportColorProfile.h"
#include "Brisane/io/ExportMetadata.h"
#include "Brisane/io/JpegExportEncoder.h"
#include "Brisane/io/TiffExportEncoder.h"
#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/ImageMat.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Calls the function once and drops any return value, so a step that produces something for a
// later step stores it through a captured reference. The time is printed only after the step
// returns; a step that throws prints no line.
template <typename Function>
void timed(const char* what, Function&& function)
{
    auto start = Clock::now();
    function();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%-34s %8.1f ms\n", what, ms);
}

int main(int argc, char** argv)
{
    fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    // Random values on a 375 × 250 grid, enlarged 16 times in each direction by cubic
    // interpolation, give smooth shading at 6000 × 4000. The fixed seeds, 11 here and 12 for the
    // grain, make the pixels the same on every run.
    cv::Mat small(250, 375, CV_32FC3);
    cv::RNG(11).fill(small, cv::RNG::UNIFORM, 0.1, 0.9);
    cv::Mat shading;
    cv::resize(small, shading, cv::Size(6000, 4000), 0, 0, cv::INTER_CUBIC);
    cv::Mat grain(4000, 6000, CV_32FC3);
    // A deviation of 0.002 is about 131 steps at 16 bits but only about half a step at 8 bits, so
    // the grain mostly disturbs the low bits of the TIFF's samples.
    cv::RNG(12).fill(grain, cv::RNG::NORMAL, 0.0, 0.002);
    cv::Mat pixels16, pixels8;
    // convertTo rounds and saturates, so a sum outside 0 to 1 is clamped instead of wrapping
    // round.
    cv::Mat(shading + grain).convertTo(pixels16, CV_16UC3, 65535.0);
    cv::Mat(shading + grain).convertTo(pixels8, CV_8UC3, 255.0);
    brisane::Image image16 = brisane::makeImage(pixels16, brisane::ColorSpace::sRGB());
    brisane::Image image8 = brisane::makeImage(pixels8, brisane::ColorSpace::sRGB());
    // One profile serves both formats, as both images are made with the same colour space.
    auto profile = brisane::exportColorProfile(image16);
    brisane::ExportMetadata metadata;

    fs::path tiff = folder / "export_timing.tif";
    fs::path jpeg = folder / "export_timing.jpg";
    for (auto scheduling : {brisane::StripScheduling::sequential, brisane::StripScheduling::parallel}) {
        bool parallel = scheduling == brisane::StripScheduling::parallel;
        std::printf("TIFF 16-bit LZW, %s\n", parallel ? "parallel" : "sequential");
        // Both passes write the same path, so the earlier file is removed to let each encoding
        // start without one.
        fs::remove(tiff);
        brisane::LzwTiffStrips strips;
        // Must come first: the check below compares against the strips stored here, and the
        // remaining steps read the file it writes.
        timed("  encode", [&] { strips = brisane::writeLzwTiff(image16, profile, metadata, tiff, scheduling); });
        timed("  read-back check", [&] { brisane::verifyLzwTiff(tiff, image16, strips, scheduling); });
        timed("  content proof", [&] { brisane::AtomicExportFileWriter::fileContentProof(tiff); });
        // Comes last, so it measures only the flushing still left at this point.
        timed("  fsync", [&] { brisane::atomicfile::syncFile(tiff); });
        std::printf("  %.1f MB\n", static_cast<double>(fs::file_size(tiff)) / 1e6);
    }
    for (auto scheduling : {brisane::StripScheduling::sequential, brisane::StripScheduling::parallel}) {
        bool parallel = scheduling == brisane::StripScheduling::parallel;
        std::printf("JPEG quality 1.0, %s\n", parallel ? "parallel" : "sequential");
        fs::remove(jpeg);
        brisane::WrittenJpeg written;
        timed("  encode", [&] { written = brisane::writeJpeg(image8, 1.0, profile, metadata, jpeg, scheduling); });
        // Takes the record kept from encoding but no scheduling, so this call is the same in both
        // passes.
        timed("  read-back check", [&] { brisane::verifyWrittenJpeg(jpeg, 6000, 4000, written); });
        // Gets no record from the encoder, only the file and the expected size.
        timed("  full decoding check", [&] { brisane::verifyJpeg(jpeg, 6000, 4000, scheduling); });
        timed("  content proof", [&] { brisane::AtomicExportFileWriter::fileContentProof(jpeg); });
        timed("  fsync", [&] { brisane::atomicfile::syncFile(jpeg); });
        std::printf("  %.1f MB\n", static_cast<double>(fs::file_size(jpeg)) / 1e6);
    }
    // Only the two files are deleted, since the folder may be the caller's own.
    fs::remove(tiff);
    fs::remove(jpeg);
}
