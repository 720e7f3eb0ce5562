// The write step of an export: the writer and extension chosen by format and run, the
// arguments each path hands over, the batch's recovery from a name taken while writing (a file
// created through the real writer's install path), and the save panel's file replaced only
// while it is what the user chose.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/io/RecipeSidecar.h"
#include "Brisane/platform/ImageMat.h"
#include "app/dng/DNGExportService.h"
#include "app/workspace/export/ExportFileWrite.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/TestPaths.h"
#include "tests/app/workspace/export/TaskOutcome.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Format = CustomExportOptions::Format;
using Writer = test::FakeExporter::Writer;
using InstallationError = brisane::AtomicExportFileWriter::InstallationError;

// Makes the parent folders first, so a test can write into a folder it has not created yet. An
// existing file is emptied and rewritten. The stream is a temporary, closed at the end of its
// statement, so the bytes are in the file before the caller's next step looks at it.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the bytes unaltered, with no newline translation. A file that is missing or cannot be
// opened reads as an empty string, so a comparison with non-empty text also proves that the file
// is there.
std::string readText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An image 8 pixels wide and 6 high (OpenCV takes rows first) with real pixels and a colour space,
// because some tests pass it on to the library's writers, which encode it into a file.
brisane::Image smallPositive()
{
    cv::Mat pixels(6, 8, CV_8UC3, cv::Scalar(40, 120, 200));
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
}

// The library's writers, with a file created at the destination just before the install for
// as many writes as `races` says: what another program saving there at that moment does.
class FileAppearsBeforeInstall final : public ExporterPort {
public:
    explicit FileAppearsBeforeInstall(int races)
        : races_(races)
    {
    }

    // Passes the call on with a copy of the options, as the caller's are const. The copy's
    // beforeInstall is overwritten, so a hook set by the caller would be lost; the export sets
    // none, which the test of the handed-over arguments checks.
    fs::path writePositive(const brisane::Image& image, const fs::path& sourceURL, const fs::path& folder,
                           brisane::PositiveExportService::OutputFormat format,
                           const brisane::PositiveExportOptions& options) override
    {
        brisane::PositiveExportOptions racing = options;
        racing.beforeInstall = [this, destination = options.destination](const brisane::FileContentProof&) {
            createIfRacing(destination);
        };
        return library_->writePositive(image, sourceURL, folder, format, racing);
    }

    // The same race for DNG, through the hook its options offer. The path handed to that hook is
    // ignored, because the other program's file has to land on the destination itself.
    fs::path writeDNG(const brisane::Image& image, const fs::path& sourceURL, const fs::path& folder,
                      const DNGExportOptions& options) override
    {
        DNGExportOptions racing = options;
        racing.afterWriteForTesting = [this, destination = options.destination](const fs::path&) {
            createIfRacing(destination);
        };
        return library_->writeDNG(image, sourceURL, folder, racing);
    }

    void checkDestinationFolder(const fs::path& folder) override { library_->checkDestinationFolder(folder); }

private:
    // Called once for each write that reaches its hook, so each retry of the export uses up one
    // race.
    void createIfRacing(const std::optional<fs::path>& destination)
    {
        // The destination is tested first, so a write without one does not use up a race.
        // fetch_sub returns the count before the decrement: with one race the first call sees 1
        // and creates the file, and the next sees 0 and leaves the destination free. Further calls
        // go below zero and change nothing.
        if (destination && races_.fetch_sub(1) > 0)
            writeText(*destination, "another program's file");
    }

    std::atomic<int> races_;
    std::shared_ptr<ExporterPort> library_ = makeLibraryExporter();
};

// Queues one scan that exists on disk and builds the writes that the tests hand to the model. The
// default exporter is the bench's fake, which records its calls; tests that need real files set
// its next exporter to one made from the library's writers.
class ExportFileWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeText(scans / "roll1.tif", "scan");
        bench.makeModel();
        bench.addFrame(scans / "roll1.tif");
        // A recognisable value: it is looked for again in the recipe that reaches the writer.
        recipe.qsAnalysisVersion = "analysis-7";
    }

    WorkspaceModel& model() { return bench.model(); }

    // A write of the batch kind: it carries a folder and a wished file name, and no destination.
    // The model settles the destination itself, which is why a taken name can move on to the next
    // one.
    ExportFileWrite batchWrite(Format format, std::string fileName)
    {
        ExportFileWrite write = baseWrite();
        write.fileName = std::move(fileName);
        write.format = format;
        // Set for each format alike. The table of handed-over arguments still expects a quality of
        // 0 in the recorded TIFF and DNG calls, and 0.8 in the JPEG one.
        write.jpegQuality = 0.8;
        write.fileExtension = exportFileExtension(format, false);
        return write;
    }

    // Holds what the paths have in common. The caller still has to add a file name, a chosen
    // destination or the full-size master flag, together with the extension that goes with it.
    ExportFileWrite baseWrite()
    {
        ExportFileWrite write;
        write.image = smallPositive();
        write.decodeURL = scans / "roll1.tif";
        write.recipe = recipe;
        write.folder = out;
        return write;
    }

    test::ModelTestBench bench;
    // Has to stay above scans and out, since members are initialised in the order of declaration
    // and both paths are built from this one.
    test::TemporaryDirectory home;
    fs::path scans = home / "scans";
    fs::path out = home / "out";
    brisane::NegativeConversionRecipe recipe;
};

// The second argument marks a full-size master and outweighs the format: JPEG gives "jpg" in an
// ordinary run but "tif" for a master. A master may also come without a format.
TEST_F(ExportFileWriteTest, ExtensionFollowsFormatAndRun)
{
    EXPECT_EQ(exportFileExtension(Format::jpeg, false), "jpg");
    EXPECT_EQ(exportFileExtension(Format::tiff16, false), "tif");
    EXPECT_EQ(exportFileExtension(Format::dng, false), "dng");
    EXPECT_EQ(exportFileExtension(Format::jpeg, true), "tif");
    EXPECT_EQ(exportFileExtension(std::nullopt, true), "tif");
}

// The three files laid down first give each path something to meet: the batch has to step past
// taken.jpg, the master leaves the existing roll1_positive.tif to the writer, and the save panel
// keeps chosen.dng together with its identity.
TEST_F(ExportFileWriteTest, EachPathHandsItsWriterTheDestinationItSettled)
{
    fs::create_directories(out);
    writeText(out / "taken.jpg", "earlier export");
    writeText(out / "roll1_positive.tif", "earlier master");
    writeText(out / "chosen.dng", "picked in the save panel");
    // Dereferenced without a check, so chosen.dng has to be on disk before this line.
    const brisane::ExistingFileIdentity chosenIdentity =
        *brisane::AtomicExportFileWriter::existingFileIdentity(out / "chosen.dng");

    struct Case {
        const char* name;
        ExportFileWrite write;
        Writer writer;
        std::optional<fs::path> destination;
        std::optional<bool> existedWhenChosen;
        std::optional<brisane::ExistingFileIdentity> identity;
        double quality;
    };
    // Neither a name nor a format is given. The writer is expected to get no destination, and so
    // no statement about what existed there either.
    ExportFileWrite master = baseWrite();
    master.fullSizeMaster = true;
    master.fileExtension = "tif";
    ExportFileWrite saved = baseWrite();
    saved.destination = ChosenExportDestination{out / "chosen.dng", true, chosenIdentity};
    saved.format = Format::dng;
    saved.fileExtension = "dng";
    const std::vector<Case> cases = {
        {"batch JPEG at the next free name", batchWrite(Format::jpeg, "taken.jpg"), Writer::jpeg,
         out / "taken 2.jpg", false, std::nullopt, 0.8},
        {"batch TIFF", batchWrite(Format::tiff16, "a.tif"), Writer::tiff16, out / "a.tif", false, std::nullopt, 0},
        {"batch DNG", batchWrite(Format::dng, "a.dng"), Writer::dng, out / "a.dng", false, std::nullopt, 0},
        {"open-positives master: the writer names it", master, Writer::tiff16, std::nullopt, std::nullopt,
         std::nullopt, 0},
        {"save panel: what was there when chosen", saved, Writer::dng, out / "chosen.dng", true, chosenIdentity, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fake exporter whose record keeps growing, so the calls are counted
        // from here. Exactly one more is required before the last one is read.
        const std::size_t before = bench.exporter->calls().size();
        const auto outcome = test::runToEnd(bench, model().writeExportFile(c.write));
        ASSERT_FALSE(outcome.error) << outcome.errorMessage();
        ASSERT_EQ(bench.exporter->calls().size(), before + 1);
        const test::FakeExporter::Call call = bench.exporter->calls().back();
        EXPECT_EQ(call.writer, c.writer);
        EXPECT_EQ(call.sourceURL, scans / "roll1.tif");
        EXPECT_EQ(call.destinationFolder, out);
        EXPECT_EQ(call.destination, c.destination);
        EXPECT_EQ(call.destinationExistedWhenChosen, c.existedWhenChosen);
        EXPECT_EQ(call.destinationIdentityWhenChosen, c.identity);
        EXPECT_DOUBLE_EQ(call.jpegQuality, c.quality);
        // The export leaves this hook unset, so the racing exporter above can put its own there
        // without displacing anything.
        EXPECT_FALSE(call.hasBeforeInstall);
        ASSERT_TRUE(call.recipe);
        EXPECT_EQ(call.recipe->analysisVersion, "analysis-7");
    }
}

// A batch write gets four tries. With one race the first name is lost and the second try lands on
// " 2"; with three races the fourth try lands on " 4"; with four races the last try is lost as
// well and the export reports it.
TEST_F(ExportFileWriteTest, ABatchNameTakenWhileWritingMovesOnToTheNextFreeName)
{
    struct Case {
        Format format;
        int races;
        std::optional<std::string> writtenName;  // none: the race is reported
    };
    const std::vector<Case> cases = {
        {Format::jpeg, 1, "roll1_positive 2.jpg"},
        {Format::tiff16, 3, "roll1_positive 4.tif"},
        {Format::dng, 1, "roll1_positive 2.dng"},
        {Format::jpeg, 4, std::nullopt},
        {Format::dng, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string fileName = "roll1_positive." + exportFileExtension(c.format, false);
        SCOPED_TRACE(fileName + " with " + std::to_string(c.races) + " races");
        // Emptied for each case, because the files and sidecars left by the case before would take
        // names and shift the expected number.
        fs::remove_all(out);
        fs::create_directories(out);
        // A new exporter for each case, so that the count of races starts afresh.
        bench.exporter->next = std::make_shared<FileAppearsBeforeInstall>(c.races);

        const auto outcome = test::runToEnd(bench, model().writeExportFile(batchWrite(c.format, fileName)));
        if (c.writtenName) {
            ASSERT_FALSE(outcome.error) << outcome.errorMessage();
            EXPECT_EQ(outcome.value, out / *c.writtenName);
            // Shows that the returned path holds the export's own bytes and not a file the race
            // put there.
            EXPECT_NE(readText(out / *c.writtenName), "another program's file");
            EXPECT_TRUE(fs::exists(brisane::recipeSidecarPath(out / *c.writtenName)));
            continue;
        }
        ASSERT_TRUE(outcome.refusal()) << outcome.errorMessage();
        EXPECT_EQ(outcome.refusal()->kind(), ExportDestinationRefusal::Kind::destinationKeptAppearing);
        EXPECT_EQ(outcome.errorMessage(), "Other files kept appearing at " + fileName
                                              + " while it was being saved, so nothing was replaced. Export it again.");
        // Four tries, each at a new free name; every file there is the other program's.
        for (const char* name : {"", " 2", " 3", " 4"}) {
            const fs::path tried = out / ("roll1_positive" + std::string(name) + "." + exportFileExtension(c.format, false));
            EXPECT_EQ(readText(tried), "another program's file") << tried;
        }
    }
}

// A file-exists error from the writer counts as a lost name and is tried again, four times in all.
// The other errors end the export after one write, with their own text kept.
TEST_F(ExportFileWriteTest, EveryOtherWriterErrorPassesUnchanged)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        Format format;
        std::size_t writes;  // a name race is tried again
        std::string message;
    };
    const std::string exists = std::make_error_code(std::errc::file_exists).message();
    // The expected texts come from building the same exceptions again. Each what() is copied into
    // the string while its temporary exception still exists.
    const std::vector<Case> cases = {
        {"source changed", [] { throw InstallationError::sourceChanged("roll1.tif"); }, Format::jpeg, 1,
         InstallationError::sourceChanged("roll1.tif").what()},
        {"DNG destination changed", [] { throw DNGExportService::DNGExportError::destinationChanged("x.dng"); },
         Format::dng, 1, DNGExportService::DNGExportError::destinationChanged("x.dng").what()},
        {"no space left",
         [] { throw fs::filesystem_error("write", std::make_error_code(std::errc::no_space_on_device)); },
         Format::tiff16, 1, fs::filesystem_error("write", std::make_error_code(std::errc::no_space_on_device)).what()},
        {"file exists at the final move is a race",
         [] { throw fs::filesystem_error("move", std::make_error_code(std::errc::file_exists)); }, Format::dng, 4,
         "Other files kept appearing at a.dng while it was being saved, so nothing was replaced. Export it again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Throws on each call, so a retried write fails again and the race case runs through all
        // its tries. The fake records a call even when it then throws, which the count below
        // relies on.
        bench.exporter->failure = [thrower = c.thrower](const test::FakeExporter::Call&) { thrower(); };
        const std::size_t before = bench.exporter->calls().size();
        const auto outcome = test::runToEnd(
            bench, model().writeExportFile(batchWrite(c.format, "a." + exportFileExtension(c.format, false))));
        EXPECT_EQ(outcome.errorMessage(), c.message);
        EXPECT_EQ(bench.exporter->calls().size() - before, c.writes);
    }
}

// The three parts run on the same path and build on each other: each starts from the file that the
// part before left untouched.
TEST_F(ExportFileWriteTest, TheSavePanelsFileIsReplacedOnlyWhileItIsWhatWasChosen)
{
    bench.exporter->next = makeLibraryExporter();
    fs::create_directories(out);
    const fs::path chosen = out / "print.jpg";

    // Chosen while free; a file appeared before the write: it stays untouched.
    ExportFileWrite appeared = baseWrite();
    appeared.destination = ChosenExportDestination{chosen, false, std::nullopt};
    appeared.format = Format::jpeg;
    appeared.jpegQuality = 0.9;
    appeared.fileExtension = "jpg";
    writeText(chosen, "appeared meanwhile");
    auto outcome = test::runToEnd(bench, model().writeExportFile(appeared));
    EXPECT_EQ(outcome.errorMessage(), InstallationError::destinationChanged("print.jpg").what());
    EXPECT_EQ(readText(chosen), "appeared meanwhile");

    // Chosen to be replaced, then rewritten by another program: it stays untouched.
    ExportFileWrite changed = appeared;
    changed.destination = ChosenExportDestination{chosen, true, brisane::AtomicExportFileWriter::existingFileIdentity(chosen)};
    // Comes after the identity was taken. The file is removed and created anew rather than
    // rewritten in place, so the path holds another file than the one that was chosen.
    fs::remove(chosen);
    writeText(chosen, "rewritten meanwhile");
    outcome = test::runToEnd(bench, model().writeExportFile(changed));
    EXPECT_EQ(outcome.errorMessage(), InstallationError::destinationChanged("print.jpg").what());
    EXPECT_EQ(readText(chosen), "rewritten meanwhile");

    // Unchanged since chosen: replaced, with its sidecar beside it.
    ExportFileWrite unchanged = appeared;
    // The identity is read again here, after the rewrite, so it matches the file now on disk and
    // the replacement is allowed.
    unchanged.destination = ChosenExportDestination{chosen, true, brisane::AtomicExportFileWriter::existingFileIdentity(chosen)};
    outcome = test::runToEnd(bench, model().writeExportFile(unchanged));
    ASSERT_FALSE(outcome.error) << outcome.errorMessage();
    EXPECT_EQ(outcome.value, chosen);
    // The two bytes that open a JPEG stream, so the old text is gone and an encoded image stands
    // in its place.
    EXPECT_EQ(readText(chosen).substr(0, 2), "\xff\xd8");
    EXPECT_TRUE(fs::exists(brisane::recipeSidecarPath(chosen)));
}

// Completes the master case above, where the fake saw just an empty destination: here the
// library's writer derives roll1_positive.tif from the source's name, finds it taken and uses "
// 2".
TEST_F(ExportFileWriteTest, OpenPositivesWritesTheDefaultNameAfterTheTakenOnes)
{
    bench.exporter->next = makeLibraryExporter();
    writeText(out / "roll1_positive.tif", "earlier master");
    ExportFileWrite master = baseWrite();
    master.fullSizeMaster = true;
    master.fileExtension = "tif";
    const auto outcome = test::runToEnd(bench, model().writeExportFile(master));
    ASSERT_FALSE(outcome.error) << outcome.errorMessage();
    EXPECT_EQ(outcome.value, out / "roll1_positive 2.tif");
    EXPECT_EQ(readText(out / "roll1_positive.tif"), "earlier master");
}

// Unlike a name that is merely taken, a name that matches a queued scan does not move on to " 2":
// the export ends before any writer is called. The message gives the scan's own spelling,
// roll1.tif, not the requested ROLL1.tif.
TEST_F(ExportFileWriteTest, ABatchNameOverAQueuedScanIsRefusedAndNotRetried)
{
    // The folder is the scans' own and the template gave a scan's name (through letter case).
    ExportFileWrite write = batchWrite(Format::tiff16, "ROLL1.tif");
    write.folder = scans;
    write.image = smallPositive();
    fs::remove(scans / "roll1.tif");  // free on disk, still queued: the name alone refuses it
    const auto outcome = test::runToEnd(bench, model().writeExportFile(write));
    ASSERT_TRUE(outcome.refusal());
    EXPECT_EQ(outcome.errorMessage(), "This would replace an original scan (roll1.tif). Choose a different name or folder.");
    EXPECT_TRUE(bench.exporter->calls().empty());
}

}  // namespace
}  // namespace quessel
