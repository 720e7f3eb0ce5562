// How assignments to the model's properties are compared and announced, and what the
// properties with a side effect do on each assignment.

#include <chrono>

#include <gtest/gtest.h>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/GreyImages.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/ModelTimeline.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Tool = WorkspaceModel::Tool;
using P = WorkspaceProperty;

using test::smallGreyImage;
using test::waitForAnHour;

// What a timeline shows of the reactions these tests follow: a render started for the active
// frame, its display transform dropped, the mask overlay's run restarted.
std::vector<std::string> reactions(const std::vector<std::string>& events)
{
    std::vector<std::string> kept;
    for (const std::string& event : events) {
        if (event == "set renderCycleToken")
            kept.push_back("render");
        else if (event == "set displaySourceTransforms")
            kept.push_back("display transform dropped");
        else if (event == "set maskOverlayRunToken")
            kept.push_back("overlay");
    }
    return kept;
}

class PropertyObservationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        model().clearNotYetBuiltCalls();
    }

    WorkspaceModel& model() { return bench.model(); }
    const std::vector<std::string>& calls() { return model().notYetBuiltCalls(); }

    test::ModelTestBench bench;
};

TEST_F(PropertyObservationTest, AnEqualAssignmentNotifiesNobodyAndAChangeNotifiesOnce)
{
    struct Case {
        const char* name;
        WorkspaceProperty property;
        std::function<void(WorkspaceModel&)> assignSame;
        std::function<void(WorkspaceModel&)> assignOther;
    };
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    const brisane::Image image = smallGreyImage();
    model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = image; });
    const Case cases[] = {
        {"a flag", P::healZoomFit, [](auto& m) { m.setHealZoomFit(true); }, [](auto& m) { m.setHealZoomFit(false); }},
        {"a number", P::splitPosition, [](auto& m) { m.setSplitPosition(0.5); },
         [](auto& m) { m.setSplitPosition(0.25); }},
        {"an enumeration", P::previewMode, [](auto& m) { m.setPreviewMode(WorkspaceModel::PreviewMode::positive); },
         [](auto& m) { m.setPreviewMode(WorkspaceModel::PreviewMode::split); }},
        {"an absent text", P::exportErrorMessage, [](auto& m) { m.setExportErrorMessage(std::nullopt); },
         [](auto& m) { m.setExportErrorMessage("Disk full"); }},
        {"the queue, element by element", P::jobs, [](auto& m) { m.setJobs(m.jobs()); },
         [](auto& m) {
             auto jobs = m.jobs();
             jobs.front().recipe.exposure = 1;
             m.setJobs(jobs);
         }},
        {"images by identity", P::thumbnails, [&](auto& m) { m.setThumbnails({{frame, image}}); },
         [&](auto& m) { m.setThumbnails({{frame, smallGreyImage()}}); }},
        {"a crop aspect", P::cropAspect, [](auto& m) { m.setCropAspect(CropAspect::free); },
         [](auto& m) { m.setCropAspect(CropAspect::square); }},
    };
    for (const Case& c : cases) {
        test::PropertyChangeRecorder recorder(model());
        c.assignSame(model());
        EXPECT_EQ(recorder.count(c.property), 0) << c.name;
        c.assignOther(model());
        EXPECT_EQ(recorder.count(c.property), 1) << c.name;
        EXPECT_EQ(recorder.changes().size(), 1u) << c.name << ": no other property is announced";
    }
}

TEST_F(PropertyObservationTest, ValuesWithoutEqualityAreAnnouncedOnEveryAssignment)
{
    test::PropertyChangeRecorder recorder(model());
    model().setHealedFullCache(std::nullopt);
    model().setHealedFullCache(std::nullopt);
    model().setUndoStack({});
    EXPECT_EQ(recorder.count(P::healedFullCache), 2);
    EXPECT_EQ(recorder.count(P::undoStack), 1);
}

TEST_F(PropertyObservationTest, TasksCompareAsTheSameTask)
{
    Task<void> task = model().tasks().start(waitForAnHour());
    model().setRenderTask(task);
    test::PropertyChangeRecorder recorder(model());
    model().setRenderTask(task);
    EXPECT_EQ(recorder.count(P::renderTask), 0);
    model().setRenderTask(model().tasks().start(waitForAnHour()));
    EXPECT_EQ(recorder.count(P::renderTask), 1);
    task.cancel();
}

TEST_F(PropertyObservationTest, AnInPlaceChangeAlwaysNotifies)
{
    test::PropertyChangeRecorder recorder(model());
    model().modifySelectedJobIDs([](WorkspaceModel::FrameIDSet& selected) { selected.erase(brisane::Uuid::random()); });
    model().modifyThumbnails([](WorkspaceModel::ImagesByFrame&) {});
    EXPECT_EQ(recorder.count(P::selectedJobIDs), 1);
    EXPECT_EQ(recorder.count(P::thumbnails), 1);
}

TEST_F(PropertyObservationTest, UnobservedPropertiesAreNeverAnnounced)
{
    test::PropertyChangeRecorder recorder(model());
    model().setAnalysesInFlight(2);
    model().setIsSettlingForTermination(true);
    model().modifyHealSpotGenerationByJobID([](WorkspaceModel::CountsByFrame& counts) { counts[brisane::Uuid()] = 3; });
    EXPECT_TRUE(recorder.changes().empty());
    EXPECT_EQ(model().analysesInFlight(), 2);
}

TEST_F(PropertyObservationTest, EachHealFillModeIsWrittenOnEveryAssignment)
{
    test::PropertyChangeRecorder recorder(model());
    model().setHealFillModeColor(HealFillMode::sampled);
    model().persistHealFillModeColor(HealFillMode::model);
    model().setHealFillModeBlackAndWhite(HealFillMode::sampled);
    model().setHealFillModeBlackAndWhite(HealFillMode::sampled);
    const std::vector<std::pair<std::string, std::string>> expected = {{"healFillMode", "sampled"},
                                                                       {"healFillMode", "model"},
                                                                       {"healFillModeBlackAndWhite", "sampled"},
                                                                       {"healFillModeBlackAndWhite", "sampled"}};
    EXPECT_EQ(bench.preferences->writes, expected);
    EXPECT_EQ(recorder.count(P::healFillModeColor), 1);
    EXPECT_EQ(recorder.count(P::healFillModeBlackAndWhite), 0);
}

TEST_F(PropertyObservationTest, TheToolHandlerHearsEveryAssignmentWithThePreviousTool)
{
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    model().selectFrames({frame});
    test::ModelTimeline timeline(model());
    model().setActiveTool(Tool::crop);    // entering the crop tool renders the whole frame
    model().setActiveTool(Tool::crop);    // the same tool: nothing
    model().setActiveTool(std::nullopt);  // leaving it renders the cropped frame again
    const std::vector<std::string> expected = {"render", "display transform dropped", "render",
                                               "display transform dropped"};
    EXPECT_EQ(reactions(timeline.events()), expected);
}

TEST_F(PropertyObservationTest, RowsThatActOnlyOnAChange)
{
    struct Case {
        const char* name;
        std::function<void(WorkspaceModel&)> assignSame;
        std::function<void(WorkspaceModel&)> assignOther;
        std::vector<std::string> reactionsOnChange;
    };
    const brisane::Uuid layer = brisane::Uuid::random();
    const Case cases[] = {
        {"the density inset drag", [](auto& m) { m.setDensityInsetDragActive(false); },
         [](auto& m) { m.setDensityInsetDragActive(true); }, {"render", "display transform dropped"}},
        {"the selected mask layer", [](auto& m) { m.setSelectedMaskLayerID(std::nullopt); },
         [&](auto& m) { m.setSelectedMaskLayerID(layer); }, {"overlay"}},
        {"the analysis boundary", [](auto& m) { m.setShowsAnalysisBoundary(false); },
         [](auto& m) { m.setShowsAnalysisBoundary(true); }, {"render", "display transform dropped"}},
    };
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    model().selectFrames({frame});
    for (const Case& c : cases) {
        model().setSelectedMaskLayerID(std::nullopt);
        model().setShowsAnalysisBoundary(false);
        model().setDensityInsetDragActive(false);
        {
            test::ModelTimeline timeline(model());
            c.assignSame(model());
            EXPECT_TRUE(reactions(timeline.events()).empty()) << c.name;
        }
        {
            test::ModelTimeline timeline(model());
            c.assignOther(model());
            EXPECT_EQ(reactions(timeline.events()), c.reactionsOnChange) << c.name;
        }
        test::ModelTimeline timeline(model());
        c.assignOther(model());
        EXPECT_TRUE(reactions(timeline.events()).empty()) << c.name << ": the same value again";
    }
}

TEST_F(PropertyObservationTest, TheMaskOverlayRefreshesOnEveryAssignmentOfItsVisibility)
{
    test::ModelTimeline timeline(model());
    model().setMaskOverlayVisible(true);
    model().setMaskOverlayVisible(true);
    EXPECT_EQ(reactions(timeline.events()), (std::vector<std::string>{"overlay", "overlay"}));
}

TEST_F(PropertyObservationTest, ShowingTheAnalysisBoundaryLeavesOnlyTheCropTool)
{
    struct Case {
        const char* name;
        std::optional<Tool> tool;
        bool layerSelected;
        std::optional<Tool> toolAfter;
        std::vector<std::string> reactions;
    };
    const Case cases[] = {
        // Leaving the crop tool renders once for the tool, once for the boundary.
        {"the crop tool is left", Tool::crop, false, std::nullopt,
         {"render", "display transform dropped", "render", "display transform dropped"}},
        {"another tool stays", Tool::mask, false, Tool::mask, {"render", "display transform dropped"}},
        {"a selected layer refreshes its overlay", Tool::mask, true, Tool::mask,
         {"render", "display transform dropped", "overlay"}},
    };
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    model().selectFrames({frame});
    model().modifyDensityEndpointAreaJobIDs([&](auto& frames) { frames.insert(frame); });
    for (const Case& c : cases) {
        model().setActiveTool(std::nullopt);
        model().setShowsAnalysisBoundary(false);
        model().setActiveTool(c.tool);
        model().setSelectedMaskLayerID(c.layerSelected ? std::optional(brisane::Uuid::random()) : std::nullopt);
        test::ModelTimeline timeline(model());
        model().setShowsAnalysisBoundary(true);
        EXPECT_EQ(model().activeTool(), c.toolAfter) << c.name;
        EXPECT_EQ(reactions(timeline.events()), c.reactions) << c.name;
    }
}

TEST_F(PropertyObservationTest, ClosingTheFilmBaseApplySheetClearsItsSeed)
{
    const WorkspaceModel::FrameIDList seed = {brisane::Uuid::random()};
    model().setFilmBaseApplySheetSeed(seed);
    model().setFilmBaseApplySheetPresented(true);
    EXPECT_EQ(model().filmBaseApplySheetSeed(), seed) << "opening leaves the seed";
    model().setFilmBaseApplySheetPresented(false);
    EXPECT_FALSE(model().filmBaseApplySheetSeed());
    model().setFilmBaseApplySheetSeed(seed);
    model().setFilmBaseApplySheetPresented(false);
    EXPECT_FALSE(model().filmBaseApplySheetSeed()) << "an equal assignment closes it too";
}

TEST_F(PropertyObservationTest, ChangingTheMaskCanvasToolTurnsTheRingPreviewOff)
{
    const EditorMaskCanvasTool brush{EditorMaskCanvasTool::Kind::brush, brisane::Uuid::random(), brisane::Uuid::random()};
    model().setActiveMaskCanvasTool(brush);
    model().setMaskBrushRingPreviewActive(true);
    model().setActiveMaskCanvasTool(brush);
    EXPECT_TRUE(model().maskBrushRingPreviewActive()) << "the same tool again";
    model().setActiveMaskCanvasTool(std::nullopt);
    EXPECT_FALSE(model().maskBrushRingPreviewActive());
    model().setMaskBrushRingPreviewActive(true);
    model().setActiveMaskCanvasTool(std::nullopt);
    EXPECT_TRUE(model().maskBrushRingPreviewActive()) << "none to none is no change";
}

TEST_F(PropertyObservationTest, ClearingTheDensityEndpointArea)
{
    const brisane::Uuid active = bench.addFrame("/scans/a.tif");
    const brisane::Uuid other = bench.addFrame("/scans/b.tif");
    model().setActiveJobID(active);

    model().setDensityEndpointAreaJobIDs({other});
    model().setShowsAnalysisBoundary(true);
    test::PropertyChangeRecorder recorder(model());
    model().clearDensityEndpointArea(other);
    EXPECT_TRUE(model().densityEndpointAreaJobIDs().empty());
    EXPECT_TRUE(model().showsAnalysisBoundary()) << "another frame only leaves the set";

    model().clearDensityEndpointArea(active);
    EXPECT_EQ(recorder.count(P::densityEndpointAreaJobIDs), 2) << "an in-place change, announced even when empty";
    EXPECT_FALSE(model().showsAnalysisBoundary()) << "the active frame hides it, in the set or not";
}

class ActiveFrameChangeTest : public PropertyObservationTest {
protected:
    void SetUp() override
    {
        PropertyObservationTest::SetUp();
        first = bench.addFrame("/scans/a.tif");
        second = bench.addFrame("/scans/b.tif");
        brisane::NegativeAutoAnalysis clipped;
        clipped.filmTypeDetection.classification = brisane::QSFilmTypeClassification::colorNegative;
        clipped.clippedChannelReconstruction = brisane::ClippedChannelReconstruction{};
        model().setAnalyses({{first, clipped}, {second, clipped}});
        model().setActiveJobID(first);
        ASSERT_TRUE(model().clippedChannelNotice());
        startDonorSearch();
    }

    void startDonorSearch()
    {
        WorkspaceModel::HealDonorProposalSearch search{{first, std::nullopt, 10, 10}, HealStrokeID::stroke(1)};
        donorTask = model().tasks().start(waitForAnHour());
        model().setHealDonorProposalRequest(WorkspaceModel::HealDonorProposalRequest{search, brisane::Uuid::random(), *donorTask});
        model().setHealDonorProposalSearching(search);
    }

    brisane::Uuid first;
    brisane::Uuid second;
    std::optional<Task<void>> donorTask;
};

TEST_F(ActiveFrameChangeTest, TheSameFrameAgainTouchesNeitherTheDonorSearchNorTheNotice)
{
    const std::optional<brisane::Uuid> noticeToken = model().clippedChannelNoticeToken();
    model().setActiveJobID(first);
    EXPECT_TRUE(model().healDonorProposalRequest());
    EXPECT_FALSE(donorTask->isCancelled());
    EXPECT_EQ(model().clippedChannelNoticeToken(), noticeToken);

    model().setActiveJobID(std::nullopt);
    model().setHealDonorProposalRequest(std::nullopt);
    startDonorSearch();
    model().setActiveJobID(std::nullopt);
    EXPECT_TRUE(model().healDonorProposalRequest()) << "none to none is no change";
    EXPECT_FALSE(donorTask->isCancelled());
}

TEST_F(ActiveFrameChangeTest, AnotherFrameCancelsTheDonorSearchThenRenewsTheNotice)
{
    const std::optional<brisane::Uuid> noticeToken = model().clippedChannelNoticeToken();
    model().setActiveJobID(second);
    EXPECT_FALSE(model().healDonorProposalRequest());
    EXPECT_FALSE(model().healDonorProposalSearching());
    EXPECT_TRUE(donorTask->isCancelled());
    ASSERT_TRUE(model().clippedChannelNotice()) << "the new frame is announced";
    EXPECT_NE(model().clippedChannelNoticeToken(), noticeToken);
    EXPECT_EQ(model().clippedChannelPresence(), (WorkspaceModel::ClippedChannelPresence{second, true}));
}

TEST_F(ActiveFrameChangeTest, AnUnchangedAnalysesMapStillRefreshesTheNotice)
{
    model().dismissClippedChannelNotice();
    test::PropertyChangeRecorder recorder(model());
    model().setAnalyses(model().analyses());
    EXPECT_EQ(recorder.count(P::analyses), 0);
    EXPECT_TRUE(model().clippedChannelNotice());
}

TEST_F(ActiveFrameChangeTest, TheActiveFramesFilmTypeChoosesTheHealFillMode)
{
    EXPECT_FALSE(model().activeFrameIsBlackAndWhite()) << "a colour verdict";
    model().modifyAnalyses([&](auto& analyses) {
        analyses[first].filmTypeDetection.classification = brisane::QSFilmTypeClassification::uncertain;
    });
    EXPECT_TRUE(model().activeFrameIsBlackAndWhite()) << "an uncertain verdict converts as black and white";
    model().modifyJobs([](auto& jobs) { jobs.front().recipe.filmType = brisane::FilmType::colorNegative; });
    EXPECT_FALSE(model().activeFrameIsBlackAndWhite()) << "the recipe's choice wins";
    model().setActiveJobID(std::nullopt);
    EXPECT_FALSE(model().activeFrameIsBlackAndWhite()) << "no active frame";
}

}  // namespace
}  // namespace quessel
