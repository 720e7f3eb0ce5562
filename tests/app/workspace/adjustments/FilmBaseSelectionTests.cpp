// A frame's film-base state over fakes: the busy reasons in their order, the three selections
// (a mark counts only while the recipe has a sample; a deleted base falls back to the mark's own
// name), restoring automatic estimation as one undo step that brings back sample and mark
// together, the guessed film type, and a sample dropped when the frame starts decoding another
// file.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::Uuid;
using Kind = WorkspaceModel::FilmBaseSelection::Kind;
using Mark = WorkspaceModel::AppliedFilmBaseMark;
using Recipe = brisane::NegativeConversionRecipe;

// Only the channel values vary; the rectangle and colour space are fixed. Two calls with the same
// numbers therefore give equal samples, which the undo test needs when it compares the recipe's
// sample with a freshly built one.
brisane::FilmBaseSample sampleOf(double red, double green, double blue)
{
    return brisane::FilmBaseSample{{0.1, 0.1, 0.2, 0.2}, red, green, blue, "display-p3"};
}

// The sample has the same 0.8, 0.5, 0.3 that the tests put into recipes, so saved bases differ
// only in id and name, and a match with a frame has to come from the mark's id.
SavedFilmBase savedBase(const Uuid& id, std::string name)
{
    SavedFilmBase base;
    base.id = id;
    base.name = std::move(name);
    base.sample = sampleOf(0.8, 0.5, 0.3);
    return base;
}

class FilmBaseSelectionTest : public ::testing::Test {
protected:
    // The model has to exist before frames are added to it. The active frame gets two paths, a
    // TIFF and a DNG, so a change of input source can switch the decoded file; the other frame has
    // a single path and stays inactive.
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif", "/scans/a.dng");
        other = bench.addFrame("/scans/b.tif");
        model().setActiveJobID(frame);
    }

    WorkspaceModel& model() { return bench.model(); }
    // Returns a reference into the model's job, so it shows later edits. A test that wants to
    // change a recipe copies it first. The id must belong to an existing job, since the result of
    // the lookup is dereferenced unchecked.
    const Recipe& recipeOf(const Uuid& id) { return model().job(id)->recipe; }
    // Writes straight into the job list instead of going through updateActiveRecipe, so it adds no
    // undo step and leaves the mark alone. Passing nullopt takes the sample away.
    void setSample(const Uuid& id, std::optional<brisane::FilmBaseSample> sample)
    {
        const std::size_t at = *model().jobIndex(id);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[at].recipe.filmBaseSample = sample; });
    }
    // Adds or replaces the mark of one frame and touches neither the sample nor the shown names.
    // This allows a mark without a sample to be set up, and it is why tests that read the names
    // call refreshAppliedFilmBaseNames afterwards.
    void setMark(const Uuid& id, Mark mark)
    {
        model().modifyAppliedFilmBaseByJobID([&](WorkspaceModel::AppliedFilmBasesByFrame& marks) { marks[id] = mark; });
    }

    test::ModelTestBench bench;
    Uuid frame;
    Uuid other;
};

// Rows with one flag fix the text of each reason, and rows with several fix which one wins. With
// exporting and quitting both set, the export text is expected; adding an apply in progress puts
// that reason before both.
TEST_F(FilmBaseSelectionTest, BusyReasonsComeInTheirOrder)
{
    struct Case {
        bool applying;
        bool exporting;
        bool quitWaits;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {false, false, false, std::nullopt},
        {true, false, false, "A film base is already being applied"},
        {false, true, false, "Export work is in progress"},
        {false, false, true, "The app is quitting when the export finishes"},
        {true, true, true, "A film base is already being applied"},
        {false, true, true, "Export work is in progress"},
    };
    for (const Case& c : cases) {
        // Each row writes all three states, including the cleared ones, so no reason is left over
        // from the row before. Applying is expressed by the mere presence of a progress value.
        model().setFilmBaseApplyProgress(c.applying ? std::optional(WorkspaceModel::FilmBaseApplyProgress{0, 2})
                                                    : std::nullopt);
        model().setActiveExportOperationCount(c.exporting ? 1 : 0);
        model().setDeferredTerminationRequested(c.quitWaits);
        EXPECT_EQ(model().filmBaseBusyReason(), c.expected) << c.applying << c.exporting << c.quitWaits;
    }
}

// The kept base is in the library under a newer name than its mark carries, while the deleted id
// is never put there. Comparing the two applied rows shows that the library's name is preferred
// whenever the id is still found.
TEST_F(FilmBaseSelectionTest, SelectionsFollowSampleMarkAndLibrary)
{
    const Uuid kept = Uuid::random();
    const Uuid deleted = Uuid::random();
    model().setSavedFilmBases({savedBase(kept, "Portra roll 3")});
    struct Case {
        const char* name;
        bool sample;
        std::optional<Mark> mark;
        Kind kind;
        std::string shownName;  // applied only
    };
    const Case cases[] = {
        {"automatic", false, std::nullopt, Kind::none, ""},
        {"picked here", true, std::nullopt, Kind::manualPick, ""},
        {"applied, renamed in the library", true, Mark{kept, "Portra"}, Kind::applied, "Portra roll 3"},
        {"applied, deleted from the library", true, Mark{deleted, "Old roll"}, Kind::applied, "Old roll"},
        {"mark without a sample", false, Mark{kept, "Portra"}, Kind::none, ""},
    };
    for (const Case& c : cases) {
        setSample(frame, c.sample ? std::optional(sampleOf(0.8, 0.5, 0.3)) : std::nullopt);
        // All marks are removed first, so a row without a mark cannot inherit one from an earlier
        // row and the rows can be reordered freely.
        model().setAppliedFilmBaseByJobID({});
        if (c.mark)
            setMark(frame, *c.mark);
        // The shown names depend on the sample, the mark and the library together, so they are
        // refreshed only once all three are in place for the row.
        model().refreshAppliedFilmBaseNames();

        const WorkspaceModel::FilmBaseSelection selection = model().activeFilmBaseSelection();
        EXPECT_EQ(selection.kind, c.kind) << c.name;
        const bool applied = c.kind == Kind::applied;
        // Base id and name are compared only for an applied selection. Reading the optional mark
        // is valid here because both applied rows have one.
        if (applied) {
            EXPECT_EQ(selection.baseID, c.mark->baseID) << c.name;
            EXPECT_EQ(selection.name, c.shownName) << c.name;
        }
        // The per-frame query and the name map must agree with the active selection. A manual pick
        // has a kind of its own there, but here it gives no name and no map entry, just like
        // automatic estimation.
        EXPECT_EQ(model().filmBaseSelectionForFrame(frame), applied ? std::optional(c.shownName) : std::nullopt) << c.name;
        const WorkspaceModel::NamesByFrame expectedNames =
            applied ? WorkspaceModel::NamesByFrame{{frame, c.shownName}} : WorkspaceModel::NamesByFrame{};
        EXPECT_EQ(model().appliedFilmBaseNamesByJob(), expectedNames) << c.name;
    }
    // An id without a job gives no name instead of failing, and with no active frame the selection
    // is none.
    EXPECT_EQ(model().filmBaseSelectionForFrame(Uuid::random()), std::nullopt);
    model().setActiveJobID(std::nullopt);
    EXPECT_EQ(model().activeFilmBaseSelection().kind, Kind::none);
}

TEST_F(FilmBaseSelectionTest, RestoringAutomaticEstimationIsOneStepThatUndoesSampleAndMarkTogether)
{
    const Uuid base = Uuid::random();
    model().setSavedFilmBases({savedBase(base, "Portra")});
    setSample(frame, sampleOf(0.8, 0.5, 0.3));
    setMark(frame, Mark{base, "Portra"});
    model().refreshAppliedFilmBaseNames();
    // A slider edit just before: the restore must not merge into its step.
    Recipe brighter = recipeOf(frame);
    brighter.exposure = 0.5;
    ASSERT_TRUE(model().updateActiveRecipe(brighter, true));
    // Only 100 ms of scheduler time lie between the slider edit and the restore. The step count is
    // taken after the edit, so a restore merged into that step would leave the count unchanged and
    // miss the expected one more.
    bench.scheduler.advance(100ms);
    const std::size_t stepsBefore = model().undoStack().size();

    model().restoreAutomaticFilmBase();

    EXPECT_FALSE(recipeOf(frame).filmBaseSample);
    EXPECT_EQ(recipeOf(frame).exposure, 0.5);
    EXPECT_FALSE(model().appliedFilmBaseByJobID().contains(frame));
    EXPECT_TRUE(model().appliedFilmBaseNamesByJob().empty());
    EXPECT_EQ(model().filmBaseSampleMessage(), "Automatic film-base estimation restored.");
    EXPECT_FALSE(model().filmBaseSampleMessageIsError());
    EXPECT_EQ(model().undoStack().size(), stepsBefore + 1);
    // No edit date remains after the restore, even though a slider edit came just before it.
    EXPECT_FALSE(model().lastRecipeEditDate());

    // A single undo has to bring back both the sample and the mark. The exposure staying at 0.5 is
    // the second half of the merge check: had the slider edit shared the step, it would have been
    // undone as well.
    model().undoOrRedo(false);
    EXPECT_EQ(recipeOf(frame).filmBaseSample, sampleOf(0.8, 0.5, 0.3));
    EXPECT_EQ(recipeOf(frame).exposure, 0.5);
    ASSERT_TRUE(model().appliedFilmBaseByJobID().contains(frame));
    EXPECT_EQ(model().appliedFilmBaseByJobID().at(frame).baseID, base);
    // Applied needs a sample and a mark at once, so this fails if the undo brought back only one
    // of them.
    EXPECT_EQ(model().activeFilmBaseSelection().kind, Kind::applied);
}

// The two refusals differ in what the user sees. Without a sample there is nothing to restore and
// no message appears; a frame waiting for a film base gets a notice, while the sample message
// stays empty in both cases.
TEST_F(FilmBaseSelectionTest, RestoringWithoutASampleOrWhileWaitingChangesNothing)
{
    const std::size_t steps = model().undoStack().size();
    model().restoreAutomaticFilmBase();
    EXPECT_EQ(model().undoStack().size(), steps);
    EXPECT_FALSE(model().filmBaseSampleMessage());

    setSample(frame, sampleOf(0.8, 0.5, 0.3));
    model().setFilmBaseApplyPendingIDs({frame});
    model().restoreAutomaticFilmBase();
    EXPECT_TRUE(recipeOf(frame).filmBaseSample);
    // The count from the start of the test is still the right one to compare with, because
    // setSample does not go through the undo stack.
    EXPECT_EQ(model().undoStack().size(), steps);
    EXPECT_FALSE(model().filmBaseSampleMessage());
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

// Each row after the first breaks one condition and keeps the rest, so a failure points at that
// condition. A missing sample and a base outside the undecided range both break the sample's
// condition; a missing analysis and a decided detection both break the analysis's.
TEST_F(FilmBaseSelectionTest, FilmTypeIsOnlyGuessedUnderAllFourConditions)
{
    brisane::NegativeAutoAnalysis uncertain;
    uncertain.filmTypeDetection.classification = brisane::QSFilmTypeClassification::uncertain;
    brisane::NegativeAutoAnalysis colour;
    colour.filmTypeDetection.classification = brisane::QSFilmTypeClassification::colorNegative;
    // 0.70 / 0.60 is 1.167, between the neutral row's 0.66 / 0.60 = 1.1 and the tinted row's 0.78
    // / 0.60 = 1.3. Both limits of the undecided range lie somewhere between these values; the
    // rows do not fix them exactly.
    const brisane::FilmBaseSample undecided = sampleOf(0.70, 0.65, 0.60);  // ratio 1.167
    struct Case {
        const char* name;
        brisane::FilmType filmType;
        brisane::ConversionStage stage;
        std::optional<brisane::FilmBaseSample> sample;
        std::optional<brisane::NegativeAutoAnalysis> analysis;
        bool expected;
    };
    const Case cases[] = {
        {"all hold", brisane::FilmType::automatic, brisane::ConversionStage::logDensity, undecided, uncertain, true},
        {"film type set by hand", brisane::FilmType::colorNegative, brisane::ConversionStage::logDensity, undecided,
         uncertain, false},
        {"identity stage", brisane::FilmType::automatic, brisane::ConversionStage::identity, undecided, uncertain, false},
        {"no sample", brisane::FilmType::automatic, brisane::ConversionStage::logDensity, std::nullopt, uncertain, false},
        {"no analysis yet", brisane::FilmType::automatic, brisane::ConversionStage::logDensity, undecided, std::nullopt,
         false},
        {"detection decided", brisane::FilmType::automatic, brisane::ConversionStage::logDensity, undecided, colour,
         false},
        {"neutral base (ratio 1.1)", brisane::FilmType::automatic, brisane::ConversionStage::logDensity,
         sampleOf(0.66, 0.63, 0.60), uncertain, false},
        {"tinted base (ratio 1.3)", brisane::FilmType::automatic, brisane::ConversionStage::logDensity,
         sampleOf(0.78, 0.65, 0.60), uncertain, false},
    };
    for (const Case& c : cases) {
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[at].recipe.filmType = c.filmType;
            jobs[at].recipe.conversionStage = c.stage;
            jobs[at].recipe.filmBaseSample = c.sample;
        });
        model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) {
            // The old analysis is erased before a new one is stored, otherwise the row without an
            // analysis would be judged by the one left from the row before.
            analyses.erase(frame);
            if (c.analysis)
                analyses[frame] = *c.analysis;
        });
        EXPECT_EQ(model().filmTypeOnlyGuessed(*model().job(frame)), c.expected) << c.name;
    }
}

// What counts is the decoded file, not the setting. Going from Automatic to Camera RAW changes the
// recipe but still reads the DNG, so sample and mark stay; RGB scan reads the other file and both
// go.
TEST_F(FilmBaseSelectionTest, AnotherDecodedFileDropsSampleAndMarkWithANote)
{
    struct Case {
        const char* name;
        brisane::QSInputSource source;
        bool sampleKept;
    };
    // The frame decodes its RAW file under Automatic.
    const Case cases[] = {
        {"Camera RAW: the same file", brisane::QSInputSource::cameraRaw, true},
        {"RGB scan: another file", brisane::QSInputSource::rgbScan, false},
    };
    for (const Case& c : cases) {
        const Uuid base = Uuid::random();
        const std::size_t at = *model().jobIndex(frame);
        // Every row starts again from Automatic with a sample, written directly so that this reset
        // is not itself treated as a change of source. The mark and the message are renewed too,
        // as the row before may have changed them.
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[at].recipe.qsInputSource = brisane::QSInputSource::automatic;
            jobs[at].recipe.filmBaseSample = sampleOf(0.8, 0.5, 0.3);
        });
        setMark(frame, Mark{base, "Portra"});
        model().setFilmBaseSampleMessage(std::nullopt);

        // The copy still carries the sample and differs only in its source, so a missing sample
        // afterwards was dropped by the update itself.
        Recipe changed = recipeOf(frame);
        changed.qsInputSource = c.source;
        ASSERT_TRUE(model().updateActiveRecipe(changed, true)) << c.name;

        EXPECT_EQ(recipeOf(frame).filmBaseSample.has_value(), c.sampleKept) << c.name;
        EXPECT_EQ(model().appliedFilmBaseByJobID().contains(frame), c.sampleKept) << c.name;
        if (c.sampleKept) {
            EXPECT_FALSE(model().filmBaseSampleMessage()) << c.name;
        } else {
            EXPECT_EQ(model().filmBaseSampleMessage(), "Input Source changed. Pick Film Base again for this source.");
            EXPECT_FALSE(model().filmBaseSampleMessageIsError());
        }
    }
}

// The hook edits the recipe it is handed, here a local copy, and removes the stored mark by id.
// This recipe's input source is the same as the job's and the sample still goes, so the hook does
// not decide by comparing those two.
TEST_F(FilmBaseSelectionTest, TheHookOnAnInactiveFrameSaysNothing)
{
    Recipe recipe = recipeOf(other);
    recipe.filmBaseSample = sampleOf(0.8, 0.5, 0.3);
    setMark(other, Mark{Uuid::random(), "Portra"});
    model().clearFilmBaseIfInputSourceChanged(other, recipe);
    EXPECT_FALSE(recipe.filmBaseSample);
    EXPECT_FALSE(model().appliedFilmBaseByJobID().contains(other));
    EXPECT_FALSE(model().filmBaseSampleMessage());
}

// Only a job index is passed, so the function works on the recipe already in the job. Besides
// sample and mark it discards the frame's analysis and sets the preview to adjusted.
TEST_F(FilmBaseSelectionTest, ReplacingARecipeAfterUndoDropsTheSampleAndRendersAgain)
{
    setSample(frame, sampleOf(0.8, 0.5, 0.3));
    setMark(frame, Mark{Uuid::random(), "Portra"});
    // An analysis is stored so that its removal can be seen.
    model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) { analyses[frame] = {}; });
    // The counter is created after the setup, so it counts only requests made by the replacement.
    // Exactly one is expected, not a further one for the dropped film base.
    test::RenderRequestCounter renders(model());

    model().replaceJobRecipe(*model().jobIndex(frame));

    EXPECT_FALSE(recipeOf(frame).filmBaseSample);
    EXPECT_FALSE(model().appliedFilmBaseByJobID().contains(frame));
    EXPECT_FALSE(model().analyses().contains(frame));
    EXPECT_TRUE(model().job(frame)->previewState.is<brisane::ConversionPreviewState::Adjusted>());
    EXPECT_EQ(renders.count(), 1);
}

}  // namespace
}  // namespace quessel
