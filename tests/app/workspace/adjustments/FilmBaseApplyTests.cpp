// Applying a saved film base over fakes the test completes by hand: the silent refusals of the
// start, the run's frames (repeats and frames gone dropped) and its one undo step, the skips in
// the order the checks run with both reasons, the re-checks after a wait, the write of the active
// frame and of another one, the pending set that frees each frame as soon as it is dealt with,
// stopping between frames, the summary notice, and undo after a run.

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::FilmType;
using brisane::QSFilmTypeClassification;
using brisane::Uuid;
using Mark = WorkspaceModel::AppliedFilmBaseMark;
using Report = WorkspaceModel::FilmBaseApplyReport;

// Runs the model's film base apply on three queued frames, where the answers set on the fake
// loader and engine decide whether a frame takes the base or is skipped. The start sets progress,
// pending frames and the undo step at once; the frames are then worked on one after another as the
// scheduler runs, and empty progress marks the end. A gate holds an analysis on its worker so that
// a test can act during the wait. The engine keeps a plain pointer to the gate, so a test opens it
// to let the run go on and clears the pointer before the gate is destroyed.
const brisane::FilmBaseSample baseSample{{0.1, 0.9, 0.3, 0.08}, 0.81, 0.55, 0.33, "display-p3"};

// Makes an evenly grey picture. The value tells the files apart and the size matters where a
// reduced copy is checked.
brisane::Image scanImage(int value, int width = 12, int height = 8)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(value, value, value)), brisane::ColorSpace::sRGB());
}

// Sets the classification and leaves the rest at its defaults, because the classification is what
// the film type checks of a run look at.
brisane::NegativeAutoAnalysis analysisClassed(QSFilmTypeClassification classification)
{
    brisane::NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection.classification = classification;
    return analysis;
}

// Makes a base fenced to colour negatives, so a black and white frame is a mismatch for it. The id
// is random, so the base of one test never stands for that of another.
SavedFilmBase colourBase()
{
    SavedFilmBase base;
    base.id = Uuid::random();
    base.name = "Portra 400";
    base.sample = baseSample;
    base.fenceFilmType = FilmType::colorNegative;
    base.donorResolvedFilmType = FilmType::colorNegative;
    base.donorFrameName = "frame 01.tif";
    return base;
}

// Holds three settled frames and one saved base. Frame a is active, b is a plain inactive frame,
// and c has a second, RAW file beside its scan, which lets a test change the file that is decoded.
class FilmBaseApplyTest : public ::testing::Test {
public:  // the cases' actions take the fixture
    // The pictures are registered before the frames that need them are added, and settling comes
    // last, so that the renders started by the setup are over before a test counts or holds
    // anything.
    void SetUp() override
    {
        bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", scanImage(90));
        bench.imageLoader->setImage("/scans/b.tif", scanImage(100));
        bench.imageLoader->setImage("/scans/c.tif", scanImage(110));
        // Made much larger than the other pictures so that the size limit on the kept queue
        // picture can be seen to work.
        bench.imageLoader->setImage("/scans/c.dng", scanImage(120, 600, 400));
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        c = bench.addFrame("/scans/c.tif", "/scans/c.dng");
        bench.engine->setAnalysis(analysisClassed(QSFilmTypeClassification::colorNegative));
        model().setSavedFilmBases({base});
        model().setActiveJobID(a);
        settle();
    }

    // A gate of the test is gone by now, also after a failed assertion.
    void TearDown() override { bench.engine->analysisGate = nullptr; }

    WorkspaceModel& model() { return bench.model(); }
    // Works for a queued frame, since the result of job() is used unchecked. It returns a
    // reference into the model, so copy the recipe if it has to outlast a change of the job list.
    const brisane::NegativeConversionRecipe& recipeOf(const Uuid& id) { return model().job(id)->recipe; }
    // Waits for rendering to end and then drains what the end has posted. A failed assertion
    // leaves this helper and not the test that called it.
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight() && !model().isRendering(); }));
        bench.scheduler.runUntilIdle();
    }
    void runUntilApplyEnds()
    {
        // Progress is emptied when the run ends, for a finished run as for a stopped one. The
        // drain afterwards lets work posted by the end run too.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().filmBaseApplyProgress(); }));
        bench.scheduler.runUntilIdle();
    }
    // Runs the main thread's steps until the worker calls held by `gate` have arrived there.
    void runUntilHeld(test::Gate& gate, int waiters = 1)
    {
        // The workers arrive in real time, which a scheduler moved by hand cannot wait for, so
        // this polls. At 1 ms or more a round, 20000 rounds give up after no less than 20 seconds.
        for (int round = 0; round < 20000 && !gate.hasWaiters(waiters); ++round) {
            // Drained in each round because the analysis is not handed to a worker until the main
            // thread's earlier steps have run.
            bench.scheduler.runUntilIdle();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(gate.hasWaiters(waiters));
    }
    // Writes straight into the job list, so it also changes a frame that waits for the base, where
    // updateActiveRecipe would refuse. The frame must be queued, as its index is used unchecked.
    void setRecipe(const Uuid& id, const std::function<void(brisane::NegativeConversionRecipe&)>& change)
    {
        const std::size_t at = *model().jobIndex(id);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs[at].recipe); });
    }
    // Runs a whole apply and returns its report. The false keeps the outcome as a report rather
    // than a notice.
    Report applyAndReport(const WorkspaceModel::FrameIDList& frames)
    {
        model().applySavedFilmBase(base.id, frames, false);
        runUntilApplyEnds();
        // With no report an empty one is returned, so the caller's expectations fail instead of an
        // empty optional being read.
        return model().filmBaseApplyReport().value_or(Report{});
    }

    test::ModelTestBench bench;
    SavedFilmBase base = colourBase();
    Uuid a;
    Uuid b;
    Uuid c;
};

TEST_F(FilmBaseApplyTest, TheStartRefusesSilentlyWhileBusyOrWithNothingToApply)
{
    // One refusal: arrange brings it about and undo takes it back, so that the next row starts
    // from a free model. With goneFramesOnly the run is given an id that is not queued.
    struct Case {
        const char* name;
        std::function<void(FilmBaseApplyTest&)> arrange;
        std::function<void(FilmBaseApplyTest&)> undo;
        Uuid baseID;
        bool goneFramesOnly;
    };
    // The first four rows make the model busy. The last two leave it free and pass a base or a
    // frame that it does not know.
    const Case cases[] = {
        {"a quit waits for exports", [](auto& t) { t.model().setDeferredTerminationRequested(true); },
         [](auto& t) { t.model().setDeferredTerminationRequested(false); }, base.id, false},
        {"export work runs", [](auto& t) { t.model().setActiveExportOperationCount(1); },
         [](auto& t) { t.model().setActiveExportOperationCount(0); }, base.id, false},
        {"another apply runs",
         [](auto& t) { t.model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 1}); },
         [](auto& t) { t.model().setFilmBaseApplyProgress(std::nullopt); }, base.id, false},
        {"settling for termination", [](auto& t) { t.model().setIsSettlingForTermination(true); },
         [](auto& t) { t.model().setIsSettlingForTermination(false); }, base.id, false},
        {"the base is not saved", [](auto&) {}, [](auto&) {}, Uuid::random(), false},
        {"no frame still queued", [](auto&) {}, [](auto&) {}, base.id, true},
    };
    // A run that starts switches to the positive view, so a preview that stays negative shows that
    // nothing has begun.
    model().setPreviewMode(WorkspaceModel::PreviewMode::negative);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // Counted after arrange, so that what arrange itself may add is not taken for the work of
        // a run.
        const std::size_t steps = model().undoStack().size();
        const std::size_t tasks = model().tasks().unfinishedTaskCount();
        model().applySavedFilmBase(c.baseID, c.goneFramesOnly ? WorkspaceModel::FrameIDList{Uuid::random()}
                                                              : WorkspaceModel::FrameIDList{b},
                                   false);
        EXPECT_EQ(model().undoStack().size(), steps);
        EXPECT_EQ(model().tasks().unfinishedTaskCount(), tasks);
        EXPECT_TRUE(model().filmBaseApplyPendingIDs().empty());
        EXPECT_EQ(model().previewMode(), WorkspaceModel::PreviewMode::negative);
        c.undo(*this);
        // Read after undo because one row sets a progress of its own to look busy.
        EXPECT_FALSE(model().filmBaseApplyProgress());
    }
}

TEST_F(FilmBaseApplyTest, ARunTakesEachQueuedFrameOnceInOrderUnderOneUndoStepThatRestoresThemAll)
{
    // Frame b starts with an older base and mark, so undo has to bring back earlier values and
    // cannot pass by clearing the fields.
    const Mark earlier{Uuid::random(), "Gold 200"};
    setRecipe(b, [](auto& recipe) { recipe.filmBaseSample = brisane::FilmBaseSample{{}, 0.7, 0.5, 0.4, "display-p3"}; });
    model().modifyAppliedFilmBaseByJobID([&](auto& marks) { marks[b] = earlier; });
    // The vector holds copies, which stay as they are while the run rewrites the recipes behind
    // the references.
    const auto before = std::vector{recipeOf(a), recipeOf(b), recipeOf(c)};
    model().setPreviewMode(WorkspaceModel::PreviewMode::negative);
    const std::size_t steps = model().undoStack().size();
    test::Gate held;
    // Keeps the first analysis from finishing while the state right after the start is read and
    // the base is deleted.
    bench.engine->analysisGate = &held;

    // Six ids leave three frames: the second c and the second a are repeats, and the random id is
    // not queued. Progress therefore starts at 0 of 3.
    model().applySavedFilmBase(base.id, {c, a, c, Uuid::random(), b, a}, false);
    EXPECT_EQ(model().previewMode(), WorkspaceModel::PreviewMode::positive);
    EXPECT_EQ(model().filmBaseApplyProgress(), (WorkspaceModel::FilmBaseApplyProgress{0, 3}));
    EXPECT_EQ(model().filmBaseApplyPendingIDs(), (WorkspaceModel::FrameIDSet{a, b, c}));
    // One step for three frames, so a single undo takes back the whole run.
    EXPECT_EQ(model().undoStack().size(), steps + 1);
    EXPECT_EQ(model().analysesInFlight(), 1);
    // The base is a copy: renaming or deleting it meanwhile changes nothing of the run.
    model().deleteSavedFilmBase(base.id);
    // Cleared before the gate is opened, so that analyses started later in the run are not sent to
    // it.
    bench.engine->analysisGate = nullptr;  // the gate goes with this test
    held.open();
    runUntilApplyEnds();

    const Report report = *model().filmBaseApplyReport();
    EXPECT_EQ(report.baseName, "Portra 400");
    EXPECT_EQ(report.total, 3);
    EXPECT_EQ(report.appliedCount, 3);
    EXPECT_FALSE(report.cancelled);
    for (const Uuid& id : {a, b, c}) {
        EXPECT_EQ(recipeOf(id).filmBaseSample, baseSample);
        // The mark still carries the id and name of the base although that base was deleted during
        // the run.
        EXPECT_EQ(model().appliedFilmBaseByJobID().at(id), (Mark{base.id, "Portra 400"}));
    }
    EXPECT_EQ(model().analysesInFlight(), 0);
    EXPECT_TRUE(model().filmBaseApplyPendingIDs().empty());
    EXPECT_FALSE(model().filmBaseApplyCancelled());

    // One undo must restore recipes and marks together. The entries of a and c have to vanish from
    // the map, while b returns to its earlier mark.
    model().undoOrRedo(false);
    EXPECT_EQ((std::vector{recipeOf(a), recipeOf(b), recipeOf(c)}), before);
    EXPECT_EQ(model().appliedFilmBaseByJobID(), (WorkspaceModel::AppliedFilmBasesByFrame{{b, earlier}}));
}

TEST_F(FilmBaseApplyTest, SkipsComeInTheOrderOfTheChecksWithBothReasonsAndWriteNothing)
{
    using Options = brisane::QSAnalysisOptions;
    // Answers by whether the options carry a base: the analysis of the frame as it stands gets the
    // first class, the one made with the base gets the second. A row can thus pass the first check
    // and fail the later one.
    const auto classed = [](QSFilmTypeClassification first, QSFilmTypeClassification withBase) {
        return [first, withBase](const Options& options) {
            return analysisClassed(options.filmBaseSample ? withBase : first);
        };
    };
    // Lets an analysis without the base succeed and raises just when the base is in the options,
    // so the failure belongs to the step that tries the base.
    const auto failingWithBase = [](std::function<void()> raise) {
        return [raise](const Options& options) {
            if (options.filmBaseSample)
                raise();
            return analysisClassed(QSFilmTypeClassification::colorNegative);
        };
    };
    const auto colour = QSFilmTypeClassification::colorNegative;
    const auto uncertain = QSFilmTypeClassification::uncertain;
    // One cause for a skip with its two texts: the full reason, and the brief one that fits a
    // notice title.
    struct Case {
        const char* name;
        FilmType filmType;
        std::function<brisane::NegativeAutoAnalysis(const Options&)> analysis;
        bool unreadable;
        std::string reason;
        std::string brief;
    };
    // The rows follow the run: decoding, the first analysis, its class, the film type, the
    // analysis with the base and its class. In the last row the automatic frame is first classed
    // as colour and passes, then comes out uncertain with the base and is skipped. Sample errors
    // without wording of their own show their description, and other errors show their message.
    const Case cases[] = {
        {"decoding fails", FilmType::automatic, classed(colour, colour), true,
         brisane::LoaderError::unreadable("/scans/b.tif").what(), "this frame could not be read"},
        {"the first analysis fails", FilmType::automatic,
         [](const Options&) -> brisane::NegativeAutoAnalysis { throw std::runtime_error("The analysis ran out of memory."); },
         false, "The analysis ran out of memory.", "the analysis failed"},
        {"the first analysis is uncertain", FilmType::automatic, classed(uncertain, colour), false,
         "Auto guessed the film type; choose it first", "film type guessed"},
        {"analysed as black and white", FilmType::automatic,
         classed(QSFilmTypeClassification::blackAndWhite, colour), false, "film type mismatch", "film type mismatch"},
        {"set to black and white", FilmType::blackAndWhite, classed(colour, colour), false, "film type mismatch",
         "film type mismatch"},
        {"too dense",  FilmType::colorNegative,
         failingWithBase([] { throw brisane::QSFilmBaseSampleError(brisane::QSFilmBaseSampleError::Case::tooDense); }),
         false, "the saved base is too dense for this frame", "too dense for this frame"},
        {"stored values invalid", FilmType::colorNegative,
         failingWithBase(
             [] { throw brisane::QSFilmBaseSampleError(brisane::QSFilmBaseSampleError::Case::invalidStoredSample); }),
         false, "the saved base's values are not valid for this frame", "values invalid for this frame"},
        {"another sample error", FilmType::colorNegative,
         failingWithBase([] { throw brisane::QSFilmBaseSampleError(brisane::QSFilmBaseSampleError::Case::uneven); }),
         false, brisane::QSFilmBaseSampleError::errorDescription(brisane::QSFilmBaseSampleError::Case::uneven),
         "this base does not fit"},
        {"another error with the base", FilmType::colorNegative,
         failingWithBase([] { throw std::runtime_error("The engine stopped."); }), false, "The engine stopped.",
         "the analysis failed"},
        {"the film type would become uncertain", FilmType::automatic, classed(colour, uncertain), false,
         "film type would become uncertain", "film type would be uncertain"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        setRecipe(b, [&](auto& recipe) { recipe.filmType = row.filmType; });
        // Copied after the row's film type is set, so the comparison below covers what the run
        // changes and not the setup.
        const brisane::NegativeConversionRecipe before = recipeOf(b);
        bench.engine->analysisAnswer = row.analysis;
        // Both branches are needed: the error set by the unreadable row would otherwise still be
        // there for the rows after it.
        if (row.unreadable)
            bench.imageLoader->setError("/scans/b.tif", brisane::LoaderError::unreadable("/scans/b.tif"));
        else
            bench.imageLoader->setImage("/scans/b.tif", scanImage(100));

        const Report report = applyAndReport({b});
        // Stops the test unless there is exactly one skip, because the next lines read the first
        // element.
        ASSERT_EQ(report.skips.size(), 1u);
        EXPECT_EQ(report.skips[0].frameName, "b.tif");
        EXPECT_EQ(report.skips[0].reason, row.reason);
        EXPECT_EQ(report.skips[0].briefReason, row.brief);
        EXPECT_EQ(report.appliedCount, 0);
        // Several rows get as far as a successful analysis before they are skipped. Even then the
        // recipe, the mark and the stored analysis must show no trace of the run.
        EXPECT_EQ(recipeOf(b), before);
        EXPECT_FALSE(model().appliedFilmBaseByJobID().contains(b));
        EXPECT_FALSE(model().analyses().contains(b));
    }
}

TEST_F(FilmBaseApplyTest, AMismatchOnTheDecodedActiveFrameNeedsNoDecodeNorAnalysis)
{
    // The type is set by hand and the base is fenced to colour, so the mismatch can be told from
    // the recipe without looking at the picture.
    setRecipe(a, [](auto& recipe) { recipe.filmType = FilmType::blackAndWhite; });
    model().modifySourcePreviews([&](auto& sources) { sources[a] = scanImage(90); });
    // The dot segment spells the path differently from the queued one though it names the same
    // file. A comparison of the bare texts would take the frame for not decoded.
    model().modifySourcePreviewURLs([&](auto& urls) { urls[a] = "/scans/./a.tif"; });
    // Taken right before the run, since the setup has already decoded and may have analysed this
    // frame.
    const int decodes = bench.imageLoader->decodeCount();
    const int analyses = bench.engine->analysisCount();
    const Report report = applyAndReport({a});
    ASSERT_EQ(report.skips.size(), 1u);
    EXPECT_EQ(report.skips[0].reason, "film type mismatch");
    EXPECT_EQ(bench.imageLoader->decodeCount(), decodes);
    EXPECT_EQ(bench.engine->analysisCount(), analyses);
}

TEST_F(FilmBaseApplyTest, AfterEveryWaitTheFrameIsCheckedAgain)
{
    struct Case {
        const char* name;
        std::function<void(FilmBaseApplyTest&)> meanwhile;
        std::optional<std::string> reason;  // none: the frame counts in the progress only
    };
    // The changes are made while the analysis of c is held. The first makes the scan the input in
    // place of the RAW file, the second alters a setting the analysis depends on, and the third
    // leaves no frame to write to.
    const Case cases[] = {
        {"another file decoded", [](auto& t) { t.setRecipe(t.c, [](auto& r) { r.qsInputSource = brisane::QSInputSource::rgbScan; }); },
         "conversion source changed during the apply"},
        {"analysis inputs changed", [](auto& t) { t.setRecipe(t.c, [](auto& r) { r.qsAnalysisEdgeExclusion = 0.2; }); },
         "conversion analysis changed during the apply"},
        {"frame removed", [](auto& t) { t.model().removeFromQueue({t.c}); }, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        test::Gate held;
        bench.engine->analysisGate = &held;
        // The type is chosen explicitly so that no guess about it can cause the skip; the reason
        // must come from the change made during the wait.
        setRecipe(c, [](auto& recipe) { recipe.filmType = FilmType::colorNegative; });
        model().applySavedFilmBase(base.id, {c}, false);
        // Waits until the analysis has really begun, or the change could come before the run has
        // read the recipe it compares with.
        runUntilHeld(held);
        row.meanwhile(*this);
        held.open();
        runUntilApplyEnds();
        // The gate lives for one round of the loop, so the engine must let go of it before the
        // round ends.
        bench.engine->analysisGate = nullptr;

        const Report report = *model().filmBaseApplyReport();
        // The total stays 1 even when the frame was removed: it counts the frames the run started
        // with.
        EXPECT_EQ(report.total, 1);
        EXPECT_EQ(report.appliedCount, 0);
        if (row.reason) {
            ASSERT_EQ(report.skips.size(), 1u);
            EXPECT_EQ(report.skips[0].reason, *row.reason);
            EXPECT_FALSE(recipeOf(c).filmBaseSample);
        } else {
            EXPECT_TRUE(report.skips.empty());
        }
        model().undoOrRedo(false);
        // The next row needs c in the queue again, so undo is repeated if the first one has not
        // brought it back.
        if (!model().isQueued(c))
            model().undoOrRedo(false);  // the removal too
    }
}

TEST_F(FilmBaseApplyTest, EachFrameIsWrittenAndFreedAsSoonAsItIsDealtWith)
{
    // An old error from sampling, there to show that writing the active frame clears both the text
    // and its error flag.
    model().setFilmBaseSampleMessage("Drag over a larger patch of clear, unexposed film.");
    model().setFilmBaseSampleMessageIsError(true);
    model().clearNotYetBuiltCalls();
    // A brush on a layer the frame does not hold: reconciling the tools ends it.
    model().setActiveMaskCanvasTool(EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, Uuid::random(), std::nullopt});
    // A range session on a layer the frame does not hold: reconciling it ends it.
    WorkspaceModel::RangeMaskEditingSession staleSession;
    staleSession.jobID = a;
    staleSession.layerID = Uuid::random();
    model().setRangeMaskEditing(staleSession);
    test::Gate held;
    bench.engine->analysisGate = &held;
    // Created after the preparations, so the changes they made are not counted.
    test::PropertyChangeRecorder recorder(model());

    // One active and one inactive frame, as the two are written in different ways.
    model().applySavedFilmBase(base.id, {a, c}, false);
    runUntilHeld(held);
    bench.engine->analysisGate = nullptr;
    held.open();
    // The active frame is written first: its message cleared, its tools reconciled, a render.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().filmBaseApplyPendingIDs().contains(a); }));
    // Frame c may be finished in the same pass that frees a. So either c is still pending or the
    // whole run is over; both are right.
    EXPECT_TRUE(model().filmBaseApplyPendingIDs().contains(c) || !model().filmBaseApplyProgress());
    EXPECT_EQ(recipeOf(a).filmBaseSample, baseSample);
    EXPECT_EQ(model().filmBaseSampleMessage(), std::nullopt);
    EXPECT_FALSE(model().filmBaseSampleMessageIsError());
    EXPECT_FALSE(model().activeMaskCanvasTool()) << "the canvas tool reconciled";
    EXPECT_FALSE(model().rangeMaskEditing()) << "the range session reconciled";
    runUntilApplyEnds();

    for (const Uuid& id : {a, c}) {
        EXPECT_TRUE(model().analyses().contains(id));
        // The stored key carries the base, which ties the stored analysis to the recipe as it is
        // after the write.
        EXPECT_EQ(model().analysisKeys().at(id).filmBaseSample, baseSample);
        EXPECT_EQ(model().job(id)->previewState, brisane::ConversionPreviewState::adjusted());
    }
    // The other frame decoded its RAW file, not its own scan: its queue picture is kept, small.
    ASSERT_TRUE(model().positiveThumbnailSources().contains(c));
    // The RAW picture is 600 by 400, so its longer side has to come down to 256 or less; keeping
    // it unchanged would fail here.
    EXPECT_LE(std::max(model().positiveThumbnailSources().at(c).width(), model().positiveThumbnailSources().at(c).height()),
              256);
    // A change of the save task shows that the run had the workspace saved without a call from the
    // test.
    EXPECT_GT(recorder.count(WorkspaceProperty::persistTask), 0);
}

TEST_F(FilmBaseApplyTest, AStopEndsTheRunBetweenFramesButNotDuringTheLast)
{
    // Two more frames over files already registered; they are frames of their own with their own
    // ids.
    const Uuid d = bench.addFrame("/scans/a.tif");
    const Uuid e = bench.addFrame("/scans/b.tif");
    // With the type chosen there is nothing to guess beforehand, so the analysis held next after
    // that of frame one belongs to frame two.
    for (const Uuid& id : {a, b, c, d, e})
        setRecipe(id, [](auto& recipe) { recipe.filmType = FilmType::colorNegative; });
    test::Gate first;
    bench.engine->analysisGate = &first;
    model().applySavedFilmBase(base.id, {a, b, c, d, e}, false);
    runUntilHeld(first);  // frame one
    test::Gate second;
    // The second gate is in place before the first one opens; otherwise frame two could pass
    // before the stop is asked for.
    bench.engine->analysisGate = &second;
    first.open();
    runUntilHeld(second);  // frame two is being worked on
    // The stop is only noted here. Frame two is already being worked on and is still finished,
    // which is why two frames count as applied.
    model().cancelFilmBaseApply();
    EXPECT_TRUE(model().filmBaseApplyCancelled());
    std::vector<int> completed;
    QObject listening;  // the connection ends with the test
    // Collects the completed count at each change of the progress. The last change empties the
    // progress and carries no count, so it is left out.
    QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged, &listening, [&](WorkspaceProperty property) {
        if (property == WorkspaceProperty::filmBaseApplyProgress && model().filmBaseApplyProgress())
            completed.push_back(model().filmBaseApplyProgress()->completed);
    });
    second.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().filmBaseApplyProgress(); }));
    ASSERT_FALSE(completed.empty());
    bench.engine->analysisGate = nullptr;
    const Report stopped = *model().filmBaseApplyReport();
    EXPECT_TRUE(stopped.cancelled);
    // The total remains the five frames asked for, not the two that were reached.
    EXPECT_EQ(stopped.total, 5);
    EXPECT_EQ(stopped.appliedCount, 2);
    EXPECT_EQ(completed.back(), 2);
    EXPECT_TRUE(model().filmBaseApplyPendingIDs().empty());
    // The flag is reset at the end, or it would still stand when the next run starts.
    EXPECT_FALSE(model().filmBaseApplyCancelled());
    for (const Uuid& id : {c, d, e})
        EXPECT_FALSE(recipeOf(id).filmBaseSample);
    model().undoOrRedo(false);
    for (const Uuid& id : {a, b})
        EXPECT_FALSE(recipeOf(id).filmBaseSample);  // reached or not, every frame comes back

    // A stop during the last frame is no stop.
    test::Gate last;
    bench.engine->analysisGate = &last;
    // With one frame the first is also the last, so no further frame follows for the stop to hold
    // back.
    model().applySavedFilmBase(base.id, {b}, false);
    runUntilHeld(last);
    model().cancelFilmBaseApply();
    // The worker is already waiting at the gate, so clearing the pointer does not free it; opening
    // the gate does.
    bench.engine->analysisGate = nullptr;
    last.open();
    runUntilApplyEnds();
    // The frame was applied and nothing was left out, so the request to stop leaves no mark on the
    // report.
    EXPECT_FALSE(model().filmBaseApplyReport()->cancelled);
    EXPECT_EQ(model().filmBaseApplyReport()->appliedCount, 1);
}

TEST_F(FilmBaseApplyTest, AFrameLeftWaitingCanBeEditedOnceItIsDealtWith)
{
    for (const Uuid& id : {a, b})
        setRecipe(id, [](auto& recipe) { recipe.filmType = FilmType::colorNegative; });
    test::Gate held;
    bench.engine->analysisGate = &held;
    model().applySavedFilmBase(base.id, {a, b}, false);
    runUntilHeld(held);
    // An edit of the active frame on a copy of its recipe, as it was before the base was written.
    brisane::NegativeConversionRecipe edited = recipeOf(a);
    edited.exposure = 0.5;
    EXPECT_FALSE(model().updateActiveRecipe(edited, true));  // waiting: refused with the notice
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
    test::Gate next;
    // Set before the first gate opens, so that the run is caught again at frame b with a already
    // written.
    bench.engine->analysisGate = &next;
    held.open();
    runUntilHeld(next);  // frame b is worked on, frame a is done
    // Read again because the run has written the base since. The older copy lacks it, and passing
    // that one on would take the base away.
    edited = recipeOf(a);
    edited.exposure = 0.5;
    EXPECT_TRUE(model().updateActiveRecipe(edited, true));
    next.open();
    runUntilApplyEnds();
    bench.engine->analysisGate = nullptr;
    // The exposure and the base are both still there, so the rest of the run did not write frame a
    // a second time from an older recipe.
    EXPECT_EQ(recipeOf(a).exposure, 0.5);
    EXPECT_EQ(recipeOf(a).filmBaseSample, baseSample);
}

TEST_F(FilmBaseApplyTest, ASingleFrameRunSummarisesItsOutcomeInANotice)
{
    // Builds a skip with a random frame id; the expected texts use the name and the reasons, not
    // the id.
    const auto skip = [](std::string frame, std::string reason, std::string brief) {
        return WorkspaceModel::FilmBaseApplySkip{Uuid::random(), std::move(frame), std::move(reason), std::move(brief)};
    };
    // A report with the notice expected for it. An empty title means that no notice may be left
    // showing.
    struct Case {
        const char* name;
        Report report;
        Uuid firstFrame;
        std::optional<std::string> title;
        std::optional<std::string> detail;
    };
    // Once a frame has been applied there is no notice, even if the run was stopped after 1 of 3.
    // Without one, the title takes the brief reason and the detail the full one. The detail names
    // the frame when it is not the active one: a is active, so b.tif is named and a.tif is not.
    const Case cases[] = {
        {"applied", Report{"Portra 400", 1, 1, 0, {}, false}, a, std::nullopt, std::nullopt},
        {"stopped after applying", Report{"Portra 400", 3, 1, 0, {}, true}, a, std::nullopt, std::nullopt},
        {"stopped with nothing applied", Report{"Portra 400", 1, 0, 0, {}, true}, a,
         "Film base not applied: the run was stopped", "\u201CPortra 400\u201D was not applied: the run was stopped."},
        {"skipped on the active frame",
         Report{"Portra 400", 1, 0, 0, {skip("a.tif", "the saved base is too dense for this frame", "too dense for this frame")}, false},
         a, "Film base not applied: too dense for this frame",
         "\u201CPortra 400\u201D was not applied: the saved base is too dense for this frame."},
        {"skipped on another frame",
         Report{"Portra 400", 1, 0, 0, {skip("b.tif", "the saved base is too dense for this frame", "too dense for this frame")}, false},
         b, "Film base not applied: too dense for this frame",
         "\u201CPortra 400\u201D was not applied to b.tif: the saved base is too dense for this frame."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Gives the summary something to replace. Without it, the rows that expect no notice would
        // pass even if the summary did nothing.
        model().postFilmBaseApplyNotice("Earlier notice", std::nullopt);
        model().postFilmBaseApplySummary(row.report, row.firstFrame);
        EXPECT_EQ(model().filmBaseApplyNotice(), row.title);
        EXPECT_EQ(model().filmBaseApplyNoticeDetail(), row.detail);
    }

    // Through a run: the engine refuses the base on the active frame.
    bench.engine->analysisAnswer = [](const brisane::QSAnalysisOptions& options) {
        // The refusal comes with the base in the options, so the frame's own analysis, as used for
        // its renders, still succeeds.
        if (options.filmBaseSample)
            throw brisane::QSFilmBaseSampleError(brisane::QSFilmBaseSampleError::Case::tooDense);
        return analysisClassed(QSFilmTypeClassification::colorNegative);
    };
    setRecipe(a, [](auto& recipe) { recipe.filmType = FilmType::colorNegative; });
    // The true asks for the outcome as a notice, so the report stays empty where the other runs in
    // these tests leave one.
    model().applySavedFilmBase(base.id, {a}, true);
    runUntilApplyEnds();
    EXPECT_EQ(model().filmBaseApplyReport(), std::nullopt);
    EXPECT_EQ(model().filmBaseApplyNotice(), "Film base not applied: too dense for this frame");
}

}  // namespace
}  // namespace quessel
