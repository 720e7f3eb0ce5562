// The painted-mask recomposition on virtual time: the record's token and generation, the two
// halves' reports, the meter's line and fraction, the final lines and their clearing, and the
// record dropped by any later edit of the frame.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/LibraryEngineModel.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::Uuid;

// Runs strokes, half reports and edits against a scheduler the tests advance by hand, and checks
// the record, the status line and the meter after each step. Starting a recomposition makes a
// record whose generation both halves must quote when they report. The meter publishes a rising
// fraction until both halves are in or one has failed, and a final line is taken away 700 ms after
// it appears. The message texts are written out here as literals, so a changed wording in the
// model fails these tests.
const std::string updating = "Updating the painted mask\u2026";
const std::string updated = "Painted mask updated.";
const std::string overlayFailed = "The painted mask preview could not be updated.";
const std::string imageFailed = "The painted image preview could not be updated.";

// Sets up two frames with the first one selected and active; the second exists so that a test can
// ask about a frame without a record or switch away from the painted one.
class BrushRecompositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        other = bench.addFrame("/scans/b.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
    }

    WorkspaceModel& model() { return bench.model(); }
    // Index 0 is `frame` because SetUp adds it first. The reference follows the live job, so a
    // test that wants an edited recipe copies it before changing it.
    const brisane::NegativeConversionRecipe& recipe() { return model().jobs()[0].recipe; }

    // A stroke on the active frame whose two halves both have to render.
    Uuid stroke(bool overlay = true, bool image = true)
    {
        // Passing false for a half tells the model there is nothing to wait for on that side.
        model().startBrushRecomposition(frame, recipe(), overlay, image);
        const auto& record = model().brushRecompositionProgress();
        // When both halves are false no record is made, and a default Uuid is returned in place of
        // a generation.
        return record ? record->generation : Uuid();
    }

    // Copies the message out of the status, so the returned value stays as it was when the status
    // is cleared or replaced.
    std::optional<std::string> line()
    {
        const auto& status = bench.model().brushRecompositionStatus();
        return status ? std::optional<std::string>(status->message) : std::nullopt;
    }

    // Dereferences the status without a check, so a test may call it only while a line is showing.
    double fraction() { return bench.model().brushRecompositionStatus()->fraction; }

    void advance(std::chrono::nanoseconds by) { bench.scheduler.advance(by); }

    test::ModelTestBench bench;
    Uuid frame;
    Uuid other;
};

TEST_F(BrushRecompositionTest, TheRecordsGenerationIsGivenOnlyForItsFrameWhileTheRecipeIsTheOneCommitted)
{
    EXPECT_FALSE(model().currentBrushRecompositionToken(frame)) << "no record";
    const Uuid generation = stroke();
    const auto& record = *model().brushRecompositionProgress();
    EXPECT_EQ(record.jobID, frame);
    EXPECT_EQ(record.recipe, recipe());
    // The generation is an identity of its own, so a report quoting the id of the record's token
    // would not match.
    EXPECT_NE(record.generation, record.token.id);
    EXPECT_FALSE(record.overlayFinished);
    EXPECT_FALSE(record.imageFinished);

    EXPECT_EQ(model().currentBrushRecompositionToken(frame), generation);
    EXPECT_FALSE(model().currentBrushRecompositionToken(other)) << "another frame";
    EXPECT_FALSE(model().currentBrushRecompositionToken(Uuid::random())) << "no such frame";
    // The frame's recipe changed behind the record's back (no render asked, so not dropped yet).
    model().modifyJobs([](auto& jobs) { jobs[0].recipe.exposure += 0.5; });
    EXPECT_FALSE(model().currentBrushRecompositionToken(frame)) << "another recipe";
}

TEST_F(BrushRecompositionTest, AStrokeThatTouchesNeitherHalfMakesNoRecordAndEachUntouchedHalfStartsFinished)
{
    stroke(false, false);
    EXPECT_FALSE(model().brushRecompositionProgress());
    EXPECT_FALSE(model().brushRecompositionMeterTask());

    stroke(false, true);  // the overlay hidden: only the image to wait for
    EXPECT_TRUE(model().brushRecompositionProgress()->overlayFinished);
    EXPECT_FALSE(model().brushRecompositionProgress()->imageFinished);

    stroke(true, false);  // a layer without adjustments: only the overlay
    EXPECT_FALSE(model().brushRecompositionProgress()->overlayFinished);
    EXPECT_TRUE(model().brushRecompositionProgress()->imageFinished);
    model().brushRecompositionOverlayFinished(model().currentBrushRecompositionToken(frame), true);
    EXPECT_FALSE(model().brushRecompositionProgress()) << "the one half to wait for came";
}

TEST_F(BrushRecompositionTest, ReportsWithNoAnOldOrAForeignGenerationAreIgnored)
{
    // The second stroke replaces the record of the first, which leaves `old` naming a record that
    // is gone.
    const Uuid old = stroke();
    const Uuid current = stroke();
    // None of these three reports names the current record. The overlay report carries a failure,
    // so a report accepted by mistake would also leave a failure line for the last check to find.
    for (const std::optional<Uuid>& report : {std::optional<Uuid>(), std::optional<Uuid>(old),
                                              std::optional<Uuid>(Uuid::random())}) {
        model().brushRecompositionImageFinished(report, true);
        model().brushRecompositionOverlayFinished(report, false);
    }
    const auto& record = *model().brushRecompositionProgress();
    EXPECT_EQ(record.generation, current);
    EXPECT_FALSE(record.imageFinished);
    EXPECT_FALSE(record.overlayFinished);
    EXPECT_FALSE(line());
}

TEST_F(BrushRecompositionTest, AFailedHalfShowsItsFailureAtOnceForAWhileAndTheOtherHalfIsThenIgnored)
{
    struct Case {
        bool overlayFails;
        std::string message;
    };
    // Both cases run on the same model, so each pass has to end with no line and no meter task
    // before the next stroke begins.
    for (const Case& c : {Case{true, overlayFailed}, Case{false, imageFailed}}) {
        const Uuid generation = stroke();
        test::PropertyChangeRecorder recorder(model());
        if (c.overlayFails)
            model().brushRecompositionOverlayFinished(generation, false);
        else
            model().brushRecompositionImageFinished(generation, false);
        // A failure ends the record at once and does not wait for the other half.
        EXPECT_FALSE(model().brushRecompositionProgress());
        // The clock has not moved since the stroke, so the failure line is not held back by the
        // 0.22 s the meter waits before its first line.
        ASSERT_EQ(line(), c.message) << "before the meter's first tick";
        EXPECT_TRUE(model().brushRecompositionStatus()->isFailure);
        // Compared exactly, because a final line carries 1.0 itself while the meter's curve stays
        // below 0.985.
        EXPECT_EQ(fraction(), 1.0);

        model().brushRecompositionImageFinished(generation, true);  // the other half, late
        model().brushRecompositionOverlayFinished(generation, true);
        // 699 ms and then 1 ms more bracket the 700 ms a final line stays. The late reports must
        // not restart that wait.
        advance(699ms);
        EXPECT_EQ(line(), c.message) << "the late report changed nothing";
        advance(1ms);
        EXPECT_FALSE(line());
        EXPECT_FALSE(model().brushRecompositionMeterTask());
    }
}

TEST_F(BrushRecompositionTest, WorkDoneBeforeTheFirstTickShowsNoLineAtAll)
{
    test::PropertyChangeRecorder recorder(model());
    const Uuid generation = stroke();
    // 200 ms falls short of the first tick at 220 ms, so no line has been shown when both halves
    // come in.
    advance(200ms);
    model().brushRecompositionOverlayFinished(generation, true);
    model().brushRecompositionImageFinished(generation, true);
    // Long enough to pass both the first tick and the 700 ms clearing, so a timer left running
    // would show itself.
    advance(2s);
    // Counts changes instead of reading the current value, which also catches a line that was
    // shown and cleared again in between.
    EXPECT_EQ(recorder.count(WorkspaceProperty::brushRecompositionStatus), 0);
    EXPECT_FALSE(model().brushRecompositionProgress());
    EXPECT_FALSE(model().brushRecompositionMeterTask());
}

// 0.9 × t ÷ 0.8 up to 0.8 s, then 0.9 + 0.085 × (1 − e^(−(t − 0.8) ÷ 0.52)); the values below
// are worked out by hand at the ticks (0.22 s, then every 0.08 s).
TEST_F(BrushRecompositionTest, TheMeterShowsItsLineFromAFifthOfASecondAndTicksAlongTheCurve)
{
    stroke();
    advance(219ms);
    EXPECT_FALSE(line()) << "nothing before 0.22 s";
    advance(1ms);
    ASSERT_EQ(line(), updating);
    EXPECT_FALSE(model().brushRecompositionStatus()->isFailure);
    // 0.9 × 0.22 ÷ 0.8 = 0.2475.
    EXPECT_NEAR(fraction(), 0.2475, 1e-9);
    advance(79ms);
    EXPECT_NEAR(fraction(), 0.2475, 1e-9) << "no tick between ticks";
    advance(1ms);
    EXPECT_NEAR(fraction(), 0.3375, 1e-9) << "0.30 s";
    // Six ticks of 80 ms, from 0.30 s to 0.78 s, the last tick on the straight part: 0.9 × 0.78 ÷
    // 0.8 = 0.8775.
    advance(480ms);
    EXPECT_NEAR(fraction(), 0.8775, 1e-9) << "0.78 s";
    advance(80ms);
    // 0.06 s past the knee: 1 − e^(−0.06 ÷ 0.52) is about 0.10898, times 0.085 gives 0.009263 on
    // top of 0.9.
    EXPECT_NEAR(fraction(), 0.909263, 1e-6) << "0.86 s, past the knee";
    // Fourteen ticks of 80 ms, from 0.86 s to 1.98 s.
    advance(1120ms);
    EXPECT_NEAR(fraction(), 0.976212, 1e-6) << "1.98 s";
    advance(60s);
    // After another minute the exponential has vanished, which leaves 0.9 + 0.085.
    EXPECT_NEAR(fraction(), 0.985, 1e-6) << "it approaches 0.985";
    EXPECT_LT(fraction(), 1.0) << "never 1 while work runs";
}

TEST_F(BrushRecompositionTest, BothHalvesDoneAfterALineWasShownSayUpdatedThenTheLineGoes)
{
    const Uuid generation = stroke();
    // Past the first tick, so a line is on screen; that is what makes the model announce the end,
    // unlike work that finishes before the tick.
    advance(2s);
    model().brushRecompositionImageFinished(generation, true);
    EXPECT_EQ(line(), updating) << "one half still to come";
    model().brushRecompositionOverlayFinished(generation, true);
    EXPECT_FALSE(model().brushRecompositionProgress());
    ASSERT_EQ(line(), updated);
    EXPECT_EQ(fraction(), 1.0);
    EXPECT_FALSE(model().brushRecompositionStatus()->isFailure);
    advance(699ms);
    EXPECT_EQ(line(), updated);
    advance(1ms);
    EXPECT_FALSE(line());
}

TEST_F(BrushRecompositionTest, ANewStrokeClearsTheOldLineSilentlyAndItsMeterStartsAfresh)
{
    const Uuid first = stroke();
    advance(1s);
    ASSERT_EQ(line(), updating);
    // Started while the first recomposition is still waiting for both halves, so its record and
    // its meter are both replaced.
    const Uuid second = stroke();
    EXPECT_FALSE(line()) << "cleared without a message";
    model().brushRecompositionImageFinished(first, false);  // the old stroke's failure
    EXPECT_FALSE(line()) << "ignored";
    // Counted from the second stroke. The first meter, already a second old, would have ticked
    // within this time and brought a line back.
    advance(219ms);
    EXPECT_FALSE(line()) << "the new meter waits its own 0.22 s";
    advance(1ms);
    EXPECT_NEAR(fraction(), 0.2475, 1e-9);
    // A stroke while the final line shows replaces it too.
    model().brushRecompositionImageFinished(second, true);
    model().brushRecompositionOverlayFinished(second, true);
    ASSERT_EQ(line(), updated);
    stroke();
    EXPECT_FALSE(line());
    // 700 ms after the final line appeared is when its clearing was due, and the new meter has
    // been ticking since 220 ms.
    advance(700ms);
    EXPECT_EQ(line(), updating) << "the old clearing was cancelled; the new meter ticks";
}

TEST_F(BrushRecompositionTest, AnyLaterEditOfTheFrameDropsTheRecordAndItsLineBeforeTheNextRender)
{
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&)> edit;
    };
    // Three ways for the record to lose its ground: the recipe is edited, an earlier recipe is
    // restored, or another frame becomes the active one.
    const Case cases[] = {
        {"a slider", [](WorkspaceModel& m) {
             brisane::NegativeConversionRecipe edited = m.jobs()[0].recipe;
             edited.exposure += 0.25;
             m.updateActiveRecipe(edited, true);
         }},
        {"an undo", [](WorkspaceModel& m) { m.undoOrRedo(false); }},
        {"another frame made active", [&](WorkspaceModel& m) { m.selectFrames({other}); }},
    };
    for (const Case& c : cases) {
        // Makes the painted frame active again, so a case does not depend on which frame the one
        // before it left active.
        model().selectFrames({frame});
        brisane::NegativeConversionRecipe edited = recipe();
        edited.contrast += 5;
        ASSERT_TRUE(model().updateActiveRecipe(edited, true));  // leaves a step to undo
        // The renders this asked for end first: what they write into the recipe when they end
        // (the analysis stamp) would drop the stroke's record if it landed during the wait below.
        ASSERT_TRUE(test::settleWithTheClockRunning(bench.scheduler, model())) << c.what;
        model().setLastRecipeEditDate(std::nullopt);
        stroke();
        advance(1s);
        ASSERT_EQ(line(), updating) << c.what;
        // Attached only once the line is showing, so the recorded changes are those made by the
        // edit itself.
        test::PropertyChangeRecorder recorder(model());
        c.edit(model());
        EXPECT_FALSE(model().brushRecompositionProgress()) << c.what;
        EXPECT_FALSE(line()) << c.what;
        const std::vector<WorkspaceProperty>& changes = recorder.changes();
        const auto dropped = std::find(changes.begin(), changes.end(), WorkspaceProperty::brushRecompositionProgress);
        const auto rendered = std::find(changes.begin(), changes.end(), WorkspaceProperty::renderCycleToken);
        // `std::find` gives the end iterator for a property that did not change, so a record that
        // was never dropped cannot compare as earlier and fails here.
        EXPECT_LT(dropped, rendered) << c.what << ": dropped before the render starts";
        // A meter still running would have ticked several times in this second and put its line
        // back.
        advance(1s);
        EXPECT_FALSE(line()) << c.what << ": the meter stopped";
    }
}

TEST_F(BrushRecompositionTest, AnUnchangedFrameKeepsItsRecordAcrossRendersAndSaves)
{
    stroke();
    // Asks for a render and a save without editing the recipe, which shows that the drop in the
    // previous test comes from the edit and not from the render request.
    model().requestRender(false);
    model().scheduleWorkspaceSave();
    EXPECT_TRUE(model().brushRecompositionProgress());
}

}  // namespace
}  // namespace quessel
