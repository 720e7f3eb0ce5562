// Mirror: the quarter turn, the flag and the straighten angle changed together so that the
// picture flips left to right (a second flip restores the recipe exactly); crop, heal spots and
// masks kept in source orientation; one undo step for all frames; the queue's thumbnails, one
// render only for the active frame and a save; the film-base guard over the whole list.

#include <cstdint>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/GreyImages.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using brisane::Uuid;
using M = WorkspaceModel;
using P = WorkspaceProperty;

using test::greyColourImage;

// Checks toggleMirror on lists of frames: the change to the recipe, the undo step, thumbnails and
// renders that go with it, its refusal, and lists that name no frame. SetUp adds three frames,
// selects a so that it is the active one, and drains the scheduler so that start-up work is over.
// The tests toggle b and c when the active frame must stay out of it, and include a when a render
// is expected. editRecipe writes straight into the job list to prepare a recipe, and recipeOf
// reads the result back.
class MirrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        c = bench.addFrame("/scans/c.tif");
        model().selectFrames({a});
        bench.scheduler.runUntilIdle();
    }

    WorkspaceModel& model() { return bench.model(); }
    const brisane::NegativeConversionRecipe& recipeOf(const Uuid& frame) { return model().job(frame)->recipe; }
    void editRecipe(const Uuid& frame, const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        // The index is dereferenced unchecked, so the frame must be in the list.
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](M::FrameList& jobs) { edit(jobs[at].recipe); });
    }

    test::ModelTestBench bench;
    Uuid a;
    Uuid b;
    Uuid c;
};

TEST_F(MirrorTest, TheTurnTheFlagAndTheStraightenAngleFlipTogetherAndASecondFlipRestoresThem)
{
    // A flip reverses the sense of every turn, so a quarter left becomes a quarter right and the
    // straighten angle changes its sign, while 0 and 180 stay. Turns are first brought into 0 to
    // 270: -90 becomes 270 and flips to 90, 450 becomes 90 and flips to 270, 720 becomes 0. The
    // second flip therefore gives 270, 90 and 0, not the numbers first stored.
    struct Case {
        const char* what;
        std::int64_t degrees;
        bool mirrored;
        double straighten;
        std::int64_t flippedDegrees;  // the stored turn normalised, then 90 and 270 exchanged
        std::int64_t restoredDegrees;
    };
    const Case cases[] = {
        {"upright", 0, false, 0, 0, 0},
        {"a quarter left, straightened", 90, false, 2.5, 270, 90},
        {"half a turn, already mirrored", 180, true, -1.25, 180, 180},
        {"a quarter right", 270, false, 44, 90, 270},
        {"stored as -90", -90, false, 0, 90, 270},
        {"stored as 450", 450, true, 0, 270, 90},
        {"stored as 720", 720, false, 0, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        editRecipe(b, [&](brisane::NegativeConversionRecipe& recipe) {
            recipe.rotationDegrees = test.degrees;
            recipe.mirrored = test.mirrored;
            recipe.straightenDegrees = test.straighten;
            // Off centre, so a crop that was wrongly mirrored would show: its x would go from 0.1
            // to 1 - 0.1 - 0.5 = 0.4. The spot and the mask keep the comparisons below from
            // passing on empty lists.
            recipe.cropRect = brisane::CGRectCodable(0.1, 0.2, 0.5, 0.4);
            recipe.spots = {brisane::HealSpot{}};
            recipe.maskLayers = {brisane::MaskLayer{}};
        });
        // A copy, because the toggles change the recipe that recipeOf refers to.
        brisane::NegativeConversionRecipe before = recipeOf(b);

        model().toggleMirror({b});
        const brisane::NegativeConversionRecipe& flipped = recipeOf(b);
        EXPECT_EQ(flipped.rotationDegrees, test.flippedDegrees);
        EXPECT_EQ(flipped.mirrored, !test.mirrored);
        // Exact comparison is fine, since changing a sign does not round; for 0 the expected -0.0
        // compares equal to 0.0.
        EXPECT_EQ(flipped.straightenDegrees, -test.straighten);
        EXPECT_EQ(flipped.cropRect, before.cropRect) << "the crop is kept in source orientation";
        EXPECT_EQ(flipped.spots, before.spots);
        EXPECT_EQ(flipped.maskLayers, before.maskLayers);

        model().toggleMirror({b});
        before.rotationDegrees = test.restoredDegrees;  // a stored turn comes back normalised
        // Compares the whole recipe, so a change the toggles left in some other field would show
        // as well.
        EXPECT_EQ(recipeOf(b), before);
    }
}

TEST_F(MirrorTest, OneStepForAllFramesThumbnailsAndOneRenderOnlyForTheActiveFrame)
{
    // All three frames get the same thumbnail and analysis, so if a has no thumbnail task later,
    // that is because it was not listed and not because it had nothing to work from.
    for (const Uuid& frame : {a, b, c}) {
        model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = greyColourImage(); });
        model().modifyAnalyses([&](auto& analyses) { analyses[frame] = {}; });
    }
    const auto failed = brisane::ConversionPreviewState::failed("The file could not be decoded.");
    // c starts as failed and must stay so, whereas b becomes Adjusted: a mirror does not hide that
    // a file could not be decoded.
    model().modifyJobs([&](M::FrameList& jobs) { jobs[*model().jobIndex(c)].previewState = failed; });
    // Removes tasks the preparation may have started, so those found below come from the toggle.
    model().modifyPositiveThumbnailTasks([](auto& tasks) { tasks.clear(); });
    // Stands for an edit made a moment ago; the toggle has to clear it.
    model().setLastRecipeEditDate(std::chrono::system_clock::now());
    {
        test::RenderRequestCounter renders(model());
        test::PropertyChangeRecorder changes(model());

        model().toggleMirror({b, c});

        EXPECT_EQ(model().undoStack().size(), 1u);
        EXPECT_EQ(renders.count(), 0) << "the active frame is not among them";
        EXPECT_EQ(changes.count(P::persistTask), 1);
        EXPECT_FALSE(model().lastRecipeEditDate()) << "the next drag opens a step of its own";
        EXPECT_TRUE(model().job(b)->previewState.is<brisane::ConversionPreviewState::Adjusted>());
        EXPECT_EQ(model().job(c)->previewState, failed);
        EXPECT_TRUE(model().positiveThumbnailTasks().contains(b));
        EXPECT_TRUE(model().positiveThumbnailTasks().contains(c));
        EXPECT_FALSE(model().positiveThumbnailTasks().contains(a));
        EXPECT_TRUE(model().analyses().contains(b)) << "mirroring is applied when rendering";
        // The scheduler runs only now, so the checks above see the state exactly as the toggle
        // left it.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().displayThumbnails().contains(b); }));
    }
    {
        test::RenderRequestCounter renders(model());
        // Two frames are toggled but only a is active, hence one render.
        model().toggleMirror({a, b});
        EXPECT_EQ(renders.count(), 1);
    }
    EXPECT_EQ(model().undoStack().size(), 2u);
    // The two steps overlap in b, so they are taken back last first: the first undo returns to b
    // and c mirrored, the second to no frame mirrored.
    model().undoOrRedo(false);
    model().undoOrRedo(false);
    for (const Uuid& frame : {a, b, c})
        EXPECT_FALSE(recipeOf(frame).mirrored);
}

TEST_F(MirrorTest, AWaitingFrameRefusesTheWholeListWithOneNotice)
{
    // Only c is waiting. That b stays unmirrored too shows that the list is checked before any
    // frame is changed.
    model().setFilmBaseApplyPendingIDs({c});
    // Made after the pending ids are set, so it records only what the toggle announces.
    test::PropertyChangeRecorder changes(model());

    model().toggleMirror({b, c});

    EXPECT_FALSE(recipeOf(b).mirrored);
    EXPECT_FALSE(recipeOf(c).mirrored);
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().filmBaseApplyNotice(), "Some of these frames are waiting for the film base");
    EXPECT_EQ(changes.count(P::filmBaseApplyNotice), 1);
    EXPECT_EQ(changes.count(P::persistTask), 0);
}

TEST_F(MirrorTest, NoListedFrameRecordsNothing)
{
    const Uuid gone = Uuid::random();
    // Neither an empty list nor an id that no job carries may leave an undo step, since that step
    // would have nothing to take back.
    model().toggleMirror({});
    model().toggleMirror({gone});
    EXPECT_TRUE(model().undoStack().empty());
}

}  // namespace
}  // namespace quessel
