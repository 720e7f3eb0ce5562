// Open Positive and Open Positive With: the queued frames in queue order written into the
// remembered writable folder or one asked for, the folder remembered, the run counted before it
// starts; refusals while quitting after exports, exporting or applying a film base.

#include <functional>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/TestPaths.h"
#include "tests/app/workspace/export/ExportTestSupport.h"
#include "tests/app/workspace/export/TaskOutcome.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;

// Each test gets a new bench with three queued frames; frames[0] to frames[2] stand for a.tif,
// b.tif and c.tif.
class OpenPositivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
            bench.imageLoader->setImage(fs::path("/scans") / name, test::colourImage(12, 8));
            frames.push_back(bench.addFrame(fs::path("/scans") / name));
        }
    }

    WorkspaceModel& model() { return bench.model(); }
    // Runs the command, then the export run it started.
    void open(WorkspaceModel::FrameIDSet ids, std::optional<fs::path> application = std::nullopt)
    {
        // A failed ASSERT leaves open() alone, not the test that called it, whose own checks still
        // run.
        ASSERT_TRUE(test::runToEnd(bench, model().openPositives(std::move(ids), std::move(application))).value);
        // The command's task can end while the export run is still going, so the results are
        // checked once the running count is back at zero.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().activeExportOperationCount() == 0; }));
    }
    // Keeps the order in which the exporter was called and does not sort, so comparing the result
    // checks the order too.
    std::vector<fs::path> exportedSources()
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

TEST_F(OpenPositivesTest, TheQueuedFramesGoInQueueOrderToTheWritableFolderWhichIsRemembered)
{
    bench.host->writableDestination = out.path();
    // The ids name c, a and a frame that is not in the queue; the export is expected as a, then c,
    // with the unknown id left out.
    open({frames[2], frames[0], brisane::Uuid::random()}, fs::path("/usr/share/applications/gimp.desktop"));
    EXPECT_TRUE(bench.host->openPanels.empty()) << "a writable folder is not asked for";
    EXPECT_EQ(exportedSources(), (std::vector<fs::path>{"/scans/a.tif", "/scans/c.tif"}));
    EXPECT_EQ(bench.host->rememberedDestinations, std::vector<fs::path>{out.path()});
    ASSERT_EQ(bench.host->openedWith.size(), 1u);
    EXPECT_EQ(bench.host->openedWith[0], std::optional<fs::path>("/usr/share/applications/gimp.desktop"));
}

TEST_F(OpenPositivesTest, WithoutAWritableFolderOneIsAskedForAndCancellingDoesNothing)
{
    open({frames[1]});
    ASSERT_EQ(bench.host->openPanels.size(), 1u);
    EXPECT_TRUE(bench.exporter->calls().empty());
    EXPECT_TRUE(bench.host->rememberedDestinations.empty());

    // The same bench is used again, so the last check counts both runs: its single entry also
    // shows that the cancelled run opened nothing.
    bench.host->openPanelAnswer = {out.path()};
    open({frames[1]});
    EXPECT_EQ(exportedSources(), std::vector<fs::path>{"/scans/b.tif"});
    EXPECT_EQ(bench.host->rememberedDestinations, std::vector<fs::path>{out.path()});
    EXPECT_EQ(bench.host->opened.size(), 1u) << "opened in its default application";
}

TEST_F(OpenPositivesTest, RefusedWhileQuittingAfterExportsExportingOrApplyingAFilmBase)
{
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&)> set;
    };
    const Case cases[] = {
        {"quitting after exports", [](WorkspaceModel& m) { m.setDeferredTerminationRequested(true); }},
        {"an export running", [](WorkspaceModel& m) { m.setActiveExportOperationCount(1); }},
        {"a film base being applied", [](WorkspaceModel& m) { m.setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{1, 4}); }},
        {"no queued frame", [](WorkspaceModel&) {}},
    };
    // A writable folder is on hand, so a missing destination cannot be what stops the export.
    bench.host->writableDestination = out.path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(model());
        // The last case is told apart by its text, so a change to that wording has to be made in
        // both places.
        const WorkspaceModel::FrameIDSet ids =
            std::string(c.what) == "no queued frame" ? WorkspaceModel::FrameIDSet{brisane::Uuid::random()}
                                                      : WorkspaceModel::FrameIDSet{frames[0]};
        // Read after the state is set: with an export running it is 1 before and after the
        // command, in the other cases 0.
        const int count = model().activeExportOperationCount();
        ASSERT_TRUE(test::runToEnd(bench, model().openPositives(ids, std::nullopt)).value);
        EXPECT_EQ(model().activeExportOperationCount(), count);
        EXPECT_TRUE(bench.exporter->calls().empty());
        EXPECT_TRUE(bench.host->rememberedDestinations.empty());
        // The cases share one model, so the states are cleared before the next case; otherwise a
        // refusal could come from the previous one.
        model().setDeferredTerminationRequested(false);
        model().setActiveExportOperationCount(0);
        model().setFilmBaseApplyProgress(std::nullopt);
    }
}

}  // namespace
}  // namespace quessel
