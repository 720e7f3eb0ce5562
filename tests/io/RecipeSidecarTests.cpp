/*
 * Checks the JSON sidecar that records how an exported image was made. The first tests build a
 * sidecar directly and compare its text, version, name and timestamp with fixed values. The others
 * run whole exports into a temporary folder and then look at the folder's entries, the sidecar's
 * text and the log. Throughout, the image comes first: it is installed before its sidecar, and a
 * sidecar that cannot be written is logged while the export still returns its path.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/io/RecipeSidecar.h"
#include "Brisane/platform/AtomicFileFaults.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/Json.h"
#include "Brisane/platform/Logging.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using brisane::JsonValue;
using brisane::RecipeSidecar;
using brisane::SidecarRecipe;
using quessel::test::TemporaryDirectory;

namespace {

// A set moment keeps the timestamp the same in each run, which the byte-for-byte comparison with
// the golden files needs.
const auto fixedMoment = std::chrono::system_clock::time_point(std::chrono::seconds(1773480413));  // 2026-03-14T09:26:53Z

// Reads the bytes unchanged, whitespace and line ends included. A file that cannot be opened gives
// an empty string, so a missing sidecar shows up as a failed comparison or a parse error in the
// caller.
std::string sidecarText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Lists folders and links as well as files, without descending. Comparing the whole set also
// catches temporary files left behind, and a set does not depend on the order in which the
// directory is read.
std::set<std::string> sidecarFolderEntries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The recipe for the full golden file. Changing a value here means changing that fixture too.
SidecarRecipe fullRecipe()
{
    SidecarRecipe recipe;
    recipe.encodeRecipe = [] {
        JsonValue crop = JsonValue::object();
        // 0.05 and 0.1 have no exact binary form, so the golden file also fixes how the encoder
        // prints such numbers.
        crop.set("x", 0.05);
        crop.set("y", 0.1);
        crop.set("width", 0.9);
        crop.set("height", 0.8);
        JsonValue object = JsonValue::object();
        object.set("exposure", 0.25);
        object.set("cropRect", crop);
        // The capital letter, the slash and the unsorted keys, with mask10 set before mask2, make
        // the golden file pin down key order and escaping.
        object.set("Notes", "a/b");
        object.set("toneCurve", JsonValue(JsonValue::Array{0, 1}));
        object.set("mask10", true);
        object.set("mask2", false);
        return object;
    };
    recipe.conversionStage = brisane::ConversionStage::logDensity;
    recipe.resolvedInputSource = brisane::QSInputSource::cameraRaw;
    recipe.analysisVersion = "analysis-v7";
    JsonValue detection = JsonValue::object();
    detection.set("detectorVersion", "film-type-v3");
    detection.set("classification", "colorNegative");
    detection.set("confidence", 0.75);
    recipe.filmTypeDetection = detection;
    recipe.conversionProfile = brisane::QSConversionProfile::warmLab;
    recipe.conversionProfileVersion = "warmLab-2";
    return recipe;
}

// Sets only the recipe encoder and leaves the other members at their defaults. The version 3 is
// read back from a written sidecar in a later test.
SidecarRecipe minimalRecipe()
{
    SidecarRecipe recipe;
    recipe.encodeRecipe = [] {
        JsonValue object = JsonValue::object();
        object.set("version", 3);
        return object;
    };
    return recipe;
}

// Collects what is logged under the application's "export" category while it lives.
class ExportLog {
public:
    // The logger is shared with the code under test, so an added sink receives what the exporter
    // logs from here on. Create the object after any export whose messages should not count.
    ExportLog() : logger_(brisane::logger(brisane::applicationLogSubsystem, "export"))
    {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        logger_->sinks().push_back(sink_);
    }
    // Removes the last sink, which is this object's own only while nobody else has added one
    // since. It must go before the members are destroyed, or the logger would keep a sink that
    // writes to a dead stream.
    ~ExportLog() { logger_->sinks().pop_back(); }
    std::string text() const { return stream_.str(); }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::ostringstream stream_;
    // Holds a reference to stream_, so it is declared after it and destroyed before it.
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

brisane::Image smallPositive()
{
    // cv::Mat takes rows first: the image is 8 wide and 6 high. The pixel values do not matter to
    // these tests.
    return brisane::makeImage(cv::Mat(6, 8, CV_8UC3, cv::Scalar(10, 20, 30)), brisane::ColorSpace::sRGB());
}

}  // namespace

TEST(RecipeSidecar, MatchesGoldenFilesByteForByte)
{
    struct Row {
        const char* fixture;
        SidecarRecipe recipe;
        fs::path source;
        fs::path exported;
    };
    // Carries values that this stage must leave out, so the minimal golden file shows that they
    // are dropped rather than merely absent.
    SidecarRecipe identityStage = minimalRecipe();
    identityStage.conversionStage = brisane::ConversionStage::identity;
    identityStage.filmTypeDetection = JsonValue::object();  // held, but not written with this stage
    identityStage.conversionProfile = brisane::QSConversionProfile::neutral;  // never written
    std::vector<Row> rows = {
        {"export/recipe_sidecar_full.json", fullRecipe(), "/Volumes/Scans/roll 12/scan.tif",
         "/Volumes/Out/scan_positive.jpg"},
        {"export/recipe_sidecar_minimal.json", identityStage, "/scans/roll.12.tif", "/out/roll.12_positive 2.tif"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        RecipeSidecar sidecar = RecipeSidecar::make(row.recipe, row.source, row.exported, "sRGB IEC61966-2.1", fixedMoment);
        // Any change in spacing, key order or number format fails here, even when the JSON means
        // the same.
        EXPECT_EQ(sidecar.encode(), sidecarText(quessel::test::fixturePath(row.fixture)));
    }
}

TEST(RecipeSidecar, SidecarVersionIsANumber)
{
    RecipeSidecar sidecar = RecipeSidecar::make(minimalRecipe(), "/a/s.tif", "/a/s_positive.jpg", "x", fixedMoment);
    JsonValue document = brisane::parseJson(sidecar.encode());
    // find gives a null pointer for a missing key, so the test stops before dereferencing it.
    ASSERT_NE(document.find("sidecarVersion"), nullptr);
    EXPECT_EQ(*document.find("sidecarVersion"), JsonValue(2));
}

TEST(RecipeSidecar, NamesReplaceOnlyTheLastExtension)
{
    struct Row {
        const char* exported;
        const char* sidecar;
    };
    // Only the text from the last dot goes: roll.12_positive.jpg keeps its "roll.12_positive". It
    // follows that scan_positive.jpg and scan_positive.tif share one sidecar name, which the tests
    // on replaced sidecars build on.
    for (const Row& row : std::vector<Row>{{"/o/scan_positive.jpg", "/o/scan_positive.quessel.json"},
                                           {"/o/scan_positive 2.tif", "/o/scan_positive 2.quessel.json"},
                                           {"/o/roll.12_positive.jpg", "/o/roll.12_positive.quessel.json"},
                                           {"/o/scan", "/o/scan.quessel.json"}})
        EXPECT_EQ(brisane::recipeSidecarPath(row.exported), fs::path(row.sidecar)) << row.exported;
}

TEST(RecipeSidecar, TimestampIsUtcToTheSecond)
{
    // The fraction is cut off, not rounded: 53.999 seconds stay 53.
    EXPECT_EQ(brisane::iso8601Timestamp(fixedMoment + std::chrono::milliseconds(999)), "2026-03-14T09:26:53Z");
    EXPECT_EQ(brisane::iso8601Timestamp(std::chrono::system_clock::time_point()), "1970-01-01T00:00:00Z");
}

TEST(RecipeSidecar, EveryExportGetsItsOwnSidecarAfterTheImageIsInstalled)
{
    TemporaryDirectory folder;
    fs::path source = folder / "scan.tif";
    // The pixels come from smallPositive(), so the source can hold any text; it supplies the name
    // and the path to record.
    std::ofstream(source) << "not an image";
    brisane::PositiveExportOptions options;
    options.recipe = minimalRecipe();
    // Just before each install, only the earlier exports have their sidecars.
    std::vector<std::size_t> sidecarsBeforeInstall;
    options.beforeInstall = [&](const brisane::FileContentProof&) {
        std::size_t count = 0;
        for (const auto& name : sidecarFolderEntries(folder.path()))
            count += name.ends_with(".quessel.json") ? 1 : 0;
        sidecarsBeforeInstall.push_back(count);
    };
    // All three exports ask for the same name, so the second and third have to move on to " 2" and
    // " 3".
    for (int i = 0; i < 3; ++i)
        brisane::PositiveExportService::writeJPEG(smallPositive(), source, folder.path(), 0.92, options);
    // A sidecar written before its image was installed would give 1, 2, 3 instead.
    EXPECT_EQ(sidecarsBeforeInstall, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(sidecarFolderEntries(folder.path()),
              (std::set<std::string>{"scan.tif", "scan_positive.jpg", "scan_positive.quessel.json", "scan_positive 2.jpg",
                                     "scan_positive 2.quessel.json", "scan_positive 3.jpg",
                                     "scan_positive 3.quessel.json"}));
    // The second sidecar must name its own image, not the first one that took the plain name.
    JsonValue second = brisane::parseJson(sidecarText(folder / "scan_positive 2.quessel.json"));
    EXPECT_EQ(second.find("exportFileName")->stringValue(), "scan_positive 2.jpg");
    EXPECT_EQ(second.find("sourcePath")->stringValue(), source.string());
    EXPECT_EQ(second.find("outputColorProfile")->stringValue(), "sRGB IEC61966-2.1");
    EXPECT_EQ(second.find("recipe")->find("version")->integerValue(), 3);
}

TEST(RecipeSidecar, ExportWithoutRecipeWritesNoSidecar)
{
    TemporaryDirectory folder;
    // scan.tif is never created, so the exported image is the folder's only entry.
    brisane::PositiveExportService::writeTIFF16(smallPositive(), folder / "scan.tif", folder.path());
    EXPECT_EQ(sidecarFolderEntries(folder.path()), (std::set<std::string>{"scan_positive.tif"}));
}

TEST(RecipeSidecar, ReplacingTheSidecarOfAnotherFileIsLogged)
{
    TemporaryDirectory folder;
    fs::path source = folder / "scan.tif";
    brisane::PositiveExportOptions options;
    options.recipe = minimalRecipe();
    // Leaves scan_positive.jpg and its sidecar, the one that the TIFF export below replaces.
    brisane::PositiveExportService::writeJPEG(smallPositive(), source, folder.path(), 1.0, options);
    ExportLog log;
    // Into a folder the TIFF would take a name whose sidecar is free; a file the user chose
    // has the sidecar name it has.
    options.destination = folder / "scan_positive.tif";
    // The chosen TIFF does not exist yet; only its sidecar name is taken.
    options.destinationExistedWhenChosen = false;
    brisane::PositiveExportService::writeTIFF16(smallPositive(), source, folder.path(), options);
    JsonValue sidecar = brisane::parseJson(sidecarText(folder / "scan_positive.quessel.json"));
    EXPECT_EQ(sidecar.find("exportFileName")->stringValue(), "scan_positive.tif");
    EXPECT_NE(log.text().find("described scan_positive.jpg"), std::string::npos) << log.text();
}

// A failed sidecar never reaches the export's caller, is logged, and leaves no older sidecar
// beside the new image that would describe another recipe.
TEST(RecipeSidecar, FailedSidecarIsLoggedAndLeavesNoStaleSidecar)
{
    struct Row {
        const char* name;
        std::function<JsonValue()> encodeRecipe;
    };
    std::vector<Row> rows = {
        {"recipe encoder throws", []() -> JsonValue { throw brisane::JsonError("The recipe cannot be encoded."); }},
        {"number that is not finite", [] {
             JsonValue object = JsonValue::object();
             // JSON has no way to write NaN, so here the recipe is built without trouble and the
             // encoding of its text fails.
             object.set("exposure", std::nan(""));
             return object;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        fs::path chosen = folder / "Chosen.jpg";
        std::ofstream(chosen) << "old image";
        // Describes the very file about to be replaced. If it stayed, it would pair the new image
        // with the old recipe.
        std::ofstream(folder / "Chosen.quessel.json") << "{\"exportFileName\" : \"Chosen.jpg\", \"recipe\" : \"old\"}";
        brisane::PositiveExportOptions options;
        options.destination = chosen;
        options.destinationExistedWhenChosen = true;
        options.recipe = minimalRecipe();
        options.recipe->encodeRecipe = row.encodeRecipe;
        ExportLog log;
        // The path comes back as after a normal export; an exception escaping from the sidecar
        // step would fail the test here.
        EXPECT_EQ(brisane::PositiveExportService::writeJPEG(smallPositive(), folder / "scan.tif", folder.path(), 1.0, options),
                  chosen);
        EXPECT_NE(sidecarText(chosen), "old image");
        // The whole set is compared, so neither the old sidecar nor a half-written new one may
        // remain.
        EXPECT_EQ(sidecarFolderEntries(folder.path()), (std::set<std::string>{"Chosen.jpg"}));
        EXPECT_NE(log.text().find("Could not write sidecar"), std::string::npos) << log.text();
    }
}

TEST(RecipeSidecar, SidecarNameHeldByAFolderFailsQuietlyForTheCaller)
{
    TemporaryDirectory folder;
    // A file cannot take a name held by a directory, so writing the sidecar is bound to fail.
    fs::create_directory(folder / "scan_positive.quessel.json");
    brisane::PositiveExportOptions options;
    options.recipe = minimalRecipe();
    options.destination = folder / "scan_positive.jpg";  // a free name would move past the sidecar's
    options.destinationExistedWhenChosen = false;
    ExportLog log;
    fs::path written = brisane::PositiveExportService::writeJPEG(smallPositive(), folder / "scan.tif", folder.path(), 1.0, options);
    EXPECT_EQ(written, folder / "scan_positive.jpg");
    // The folder is not the exporter's to remove, unlike a stale sidecar file.
    EXPECT_TRUE(fs::is_directory(folder / "scan_positive.quessel.json"));
    EXPECT_NE(log.text().find("Could not write sidecar"), std::string::npos);
}

// A sidecar name held by a link to a pipe is replaced without the pipe being read (reading it
// would wait for a writer forever).
TEST(RecipeSidecar, LinkToAPipeIsReplacedWithoutBeingRead)
{
    TemporaryDirectory folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink(folder / "pipe", folder / "scan_positive.quessel.json");
    brisane::PositiveExportOptions options;
    options.recipe = minimalRecipe();
    options.destination = folder / "scan_positive.jpg";  // a free name would move past the sidecar's
    options.destinationExistedWhenChosen = false;
    brisane::PositiveExportService::writeJPEG(smallPositive(), folder / "scan.tif", folder.path(), 1.0, options);
    // Has to stop the test on failure: sidecarText below would follow a remaining link and wait on
    // the pipe.
    ASSERT_FALSE(fs::is_symlink(folder / "scan_positive.quessel.json"));
    JsonValue sidecar = brisane::parseJson(sidecarText(folder / "scan_positive.quessel.json"));
    EXPECT_EQ(sidecar.find("exportFileName")->stringValue(), "scan_positive.jpg");
}

// A sidecar name shared by two exports (scan_positive.jpg and scan_positive.tif): when the new
// export has no sidecar to write (the disk filled up, or it has no recipe), the earlier sidecar
// stays unless it described the very file the new export replaced.
TEST(RecipeSidecar, ASidecarThatCannotBeWrittenKeepsTheSidecarOfAnotherExport)
{
    struct Row {
        const char* name;
        const char* earlierExport;  // the file the earlier sidecar describes
        bool withRecipe;
        // The checks below use only whether a value is present; a surviving sidecar is compared
        // with the bytes saved before the second export.
        std::optional<std::string> sidecarAfter;  // whom the sidecar describes afterwards; nothing: removed
    };
    const std::vector<Row> rows = {
        {"disk full beside another export's sidecar", "scan_positive.tif", true, "scan_positive.tif"},
        {"no recipe beside another export's sidecar", "scan_positive.tif", false, "scan_positive.tif"},
        {"disk full over the replaced file's sidecar", "scan_positive.jpg", true, std::nullopt},
        {"no recipe over the replaced file's sidecar", "scan_positive.jpg", false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory folder;
        const fs::path source = folder / "scan.tif";
        brisane::PositiveExportOptions earlier;
        earlier.recipe = minimalRecipe();
        earlier.destination = folder / row.earlierExport;
        // The format follows the extension, so the earlier image and its sidecar come from a real
        // export of the matching kind.
        brisane::PositiveExportService::write(smallPositive(), source, folder.path(),
                                             fs::path(row.earlierExport).extension() == ".tif"
                                                 ? brisane::PositiveExportService::OutputFormat::tiff16()
                                                 : brisane::PositiveExportService::OutputFormat::jpeg(1.0),
                                             earlier);
        const std::string earlierSidecar = sidecarText(folder / "scan_positive.quessel.json");

        brisane::PositiveExportOptions options;
        // The new export is a JPEG in each row. It therefore replaces the earlier image in the
        // .jpg rows and lands beside it in the .tif rows.
        options.destination = folder / "scan_positive.jpg";
        if (row.withRecipe)
            options.recipe = minimalRecipe();
        ExportLog log;
        // Set up after the earlier export, so that one gets its sidecar. The filter limits the
        // full disk to the sidecar's name; without it the image itself could not be written and
        // the export would fail.
        brisane::atomicfile::InjectedFault diskFull(brisane::atomicfile::FaultPoint::write, ENOSPC, -1,
                                                    [](const fs::path& path) {
                                                        return path.filename() == "scan_positive.quessel.json";
                                                    });
        EXPECT_EQ(brisane::PositiveExportService::writeJPEG(smallPositive(), source, folder.path(), 1.0, options),
                  folder / "scan_positive.jpg");
        if (row.sidecarAfter) {
            EXPECT_EQ(sidecarText(folder / "scan_positive.quessel.json"), earlierSidecar);
        } else {
            EXPECT_FALSE(fs::exists(folder / "scan_positive.quessel.json"));
        }
        // Without a recipe there is no sidecar to write, so no failure message is expected.
        if (row.withRecipe) {
            EXPECT_NE(log.text().find("Could not write sidecar"), std::string::npos) << log.text();
        }
    }
}
