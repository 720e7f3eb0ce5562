/*
 * Exports synthetic images through PositiveExportService and checks the files it installs, the
 * names it picks and what else is left in the folder. The helpers build a source whose metadata
 * should travel only in part, make 8-bit and 16-bit images, and read results back with Exiv2,
 * OpenCV and libtiff instead of the exporter's own code. The failure tests use the option hooks,
 * one called on the temporary file after encoding and one before the install, to damage, refuse or
 * race an export, and then list the folder. The last test kills a child process in the middle of
 * an export.
 */
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

#include "Brisane/io/ExportMetadata.h"
#include "Brisane/io/JpegExportEncoder.h"
#include "Brisane/io/PositiveExportService.h"
#include "Brisane/io/TiffExportEncoder.h"
#include "Brisane/platform/ImageMat.h"
#include "support/DeathTestFolder.h"
#include "support/TemporaryFileKinds.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using brisane::PositiveExportService;
using Service = brisane::PositiveExportService;
using Writer = brisane::AtomicExportFileWriter;
using quessel::test::TemporaryDirectory;

namespace {

// The iterator skips only "." and "..", so hidden leftovers are listed too and break an exact
// comparison. The set sorts the names, since directory order is unspecified.
std::set<std::string> exportFolderEntries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Binary mode keeps each byte as stored. A file that cannot be opened reads as an empty string,
// not as a failure.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A small camera-like source: a JPEG whose metadata says it is 999 × 777, turned
// (orientation 6), with descriptive tags, EXIF, a maker note and a GPS position.
fs::path makeSourceWithMetadata(const fs::path& folder, const std::string& name)
{
    fs::path source = folder / name;
    // The file really holds 32 × 24 pixels and its tags claim 999 × 777, while the tests export
    // other sizes such as 40 × 30. A size found in an export thus shows which of the three it was
    // taken from.
    cv::Mat pixels(24, 32, CV_8UC3, cv::Scalar(40, 90, 200));
    // The JPEG must exist before Exiv2 opens it; the tags collected below reach it only with
    // writeMetadata().
    cv::imwrite(source.string(), pixels);
    auto image = Exiv2::ImageFactory::open(source.string());
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Quessel Test Camera";
    exif["Exif.Image.Model"] = "Model 7";
    exif["Exif.Image.Software"] = "Scanner 1.0";
    exif["Exif.Image.DateTime"] = "2024:05:06 07:08:09";
    // The casts choose the stored type: 16 bits make an unsigned short, 32 bits an unsigned long.
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(6);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(8, 1);
    exif["Exif.Photo.ISOSpeedRatings"] = static_cast<std::uint16_t>(200);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(999);
    exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(777);
    exif["Exif.Photo.ColorSpace"] = static_cast<std::uint16_t>(1);
    Exiv2::DataValue makerNote(Exiv2::undefined);
    // The length 15 leaves out the literal's NUL. The readable text lets tests search an export's
    // raw bytes for the maker note.
    makerNote.read(reinterpret_cast<const Exiv2::byte*>("SECRETMAKERNOTE"), 15);
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &makerNote);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds as three rationals: 48° 51′ 30″.
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 30/1";
    image->setExifData(exif);
    image->writeMetadata();
    return source;
}

// A 16-bit RGB image with distinct samples everywhere, so any change in a strip shows.
brisane::Image makeImage16(int width, int height)
{
    cv::Mat pixels(height, width, CV_16UC3);
    // The fixed seed gives the same pixels on each run. The upper bound of fill is exclusive, so
    // samples reach 65535.
    cv::RNG random(7);
    random.fill(pixels, cv::RNG::UNIFORM, 0, 65536);
    cv::GaussianBlur(pixels, pixels, cv::Size(5, 5), 0);  // photographic, compressible
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
}

// The first channel rises by 4 per column and the second by 4 per row, so neighbours differ. Up to
// 64 pixels a side nothing wraps (63 × 4 = 252); larger images would repeat the pattern.
brisane::Image makeImage8(int width, int height)
{
    cv::Mat pixels(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 4), static_cast<uchar>(y * 4), 128);
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
}

struct ReadMetadata {
    Exiv2::ExifData exif;
    // Empty when the file carries no ICC profile, which the gray test relies on.
    std::string profileDescription;
};

ReadMetadata readMetadata(const fs::path& file)
{
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    // The EXIF is copied into the result, because `image` and the data it owns are gone once this
    // function returns.
    ReadMetadata result{image->exifData(), {}};
    if (image->iccProfileDefined()) {
        const Exiv2::DataBuf* profile = image->iccProfile();
        std::vector<std::uint8_t> bytes(profile->pData_, profile->pData_ + profile->size_);
        result.profileDescription = brisane::ColorSpace::fromICCProfile(bytes).description();
    }
    return result;
}

// A missing tag gives -1, which none of the tests expects as a value, so an absent tag fails the
// comparison without an exception.
long tagValue(const Exiv2::ExifData& exif, const char* key)
{
    auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? -1 : found->toLong();
}

// findKey needs a complete key, so this walks the tags instead and notices any member of the
// group, not just the ones the source was given.
bool hasGroup(const Exiv2::ExifData& exif, const std::string& group)
{
    for (const auto& datum : exif)
        if (datum.groupName() == group)
            return true;
    return false;
}

// `Error` is named by the caller and `Kind` is deduced. An exception of another type is not caught
// here and so fails the test through GoogleTest. The message is compared whole, so a changed
// wording fails as well.
template <typename Error, typename Kind>
void expectExportThrows(const std::function<void()>& call, Kind kind, const std::string& message)
{
    try {
        call();
        ADD_FAILURE() << "nothing was thrown";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

}  // namespace

// Numbers are counted for each format on its own: after three JPEGs have taken the plain name, 2
// and 3, the TIFF still gets the plain name. The source holds no image at all, which shows that
// unreadable metadata does not stop an export.
TEST(PositiveExportService, ChoosesFreeNamesPerFormat)
{
    TemporaryDirectory folder;
    fs::path source = folder / "scan.tif";
    std::ofstream(source) << "not an image";
    brisane::Image image = makeImage8(8, 6);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.push_back(Service::writeJPEG(image, source, folder.path(), 0.92).filename().string());
    names.push_back(Service::writeTIFF16(image, source, folder.path()).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"scan_positive.jpg", "scan_positive 2.jpg", "scan_positive 3.jpg",
                                               "scan_positive.tif"}));
    EXPECT_EQ(exportFolderEntries(folder.path()), (std::set<std::string>{"scan.tif", "scan_positive.jpg", "scan_positive 2.jpg",
                                                             "scan_positive 3.jpg", "scan_positive.tif"}));
}

// Exports run one at a time on the export queue, so callers on many threads never pick the
// same free name.
TEST(PositiveExportService, ConcurrentCallersGetDistinctNames)
{
    TemporaryDirectory folder;
    brisane::Image image = makeImage8(16, 16);
    // Sized before the threads start, so each of them writes an element of its own and the vector
    // never reallocates under them.
    std::vector<fs::path> written(6);
    std::vector<std::thread> callers;
    // `i` is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and outlives them, since all are joined below.
    for (std::size_t i = 0; i < written.size(); ++i)
        callers.emplace_back([&, i] { written[i] = Service::writeJPEG(image, folder / "scan.tif", folder.path(), 0.92); });
    for (auto& caller : callers)
        caller.join();
    std::set<fs::path> distinct(written.begin(), written.end());
    EXPECT_EQ(distinct.size(), written.size());
    EXPECT_EQ(exportFolderEntries(folder.path()).size(), written.size());
    // Six calls use up the plain name and the numbers 2 to 6, so the last one served must end in
    // 6. Two callers with one name would leave fewer files.
    EXPECT_TRUE(distinct.count(folder / "scan_positive 6.jpg"));
}

TEST(PositiveExportService, OutputNamesKeepAllButTheLastExtension)
{
    struct Row {
        const char* source;
        Service::OutputFormat format;
        std::vector<std::string> existing;
        const char* expected;
    };
    // A sidecar blocks a name as an image does: with only scan_positive.quessel.json present, the
    // JPEG becomes number 2. The lowest free number wins: with the plain name, 2 and 4 taken, the
    // result is 3.
    std::vector<Row> rows = {
        {"roll.01.tif", Service::OutputFormat::jpeg(1), {}, "roll.01_positive.jpg"},
        {"roll.01.tif", Service::OutputFormat::tiff16(), {}, "roll.01_positive.tif"},
        {"IMG_5952.CR2", Service::OutputFormat::tiff16(), {"IMG_5952_positive.tif"}, "IMG_5952_positive 2.tif"},
        {"scan", Service::OutputFormat::jpeg(1), {}, "scan_positive.jpg"},
        {"scan.jpg", Service::OutputFormat::jpeg(1), {"scan_positive.quessel.json"}, "scan_positive 2.jpg"},
        {"scan.jpg", Service::OutputFormat::jpeg(1), {"scan_positive.jpg", "scan_positive 2.jpg", "scan_positive 4.jpg"},
         "scan_positive 3.jpg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        TemporaryDirectory folder;
        for (const auto& name : row.existing)
            std::ofstream(folder / name) << "x";
        // The source's folder does not exist and differs from the output folder, so only the
        // source's file name can shape the result.
        EXPECT_EQ(Service::freeOutputPath(folder / "elsewhere" / row.source, folder.path(), row.format),
                  folder / row.expected);
    }
}

TEST(PositiveExportService, DanglingLinkTakesAName)
{
    TemporaryDirectory folder;
    // The target is missing, so a test that follows links, as fs::exists does, would call the name
    // free. The link itself must count as an entry.
    fs::create_symlink(folder / "gone", folder / "scan_positive.jpg");
    EXPECT_EQ(Service::freeOutputPath(folder / "scan.jpg", folder.path(), Service::OutputFormat::jpeg(1)),
              folder / "scan_positive 2.jpg");
}

TEST(PositiveExportService, JpegCarriesMetadataUprightWithWrittenSizeAndProfile)
{
    TemporaryDirectory folder;
    fs::path source = makeSourceWithMetadata(folder.path(), "scan.jpg");
    fs::path written = Service::writeJPEG(makeImage8(40, 30), source, folder.path(), Service::fullSizeQuality);
    EXPECT_EQ(written, folder / "scan_positive.jpg");

    ReadMetadata metadata = readMetadata(written);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Photo.PixelXDimension"), 40);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Photo.PixelYDimension"), 30);
    // The source says 6 (turned), but the exported pixels are taken as upright already. Copying
    // the 6 would make viewers turn the picture a second time.
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Image.Orientation"), 1);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Photo.ISOSpeedRatings"), 200);
    EXPECT_EQ(metadata.exif["Exif.Image.Make"].toString(), "Quessel Test Camera");
    EXPECT_EQ(metadata.exif["Exif.Image.Software"].toString(), "Scanner 1.0");
    EXPECT_EQ(metadata.exif["Exif.Photo.ExposureTime"].toString(), "1/125");
    EXPECT_FALSE(hasGroup(metadata.exif, "GPSInfo"));
    EXPECT_EQ(metadata.exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")), metadata.exif.end());
    // The tag lookup above sees only what Exiv2 lists; searching the raw bytes also finds a maker
    // note that was left in the file without a tag pointing to it.
    EXPECT_EQ(readBytes(written).find("SECRETMAKERNOTE"), std::string::npos);
    EXPECT_EQ(metadata.profileDescription, "sRGB IEC61966-2.1");
}

// The carried EXIF never claims sRGB for an image in another space.
TEST(PositiveExportService, ExifColorSpaceDescribesTheWrittenImage)
{
    struct Row {
        const char* name;
        brisane::ColorSpace space;
        long expected;
    };
    // In EXIF, 1 means sRGB and 65535 uncalibrated. The source claims 1 in both rows, so the
    // Display P3 row passes only if the value is written anew and not copied.
    std::vector<Row> rows = {{"sRGB", brisane::ColorSpace::sRGB(), 1},
                             {"Display P3", brisane::ColorSpace::displayP3(), 65535}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        fs::path source = makeSourceWithMetadata(folder.path(), "scan.jpg");
        brisane::Image image = makeImage8(8, 8).withColorSpace(row.space);
        // Both formats go into the same folder; their extensions keep the names apart.
        EXPECT_EQ(tagValue(readMetadata(Service::writeJPEG(image, source, folder.path(), 1.0)).exif, "Exif.Photo.ColorSpace"),
                  row.expected);
        EXPECT_EQ(tagValue(readMetadata(Service::writeTIFF16(image, source, folder.path())).exif, "Exif.Photo.ColorSpace"),
                  row.expected);
    }
}

// A HEIF source carries its EXIF like any other (not its GPS position).
TEST(PositiveExportService, HeifSourceCarriesItsExif)
{
    TemporaryDirectory folder;
    fs::path source = quessel::test::fixturePath("heic/exiv2_stonehenge_300x200.heic");
    // The fixture is only read: the export goes to the temporary folder, where its name is free.
    ReadMetadata metadata = readMetadata(Service::writeJPEG(makeImage8(30, 20), source, folder.path(), 1.0));
    EXPECT_EQ(metadata.exif["Exif.Image.Make"].toString(), "NIKON CORPORATION");
    // The width of the exported image, not that of the 300 × 200 source.
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Photo.PixelXDimension"), 30);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Image.Orientation"), 1);
    EXPECT_FALSE(hasGroup(metadata.exif, "GPSInfo"));
}

TEST(PositiveExportService, SourceWithoutMetadataGivesOrientationOnly)
{
    TemporaryDirectory folder;
    fs::path source = folder / "plain.tif";
    std::ofstream(source) << "unreadable as an image";
    fs::path written = Service::writeJPEG(makeImage8(16, 12), source, folder.path(), 0.5);
    ReadMetadata metadata = readMetadata(written);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Image.Orientation"), 1);
    // Without EXIF in the source no Photo group is begun, so the pixel sizes and colour space that
    // other exports carry are absent here too.
    EXPECT_FALSE(hasGroup(metadata.exif, "Photo"));
}

TEST(PositiveExportService, TiffHolds16BitSamplesLosslesslyWithMetadataAndProfile)
{
    TemporaryDirectory folder;
    fs::path source = makeSourceWithMetadata(folder.path(), "scan.jpg");
    brisane::Image image = makeImage16(300, 200);
    fs::path written = Service::writeTIFF16(image, source, folder.path());
    EXPECT_EQ(written, folder / "scan_positive.tif");

    // IMREAD_UNCHANGED keeps the 16 bits; the default mode would reduce the samples to 8 and hide
    // a loss.
    cv::Mat decoded = cv::imread(written.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(decoded.type(), CV_16UC3);
    // OpenCV decodes to BGR while the exported image is RGB, so the channels are swapped before
    // the comparison.
    cv::cvtColor(decoded, decoded, cv::COLOR_BGR2RGB);
    // NORM_INF is the largest single difference, so zero means that every sample is equal.
    EXPECT_EQ(cv::norm(decoded, brisane::imagePixels(image), cv::NORM_INF), 0.0);

    ReadMetadata metadata = readMetadata(written);
    // 5 is LZW, which is lossless.
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Image.Compression"), 5);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Image.BitsPerSample"), 16);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Image.Orientation"), 1);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Photo.PixelXDimension"), 300);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Photo.PixelYDimension"), 200);
    EXPECT_EQ(tagValue(metadata.exif, "Exif.Photo.ISOSpeedRatings"), 200);
    EXPECT_EQ(metadata.exif["Exif.Image.Model"].toString(), "Model 7");
    // libtiff keeps EXIF rationals as floats: the value survives, not necessarily the fraction.
    EXPECT_NEAR(metadata.exif["Exif.Photo.ExposureTime"].toFloat(), 1.0 / 125.0, 1e-7);
    EXPECT_NEAR(metadata.exif["Exif.Photo.FNumber"].toFloat(), 8.0, 1e-6);
    EXPECT_FALSE(hasGroup(metadata.exif, "GPSInfo"));
    EXPECT_EQ(readBytes(written).find("SECRETMAKERNOTE"), std::string::npos);
    EXPECT_EQ(metadata.profileDescription, "sRGB IEC61966-2.1");
}

// Rationals reach the TIFF's EXIF by value, whatever their denominator; libtiff itself writes
// 1/400 as 5368709/2147483648, so a TIFF export of a TIFF export meets such fractions.
TEST(PositiveExportService, TiffExifRationalsKeepTheirValue)
{
    struct Row {
        const char* name;
        Exiv2::URational exposureTime;
        Exiv2::Rational exposureBias;
        double expectedTime;
        double expectedBias;
    };
    // Denominators above 2147483647 fit only in an unsigned 32-bit number; taken as signed,
    // 2147483648 would turn negative and the exposure time with it. The bias is a signed rational,
    // which the -1/3 tests.
    std::vector<Row> rows = {
        {"small fractions", {1, 400}, {-1, 3}, 0.0025, -1.0 / 3.0},
        {"denominator of 2^31", {5368709, 2147483648U}, {0, 1}, 0.0025, 0.0},
        {"denominator near 2^32", {42949673, 4294967295U}, {0, 1}, 0.01, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        fs::path source = folder / "scan.jpg";
        cv::imwrite(source.string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)));
        auto image = Exiv2::ImageFactory::open(source.string());
        Exiv2::ExifData exif;
        exif["Exif.Photo.ExposureTime"] = row.exposureTime;
        exif["Exif.Photo.ExposureBiasValue"] = row.exposureBias;
        image->setExifData(exif);
        image->writeMetadata();

        ReadMetadata metadata = readMetadata(Service::writeTIFF16(makeImage16(8, 8), source, folder.path()));
        auto time = metadata.exif.findKey(Exiv2::ExifKey("Exif.Photo.ExposureTime"));
        auto bias = metadata.exif.findKey(Exiv2::ExifKey("Exif.Photo.ExposureBiasValue"));
        // Fatal checks, because the iterators are dereferenced below and an end iterator must not
        // be.
        ASSERT_NE(time, metadata.exif.end());
        ASSERT_NE(bias, metadata.exif.end());
        EXPECT_NEAR(time->toFloat(), row.expectedTime, 1e-7);
        EXPECT_NEAR(bias->toFloat(), row.expectedBias, 1e-6);
    }
}

// Dates travel only as EXIF dates ("YYYY:MM:DD HH:MM:SS" and its NUL, twenty bytes); an empty,
// one-byte or malformed date in the source is left out of both formats instead of becoming a
// field readers warn about.
TEST(PositiveExportService, CarriesOnlyWellFormedDates)
{
    struct Row {
        const char* name;
        std::string stored;
        // No value means that the tag has to be missing from the export altogether.
        std::optional<std::string> carried;
    };
    // The explicit length 24 covers 19 characters, the NUL and "junk"; built from the bare
    // literal, the string would stop at the NUL. The letters row has the right length and
    // separators, so only a check for digits can reject it.
    const std::vector<Row> rows = {
        {"a well-formed date", "2024:05:06 07:08:09", "2024:05:06 07:08:09"},
        {"a well-formed date with bytes after its NUL", std::string("2024:05:06 07:08:09\0junk", 24),
         "2024:05:06 07:08:09"},
        {"empty", "", std::nullopt},
        {"a single NUL byte", std::string(1, '\0'), std::nullopt},
        {"hyphens", "2024-05-06 07:08:09", std::nullopt},
        {"no time", "2024:05:06", std::nullopt},
        {"a time zone appended", "2024:05:06 07:08:09+02:00", std::nullopt},
        {"letters", "YYYY:MM:DD HH:MM:SS", std::nullopt},
    };
    // All three tags get the same stored text, so each row tests the rule on every one of them.
    const char* dateKeys[] = {"Exif.Image.DateTime", "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        const fs::path source = folder / "scan.jpg";
        cv::imwrite(source.string(), cv::Mat(24, 32, CV_8UC3, cv::Scalar(40, 90, 200)));
        {
            // The enclosing block ends the Exiv2 image before the exports open the same file.
            auto image = Exiv2::ImageFactory::open(source.string());
            Exiv2::ExifData exif;
            exif["Exif.Image.Make"] = "Quessel Test Camera";
            exif["Exif.Photo.ISOSpeedRatings"] = static_cast<std::uint16_t>(200);
            for (const char* key : dateKeys) {
                // The std::string brings its own length into the value, so bytes behind an
                // embedded NUL become part of the stored date.
                Exiv2::AsciiValue date;
                date.read(row.stored);
                exif.add(Exiv2::ExifKey(key), &date);
            }
            image->setExifData(exif);
            image->writeMetadata();
        }
        const fs::path exports[] = {Service::writeJPEG(makeImage8(8, 8), source, folder.path(), 1.0),
                                    Service::writeTIFF16(makeImage16(8, 8), source, folder.path())};
        for (const fs::path& written : exports) {
            SCOPED_TRACE(written.filename().string());
            const Exiv2::ExifData exif = readMetadata(written).exif;
            // Guards against a false pass: if all EXIF were dropped, the rows that expect no date
            // would succeed for the wrong reason.
            EXPECT_EQ(tagValue(exif, "Exif.Photo.ISOSpeedRatings"), 200) << "the rest of the EXIF travels";
            for (const char* key : dateKeys) {
                SCOPED_TRACE(key);
                const auto found = exif.findKey(Exiv2::ExifKey(key));
                if (!row.carried) {
                    EXPECT_EQ(found, exif.end());
                    continue;
                }
                ASSERT_NE(found, exif.end());
                EXPECT_EQ(found->toString(), *row.carried);
                // 19 characters and the NUL. For the row with bytes after its NUL this shows that
                // they were cut off and not merely hidden by toString().
                EXPECT_EQ(found->count(), 20);
            }
        }
    }
}

TEST(PositiveExportService, EmbedsTheImagesOwnProfile)
{
    struct Row {
        const char* name;
        brisane::ColorSpace space;
        std::string description;
    };
    std::vector<Row> rows = {
        {"Display P3", brisane::ColorSpace::displayP3(), "Display P3"},
        {"linear sRGB", brisane::ColorSpace::linearSRGB(), "sRGB Linear"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        // No file exists at the source path s.jpg, so the embedded profile can come only from the
        // image.
        brisane::Image image = makeImage8(8, 8).withColorSpace(row.space);
        fs::path jpeg = Service::writeJPEG(image, folder / "s.jpg", folder.path(), 1.0);
        fs::path tiff = Service::writeTIFF16(image, folder / "s.jpg", folder.path());
        EXPECT_EQ(readMetadata(jpeg).profileDescription, row.description);
        EXPECT_EQ(readMetadata(tiff).profileDescription, row.description);
    }
}

TEST(PositiveExportService, GrayImagesEmbedGrayProfilesOnly)
{
    TemporaryDirectory folder;
    cv::Mat gray(8, 8, CV_16UC1, cv::Scalar(30000));
    brisane::Image tagged = brisane::makeImage(gray, brisane::ColorSpace::named(brisane::NamedColorSpace::grayGamma22));
    // An RGB profile does not describe one-channel samples, so this image is exported without any
    // profile, and its description reads back empty.
    brisane::Image mismatched = brisane::makeImage(gray, brisane::ColorSpace::sRGB());
    EXPECT_EQ(readMetadata(Service::writeTIFF16(tagged, folder / "s.tif", folder.path())).profileDescription,
              "Generic Gray Gamma 2.2");
    EXPECT_EQ(readMetadata(Service::writeJPEG(tagged, folder / "s.tif", folder.path(), 1.0)).profileDescription,
              "Generic Gray Gamma 2.2");
    EXPECT_EQ(readMetadata(Service::writeTIFF16(mismatched, folder / "s.tif", folder.path())).profileDescription, "");
}

TEST(PositiveExportService, ParallelTiffIsByteIdenticalToSequential)
{
    TemporaryDirectory folder;
    fs::path source = makeSourceWithMetadata(folder.path(), "scan.jpg");
    // Several strips, the last one short.
    cv::Mat pixels(333, 700, CV_16UC4);
    // Samples stay below 4096, so the alpha channel never reaches 65535 and the export must keep
    // it: all four channels pass through both schedules.
    cv::RNG(3).fill(pixels, cv::RNG::UNIFORM, 0, 4096);
    brisane::Image image = brisane::makeImage(pixels, brisane::ColorSpace::displayP3(), brisane::AlphaMode::premultiplied);
    brisane::PositiveExportOptions sequential;
    sequential.stripScheduling = brisane::StripScheduling::sequential;
    // Both exports go to one folder, so the second is numbered 2. The name is not part of the
    // content, so the bytes can still be equal.
    fs::path one = Service::writeTIFF16(image, source, folder.path(), sequential);
    fs::path many = Service::writeTIFF16(image, source, folder.path());
    EXPECT_EQ(many.filename(), "scan_positive 2.tif");
    std::string a = readBytes(one);
    std::string b = readBytes(many);
    // Two missing or nearly empty files would also compare equal; the raw samples take 333 × 700 ×
    // 8 = 1,864,800 bytes, so a real export passes this bound.
    EXPECT_GT(a.size(), 100'000u);
    // EXPECT_TRUE with the two sizes, because EXPECT_EQ would print both binary files on a
    // failure.
    EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size();
}

// The samples of a written TIFF as they are stored, with its extra-sample kinds.
struct StoredTiff {
    cv::Mat samples;
    std::vector<std::uint16_t> extraSamples;
};

// A file that cannot be opened gives empty samples, which the caller's comparison of sizes turns
// into a failure.
StoredTiff readStoredTiff(const fs::path& file)
{
    StoredTiff stored;
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    if (!tiff)
        return stored;
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 0, bits = 0, extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted form supplies the TIFF standard's value of 1 when the tag is absent.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    // The array belongs to libtiff and lasts only while the file is open, so it is copied. Without
    // the tag the list stays empty, which stands for no extra samples.
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        stored.extraSamples.assign(extra, extra + extraCount);
    // Rows are laid out with interleaved channels, as TIFFReadScanline delivers them for
    // contiguous data. Any depth other than 8 is read as 16 bits.
    stored.samples.create(static_cast<int>(height), static_cast<int>(width), CV_MAKETYPE(bits == 8 ? CV_8U : CV_16U, samples));
    // Rows are read in rising order, because compressed strips can be decoded only from their
    // start.
    for (std::uint32_t y = 0; y < height; ++y)
        TIFFReadScanline(tiff, stored.samples.ptr(static_cast<int>(y)), y);
    TIFFClose(tiff);
    return stored;
}

// An image's alpha is written only when it says something: an opaque image keeps its colour
// samples exactly and loses only its alpha; any transparency, or a fourth channel that is not
// alpha, keeps every channel.
TEST(PositiveExportService, TiffLeavesOutOnlyAnAlphaThatIsOpaqueEverywhere)
{
    struct Row {
        const char* name;
        int depth;
        int channels;
        brisane::AlphaMode alphaMode;
        double alpha;                         // the last channel's value, in the depth's units
        std::optional<double> oneOtherAlpha;  // another last-channel value, of one pixel near the end
        int expectedSamples;
        std::vector<std::uint16_t> expectedExtraSamples;
    };
    const auto premultiplied = brisane::AlphaMode::premultiplied;
    const auto straight = brisane::AlphaMode::straight;
    const auto none = brisane::AlphaMode::none;
    // One pixel a single step short of full (65534 or 254) is enough to keep the alpha. A float
    // alpha above 1 counts as opaque, since it is clamped when stored, while 0.9999 would be
    // stored as 65528 and so matters. A fourth channel in an image without alpha stays even when
    // it is full everywhere, marked as unspecified.
    std::vector<Row> rows = {
        {"opaque 16-bit RGBA", CV_16U, 4, premultiplied, 65535, {}, 3, {}},
        {"16-bit RGBA with one translucent pixel", CV_16U, 4, premultiplied, 65535, 65534, 4, {EXTRASAMPLE_ASSOCALPHA}},
        {"transparent 16-bit RGBA", CV_16U, 4, premultiplied, 0, {}, 4, {EXTRASAMPLE_ASSOCALPHA}},
        {"opaque straight 8-bit RGBA", CV_8U, 4, straight, 255, {}, 3, {}},
        {"8-bit RGBA with one translucent pixel", CV_8U, 4, straight, 255, 254, 4, {EXTRASAMPLE_UNASSALPHA}},
        {"opaque 16-bit gray and alpha", CV_16U, 2, straight, 65535, {}, 1, {}},
        {"opaque float RGBA", CV_32F, 4, premultiplied, 1.0, 1.5, 3, {}},
        {"float RGBA with one alpha just under full", CV_32F, 4, premultiplied, 1.0, 0.9999, 4, {EXTRASAMPLE_ASSOCALPHA}},
        {"a full fourth channel that is not alpha", CV_16U, 4, none, 65535, {}, 4, {EXTRASAMPLE_UNSPECIFIED}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        // Several strips, so that the translucent pixel near the end sits in a late one.
        const int width = 200, height = 700;
        // The colour planes are made without the alpha, which is added as a plane of its own
        // below, so each row controls it exactly.
        cv::Mat colour(height, width, CV_MAKETYPE(row.depth == CV_8U ? CV_8U : CV_16U, row.channels - 1));
        cv::RNG(11).fill(colour, cv::RNG::UNIFORM, 0, row.depth == CV_8U ? 256 : 65536);
        // Float colours are 16-bit samples divided by 65535, so the conversion back at the end of
        // the test rounds to the same integers.
        if (row.depth == CV_32F)
            colour.convertTo(colour, CV_32F, 1.0 / 65535.0);
        std::vector<cv::Mat> planes;
        cv::split(colour, planes);
        planes.push_back(cv::Mat(height, width, row.depth, cv::Scalar(row.alpha)));
        // Column 197 of row 698: near the end but not the very last sample, so neither a look at
        // the first rows nor one at the final pixel would find it.
        if (row.oneOtherAlpha)
            planes.back()(cv::Rect(width - 3, height - 2, 1, 1)).setTo(cv::Scalar(*row.oneOtherAlpha));
        cv::Mat pixels;
        cv::merge(planes, pixels);
        brisane::Image image = brisane::makeImage(pixels, brisane::ColorSpace::sRGB(), row.alphaMode);

        StoredTiff stored = readStoredTiff(Service::writeTIFF16(image, folder / "scan.jpg", folder.path()));
        // Fatal, because the loop below indexes the stored planes up to this count.
        ASSERT_EQ(stored.samples.channels(), row.expectedSamples);
        EXPECT_EQ(stored.extraSamples, row.expectedExtraSamples);
        ASSERT_EQ(stored.samples.size(), pixels.size());
        cv::Mat expected = pixels;
        // The clamp comes before the scaling: an alpha of 1.5 counts as 1 and becomes 65535.
        if (row.depth == CV_32F) {  // stored as 16 bits, clamped to 0…1
            cv::min(pixels, 1.0, expected);
            expected.convertTo(expected, CV_16U, 65535.0);
        }
        std::vector<cv::Mat> storedPlanes, expectedPlanes;
        cv::split(stored.samples, storedPlanes);
        cv::split(expected, expectedPlanes);
        // Only the channels that should be in the file are compared. When the alpha was left out,
        // `expectedPlanes` has one plane more than is visited.
        for (int c = 0; c < row.expectedSamples; ++c)
            EXPECT_EQ(cv::norm(storedPlanes[static_cast<std::size_t>(c)], expectedPlanes[static_cast<std::size_t>(c)],
                               cv::NORM_INF),
                      0.0)
                << "channel " << c;
    }
}

// The samples per pixel found before the write must be ones the image can give: its channels,
// or all but an alpha. Any other count is refused before a byte is written.
TEST(PositiveExportService, TiffWriterRefusesSamplesTheImageCannotGive)
{
    struct Row {
        const char* name;
        int channels;
        brisane::AlphaMode alphaMode;
        int samplesPerPixel;
    };
    // RGB can give only 3 samples, RGBA with alpha 4 or 3, and four channels without alpha only 4.
    // Each row asks for a count outside these.
    const std::vector<Row> rows = {
        {"RGB without its blue", 3, brisane::AlphaMode::none, 2},
        {"RGB with a fourth sample", 3, brisane::AlphaMode::none, 4},
        {"RGBA without alpha and blue", 4, brisane::AlphaMode::premultiplied, 2},
        {"a fourth channel that is not alpha left out", 4, brisane::AlphaMode::none, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        // Everything is full, alpha included, so leaving the alpha out would lose nothing; the
        // count alone is the reason to refuse.
        cv::Mat pixels(8, 8, CV_16UC(row.channels), cv::Scalar::all(65535));
        brisane::Image image = brisane::makeImage(pixels, brisane::ColorSpace::sRGB(), row.alphaMode);
        // Calls the writer directly, since an export through the service does not let the caller
        // choose the sample count.
        EXPECT_THROW(brisane::writeLzwTiff(image, row.samplesPerPixel, {}, brisane::ExportMetadata{}, folder / "out.tif"),
                     std::runtime_error);
        EXPECT_FALSE(fs::exists(folder / "out.tif"));
    }
}

// A JPEG is coded in bands that are restart intervals of one stream; whatever the schedule
// the bytes are the same, and any decoder reads the whole picture back.
TEST(PositiveExportService, BandedJpegIsOneStreamWhateverTheSchedule)
{
    struct Row {
        const char* name;
        double quality;
        int channels;
        int width;
        int height;
    };
    // The sizes reach the edge cases: heights that end in a short band, an odd width and height
    // whose halved chroma must round up (257 × 531 gives 129 × 266), a single channel, and an
    // image that fits in one band.
    std::vector<Row> rows = {
        {"full chroma, three bands, the last short", 1.0, 3, 301, 700},
        {"halved chroma, odd size", 0.5, 3, 257, 531},
        {"gray", 0.92, 1, 120, 600},
        {"one band", 0.92, 3, 64, 48},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        cv::Mat pixels(row.height, row.width, CV_8UC(row.channels));
        // Halving and adding 60 keeps samples between 60 and 187, away from clipping, and the
        // factor c + 1 makes the channels differ. At x = 10, y = 5, c = 1 the value is (20 + 10) /
        // 2 + 60 = 75.
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x)
                for (int c = 0; c < row.channels; ++c)
                    pixels.ptr<uchar>(y)[x * row.channels + c] = static_cast<uchar>((x * (c + 1) + y * 2) % 256 / 2 + 60);
        brisane::Image image = brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
        brisane::PositiveExportOptions sequential;
        sequential.stripScheduling = brisane::StripScheduling::sequential;
        fs::path one = Service::writeJPEG(image, folder / "s.tif", folder.path(), row.quality, sequential);
        fs::path many = Service::writeJPEG(image, folder / "s.tif", folder.path(), row.quality);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole JPEGs.
        EXPECT_TRUE(readBytes(one) == readBytes(many));

        // The gray file is read as one channel, so that the decoded type matches `pixels` for
        // absdiff.
        cv::Mat decoded = cv::imread(many.string(), row.channels == 1 ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
        ASSERT_EQ(decoded.rows, row.height);
        ASSERT_EQ(decoded.cols, row.width);
        if (row.channels == 3)
            cv::cvtColor(decoded, decoded, cv::COLOR_BGR2RGB);
        cv::Mat difference;
        cv::absdiff(decoded, pixels, difference);
        // JPEG is lossy, so the average difference of the first channel only has to be small:
        // below 2 levels from quality 0.9 up, below 6 at the lower quality.
        EXPECT_LT(cv::mean(difference)[0], row.quality >= 0.9 ? 2.0 : 6.0);
    }
}

TEST(PositiveExportService, DamagedTemporaryFileIsNotInstalled)
{
    struct Row {
        const char* name;
        Service::OutputFormat format;
        std::function<void(const fs::path&)> damage;
    };
    auto truncateHalf = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); };
    auto scribble = [](const fs::path& file) {
        // Opening for both reading and writing keeps the present content, whereas output alone
        // would empty the file. Only 64 bytes, from a third of the way in, are overwritten, so the
        // file size stays the same.
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(fs::file_size(file) / 3));
        out << std::string(64, '\x5a');
    };
    auto wrongSize = [](const fs::path& file) {
        // A valid 5 × 5 JPEG. It serves the JPEG rows as a picture of the wrong size and the TIFF
        // row as a file of the wrong format.
        std::vector<std::uint8_t> jpeg;
        cv::imencode(".jpg", cv::Mat(5, 5, CV_8UC3, cv::Scalar(1, 2, 3)), jpeg);
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(jpeg.data()),
                                                                      static_cast<std::streamsize>(jpeg.size()));
    };
    // A whole, valid JPEG of the exported size, but not the bytes that were encoded.
    auto otherJpegOfTheSameSize = [](const fs::path& file) {
        // cv::Mat takes rows first, so this is 200 wide and 600 high like the exported image.
        // Decoding it and checking its size would find nothing wrong; only a comparison with the
        // encoded bytes does.
        std::vector<std::uint8_t> jpeg;
        cv::imencode(".jpg", cv::Mat(600, 200, CV_8UC3, cv::Scalar(9, 8, 7)), jpeg);
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(jpeg.data()),
                                                                      static_cast<std::streamsize>(jpeg.size()));
    };
    std::vector<Row> rows = {
        {"truncated JPEG", Service::OutputFormat::jpeg(0.92), truncateHalf},
        {"another JPEG of the same size", Service::OutputFormat::jpeg(0.92), otherJpegOfTheSameSize},
        {"JPEG of another size", Service::OutputFormat::jpeg(0.92), wrongSize},
        {"scribbled JPEG data", Service::OutputFormat::jpeg(0.92), scribble},
        {"truncated TIFF", Service::OutputFormat::tiff16(), truncateHalf},
        {"scribbled TIFF strips", Service::OutputFormat::tiff16(), scribble},
        {"JPEG instead of TIFF", Service::OutputFormat::tiff16(), wrongSize},
    };
    for (const Row& row : rows) {
        // Verification must refuse the damage under either schedule, so each row runs with both.
        for (auto scheduling : {brisane::StripScheduling::parallel, brisane::StripScheduling::sequential}) {
            SCOPED_TRACE(std::string(row.name) + (scheduling == brisane::StripScheduling::parallel ? ", parallel" : ", sequential"));
            TemporaryDirectory folder;
            brisane::PositiveExportOptions options;
            // Called on the temporary file once it is encoded but before it is verified, which is
            // why the damage has to surface as verificationFailed.
            options.afterEncodeForTesting = row.damage;
            options.stripScheduling = scheduling;
            expectExportThrows<Service::ExportError>(
                [&] { Service::write(makeImage16(200, 600), folder / "scan.tif", folder.path(), row.format, options); },
                Service::ExportError::Kind::verificationFailed,
                "The exported file could not be verified, so nothing was written.");
            // No source file was created, so the folder must be quite empty: no export and no
            // hidden temporary entry.
            EXPECT_TRUE(exportFolderEntries(folder.path()).empty());
        }
    }
}

// A small image's strips come before the tags' data (the ICC profile's among them): a TIFF cut
// short there still opens, with its strips whole, and must be refused all the same.
TEST(PositiveExportService, TiffCutShortAfterItsStripsIsNotInstalled)
{
    TemporaryDirectory folder;
    brisane::PositiveExportOptions options;
    // A fixed 100 bytes, not half the file: the samples take only 8 × 6 × 6 = 288 bytes before
    // compression, and the cut has to fall behind them.
    options.afterEncodeForTesting = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 100); };
    expectExportThrows<Service::ExportError>(
        [&] { Service::writeTIFF16(makeImage8(8, 6), folder / "scan.tif", folder.path(), options); },
        Service::ExportError::Kind::verificationFailed, "The exported file could not be verified, so nothing was written.");
    EXPECT_TRUE(exportFolderEntries(folder.path()).empty());
}

// Counts the entries of Linux's /proc/self/fd. The iterator's own descriptor is counted as well,
// but in each call alike, so two results can be compared.
std::size_t openDescriptorCount()
{
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Every way an export can fail closes what it opened and removes its temporary directory.
TEST(PositiveExportService, FailedExportsLeaveNoDescriptorOrTemporaryDirectory)
{
    struct Row {
        const char* name;
        Service::OutputFormat format;
        // Sets up the failure in the options just before the export; the folder is passed for the
        // row that plants a file in it.
        std::function<void(brisane::PositiveExportOptions&, const fs::path& folder)> arrange;
    };
    auto truncateHalf = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); };
    // Unrelated to std::exception, so the clean-up must work for whatever a hook throws, not only
    // for the exporter's own errors.
    struct Refused {};
    std::vector<Row> rows = {
        {"damaged JPEG", Service::OutputFormat::jpeg(0.92),
         [&](auto& options, const fs::path&) { options.afterEncodeForTesting = truncateHalf; }},
        {"damaged TIFF", Service::OutputFormat::tiff16(),
         [&](auto& options, const fs::path&) { options.afterEncodeForTesting = truncateHalf; }},
        {"beforeInstall refuses a TIFF", Service::OutputFormat::tiff16(),
         [](auto& options, const fs::path&) {
             options.beforeInstall = [](const brisane::FileContentProof&) { throw Refused{}; };
         }},
        {"beforeInstall refuses a JPEG", Service::OutputFormat::jpeg(1.0),
         [](auto& options, const fs::path&) {
             options.beforeInstall = [](const brisane::FileContentProof&) { throw Refused{}; };
         }},
        {"name taken while encoding", Service::OutputFormat::tiff16(),
         [](auto& options, const fs::path& folder) {
             // The path is captured by copy, because the hook runs after `arrange` has returned.
             // It takes the name that was free when the export began, so the install finds it
             // occupied.
             options.afterEncodeForTesting = [folder](const fs::path&) {
                 std::ofstream(folder / "scan_positive.tif") << "someone else's";
             };
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        fs::path source = makeSourceWithMetadata(folder.path(), "scan.jpg");
        brisane::PositiveExportOptions options;
        row.arrange(options, folder.path());
        // Counted after the source is written and the options are arranged, so the difference
        // covers the export alone.
        const std::size_t before = openDescriptorCount();
        EXPECT_ANY_THROW(Service::write(makeImage16(64, 2000), source, folder.path(), row.format, options));
        EXPECT_EQ(openDescriptorCount(), before);
        // The source and, in the last row, the other file may stay. What must not remain is an
        // entry starting with a dot, as the temporary directories do.
        for (const auto& name : exportFolderEntries(folder.path()))
            EXPECT_NE(name.front(), '.') << name;
    }
}

// An image without pixels fails in the encoder, before there is a file to verify, so the kind is
// writeFailed. The message names the file that would have been written.
TEST(PositiveExportService, UnwritableImageIsWriteFailed)
{
    TemporaryDirectory folder;
    expectExportThrows<Service::ExportError>(
        [&] { Service::writeJPEG(brisane::Image(), folder / "scan.tif", folder.path(), 1.0); },
        Service::ExportError::Kind::writeFailed, "Could not write scan_positive.jpg");
    EXPECT_TRUE(exportFolderEntries(folder.path()).empty());
}

TEST(PositiveExportService, ChangedSourceStopsTheExport)
{
    struct Row {
        const char* name;
        bool touchBeforeCall;
        bool touchInBeforeInstall;
    };
    // The first change is there when the export starts; the second happens inside beforeInstall,
    // so it is caught only if the source's identity is compared again after that hook.
    std::vector<Row> rows = {{"touched before the export", true, false}, {"touched just before the install", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        fs::path source = makeSourceWithMetadata(folder.path(), "scan.jpg");
        brisane::PositiveExportOptions options;
        // Recorded before either touch, as when a scan is opened; the export compares the source
        // with it.
        options.sourceIdentityWhenDecoded = Writer::existingFileIdentity(source);
        auto touch = [&] {
            // The pause lets the modification time move on even where its clock is coarse. The
            // appended byte changes the size as well.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ofstream(source, std::ios::app) << "x";
        };
        if (row.touchBeforeCall)
            touch();
        if (row.touchInBeforeInstall)
            options.beforeInstall = [&](const brisane::FileContentProof&) { touch(); };
        expectExportThrows<Writer::InstallationError>(
            [&] { Service::writeJPEG(makeImage8(8, 8), source, folder.path(), 1.0, options); },
            Writer::InstallationError::Kind::sourceChanged,
            "scan.jpg changed outside Quessel after it was opened. The destination was left untouched; reopen the scan "
            "before exporting.");
        // The source alone remains: no export and no hidden temporary entry.
        EXPECT_EQ(exportFolderEntries(folder.path()), (std::set<std::string>{"scan.jpg"}));
    }
}

TEST(PositiveExportService, ChosenDestinationFollowsTheWritersRules)
{
    TemporaryDirectory folder;
    fs::path chosen = folder / "Chosen.jpg";
    brisane::PositiveExportOptions options;
    options.destination = chosen;
    // Claims a file that is not there, so the destination no longer matches the choice and nothing
    // is written in its place.
    options.destinationExistedWhenChosen = true;
    expectExportThrows<Writer::InstallationError>(
        [&] { Service::writeJPEG(makeImage8(8, 8), folder / "scan.tif", folder.path(), 1.0, options); },
        Writer::InstallationError::Kind::destinationChanged,
        "Chosen.jpg changed after the export destination was chosen. The existing file was left untouched; export again.");
    EXPECT_TRUE(exportFolderEntries(folder.path()).empty());

    std::ofstream(chosen) << "old";
    // Now the file exists and its identity is recorded, so the same options allow it to be
    // replaced. The name is used as chosen, without a number.
    options.destinationIdentityWhenChosen = Writer::existingFileIdentity(chosen);
    std::optional<brisane::FileContentProof> proof;
    // `proof` is filled through the reference during the export, so the checks below can compare
    // it with the file that was installed.
    options.beforeInstall = [&](const brisane::FileContentProof& p) { proof = p; };
    EXPECT_EQ(Service::writeJPEG(makeImage8(8, 8), folder / "scan.tif", folder.path(), 1.0, options), chosen);
    // Fatal, because the next line dereferences the optional; it also shows that the hook was
    // called.
    ASSERT_TRUE(proof);
    EXPECT_EQ(proof->byteCount, fs::file_size(chosen));
    EXPECT_TRUE(brisane::verifyJpeg(chosen, 8, 8));
}

TEST(PositiveExportService, ReplacingAnExportWithoutARecipeRemovesTheOldSidecar)
{
    TemporaryDirectory folder;
    fs::path chosen = folder / "Chosen.jpg";
    std::ofstream(chosen) << "old image";
    // The sidecar shares the stem of Chosen.jpg and names it. The options supply no new recipe, so
    // after the replacement it would describe an image that no longer exists.
    std::ofstream(folder / "Chosen.quessel.json") << "{\"exportFileName\" : \"Chosen.jpg\"}";
    brisane::PositiveExportOptions options;
    options.destination = chosen;
    options.destinationExistedWhenChosen = true;
    options.destinationIdentityWhenChosen = Writer::existingFileIdentity(chosen);
    EXPECT_EQ(Service::writeJPEG(makeImage8(8, 8), folder / "scan.tif", folder.path(), 1.0, options), chosen);
    EXPECT_EQ(exportFolderEntries(folder.path()), std::set<std::string>{"Chosen.jpg"}) << "the old sidecar described the replaced image";
}

// An export killed while it writes leaves nothing: its file had no name yet, or (where the file
// system has no unnamed files) its hidden folder is removed by the next export into the folder.
class KilledExportDeathTest : public quessel::test::EachTemporaryFileKind {};
// Runs the death test once for each kind of temporary file, with kindName labelling the two runs.
INSTANTIATE_TEST_SUITE_P(TemporaryFiles, KilledExportDeathTest,
                         testing::Values(quessel::test::TemporaryFileKind::unnamed,
                                         quessel::test::TemporaryFileKind::hiddenFolder),
                         quessel::test::kindName);

// SIGKILL cannot be caught, so no destructor or clean-up runs in the child. If the hook were never
// reached, _Exit(0) would end the child normally and EXPECT_EXIT would report the missing signal.
[[noreturn]] void exportKilledWhileWriting(const fs::path& folder)
{
    brisane::PositiveExportOptions options;
    options.afterEncodeForTesting = [](const fs::path&) { std::raise(SIGKILL); };
    Service::writeTIFF16(makeImage16(64, 64), folder / "scan.tif", folder, options);
    std::_Exit(0);
}

TEST_P(KilledExportDeathTest, LeavesNothingBehindOnceTheNextExportRuns)
{
    // In the threadsafe style the child runs the test again from its start, so it must arrive at
    // the parent's folder instead of making one of its own; otherwise the checks below would look
    // in the wrong place.
    quessel::test::DeathTestFolder shared("QUESSEL_TEST_KILLED_EXPORT_FOLDER");
    const fs::path& folder = shared.path();
    // The child is started afresh instead of continuing from a bare fork, which would copy only
    // the calling thread while locks held by others stayed locked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exportKilledWhileWriting(folder), testing::KilledBySignal(SIGKILL), "");

    // Counts only entries with the installer's prefix, so the number shows what the killed export
    // left.
    auto hiddenEntries = [&] {
        std::size_t count = 0;
        for (const auto& name : exportFolderEntries(folder))
            count += name.starts_with(".quessel-install-") ? 1 : 0;
        return count;
    };
    const bool unnamed = GetParam() == quessel::test::TemporaryFileKind::unnamed;
    // An unnamed file vanishes with its process, while a hidden folder outlives it; finding
    // exactly one shows that the next export really has something to remove.
    EXPECT_EQ(hiddenEntries(), unnamed ? 0u : 1u) << "left by the killed export";
    EXPECT_FALSE(fs::exists(folder / "scan_positive.tif"));

    // An ordinary export without the hook. Beyond writing its own file it has to clear the
    // leftover folder, and it gets the plain name because the killed export never took it.
    Service::writeTIFF16(makeImage16(64, 64), folder / "scan.tif", folder);
    EXPECT_EQ(exportFolderEntries(folder), std::set<std::string>{"scan_positive.tif"});
}
