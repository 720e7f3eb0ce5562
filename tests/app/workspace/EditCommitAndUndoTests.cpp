// Edit commit and undo on the virtual clock: what a step records, the step limit and the
// redo stack, coalescing of continuous edits and of gestures, undo and redo of recipe steps
// (what they restore, invalidate, render and select), dead steps skipped in one command, and
// the file access of removed rows ended exactly once when their step is thrown away.

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include <memory>

#include <gtest/gtest.h>

#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/GreyImages.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::Uuid;
using M = WorkspaceModel;
namespace fs = std::filesystem;

using test::smallGreyImage;

// Drives a WorkspaceModel on a hand-moved clock through commits, removals, undo and redo, then
// reads back its stacks, per-frame maps and announced changes. A step is pushed before the recipe
// changes, so it holds the state to return to; undo applies it and puts the state it replaced on
// the redo stack, and redo does the reverse. Tests start with three queued frames and a selected.
// Loops over cases share one model, so what a pass leaves behind matters to the next. Caches,
// marks and gestures are seeded directly, which shows what undo itself drops or keeps.
class EditCommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif", fs::path("/scans/b.dng"));
        c = bench.addFrame("/scans/c.tif");
        // Selection comes before the call list is emptied and before the recorder is made, so
        // nothing that setup causes is counted in a test.
        model().selectFrames({a});
        model().clearNotYetBuiltCalls();
        changes = std::make_unique<test::PropertyChangeRecorder>(model());
    }

    WorkspaceModel& model() { return bench.model(); }
    // The lookup is dereferenced unchecked, so the frame must be queued.
    const brisane::NegativeConversionRecipe& recipeOf(const Uuid& frame) { return model().job(frame)->recipe; }
    // Records no step. A test that wants the change undone has to commit first, as editExposure
    // does.
    void setExposure(const Uuid& frame, double exposure)
    {
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](M::FrameList& jobs) { jobs[at].recipe.exposure = exposure; });
    }
    // An edit of `frame` the way every recipe-changing operation makes one: the step, then the change.
    void editExposure(const Uuid& frame, double exposure)
    {
        model().setLastRecipeEditDate(std::nullopt);
        // The step copies the recipe as it stands, so it must precede the change: after
        // editExposure(a, 1) on a new frame the step holds 0 and the recipe 1. In the other order
        // undo would restore the value just set.
        model().commitEdit({frame});
        setExposure(frame, exposure);
    }
    // std::get throws when the step holds another alternative, such as removed rows, so a step of
    // the wrong kind fails the test.
    const M::UndoStep::Recipes& recipesStep(const M::UndoStep& step)
    {
        return std::get<M::UndoStep::Recipes>(step.value);
    }

    // Declared before the recorder, which is made from its model, so that the recorder is
    // destroyed first.
    test::ModelTestBench bench;
    // Announced changes since the trace was last cleared: a scheduled save sets persistTask.
    std::unique_ptr<test::PropertyChangeRecorder> changes;
    int savesScheduled() const { return changes->count(WorkspaceProperty::persistTask); }
    Uuid a;
    Uuid b;
    Uuid c;
};

TEST_F(EditCommitTest, AStepHoldsTheQueuedFramesInTheGivenOrderWithTheirFilmBases)
{
    const M::AppliedFilmBaseMark portra{Uuid::random(), "Portra 400"};
    model().modifyAppliedFilmBaseByJobID([&](auto& marks) { marks[c] = portra; });
    setExposure(c, 0.7);

    // c before a is the reverse of queue order, which shows that the step follows the argument and
    // not the queue. The random id between them must leave no gap in the entries.
    model().commitEdit({c, Uuid::random(), a});

    ASSERT_EQ(model().undoStack().size(), 1u);
    const auto& entries = recipesStep(model().undoStack()[0]).entries;
    ASSERT_EQ(entries.size(), 2u) << "an id that names no frame is skipped";
    EXPECT_EQ(entries[0].jobID, c);
    EXPECT_EQ(entries[0].recipe.exposure, 0.7);
    EXPECT_EQ(entries[0].mark, portra);
    EXPECT_EQ(entries[1].jobID, a);
    EXPECT_FALSE(entries[1].mark);

    model().commitEdit({Uuid::random()});
    EXPECT_EQ(model().undoStack().size(), 1u) << "no frame, no step";
}

TEST_F(EditCommitTest, TheStepPastTheLimitDropsTheOldestAndEndsItsRowsAccessOnce)
{
    model().removeFromQueue({b});  // the oldest step holds b's source and RAW files
    // The removal is already one step, so counting from 1 adds undoStepLimit - 1 edits and fills
    // the stack exactly, with nothing dropped yet.
    for (std::size_t edit = 1; edit < M::undoStepLimit; ++edit)
        editExposure(a, double(edit));
    ASSERT_EQ(model().undoStack().size(), M::undoStepLimit);
    EXPECT_TRUE(bench.bookmarks->endedAccesses.empty()) << "a removal held in the stack keeps its access";

    // One step too many: the removal leaves the front and its two paths are released. Each recipe
    // step holds the value before its edit, so the step of edit 1 is now first with exposure 0,
    // and the step of edit 2 follows with exposure 1.
    editExposure(a, -1);

    EXPECT_EQ(model().undoStack().size(), M::undoStepLimit);
    EXPECT_TRUE(std::holds_alternative<M::UndoStep::Recipes>(model().undoStack().front().value));
    EXPECT_EQ(recipesStep(model().undoStack()[0]).entries[0].recipe.exposure, 0) << "the first edit's step is the oldest now";
    EXPECT_EQ(recipesStep(model().undoStack()[1]).entries[0].recipe.exposure, 1);
    EXPECT_EQ(bench.bookmarks->endedAccesses, (std::vector<fs::path>{"/scans/b.tif", "/scans/b.dng"}));

    // The step dropped this time holds recipes and no files, so the list of ended accesses must
    // stay at two.
    editExposure(a, -2);
    EXPECT_EQ(bench.bookmarks->endedAccesses.size(), 2u) << "ended once";
}

TEST_F(EditCommitTest, ANewStepEmptiesTheRedoStackEndingOnlyTheAccessOfRemovedRowsInIt)
{
    editExposure(a, 1);
    model().removeFromQueue({b});
    model().undoOrRedo(false);  // b is back; the redo stack holds the ids to remove again
    ASSERT_TRUE(model().isQueued(b));
    // A removal waiting in the redo stack with its rows (seeded: the commands themselves leave
    // only ids there).
    std::optional<M::QueueRemovalSnapshot> removal = model().removeFrames({c});
    // removeFrames gives the snapshot to its caller and leaves the redo stack alone, so this makes
    // two steps there: the ids of b and the row of c.
    model().modifyRedoStack(
        [&](M::UndoSteps& steps) { steps.push_back(M::UndoStep{M::UndoStep::RestoreRemovedRows{std::move(*removal)}}); });
    ASSERT_EQ(model().redoStack().size(), 2u);

    // The commit throws both redo steps away. Only the seeded one owns a removed row; ending
    // access for the ids of b would cut off a frame that is in the queue.
    editExposure(a, 2);

    EXPECT_TRUE(model().redoStack().empty());
    EXPECT_EQ(bench.bookmarks->endedAccesses, std::vector<fs::path>{"/scans/c.tif"})
        << "the removed row's access ends; b, queued again, keeps its own";
}

TEST_F(EditCommitTest, ContinuousEditsLessThanTheWindowApartShareOneStep)
{
    struct Case {
        const char* what;
        std::chrono::milliseconds gap;
        std::size_t steps;
    };
    // The window's upper end is exclusive: 799 ms joins the open step, 800 ms starts another.
    const Case cases[] = {
        {"0.5 s apart", 500ms, 1},
        {"just under 0.8 s", 799ms, 1},
        {"exactly 0.8 s", 800ms, 2},
        {"a pause of 2 s", 2000ms, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The clock does not move after a pass's last edit, so a date left over from it would make
        // the next pass's first edit look continuous. Both the stack and the date are reset.
        model().modifyUndoStack([](M::UndoSteps& steps) { steps.clear(); });
        model().setLastRecipeEditDate(std::nullopt);

        model().commitCoalescedEdit(a);
        bench.scheduler.advance(test.gap);
        model().commitCoalescedEdit(a);

        EXPECT_EQ(model().undoStack().size(), test.steps);
        // An edit that joins a step moves the date too, so the window is measured from the latest
        // edit and not from the one that opened the step.
        EXPECT_EQ(model().lastRecipeEditDate(), bench.scheduler.wallClock().now());
    }
}

TEST_F(EditCommitTest, ALongDragStaysOneStepAndAClockThatWentBackJoinsIt)
{
    model().commitCoalescedEdit(a);
    for (int edit = 0; edit < 20; ++edit) {
        bench.scheduler.advance(700ms);
        model().commitCoalescedEdit(a);
    }
    EXPECT_EQ(model().undoStack().size(), 1u) << "14 s of edits, each within the window of the one before";

    // The elapsed time is now minus one hour, which is below 0.8 s, so the edit joins instead of
    // opening a step.
    model().setLastRecipeEditDate(bench.scheduler.wallClock().now() + 1h);  // the clock was set back since
    model().commitCoalescedEdit(a);
    EXPECT_EQ(model().undoStack().size(), 1u);

    // No time passes between the edits of a and b, so the window alone would join them; the second
    // step is due to the change of frame.
    model().selectFrames({b});  // a new frame opens a step of its own
    model().commitCoalescedEdit(b);
    EXPECT_EQ(model().undoStack().size(), 2u);
}

TEST_F(EditCommitTest, AGestureRecordsOneStepAtItsFirstChangeAndOtherFramesCoalesce)
{
    for (const bool toneCurve : {true, false}) {
        SCOPED_TRACE(toneCurve ? "tone-curve drag" : "range-mask slider drag");
        model().modifyUndoStack([](M::UndoSteps& steps) { steps.clear(); });
        model().setLastRecipeEditDate(std::nullopt);
        // The gesture starts with its flag false. The first edit of a pushes the step and sets the
        // flag, and later edits that find it set push nothing.
        if (toneCurve)
            model().setToneCurveGraphGesture(M::ToneCurveGraphGestureState{a, false});
        else
            model().setRangeMaskSliderGesture(M::RangeMaskSliderGestureState{a, false});

        for (int edit = 0; edit < 3; ++edit) {
            EXPECT_TRUE(model().commitGestureAwareEdit(a));
            // Far beyond the 0.8 s window: by the coalescing rule these three edits would make
            // three steps.
            bench.scheduler.advance(5s);  // however slowly the user drags
        }

        EXPECT_EQ(model().undoStack().size(), 1u);
        EXPECT_FALSE(model().lastRecipeEditDate()) << "a gesture leaves the coalescing date alone";
        EXPECT_TRUE(toneCurve ? model().toneCurveGraphGesture()->didPushSnapshot
                              : model().rangeMaskSliderGesture()->didPushSnapshot);

        // b is not the gesture's frame, so its edits go by the window. The first opens a step and
        // the second, at the same instant, joins it: 1 + 1 = 2.
        EXPECT_TRUE(model().commitGestureAwareEdit(b));
        EXPECT_TRUE(model().commitGestureAwareEdit(b));
        EXPECT_EQ(model().undoStack().size(), 2u) << "another frame's edits coalesce";
        EXPECT_TRUE(model().lastRecipeEditDate());
        // Each pass sets only one of the two gestures, so both are cleared; otherwise the
        // tone-curve gesture, its flag already true, would still be active in the slider pass.
        model().setToneCurveGraphGesture(std::nullopt);
        model().setRangeMaskSliderGesture(std::nullopt);
    }
}

TEST_F(EditCommitTest, AnEmptyStackUndoesNothing)
{
    // A date is set to show that undo on an empty stack leaves it alone, whereas applying a step
    // clears it.
    model().setLastRecipeEditDate(bench.scheduler.wallClock().now());
    for (const bool redo : {false, true})
        model().undoOrRedo(redo);
    EXPECT_TRUE(model().notYetBuiltCalls().empty()) << "no render, no save";
    EXPECT_TRUE(model().lastRecipeEditDate());
}

TEST_F(EditCommitTest, UndoOnTheActiveFrameRestoresRecipeAndFilmBaseAndRendersAtOnce)
{
    const M::AppliedFilmBaseMark applied{Uuid::random(), "Ektar"};
    // This step holds exposure 0 and no film base. What is seeded from here to the undo is state
    // that the undo must either reset or leave as it is.
    editExposure(a, 1.5);
    model().modifyAppliedFilmBaseByJobID([&](auto& marks) { marks[a] = applied; });  // applied after the step
    model().modifyAnalyses([&](auto& analyses) { analyses[a] = {}; });
    model().setToneCurveGraphGesture(M::ToneCurveGraphGestureState{a, true});
    model().setLastRecipeEditDate(bench.scheduler.wallClock().now());
    model().setParkedQuietPoint(a);
    model().clearNotYetBuiltCalls();
    // Both counters are made after the seeding, so they see the undo alone.
    test::RenderRequestCounter renders(model());
    test::PropertyChangeRecorder overlay(model());
    changes->clear();

    model().undoOrRedo(false);

    EXPECT_EQ(recipeOf(a).exposure, 0);
    EXPECT_FALSE(model().appliedFilmBaseByJobID().contains(a)) << "a mark applied after the step goes";
    EXPECT_TRUE(model().job(a)->previewState.is<brisane::ConversionPreviewState::Adjusted>());
    EXPECT_TRUE(model().analyses().contains(a)) << "only a slider moved: nothing is invalidated";
    // A frame without an entry counts as 0, so the first applied step gives 1 and the redo below
    // gives 2.
    EXPECT_EQ(model().healSpotGenerationByJobID().at(a), 1);
    EXPECT_EQ(model().activeJobID(), a);
    EXPECT_EQ(model().selectedJobIDs(), M::FrameIDSet{a});
    EXPECT_FALSE(model().toneCurveGraphGesture());
    EXPECT_FALSE(model().lastRecipeEditDate());
    EXPECT_EQ(renders.count(), 1);
    EXPECT_EQ(overlay.count(WorkspaceProperty::maskOverlayRunToken), 1) << "the overlay refreshed (no layer: cleared)";
    EXPECT_FALSE(model().parkedQuietPoint()) << "the quiet point resumed";
    EXPECT_EQ(savesScheduled(), 1);
    ASSERT_EQ(model().redoStack().size(), 1u);
    // The redo step was taken from the state being left, film base included; that is how the redo
    // can bring the mark back.
    EXPECT_EQ(recipesStep(model().redoStack()[0]).entries[0].mark, applied);

    model().undoOrRedo(true);

    EXPECT_EQ(recipeOf(a).exposure, 1.5);
    EXPECT_EQ(model().appliedFilmBaseByJobID().at(a), applied);
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_TRUE(model().redoStack().empty());
    EXPECT_EQ(model().healSpotGenerationByJobID().at(a), 2);
}

TEST_F(EditCommitTest, UndoOfAnotherFramesEditSelectsThatFrameAlone)
{
    editExposure(c, 2);
    // c is now neither active nor selected, so undo has to change both before the user can see
    // what it restored.
    model().selectFrames({a, b});
    model().clearNotYetBuiltCalls();
    test::RenderRequestCounter renders(model());

    model().undoOrRedo(false);

    EXPECT_EQ(recipeOf(c).exposure, 0);
    EXPECT_EQ(model().selectedJobIDs(), M::FrameIDSet{c});
    EXPECT_EQ(model().activeJobID(), c);
    EXPECT_EQ(renders.count(), 1) << "through activation";
}

TEST_F(EditCommitTest, AFailedFrameKeepsItsStateThroughUndo)
{
    const auto failed = brisane::ConversionPreviewState::failed("The file could not be decoded.");
    const std::size_t at = *model().jobIndex(a);
    // Undo otherwise sets an edited frame's preview state to Adjusted; restoring a recipe does not
    // make an undecodable file readable, so a failure has to stay.
    model().modifyJobs([&](M::FrameList& jobs) { jobs[at].previewState = failed; });
    editExposure(a, 1);

    model().undoOrRedo(false);

    EXPECT_EQ(model().job(a)->previewState, failed);
}

TEST_F(EditCommitTest, UndoInvalidatesOnlyWhatTheRestoredRecipeChanges)
{
    struct Case {
        const char* what;
        std::function<void(brisane::NegativeConversionRecipe&)> edit;
        bool analysisDropped;
        bool sourceDropped;
    };
    // Three levels of cost: exposure keeps both caches, the film type drops the analysis but keeps
    // the source preview, and the input source drops both.
    const Case cases[] = {
        {"a slider", [](auto& r) { r.exposure = 1; }, false, false},
        {"the film type", [](auto& r) { r.filmType = brisane::FilmType::colorNegative; }, true, false},
        {"the input source", [](auto& r) { r.qsInputSource = brisane::QSInputSource::rgbScan; }, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().selectFrames({b});  // b has a RAW sibling: the scan is another file
        model().commitEdit({b});
        const std::size_t at = *model().jobIndex(b);
        model().modifyJobs([&](M::FrameList& jobs) { test.edit(jobs[at].recipe); });
        // The caches are filled after the edit, so an entry missing at the end was dropped by the
        // undo and not by the change before it.
        model().modifyAnalyses([&](auto& analyses) { analyses[b] = {}; });
        model().modifySourcePreviews([&](auto& previews) { previews[b] = smallGreyImage(); });

        model().undoOrRedo(false);

        // Back at the default recipe, which is also where the next case has to start.
        EXPECT_EQ(recipeOf(b), brisane::NegativeConversionRecipe());
        EXPECT_EQ(!model().analyses().contains(b), test.analysisDropped);
        EXPECT_EQ(!model().sourcePreviews().contains(b), test.sourceDropped);
    }
}

TEST_F(EditCommitTest, UndoOfAGeometryChangeRebuildsTheDisplayThumbnail)
{
    model().modifyThumbnails([&](auto& thumbnails) { thumbnails[a] = smallGreyImage(); });
    model().commitEdit({a});
    const std::size_t at = *model().jobIndex(a);
    model().modifyJobs([&](M::FrameList& jobs) { jobs[at].recipe.rotationDegrees = 90; });
    // Stands for the picture turned by 90 degrees. The undo returns to no rotation, so keeping
    // this entry would show the old turn.
    model().modifyDisplayThumbnails([&](auto& thumbnails) { thumbnails[a] = smallGreyImage(); });

    model().undoOrRedo(false);

    EXPECT_FALSE(model().displayThumbnails().contains(a)) << "no geometry left: the display thumbnail goes";
    EXPECT_TRUE(model().positiveThumbnailTasks().empty()) << "the active frame's positive comes from its preview";
}

TEST_F(EditCommitTest, DeadStepsAreSkippedInOneCommand)
{
    editExposure(a, 1);
    editExposure(b, 2);
    editExposure(c, 3);
    (void)model().removeFrames({b, c});  // the two newer steps name frames no longer queued
    model().clearNotYetBuiltCalls();
    changes->clear();

    // The stack is a, b, c with c newest. The steps of c and b find no queued frame and are
    // discarded, then the step of a is applied. Discarded steps do not reach the redo stack, which
    // therefore holds one entry, and the whole command schedules one save.
    model().undoOrRedo(false);

    EXPECT_EQ(recipeOf(a).exposure, 0) << "the next live step was applied";
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().redoStack().size(), 1u);
    EXPECT_EQ(savesScheduled(), 1);

    (void)model().removeFrames({a});
    model().clearNotYetBuiltCalls();
    // The only redo step names a, which has just been removed, so it is discarded and nothing is
    // left to apply.
    model().undoOrRedo(true);
    EXPECT_TRUE(model().redoStack().empty()) << "no live step: the stack ends empty";
    EXPECT_TRUE(model().notYetBuiltCalls().empty()) << "and nothing renders or saves";
}

TEST_F(EditCommitTest, AStepOfSeveralFramesAppliesToThoseStillQueued)
{
    // One step holds both frames at exposure 0. Removing a later must not make the whole step dead
    // while b is still queued.
    model().commitEdit({a, b});
    setExposure(a, 1);
    setExposure(b, 1);
    (void)model().removeFrames({a});

    model().undoOrRedo(false);

    EXPECT_EQ(recipeOf(b).exposure, 0);
    ASSERT_EQ(model().redoStack().size(), 1u);
    // The redo step records only the frame that was really changed, so redo has no entry for a.
    ASSERT_EQ(recipesStep(model().redoStack()[0]).entries.size(), 1u);
    EXPECT_EQ(recipesStep(model().redoStack()[0]).entries[0].jobID, b);
}

TEST_F(EditCommitTest, HealSpotGenerationsCountFromOne)
{
    // Each frame has its own counter, so bumping a twice does not move the count of b.
    model().bumpHealSpotGeneration(a);
    model().bumpHealSpotGeneration(a);
    model().bumpHealSpotGeneration(b);
    EXPECT_EQ(model().healSpotGenerationByJobID().at(a), 2);
    EXPECT_EQ(model().healSpotGenerationByJobID().at(b), 1);
}

TEST(JobFilePaths, AreTheSourceAndTheRawFile)
{
    EXPECT_EQ(M::jobFilePaths(brisane::NegativeConversionJob("/scans/a.tif")), (std::set<std::string>{"/scans/a.tif"}));
    // A RAW file adds a second path; without one the set holds the source alone and no empty path.
    EXPECT_EQ(M::jobFilePaths(brisane::NegativeConversionJob("/scans/a.tif", fs::path("/raw/a.cr3"))),
              (std::set<std::string>{"/scans/a.tif", "/raw/a.cr3"}));
}

}  // namespace
}  // namespace quessel
