// Batches through the real loader, engine and writers: three negatives the test writes (16-bit
// TIFF and JPEG) exported as JPEG, as 16-bit TIFF at a long edge and as DNG, each with its
// settings sidecar and its frame's exported state; formats exported one after another into one
// folder keep a sidecar each; a frame whose file went away fails alone, and so does one whose
// people mask cannot be prepared without the detectors' model files; a folder that cannot be
// written to fails every frame before anything is decoded.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <unordered_set>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/io/RecipeSidecar.h"
#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "Brisane/platform/JsonReader.h"
#include "app/platform/Tasks.h"
#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/export/ExportFolderNames.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/app/workspace/export/ExportTestSupport.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using ExportState = brisane::ConversionExportState;
using Format = CustomExportOptions::Format;

// The synthetic negative again as an 8-bit JPEG, as a camera scan of film is often kept.
void writeJPEGNegative(const fs::path& tiff, const fs::path& jpeg)
{
    // IMREAD_UNCHANGED keeps the 16-bit samples; the default flag would already reduce them to 8
    // bits and the scaling below would then darken the picture.
    cv::Mat pixels = cv::imread(tiff.string(), cv::IMREAD_UNCHANGED);
    // An ASSERT returns from this helper alone. The failure is recorded, but SetUp carries on
    // after the call.
    ASSERT_FALSE(pixels.empty());
    cv::Mat eightBit;
    // 65535 / 257 is 255, so the full 16-bit range lands exactly on the 8-bit one; 32896, for
    // example, becomes 128.
    pixels.convertTo(eightBit, CV_8U, 1.0 / 257);
    ASSERT_TRUE(cv::imwrite(jpeg.string(), eightBit));
}

// The fixture runs a real model on a scheduler that the test drives by hand, so work moves on
// while a test is inside scheduler.runUntil. Three frames wait in the queue when a test body
// begins.
class ExportEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // a.tif comes first because b.jpg is made from its pixels.
        test::writeSyntheticNegative(scans / "a.tif");
        writeJPEGNegative(scans / "a.tif", scans / "b.jpg");
        test::writeSyntheticNegative(scans / "c.tif");
        model_ = makeApplicationModel(runtime, SharedServices::open(ApplicationLocations::standard()), host);
        // The three model loads are waited for here, so that none of them finishes in the middle
        // of a batch and adds its own changes to what a test observes.
        ASSERT_TRUE(scheduler.runUntil([&] {
            return model().healModelLoadFinished() && model().denoiseModelLoadFinished()
                && model().sharpenModelLoadFinished();
        }));
        for (const char* name : {"a.tif", "b.jpg", "c.tif"}) {
            brisane::NegativeConversionJob job(scans / name);
            // The ids are kept in queue order: index 0 is a.tif, 1 is b.jpg and 2 is c.tif, in
            // stateOf as in the batches.
            frames.push_back(job.id());
            model().modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        }
        // Connected after the frames are queued, so changes made by queueing them are not counted.
        // The lambda uses the fixture's counter and has no context object, so the connection lasts
        // as long as the notifier does.
        QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged, [this](WorkspaceProperty p) {
            if (p == WorkspaceProperty::persistTask)
                ++savesScheduled;
        });
    }
    // GoogleTest calls TearDown before it destroys the fixture, so the scheduler and runtime are
    // still there to carry the model's last tasks.
    void TearDown() override { test::endModelAsTheQuitDoes(scheduler, model_); }

    WorkspaceModel& model() { return *model_; }

    // A batch from the entry point, run to its end.
    void exportBatch(Format format, std::optional<std::int64_t> longEdge, const fs::path& folder)
    {
        // A folder that is already there is accepted, which lets several batches go into the same
        // one. It also means that a test about a missing folder cannot go through this helper.
        fs::create_directories(folder);
        CustomExportOptions options;
        options.format = format;
        options.maxLongEdge = longEdge;
        // Reset before the start, so the count covers this batch alone.
        savesScheduled = 0;
        model().startBatchExport(frames, options, ExportNamingTemplate(), folder);
        // The batch counts as running as soon as the call returns. Without this check, a batch
        // turned away by a guard would satisfy the wait below at once and look like one that had
        // finished.
        ASSERT_TRUE(model().isExportInProgress());
        ASSERT_TRUE(scheduler.runUntil([&] { return !model().isExportInProgress(); }));
    }

    // The result of job() is dereferenced unchecked, so the frame must still be in the queue.
    const ExportState& stateOf(std::size_t index) { return model().job(frames[index])->exportState; }

    test::TemporaryDirectory home;
    // Takes home's path, so home must stay declared above it. As a member it is in place before
    // SetUp asks for the standard locations.
    test::ThrowawayHome throwaway{home.path()};
    test::TemporaryDirectory scans;
    test::TemporaryDirectory out;
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    std::shared_ptr<test::FakeModelHost> host = std::make_shared<test::FakeModelHost>();
    // Members are destroyed from the last to the first, so the model has to stay below the
    // runtime, the scheduler and the folders it works with.
    std::unique_ptr<WorkspaceModel> model_;
    std::vector<brisane::Uuid> frames;
    int savesScheduled = 0;
};

TEST_F(ExportEndToEnd, ABatchIsWrittenAsJPEGAsTIFFAtALongEdgeAndAsDNG)
{
    // The capture starts before the first batch and is read right after it, so it holds one line
    // for each of the three frames.
    test::ExportLogCapture log;
    const std::string stems[] = {"a", "b", "c"};

    exportBatch(Format::jpeg, std::nullopt, out / "jpeg");
    EXPECT_EQ(model().exportErrorMessage(), std::nullopt);
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(stems[index]);
        const fs::path file = out / "jpeg" / (stems[index] + "_positive.jpg");
        // A JPEG's path is the second argument of exported(); the TIFF and DNG batches below put
        // theirs in the first.
        EXPECT_EQ(stateOf(index), ExportState::exported(std::nullopt, file));
        const cv::Mat written = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(written.cols, test::syntheticNegativeWidth);
        EXPECT_EQ(written.rows, test::syntheticNegativeHeight);
        EXPECT_TRUE(fs::exists(brisane::recipeSidecarPath(file)));
    }
    const std::vector<std::string> lines = log.lines();
    // The lines are indexed next, so a wrong count must end the test here.
    ASSERT_EQ(lines.size(), 3u);
    // The times differ from run to run, so the test matches just the fixed text around them.
    EXPECT_TRUE(lines[0].starts_with("export a.tif: total ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("export b.jpg: total ")) << lines[1];
    EXPECT_NE(lines[2].find(" [decode "), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find(", render "), std::string::npos) << lines[2];

    // The frames' analyses and stamps are kept now: only the written files save the workspace.
    exportBatch(Format::tiff16, 100, out / "tiff");
    // Three frames were written, so three saves are scheduled, one for each file. The first batch
    // is not held to this number because its frames were still getting their analyses.
    EXPECT_EQ(savesScheduled, 3);
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(stems[index]);
        const fs::path file = out / "tiff" / (stems[index] + "_positive.tif");
        // The JPEG path of the first batch is gone from the state: it describes the latest export
        // and does not collect earlier ones.
        EXPECT_EQ(stateOf(index), ExportState::exported(file, std::nullopt));
        const cv::Mat written = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
        // depth() gives the sample type without the channel count, so this holds for grey and
        // colour files alike.
        EXPECT_EQ(written.depth(), CV_16U);
        // The long edge limits the larger side, whichever that is, and here the result must meet
        // it exactly.
        EXPECT_EQ(std::max(written.cols, written.rows), 100);
        EXPECT_TRUE(fs::exists(brisane::recipeSidecarPath(file)));
    }

    exportBatch(Format::dng, std::nullopt, out / "dng");
    EXPECT_EQ(model().exportErrorMessage(), std::nullopt);
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(stems[index]);
        const fs::path file = out / "dng" / (stems[index] + "_positive.dng");
        EXPECT_EQ(stateOf(index), ExportState::exported(file, std::nullopt));
        // The DNG's pixels are not read back; the test asks for a file that is not empty, its
        // sidecar and the frame's state.
        EXPECT_GT(fs::file_size(file), 0u);
        EXPECT_TRUE(fs::exists(brisane::recipeSidecarPath(file)));
    }
    EXPECT_EQ(model().activeExportOperationCount(), 0);
}

// The file a sidecar in `folder` says it describes.
std::string describedExport(const fs::path& sidecar)
{
    std::ifstream in(sidecar, std::ios::binary);
    // The empty braces become the end-of-stream iterator, so the whole file is read.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    return brisane::parseJson(text).find("exportFileName")->stringValue();
}

// A JPEG, a TIFF and a DNG of the same frames into one folder: each image gets the first name
// whose sidecar is free too, so no export's record replaces another's, and the sheet's preview
// (the same naming over the folder's names) shows the names that are then written.
TEST_F(ExportEndToEnd, FormatsExportedIntoOneFolderKeepASidecarEach)
{
    const fs::path folder = out / "one";
    const std::vector<std::string> stems = {"a", "b", "c"};
    const std::pair<Format, std::string> formats[] = {{Format::jpeg, ".jpg"}, {Format::tiff16, ".tif"},
                                                      {Format::dng, ".dng"}};
    // One suffix for each run. The JPEG run finds every name free. The TIFF run finds
    // a_positive.quessel.json taken, so it writes "a_positive 2.tif" although no a_positive.tif
    // exists. The DNG run finds the plain record and the one with 2 taken, and moves on to 3.
    const std::string suffixes[] = {"", " 2", " 3"};
    for (std::size_t run = 0; run < 3; ++run) {
        const auto& [format, extension] = formats[run];
        SCOPED_TRACE(extension);
        std::vector<std::string> expected;
        for (const std::string& stem : stems)
            expected.push_back(stem + "_positive" + suffixes[run] + extension);
        // Taken before the batch, so the preview works from the names the batch will meet. In the
        // first run the folder does not exist yet, as exportBatch creates it.
        const std::unordered_set<std::string> existing = fs::exists(folder) ? listExportFolderNames(folder)
                                                                            : std::unordered_set<std::string>{};
        // substr(1) drops the dot, since the template takes "jpg" and not ".jpg".
        EXPECT_EQ(ExportNamingTemplate().resolvedFileNames(stems, extension.substr(1), existing,
                                                           std::chrono::system_clock::now()),
                  expected)
            << "the preview";

        exportBatch(format, 64, folder);
        EXPECT_EQ(model().exportErrorMessage(), std::nullopt);
        for (const std::string& name : expected) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::exists(folder / name));
            EXPECT_EQ(describedExport(brisane::recipeSidecarPath(folder / name)), name);
        }
    }
    // Every record still describes its own image.
    for (const std::string& suffix : suffixes)
        EXPECT_TRUE(fs::exists(folder / ("a_positive" + suffix + ".quessel.json"))) << suffix;
    // Had the TIFF been written as a_positive.tif, its record would have landed on this path and
    // would name the TIFF.
    EXPECT_EQ(describedExport(folder / "a_positive.quessel.json"), "a_positive.jpg");
}

// A folder that is gone, or that cannot be written to, fails each frame with the writer's own
// error before the frame is decoded: the timing line of each holds no stage. The Export Failed
// alert's lines read "name: " and the reason in the user's words.
TEST_F(ExportEndToEnd, AFolderThatCannotBeWrittenToFailsEveryFrameBeforeItIsDecoded)
{
    struct Row {
        const char* name;
        // A function and not a path, so the folder is made when its row runs, and not at all when
        // the row is skipped.
        std::function<fs::path()> makeFolder;
        // Set for a row that depends on permission bits, which do not hold back the superuser.
        bool needsPermissions;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"a folder deleted after it was chosen",
         [&] {
             const fs::path folder = out / "exports";
             fs::create_directories(folder);
             fs::remove(folder);
             return folder;
         },
         false, "The folder \u201Cexports\u201D doesn't exist."},
        {"a read-only folder",
         [&] {
             const fs::path folder = out / "read-only";
             fs::create_directories(folder);
             // Read and execute stay, so the folder can still be listed and entered; what fails is
             // creating an entry in it.
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             return folder;
         },
         true, "You don't have permission to save files in the folder \u201Cread-only\u201D."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsPermissions && ::geteuid() == 0) {
            std::cout << "skipped " << row.name << ": root writes into every folder\n";
            continue;
        }
        const fs::path folder = row.makeFolder();
        std::string installError;
        try {
            // The writer is called directly to learn its own text for this folder, which the batch
            // must then repeat word for word. If it throws nothing, installError stays empty and
            // the comparison with the reason fails.
            brisane::AtomicExportFileWriter::write(folder / "a_positive.jpg", false, std::nullopt, {},
                                                   [](const fs::path&) {});
        } catch (const fs::filesystem_error& error) {
            installError = error.what();
        }
        EXPECT_EQ(installError, row.reason);

        // Made anew in each row, so the two lines expected below belong to this row's batch.
        test::ExportLogCapture log;
        CustomExportOptions options;
        options.format = Format::jpeg;
        // Started without exportBatch, which would create the missing folder first and so remove
        // the very condition under test.
        model().startBatchExport({frames[0], frames[1]}, options, ExportNamingTemplate(), folder);
        ASSERT_TRUE(scheduler.runUntil([&] { return !model().isExportInProgress(); }));

        for (std::size_t index = 0; index < 2; ++index) {
            // get() gives null when the frame is in another state, so the pointer is checked
            // before its message is read.
            const auto* failed = stateOf(index).get<ExportState::Failed>();
            ASSERT_NE(failed, nullptr);
            EXPECT_EQ(failed->message, installError);
        }
        // One line for each failed frame in batch order, joined by a newline with none at the end.
        EXPECT_EQ(model().exportErrorMessage(), "a.tif: " + installError + "\nb.jpg: " + installError);
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        for (const std::string& line : lines)
            EXPECT_TRUE(line.ends_with(" []")) << line;
        // The deleted folder normally skips this block. A folder that is there must hold nothing
        // at all, so a leftover temporary file would fail the test as well.
        if (fs::exists(folder)) {
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
            EXPECT_TRUE(fs::is_empty(folder));
        }
    }
}

TEST_F(ExportEndToEnd, AFrameWhoseFileWentAwayFailsWithTheLoadersTextWhileTheOthersAreWritten)
{
    // Removed after SetUp has queued it, so the frame is still in the batch and the loss shows
    // when its turn comes.
    fs::remove(scans / "b.jpg");
    exportBatch(Format::jpeg, 120, out / "jpeg");
    ASSERT_TRUE(model().exportErrorMessage());
    const auto* failed = stateOf(1).get<ExportState::Failed>();
    ASSERT_NE(failed, nullptr);
    // The expected text is built from the frame's own state, because the loader's wording is not
    // fixed here.
    EXPECT_EQ(*model().exportErrorMessage(), "b.jpg: " + failed->message);
    // Without this, an empty reason would pass, as both sides of the comparison above would be
    // just "b.jpg: ".
    EXPECT_FALSE(failed->message.empty());
    EXPECT_TRUE(fs::exists(out / "jpeg" / "a_positive.jpg"));
    EXPECT_FALSE(fs::exists(out / "jpeg" / "b_positive.jpg"));
    EXPECT_TRUE(fs::exists(out / "jpeg" / "c_positive.jpg"));
    EXPECT_EQ(model().activeExportOperationCount(), 0);
}

TEST_F(ExportEndToEnd, AFrameWhosePeopleMaskCannotBePreparedFailsWithTheRefusalWhileAPlainFrameIsWritten)
{
    brisane::MaskComponent people(brisane::MaskKind::person);
    brisane::SemanticInstanceAnchor anchor;
    // Read as origin and size, the box is centred on 0.5, 0.5 and covers 0.5 * 0.5 = 0.25 of the
    // frame, so it agrees with the centroid and the area below.
    anchor.bounds = {0.25, 0.25, 0.5, 0.5};
    anchor.centroid = {0.5, 0.5};
    anchor.areaFraction = 0.25;
    people.semanticAnchors = {anchor};
    people.semanticMaskVersion = std::string(brisane::SemanticMaskSemantics::personVersion);
    brisane::MaskLayer layer("People");
    layer.components = {people};
    layer.exposure = 1;
    // The layer goes to a.tif alone; b.jpg stays plain and shows that the refusal does not stop
    // the rest of the batch.
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
    // The batch is started directly here, so the test has to create the folder itself.
    fs::create_directories(out / "jpeg");
    CustomExportOptions options;
    options.format = Format::jpeg;

    model().startBatchExport({frames[0], frames[1]}, options, ExportNamingTemplate(), out / "jpeg");
    ASSERT_TRUE(scheduler.runUntil([&] { return !model().isExportInProgress(); }));

    const auto* failed = stateOf(0).get<ExportState::Failed>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, "Its People mask (layer \"People\") could not be prepared, so nothing was written. "
                               "The detector could not run on this frame; exporting again will try once more.");
    EXPECT_EQ(model().exportErrorMessage(), "a.tif: " + failed->message);
    EXPECT_FALSE(fs::exists(out / "jpeg" / "a_positive.jpg"));
    EXPECT_TRUE(fs::exists(out / "jpeg" / "b_positive.jpg"));
    EXPECT_EQ(stateOf(1), ExportState::exported(std::nullopt, out / "jpeg" / "b_positive.jpg"));
    // The count of running preparations must return to zero after a failed one too.
    EXPECT_EQ(model().maskExportPreparationCount(), 0);
}

}  // namespace
}  // namespace quessel
