// Removing frames: the snapshot a removal keeps, the state it drops, the selection it repairs;
// the undo of a removal (rows back in place with their pictures, a newer duplicate giving way
// and handing over its RAW file, the selection restored) and its redo; the undo history
// without given frames; and whose file access ends when.

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include <memory>

#include <gtest/gtest.h>

#include "Brisane/platform/ImageMat.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::Uuid;
using M = WorkspaceModel;
using FrameIDSet = M::FrameIDSet;
namespace fs = std::filesystem;

// The grey value makes pictures distinguishable. It is stored in 8 bits and saturates at 255, so a
// value handed on by showRow, which adds up to 3, should not exceed 252 or two of the row's
// pictures would look alike.
brisane::Image image(int grey)
{
    return brisane::makeImage(cv::Mat(4, 6, CV_8UC1, cv::Scalar(grey)), brisane::ColorSpace::sRGB());
}

using test::waitForAnHour;

std::vector<Uuid> queueOrder(const WorkspaceModel& model)
{
    std::vector<Uuid> ids;
    for (const brisane::NegativeConversionJob& job : model.jobs())
        ids.push_back(job.id());
    return ids;
}

// Four frames at queue indices 0 to 3, with a active and b the one that has a RAW file. The
// recorder and the list of calls start empty after this setup, so tests can count the saves of
// their own steps.
class RemovalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif", fs::path("/scans/b.dng"));
        c = bench.addFrame("/scans/c.tif");
        d = bench.addFrame("/scans/d.tif");
        model().selectFrames({a});
        model().clearNotYetBuiltCalls();
        changes = std::make_unique<test::PropertyChangeRecorder>(model());
    }

    WorkspaceModel& model() { return bench.model(); }

    // What a queue row shows, with a thumbnail analysis.
    void showRow(const Uuid& frame, int grey)
    {
        // The four pictures of a row get neighbouring greys, 40 to 43 for a grey of 40, so a
        // picture restored into the wrong map can be told from the right one.
        model().modifyThumbnails([&](auto& map) { map[frame] = image(grey); });
        model().modifyDisplayThumbnails([&](auto& map) { map[frame] = image(grey + 1); });
        model().modifyPositiveThumbnails([&](auto& map) { map[frame] = image(grey + 2); });
        // The positive is recorded as made from the job's present recipe and, below, its present
        // source file. That makes it current, and so the undo of a removal finds nothing to render
        // for the row.
        model().modifyPositiveThumbnailRecipes([&](auto& map) { map[frame] = model().job(frame)->recipe; });
        model().modifyPositiveThumbnailSources([&](auto& map) { map[frame] = image(grey + 3); });
        model().modifyPositiveThumbnailSourceURLs([&](auto& map) { map[frame] = model().job(frame)->sourceURL(); });
        brisane::NegativeAutoAnalysis analysis;
        analysis.luminance.tWhite = 0.01 * grey;
        model().modifyThumbnailAnalyses([&](auto& map) { map[frame] = analysis; });
        model().modifyThumbnailAnalysisKeys([&](auto& map) { map[frame] = {}; });
    }

    test::ModelTestBench bench;
    // Announced changes since the trace was last cleared: a scheduled save sets persistTask.
    std::unique_ptr<test::PropertyChangeRecorder> changes;
    int savesScheduled() const { return changes->count(WorkspaceProperty::persistTask); }
    Uuid a;
    Uuid b;
    Uuid c;
    Uuid d;
};

TEST_F(RemovalTest, RemovingFramesNoneOfWhichIsQueuedChangesNothing)
{
    // Both ways to remove are tried: removeFromQueue, which records an undo step, and
    // removeFrames, which hands the snapshot to its caller and here has none to give.
    model().removeFromQueue({Uuid::random()});
    EXPECT_FALSE(model().removeFrames({Uuid::random()}));
    EXPECT_EQ(model().jobs().size(), 4u);
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_TRUE(model().notYetBuiltCalls().empty()) << "no save";
}

TEST_F(RemovalTest, TheSnapshotHoldsTheRowsInQueueOrderWithWhatTheyShowed)
{
    // a was selected already, so c is the one newly selected frame and becomes active. This
    // activation schedules the first of the two saves counted at the end, as it may not be
    // announced until after the recorder is cleared.
    model().selectFrames({a, c});
    showRow(c, 40);
    const M::AppliedFilmBaseMark mark{Uuid::random(), "Gold 200"};
    // c and d are given different things to lose: c a film base mark, person labels and a
    // generation, d merely the reason why it has no thumbnail. The snapshot must keep them with
    // the right row.
    model().modifyAppliedFilmBaseByJobID([&](auto& marks) { marks[c] = mark; });
    model().modifyPersonLabelsByJobID([&](auto& labels) { labels[c] = {}; });
    model().modifyThumbnailUnavailableReasons([&](auto& reasons) { reasons[d] = M::QueueThumbnailUnavailableReason::onlineOnly; });
    model().modifyHealSpotGenerationByJobID([&](auto& generations) { generations[c] = 4; });
    model().clearNotYetBuiltCalls();
    changes->clear();

    // The ids come in the wrong order and with one that is not queued. The rows are still expected
    // in queue order, c before d, with the unknown id left out.
    const std::optional<M::QueueRemovalSnapshot> snapshot = model().removeFrames({d, c, Uuid::random()});

    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->rows.size(), 2u);
    EXPECT_EQ(snapshot->rows[0].job.id(), c);
    // The indices are those from before the removal: d is recorded at 3, not at the 2 it would
    // have once c is gone. Putting rows back in ascending order then lands each in its old place.
    EXPECT_EQ(snapshot->rows[0].index, 2u);
    EXPECT_EQ(snapshot->rows[1].job.id(), d);
    EXPECT_EQ(snapshot->rows[1].index, 3u);
    EXPECT_EQ(snapshot->rows[0].appliedFilmBase, mark);
    // The labels are optional per row. An empty entry, as c has, is kept as present, while d never
    // had one and records nothing.
    EXPECT_TRUE(snapshot->rows[0].personLabels);
    EXPECT_FALSE(snapshot->rows[1].personLabels);
    const M::QueueRowImages& images = snapshot->rows[0].rowImages;
    EXPECT_FALSE(images.thumbnail.isNull());
    EXPECT_FALSE(images.positiveThumbnailSource.isNull());
    EXPECT_TRUE(images.thumbnailAnalysis);
    EXPECT_EQ(snapshot->rows[1].rowImages.unavailableReason, M::QueueThumbnailUnavailableReason::onlineOnly);
    EXPECT_EQ(snapshot->selectedJobIDs, (FrameIDSet{a, c}));
    EXPECT_EQ(snapshot->activeJobID, c);
    EXPECT_EQ(snapshot->queueIDsAtRemoval, (FrameIDSet{a, b, c, d})) << "the removed frames included";
    EXPECT_EQ(queueOrder(model()), (std::vector<Uuid>{a, b}));
    // The generation outlives its frame and is raised by the removal: from 4 to 5 for c, and from
    // no entry to 1 for d.
    EXPECT_EQ(model().healSpotGenerationByJobID().at(c), 5);
    EXPECT_EQ(model().healSpotGenerationByJobID().at(d), 1);
    EXPECT_FALSE(model().thumbnails().contains(c));
    EXPECT_TRUE(bench.bookmarks->endedAccesses.empty()) << "a removal ends no access";
    EXPECT_EQ(savesScheduled(), 2) << "the activation's and the removal's";
}

TEST_F(RemovalTest, TheSelectionIsRepairedFromWhatStaysSelectedElseTheFirstFrame)
{
    // The numbers are queue indices, 0 for a.tif to 3 for d.tif. They become ids once the case has
    // made its own frames.
    struct Row {
        const char* what;
        std::vector<int> selected;
        std::vector<int> removed;
        std::vector<int> selection;
        std::optional<int> active;
    };
    // The frame furthest down the queue becomes active, so selecting 0, 1 and 3 activates 3. When
    // 3 is removed, 0 follows as the first that stays selected. When 1 and 2 both go, nothing
    // selected is left and the first queued frame is selected instead.
    const Row rows[] = {
        {"the active frame leaves, two selected stay", {0, 1, 3}, {3}, {0, 1}, 0},
        {"every selected frame leaves", {1, 2}, {1, 2}, {0}, 0},
        {"the last frames leave", {0}, {0, 1, 2, 3}, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ModelTestBench fresh;
        WorkspaceModel& model = fresh.makeModel();
        const std::vector<Uuid> frames = {fresh.addFrame("/scans/a.tif"), fresh.addFrame("/scans/b.tif"),
                                          fresh.addFrame("/scans/c.tif"), fresh.addFrame("/scans/d.tif")};
        auto ids = [&](const std::vector<int>& indices) {
            FrameIDSet set;
            for (int index : indices)
                set.insert(frames[std::size_t(index)]);
            return set;
        };
        model.selectFrames(ids(row.selected));  // the lowest newly selected frame is active
        model.setLoupeImage(image(10));
        model.clearNotYetBuiltCalls();
        // Set after the selection, because a switch of the active frame ends the brush by itself.
        // That it is gone at the end is then the work of the removal.
        model.setActiveBrushComponentID(Uuid::random());

        (void)model.removeFrames(ids(row.removed));

        EXPECT_EQ(model.selectedJobIDs(), ids(row.selection));
        EXPECT_EQ(model.activeJobID(), row.active ? std::optional(frames[std::size_t(*row.active)]) : std::nullopt);
        EXPECT_FALSE(model.activeBrushComponentID()) << "the brush ended";
        EXPECT_TRUE(model.loupeImage().isNull()) << "the removed active frame's loupe image";
    }
}

TEST_F(RemovalTest, RemovingTheFrameOfTheRunningRenderPassCancelsIt)
{
    // The task would run for an hour, so it is still unfinished when the frame is removed. The
    // frame is b while a is active: what counts is the frame the pass belongs to.
    const Task<void> pass = model().tasks().start(waitForAnHour());
    model().setRenderPassTask(pass);
    model().setRenderPassJobID(b);

    (void)model().removeFrames({b});

    EXPECT_TRUE(pass.isCancelled());
    EXPECT_EQ(model().renderPassJobID(), b) << "the render loop's slots are its own";
}

TEST_F(RemovalTest, UndoPutsTheRowsBackInPlaceWithWhatTheyShowedAndTheSelection)
{
    // Two steps are needed to make a active. Selecting all three at once would activate c, the
    // furthest down, and the undo could not be seen to restore a recorded active frame that
    // differs from that choice.
    model().selectFrames({b, c});
    model().selectFrames({b, c, a});  // a is active, selected last
    showRow(a, 10);
    showRow(b, 20);
    showRow(c, 40);
    const brisane::Image thumbnailOfB = model().thumbnails().at(b);
    const brisane::Image positiveOfC = model().positiveThumbnails().at(c);
    const M::AppliedFilmBaseMark mark{Uuid::random(), "Portra 160"};
    model().modifyAppliedFilmBaseByJobID([&](auto& marks) { marks[b] = mark; });
    model().modifyPersonLabelsByJobID([&](auto& labels) { labels[c] = {}; });
    const std::size_t at = *model().jobIndex(c);
    // A conversion under way does not continue in a restored row. c must come back as untouched,
    // or it would be shown as converting with no work behind it.
    model().modifyJobs([&](M::FrameList& jobs) { jobs[at].previewState = brisane::ConversionPreviewState::converting(); });
    model().removeFromQueue({a, b, c});
    ASSERT_EQ(queueOrder(model()), std::vector<Uuid>{d});
    // Counted after the removal, which activates d. The scheduler is run before the second count,
    // so a decode that the undo had put off would show as well.
    const int decodes = bench.imageLoader->downsampledDecodeCount();  // the active frame's render may decode
    model().clearNotYetBuiltCalls();

    model().undoOrRedo(false);

    EXPECT_EQ(queueOrder(model()), (std::vector<Uuid>{a, b, c, d}));
    EXPECT_TRUE(model().thumbnails().at(b).isSameImage(thumbnailOfB));
    EXPECT_TRUE(model().positiveThumbnails().at(c).isSameImage(positiveOfC));
    EXPECT_TRUE(model().thumbnailAnalyses().contains(b));
    EXPECT_TRUE(model().positiveThumbnailRecipes().contains(c));
    EXPECT_EQ(model().appliedFilmBaseByJobID().at(b), mark);
    EXPECT_TRUE(model().personLabelsByJobID().contains(c));
    EXPECT_TRUE(model().job(c)->previewState.is<brisane::ConversionPreviewState::Untouched>()) << "was converting";
    EXPECT_EQ(model().selectedJobIDs(), (FrameIDSet{a, b, c}));
    EXPECT_EQ(model().activeJobID(), a);
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.imageLoader->downsampledDecodeCount(), decodes) << "the rows come back without decoding";
    EXPECT_FALSE(model().positiveThumbnailTasks().contains(b)) << "its positive came back current: nothing renders";
    // The removal raised the generation from no entry to 1, and 1 is what remains after the undo.
    EXPECT_EQ(model().healSpotGenerationByJobID().at(b), 1) << "undoing the removal does not lower it";
    ASSERT_EQ(model().redoStack().size(), 1u);
    // The redo step names the rows by id, in queue order. It needs no snapshot, as redoing removes
    // the rows afresh and takes a new one.
    EXPECT_EQ(std::get<M::UndoStep::RemoveRowsAgain>(model().redoStack()[0].value).jobIDs, (std::vector<Uuid>{a, b, c}));
    EXPECT_TRUE(bench.bookmarks->endedAccesses.empty());

    model().undoOrRedo(true);

    EXPECT_EQ(queueOrder(model()), std::vector<Uuid>{d});
    // The redone removal goes back on the undo stack as a step with a snapshot, so undo and redo
    // can alternate.
    ASSERT_EQ(model().undoStack().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<M::UndoStep::RestoreRemovedRows>(model().undoStack()[0].value));
    EXPECT_TRUE(bench.bookmarks->endedAccesses.empty()) << "the redone removal holds the access again";
}

TEST_F(RemovalTest, ARowComesBackAtTheEndOfAQueueThatBecameShorterAndLoadsItsThumbnail)
{
    bench.imageLoader->setImage("/scans/d.tif", image(70));
    // This removal is the one undo step, since removeFrames below records none. The undo therefore
    // brings back d alone. Its recorded index is 3, but just c is left in the queue, so d goes to
    // the end at index 1.
    model().removeFromQueue({d});
    (void)model().removeFrames({a, b});

    model().undoOrRedo(false);

    EXPECT_EQ(queueOrder(model()), (std::vector<Uuid>{c, d}));
    EXPECT_EQ(model().activeJobID(), c) << "d was not selected when it left";
    // The load runs through the scheduler, so the thumbnail is not there directly after the undo.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().thumbnails().contains(d); }))
        << "a row that showed nothing loads its thumbnail";
}

TEST_F(RemovalTest, UndoAfterTheScanWasAddedAgainReplacesTheNewerEntryAndTakesItsRawFile)
{
    const std::size_t atA = *model().jobIndex(a);
    // The sample is put into the recipe before the removal, so the snapshot carries it. It belongs
    // to the scan's pixels and has to go once the restored row gains a RAW file.
    model().modifyJobs([&](M::FrameList& jobs) { jobs[atA].recipe.filmBaseSample = brisane::FilmBaseSample{}; });
    model().removeFromQueue({a});
    // The same scan is queued again under a new id, this time with a RAW file that the removed row
    // did not have. Two rows for one file may not remain, so the undo has to choose between them.
    const Uuid again = bench.addFrame("/scans/a.tif", fs::path("/scans/a.dng"));  // found its RAW sibling
    const std::size_t at = *model().jobIndex(again);
    // The bytes serve as a mark: found in the restored row, they show that the bookmark was taken
    // over together with the path.
    model().modifyJobs([&](M::FrameList& jobs) { jobs[at].rawBookmark = std::vector<std::uint8_t>{7, 7}; });
    const Uuid secondC = bench.addFrame("/scans/c.tif");  // a copy of c's file: no duplicate of a
    // An older step naming the newer entry (as a later step would, were it not below the removal).
    model().modifyUndoStack([&](M::UndoSteps& steps) {
        // Inserted at the front, the oldest end, so the undo below still takes the removal. The
        // step names the newer entry alone, and when that entry gives way nothing is left of the
        // step.
        steps.insert(steps.begin(), M::UndoStep{M::UndoStep::Recipes{{{again, {}, std::nullopt}}}});
    });
    model().clearNotYetBuiltCalls();

    model().undoOrRedo(false);

    EXPECT_FALSE(model().isQueued(again));
    EXPECT_TRUE(model().isQueued(secondC));
    ASSERT_TRUE(model().isQueued(a));
    EXPECT_EQ(model().job(a)->rawURL, fs::path("/scans/a.dng"));
    EXPECT_EQ(model().job(a)->rawBookmark, (std::vector<std::uint8_t>{7, 7}));
    EXPECT_FALSE(model().job(a)->recipe.filmBaseSample)
        << "automatic now decodes the RAW file: the scan's film-base sample is dropped";
    EXPECT_TRUE(model().undoStack().empty()) << "the newer entry's step went with it";
    EXPECT_TRUE(bench.bookmarks->endedAccesses.empty());

    model().undoOrRedo(true);

    EXPECT_FALSE(model().isQueued(a));
    EXPECT_FALSE(model().isQueued(again)) << "the newer entry does not come back";
}

TEST_F(RemovalTest, AQueuedRawFileOfARemovedRowGivesWayToo)
{
    model().removeFromQueue({b});
    // This frame's own file is the one b lists as its RAW file. Duplicates are thus found by the
    // RAW path of a removed row too, not just by its scan.
    const Uuid rawAlone = bench.addFrame("/scans/b.dng");

    model().undoOrRedo(false);

    EXPECT_FALSE(model().isQueued(rawAlone));
    EXPECT_EQ(queueOrder(model()), (std::vector<Uuid>{a, b, c, d}));
}

TEST_F(RemovalTest, UndoStepsWithoutFramesKeepsWhatStillNamesOtherFrames)
{
    const brisane::NegativeConversionRecipe recipe;
    M::UndoSteps steps;
    // Five steps go in and three come out. The first loses a and keeps b, the second and fourth
    // name a alone and disappear, and the last keeps c. The third is a removal and stays, even
    // though a is its one row.
    steps.push_back({M::UndoStep::Recipes{{{a, recipe, std::nullopt}, {b, recipe, std::nullopt}}}});
    steps.push_back({M::UndoStep::RemoveRowsAgain{{a}}});
    // The snapshot comes from a real removal, which works while a is still queued. A second
    // removal of a would return no snapshot to dereference.
    steps.push_back({M::UndoStep::RestoreRemovedRows{*model().removeFrames({a})}});
    steps.push_back({M::UndoStep::Recipes{{{a, recipe, std::nullopt}}}});
    steps.push_back({M::UndoStep::RemoveRowsAgain{{c, a}}});

    const M::UndoSteps kept = M::undoStepsWithoutFrames(std::move(steps), {a});

    ASSERT_EQ(kept.size(), 3u);
    const auto& recipes = std::get<M::UndoStep::Recipes>(kept[0].value).entries;
    ASSERT_EQ(recipes.size(), 1u);
    EXPECT_EQ(recipes[0].jobID, b);
    EXPECT_EQ(std::get<M::UndoStep::RestoreRemovedRows>(kept[1].value).snapshot.rows[0].job.id(), a)
        << "a removal is kept whole";
    EXPECT_EQ(std::get<M::UndoStep::RemoveRowsAgain>(kept[2].value).jobIDs, std::vector<Uuid>{c});
}

TEST_F(RemovalTest, RestoringTheSelectionActivatesTheRecordedFrameEvenWhenAlreadySelected)
{
    model().selectFrames({a, c});
    ASSERT_EQ(model().activeJobID(), c);
    // Selecting the same frames again would leave a active, since the selection does not change.
    // The restore therefore has to set the recorded frame itself.
    model().setActiveJobID(a);  // the same selection with another active frame

    model().restoreRemovalSelection({a, c, Uuid::random()}, c);

    EXPECT_EQ(model().selectedJobIDs(), (FrameIDSet{a, c}));
    EXPECT_EQ(model().activeJobID(), c);

    // No id of the recorded selection is queued, so the recorded absence of an active frame is not
    // applied either.
    model().restoreRemovalSelection({Uuid::random()}, std::nullopt);
    EXPECT_EQ(model().activeJobID(), c) << "nothing recorded is queued: nothing changes";
}

TEST_F(RemovalTest, ClearingTheQueueEndsTheAccessOfEveryFileRemovingEndsNone)
{
    (void)model().removeFrames({b});
    EXPECT_TRUE(bench.bookmarks->endedAccesses.empty());

    // e brings a scan and a RAW file, so ending its access has to cover two paths. It is the last
    // in the queue, which is how its id is found below.
    bench.addFrame("/scans/e.tif", fs::path("/scans/e.nef"));
    model().forgetRemovedFrames({a, c, d, model().jobs().back().id()}, true);

    EXPECT_TRUE(model().jobs().empty());
    // The files come in queue order with a scan before its RAW file. Those of b are absent: it was
    // removed earlier and is not among the frames given here.
    EXPECT_EQ(bench.bookmarks->endedAccesses,
              (std::vector<fs::path>{"/scans/a.tif", "/scans/c.tif", "/scans/d.tif", "/scans/e.tif", "/scans/e.nef"}));
    EXPECT_FALSE(model().activeJobID());
}

}  // namespace
}  // namespace quessel
