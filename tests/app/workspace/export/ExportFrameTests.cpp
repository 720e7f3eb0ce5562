// One frame's export over fakes: its states and progress through the stages, the analysis it
// reuses or makes (and stores only while the frame still matches), the stamp of its copy, the
// render size and the file it records, cancellation, failures and refusals.

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "app/platform/Tasks.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRequest.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "tests/app/workspace/export/ExportTestSupport.h"
#include "tests/app/workspace/export/TaskOutcome.h"
#include "tests/app/workspace/segmentation/SegmentationPassFixtures.h"

namespace quessel {
namespace {

using ExportState = brisane::ConversionExportState;
using Stage = brisane::ExportStage;
using Format = CustomExportOptions::Format;

// Runs the export of one queued frame against the bench's fakes and records the states the frame
// passes through. Tests either run an export to its end with exportA, or start it as a task and
// hold it at a gate to change something midway.
class ExportFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", test::colourImage(12, 8));
        a = bench.addFrame("/scans/a.tif");
        // Connected once the frame has been added, so its id is known when the first change
        // arrives. The job is looked up on each change and may be null, because a test can take
        // the frame out of the queue.
        QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged, [this](WorkspaceProperty p) {
            // Each state once, as it changes (other changes of the queue repeat it).
            if (p == WorkspaceProperty::jobs && model().job(a)
                && (states.empty() || states.back() != model().job(a)->exportState))
                states.push_back(model().job(a)->exportState);
        });
    }

    WorkspaceModel& model() { return bench.model(); }

    // The starting request for most tests; they alter the fields they are about. With this name
    // and folder a successful export ends at /out/a_positive.jpg.
    static ExportFrameRequest jpegBatch()
    {
        ExportFrameRequest request;
        request.folder = "/out";
        request.format = Format::jpeg;
        request.jpegQuality = 0.9;
        request.maxLongEdge = 1600;
        request.fileName = "a_positive.jpg";
        return request;
    }

    // A snapshot by value, which is what an export works from: edits made to the queue afterwards
    // do not reach it. The frame has to be in the queue, as the pointer is not checked.
    brisane::NegativeConversionJob copyOfA() { return *model().job(a); }

    // The snapshot is taken at the call, so a recipe change made before it is part of the export.
    // Returns after the task has ended.
    test::TaskOutcome<ExportFrameOutcome> exportA(ExportFrameRequest request = jpegBatch())
    {
        return test::runToEnd(bench, model().exportFrame(copyOfA(), std::move(request)));
    }

    // Edits the frame in the queue, not a snapshot already handed to an export. Tests use that
    // difference to make the two drift apart during a run.
    void changeRecipeOfA(const std::function<void(brisane::NegativeConversionRecipe&)>& change)
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs[*model().jobIndex(a)].recipe); });
    }

    test::ModelTestBench bench;
    brisane::Uuid a;
    std::vector<ExportState> states;
};

TEST_F(ExportFrameTest, APlainFrameReadsRendersAndWritesAtTheWeightsOfItsStages)
{
    test::ExportLogCapture log;
    const auto outcome = exportA();
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(*outcome.value, (ExportFrameOutcome{"/out/a_positive.jpg", std::nullopt}));
    // Reading at 0; then 1 of 6 (decoding and analysis done) when rendering starts, 2 of 6 when
    // writing starts; the file is recorded as the JPEG.
    const std::vector<ExportState> expected = {
        ExportState::exporting(Stage::reading, 0), ExportState::exporting(Stage::rendering, 1.0 / 6),
        ExportState::exporting(Stage::writing, 2.0 / 6), ExportState::exported(std::nullopt, "/out/a_positive.jpg")};
    // Drops the not-exported states, which a change of the queue can record before the export has
    // set a state of its own.
    std::vector<ExportState> exportStates;
    std::ranges::copy_if(states, std::back_inserter(exportStates),
                         [](const ExportState& state) { return !state.is<ExportState::NotExported>(); });
    EXPECT_EQ(std::vector<ExportState>(exportStates.begin(), exportStates.end()), expected);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("export a.tif: total ")) << log.lines()[0];
    // The bracket names the finished stages in the order they ran. The total before it is matched
    // by its label alone.
    EXPECT_TRUE(log.lines()[0].ends_with("[decode 0.00s, analyze 0.00s, render 0.00s, write 0.00s]")) << log.lines()[0];
}

// Each case starts from a request with a long edge of 1600. The full-size master keeps that value
// in its request, yet its render has to be asked for without a limit. A JPEG is recorded in
// jpegURL, the other files in masterURL.
TEST_F(ExportFrameTest, TheRenderSizeAndTheRecordedFileFollowTheRun)
{
    struct Case {
        const char* name;
        bool fullSizeMaster;
        std::optional<Format> format;
        std::optional<int> renderedLongEdge;
        test::FakeExporter::Writer writer;
        bool recordedAsJPEG;
    };
    const Case cases[] = {
        {"JPEG at 1600", false, Format::jpeg, 1600, test::FakeExporter::Writer::jpeg, true},
        {"16-bit TIFF at 1600", false, Format::tiff16, 1600, test::FakeExporter::Writer::tiff16, false},
        {"DNG at 1600", false, Format::dng, 1600, test::FakeExporter::Writer::dng, false},
        {"full-size master ignores the long edge", true, std::nullopt, std::nullopt, test::FakeExporter::Writer::tiff16,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportFrameRequest request = jpegBatch();
        request.fullSizeMaster = c.fullSizeMaster;
        request.format = c.format;
        // A master has no batch name and no JPEG quality, so the values of the starting request
        // are taken out.
        if (c.fullSizeMaster) {
            request.fileName.reset();
            request.jpegQuality.reset();
        }
        const std::size_t callsBefore = bench.exporter->calls().size();
        const auto outcome = exportA(request);
        ASSERT_TRUE(outcome.value && outcome.value->writtenURL);
        ASSERT_FALSE(bench.engine->exportCalls().empty());
        EXPECT_EQ(bench.engine->exportCalls().back().maxLongEdge, c.renderedLongEdge);
        ASSERT_EQ(bench.exporter->calls().size(), callsBefore + 1);
        EXPECT_EQ(bench.exporter->calls().back().writer, c.writer);
        // Gives null when the frame is in another state, so the check below also proves that the
        // export ended as exported.
        const auto* exported = model().job(a)->exportState.get<ExportState::Exported>();
        ASSERT_NE(exported, nullptr);
        // Exactly one of the two addresses is set. For the DNG case jpegURL is empty and masterURL
        // equals the path that was written.
        EXPECT_EQ(exported->jpegURL.has_value(), c.recordedAsJPEG);
        EXPECT_EQ(exported->masterURL.has_value(), !c.recordedAsJPEG);
        EXPECT_EQ(c.recordedAsJPEG ? exported->jpegURL : exported->masterURL, outcome.value->writtenURL);
    }
}

// An analysis counts as reusable when the options stored for the frame equal those the export
// works out for itself, so both the analysis and its options are put in place first.
TEST_F(ExportFrameTest, ACachedAnalysisUnderEqualOptionsIsReusedWithoutAnAnalyzeStage)
{
    // Built by the same helper from the same recipe, so the stored options equal the ones the
    // export compares them with.
    const brisane::QSAnalysisOptions options = makeAnalysisOptions(copyOfA(), copyOfA().recipe);
    model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) { analyses[a] = brisane::NegativeAutoAnalysis(); });
    model().modifyAnalysisKeys([&](WorkspaceModel::AnalysisOptionsByFrame& keys) { keys[a] = options; });
    test::ExportLogCapture log;
    // Created after the two changes above, so it counts what the export does and not the test's
    // own preparation.
    test::PropertyChangeRecorder changes(model());
    ASSERT_TRUE(exportA().value);
    EXPECT_EQ(bench.engine->analysisCount(), 0);
    EXPECT_EQ(changes.count(WorkspaceProperty::analyses), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    // A reused analysis leaves no "analyze" entry at all, rather than one of zero seconds.
    EXPECT_TRUE(log.lines()[0].ends_with("[decode 0.00s, render 0.00s, write 0.00s]")) << log.lines()[0];
}

// The result of an analysis goes back to the queue if the frame's options are still those the
// export started with. The second half breaks that condition while the decode is held, and checks
// that the queue stays clear although the export itself completes.
TEST_F(ExportFrameTest, AFreshAnalysisIsStoredAndStampedOnlyWhileTheFrameStillMatches)
{
    // Unchanged frame: the analysis is kept for the frame and its recipe records it.
    ASSERT_TRUE(exportA().value);
    EXPECT_EQ(bench.engine->analysisCount(), 1);
    EXPECT_TRUE(model().analyses().contains(a));
    EXPECT_EQ(model().analysisKeys().at(a), makeAnalysisOptions(copyOfA(), copyOfA().recipe));
    EXPECT_EQ(model().job(a)->recipe.qsAnalysisVersion, brisane::CoreImageConversionEngine::qsAnalysisVersion);

    // The frame's options change while it decodes: the export analyses with its own options,
    // writes its snapshot and stores nothing.
    model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) { analyses.clear(); });
    model().modifyAnalysisKeys([&](WorkspaceModel::AnalysisOptionsByFrame& keys) { keys.clear(); });
    // The first export stamped the queued recipe. The stamp is cleared along with the cached
    // analysis and its options, so that a stamp found later could only come from the second
    // export.
    changeRecipeOfA([](brisane::NegativeConversionRecipe& recipe) { recipe.qsAnalysisVersion.reset(); });
    test::Gate decode;
    bench.imageLoader->fullResolutionGate = &decode;
    // Shared between the test and the running task, which fills it in when the export ends.
    auto outcome = std::make_shared<test::TaskOutcome<ExportFrameOutcome>>();
    (void)model().tasks().start(test::detail::keepOutcome(model().exportFrame(copyOfA(), jpegBatch()), outcome));
    // At this point the export holds its snapshot and waits in the decode, so the edit below
    // reaches the queue and not the export.
    test::runUntilHeld(bench, decode);
    changeRecipeOfA([](brisane::NegativeConversionRecipe& recipe) { recipe.qsPreSaturation = 1.4; });
    decode.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
    // The gate is local to this test, so the loader, which belongs to the fixture, must not keep
    // pointing at it.
    bench.imageLoader->fullResolutionGate = nullptr;
    // Counts both exports: one analysis for the first and one for the second.
    EXPECT_EQ(bench.engine->analysisCount(), 2);
    EXPECT_FALSE(model().analyses().contains(a));
    EXPECT_FALSE(model().analysisKeys().contains(a));
    EXPECT_FALSE(model().job(a)->recipe.qsAnalysisVersion.has_value());
    // The copy was still stamped and written with its own recipe.
    EXPECT_EQ(bench.engine->exportCalls().back().recipe.qsPreSaturation, 1.0);
    EXPECT_EQ(bench.engine->exportCalls().back().recipe.qsAnalysisVersion,
              brisane::CoreImageConversionEngine::qsAnalysisVersion);
}

// Before the render the copy's recipe is made to agree with its conversion: neutral drops a
// profile version, technical fills in the engine's when there is none and keeps one that is there,
// and the film type detection stays for log density but not for identity.
TEST_F(ExportFrameTest, TheCopysStampFollowsItsConversionAndProfile)
{
    struct Case {
        const char* name;
        brisane::ConversionStage stage;
        brisane::QSConversionProfile profile;
        std::optional<std::string> profileVersion;
        bool keepsDetection;
        std::optional<std::string> expectedProfileVersion;
    };
    const std::string engineProfile = brisane::CoreImageConversionEngine::qsConversionProfileVersion;
    const Case cases[] = {
        {"log density, neutral", brisane::ConversionStage::logDensity, brisane::QSConversionProfile::neutral, "old",
         true, std::nullopt},
        {"identity, technical, no version", brisane::ConversionStage::identity, brisane::QSConversionProfile::technical,
         std::nullopt, false, engineProfile},
        {"technical keeps its version", brisane::ConversionStage::logDensity, brisane::QSConversionProfile::technical,
         "qs-profile-v1", true, "qs-profile-v1"},
    };
    brisane::NegativeAutoAnalysis analysis;
    // Gives the analysis a detection to pass on. Without one the column for kept detections could
    // not tell a dropped detection from one that was absent from the start.
    analysis.filmTypeDetection = brisane::QSFilmTypeDetection();
    bench.engine->setAnalysis(analysis);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changeRecipeOfA([&](brisane::NegativeConversionRecipe& recipe) {
            recipe.conversionStage = c.stage;
            recipe.qsConversionProfile = c.profile;
            recipe.qsConversionProfileVersion = c.profileVersion;
        });
        ASSERT_TRUE(exportA().value);
        const brisane::NegativeConversionRecipe rendered = bench.engine->exportCalls().back().recipe;
        EXPECT_EQ(rendered.qsConversionProfileVersion, c.expectedProfileVersion);
        EXPECT_EQ(rendered.qsFilmTypeDetection.has_value(), c.keepsDetection);
        EXPECT_EQ(rendered.qsResolvedInputSource, brisane::QSInputSource::rgbScan);
    }
}

TEST_F(ExportFrameTest, ACancelledDecodePutsBackTheEarlierStateAndReportsNothing)
{
    // The order of these three steps matters: the snapshot has to carry the exported state,
    // because that is what a cancelled export puts back, while the queue already shows the frame
    // as being read.
    model().setExportState(a, ExportState::exported("/out/a.tif", std::nullopt));
    const brisane::NegativeConversionJob copy = copyOfA();  // as the run takes it, before its turn
    model().setExportState(a, ExportState::exporting(Stage::reading, 0));
    test::Gate decode;
    bench.imageLoader->fullResolutionGate = &decode;
    test::ExportLogCapture log;
    auto outcome = std::make_shared<test::TaskOutcome<ExportFrameOutcome>>();
    Task<void> task = model().tasks().start(test::detail::keepOutcome(model().exportFrame(copy, jpegBatch()), outcome));
    test::runUntilHeld(bench, decode);
    task.cancel();
    // The run ends while the decode is still held, so a cancelled export does not wait for the
    // decoder. The gate opens afterwards to release the held decode.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
    decode.open();
    ASSERT_TRUE(outcome->value);
    // Neither a written file nor a failure line: a cancellation is not reported as an error.
    EXPECT_EQ(*outcome->value, ExportFrameOutcome{});
    EXPECT_EQ(model().job(a)->exportState, ExportState::exported("/out/a.tif", std::nullopt));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("export a.tif (cancelled): total ")) << log.lines()[0];
    // No stage had finished when the export was cancelled, so the list is empty.
    EXPECT_TRUE(log.lines()[0].ends_with("[]")) << log.lines()[0];
    EXPECT_TRUE(bench.exporter->calls().empty());
}

// Here the snapshot itself says exporting. Putting that back would leave the frame looking busy
// with no run behind it, so the frame ends as not exported instead.
TEST_F(ExportFrameTest, ACancellationNoticedByTheRenderLeavesAFrameThatWasMidExportNotExported)
{
    model().setExportState(a, ExportState::exporting(Stage::writing, 0.5));  // a run that never ended
    test::Gate render;
    bench.engine->exportGate = &render;
    auto outcome = std::make_shared<test::TaskOutcome<ExportFrameOutcome>>();
    Task<void> task = model().tasks().start(test::detail::keepOutcome(model().exportFrame(copyOfA(), jpegBatch()), outcome));
    test::runUntilHeld(bench, render);
    // Cancelled before the gate opens, so the request is already in place when the held render
    // goes on and notices it.
    task.cancel();
    render.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
    EXPECT_EQ(model().job(a)->exportState, ExportState::notExported());
    EXPECT_EQ(*outcome->value, ExportFrameOutcome{});
}

// Whichever stage fails, the export ends with a value rather than an exception: a failure line
// headed by the file's name, and the failed state with the bare message. The log lists the
// finished stages, so a failing write still shows decode, analyze and render.
TEST_F(ExportFrameTest, EveryFailureEndsInTheFailedStateAndOneFailureLine)
{
    struct Case {
        const char* name;
        std::function<void(test::ModelTestBench&)> arrange;
        std::string message;
        std::string stagesLogged;  // the end of the log line
    };
    const brisane::LoaderError unreadable = brisane::LoaderError::unreadable("/scans/a.tif");
    const Case cases[] = {
        {"decode", [&](test::ModelTestBench& b) { b.imageLoader->setError("/scans/a.tif", unreadable); },
         unreadable.what(), "[]"},
        {"render", [](test::ModelTestBench& b) { b.engine->setExportError("The positive could not be rendered."); },
         "The positive could not be rendered.", "[decode 0.00s, analyze 0.00s]"},
        {"write",
         [](test::ModelTestBench& b) {
             b.exporter->failure = [](const test::FakeExporter::Call&) { throw std::runtime_error("Disk full."); };
         },
         "Disk full.", "[decode 0.00s, analyze 0.00s, render 0.00s]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bench of its own for each case, so an error planted in one fake does not carry over
        // into the next case.
        test::ModelTestBench b;
        b.makeModel();
        b.imageLoader->setImage("/scans/a.tif", test::colourImage(12, 8));
        const brisane::Uuid frame = b.addFrame("/scans/a.tif");
        // Plants the failure after the image and the frame are in place, so that everything else
        // about the export would succeed.
        c.arrange(b);
        test::ExportLogCapture log;
        const auto outcome = test::runToEnd(b, b.model().exportFrame(*b.model().job(frame), jpegBatch()));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(*outcome.value, (ExportFrameOutcome{std::nullopt, "a.tif: " + c.message}));
        EXPECT_EQ(b.model().job(frame)->exportState, ExportState::failed(c.message));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.lines()[0].starts_with("export a.tif (failed): total ")) << log.lines()[0];
        EXPECT_TRUE(log.lines()[0].ends_with(c.stagesLogged)) << log.lines()[0];
    }
}

// A chosen destination that names a queued scan is refused up front. The frame's path stands for
// no real file here, so the comparison with the queue decides, and the scan is not decoded for an
// export that cannot be written.
TEST_F(ExportFrameTest, ASavePanelFileThatIsAQueuedScanIsRefusedBeforeDecoding)
{
    ExportFrameRequest request = jpegBatch();
    // The save panel's choice gives the full path, so the batch's file name is taken out.
    request.fileName.reset();
    request.folder = "/scans";
    request.destination = ChosenExportDestination{"/scans/a.tif", true, std::nullopt};
    const auto outcome = exportA(request);
    ASSERT_TRUE(outcome.value && outcome.value->failureLine);
    EXPECT_EQ(*outcome.value->failureLine,
              "a.tif: This would replace an original scan (a.tif). Choose a different name or folder.");
    EXPECT_EQ(bench.imageLoader->decodeCount(), 0);
}

// A subject layer needs a detector's mask. The first export finds one in the preview's cache and
// calls no detector; once the cache is emptied, the second has to run the detector itself.
TEST_F(ExportFrameTest, ADetectedMaskIsTakenFromThePreviewOrMadeForTheExport)
{
    brisane::MaskLayer subjectLayer("Subject");
    subjectLayer.components.emplace_back(brisane::MaskKind::subject);
    // An adjustment above zero makes the layer count. A layer that changes nothing needs no mask,
    // as the idle sky layer further down shows.
    subjectLayer.exposure = 0.5;
    changeRecipeOfA([&](brisane::NegativeConversionRecipe& recipe) { recipe.maskLayers = {subjectLayer}; });
    const EditorSegmentationKey subjectKey{brisane::MaskKind::subject, {}};

    // The preview found the subject under the analysis the export uses: no detector runs.
    model().modifySegmentationCache([&](auto& cache) { cache[a][subjectKey] = test::colourImage(12, 8); });
    // A cached mask belongs to the analysis options it was found under. Storing the options that
    // the export will work out lets it accept the mask.
    model().modifyAnalysisKeys([&](auto& keys) { keys[a] = makeAnalysisOptions(copyOfA(), copyOfA().recipe); });
    std::size_t renders = bench.engine->exportCalls().size();
    std::optional<ExportFrameOutcome> outcome = exportA().value;
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failureLine, std::nullopt);
    EXPECT_EQ(bench.engine->exportCalls().size(), renders + 1);
    EXPECT_TRUE(bench.segmentation->callLog().empty());

    // Nothing cached: the export runs the detector itself.
    model().setSegmentationCache({});
    // Gives the fake detector a result to return, as the second export can no longer take its mask
    // from the cache.
    bench.segmentation->foreground = test::analysisOfColumns({0, 1});
    outcome = exportA().value;
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failureLine, std::nullopt);
    EXPECT_EQ(bench.engine->exportCalls().size(), renders + 2);
    // The count runs over both exports, so this one call belongs to the second.
    EXPECT_EQ(bench.segmentation->calls("foreground"), 1u);
}

// A failed detection must not be remembered as the answer for this frame. The second export calls
// the detector again and, now that it gives a result, renders and writes.
TEST_F(ExportFrameTest, APeopleMaskWhoseDetectorFailedIsRefusedAndTriedAgainOnTheNextExport)
{
    brisane::MaskComponent people(brisane::MaskKind::person);
    people.semanticAnchors = {test::anchorAt(0)};
    people.semanticMaskVersion = std::string(brisane::SemanticMaskSemantics::personVersion);
    brisane::MaskLayer peopleLayer("People");
    peopleLayer.components = {people};
    peopleLayer.exposure = 0.5;
    changeRecipeOfA([&](brisane::NegativeConversionRecipe& recipe) { recipe.maskLayers = {peopleLayer}; });

    const std::size_t renders = bench.engine->exportCalls().size();
    std::optional<ExportFrameOutcome> outcome = exportA().value;  // the fake's people detector throws
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failureLine, "a.tif: Its People mask (layer \"People\") could not be prepared, so nothing was "
                                    "written. The detector could not run on this frame; exporting again will try once "
                                    "more.");
    // The refusal comes before the render, so the number of renders has not moved.
    EXPECT_EQ(bench.engine->exportCalls().size(), renders);
    EXPECT_TRUE(model().job(a)->exportState.is<ExportState::Failed>());

    bench.segmentation->people = test::analysisOfColumns({0});
    outcome = exportA().value;
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failureLine, std::nullopt);
    EXPECT_EQ(bench.engine->exportCalls().size(), renders + 1);
    // One call for each export: the one that threw and the one that succeeded.
    EXPECT_EQ(bench.segmentation->calls("people"), 2u);
}

// A cancelled preparation also leaves the export without its mask, which could pass for a detector
// that failed. It has to end as a cancellation, with no failure line and no failed state.
TEST_F(ExportFrameTest, AnExportCancelledWhileItsMasksArePreparedEndsCancelledNotRefused)
{
    brisane::MaskLayer subjectLayer("Subject");
    subjectLayer.components.emplace_back(brisane::MaskKind::subject);
    subjectLayer.exposure = 0.5;
    changeRecipeOfA([&](brisane::NegativeConversionRecipe& recipe) { recipe.maskLayers = {subjectLayer}; });
    test::Gate detector;
    // Holds the foreground call and lets others pass. It refers to the local gate, so it is
    // removed again before the gate goes out of scope.
    bench.segmentation->onCall = [&detector](const std::string& call) {
        if (call == "foreground")
            detector.wait();
    };
    auto outcome = std::make_shared<test::TaskOutcome<ExportFrameOutcome>>();
    Task<void> task = model().tasks().start(test::detail::keepOutcome(model().exportFrame(copyOfA(), jpegBatch()), outcome));
    test::runUntilHeld(bench, detector);
    task.cancel();
    detector.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
    bench.segmentation->onCall = nullptr;

    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(*outcome->value, ExportFrameOutcome{}) << "no failure line";
    EXPECT_EQ(model().job(a)->exportState, ExportState::notExported());
    // The count of preparations under way has to return to zero on the cancelled path as well.
    EXPECT_EQ(model().maskExportPreparationCount(), 0);
}

// Features whose model is missing stop the export only when the recipe really uses them: a denoise
// amount of 0.3 is refused, while 0 and a sharpening of -1 are written. A spot made by the heal
// model does not stop it, as it can be healed without that model.
TEST_F(ExportFrameTest, FramesThisCopyCannotRenderAsSeenAreRefusedWithTheirReason)
{
    brisane::MaskLayer skyLayer("Sky");
    skyLayer.components.emplace_back(brisane::MaskKind::sky);
    skyLayer.exposure = 0.5;
    // Two sky layers that have no effect, one through an exposure of zero and one by being
    // switched off. Neither may ask for a sky mask, or the frame would be refused like the one
    // with the active layer.
    brisane::MaskLayer idleSkyLayer = skyLayer;
    idleSkyLayer.exposure = 0;
    brisane::MaskLayer disabledSkyLayer = skyLayer;
    disabledSkyLayer.enabled = false;
    // A brush layer adjusts the picture but is drawn by hand, so it needs no detector and does not
    // hold up the export.
    brisane::MaskLayer brushLayer("Brush");
    brushLayer.components.emplace_back(brisane::MaskKind::brush);
    brushLayer.exposure = 0.5;
    brisane::HealSpot modelSpot;
    modelSpot.engine = "heal-model-v2";
    brisane::HealSpot filterSpot;

    struct Case {
        const char* name;
        std::function<void(brisane::NegativeConversionRecipe&)> change;
        std::optional<std::string> message;  // none: written
    };
    const Case cases[] = {
        {"denoise, model not installed", [](auto& r) { r.denoiseAmount = 0.3; },
         "This frame uses Denoise, and the denoise model is not installed in this copy of Quessel, so nothing was "
         "written."},
        {"both models missing: denoise first",
         [](auto& r) {
             r.denoiseAmount = 0.3;
             r.sharpenAmount = 0.5;
         },
         "This frame uses Denoise, and the denoise model is not installed in this copy of Quessel, so nothing was "
         "written."},
        {"sharpening", [](auto& r) { r.sharpenAmount = 0.5; },
         "This frame uses sharpening from an earlier version, and the sharpen model is not installed in this copy of "
         "Quessel, so nothing was written."},
        {"a spot by the heal model, healed without its model", [&](auto& r) { r.spots = {filterSpot, modelSpot}; },
         std::nullopt},
        {"a sky mask that adjusts, whose scene analysis was not completed", [&](auto& r) { r.maskLayers = {brushLayer, skyLayer}; },
         "Its Sky mask (layer \"Sky\") could not be prepared, so nothing was written. Sky selection is unavailable "
         "because scene analysis could not be completed. The mask bitmap could not be created."},
        {"filter spots, a brush layer, an idle and a disabled sky layer",
         [&](auto& r) {
             r.spots = {filterSpot};
             r.maskLayers = {brushLayer, idleSkyLayer, disabledSkyLayer};
         },
         std::nullopt},
        {"amounts of zero and below",
         [](auto& r) {
             r.denoiseAmount = 0;
             r.sharpenAmount = -1;
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changeRecipeOfA([&](brisane::NegativeConversionRecipe& recipe) {
            // Starts each case from a default recipe, so that neither the case before nor the
            // stamp its export left behind affects the result.
            recipe = brisane::NegativeConversionRecipe();
            c.change(recipe);
        });
        const std::size_t renders = bench.engine->exportCalls().size();
        const auto outcome = exportA();
        ASSERT_TRUE(outcome.value);
        if (c.message) {
            EXPECT_EQ(outcome.value->failureLine, "a.tif: " + *c.message);
            // A refused frame is not rendered, while a written one below adds exactly one render.
            EXPECT_EQ(bench.engine->exportCalls().size(), renders);
        } else {
            EXPECT_EQ(outcome.value->failureLine, std::nullopt);
            ASSERT_EQ(bench.engine->exportCalls().size(), renders + 1);
            // The spots are baked before the render, which never draws them again.
            EXPECT_TRUE(bench.engine->exportCalls().back().recipe.spots.empty());
        }
    }
}

// With the models bundled but not loaded, the reason has to change from "not installed" to "did
// not load", with the advice to reopen the program.
TEST_F(ExportFrameTest, AModelThatDidNotLoadIsReportedAsSuchWhenItShips)
{
    test::ModelTestBench b;
    // Set before the model is made, so that it finds both models marked as bundled from the start.
    b.retouchModels->denoiseBundled = true;
    b.retouchModels->sharpenBundled = true;
    b.makeModel();
    b.imageLoader->setImage("/scans/a.tif", test::colourImage(12, 8));
    const brisane::Uuid frame = b.addFrame("/scans/a.tif");
    brisane::NegativeConversionJob copy = *b.model().job(frame);
    // Changed in the copy alone. The export judges the recipe it was handed, so the frame in the
    // queue needs no sharpening for the refusal to appear.
    copy.recipe.sharpenAmount = 0.5;
    const auto outcome = test::runToEnd(b, b.model().exportFrame(copy, jpegBatch()));
    EXPECT_EQ(outcome.value->failureLine,
              "a.tif: This frame uses sharpening from an earlier version, and the sharpen model did not load, so "
              "nothing was written. Quit and reopen Quessel to try again.");
}

// Removing a frame does not cancel its export: the file is still written. The frame's final state
// is kept with the removed frame, so undoing the removal brings it back as exported and not stuck
// in the middle of a run.
TEST_F(ExportFrameTest, AFrameRemovedWhileItExportsIsWrittenAndItsStateGoesWithItsRemoval)
{
    test::Gate render;
    bench.engine->exportGate = &render;
    auto outcome = std::make_shared<test::TaskOutcome<ExportFrameOutcome>>();
    (void)model().tasks().start(test::detail::keepOutcome(model().exportFrame(copyOfA(), jpegBatch()), outcome));
    test::runUntilHeld(bench, render);
    // The render is held, so the frame leaves the queue in mid-export and the writing stage runs
    // without it there.
    model().removeFromQueue({a});
    render.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return outcome->ended; }));
    EXPECT_EQ(outcome->value->writtenURL, std::optional<std::filesystem::path>("/out/a_positive.jpg"));
    // Undoes the removal, after the export has already ended.
    model().undoOrRedo(false);
    ASSERT_NE(model().job(a), nullptr);
    EXPECT_EQ(model().job(a)->exportState, ExportState::exported(std::nullopt, "/out/a_positive.jpg"));
}

}  // namespace
}  // namespace quessel
