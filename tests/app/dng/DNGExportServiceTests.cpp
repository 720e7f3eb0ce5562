/*
 * Exercises the DNG export end to end: small images built in memory go through
 * DNGExportService::writeDNG into a fresh temporary folder, and the result is read back from disk
 * as Exif values, decoded pixels, sidecar text or a plain folder listing. Refusals are checked by
 * error type, kind and exact text, together with what the folder still holds. The hook
 * afterWriteForTesting is the lever for timing: it runs inside the export, before the DNG has its
 * final name, so a test can change the destination, hold the queue or kill the process at that
 * moment. Most tests loop over a table of rows, each with its own folder.
 */
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <csignal>
#include <tuple>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <thread>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/io/PositiveExportService.h"
#include "Brisane/io/SidecarRecipeFromRecipe.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"
#include "DNGTestSupport.h"
#include "app/dng/DNGExportService.h"
#include "app/dng/DNGWriter.h"
#include "support/DeathTestFolder.h"
#include "support/TemporaryFileKinds.h"
#include "support/TestPaths.h"
#include "tests/support/HangBackstop.h"

namespace fs = std::filesystem;
using quessel::DNGExportOptions;
using quessel::DNGExportService;
using quessel::test::entries;
using quessel::test::exifValue;
using quessel::test::TemporaryDirectory;
using ExportError = DNGExportService::DNGExportError;
using Writer = brisane::AtomicExportFileWriter;

namespace {

// An opaque 16-bit sRGB image, as the engine's exports are (alpha premultiplied).
brisane::Image exportImage(int width, int height, std::uint16_t value = 30000)
{
    // With full alpha, premultiplied and straight pixels are the same numbers, so `value` is
    // stored as it stands.
    cv::Mat pixels(height, width, CV_16UC4, cv::Scalar(value, value, value, 65535));
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB(), brisane::AlphaMode::premultiplied);
}

// A 16-bit sRGB image, transparent but for the listed pixels (x, y).
brisane::Image transparentImage(int width, int height, const std::vector<std::pair<int, int>>& opaque)
{
    cv::Mat pixels(height, width, CV_16UC4, cv::Scalar(0, 0, 0, 0));
    // cv::Mat::at takes the row first, hence (y, x) for a pair listed as (x, y). Alpha is full
    // here, so 40000 is already a valid premultiplied value.
    for (auto [x, y] : opaque)
        pixels.at<cv::Vec4w>(y, x) = cv::Vec4w(40000, 40000, 40000, 65535);
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB(), brisane::AlphaMode::premultiplied);
}

std::string readText(const fs::path& path)
{
    // Binary mode keeps the bytes unchanged, so a comparison sees exactly what is on disk.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A small source file of `extension` ("jpg", "tif", "png") carrying the given Exiv2 keys.
fs::path makeSource(const fs::path& folder, const std::string& name, const std::map<std::string, std::string>& tags)
{
    const fs::path source = folder / name;
    // OpenCV picks the encoder from the extension in `name`, so the same call makes a JPEG, a TIFF
    // or a PNG of 32 by 24 pixels.
    cv::imwrite(source.string(), cv::Mat(24, 32, CV_8UC3, cv::Scalar(40, 90, 200)));
    // Without tags the file stays as OpenCV wrote it and never passes through Exiv2, which gives a
    // source without camera fields.
    if (!tags.empty()) {
        auto image = Exiv2::ImageFactory::open(source.string());
        // The existing metadata is read first so that the tags are added to it and do not replace
        // it.
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        for (const auto& [key, value] : tags)
            exif[key] = value;  // typed by Exiv2 from the key's own definition
        // Setting the data changes only the object in memory; the file on disk changes with
        // writeMetadata.
        image->setExifData(exif);
        image->writeMetadata();
    }
    return source;
}

// Passes only if `call` throws Error with this kind and exactly this text. Error has to be named
// by the caller, while Kind is deduced from the argument. An exception of another type is not
// caught here and reaches GoogleTest, which fails the test.
template <typename Error, typename Kind>
void expectFailure(const std::function<void()>& call, Kind kind, const std::string& message)
{
    try {
        call();
        ADD_FAILURE() << "nothing was thrown; expected " << message;
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

}  // namespace

// Free names are counted up from 2: with "scan_positive.dng" and "scan_positive 2.dng" taken, the
// export becomes "scan_positive 3.dng".
TEST(DNGExportService, ChoosesTheFirstFreeNameInTheFolder)
{
    TemporaryDirectory folder;
    std::ofstream(folder / "scan_positive.dng") << "x";
    std::ofstream(folder / "scan_positive 2.dng") << "x";
    // The source "scans/scan.tif" does not exist. Its stem still names the export, and the export
    // succeeds without a source to read camera fields from.
    const fs::path written = DNGExportService::writeDNG(exportImage(8, 8), folder / "scans" / "scan.tif", folder.path());
    EXPECT_EQ(written, folder / "scan_positive 3.dng");
    EXPECT_EQ(exifValue(written, "Exif.Image.ImageWidth"), "8");
    // The full listing also shows that no temporary file or sidecar stays beside the three DNGs.
    EXPECT_EQ(entries(folder.path()),
              (std::set<std::string>{"scan_positive.dng", "scan_positive 2.dng", "scan_positive 3.dng"}));
    // Only the last extension is dropped, so the dot inside "roll.01" survives.
    EXPECT_EQ(DNGExportService::freeOutputPath(folder / "roll.01.nef", folder.path()), folder / "roll.01_positive.dng");
}

// A folder deleted between choosing it and the export: the DNG says so as the JPEG and TIFF
// exports do, naming the folder, not with the library's text and the path in brackets.
TEST(DNGExportService, AFolderDeletedBeforeTheExportIsNamedInTheUsersWords)
{
    TemporaryDirectory folder;
    // Only the path is formed; the folder is never created, which stands for one that has been
    // deleted.
    const fs::path exports = folder / "Roll 12";
    try {
        DNGExportService::writeDNG(exportImage(8, 8), folder / "scan.tif", exports);
        ADD_FAILURE() << "a DNG was written into a missing folder";
    } catch (const fs::filesystem_error& error) {
        // The text names just the last path component, in curly quotes, and is compared in full,
        // so an added path or system message would fail the test.
        EXPECT_EQ(std::string(error.what()), "The folder \u201CRoll 12\u201D doesn't exist.");
    }
}

// The limit is inclusive and holds for width and height separately: 65500 is exported, 65501 is
// refused, in either direction. The other side stays at 10 pixels to keep the images small.
TEST(DNGExportService, RefusesImagesBeyondTheDimensionLimit)
{
    struct Row {
        int width, height;
        bool exported;
    };
    for (const Row& row : {Row{65500, 10, true}, Row{10, 65500, true}, Row{65501, 10, false}, Row{10, 65501, false}}) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        TemporaryDirectory folder;
        auto write = [&] { return DNGExportService::writeDNG(exportImage(row.width, row.height), folder / "a.tif", folder.path()); };
        if (row.exported) {
            const fs::path written = write();
            EXPECT_EQ(exifValue(written, "Exif.Image.ImageWidth"), std::to_string(row.width));
            EXPECT_EQ(exifValue(written, "Exif.Image.ImageLength"), std::to_string(row.height));
        } else {
            // The refusal must come with its own kind and leave the folder empty, so a caller can
            // tell it from a write error and has nothing to tidy up.
            expectFailure<ExportError>(write, ExportError::Kind::tooLarge,
                                       "The image exceeds the DNG dimension limit (65,500 px)");
            EXPECT_TRUE(entries(folder.path()).empty());
        }
    }
}

// Something must have been rendered at one of 25 grid points (rows and columns at 0, ¼, ½, ¾
// and all the way across).
TEST(DNGExportService, RefusesAnImageTransparentAtEveryGridPoint)
{
    struct Row {
        const char* name;
        brisane::Image image;
        bool exported;
    };
    // For 9 columns the grid falls on x = 0, 2, 4, 6 and 8; for 7 rows it includes y = 0, 3 and 6.
    // So (4, 3) and (8, 6) are found, while (1, 1), (3, 5) and (7, 8) all have an odd x and are
    // missed, although the image is not empty. In a 1 by 1 image every grid point is the one
    // pixel. An image without pixels gives the same error as a transparent one.
    const std::vector<Row> rows = {
        {"fully transparent", transparentImage(9, 9, {}), false},
        {"opaque only at its centre", transparentImage(9, 7, {{4, 3}}), true},
        {"opaque only at its bottom right corner", transparentImage(9, 7, {{8, 6}}), true},
        {"opaque only between grid points", transparentImage(9, 9, {{1, 1}, {3, 5}, {7, 8}}), false},
        {"one opaque pixel", transparentImage(1, 1, {{0, 0}}), true},
        {"one transparent pixel", transparentImage(1, 1, {}), false},
        {"no pixels at all", brisane::Image(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        if (row.exported) {
            EXPECT_TRUE(fs::exists(DNGExportService::writeDNG(row.image, folder / "a.tif", folder.path())));
        } else {
            expectFailure<ExportError>([&] { DNGExportService::writeDNG(row.image, folder / "a.tif", folder.path()); },
                                       ExportError::Kind::renderFailed, "Could not render the DNG bitmap");
            EXPECT_TRUE(entries(folder.path()).empty());
        }
    }
}

// Every expected value is linear light scaled to 16 bits. Coverage is applied after linearising:
// premultiplied 32768 at alpha 32768 is white at half coverage, so it comes out as 32768 and not
// as the 14027 that linearising the stored number would give. Straight alpha 128 of 255 gives 128
// × 257 = 32896. Linear floats are only scaled, 0.25 × 65535 being about 16384, and 2.0 is clamped
// to 65535.
TEST(DNGExportService, ConvertsEveryColourSpaceToLinearSRGB)
{
    struct Row {
        const char* name;
        brisane::Image image;
        std::array<int, 3> expected;  // red, green, blue of every pixel; ±2
    };
    // The scalar's values are in red, green, blue order, as in `expected`, not in OpenCV's usual
    // blue, green, red.
    auto filled = [](int type, cv::Scalar value, brisane::ColorSpace space, brisane::AlphaMode alpha) {
        return brisane::makeImage(cv::Mat(24, 24, type, value), space, alpha);
    };
    using brisane::AlphaMode;
    using brisane::ColorSpace;
    // sRGB's 0.5 is linear 0.2140 (14027 of 65535), 128/255 is 0.2159 (14146).
    const std::vector<Row> rows = {
        {"16-bit sRGB", filled(CV_16UC3, {0, 32768, 65535}, ColorSpace::sRGB(), AlphaMode::none), {0, 14027, 65535}},
        {"the engine's export format", filled(CV_16UC4, {65535, 0, 32768, 65535}, ColorSpace::sRGB(), AlphaMode::premultiplied),
         {65535, 0, 14027}},
        {"8-bit sRGB", filled(CV_8UC3, {128, 255, 0}, ColorSpace::sRGB(), AlphaMode::none), {14146, 65535, 0}},
        {"half-covered white, premultiplied", filled(CV_16UC4, {32768, 32768, 32768, 32768}, ColorSpace::sRGB(), AlphaMode::premultiplied),
         {32768, 32768, 32768}},
        {"half-covered white, straight", filled(CV_8UC4, {255, 255, 255, 128}, ColorSpace::sRGB(), AlphaMode::straight),
         {32896, 32896, 32896}},
        // Display P3's red lies outside sRGB: its green and blue go below 0 and are clamped.
        {"Display P3 red", filled(CV_8UC3, {255, 0, 0}, ColorSpace::displayP3(), AlphaMode::none), {65535, 0, 0}},
        {"Display P3 white", filled(CV_8UC3, {255, 255, 255}, ColorSpace::displayP3(), AlphaMode::none), {65535, 65535, 65535}},
        {"linear sRGB floats", filled(CV_32FC3, {0.25, 0.5, 2.0}, ColorSpace::linearSRGB(), AlphaMode::none), {16384, 32768, 65535}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        const fs::path written = DNGExportService::writeDNG(row.image, folder / "a.tif", folder.path());
        // Decoding with LibRaw checks the file through an independent reader, not through the code
        // that wrote it.
        const quessel::test::DecodedDNG decoded = quessel::test::decodeWithLibRaw(written);
        ASSERT_EQ(decoded.width, 24);
        ASSERT_EQ(decoded.height, 24);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(decoded.rgb[std::size_t(c)], row.expected[std::size_t(c)], 2) << c;
            // The last pixel must equal the first exactly, with no tolerance: the input is one
            // flat colour, so a difference would mean that part of the image was converted or
            // stored differently.
            EXPECT_EQ(decoded.rgb[decoded.rgb.size() - 3 + std::size_t(c)], decoded.rgb[std::size_t(c)]) << c;
        }
    }
}

// Each pixel lands where it was, through the table and through the engine alike, over several
// tiles converted at the same time: the image's corners are told apart by their colours.
TEST(DNGExportService, KeepsEveryPixelInPlace)
{
    using brisane::ColorSpace;
    // Black and white are the same in both colour spaces, so one set of probes serves both
    // conversion paths.
    for (const auto& [name, space] : {std::pair{"sRGB", ColorSpace::sRGB()}, std::pair{"Display P3", ColorSpace::displayP3()}}) {
        SCOPED_TRACE(name);
        const int width = 600, height = 300;
        cv::Mat pixels(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
        // The white block covers x 0 to 299 and y 0 to 149; the probes below sit on both sides of
        // these edges.
        pixels(cv::Rect(0, 0, 300, 150)).setTo(cv::Scalar(255, 255, 255));      // top left: white
        pixels(cv::Rect(300, 150, 300, 150)).setTo(cv::Scalar(255, 255, 255));  // bottom right: white
        pixels.at<cv::Vec3b>(0, width - 1) = cv::Vec3b(255, 255, 255);         // top right corner pixel
        TemporaryDirectory folder;
        const fs::path written =
            DNGExportService::writeDNG(brisane::makeImage(pixels, space), folder / "a.tif", folder.path());
        const quessel::test::DecodedDNG decoded = quessel::test::decodeWithLibRaw(written);
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        // The decoded samples are interleaved, three to a pixel, so green of (x, y) is at (y × 600
        // + x) × 3 + 1. The test colours are neutral, so one channel is enough.
        auto green = [&](int x, int y) { return decoded.rgb[(std::size_t(y) * width + std::size_t(x)) * 3 + 1]; };
        // Neighbouring probes catch a shift of a single pixel: (299, 149) is white while (300,
        // 149) and (299, 150) are black, and the lone white pixel at (599, 0) has a black
        // neighbour at (598, 0). The bottom corners differ too, which shows up a flip or a swapped
        // tile.
        const std::vector<std::tuple<int, int, int>> probes = {
            {0, 0, 65535},     {299, 149, 65535}, {300, 149, 0}, {299, 150, 0},    {width - 1, 0, 65535},
            {width - 2, 0, 0}, {300, 150, 65535}, {width - 1, height - 1, 65535}, {0, height - 1, 0},
        };
        for (const auto& [x, y, expected] : probes)
            EXPECT_NEAR(green(x, y), expected, 2) << x << ", " << y;
    }
}

// The presence of a recipe in the options decides whether a sidecar is written; a default recipe
// is enough.
TEST(DNGExportService, WritesTheSidecarOnlyWithARecipe)
{
    TemporaryDirectory folder;
    DNGExportOptions options;
    options.recipe = brisane::sidecarRecipeFrom(brisane::NegativeConversionRecipe());
    const fs::path first = DNGExportService::writeDNG(exportImage(8, 8), folder / "x.tif", folder.path(), options);
    EXPECT_EQ(first, folder / "x_positive.dng");
    // The sidecar shares the stem of the DNG and not that of the source, so each export can have
    // its own.
    const std::string sidecar = readText(folder / "x_positive.quessel.json");
    // The profile named is that of the DNG's linear data, although the image handed in is sRGB.
    // The search is on raw text, so the space before the colon is part of what is checked.
    EXPECT_NE(sidecar.find("\"outputColorProfile\" : \"Linear sRGB (DNG)\""), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("\"exportFileName\" : \"x_positive.dng\""), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("\"sourceFileName\" : \"x.tif\""), std::string::npos) << sidecar;

    // The same source is exported again without options. The DNG takes the next free name, and the
    // listing shows that no second sidecar appears and the first one stays.
    DNGExportService::writeDNG(exportImage(8, 8), folder / "x.tif", folder.path());
    EXPECT_EQ(entries(folder.path()),
              (std::set<std::string>{"x_positive.dng", "x_positive.quessel.json", "x_positive 2.dng"}));
}

TEST(DNGExportService, CarriesTheCameraFieldsOfItsSource)
{
    const std::map<std::string, std::string> cameraTags = {
        {"Exif.Image.Make", "Quessel Test Camera"},
        {"Exif.Image.Model", "Model 7"},
        {"Exif.Image.Artist", "A. Photographer"},
        {"Exif.Image.Copyright", "(c) 2024"},
        {"Exif.Photo.LensModel", "50mm f/2"},
        {"Exif.Photo.DateTimeOriginal", "2024:05:06 07:08:09"},
        {"Exif.Photo.ISOSpeedRatings", "400"},
        {"Exif.Photo.ExposureTime", "1/250"},
        {"Exif.Photo.FNumber", "56/10"},
        {"Exif.Photo.FocalLength", "35/1"},
    };
    // The position is kept apart from the camera fields so that rows can be built with it and
    // without it.
    std::map<std::string, std::string> withGps = cameraTags;
    withGps.insert({{"Exif.GPSInfo.GPSLatitudeRef", "S"},
                    {"Exif.GPSInfo.GPSLatitude", "33/1 51/1 2448/100"},
                    {"Exif.GPSInfo.GPSLongitudeRef", "W"},
                    {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 3348/100"},
                    {"Exif.GPSInfo.GPSAltitudeRef", "1"},
                    {"Exif.GPSInfo.GPSAltitude", "125/10"}});
    // The numbers come back in the writer's own denominators. 56/10 becomes 560/100 and 35/1
    // becomes 3500/100, the same values. An exposure of 1/250 s is 1073741824 / 250 = 4294967.3,
    // stored as 4294967, so the last digits are rounded.
    const std::map<std::string, std::string> writtenCameraFields = {
        {"Exif.Image.Make", "Quessel Test Camera"},
        {"Exif.Image.Model", "Model 7"},
        {"Exif.Image.Artist", "A. Photographer"},
        {"Exif.Image.Copyright", "(c) 2024"},
        {"Exif.Photo.LensModel", "50mm f/2"},
        {"Exif.Photo.DateTimeOriginal", "2024:05:06 07:08:09"},
        {"Exif.Photo.ISOSpeedRatings", "400"},
        {"Exif.Photo.ExposureTime", "4294967/1073741824"},  // 1/250 s in 2^30ths
        {"Exif.Photo.FNumber", "560/100"},
        {"Exif.Photo.FocalLength", "3500/100"},
    };
    std::map<std::string, std::string> writtenWithGps = writtenCameraFields;
    // Degrees, minutes and seconds keep their fractions, while the altitude is put into
    // hundredths: 125/10 becomes 1250/100.
    writtenWithGps.insert({{"Exif.GPSInfo.GPSLatitudeRef", "S"},
                           {"Exif.GPSInfo.GPSLatitude", "33/1 51/1 2448/100"},
                           {"Exif.GPSInfo.GPSLongitudeRef", "W"},
                           {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 3348/100"},
                           {"Exif.GPSInfo.GPSAltitudeRef", "1"},
                           {"Exif.GPSInfo.GPSAltitude", "1250/100"}});
    struct Row {
        const char* name;
        const char* sourceName;
        std::map<std::string, std::string> sourceTags;
        std::map<std::string, std::string> written;  // every camera and GPS key of the DNG
    };
    // The last two rows hold incomplete or unusable values. A position needs both latitude and
    // longitude: one alone is dropped, and a zero denominator in the latitude takes the valid
    // longitude with it. An altitude of 5/0 and an f-number of 28/0 are dropped as well, and the
    // export still succeeds.
    const std::vector<Row> rows = {
        {"a JPEG with camera fields and a position", "scan.jpg", withGps, writtenWithGps},
        {"a TIFF with camera fields", "scan.tif", cameraTags, writtenCameraFields},
        {"a source without metadata", "scan.png", {}, {}},
        {"a latitude without longitude",
         "scan.jpg",
         {{"Exif.GPSInfo.GPSLatitudeRef", "N"}, {"Exif.GPSInfo.GPSLatitude", "10/1 0/1 0/1"}},
         {}},
        {"a latitude with a zero denominator",
         "scan.jpg",
         {{"Exif.GPSInfo.GPSLatitude", "10/0 0/1 0/1"}, {"Exif.GPSInfo.GPSLongitude", "10/1 0/1 0/1"},
          {"Exif.GPSInfo.GPSAltitude", "5/0"}, {"Exif.Photo.FNumber", "28/0"}},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        const fs::path source = makeSource(folder.path(), row.sourceName, row.sourceTags);
        const fs::path written = DNGExportService::writeDNG(exportImage(8, 8), source, folder.path());
        std::map<std::string, std::string> carried;
        // The keys are taken from the DNG itself and not from the expected list, so a field that
        // should not have been carried shows up as well.
        for (const std::string& key : quessel::test::exifKeys(written)) {
            // rfind with position 0 tests for a prefix only. The Exif.Image group is matched key
            // by key because it also holds the DNG's own structure, such as ImageWidth.
            const bool camera = key.rfind("Exif.GPSInfo.", 0) == 0 || key == "Exif.Image.Make" || key == "Exif.Image.Model"
                             || key == "Exif.Image.Artist" || key == "Exif.Image.Copyright"
                             || (key.rfind("Exif.Photo.", 0) == 0 && key != "Exif.Photo.ExifVersion");
            // The two version tags are left out of the comparison: they state a format version,
            // and no source row sets them.
            if (camera && key != "Exif.GPSInfo.GPSVersionID")
                carried[key] = *exifValue(written, key);
        }
        // Comparing whole maps fails on a missing key, an extra key or a changed value alike.
        EXPECT_EQ(carried, row.written);
    }
}

// A HEIF source carries its camera fields and its position like any other.
TEST(DNGExportService, CarriesTheCameraFieldsOfAHeifSource)
{
    TemporaryDirectory folder;
    const fs::path written = DNGExportService::writeDNG(
        exportImage(8, 8), quessel::test::fixturePath("heic/exiv2_stonehenge_300x200.heic"), folder.path());
    // Here 1/400 s is 1073741824 / 400 = 2684354.56, stored as 2684355, so the exposure is rounded
    // to the nearest step and not cut off. Only the listed keys are compared; others in the DNG do
    // not fail the test.
    const std::map<std::string, std::string> expected = {
        {"Exif.Image.Make", "NIKON CORPORATION"},
        {"Exif.Image.Model", "NIKON D5300"},
        {"Exif.Photo.ISOSpeedRatings", "200"},
        {"Exif.Photo.ExposureTime", "2684355/1073741824"},  // 1/400 s
        {"Exif.Photo.DateTimeOriginal", "2015:07:16 15:38:54"},
        {"Exif.GPSInfo.GPSLatitudeRef", "N"},
        {"Exif.GPSInfo.GPSLatitude", "51/1 10/1 4181/100"},
        {"Exif.GPSInfo.GPSLongitudeRef", "W"},
        {"Exif.GPSInfo.GPSLongitude", "1/1 49/1 3590/100"},
        {"Exif.GPSInfo.GPSAltitudeRef", "0"},
        {"Exif.GPSInfo.GPSAltitude", "9700/100"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(exifValue(written, key), value) << key;
}

// Focal lengths are stored in hundredths, so 4294967295 would need a numerator a hundred times
// larger than an unsigned 32-bit field can hold. Unlike a zero denominator, which only drops the
// field, this fails the whole export.
TEST(DNGExportService, ASourceNumberTooLargeForItsFieldFailsTheExport)
{
    TemporaryDirectory folder;
    const fs::path source = makeSource(folder.path(), "scan.jpg", {{"Exif.Photo.FocalLength", "4294967295/1"}});
    try {
        DNGExportService::writeDNG(exportImage(8, 8), source, folder.path());
        ADD_FAILURE() << "nothing was thrown";
    } catch (const quessel::DNGWriter::Error& error) {
        // The error comes from DNGWriter and not from the export service, so a caller handling
        // only DNGExportError would not catch it.
        EXPECT_EQ(std::string(error.what()), "The DNG writer failed (SDK error 100000).");
    }
    // The source is all that remains: neither a partial DNG nor a temporary entry is left.
    EXPECT_EQ(entries(folder.path()), std::set<std::string>{"scan.jpg"});
}

TEST(DNGExportService, AChosenDestinationIsReplacedOnlyWhileItIsAsItWasChosen)
{
    TemporaryDirectory folder;
    const fs::path chosen = folder / "Chosen.dng";
    std::ofstream(chosen) << "old";
    std::ofstream(folder / "Chosen.quessel.json") << "{\"exportFileName\" : \"Chosen.dng\"}";
    DNGExportOptions options;
    options.destination = chosen;
    options.destinationExistedWhenChosen = true;
    // The identity is taken after the old content is written; taken earlier it would describe
    // another state, and the export would refuse to replace the file.
    options.destinationIdentityWhenChosen = Writer::existingFileIdentity(chosen);
    EXPECT_EQ(DNGExportService::writeDNG(exportImage(30, 30), folder / "scan.tif", folder.path(), options), chosen);
    // The old content was plain text, so a decoded width of 30 proves that the file really was
    // replaced.
    EXPECT_EQ(quessel::test::decodeWithLibRaw(chosen).width, 30);
    // No recipe is given, so no new sidecar takes the place of the old one. The old one has to go,
    // since it would otherwise describe a DNG that no longer exists.
    EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Chosen.dng"}) << "the old sidecar described the old file";
}

// Every failure leaves the folder as it was: no DNG, no temporary directory, the chosen file
// untouched.
TEST(DNGExportService, AFailedExportLeavesNothingBehind)
{
    const std::string changedText = "Chosen.dng changed after the export destination was chosen. "
                                    "The existing file was left untouched; export again.";
    struct Row {
        const char* name;
        bool chosenExists;
        // Runs before the export and sets what the user is taken to have seen when choosing. It
        // may also plant a hook that interferes during the export.
        std::function<void(DNGExportOptions&, const fs::path& chosen)> arrange;
        // Receives the export as a callable and checks how it fails, since the rows end in
        // different exception types.
        std::function<void(const std::function<void()>&)> expectFailure;
        std::set<std::string> left;
        std::string chosenContent;  // of the chosen file afterwards, when it is there
    };
    // Shared by the rows whose failure is an InstallationError; the text is the same whether the
    // destination appeared, vanished or was altered before the export.
    auto installationChanged = [&](const std::function<void()>& call) {
        expectFailure<Writer::InstallationError>(call, Writer::InstallationError::Kind::destinationChanged, changedText);
    };
    const std::vector<Row> rows = {
        {"a destination chosen as existing that is gone", false,
         [](DNGExportOptions& options, const fs::path&) { options.destinationExistedWhenChosen = true; },
         installationChanged, {}, ""},
        {"a destination chosen as free that is taken", true,
         [](DNGExportOptions& options, const fs::path&) { options.destinationExistedWhenChosen = false; },
         installationChanged, {"Chosen.dng"}, "old"},
        {"a destination touched before the export", true,
         [](DNGExportOptions& options, const fs::path& chosen) {
             // The identity has to be recorded before the append, so that the file no longer
             // matches it when the export starts.
             options.destinationIdentityWhenChosen = Writer::existingFileIdentity(chosen);
             std::ofstream(chosen, std::ios::app) << "more";
         },
         installationChanged, {"Chosen.dng"}, "oldmore"},
        {"a destination touched while the DNG is written", true,
         [](DNGExportOptions& options, const fs::path& chosen) {
             options.destinationIdentityWhenChosen = Writer::existingFileIdentity(chosen);
             // The hook captures the path by value because it runs later, inside writeDNG, after
             // this function has returned.
             options.afterWriteForTesting = [chosen](const fs::path&) { std::ofstream(chosen, std::ios::app) << "more"; };
         },
         installationChanged, {"Chosen.dng"}, "oldmore"},
        {"a destination that disappears while the DNG is written", true,
         [](DNGExportOptions& options, const fs::path& chosen) {
             options.destinationExistedWhenChosen = true;
             // The file is there when the export starts and gone when the DNG is to be put in
             // place.
             options.afterWriteForTesting = [chosen](const fs::path&) { fs::remove(chosen); };
         },
         [](const std::function<void()>& call) {
             // A file that vanishes during the export has its own error, because the other text's
             // promise that the existing file was left untouched would make no sense.
             expectFailure<ExportError>(call, ExportError::Kind::destinationChanged,
                                        "Chosen.dng changed after the export destination was chosen. Nothing was "
                                        "written; choose the destination again.");
         },
         {}, ""},
        {"a destination chosen as free that is taken while the DNG is written", false,
         [](DNGExportOptions& options, const fs::path& chosen) {
             options.destinationExistedWhenChosen = false;
             // Another program takes the free name during the export. The new file must win: the
             // export fails with a filesystem error and the content stays as that program wrote
             // it.
             options.afterWriteForTesting = [chosen](const fs::path&) { std::ofstream(chosen) << "someone else's"; };
         },
         [](const std::function<void()>& call) { EXPECT_THROW(call(), fs::filesystem_error); },
         {"Chosen.dng"}, "someone else's"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        const fs::path chosen = folder / "Chosen.dng";
        // Has to come before `arrange`, which may read the identity of this file or append to it.
        if (row.chosenExists)
            std::ofstream(chosen) << "old";
        DNGExportOptions options;
        options.destination = chosen;
        row.arrange(options, chosen);
        row.expectFailure([&] { DNGExportService::writeDNG(exportImage(8, 8), folder / "scan.tif", folder.path(), options); });
        EXPECT_EQ(entries(folder.path()), row.left);
        // Whether the file should exist at all is settled by the listing above; its content can be
        // compared only when it does.
        if (fs::exists(chosen)) {
            EXPECT_EQ(readText(chosen), row.chosenContent) << "the chosen file is not replaced";
        }
    }
}

// Exports run one at a time on their own queue: a second DNG export waits for the first, and a
// JPEG export is not held up by either.
TEST(DNGExportService, ExportsRunOneAtATimeOnTheirOwnQueue)
{
    TemporaryDirectory folder;
    std::promise<void> firstStarted;
    std::promise<void> releaseFirst;
    // Lets the test hold the first export inside its hook for as long as it needs.
    std::shared_future<void> released = releaseFirst.get_future().share();
    std::atomic<bool> firstFinishedWriting = false;
    std::atomic<bool> secondSawFirstFinished = false;
    // Starts as true and is only ever and-ed, so a failed check stays visible at the end. The hook
    // runs on another thread, and the result is judged on the test's own thread after the joins.
    std::atomic<bool> onQueue = true;
    // Plain variables are enough: each is written by one hook and read only after both callers
    // have been joined.
    std::thread::id firstThread, secondThread;

    DNGExportOptions first;
    first.afterWriteForTesting = [&](const fs::path&) {
        firstThread = std::this_thread::get_id();
        onQueue = onQueue && DNGExportService::queue().isCurrent()
               && DNGExportService::queue().label() == "com.orvel.Quessel.dngExport";
        firstStarted.set_value();
        // The wait is bounded, so a test that goes wrong before releasing the first export ends
        // with a failure and not with a hang.
        released.wait_for(quessel::test::hangBackstop);
        firstFinishedWriting = true;
    };
    DNGExportOptions second;
    second.afterWriteForTesting = [&](const fs::path&) {
        secondThread = std::this_thread::get_id();
        // This is true only if the first hook had run to its end before the second one began,
        // which is the proof that the exports did not overlap.
        secondSawFirstFinished = firstFinishedWriting.load();
    };
    std::thread firstCaller([&] { DNGExportService::writeDNG(exportImage(8, 8), folder / "a.tif", folder.path(), first); });
    // The second caller must not start before the first export occupies the queue; otherwise
    // either could come first and the check in the second hook would mean nothing.
    firstStarted.get_future().wait();
    std::thread secondCaller([&] { DNGExportService::writeDNG(exportImage(8, 8), folder / "b.tif", folder.path(), second); });

    // The JPEG and TIFF queue is free while the DNG queue is held.
    const fs::path jpeg = brisane::PositiveExportService::writeJPEG(exportImage(8, 8), folder / "c.tif", folder.path(), 0.9);
    EXPECT_TRUE(fs::exists(jpeg));
    // The JPEG was finished while the first DNG was still held. Had it shared the queue, it would
    // have come back only after the bounded wait ran out, with this flag already set.
    EXPECT_FALSE(firstFinishedWriting.load());

    // Must come before the joins, since the first caller returns only once its hook has been let
    // go.
    releaseFirst.set_value();
    firstCaller.join();
    secondCaller.join();
    EXPECT_TRUE(onQueue.load());
    EXPECT_TRUE(secondSawFirstFinished.load());
    EXPECT_EQ(firstThread, secondThread);
    EXPECT_TRUE(fs::exists(folder / "a_positive.dng"));
    EXPECT_TRUE(fs::exists(folder / "b_positive.dng"));
}

// The DNG is written where no one sees it until it is complete, and an export killed while it
// writes leaves nothing: its file had no name yet, or (where the file system has no unnamed
// files) its hidden folder is removed by the next export into the folder.
class KilledDNGExportDeathTest : public quessel::test::EachTemporaryFileKind {};
// Runs the test once for each way of keeping the unfinished file, because the two leave different
// traces after a kill.
INSTANTIATE_TEST_SUITE_P(TemporaryFiles, KilledDNGExportDeathTest,
                         testing::Values(quessel::test::TemporaryFileKind::unnamed,
                                         quessel::test::TemporaryFileKind::hiddenFolder),
                         quessel::test::kindName);

[[noreturn]] void dngExportKilledWhileWriting(const fs::path& folder)
{
    DNGExportOptions options;
    // SIGKILL cannot be caught, so no destructor or other clean-up runs and the folder is left
    // just as the export had it at that moment.
    options.afterWriteForTesting = [](const fs::path&) { std::raise(SIGKILL); };
    DNGExportService::writeDNG(exportImage(64, 64), folder / "scan.tif", folder, options);
    // Reached only if the hook did not kill the process. The exit code 0 then fails the parent's
    // check for death by SIGKILL.
    std::_Exit(0);
}

TEST_P(KilledDNGExportDeathTest, LeavesNothingBehindOnceTheNextExportRuns)
{
    // In the threadsafe style the child process runs this test again from its start, so parent and
    // child have to arrive at the same folder for the parent to inspect what the child left.
    quessel::test::DeathTestFolder shared("QUESSEL_TEST_KILLED_DNG_EXPORT_FOLDER");
    const fs::path& folder = shared.path();
    // The export works on a queue thread. A bare fork would copy only the calling thread, while
    // this style starts the test program afresh in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(dngExportKilledWhileWriting(folder), testing::KilledBySignal(SIGKILL), "");

    const bool unnamed = GetParam() == quessel::test::TemporaryFileKind::unnamed;
    std::size_t hidden = 0;
    // Counts the hidden folders by their prefix: one is expected where the unfinished file was
    // kept in such a folder, none where it had no name.
    for (const std::string& name : entries(folder))
        hidden += name.starts_with(".quessel-install-") ? 1 : 0;
    EXPECT_EQ(hidden, unnamed ? 0u : 1u) << "left by the killed export";
    EXPECT_FALSE(fs::exists(folder / "scan_positive.dng"));

    // While the next one is written nothing shows under its name, and an unnamed file shows
    // under no name at all.
    std::set<std::string> whileWriting;
    DNGExportOptions options;
    // The listing is taken in the middle of the export, when the data is written but the DNG is
    // not yet in place.
    options.afterWriteForTesting = [&](const fs::path&) { whileWriting = entries(folder); };
    DNGExportService::writeDNG(exportImage(64, 64), folder / "scan.tif", folder, options);
    EXPECT_FALSE(whileWriting.contains("scan_positive.dng"));
    // With a hidden folder the listing may hold that folder, so only the unnamed kind can be
    // required to show nothing.
    if (unnamed) {
        EXPECT_EQ(whileWriting, std::set<std::string>{});
    }
    // One entry means that the next export removed the dead one's leftovers as well as its own
    // temporary entry.
    EXPECT_EQ(entries(folder), std::set<std::string>{"scan_positive.dng"});
    EXPECT_EQ(quessel::test::decodeWithLibRaw(folder / "scan_positive.dng").width, 64);
}
