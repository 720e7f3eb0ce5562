// The export entry points over a fake host: silent refusals under their guards, the batch's
// frames in the caller's order, the folders the panels open in (the remembered one, else the
// host's default) and remember, the save panel's proposal (free beside earlier exports, as a
// batch's name), the question before the chosen file or a sidecar beside it is replaced, and
// the file it chose, written as chosen and recorded as it stood when the panel closed.

#include <gtest/gtest.h>

#include <fstream>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/export/ExportReplaceQuestion.h"
#include "support/TestPaths.h"
#include "tests/app/workspace/export/ExportTestSupport.h"
#include "tests/app/workspace/export/TaskOutcome.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Format = CustomExportOptions::Format;

// The source paths under /scans are not files on disk: the bench's loader is given an image for
// each of them. Folders that are written to or listed are real temporary ones.
class ExportEntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
            // The image is registered under the same path the frame is queued with, since that
            // path is what the loader is asked for.
            bench.imageLoader->setImage(fs::path("/scans") / name, test::colourImage(12, 8));
            frames.push_back(bench.addFrame(fs::path("/scans") / name));
        }
    }

    WorkspaceModel& model() { return bench.model(); }
    // Waits for the running exports to end and then lets the scheduler finish what is left, so the
    // exporter's calls and the host's records can be read as final. With no export running, the
    // first wait is over at once.
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().isExportInProgress(); }));
        bench.scheduler.runUntilIdle();
    }
    // Gives the sources in the order in which the exporter was called, so a comparison checks the
    // order of the batch as well as its members.
    std::vector<fs::path> writtenSources() const
    {
        std::vector<fs::path> sources;
        for (const auto& call : bench.exporter->calls())
            sources.push_back(call.sourceURL);
        return sources;
    }

    test::ModelTestBench bench;
    test::TemporaryDirectory out;
    std::vector<brisane::Uuid> frames;
};

TEST_F(ExportEntryPointsTest, ABatchWalksTheCallersOrderOnceAndRemembersTheFolder)
{
    // This id was never queued. With it, the list reads c, a, gone, c, b and must come out as c,
    // a, b: the unknown id is dropped and a repeated frame keeps its first place.
    const brisane::Uuid gone = brisane::Uuid::random();
    model().startBatchExport({frames[2], frames[0], gone, frames[2], frames[1]}, {}, {}, out.path());
    EXPECT_EQ(model().activeExportOperationCount(), 1);  // counted before the task starts
    EXPECT_TRUE(model().isExportInProgress());
    // Remembered within the call itself, before the scheduler has run and before a file is
    // written.
    EXPECT_EQ(bench.host->rememberedDestinations, std::vector<fs::path>{out.path()});
    settle();
    EXPECT_EQ(writtenSources(), (std::vector<fs::path>{"/scans/c.tif", "/scans/a.tif", "/scans/b.tif"}));
    EXPECT_EQ(model().activeExportOperationCount(), 0);
}

TEST_F(ExportEntryPointsTest, ABatchOfFramesNoLongerQueuedDoesNothing)
{
    model().startBatchExport({brisane::Uuid::random()}, {}, {}, out.path());
    // Once unknown ids are dropped nothing remains, so no operation is counted and no folder is
    // remembered, although a valid folder was given.
    EXPECT_EQ(model().activeExportOperationCount(), 0);
    EXPECT_TRUE(bench.host->rememberedDestinations.empty());
}

TEST_F(ExportEntryPointsTest, EntryPointsRefuseSilentlyUnderTheirGuards)
{
    struct Case {
        const char* name;
        // Puts the model into the state that the guard looks for, before either entry point is
        // called.
        std::function<void(WorkspaceModel&, const brisane::Uuid& frame)> arrange;
        bool batchRuns;
        // Kept apart from batchRuns because the guards differ: while a film base is being applied
        // a batch is refused, but the save panel still opens.
        bool savePanelRuns;
    };
    const Case cases[] = {
        {"a quit waits for exports", [](WorkspaceModel& m, auto&) { m.setDeferredTerminationRequested(true); }, false,
         false},
        {"a film base is being applied",
         [](WorkspaceModel& m, auto&) { m.setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{}); }, false,
         true},
        {"another export runs", [](WorkspaceModel& m, auto&) { m.setActiveExportOperationCount(1); }, false, false},
        {"a frame exports",
         [](WorkspaceModel& m, const brisane::Uuid& frame) {
             m.setExportState(frame, brisane::ConversionExportState::exporting(brisane::ExportStage::writing, 0.5));
         },
         false, false},
        {"nothing in the way", [](WorkspaceModel&, auto&) {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own bench, because the states arranged here are not undone and would
        // block the rows after it.
        test::ModelTestBench b;
        b.makeModel();
        const brisane::Uuid frame = b.addFrame("/scans/a.tif");
        c.arrange(b.model(), frame);
        // The count is compared with its earlier value because a row may have set it itself: with
        // "another export runs" it is 1 before and must still be 1 after, while a batch that
        // starts takes it from 0 to 1.
        const int countBefore = b.model().activeExportOperationCount();
        b.model().startBatchExport({frame}, {}, {}, out.path());
        EXPECT_EQ(b.model().activeExportOperationCount(), countBefore + (c.batchRuns ? 1 : 0));
        EXPECT_EQ(b.host->rememberedDestinations.size(), c.batchRuns ? 1u : 0u);
        // A batch that started runs to its end before the next entry point (and before its bench goes).
        ASSERT_TRUE(b.scheduler.runUntil([&] { return b.model().activeExportOperationCount() == countBefore; }));
        // A refused call still ends normally with a value, so the result cannot tell a refusal
        // from a run. The number of save panels can.
        ASSERT_TRUE(test::runToEnd(b, b.model().exportActiveFrameWithSavePanel(frame, {})).value);
        EXPECT_EQ(b.host->savePanels.size(), c.savePanelRuns ? 1u : 0u);
    }
}

TEST_F(ExportEntryPointsTest, TheFolderPanelOpensInTheLastFolderAndRemembersNothing)
{
    test::TemporaryDirectory exports;
    bench.host->openPanelAnswer = {out.path()};
    auto chosen = test::runToEnd(bench, model().chooseExportFolder());
    ASSERT_TRUE(chosen.value);
    // Two layers: the outer value says that the task ended without an error, the inner one holds
    // the folder and is empty when the user cancels.
    EXPECT_EQ(*chosen.value, std::optional<fs::path>(out.path()));
    ASSERT_EQ(bench.host->openPanels.size(), 1u);
    const ModelHost::OpenPanel& panel = bench.host->openPanels[0];
    EXPECT_EQ(panel.prompt, "Export Here");
    EXPECT_EQ(panel.message, "Choose a folder for exported positives");
    EXPECT_FALSE(panel.canChooseFiles);
    EXPECT_TRUE(panel.canChooseDirectories);
    EXPECT_FALSE(panel.allowsMultipleSelection);
    EXPECT_TRUE(panel.canCreateDirectories);
    EXPECT_EQ(panel.directory, std::nullopt);  // a host without a default folder of its own
    EXPECT_TRUE(bench.host->rememberedDestinations.empty());

    bench.host->lastDestination = exports.path();
    // An empty answer is the user's Cancel, which ends the task with no folder and not with an
    // error.
    bench.host->openPanelAnswer.clear();
    chosen = test::runToEnd(bench, model().chooseExportFolder());
    EXPECT_EQ(*chosen.value, std::nullopt);
    // The earlier panel is still in the list, so the second one has index 1.
    EXPECT_EQ(bench.host->openPanels[1].directory, std::optional<fs::path>(exports.path()));
}

// Both export panels open in the folder exported to last while it is there, else in the host's
// default folder: never where the file dialog itself was last.
TEST_F(ExportEntryPointsTest, TheExportPanelsOpenInTheHostsDefaultFolderWhenNoneIsRememberedOrItIsGone)
{
    test::TemporaryDirectory pictures;
    test::TemporaryDirectory exports;
    // Set once for all rows, so a panel that ignores the remembered folder shows up in the second
    // row and one that trusts it blindly in the last two.
    bench.host->defaultFolder = pictures.path();
    struct Case {
        const char* name;
        std::optional<fs::path> remembered;
        fs::path opensIn;
    };
    const Case cases[] = {
        {"nothing remembered", std::nullopt, pictures.path()},
        {"a remembered folder", exports.path(), exports.path()},
        {"a remembered folder that is gone", exports / "gone", pictures.path()},
        {"a remembered file", out / "a file", pictures.path()},
    };
    // The last row's path exists but is a file, so a check for existence alone would open the
    // panel there. The row holds nothing but the path, so the file can be made after the table.
    std::ofstream(out / "a file") << "not a folder";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.host->lastDestination = c.remembered;
        // Cleared in each row, so that index 0 below is the panel this row opened.
        bench.host->openPanels.clear();
        bench.host->savePanels.clear();
        ASSERT_TRUE(test::runToEnd(bench, model().chooseExportFolder()).value);
        ASSERT_TRUE(test::runToEnd(bench, model().exportActiveFrameWithSavePanel(frames[0], {})).value);
        ASSERT_EQ(bench.host->openPanels.size(), 1u);
        ASSERT_EQ(bench.host->savePanels.size(), 1u);
        EXPECT_EQ(bench.host->openPanels[0].directory, std::optional<fs::path>(c.opensIn));
        EXPECT_EQ(bench.host->savePanels[0].directory, std::optional<fs::path>(c.opensIn));
    }
}

TEST_F(ExportEntryPointsTest, TheSavePanelProposesTheDecodedFilesNameAndExportsToTheChosenFile)
{
    test::ModelTestBench b;
    b.makeModel();
    test::TemporaryDirectory exports;
    b.host->lastDestination = exports.path();
    // The frame has two files with different stems, roll and roll_raw, so the proposed name shows
    // which of them it was taken from.
    const brisane::Uuid frame = b.addFrame("/scans/roll.tif", fs::path("/scans/roll_raw.NEF"));
    b.model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        // With the camera RAW as its input, the frame is decoded from roll_raw.NEF. That gives the
        // stem roll_raw and so "roll_raw_positive.tif".
        jobs[0].recipe.qsInputSource = brisane::QSInputSource::cameraRaw;
    });
    // Just the RAW file has an image in this loader.
    b.imageLoader->setImage("/scans/roll_raw.NEF", test::colourImage(12, 8));
    b.host->savePanelAnswer = out / "chosen.tif";
    CustomExportOptions options;
    options.format = Format::tiff16;
    ASSERT_TRUE(test::runToEnd(b, b.model().exportActiveFrameWithSavePanel(frame, options)).value);
    ASSERT_EQ(b.host->savePanels.size(), 1u);
    const ModelHost::SavePanel& panel = b.host->savePanels[0];
    EXPECT_EQ(panel.suggestedName, "roll_raw_positive.tif");
    // Both spellings of the extension are accepted, so a name typed with .tiff is as good as the
    // proposed .tif.
    EXPECT_EQ(panel.allowedExtensions, (std::vector<std::string>{"tif", "tiff"}));
    EXPECT_EQ(panel.prompt, "Export");
    EXPECT_EQ(panel.message, "Choose a name and location for the exported positive");
    EXPECT_EQ(panel.directory, std::optional<fs::path>(exports.path()));
    // The folder noted is that of the chosen file, out, and not the folder in which the panel
    // opened.
    EXPECT_EQ(b.host->lastDestinationsSet, std::vector<fs::path>{out.path()});
    EXPECT_TRUE(b.host->rememberedDestinations.empty());  // no writable folder from a save panel
    // The export may still be running when the panel's task has ended, so its end is awaited
    // before the calls are read.
    ASSERT_TRUE(b.scheduler.runUntil([&] { return !b.model().isExportInProgress(); }));
    ASSERT_EQ(b.exporter->calls().size(), 1u);
    EXPECT_EQ(b.exporter->calls()[0].destination, out / "chosen.tif");
    // Nothing had been written to chosen.tif when the panel closed, and the write step receives
    // that fact along with the path.
    EXPECT_EQ(b.exporter->calls()[0].destinationExistedWhenChosen, std::optional<bool>(false));
    EXPECT_EQ(b.exporter->calls()[0].sourceURL, "/scans/roll_raw.NEF");
}

// An earlier export of the frame in the folder the panel opens in: a JPEG with its record.
// A TIFF of the same frame named as proposed keeps both, as a batch would; in the remembered
// folder as in the host's default one, when no folder is remembered.
TEST_F(ExportEntryPointsTest, TheSavePanelProposesANameThatSparesAnEarlierExportAndItsRecord)
{
    struct Case {
        const char* name;
        std::vector<const char*> present;  // in the start folder
        const char* proposed;
    };
    // A name counts as free when both the image and its record are. A JPEG export leaves
    // a_positive.tif free but takes a_positive.quessel.json, so 2 is proposed. With the plain
    // record and both files of 2 present, it is 3. Files of b_positive do not matter.
    const Case cases[] = {
        {"a free folder", {}, "a_positive.tif"},
        {"a JPEG export with its record", {"a_positive.jpg", "a_positive.quessel.json"}, "a_positive 2.tif"},
        {"the record alone", {"a_positive.quessel.json"}, "a_positive 2.tif"},
        {"the second name taken too",
         {"a_positive.quessel.json", "a_positive 2.tif", "a_positive 2.quessel.json"},
         "a_positive 3.tif"},
        {"another frame's export", {"b_positive.jpg", "b_positive.quessel.json"}, "a_positive.tif"},
    };
    CustomExportOptions options;
    options.format = Format::tiff16;
    for (const bool remembered : {true, false}) {
        SCOPED_TRACE(remembered ? "the remembered folder" : "the default folder");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A new folder for each case, so files from the case before cannot take a name.
            test::TemporaryDirectory start;
            for (const char* name : c.present)
                std::ofstream(start / name) << "an earlier export";
            bench.host->lastDestination = remembered ? std::optional<fs::path>(start.path()) : std::nullopt;
            // The default folder is set to out while the remembered one is under test, so a panel
            // opened in the wrong place differs from start in its directory.
            bench.host->defaultFolder = remembered ? std::optional<fs::path>(out.path()) : start.path();
            bench.host->savePanels.clear();
            ASSERT_TRUE(test::runToEnd(bench, model().exportActiveFrameWithSavePanel(frames[0], options)).value);
            ASSERT_EQ(bench.host->savePanels.size(), 1u);
            EXPECT_EQ(bench.host->savePanels[0].directory, std::optional<fs::path>(start.path()));
            EXPECT_EQ(bench.host->savePanels[0].suggestedName, c.proposed);
        }
    }
}

TEST_F(ExportEntryPointsTest, ANameTheUserChoseIsWrittenAsChosen)
{
    std::ofstream(out / "a_positive.jpg") << "an earlier export";
    std::ofstream(out / "a_positive.quessel.json") << "its record";
    bench.host->lastDestination = out.path();
    // The user goes back from the proposed "a_positive 2.tif" to the plain name. That image name
    // is free but its sidecar is not, so the question comes up and needs an answer.
    bench.host->savePanelAnswer = out / "a_positive.tif";
    bench.host->alertAnswer = exportReplaceButton;  // the JPEG's record goes
    CustomExportOptions options;
    options.format = Format::tiff16;
    ASSERT_TRUE(test::runToEnd(bench, model().exportActiveFrameWithSavePanel(frames[0], options)).value);
    EXPECT_EQ(bench.host->savePanels.at(0).suggestedName, "a_positive 2.tif");
    settle();
    ASSERT_EQ(bench.exporter->calls().size(), 1u);
    // The chosen path goes to the exporter as it is. The free-name search shapes the proposal and
    // must not move the user's own choice on to 2.
    EXPECT_EQ(bench.exporter->calls()[0].destination, std::optional<fs::path>(out / "a_positive.tif"));
}

// Whatever the export would write over, the image chosen or the sidecar beside it (another
// export's, a JPEG's beside a TIFF of the same name), is named in one question: Cancel exports
// nothing and remembers nothing, Replace exports to the chosen file. Nothing there: no question.
TEST_F(ExportEntryPointsTest, TheUserIsAskedOnceBeforeTheChosenFileOrTheSidecarBesideItIsReplaced)
{
    // The questions set names and folders in curly quotes, so the expected texts spell out the
    // same characters.
    const std::string folder = "\u201c" + out.path().string() + "\u201d";
    struct Case {
        const char* name;
        std::vector<const char*> present;
        std::optional<std::string> question;  // none: nothing is asked
        std::string detail;
    };
    const Case cases[] = {
        {"nothing there", {}, std::nullopt, ""},
        {"another frame's files", {"b_positive.tif", "b_positive.quessel.json"}, std::nullopt, ""},
        {"another export's sidecar",
         {"a_positive.jpg", "a_positive.quessel.json"},
         "\u201ca_positive.quessel.json\u201d already exists. Do you want to replace it?",
         "It is the sidecar of an earlier export in " + folder
             + ", recording how that picture was made. Exporting \u201ca_positive.tif\u201d writes the new "
               "picture's sidecar in its place."},
        {"the image alone",
         {"a_positive.tif"},
         "\u201ca_positive.tif\u201d already exists. Do you want to replace it?",
         "A file with that name is already in " + folder + ". Replacing it writes over its contents."},
        {"the image and its sidecar",
         {"a_positive.tif", "a_positive.quessel.json"},
         "\u201ca_positive.tif\u201d and \u201ca_positive.quessel.json\u201d already exist. Do you want to "
         "replace them?",
         "Both are in " + folder
             + ". Exporting \u201ca_positive.tif\u201d writes over the picture and the sidecar beside it."},
    };
    CustomExportOptions options;
    options.format = Format::tiff16;
    for (const Case& c : cases) {
        // Both answers are tried for each row. Cancel is button 1 of two, so exportReplaceButton
        // has to be the other index, 0. The rows without a question run twice as well and must
        // export both times.
        for (const std::size_t answer : {std::size_t{1}, exportReplaceButton}) {
            const bool replace = answer == exportReplaceButton;
            SCOPED_TRACE(std::string(c.name) + (replace ? ", Replace" : ", Cancel"));
            test::ModelTestBench b;
            b.makeModel();
            b.imageLoader->setImage("/scans/a.tif", test::colourImage(12, 8));
            const brisane::Uuid frame = b.addFrame("/scans/a.tif");
            // out belongs to the fixture and still holds the files of the run before, so it is
            // emptied before this row's files are put in.
            for (const fs::path& name : fs::directory_iterator(out.path()))
                fs::remove(name);
            for (const char* name : c.present)
                std::ofstream(out / name) << "an earlier export";
            b.host->savePanelAnswer = out / "a_positive.tif";
            b.host->alertAnswer = answer;
            ASSERT_TRUE(test::runToEnd(b, b.model().exportActiveFrameWithSavePanel(frame, options)).value);
            ASSERT_TRUE(b.scheduler.runUntil([&] { return !b.model().isExportInProgress(); }));
            b.scheduler.runUntilIdle();
            if (!c.question) {
                EXPECT_TRUE(b.host->alerts.empty());
            } else {
                // Exactly one alert, even in the row where both the image and the sidecar would be
                // replaced.
                ASSERT_EQ(b.host->alerts.size(), 1u);
                const ModelHost::Alert& asked = b.host->alerts[0];
                EXPECT_EQ(asked.message, *c.question);
                EXPECT_EQ(asked.informativeText, c.detail);
                ASSERT_EQ(asked.buttons.size(), 2u);
                EXPECT_EQ(asked.buttons[exportReplaceButton].title, "Replace");
                EXPECT_EQ(asked.buttons[1].title, "Cancel");
            }
            // The export goes ahead when there was nothing to ask or when the answer was Replace.
            const bool exported = !c.question || replace;
            ASSERT_EQ(b.exporter->calls().size(), exported ? 1u : 0u);
            // The folder is noted for the next panel after the answer and not when the panel
            // closes, so a Cancel leaves no trace.
            EXPECT_EQ(b.host->lastDestinationsSet.size(), exported ? 1u : 0u);
            if (exported) {
                EXPECT_EQ(b.exporter->calls()[0].destination, std::optional<fs::path>(out / "a_positive.tif"));
                // This is about the image alone: with just another export's sidecar present the
                // question is asked, yet the value is false. Asking the disk after the export
                // works because the bench's exporter puts no file at the destination.
                EXPECT_EQ(b.exporter->calls()[0].destinationExistedWhenChosen,
                          std::optional<bool>(fs::exists(out / "a_positive.tif")));
            }
            // The earlier files are still there after either answer: agreeing to replace them does
            // not delete them ahead of the write.
            for (const char* name : c.present)
                EXPECT_TRUE(fs::exists(out / name)) << name;
        }
    }
}

// The question is awaited like the panel: an export that started meanwhile keeps the chosen
// file from being written even when the user then says Replace.
TEST_F(ExportEntryPointsTest, TheGuardsAreCheckedAgainOnceTheQuestionIsAnswered)
{
    std::ofstream(out / "mine.jpg") << "an earlier export";
    bench.host->savePanelAnswer = out / "mine.jpg";
    // The task is started by hand and not through runToEnd, because the test has to act while the
    // question is still open. The outcome is shared between the task and the test.
    auto outcome = std::make_shared<test::TaskOutcome<test::Nothing>>();
    (void)model().tasks().start(
        test::detail::keepVoidOutcome(model().exportActiveFrameWithSavePanel(frames[0], {}), outcome));
    // No answer was prepared for the alert, so the task stops at the question and the test can go
    // on from there.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.host->waitingAlertCount() == 1; }));
    // When the panel was asked for, nothing was running and the guards let it through. This batch
    // makes the same guards refuse once the answer is in.
    model().startBatchExport({frames[1]}, {}, {}, out.path());
    ASSERT_TRUE(bench.host->answerAlert(exportReplaceButton));
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
    settle();
    ASSERT_EQ(bench.exporter->calls().size(), 1u);
    EXPECT_EQ(bench.exporter->calls()[0].sourceURL, "/scans/b.tif");  // the batch's frame alone
}

TEST_F(ExportEntryPointsTest, AChosenFileThatExistsIsRecordedAsItStoodWhenThePanelClosed)
{
    const fs::path existing = out / "old.jpg";
    std::ofstream(existing) << "an earlier export";
    bench.host->savePanelAnswer = existing;
    bench.host->alertAnswer = exportReplaceButton;
    ASSERT_TRUE(test::runToEnd(bench, model().exportActiveFrameWithSavePanel(frames[0], {})).value);
    settle();
    ASSERT_EQ(bench.exporter->calls().size(), 1u);
    EXPECT_EQ(bench.exporter->calls()[0].destinationExistedWhenChosen, std::optional<bool>(true));
    // The identity is read again after the export and still matches, because the file has not been
    // replaced by another one in between. A write step can use it to tell the file the user agreed
    // to replace from a later one at the same path.
    EXPECT_EQ(bench.exporter->calls()[0].destinationIdentityWhenChosen,
              brisane::AtomicExportFileWriter::existingFileIdentity(existing));
}

TEST_F(ExportEntryPointsTest, TheGuardsAndTheFrameAreCheckedAgainOnceThePanelCloses)
{
    // The panel stays open until answerSavePanel is called, which leaves room for the change in
    // between.
    bench.host->holdSavePanel = true;
    struct Case {
        const char* name;
        // What happens while the panel is open; it runs after the first check of the guards and
        // before the second.
        std::function<void()> meanwhile;
    };
    // Both rows share the fixture's bench, and the second takes frames[0] out of the queue for
    // good. A row that needs this frame has to come before it.
    const Case cases[] = {
        {"a batch started", [&] { model().startBatchExport({frames[1]}, {}, {}, out.path()); }},
        {"the frame left the queue", [&] { model().removeFromQueue({frames[0]}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = std::make_shared<test::TaskOutcome<test::Nothing>>();
        // The panels of earlier rows stay in the list, so the wait below looks for one more than
        // there were.
        const std::size_t panels = bench.host->savePanels.size();
        (void)model().tasks().start(
            test::detail::keepVoidOutcome(model().exportActiveFrameWithSavePanel(frames[0], {}), outcome));
        // The panel opens once its proposed name is found free in the folder it opens in.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.host->savePanels.size() == panels + 1; }));
        c.meanwhile();
        // Counted after the change. A batch started there may still have its single frame to
        // write, hence the allowance of one more call below; the frame of the save panel must add
        // none.
        const std::size_t writes = bench.exporter->calls().size();
        ASSERT_TRUE(bench.host->answerSavePanel(out / "late.jpg"));
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
        settle();
        // All calls so far are searched and not just the last one, as the batch's own write may
        // come after the panel's answer.
        for (const auto& call : bench.exporter->calls())
            EXPECT_NE(call.destination, std::optional<fs::path>(out / "late.jpg"));
        EXPECT_LE(bench.exporter->calls().size(), writes + 1);
        // A refusal after the panel closes must not note the chosen folder either. The list is not
        // cleared between the rows, so this covers both.
        EXPECT_TRUE(bench.host->lastDestinationsSet.empty());
    }
}

}  // namespace
}  // namespace quessel
