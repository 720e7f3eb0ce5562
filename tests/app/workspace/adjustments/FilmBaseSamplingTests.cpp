// Sampling the film base over fakes the test completes by hand: the refusals at the start, the
// three confirmations, the quiet drops (another frame, a removed frame, another decoded file, a
// cancellation), the "analysis changed" drop, the drop of a frame waiting for a film base, the
// measurement's own refusals; the busy flag and the count of measurements in flight back where
// they were on every path; a tone edit made while measuring kept; the cached source reused only
// for the same file; only the newest of two picks commits.

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::Uuid;
using Recipe = brisane::NegativeConversionRecipe;

// The tests compare these texts with the model's message for exact equality, so a change of
// wording in the model has to be made here too.
const char* const colorAccepted = "Manual film base accepted. Automatic density retained; color correction safety-limited.";
const char* const blackAndWhiteAccepted = "Manual film base accepted. Base/fog correction is auto-anchored and safety-limited.";
const char* const uncertainAccepted =
    "The film-base and image evidence remain uncertain, so this frame converts as Black & White. If it is color, "
    "choose Color Negative under Film type.";
// Expected in two places when a waiting frame drops its result: as the sample message and as the
// film base apply notice.
const char* const waitingTitle = "Change dropped: this frame is waiting for the film base";

// A flat grey image, 12 pixels wide and 8 high, since cv::Mat takes rows before columns. All three
// channels hold the same value, so channel order does not matter. Callers pass different values to
// keep the files' images distinct.
brisane::Image samplingScanImage(int value)
{
    return brisane::makeImage(cv::Mat(8, 12, CV_8UC3, cv::Scalar(value, value, value)), brisane::ColorSpace::sRGB());
}

// Sets only the detected film type and leaves the rest of the analysis at its defaults, because
// the confirmation texts tested here vary with that field.
brisane::NegativeAutoAnalysis analysisWithFilmType(brisane::QSFilmTypeClassification classification)
{
    brisane::NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection.classification = classification;
    return analysis;
}

// Members are public because the case tables hold functions taking a FilmBaseSamplingTest&. TEST_F
// bodies belong to a derived class, and C++ does not let a derived class reach protected members
// through a reference to its base.
class FilmBaseSamplingTest : public ::testing::Test {
public:  // the cases' actions take the fixture
    // The model comes first because the frames are added to it. Only the paired frame has two
    // files, a scan and a RAW, which lets a case switch the file it decodes. The final settling
    // finishes the render of the active frame, so each test starts with nothing in flight.
    void SetUp() override
    {
        bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", samplingScanImage(90));
        bench.imageLoader->setImage("/scans/a.dng", samplingScanImage(95));
        bench.imageLoader->setImage("/scans/b.tif", samplingScanImage(100));
        frame = bench.addFrame("/scans/a.tif");
        other = bench.addFrame("/scans/b.tif");
        paired = bench.addFrame("/scans/c.tif", "/scans/a.dng");
        bench.engine->setAnalysis(analysisWithFilmType(brisane::QSFilmTypeClassification::colorNegative));
        model().setActiveJobID(frame);
        settleRendering();
    }

    WorkspaceModel& model() { return bench.model(); }
    // The frame must still exist: the job lookup is dereferenced unchecked. A case that may remove
    // the frame tests model().job(id) first.
    const Recipe& recipeOf(const Uuid& id) { return model().job(id)->recipe; }
    void settleRendering()
    {
        // Waits for both render indicators to clear, then drains the steps still queued, so that
        // leftover work does not run in the middle of the next pick.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight() && !model().isRendering(); }));
        bench.scheduler.runUntilIdle();
    }
    void runUntilSamplingEnds()
    {
        // The busy flag stays set while any pick is still running, so with two picks this returns
        // after the last one. The drain afterwards lets follow-up steps run before the
        // expectations read the model.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().filmBaseSampling(); }));
        bench.scheduler.runUntilIdle();
    }
    // Runs the main thread's steps until the worker calls held by `gate` have arrived there.
    void runUntilHeld(test::Gate& gate, int waiters = 1) { test::runUntilHeld(bench, gate, waiters); }
    // Edits a copy of the active frame's recipe and hands it back through the model's own update
    // call, which must accept it. The frame to change has to be active beforehand.
    void editActive(const std::function<void(Recipe&)>& change)
    {
        Recipe recipe = model().activeJob()->recipe;
        change(recipe);
        ASSERT_TRUE(model().updateActiveRecipe(recipe, true));
    }
    // The busy flag and the measurement count are back where they were.
    void expectIdle(const char* name)
    {
        EXPECT_FALSE(model().filmBaseSampling()) << name;
        EXPECT_EQ(model().analysesInFlight(), 0) << name;
        EXPECT_EQ(model().filmBaseSamplingsRunning(), 0) << name;
    }

    test::ModelTestBench bench;
    Uuid frame;
    Uuid other;
    Uuid paired;
};

// Each refusal must take effect inside the call itself, so the flags are read before the scheduler
// runs. Refusals caused by the model's state are silent and leave an earlier message standing;
// refusals caused by the box replace it with an error.
TEST_F(FilmBaseSamplingTest, RefusalsAtTheStart)
{
    struct Case {
        const char* name;
        std::function<void(WorkspaceModel&)> arrange;
        brisane::Rect rect;
        std::optional<std::string> message;
    };
    // A box wholly inside the image, so in the cases that use it only the arranged state can be
    // the cause of the refusal.
    const brisane::Rect good{0.1, 0.1, 0.2, 0.2};
    const Case cases[] = {
        {"applying a film base", [](WorkspaceModel& m) { m.setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 1}); },
         good, std::nullopt},
        {"exporting", [](WorkspaceModel& m) { m.setActiveExportOperationCount(1); }, good, std::nullopt},
        {"quit waits for exports", [](WorkspaceModel& m) { m.setDeferredTerminationRequested(true); }, good, std::nullopt},
        {"settling to quit", [](WorkspaceModel& m) { m.setIsSettlingForTermination(true); }, good, std::nullopt},
        {"no active frame", [](WorkspaceModel& m) { m.setActiveJobID(std::nullopt); }, good, std::nullopt},
        {"box outside the image", [](WorkspaceModel&) {}, brisane::Rect{1.2, 0.1, 0.2, 0.2},
         "Drag over a larger patch of clear, unexposed film."},
        {"box of zero width", [](WorkspaceModel&) {}, brisane::Rect{0.3, 0.1, 0, 0.2},
         "Drag over a larger patch of clear, unexposed film."},
    };
    for (const Case& c : cases) {
        // A new bench for each case, because states such as settling to quit would otherwise carry
        // over and refuse the later picks for the wrong reason.
        test::ModelTestBench fresh;
        WorkspaceModel& m = fresh.makeModel();
        const Uuid id = fresh.addFrame("/scans/a.tif");
        m.setActiveJobID(id);
        m.setFilmBaseSampleMessage("earlier");
        c.arrange(m);
        m.sampleFilmBase(c.rect);
        EXPECT_FALSE(m.filmBaseSampling()) << c.name;
        EXPECT_EQ(m.filmBaseSamplingsRunning(), 0) << c.name;
        // A case without a message expects "earlier" to be untouched, which tells a silent refusal
        // from one that clears the text.
        EXPECT_EQ(m.filmBaseSampleMessage(), c.message ? c.message : std::optional<std::string>("earlier")) << c.name;
        EXPECT_EQ(m.filmBaseSampleMessageIsError(), c.message.has_value()) << c.name;
        // Runs whatever the call might have queued; only after that does an empty list of sampled
        // boxes show that no measurement was started.
        fresh.scheduler.runUntilIdle();
        EXPECT_TRUE(fresh.engine->sampledRects().empty()) << c.name;
    }
}

// The confirmation depends on the recipe's film type and, only when that is automatic, on the
// detected type. Set to colour negative with an uncertain detection still gives the colour text,
// while automatic with the same detection gives the uncertain one. That text is flagged as an
// error although the pick is committed.
TEST_F(FilmBaseSamplingTest, ACommittedPickIsStoredAnalysedStampedAndConfirmed)
{
    struct Case {
        const char* name;
        brisane::FilmType filmType;
        brisane::QSFilmTypeClassification detected;
        const char* message;
        bool isError;
    };
    const Case cases[] = {
        {"automatic, detection uncertain", brisane::FilmType::automatic, brisane::QSFilmTypeClassification::uncertain,
         uncertainAccepted, true},
        {"automatic, detected colour", brisane::FilmType::automatic, brisane::QSFilmTypeClassification::colorNegative,
         colorAccepted, false},
        {"set to colour negative", brisane::FilmType::colorNegative, brisane::QSFilmTypeClassification::uncertain,
         colorAccepted, false},
        {"set to black and white", brisane::FilmType::blackAndWhite, brisane::QSFilmTypeClassification::colorNegative,
         blackAndWhiteAccepted, false},
    };
    for (const Case& c : cases) {
        // Removes the sample left by the previous case, so the one found later must come from this
        // pick.
        editActive([&](Recipe& r) {
            r.filmType = c.filmType;
            r.filmBaseSample.reset();
        });
        // Marks the frame as carrying an applied film base. A manual pick replaces that base, so
        // the mark has to be gone after the commit.
        model().modifyAppliedFilmBaseByJobID([&](WorkspaceModel::AppliedFilmBasesByFrame& marks) {
            marks[frame] = WorkspaceModel::AppliedFilmBaseMark{Uuid::random(), "Portra"};
        });
        bench.engine->setAnalysis(analysisWithFilmType(c.detected));
        // Counted after the edit above, so that only steps added by the pick make a difference.
        const std::size_t steps = model().undoStack().size();

        // Partly outside the image: clipped to it.
        model().sampleFilmBase(brisane::Rect{0.3, -0.1, -0.2, 0.4});
        EXPECT_TRUE(model().filmBaseSampling()) << c.name;
        EXPECT_FALSE(model().filmBaseSampleMessage()) << c.name;
        runUntilSamplingEnds();

        ASSERT_TRUE(recipeOf(frame).filmBaseSample) << c.name;
        const brisane::FilmBaseSample& stored = *recipeOf(frame).filmBaseSample;
        // The box was dragged with a negative width: x 0.3 and width -0.2 become x 0.1 and width
        // 0.2. Vertically it runs from -0.1 to 0.3, and clipping at the top edge leaves y 0 and
        // height 0.3. The tolerance absorbs floating-point rounding; y is compared exactly because
        // clipping sets it to 0.
        EXPECT_NEAR(stored.normalizedRect.x, 0.1, 1e-12) << c.name;
        EXPECT_EQ(stored.normalizedRect.y, 0) << c.name;
        EXPECT_NEAR(stored.normalizedRect.width, 0.2, 1e-12) << c.name;
        EXPECT_NEAR(stored.normalizedRect.height, 0.3, 1e-12) << c.name;
        EXPECT_EQ(stored.red, bench.engine->filmBaseSample.red) << c.name;
        EXPECT_EQ(recipeOf(frame).filmType, c.filmType) << c.name;
        EXPECT_EQ(model().filmBaseSampleMessage(), c.message) << c.name;
        EXPECT_EQ(model().filmBaseSampleMessageIsError(), c.isError) << c.name;
        EXPECT_FALSE(model().appliedFilmBaseByJobID().contains(frame)) << c.name;
        ASSERT_TRUE(model().analyses().contains(frame)) << c.name;
        EXPECT_EQ(model().analyses().at(frame).filmTypeDetection.classification, c.detected) << c.name;
        ASSERT_TRUE(model().analysisKeys().contains(frame)) << c.name;
        // The key records the inputs the stored analysis was made from, so it must hold the new
        // sample and not the state before the pick.
        EXPECT_EQ(model().analysisKeys().at(frame).filmBaseSample, stored) << c.name;
        EXPECT_TRUE(std::ranges::any_of(bench.engine->analysisOptions(),
                                        [&](const auto& options) { return options.filmBaseSample == stored; }))
            << "analysed with the new sample: " << c.name;
        // Sample and analysis arrive together as a single undo step.
        EXPECT_EQ(model().undoStack().size(), steps + 1) << c.name;
        expectIdle(c.name);
    }
}

// The gate holds the measurement on its worker while the case changes the model, so the result
// comes back to a state other than the one it was started in. A failure is thrown by the
// measurement itself. The uneven patch appears twice to show that its error is reported only while
// the sampled frame is still active.
TEST_F(FilmBaseSamplingTest, ResultsThatNoLongerFitAreDroppedAndTheFlagsComeBack)
{
    struct Case {
        const char* name;
        bool onPairedFrame;  // the frame with a scan and a RAW file
        std::function<void(FilmBaseSamplingTest&)> meanwhile;
        std::function<void()> failure;  // thrown by the measurement
        std::optional<std::string> message;
        bool isError;
    };
    const Case cases[] = {
        {"another frame became active", false, [](FilmBaseSamplingTest& t) { t.model().setActiveJobID(t.other); }, {},
         std::nullopt, false},
        {"the frame was removed", false,
         [](FilmBaseSamplingTest& t) { (void)t.model().removeFrames({t.frame}); }, {}, std::nullopt, false},
        {"the frame now decodes its scan", true,
         [](FilmBaseSamplingTest& t) { t.editActive([](Recipe& r) { r.qsInputSource = brisane::QSInputSource::rgbScan; }); },
         {}, std::nullopt, false},
        {"cancelled", false, {}, [] { throw brisane::CancellationError(); }, std::nullopt, false},
        {"the patch is uneven", false, {},
         [] { throw brisane::QSFilmBaseSampleError(brisane::QSFilmBaseSampleError::Case::uneven); },
         "That patch varies too much to be film base. Choose a clean, even area without picture detail, dust, or a frame "
         "edge.",
         true},
        {"the patch is uneven, on a frame no longer active", false,
         [](FilmBaseSamplingTest& t) { t.model().setActiveJobID(t.other); },
         [] { throw brisane::QSFilmBaseSampleError(brisane::QSFilmBaseSampleError::Case::uneven); }, std::nullopt,
         false},
        {"the frame waits for a film base", false,
         [](FilmBaseSamplingTest& t) { t.model().setFilmBaseApplyPendingIDs({t.frame}); }, {}, waitingTitle, true},
    };
    for (const Case& c : cases) {
        // The engine keeps a plain pointer to this gate, which lives for one pass of the loop; it
        // is therefore reset to null before the pass ends.
        test::Gate gate;
        bench.engine->sampleGate = &gate;
        bench.engine->sampleFailure = c.failure;
        model().setFilmBaseApplyPendingIDs({});
        const Uuid sampled = c.onPairedFrame ? paired : frame;
        model().setActiveJobID(sampled);
        settleRendering();
        // Cleared after the frame switch and the settling, so whatever text is found at the end
        // was set by this pick.
        model().setFilmBaseSampleMessage(std::nullopt);
        const std::optional<brisane::FilmBaseSample> before = recipeOf(sampled).filmBaseSample;

        model().sampleFilmBase(brisane::Rect{0.1, 0.1, 0.2, 0.2});
        runUntilHeld(gate);
        if (c.meanwhile)
            c.meanwhile(*this);
        gate.open();
        runUntilSamplingEnds();

        // The removal case leaves no recipe to compare. Wherever the frame survives, its sample
        // must be what it was before the pick.
        if (model().job(sampled)) {
            EXPECT_EQ(recipeOf(sampled).filmBaseSample, before) << c.name;
        }
        EXPECT_EQ(model().filmBaseSampleMessage(), c.message) << c.name;
        EXPECT_EQ(model().filmBaseSampleMessageIsError(), c.isError) << c.name;
        if (c.message == std::optional<std::string>(waitingTitle)) {
            EXPECT_EQ(model().filmBaseApplyNotice(), waitingTitle) << c.name;
        }
        expectIdle(c.name);
        bench.engine->sampleGate = nullptr;
        bench.engine->sampleFailure = {};
        // The removal case took the shared frame away, so a new one is added for the cases after
        // it. Their actions read t.frame when they run and so see the new id.
        if (!model().job(frame))
            frame = bench.addFrame("/scans/a.tif");
        model().setActiveJobID(frame);
        settleRendering();
    }
}

// Here the gate holds the analysis, not the measurement, so the edit lands after the patch has
// been measured. Film type is an input of the analysis, which makes the held result out of date;
// the user is told to pick again.
TEST_F(FilmBaseSamplingTest, ChangedAnalysisInputsDropTheResultWithAMessage)
{
    test::Gate analysing;
    bench.engine->analysisGate = &analysing;
    model().sampleFilmBase(brisane::Rect{0.1, 0.1, 0.2, 0.2});
    runUntilHeld(analysing);
    editActive([](Recipe& r) { r.filmType = brisane::FilmType::blackAndWhite; });
    analysing.open();
    runUntilSamplingEnds();

    EXPECT_FALSE(recipeOf(frame).filmBaseSample);
    EXPECT_EQ(model().filmBaseSampleMessage(),
              "Conversion analysis changed while the film base was measured. Pick it again.");
    EXPECT_TRUE(model().filmBaseSampleMessageIsError());
    expectIdle("analysis changed");
}

// Exposure is not an input of the analysis, so this edit does not invalidate the pick. The sample
// must be added to the recipe as it stands at commit time; writing back a copy taken at the start
// would lose the 0.7.
TEST_F(FilmBaseSamplingTest, AToneEditMadeWhileMeasuringSurvivesAndOneUndoTakesBackOnlyThePick)
{
    test::Gate measuring;
    bench.engine->sampleGate = &measuring;
    model().sampleFilmBase(brisane::Rect{0.1, 0.1, 0.2, 0.2});
    runUntilHeld(measuring);
    editActive([](Recipe& r) { r.exposure = 0.7; });
    measuring.open();
    runUntilSamplingEnds();

    EXPECT_TRUE(recipeOf(frame).filmBaseSample);
    EXPECT_EQ(recipeOf(frame).exposure, 0.7);
    // Passing false undoes. The pick is the newest step, lying above the exposure edit, so a
    // single undo removes the sample and leaves 0.7.
    model().undoOrRedo(false);
    EXPECT_FALSE(recipeOf(frame).filmBaseSample);
    EXPECT_EQ(recipeOf(frame).exposure, 0.7);
}

// Paths are compared by the file they lead to and not by spelling: "/scans/old/../a.tif" reduces
// to "/scans/a.tif", the frame's own file. A cached image recorded under b.tif must be ignored, or
// the base would be measured on the wrong picture.
TEST_F(FilmBaseSamplingTest, TheCachedSourceIsUsedOnlyForTheSameFile)
{
    struct Case {
        const char* name;
        std::filesystem::path cachedURL;
        bool reused;
    };
    const Case cases[] = {
        {"the same file, spelt another way", "/scans/old/../a.tif", true},
        {"another file", "/scans/b.tif", false},
    };
    for (const Case& c : cases) {
        // Grey 7 is used by none of the loader's files, so the cached image differs from anything
        // decoded.
        const brisane::Image cached = samplingScanImage(7);
        model().modifySourcePreviews([&](WorkspaceModel::ImagesByFrame& sources) { sources[frame] = cached; });
        model().modifySourcePreviewURLs([&](WorkspaceModel::URLsByFrame& urls) { urls[frame] = c.cachedURL; });
        const int decodes = bench.imageLoader->decodeCount();

        model().sampleFilmBase(brisane::Rect{0.1, 0.1, 0.2, 0.2});
        runUntilSamplingEnds();

        // A decode is demanded only where the cache may not be used. For the reused case the proof
        // is the next check, that the engine was handed the cached image itself.
        if (!c.reused) {
            EXPECT_GT(bench.imageLoader->decodeCount(), decodes) << c.name;
        }
        EXPECT_EQ(bench.engine->sampledSources().back().isSameImage(cached), c.reused) << c.name;
    }
}

// The first pick is stopped in its analysis and the second in its measurement, so the test can end
// them one at a time. Starting the second makes the first out of date, though the first still
// counts as running until its work returns.
TEST_F(FilmBaseSamplingTest, OnlyTheNewestOfTwoPicksCommitsAndTheToolReadsBusyUntilBothEnd)
{
    test::Gate firstAnalysis;
    test::Gate secondMeasurement;
    bench.engine->analysisGate = &firstAnalysis;
    model().sampleFilmBase(brisane::Rect{0.1, 0.1, 0.2, 0.2});
    runUntilHeld(firstAnalysis);
    // Set only once the first pick has passed its measurement and waits in the analysis; set
    // earlier, this gate would stop the first pick as well.
    bench.engine->sampleGate = &secondMeasurement;
    model().sampleFilmBase(brisane::Rect{0.5, 0.5, 0.2, 0.2});
    EXPECT_EQ(model().filmBaseSamplingsRunning(), 2);

    firstAnalysis.open();
    runUntilHeld(secondMeasurement);
    // The count falls from 2 to 1 when the first pick ends. The busy flag must follow the count,
    // not the end of a single pick.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().filmBaseSamplingsRunning() == 1; }));
    EXPECT_TRUE(model().filmBaseSampling());  // the second still measures
    EXPECT_FALSE(recipeOf(frame).filmBaseSample);  // the first ended quietly
    EXPECT_FALSE(model().filmBaseSampleMessage());

    secondMeasurement.open();
    runUntilSamplingEnds();
    ASSERT_TRUE(recipeOf(frame).filmBaseSample);
    // The two boxes differ, so the stored one shows which pick was committed. This box lies wholly
    // inside the image and is kept unclipped.
    EXPECT_EQ(recipeOf(frame).filmBaseSample->normalizedRect, brisane::CGRectCodable(0.5, 0.5, 0.2, 0.2));
    EXPECT_EQ(model().filmBaseSampleMessage(), colorAccepted);
    expectIdle("two picks");
}

}  // namespace
}  // namespace quessel
