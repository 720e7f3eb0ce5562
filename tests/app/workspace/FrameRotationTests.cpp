// Rotate Left and Rotate Right: the stored angle turned a quarter and brought into 0…359 (any
// stored 64-bit value), one undo step for all frames, nothing derived dropped, the queue's
// thumbnails and the active frame's render asked for, and the film-base guard.

#include <cstdint>
#include <limits>
#include <memory>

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

// Turns frames through the model's rotation commands and reads the angle back from their recipes.
// Stored angles are written straight into the recipe, past the commands, so that values a rotation
// would not leave behind can be tried as well. The tests that count changes or renders attach
// their recorders after arranging the model, so the arranging is not counted. Each test starts
// with a fresh model whose queued frames are a, b and c, with a selected.
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

using test::greyColourImage;

class RotationTest : public ::testing::Test {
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
    std::int64_t rotationOf(const Uuid& frame) { return model().job(frame)->recipe.rotationDegrees; }
    // The frame must be queued, since its index is dereferenced unchecked. The angle is stored as
    // given, without being brought into range.
    void setRotation(const Uuid& frame, std::int64_t degrees)
    {
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](M::FrameList& jobs) { jobs[at].recipe.rotationDegrees = degrees; });
    }

    test::ModelTestBench bench;
    Uuid a;
    Uuid b;
    Uuid c;
};

TEST_F(RotationTest, TheStoredAngleTurnsAQuarterWithinZeroTo359WhateverItWas)
{
    struct Case {
        const char* what;
        std::int64_t stored;
        std::vector<bool> turns;  // true: Rotate Right
        std::int64_t expected;
    };
    // Right subtracts 90 and left adds it: 450 is 90 within a turn, so right gives 0. The largest
    // integer leaves 7 after whole turns, giving 97 to the left and 277 to the right; the smallest
    // leaves 352, giving 82 and 262. Adding 90 to the largest, or subtracting it from the
    // smallest, before reducing would overflow.
    const Case cases[] = {
        {"right from 0", 0, {true}, 270},
        {"left from 0", 0, {false}, 90},
        {"left four times", 0, {false, false, false, false}, 0},
        {"right then left", 180, {true, false}, 180},
        {"left from -90", -90, {false}, 0},
        {"right from 450", 450, {true}, 0},
        {"left from the largest integer", largest, {false}, 97},
        {"right from the largest integer", largest, {true}, 277},
        {"left from the smallest integer", smallest, {false}, 82},
        {"right from the smallest integer", smallest, {true}, 262},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Frame b is neither selected nor active, so the turn has to follow the id passed in.
        setRotation(b, test.stored);
        for (bool right : test.turns)
            model().rotateFrames({b}, right);
        EXPECT_EQ(rotationOf(b), test.expected);
    }
}

TEST_F(RotationTest, OneStepForAllFramesKeepsWhatWasDerivedAndAsksForThumbnailsAndOneRender)
{
    // Every frame gets a thumbnail, an analysis and a source preview, so that a rotation which
    // dropped one of the latter two would show below.
    for (const Uuid& frame : {a, b, c}) {
        model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = greyColourImage(); });
        model().modifyAnalyses([&](auto& analyses) { analyses[frame] = {}; });
        model().modifySourcePreviews([&](auto& previews) { previews[frame] = greyColourImage(); });
    }
    const auto failed = brisane::ConversionPreviewState::failed("The file could not be decoded.");
    // One frame starts out failed: rotating must keep that state, while b, which has no failure,
    // becomes adjusted.
    model().modifyJobs([&](M::FrameList& jobs) { jobs[*model().jobIndex(c)].previewState = failed; });
    // With the task list emptied, the entries found later for b and c must come from the rotation.
    model().modifyPositiveThumbnailTasks([](auto& tasks) { tasks.clear(); });
    test::RenderRequestCounter renders(model());
    test::PropertyChangeRecorder changes(model());

    model().rotateFrames({a, b, c}, false);

    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_EQ(renders.count(), 1) << "the active frame renders once";
    // Three frames turned in one call announce the persist task once, not once for each frame.
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 1);
    EXPECT_FALSE(model().lastRecipeEditDate()) << "the next drag opens a step of its own";
    for (const Uuid& frame : {a, b, c}) {
        EXPECT_EQ(rotationOf(frame), 90);
        EXPECT_TRUE(model().analyses().contains(frame)) << "rotation is applied when rendering";
        EXPECT_TRUE(model().sourcePreviews().contains(frame));
    }
    EXPECT_TRUE(model().job(b)->previewState.is<brisane::ConversionPreviewState::Adjusted>());
    EXPECT_EQ(model().job(c)->previewState, failed);
    EXPECT_TRUE(model().positiveThumbnailTasks().contains(b));
    EXPECT_TRUE(model().positiveThumbnailTasks().contains(c));
    // The turned thumbnail is made by a task, so the scheduler has to run before it can be read.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().displayThumbnails().contains(b); }));
    EXPECT_EQ(model().displayThumbnails().at(b).width(), 40) << "the queue shows the turned thumbnail";

    // A single undo brings all three back from 90 to 0, which shows that the one step holds every
    // frame.
    model().undoOrRedo(false);
    for (const Uuid& frame : {a, b, c})
        EXPECT_EQ(rotationOf(frame), 0);
}

// Only c waits, yet b stays at 0 as well: the check covers the whole list before any frame is
// turned, so no undo step or save follows.
TEST_F(RotationTest, AFrameWaitingForAFilmBaseRefusesTheWholeRotation)
{
    model().setFilmBaseApplyPendingIDs({c});
    test::PropertyChangeRecorder changes(model());

    model().rotateFrames({b, c}, true);

    EXPECT_EQ(rotationOf(b), 0);
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().filmBaseApplyNotice(), "Some of these frames are waiting for the film base");
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 0);
}

TEST_F(RotationTest, TheMenusRotationTurnsTheTargetFrames)
{
    // The target is the selection made in the set-up, frame a, and right from 0 wraps to 270.
    model().rotateTargetFrames(true);
    EXPECT_EQ(rotationOf(a), 270);

    model().selectFrames({b, c});
    model().rotateTargetFrames(false);
    EXPECT_EQ(rotationOf(b), 90);
    EXPECT_EQ(rotationOf(c), 90);
    // Frame a has left the selection, so the second turn must not reach it.
    EXPECT_EQ(rotationOf(a), 270);
}

}  // namespace
}  // namespace quessel
