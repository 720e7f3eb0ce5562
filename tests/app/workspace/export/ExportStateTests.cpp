// The export state of a frame: set on the queued frame, followed into the undo step of a
// removal, collected for a waiting quit, and saved only once a file was written.

#include <gtest/gtest.h>

#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/QueueValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using ExportState = brisane::ConversionExportState;
using Stage = brisane::ExportStage;

// Two queued frames whose states are set directly through the model. No export runs here, so no
// pictures are given to the loader.
class ExportStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
    }
    WorkspaceModel& model() { return bench.model(); }
    // The reference points into the queued frame: the frame must be in the queue, and the
    // reference must not be kept across its removal.
    const ExportState& stateOf(const brisane::Uuid& frame) { return model().job(frame)->exportState; }

    test::ModelTestBench bench;
    brisane::Uuid a;
    brisane::Uuid b;
};

TEST_F(ExportStateTest, OnlyAWrittenFileSchedulesASave)
{
    struct Case {
        const char* name;
        ExportState state;
        // How often the model announces a change of its persist task, which is how a scheduled
        // save shows.
        int saves;
    };
    const Case cases[] = {
        {"progress", ExportState::exporting(Stage::rendering, 0.5), 0},
        {"failure", ExportState::failed("The file could not be read."), 0},
        {"back to not exported", ExportState::notExported(), 0},
        {"written", ExportState::exported(std::nullopt, "/out/a.jpg"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder per case starts its count at 0, while frame a keeps the state the
        // previous case left.
        test::PropertyChangeRecorder changes(model());
        model().setExportState(a, c.state);
        EXPECT_EQ(stateOf(a), c.state);
        EXPECT_EQ(stateOf(b), ExportState::notExported());
        EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), c.saves);
    }
}

TEST_F(ExportStateTest, FailuresJoinTheWaitingQuitsListOnceAndOnlyWhileItWaits)
{
    // No quit is waiting yet, so this failure must not be listed, not even later when one is
    // requested.
    model().setExportState(a, ExportState::failed("Disk full."));
    EXPECT_TRUE(model().deferredTerminationFailures().empty());

    model().setDeferredTerminationRequested(true);
    model().setExportState(a, ExportState::failed("Disk full."));
    // The same failure of the same frame again adds no second line.
    model().setExportState(a, ExportState::failed("Disk full."));
    model().setExportState(b, ExportState::exporting(Stage::writing, 0.3));
    // The text equals a's, but each line begins with the file name, so this is an entry of its
    // own. The exporting state before it added nothing.
    model().setExportState(b, ExportState::failed("Disk full."));
    EXPECT_EQ(model().deferredTerminationFailures(), (std::vector<std::string>{"a.tif: Disk full.", "b.tif: Disk full."}));
}

TEST_F(ExportStateTest, ARemovedFramesStateLandsInTheNewestUndoStepThatCanRestoreIt)
{
    model().removeFromQueue({a});
    model().removeFromQueue({b});
    model().setExportState(b, ExportState::exporting(Stage::reading, 0));  // b's removal is the newest step
    test::PropertyChangeRecorder changes(model());
    // The newest step restores only b, so the state has to go past it to the older step that holds
    // a. A written file schedules no save here, because the frame is not in the queue.
    model().setExportState(a, ExportState::exported("/out/a.tif", std::nullopt));
    EXPECT_EQ(changes.count(WorkspaceProperty::undoStack), 1);
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 0);
    EXPECT_TRUE(model().jobs().empty());

    model().undoOrRedo(false);  // b comes back as it was
    ASSERT_NE(model().job(b), nullptr);
    EXPECT_EQ(stateOf(b), ExportState::exporting(Stage::reading, 0));
    model().undoOrRedo(false);  // a comes back with the state its export reached
    ASSERT_NE(model().job(a), nullptr);
    EXPECT_EQ(stateOf(a), ExportState::exported("/out/a.tif", std::nullopt));
}

TEST_F(ExportStateTest, AStateForAFrameNobodyHoldsIsDropped)
{
    test::PropertyChangeRecorder changes(model());
    // A random id is in neither the queue nor an undo step, so there is nowhere to put the state
    // and no property change may be announced.
    model().setExportState(brisane::Uuid::random(), ExportState::failed("gone"));
    EXPECT_TRUE(changes.changes().empty());
}

TEST_F(ExportStateTest, AnExportIsInProgressWhileARunCountsOrAFrameExports)
{
    EXPECT_FALSE(model().isExportInProgress());
    model().setActiveExportOperationCount(1);
    EXPECT_TRUE(model().isExportInProgress());
    // Lowers the count from 1 to 0, so the next check is true through the exporting frame alone.
    model().endExportOperation();
    model().setExportState(b, ExportState::exporting(Stage::writing, 0.9));
    EXPECT_TRUE(model().isExportInProgress());
    // A failed frame no longer counts as exporting, and with the count at 0 nothing else keeps the
    // export in progress.
    model().setExportState(b, ExportState::failed("no"));
    EXPECT_FALSE(model().isExportInProgress());
}

}  // namespace
}  // namespace quessel
