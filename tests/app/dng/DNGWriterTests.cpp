/*
 * Checks the DNG writer from the outside: each test hands it pixels and an EXIF dictionary, then
 * examines the file, or the folder when the write must fail. Successful files are read back
 * through LibRaw, Exiv2 and libtiff, so the writer is not judged by its own code. Failing writes
 * go through one helper that pins the error's text, domain and code, and the folder must then be
 * empty. The EXIF and GPS tests are tables of rows run by a shared checker, with a new temporary
 * directory for each row so that no file carries over.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>

#include "DNGTestSupport.h"
#include "app/dng/DNGWriter.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using quessel::DNGExifDictionary;
using quessel::DNGWriter;
using quessel::test::TemporaryDirectory;

namespace {

// Both feed the rows for numbers that are not finite, which the writer has to leave out of the
// file instead of storing or failing on.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes a small DNG of flat grey with the given EXIF dictionary.
fs::path writeSmall(const fs::path& folder, const DNGExifDictionary& exif, const std::string& name = "out.dng")
{
    std::vector<std::uint16_t> pixels(4 * 3 * 3, 20000);
    const fs::path output = folder / name;
    // The row size is in bytes: 4 pixels of 3 samples of 2 bytes make 24, with no padding.
    DNGWriter::writeLinearDNG(pixels.data(), 4, 3, 4 * 3 * 2, 3, exif, output);
    return output;
}

// Runs the write and requires a DNGWriter::Error with this message. A write that returns normally
// is reported as a failure, and an exception of another type is not caught here, so it reaches
// GoogleTest and fails the test there. The domain and code are the same for every failure; only
// the message tells them apart.
void expectWriterError(const std::function<void()>& write, const std::string& message)
{
    try {
        write();
        ADD_FAILURE() << "no error; expected " << message;
    } catch (const DNGWriter::Error& error) {
        EXPECT_EQ(error.what(), message);
        EXPECT_STREQ(error.domain(), "com.kestrale.Quessel.DNGWriter");
        EXPECT_EQ(error.code(), 1);
    }
}

}  // namespace

TEST(DNGWriter, ArgumentsThatDescribeNoBufferFailAndTouchNoFile)
{
    // 1280 samples, more than the 4 by 4 rows could need even at five samples per pixel (80).
    const std::vector<std::uint16_t> pixels(16 * 16 * 5, 1000);
    struct Row {
        const char* name;
        const std::uint16_t* pixels;
        std::int64_t width, height, rowBytes, samplesPerPixel;
    };
    // Each row breaks one rule and keeps the other arguments plausible. A row of 4 pixels needs 24
    // bytes at three samples and 32 at four, so 23 and 31 are just too few. In the last row, a
    // quarter of the largest 64-bit value times 4 samples still fits, but times 2 bytes it does
    // not, so the row size has to be checked without letting the product wrap around.
    const std::vector<Row> rows = {
        {"two samples per pixel", pixels.data(), 4, 4, 4 * 2 * 2, 2},
        {"five samples per pixel", pixels.data(), 4, 4, 4 * 5 * 2, 5},
        {"width 0", pixels.data(), 0, 4, 0, 3},
        {"height 0", pixels.data(), 4, 0, 4 * 3 * 2, 3},
        {"negative width", pixels.data(), -4, 4, 4 * 3 * 2, 3},
        {"no pixels", nullptr, 4, 4, 4 * 3 * 2, 3},
        {"row bytes one short", pixels.data(), 4, 4, 4 * 3 * 2 - 1, 3},
        {"row bytes one short of four samples", pixels.data(), 4, 4, 4 * 4 * 2 - 1, 4},
        {"width whose row size overflows", pixels.data(), std::numeric_limits<std::int64_t>::max() / 4, 1,
         std::numeric_limits<std::int64_t>::max(), 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        expectWriterError(
            [&] {
                DNGWriter::writeLinearDNG(row.pixels, row.width, row.height, row.rowBytes, row.samplesPerPixel, {},
                                          folder / "out.dng");
            },
            "Invalid bitmap parameters for the DNG writer.");
        // Listing the whole folder also catches a leftover under some other name, such as a
        // temporary file.
        EXPECT_TRUE(quessel::test::entries(folder.path()).empty());
    }
}

// One read-back per layout: tiles with partial edges, strips of narrow images, 3 and 4 samples,
// padded rows; and the sample patterns that stress the lossless coding (every difference
// category, differences of exactly 32768, a constant image).
TEST(DNGWriter, ReadsBackThroughLibRawWithExactlyTheValuesWritten)
{
    enum class Content { photographic, noise, extremes, constant };
    struct Row {
        const char* name;
        int width, height, samplesPerPixel, paddingBytes;
        Content content;
    };
    const std::vector<Row> rows = {
        {"tiles with partial edges", 300, 270, 3, 0, Content::photographic},
        {"a short image in one row of tiles", 520, 23, 3, 0, Content::photographic},
        {"four samples, alpha ignored", 260, 40, 4, 0, Content::photographic},
        {"padded rows", 64, 30, 3, 10, Content::photographic},
        {"a narrow image in one strip", 40, 300, 4, 6, Content::photographic},
        {"noise over the whole range", 256, 32, 3, 0, Content::noise},
        {"jumps of half the range and more", 256, 24, 3, 0, Content::extremes},
        {"one value everywhere", 30, 30, 3, 0, Content::constant},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int samples = row.samplesPerPixel;
        // Padding is added in bytes after the last pixel: 64 pixels of 3 samples take 384 bytes,
        // and 10 more make a row of 394. The paddings are even, so every row still starts on a
        // 16-bit boundary.
        const std::int64_t rowBytes = std::int64_t(row.width) * samples * 2 + row.paddingBytes;
        std::vector<std::uint16_t> expected;
        switch (row.content) {
        case Content::photographic:
            // Three channels even when the row has four samples per pixel, because the file is
            // expected to hold only red, green and blue.
            expected = quessel::test::photographicSamples(row.width, row.height, 3, 5);
            break;
        case Content::noise: {
            std::mt19937 random(3);
            expected.resize(std::size_t(row.width) * row.height * 3);
            // The conversion keeps the low 16 bits of each 32-bit random number, so every sample
            // value can occur.
            for (auto& sample : expected)
                sample = std::uint16_t(random());
            break;
        }
        case Content::extremes: {
            const std::uint16_t values[] = {0, 65535, 32768, 0, 32767, 65535, 1};
            expected.resize(std::size_t(row.width) * row.height * 3);
            // Each value lasts five samples: 0 to 4 are 0, 5 to 9 are 65535, 10 to 14 are 32768,
            // and so on, repeating after 35. Pixels are three samples wide, so neighbours in one
            // channel often differ sharply: sample 12 is 32768 and sample 15 is 0, a difference of
            // exactly 32768.
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = values[(i * 7 + i / 5) % std::size(values)];
            break;
        }
        case Content::constant:
            expected.assign(std::size_t(row.width) * row.height * 3, 4242);
            break;
        }
        // The buffer handed over: each pixel's samples, alpha noise, then the row padding.
        std::vector<std::uint8_t> buffer(std::size_t(rowBytes) * row.height, 0xAB);
        // Random alpha, so that any use of the fourth sample would show up as a difference in the
        // decoded colours. The padding keeps its 0xAB bytes for the same reason.
        std::mt19937 alpha(9);
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x) {
                // The address is worked out in bytes because padding need not be a whole number of
                // pixels. With rows of 394 bytes and three samples, pixel 2 of row 1 starts at 394
                // + 2 * 6 = 406.
                auto* pixel = buffer.data() + std::size_t(y) * rowBytes + std::size_t(x) * samples * 2;
                std::memcpy(pixel, &expected[(std::size_t(y) * row.width + x) * 3], 6);
                if (samples == 4) {
                    const auto a = std::uint16_t(alpha());
                    std::memcpy(pixel + 6, &a, 2);
                }
            }
        TemporaryDirectory folder;
        const fs::path output = folder / "out.dng";
        DNGWriter::writeLinearDNG(reinterpret_cast<const std::uint16_t*>(buffer.data()), row.width, row.height, rowBytes,
                                  samples, {}, output);
        const quessel::test::DecodedDNG decoded = quessel::test::decodeWithLibRaw(output);
        EXPECT_EQ(decoded.width, row.width);
        EXPECT_EQ(decoded.height, row.height);
        // Compares the number of samples as well as their values. There is no tolerance: the
        // coding is lossless, so a single changed bit is an error.
        EXPECT_TRUE(decoded.rgb == expected);
    }
}

TEST(DNGWriter, FourSamplesWithAlphaZeroWriteTheSameFileAsTheirFirstThree)
{
    const int width = 33, height = 25;
    const std::vector<std::uint16_t> rgb = quessel::test::photographicSamples(width, height, 3, 8);
    std::vector<std::uint16_t> rgba;
    // Adds a zero alpha to each pixel. If the writer multiplied or divided the colours by alpha,
    // zero would make the two files differ.
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 0});
    TemporaryDirectory folder;
    const DNGExifDictionary exif = {{"make", std::string("Camera")}, {"iso", 400.0}};
    DNGWriter::writeLinearDNG(rgb.data(), width, height, width * 6, 3, exif, folder / "three.dng");
    DNGWriter::writeLinearDNG(rgba.data(), width, height, width * 8, 4, exif, folder / "four.dng");
    // Equality of every byte also requires repeatable output: a time stamp or random identifier
    // that changed between the two calls would break it.
    EXPECT_EQ(readBytes(folder / "three.dng"), readBytes(folder / "four.dng"));
}

TEST(DNGWriter, HoldsTheFixedContentOfEveryFile)
{
    TemporaryDirectory folder;
    std::vector<std::uint16_t> pixels(300 * 270 * 3, 1234);
    const fs::path output = folder / "out.dng";
    DNGWriter::writeLinearDNG(pixels.data(), 300, 270, 300 * 6, 3, {}, output);

    // The text is what Exiv2 prints, so denominators count too: a baseline exposure stored as 0/1
    // would not match 0/100, though the number is the same. A deliberate change of precision in
    // the writer therefore needs a change here.
    const std::map<std::string, std::string> expected = {
        {"Exif.Image.DNGVersion", "1 7 1 0"},
        {"Exif.Image.DNGBackwardVersion", "1 1 0 0"},
        {"Exif.Image.PhotometricInterpretation", "34892"},  // LinearRaw
        {"Exif.Image.Compression", "7"},                     // lossless JPEG
        {"Exif.Image.BitsPerSample", "16 16 16"},
        {"Exif.Image.SamplesPerPixel", "3"},
        {"Exif.Image.ImageWidth", "300"},
        {"Exif.Image.ImageLength", "270"},
        {"Exif.Image.WhiteLevel", "65535 65535 65535"},
        {"Exif.Image.BlackLevel", "0/1 0/1 0/1"},
        {"Exif.Image.UniqueCameraModel", "Quessel Linear DNG"},
        {"Exif.Image.DefaultCropOrigin", "0/1 0/1"},
        {"Exif.Image.DefaultCropSize", "300/1 270/1"},
        {"Exif.Image.DefaultScale", "1/1 1/1"},
        {"Exif.Image.BestQualityScale", "1/1"},
        {"Exif.Image.BaselineExposure", "0/100"},
        {"Exif.Image.BaselineNoise", "100/100"},
        {"Exif.Image.BaselineSharpness", "100/100"},
        {"Exif.Image.AsShotNeutral", "1/1 1/1 1/1"},
        {"Exif.Image.ProfileName", "Quessel Linear sRGB"},
        // XYZ (D65) to linear sRGB and linear sRGB to XYZ (D50), to four decimal places.
        {"Exif.Image.ColorMatrix1",
         "32405/10000 -15371/10000 -4985/10000 -9693/10000 18760/10000 416/10000 556/10000 -2040/10000 10572/10000"},
        {"Exif.Image.CalibrationIlluminant1", "21"},  // D65
        {"Exif.Image.ForwardMatrix1",
         "4361/10000 3851/10000 1431/10000 2225/10000 7169/10000 606/10000 139/10000 971/10000 7142/10000"},
        {"Exif.Photo.ExifVersion", "48 50 51 49"},  // "0231"
    };
    // A missing key gives an empty optional, which differs from any expected text, so it is
    // reported under its name and the loop goes on.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(quessel::test::exifValue(output, key), value) << key;

    // The orientation is the default, and nothing is previewed: one image, tiled. (libtiff
    // itself does not know the newer DNG tags and would say so.)
    const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(output.c_str(), "r");
    // The handler is global to the process. It is put back before the assertion below, which
    // leaves the test when the file did not open and would otherwise keep warnings off for later
    // tests.
    TIFFSetWarningHandler(warnings);
    ASSERT_NE(tiff, nullptr);
    std::uint16_t orientation = 0;
    // The defaulted getter gives 1 when the tag is absent, so this accepts a file that stores 1 as
    // well as one that stores nothing.
    EXPECT_TRUE(TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation));
    EXPECT_EQ(orientation, 1);
    // Counts the main chain of image directories. The EXIF directory hangs from a tag and is not
    // part of it, so a second entry would mean another image, such as a preview.
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), 1);
    EXPECT_TRUE(TIFFIsTiled(tiff));
    TIFFClose(tiff);
}

// Each row: the dictionary, the values expected in the file, and keys that must be absent.
struct ExifRow {
    const char* name;
    DNGExifDictionary exif;
    std::map<std::string, std::string> present;
    // Keys that have to be missing altogether; one present with an empty value fails too.
    std::vector<std::string> absent;
};

// The tags that the "every field" row fills, one for each dictionary field. With an empty
// dictionary none of them may appear.
const std::vector<std::string> cameraKeys = {
    "Exif.Image.Make",           "Exif.Image.Model",      "Exif.Photo.LensModel",     "Exif.Image.Artist",
    "Exif.Image.Copyright",      "Exif.Photo.DateTimeOriginal", "Exif.Photo.ISOSpeedRatings",
    "Exif.Photo.ExposureTime",   "Exif.Photo.FNumber",    "Exif.Photo.FocalLength",
};

// Writes one small file per row and looks up each key in it. Only the listed keys are checked, so
// a tag that a row does not mention may be there without failing it.
void checkExifRows(const std::vector<ExifRow>& rows)
{
    for (const ExifRow& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        const fs::path output = writeSmall(folder.path(), row.exif);
        for (const auto& [key, value] : row.present)
            EXPECT_EQ(quessel::test::exifValue(output, key), value) << key;
        for (const std::string& key : row.absent)
            EXPECT_EQ(quessel::test::exifValue(output, key), std::nullopt) << key;
    }
}

// Unusable values are dropped one by one while the file is still written: empty strings, values of
// the wrong type, numbers that are zero, negative or not finite, and dates that do not parse. A
// date with spaces is stored with colons, but one with dashes, with fractions of a second or on
// February 30th is left out. Numbers too large for their field are not dropped; they make the
// write fail, as a later test checks.
TEST(DNGWriter, WritesTheCameraFieldsOfTheExifDictionary)
{
    // Exposure times lose denominator as they grow: 1/125 s times 2^30 is 8589934.592, stored as
    // 8589935; 2.5 s is 81920/32768; 40000.4 s becomes 40000/1. F-number and focal length are in
    // hundredths. ISO drops its fraction, so 99.9 gives 99. Its usual tag has 16 bits: 102400 is
    // stored there as 65535, with the full number in ISOSpeed, a tag that ISO 200 must not
    // produce. 4294967295 is the largest value 32 bits can hold.
    checkExifRows({
        {"an empty dictionary: only the EXIF version", {}, {{"Exif.Photo.ExifVersion", "48 50 51 49"}}, cameraKeys},
        {"every field",
         {{"make", std::string("Nikon")},
          {"model", std::string("Z 7")},
          {"lensModel", std::string("NIKKOR Z 50mm f/1.8 S")},
          {"artist", std::string("A. Photographer")},
          {"copyright", std::string("(c) 2024")},
          {"dateTimeOriginal", std::string("2024:05:17 10:32:00")},
          {"iso", 200.0},
          {"exposureTime", 1.0 / 125},
          {"fNumber", 2.8},
          {"focalLength", 50.0}},
         {{"Exif.Image.Make", "Nikon"},
          {"Exif.Image.Model", "Z 7"},
          {"Exif.Photo.LensModel", "NIKKOR Z 50mm f/1.8 S"},
          {"Exif.Image.Artist", "A. Photographer"},
          {"Exif.Image.Copyright", "(c) 2024"},
          {"Exif.Photo.DateTimeOriginal", "2024:05:17 10:32:00"},
          {"Exif.Photo.ISOSpeedRatings", "200"},
          {"Exif.Photo.ExposureTime", "8589935/1073741824"},  // 1/125 s in 2^30ths
          {"Exif.Photo.FNumber", "280/100"},
          {"Exif.Photo.FocalLength", "5000/100"}},
         {"Exif.Photo.ISOSpeed", "Exif.Photo.SensitivityType"}},
        {"a date separated by spaces",
         {{"dateTimeOriginal", std::string("2024 05 17 10 32 00")}},
         {{"Exif.Photo.DateTimeOriginal", "2024:05:17 10:32:00"}},
         {}},
        {"dates that are not in the EXIF form or name no real moment",
         {{"dateTimeOriginal", std::string("2024-05-17T10:32:00")}},
         {},
         {"Exif.Photo.DateTimeOriginal"}},
        {"February 30th", {{"dateTimeOriginal", std::string("2024:02:30 10:32:00")}}, {}, {"Exif.Photo.DateTimeOriginal"}},
        {"a date with seconds fractions",
         {{"dateTimeOriginal", std::string("2024:05:17 10:32:00.5")}},
         {},
         {"Exif.Photo.DateTimeOriginal"}},
        {"empty strings",
         {{"make", std::string()}, {"model", std::string()}, {"artist", std::string()}, {"lensModel", std::string()}},
         {},
         {"Exif.Image.Make", "Exif.Image.Model", "Exif.Image.Artist", "Exif.Photo.LensModel"}},
        {"values of the other kind",
         {{"make", 5.0}, {"iso", std::string("200")}, {"exposureTime", std::string("1/125")}},
         {},
         {"Exif.Image.Make", "Exif.Photo.ISOSpeedRatings", "Exif.Photo.ExposureTime"}},
        {"zero and negative numbers",
         {{"iso", 0.0}, {"exposureTime", 0.0}, {"fNumber", -2.0}, {"focalLength", -50.0}},
         {},
         {"Exif.Photo.ISOSpeedRatings", "Exif.Photo.ExposureTime", "Exif.Photo.FNumber", "Exif.Photo.FocalLength"}},
        {"a negative exposure and ISO", {{"iso", -100.0}, {"exposureTime", -1.0}}, {},
         {"Exif.Photo.ISOSpeedRatings", "Exif.Photo.ExposureTime"}},
        {"numbers that are not finite",
         {{"iso", notANumber}, {"exposureTime", infinity}, {"fNumber", -infinity}, {"focalLength", notANumber}},
         {},
         {"Exif.Photo.ISOSpeedRatings", "Exif.Photo.ExposureTime", "Exif.Photo.FNumber", "Exif.Photo.FocalLength"}},
        {"exposures of seconds and of hours",
         {{"exposureTime", 2.5}},
         {{"Exif.Photo.ExposureTime", "81920/32768"}},
         {}},
        {"an exposure of more than nine hours", {{"exposureTime", 40000.4}}, {{"Exif.Photo.ExposureTime", "40000/1"}}, {}},
        {"a fractional ISO", {{"iso", 99.9}}, {{"Exif.Photo.ISOSpeedRatings", "99"}}, {}},
        {"an ISO above 16 bits",
         {{"iso", 102400.0}},
         {{"Exif.Photo.ISOSpeedRatings", "65535"}, {"Exif.Photo.SensitivityType", "3"}, {"Exif.Photo.ISOSpeed", "102400"}},
         {}},
        {"the largest ISO", {{"iso", 4294967295.0}}, {{"Exif.Photo.ISOSpeed", "4294967295"}}, {}},
    });
}

TEST(DNGWriter, WritesAGpsPositionOnlyWithBothCoordinates)
{
    // GPSTag is the pointer to the GPS directory, so its absence shows that not even an empty
    // directory was written.
    const std::vector<std::string> gpsKeys = {"Exif.GPSInfo.GPSVersionID",    "Exif.GPSInfo.GPSLatitudeRef",
                                              "Exif.GPSInfo.GPSLatitude",     "Exif.GPSInfo.GPSLongitudeRef",
                                              "Exif.GPSInfo.GPSLongitude",    "Exif.GPSInfo.GPSAltitudeRef",
                                              "Exif.GPSInfo.GPSAltitude",     "Exif.Image.GPSTag"};
    // The sign moves to the reference tag and the size is split into degrees, minutes and
    // hundredths of a second. For -33.8568 that is S, 33 degrees; 0.8568 * 60 = 51.408 gives 51
    // minutes; 0.408 * 60 = 24.48 gives 2448/100. Zero counts as east. A missing or unusable
    // coordinate drops the whole position, altitude included, but an altitude that is not finite
    // drops only itself.
    checkExifRows({
        {"south, on the meridian",
         {{"gpsLatitude", -33.8568}, {"gpsLongitude", 0.0}},
         {{"Exif.GPSInfo.GPSVersionID", "2 2 0 0"},
          {"Exif.GPSInfo.GPSLatitudeRef", "S"},
          {"Exif.GPSInfo.GPSLatitude", "33/1 51/1 2448/100"},
          {"Exif.GPSInfo.GPSLongitudeRef", "E"},
          {"Exif.GPSInfo.GPSLongitude", "0/1 0/1 0/100"}},
         {"Exif.GPSInfo.GPSAltitudeRef", "Exif.GPSInfo.GPSAltitude"}},
        {"north-west, below sea level",
         {{"gpsLatitude", 48.8584}, {"gpsLongitude", -151.2093}, {"gpsAltitude", -12.5}},
         {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
          {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 3024/100"},
          {"Exif.GPSInfo.GPSLongitudeRef", "W"},
          {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 3348/100"},
          {"Exif.GPSInfo.GPSAltitudeRef", "1"},
          {"Exif.GPSInfo.GPSAltitude", "1250/100"}},
         {}},
        {"above sea level",
         {{"gpsLatitude", 1.0}, {"gpsLongitude", 2.0}, {"gpsAltitude", 100.0}},
         {{"Exif.GPSInfo.GPSAltitudeRef", "0"}, {"Exif.GPSInfo.GPSAltitude", "10000/100"}},
         {}},
        {"a latitude alone", {{"gpsLatitude", 10.0}}, {}, gpsKeys},
        {"an altitude alone", {{"gpsAltitude", 10.0}}, {}, gpsKeys},
        {"a longitude that is no number", {{"gpsLatitude", 10.0}, {"gpsLongitude", std::string("east")}}, {}, gpsKeys},
        {"a latitude that is not finite", {{"gpsLatitude", notANumber}, {"gpsLongitude", 2.0}}, {}, gpsKeys},
        {"a longitude that is not finite", {{"gpsLatitude", 1.0}, {"gpsLongitude", infinity}}, {}, gpsKeys},
        {"an altitude that is not finite",
         {{"gpsLatitude", 1.0}, {"gpsLongitude", 2.0}, {"gpsAltitude", -infinity}},
         {{"Exif.GPSInfo.GPSLatitude", "1/1 0/1 0/100"}},
         {"Exif.GPSInfo.GPSAltitudeRef", "Exif.GPSInfo.GPSAltitude"}},
    });
}

TEST(DNGWriter, NumbersTooLargeForTheirFieldsFailWithTheOverflowError)
{
    // Values just past an unsigned 32-bit field. ISO and exposure time use 4294967296, one more
    // than fits. F-number and altitude are stored in hundredths, so 42949673 becomes 4294967300,
    // which is also too large. Negative values count by size: the sign of a longitude or altitude
    // is stored apart and does not keep it from overflowing.
    const std::vector<std::pair<const char*, DNGExifDictionary>> rows = {
        {"ISO", {{"iso", 4294967296.0}}},
        {"exposure time", {{"exposureTime", 4294967296.0}}},
        {"f-number", {{"fNumber", 42949673.0}}},
        {"focal length", {{"focalLength", 1e300}}},
        {"latitude", {{"gpsLatitude", 5e9}, {"gpsLongitude", 0.0}}},
        {"longitude", {{"gpsLatitude", 0.0}, {"gpsLongitude", -5e9}}},
        {"altitude", {{"gpsLatitude", 0.0}, {"gpsLongitude", 0.0}, {"gpsAltitude", -42949673.0}}},
    };
    for (const auto& [name, exif] : rows) {
        SCOPED_TRACE(name);
        TemporaryDirectory folder;
        const auto& fields = exif;  // clang 14 cannot capture a structured binding
        expectWriterError([&] { writeSmall(folder.path(), fields); }, "The DNG writer failed (SDK error 100000).");
        EXPECT_TRUE(quessel::test::entries(folder.path()).empty());
    }
}

TEST(DNGWriter, AnOutputThatCannotBeOpenedFailsWithItsOwnCode)
{
    TemporaryDirectory folder;
    // The folder "missing" is never created, so the output has no place to go. The check below
    // also shows that the writer does not create the folder itself.
    expectWriterError([&] { writeSmall(folder / "missing", {}); }, "The DNG writer failed (SDK error 100008).");
    EXPECT_TRUE(quessel::test::entries(folder.path()).empty());
}

TEST(DNGWriter, AFailureAfterTheOutputWasOpenedLeavesNoFile)
{
    TemporaryDirectory folder;
    quessel::DNGPixelSource pixels;
    pixels.width = 600;
    pixels.height = 600;
    // Fills one region at a time. The rows written are relative to the region, not to the image,
    // and stride counts samples, not bytes, because it is added to a 16-bit pointer.
    pixels.read = [](const quessel::DNGPixelRegion& region, std::uint16_t* rgb, std::ptrdiff_t stride) {
        // Regions that start above row 256 succeed and later ones throw, so the failure comes
        // partway through the 600 rows. This depends on the writer asking for the image in pieces;
        // a single region starting at row 0 would never throw.
        if (region.y >= 256)
            throw std::runtime_error("the pixels ran out");
        for (std::int64_t y = 0; y < region.height; ++y)
            std::fill_n(rgb + y * stride, region.width * 3, std::uint16_t(500));
    };
    // The callback throws a plain runtime_error, yet the caller must receive a DNGWriter::Error.
    // Its general message replaces "the pixels ran out".
    expectWriterError([&] { DNGWriter::writeLinearDNG(pixels, {}, folder / "out.dng"); },
                      "The DNG writer failed with an unknown error.");
    EXPECT_TRUE(quessel::test::entries(folder.path()).empty());
}
