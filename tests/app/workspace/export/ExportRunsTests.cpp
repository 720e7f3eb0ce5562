// Export runs over fakes: frames exported one after another in order, failures collected into
// one message that no run clears, batch names that would leave the folder refused before any
// frame is touched, the operation count lowered once on every way out, and written masters
// handed to another application, the ones no application took named in an alert.

#include <gtest/gtest.h>

#include <chrono>

#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/export/ExportFrameRequest.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/export/PositivesNotOpenedAlert.h"
#include "support/TestPaths.h"
#include "tests/app/workspace/export/ExportTestSupport.h"
#include "tests/app/workspace/export/TaskOutcome.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using ExportState = brisane::ConversionExportState;
using Format = CustomExportOptions::Format;

// Queues "/scans/a.tif", "b.tif" and "c.tif", each a small picture the loader gives; their ids.
std::vector<brisane::Uuid> queueThreeScans(test::ModelTestBench& bench)
{
    // The ids come back in queue order, so in the tests index 0, 1 and 2 stand for a.tif, b.tif
    // and c.tif.
    std::vector<brisane::Uuid> ids;
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        // The picture is set before the frame is added, so the loader already has an answer for
        // that path whenever the model first asks.
        bench.imageLoader->setImage(fs::path("/scans") / name, test::colourImage(12, 8));
        ids.push_back(bench.addFrame(fs::path("/scans") / name));
    }
    return ids;
}

// Holds one model with three queued frames and a temporary output folder. Tests whose cases differ
// in which files fail or cannot be opened build a bench of their own per case instead.
class ExportRunsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frames = queueThreeScans(bench);
    }

    WorkspaceModel& model() { return bench.model(); }

    // Each id is dereferenced without a null check, so this may only be called while all three
    // frames are still queued.
    WorkspaceModel::FrameList copies()
    {
        WorkspaceModel::FrameList list;
        for (const brisane::Uuid& id : frames)
            list.push_back(*model().job(id));
        return list;
    }

    // A batch run started as the entry point starts it: counted first.
    void runBatch(ExportNamingTemplate naming = {}, CustomExportOptions options = {})
    {
        // The run lowers the count but does not raise it, so whoever starts it has to. From 0 this
        // gives 1, and the run brings it back to 0.
        model().setActiveExportOperationCount(model().activeExportOperationCount() + 1);
        const auto outcome = test::runToEnd(
            bench, model().runBatchExport(copies(), out.path(), options, naming, "jpg", std::chrono::system_clock::now()));
        // A failed ASSERT returns from this helper only; the calling test still goes on to its own
        // checks.
        ASSERT_TRUE(outcome.value);
    }

    void failDecodeOf(const char* name)
    {
        bench.imageLoader->setError(fs::path("/scans") / name, brisane::LoaderError::unreadable(fs::path("/scans") / name));
    }

    // Builds one line of the expected message: the file name without its folder, a colon and a
    // space, then the loader error's own text. Taking the text from the same error that
    // failDecodeOf sets keeps the expectation in step with the loader's wording.
    std::string failureOf(const char* name)
    {
        return std::string(name) + ": " + brisane::LoaderError::unreadable(fs::path("/scans") / name).what();
    }

    test::ModelTestBench bench;
    test::TemporaryDirectory out;
    std::vector<brisane::Uuid> frames;
};

TEST_F(ExportRunsTest, ABatchExportsEveryFrameInOrderAndCollectsItsFailuresInOneMessage)
{
    // The failing names say whose decode is made to fail. The message has one line for each of
    // them in queue order, with a line break between lines and none at the end.
    struct Case {
        const char* name;
        std::vector<const char*> failing;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"second fails", {"b.tif"}, failureOf("b.tif")},
        {"first and third fail", {"a.tif", "c.tif"}, failureOf("a.tif") + "\n" + failureOf("c.tif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bench per case keeps loader errors, exporter calls and frame states of one case out of
        // the next. Only the output folder is shared with the fixture.
        test::ModelTestBench b;
        b.makeModel();
        const std::vector<brisane::Uuid> ids = queueThreeScans(b);
        for (const char* name : c.failing)
            b.imageLoader->setError(fs::path("/scans") / name, brisane::LoaderError::unreadable(fs::path("/scans") / name));
        WorkspaceModel::FrameList list;
        for (const brisane::Uuid& id : ids)
            list.push_back(*b.model().job(id));
        // Counted by hand, because runBatch would start the run on the fixture's model and not on
        // this one.
        b.model().setActiveExportOperationCount(1);
        ASSERT_TRUE(test::runToEnd(b, b.model().runBatchExport(list, out.path(), {}, {}, "jpg",
                                                               std::chrono::system_clock::now()))
                        .value);
        EXPECT_EQ(b.model().exportErrorMessage(), c.message);
        EXPECT_EQ(b.model().activeExportOperationCount(), 0);
        // The frames that did not fail were written, in order, under their batch names.
        std::vector<fs::path> written;
        // The dereference needs a destination on each call. A batch gives one, unlike the run that
        // opens positives, where the destination stays empty.
        for (const auto& call : b.exporter->calls())
            written.push_back(*call.destination);
        // For the first case this becomes a_positive.jpg, c_positive.jpg. Comparing whole vectors
        // also fails a run that writes the right files in the wrong order.
        std::vector<fs::path> expected;
        for (const char* stem : {"a", "b", "c"}) {
            // Searching for a std::string makes the comparison with the const char* elements go by
            // content; two pointers would be compared by address.
            if (std::ranges::find(c.failing, std::string(stem) + ".tif") == c.failing.end())
                expected.push_back(out / (std::string(stem) + "_positive.jpg"));
        }
        EXPECT_EQ(written, expected);
        for (std::size_t index = 0; index < ids.size(); ++index) {
            const std::string name = std::string(1, "abc"[index]) + ".tif";
            const bool failed = std::ranges::find(c.failing, name) != c.failing.end();
            // In the second case frames 0 and 2 must be failed and frame 1 must not, so a failure
            // neither stops the frames after it nor marks its neighbours.
            EXPECT_EQ(b.model().job(ids[index])->exportState.is<ExportState::Failed>(), failed);
        }
    }
}

TEST_F(ExportRunsTest, ARunThatSucceedsLeavesAnEarlierMessageAlone)
{
    model().setExportErrorMessage("earlier");
    runBatch();
    EXPECT_EQ(model().exportErrorMessage(), std::optional<std::string>("earlier"));
    // Three exporter calls show that the run really took place, so the message was not kept merely
    // because the batch was refused.
    EXPECT_EQ(bench.exporter->calls().size(), 3u);
}

TEST_F(ExportRunsTest, BatchNamesThatAreNotSingleFileNamesRefuseTheBatchBeforeAnyFrameIsTouched)
{
    // With ".jpg" the name has 254 characters, just within the usual limit of 255 bytes; with the
    // 13 characters of ".quessel.json" it has 263.
    const std::string tooLong(250, 'n');  // fits alone, not with ".quessel.json"
    // The first pattern climbs out of the folder and the second leads into a subfolder. The third
    // holds a null character, and its explicit length of 3 is needed because a plain literal would
    // end after "a".
    const std::string patterns[] = {"../{name}", "sub/{name}", std::string("a\0b", 3), tooLong};
    for (const std::string& pattern : patterns) {
        SCOPED_TRACE(pattern);
        // No run clears the message, so without this reset the text left by the previous pattern
        // would satisfy the check below.
        model().setExportErrorMessage(std::nullopt);
        ExportNamingTemplate naming;
        naming.pattern = pattern;
        runBatch(naming);
        EXPECT_EQ(model().exportErrorMessage(),
                  std::optional<std::string>("Export could not resolve a file name for every selected item."));
        EXPECT_EQ(model().activeExportOperationCount(), 0);
        // No decode, no exporter call and no changed state together show that the names of the
        // whole list are settled before the first frame starts.
        EXPECT_EQ(bench.imageLoader->decodeCount(), 0);
        EXPECT_TRUE(bench.exporter->calls().empty());
        for (const brisane::Uuid& id : frames)
            EXPECT_EQ(model().job(id)->exportState, ExportState::notExported());
    }
    // The folder is shared by all the patterns, so a file left in it by any one of them fails
    // here.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(ExportRunsTest, AFrameRemovedDuringABatchIsStillWrittenAndUndoShowsItExported)
{
    test::Gate decode;
    // Holding the full-resolution decode lets the test change the queue while the run is in the
    // middle of its work.
    bench.imageLoader->fullResolutionGate = &decode;
    model().setActiveExportOperationCount(1);
    // The outcome is shared with the running task, which the test does not wait for here; it looks
    // at the ended flag later.
    auto outcome = std::make_shared<test::TaskOutcome<test::Nothing>>();
    (void)model().tasks().start(test::detail::keepVoidOutcome(
        model().runBatchExport(copies(), out.path(), {}, {}, "jpg", std::chrono::system_clock::now()), outcome));
    // Returns once the run waits at the gate. The removal must come after this and before the gate
    // opens, or it would not fall inside the batch.
    test::runUntilHeld(bench, decode);
    model().removeFromQueue({frames[1]});
    decode.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
    // Still three calls: the run works from the list it was given at the start, not from the queue
    // as it is now.
    EXPECT_EQ(bench.exporter->calls().size(), 3u);
    // The frame reached its exported state while it was out of the queue, so undo can only show
    // that state if it was recorded in the removal's undo step.
    model().undoOrRedo(false);
    ASSERT_NE(model().job(frames[1]), nullptr);
    EXPECT_EQ(model().job(frames[1])->exportState, ExportState::exported(std::nullopt, out / "b_positive.jpg"));
}

TEST_F(ExportRunsTest, ASingleFrameRunSetsExactlyItsFramesLine)
{
    failDecodeOf("b.tif");
    model().setActiveExportOperationCount(1);
    // The false says that the file did not exist when the destination was chosen. It has to reach
    // the exporter unchanged, which is checked after the second run.
    const ChosenExportDestination destination{out / "mine.jpg", false, std::nullopt};
    ASSERT_TRUE(test::runToEnd(bench, model().runSingleFrameExport(*model().job(frames[1]), destination, {})).value);
    EXPECT_EQ(model().exportErrorMessage(), std::optional<std::string>(failureOf("b.tif")));
    EXPECT_EQ(model().activeExportOperationCount(), 0);

    // The count is already 0 and is deliberately not raised for this run, so the last check can
    // show that ending a run does not take it to -1.
    ASSERT_TRUE(test::runToEnd(bench, model().runSingleFrameExport(*model().job(frames[0]), destination, {})).value);
    // One call in total: the run for b.tif failed at its decode and never reached the exporter.
    ASSERT_EQ(bench.exporter->calls().size(), 1u);
    EXPECT_EQ(bench.exporter->calls()[0].destination, out / "mine.jpg");
    EXPECT_EQ(bench.exporter->calls()[0].destinationFolder, out.path());
    EXPECT_EQ(bench.exporter->calls()[0].destinationExistedWhenChosen, std::optional<bool>(false));
    EXPECT_EQ(model().activeExportOperationCount(), 0);  // never below 0
}

TEST_F(ExportRunsTest, OpenPositivesWritesMastersAndHandsThemOverTogetherOrOneByOne)
{
    failDecodeOf("b.tif");
    for (const std::optional<fs::path>& application :
         {std::optional<fs::path>("/usr/share/applications/gimp.desktop"), std::optional<fs::path>()}) {
        SCOPED_TRACE(application ? "with an application" : "default applications");
        // Both rounds use the same bench, so the host's records are emptied first. The exporter's
        // calls are not, which is why the check below asks for at least two and looks at the last
        // one.
        bench.host->opened.clear();
        bench.host->openedWith.clear();
        model().setExportErrorMessage(std::nullopt);
        model().setActiveExportOperationCount(1);
        ASSERT_TRUE(test::runToEnd(bench, model().exportAndOpenPositives(frames, out.path(), application)).value);
        EXPECT_EQ(model().exportErrorMessage(), std::optional<std::string>(failureOf("b.tif")));
        EXPECT_EQ(model().activeExportOperationCount(), 0);
        const auto& calls = bench.exporter->calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.back().writer, test::FakeExporter::Writer::tiff16);
        EXPECT_EQ(calls.back().destination, std::nullopt);  // the writer names the master itself
        const std::vector<fs::path> written = {out / "a.tif", out / "c.tif"};  // what the fake answers
        if (application) {
            // With an application, both masters go over in one request: a single list of two
            // paths. Without one, each master is a request of its own, giving two lists of one
            // path.
            EXPECT_EQ(bench.host->opened, (std::vector<std::vector<fs::path>>{written}));
            EXPECT_EQ(bench.host->openedWith, (std::vector<std::optional<fs::path>>{application}));
        } else {
            EXPECT_EQ(bench.host->opened, (std::vector<std::vector<fs::path>>{{written[0]}, {written[1]}}));
        }
    }
}

// A master no application took was still written: the alert names it and its folder, once the
// run is over (it does not hold the export going).
TEST_F(ExportRunsTest, OpenPositivesNamesTheWrittenMastersNoApplicationTookAndWhereTheyAre)
{
    const std::string folder = "\u201c" + out.path().string() + "\u201d";
    struct Case {
        const char* name;
        std::optional<fs::path> application;
        std::vector<fs::path> unopenable;
        std::optional<std::string> message;  // none: no alert
        std::string detail;
    };
    // In the last case only a.tif is refused by the host, yet the alert names all three: a chosen
    // application gets the masters in one request, which fails as a whole. With default
    // applications only the refused ones are named.
    const Case cases[] = {
        {"every master opens", std::nullopt, {}, std::nullopt, ""},
        {"one master has no application",
         std::nullopt,
         {out / "b.tif"},
         "The positive could not be opened",
         "Quessel wrote \u201cb.tif\u201d in " + folder + ", but no application on this computer could open it."},
        {"no master has one",
         std::nullopt,
         {out / "a.tif", out / "b.tif", out / "c.tif"},
         "The positives could not be opened",
         "Quessel wrote \u201ca.tif\u201d, \u201cb.tif\u201d and \u201cc.tif\u201d in " + folder
             + ", but no application on this computer could open them."},
        {"the chosen application cannot start",
         fs::path("/usr/share/applications/gimp.desktop"),
         {out / "a.tif"},
         "The positives could not be opened",
         "Quessel wrote \u201ca.tif\u201d, \u201cb.tif\u201d and \u201cc.tif\u201d in " + folder
             + ", but the chosen application could not be started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ModelTestBench b;
        b.makeModel();
        const std::vector<brisane::Uuid> ids = queueThreeScans(b);
        b.host->unopenable = c.unopenable;
        b.model().setActiveExportOperationCount(1);
        ASSERT_TRUE(test::runToEnd(b, b.model().exportAndOpenPositives(ids, out.path(), c.application)).value);
        EXPECT_EQ(b.model().activeExportOperationCount(), 0);
        // The alert comes after the run has ended, so the scheduler has to go on until idle before
        // the alerts can be counted.
        b.scheduler.runUntilIdle();
        EXPECT_EQ(b.model().exportErrorMessage(), std::nullopt) << "every master was written";
        if (!c.message) {
            EXPECT_TRUE(b.host->alerts.empty());
            continue;
        }
        ASSERT_EQ(b.host->alerts.size(), 1u);
        EXPECT_EQ(b.host->alerts[0].message, *c.message);
        EXPECT_EQ(b.host->alerts[0].informativeText, c.detail);
        EXPECT_FALSE(b.model().isExportInProgress()) << "the alert waits on its own";
        // Answering ends the wait on the alert before this case's bench is destroyed.
        ASSERT_TRUE(b.host->answerAlert(0));
    }
}

TEST(PositivesNotOpenedAlert, NamesThreeMastersAndCountsTheOthers)
{
    // The text is built directly here, because the run tests queue only three frames and cannot
    // reach the shortened form. Five files give three names and "2 more"; two are joined by "and"
    // without a comma.
    const fs::path folder = "/exports";
    const std::vector<fs::path> five = {folder / "a.tif", folder / "b.tif", folder / "c.tif", folder / "d.tif",
                                        folder / "e.tif"};
    EXPECT_EQ(positivesNotOpenedAlert(five, false).informativeText,
              "Quessel wrote \u201ca.tif\u201d, \u201cb.tif\u201d, \u201cc.tif\u201d and 2 more in "
              "\u201c/exports\u201d, but no application on this computer could open them.");
    EXPECT_EQ(positivesNotOpenedAlert({folder / "a.tif", folder / "b.tif"}, false).informativeText,
              "Quessel wrote \u201ca.tif\u201d and \u201cb.tif\u201d in \u201c/exports\u201d, but no application on "
              "this computer could open them.");
}

TEST_F(ExportRunsTest, TheOperationCountComesBackEvenWhenARunEndsByAnError)
{
    // The host throws when the files are handed over, so the run leaves by an exception and not by
    // its normal end. The count must go from 1 to 0 on that way out too.
    bench.host->openFilesThrows = true;
    model().setActiveExportOperationCount(1);
    const auto outcome = test::runToEnd(bench, model().exportAndOpenPositives(frames, out.path(), std::nullopt));
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(model().activeExportOperationCount(), 0);
    EXPECT_FALSE(model().isExportInProgress());
}

}  // namespace
}  // namespace quessel
