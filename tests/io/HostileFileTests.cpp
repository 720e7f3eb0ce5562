// Broken and hostile files: each must end with the loader's own sentence, quickly and without
// gigabytes of memory. The loads run in a child process whose address space and processor time
// are limited, so a regression shows up as a failed test rather than as a slow or swapping one.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <tiffio.h>

#include "Brisane/io/DecodedRaster.h"
#include "Brisane/io/HeifDecoder.h"
#include "Brisane/io/HeifItemStructure.h"
#include "Brisane/io/JpegDecoder.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "Brisane/io/TiffDecoder.h"
#include "io/DecodeTestFiles.h"
#include "support/DeathTestFolder.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

namespace fs = std::filesystem;
using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif
#else
constexpr bool addressSanitizer = false;
#endif

// What one load ended with: the loader's sentence, or the size of the image it made.
std::string outcome(const std::function<Image()>& load)
{
    try {
        Image image = load();
        return "decoded " + std::to_string(image.width()) + "x" + std::to_string(image.height());
    } catch (const LoaderError& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("unexpected error: ") + error.what();
    }
}

// One file and what its two loads (full resolution, and a thumbnail of 256 pixels) end with.
struct Expected {
    fs::path file;
    std::string full;
    std::string thumbnail;
};

std::string report(const fs::path& file, const std::string& full, const std::string& thumbnail)
{
    std::string name = file.filename().string();
    return name + " full: " + full + "\n" + name + " thumbnail: " + thumbnail + "\n";
}

// Runs in the child: 2 GB of address space (the sanitizer's shadow memory needs far more, so
// an instrumented build keeps only the time limits), 30 s of processor time and 60 s in all,
// then both loads of every file, reported on the standard error.
[[noreturn]] void loadEachWithinLimits(const std::vector<Expected>& files)
{
    if (!addressSanitizer) {
        const rlim_t twoGigabytes = rlim_t{2} << 30;
        rlimit space{twoGigabytes, twoGigabytes};
        setrlimit(RLIMIT_AS, &space);
    }
    rlimit processor{30, 30};
    setrlimit(RLIMIT_CPU, &processor);
    alarm(60);  // a load that blocks uses no processor time
    for (const Expected& expected : files) {
        const fs::path& file = expected.file;
        std::string full = outcome([&] { return loadFullResolution(file, DecodePriority::fullResolution); });
        std::string thumbnail = outcome([&] { return loadDownsampled(file, 256); });
        std::fputs(report(file, full, thumbnail).c_str(), stderr);
        std::fflush(stderr);
    }
    std::_Exit(0);
}

std::string escapedForRegex(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

// The loads of every file, in one limited child, end as expected (the child's report names
// each file, so a failure shows which).
void expectLoadsEndAsExpected(const std::vector<Expected>& files)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts afresh: no lanes or pools copied
    std::string all;
    for (const Expected& expected : files)
        all += report(expected.file, expected.full, expected.thumbnail);
    EXPECT_EXIT(loadEachWithinLimits(files), testing::ExitedWithCode(0), "^" + escapedForRegex(all) + "$");
}

TEST(HostileFilesDeathTest, EachEndsWithItsOwnOutcomeWithinBoundedMemory)
{
    struct Row {
        const char* file;
        const char* fullOutcome;
        const char* thumbnailOutcome = nullptr;  // the same as fullOutcome when absent
    };
    const std::vector<Row> rows = {
        {"jpeg-header-30000x30000.jpg", "Cannot decode jpeg-header-30000x30000.jpg"},
        {"jpeg-cmyk-header-5818x65280-161B.jpg", "Cannot decode jpeg-cmyk-header-5818x65280-161B.jpg"},
        {"jpeg-baseline-truncated-half.jpg", "Cannot decode jpeg-baseline-truncated-half.jpg"},
        {"jpeg-progressive-header-only.jpg", "Cannot decode jpeg-progressive-header-only.jpg"},
        {"heic-overlay-canvas-28524x29294.heic", "Cannot decode heic-overlay-canvas-28524x29294.heic"},
        {"heic-nclx-unknown-primaries.heic", "decoded 300x200", "decoded 256x171"},
        {"tiff-spp62721-scratch-per-worker.tif", "Cannot decode tiff-spp62721-scratch-per-worker.tif"},
        {"png-ztxt-claiming-1.4GB-158B.png", "Cannot decode png-ztxt-claiming-1.4GB-158B.png"},
        {"cr3-box-of-64-bit-size-0.cr3", "Cannot decode cr3-box-of-64-bit-size-0.cr3"},
        {"cr2-huffman-table-damaged.cr2", "Cannot decode cr2-huffman-table-damaged.cr2"},
        {"cr2-slice-count-plus1.cr2", "Cannot decode cr2-slice-count-plus1.cr2"},
        {"cr2-slices-60000.cr2", "Cannot decode cr2-slices-60000.cr2"},
        {"cr2-restarts-sof-height-15.cr2", "Cannot decode cr2-restarts-sof-height-15.cr2"},
        {"dng-ljpeg-tile3-of-6-no-huffman-table.dng", "Cannot decode dng-ljpeg-tile3-of-6-no-huffman-table.dng"},
        {"tiff-ycbcr-unknown-compression.tif", "Cannot decode tiff-ycbcr-unknown-compression.tif"},
        {"tiff-palette-unknown-compression.tif", "Cannot decode tiff-palette-unknown-compression.tif"},
        {"tiff-ycbcr-26640x1296-462B.tif", "Cannot decode tiff-ycbcr-26640x1296-462B.tif"},
        {"tiff-jpeg-ycbcr-16x16-claims-26640x1296.tif", "Cannot decode tiff-jpeg-ycbcr-16x16-claims-26640x1296.tif"},
        {"tiff-jpeg-ycbcr-96x64-rowsperstrip-65535.tif", "Cannot decode tiff-jpeg-ycbcr-96x64-rowsperstrip-65535.tif"},
        {"tiff-jpeg-ycbcr-96x64-last-strip-half.tif", "Cannot decode tiff-jpeg-ycbcr-96x64-last-strip-half.tif"},
        {"tiff-g4-bilevel-random-strip.tif", "Cannot decode tiff-g4-bilevel-random-strip.tif"},
        {"nef-6KB-claims-11232x32734.nef", "Cannot decode nef-6KB-claims-11232x32734.nef"},
        {"heic-item-second-half-ff.heic", "Cannot decode heic-item-second-half-ff.heic"},
        {"heic-encoded-item-second-half-ff.heic", "Cannot decode heic-encoded-item-second-half-ff.heic"},
        {"heic-encoded-slice-cut-to-8-bytes.heic", "Cannot decode heic-encoded-slice-cut-to-8-bytes.heic"},
        {"heic-grid-canvas-64px-larger-than-its-tile.heic", "Cannot decode heic-grid-canvas-64px-larger-than-its-tile.heic"},
        {"png-palette-indices-beyond-plte.png", "Cannot decode png-palette-indices-beyond-plte.png"},
    };
    std::vector<Expected> expected;
    for (const Row& row : rows)
        expected.push_back({files::fixturePath(std::string("hostile/") + row.file), row.fullOutcome,
                            row.thumbnailOutcome ? row.thumbnailOutcome : row.fullOutcome});
    expectLoadsEndAsExpected(expected);
}

// The intact files the broken ones above were made from decode, under the same limits.
TEST(HostileFilesDeathTest, TheirIntactReferencesDecodeWithinBoundedMemory)
{
    const std::vector<Expected> expected = {
        {files::fixturePath("hostile/tiff-jpeg-ycbcr-96x64-intact.tif"), "decoded 96x64", "decoded 96x64"},
        {files::fixturePath("hostile/tiff-g4-bilevel-intact.tif"), "decoded 96x64", "decoded 96x64"},
        // Valid files once shrunk or refused: the picture after a thumbnail page, a one-strip JPEG
        // frame padded to whole MCUs.
        {files::fixturePath("hostile/tiff-multipage-thumbnail-first-301x201-intact.tif"), "decoded 301x201",
         "decoded 256x171"},
        {files::fixturePath("hostile/tiff-jpeg-one-strip-frame-padded-to-mcu-96x40-intact.tif"), "decoded 96x40",
         "decoded 96x40"},
        {files::fixturePath("fuzz/cr2/sliced_lossless_jpeg.cr2"), "decoded 80x40", "decoded 40x20"},
        {files::fixturePath("fuzz/cr2/sliced_lossless_jpeg_restarts.cr2"), "decoded 64x30", "decoded 32x15"},
        {files::fixturePath("heic/exiv2_stonehenge_300x200.heic"), "decoded 300x200", "decoded 256x171"},
        {files::fixturePath("hostile/heic-encoded-320x240-intact.heic"), "decoded 320x240", "decoded 256x192"},
        // Valid HEICs once refused: a picture in two slices, a picture coded as RGB.
        {files::fixturePath("hostile/heic-two-slices-301x201-intact.heic"), "decoded 301x201", "decoded 256x171"},
        {files::fixturePath("hostile/heic-rgb-coded-lossless-301x201-intact.heic"), "decoded 301x201",
         "decoded 256x171"},
        {files::fixturePath("hostile/png-palette-intact.png"), "decoded 256x192", "decoded 256x192"},
        {files::fixturePath("hostile/png-1bit-palette-transparent-entry-301x201-intact.png"), "decoded 301x201",
         "decoded 256x171"},
    };
    expectLoadsEndAsExpected(expected);
}

// LibRaw opens the path itself: a pipe named like a RAW file would wait for a writer for ever
// and hold a heavy lane. Every decoder reads regular files only.
TEST(HostileFilesDeathTest, ANamedPipeFailsAtOnceWhateverItsName)
{
    quessel::test::DeathTestFolder folder("QUESSEL_TEST_PIPE_FOLDER");
    std::vector<Expected> expected;
    for (const char* name : {"x.nef", "x.tif", "x.jpg"}) {
        if (!folder.isTheChilds()) {
            ASSERT_EQ(mkfifo((folder / name).c_str(), 0600), 0);
        }
        expected.push_back({folder / name, std::string("Cannot read ") + name, std::string("Cannot read ") + name});
    }
    expectLoadsEndAsExpected(expected);
}

// ---- Why each decoder refuses (the reason stays inside the loader) ----

using files::decoderRefusal;
using files::fileContents;
using files::writeFileContents;

// The offset of the n-th (0-based) start-of-scan marker.
std::size_t startOfScan(const std::string& jpeg, int n)
{
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = jpeg.find("\xFF\xDA", i == 0 ? 0 : at + 2);
        if (at == std::string::npos)
            return at;
    }
    return at;
}

TEST(JpegDataRunningOut, FailsUnlessOnlyTheEndMarkerIsMissing)
{
    TemporaryDirectory folder;
    const cv::Mat picture = files::patternImage(96, 64, CV_8UC3);
    files::writeJpeg(folder / "baseline.jpg", picture);
    files::writeJpeg(folder / "progressive.jpg", picture, {.progressive = true});
    const std::string baseline = fileContents(folder / "baseline.jpg");
    const std::string progressive = fileContents(folder / "progressive.jpg");
    ASSERT_EQ(baseline.substr(baseline.size() - 2), "\xFF\xD9");
    ASSERT_NE(startOfScan(progressive, 3), std::string::npos);

    struct Row {
        const char* name;
        std::string bytes;
        bool decodes;
    };
    const std::vector<Row> rows = {
        {"baseline without its end marker", baseline.substr(0, baseline.size() - 2), true},
        {"progressive without its end marker", progressive.substr(0, progressive.size() - 2), true},
        {"baseline cut in its last rows", baseline.substr(0, baseline.size() - 40), false},
        {"progressive cut inside its first scan", progressive.substr(0, startOfScan(progressive, 0) + 40), false},
        {"progressive cut between two scans", progressive.substr(0, startOfScan(progressive, 3)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFileContents(folder / "cut.jpg", row.bytes);
        for (int minimumLongestEdge : {0, 24}) {  // full size, and scaled inside the decoder
            if (row.decodes) {
                DecodedRaster whole = decodeJpeg(folder / (row.name[0] == 'b' ? "baseline.jpg" : "progressive.jpg"),
                                                 minimumLongestEdge);
                DecodedRaster cut = decodeJpeg(folder / "cut.jpg", minimumLongestEdge);
                EXPECT_EQ(cv::norm(whole.pixels, cut.pixels, cv::NORM_INF), 0.0);
            } else {
                EXPECT_NE(decoderRefusal([&] { decodeJpeg(folder / "cut.jpg", minimumLongestEdge); }), "(decoded)");
            }
        }
    }
}

TEST(HeifCanvas, AnOverlayFarLargerThanItsImagesIsRefusedBeforeDecoding)
{
    const fs::path overlay = files::fixturePath("hostile/heic-overlay-canvas-28524x29294.heic");
    std::string bytes = fileContents(overlay);
    auto primary = readHeifPrimaryItem({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->itemType, "iovl");
    EXPECT_TRUE(primary->isComposed());
    EXPECT_EQ(primary->inputArea, 0u);
    EXPECT_EQ(decoderRefusal([&] { decodeHeif(overlay); }), "HEIF canvas far larger than its images");
}

TEST(HeifItemStructure, ReadsTheCodedPrimaryImageAndRefusesBoxesRunningPastTheirParent)
{
    std::string bytes = fileContents(files::fixturePath("heic/exiv2_stonehenge_300x200.heic"));
    auto read = [](const std::string& file) {
        return readHeifPrimaryItem({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
    };
    auto primary = read(bytes);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->itemType, "hvc1");
    EXPECT_FALSE(primary->isComposed());
    EXPECT_EQ(primary->inputCount, 0);

    // The 'iinf' box (at the offset the file has it) claims to be longer than its 'meta' parent.
    std::size_t itemInfo = bytes.find("iinf");
    ASSERT_NE(itemInfo, std::string::npos);
    std::string damaged = bytes;
    damaged[itemInfo - 2] = '\x7f';
    EXPECT_FALSE(read(damaged));
    EXPECT_FALSE(read(bytes.substr(0, 100)));  // cut inside 'meta'
    EXPECT_FALSE(read(""));
}

TEST(TiffClaims, AreCheckedAgainstWhatTheFileStoresBeforeAnythingIsSized)
{
    TemporaryDirectory folder;
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* refusal;
    };
    const cv::Mat gray = files::patternImage(64, 64, CV_16UC1);
    const std::vector<Row> rows = {
        {"thousands of samples per pixel",
         [](const fs::path& path) { std::ofstream(path, std::ios::binary) << fileContents(files::fixturePath("hostile/tiff-spp62721-scratch-per-worker.tif")); },
         "TIFF with an absurd number of samples per pixel"},
        {"a strip stored beyond the end of the file",
         [&](const fs::path& path) {
             files::writeTiff(path, gray, {.rowsPerStrip = 16});
             files::patchTiffValue(path, TIFFTAG_STRIPOFFSETS, 1u << 30);
         },
         "TIFF strips or tiles claim more data than they store"},
        {"an LZW strip claiming more than its bytes can expand to",
         [&](const fs::path& path) {
             files::writeTiff(path, files::patternImage(128, 64, CV_16UC1),
                              {.compression = COMPRESSION_LZW, .rowsPerStrip = 32});
             files::patchTiffValue(path, TIFFTAG_STRIPBYTECOUNTS, 1);
         },
         "TIFF strips or tiles claim more data than they store"},
        // libtiff reckons the byte counts afresh from the size (one differs from the next, which
        // it takes for a writer's mistake) and reads the tiles without an offset from the start.
        {"tiles beyond those whose offsets the file records",
         [&](const fs::path& path) {
             files::writeTiff(path, files::patternImage(32, 32, CV_8UC1), {.tileSize = 16});
             files::patchTiffValue(path, TIFFTAG_IMAGEWIDTH, 4096);
             files::patchTiffValue(path, TIFFTAG_TILEBYTECOUNTS, 255);
         },
         "TIFF strips or tiles claim more data than they store"},
        {"a Zstandard strip claiming more than its bytes can expand to",
         [&](const fs::path& path) {
             files::writeTiff(path, files::patternImage(512, 128, CV_16UC1),
                              {.compression = COMPRESSION_ZSTD, .rowsPerStrip = 64});
             files::patchTiffValue(path, TIFFTAG_STRIPBYTECOUNTS, 1);
         },
         "TIFF strips or tiles claim more data than they store"},
        // A JPEG's frame header says how many pixels it holds: 16 × 16 here, whatever the tags claim.
        {"a JPEG strip of 16 × 16 pixels claiming 4000 × 3000",
         [&](const fs::path& path) {
             files::writeTiff(path, files::patternImage(16, 16, CV_8UC3), {.rowsPerStrip = 65535, .jpegYCbCr = true});
             files::patchTiffValue(path, TIFFTAG_IMAGEWIDTH, 4000);
             files::patchTiffValue(path, TIFFTAG_IMAGELENGTH, 3000);
         },
         "TIFF strips or tiles claim more data than they store"},
        {"JPEG strips of 16 rows claiming to be one of 64",
         [&](const fs::path& path) {
             files::writeTiff(path, files::patternImage(96, 64, CV_8UC3), {.rowsPerStrip = 16, .jpegYCbCr = true});
             files::patchTiffValue(path, TIFFTAG_ROWSPERSTRIP, 65535);
         },
         "TIFF strips or tiles claim more data than they store"},
        {"JPEG tiles claiming twice their width",
         [&](const fs::path& path) {
             files::writeTiff(path, files::patternImage(64, 64, CV_8UC3), {.tileSize = 32, .jpegYCbCr = true});
             files::patchTiffValue(path, TIFFTAG_TILEWIDTH, 64);
             files::patchTiffValue(path, TIFFTAG_IMAGEWIDTH, 128);
         },
         "TIFF strips or tiles claim more data than they store"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.make(folder / "claim.tif");
        for (TiffDecodeMode mode : {TiffDecodeMode::sequential, TiffDecodeMode::parallel})
            EXPECT_EQ(decoderRefusal([&] { decodeTiff(folder / "claim.tif", mode); }), row.refusal);
    }
}

}  // namespace
}  // namespace brisane
