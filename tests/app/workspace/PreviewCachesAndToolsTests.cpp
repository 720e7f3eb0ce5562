// The preview cache's order and eviction, recipe stamping, and what a change of tool does.

#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/ModelTimeline.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Tool = WorkspaceModel::Tool;
using PreviewMode = WorkspaceModel::PreviewMode;
using ZoomMode = WorkspaceModel::ZoomMode;

// The picture is 6 pixels wide and 4 high. Its content doesn't matter, as the cache tests check
// only whether an entry is there.
brisane::Image smallImage()
{
    return brisane::makeImage(cv::Mat(4, 6, CV_8UC3, cv::Scalar(10, 20, 30)), brisane::ColorSpace::sRGB());
}

using test::waitForAnHour;

// Fills the model's preview caches by hand instead of rendering, so a test decides exactly which
// frame owns which entry before it touches the order or stamps a recipe.
class PreviewCachesTest : public ::testing::Test {
protected:
    void SetUp() override { bench.makeModel(); }
    WorkspaceModel& model() { return bench.model(); }

    // Every per-frame preview image of the frame, its analysis and the single-slot caches.
    void fill(const brisane::Uuid& frame)
    {
        const brisane::Image image = smallImage();
        model().modifySourcePreviews([&](auto& images) { images[frame] = image; });
        model().modifySourcePreviewURLs([&](auto& urls) { urls[frame] = "/scans/x.tif"; });
        model().modifyRenderedPreviews([&](auto& images) { images[frame] = image; });
        model().modifyDisplaySourcePreviews([&](auto& images) { images[frame] = image; });
        model().modifyDisplaySourceTransforms([&](auto& transforms) { transforms[frame] = {90, false, 0, {}}; });
        model().modifyProxySources([&](auto& images) { images[frame] = image; });
        model().modifyDenoisePreviewFrameJobIDs([&](auto& frames) { frames.insert(frame); });
        // The analysis is filled in as well to show that eviction leaves it alone.
        model().modifyAnalyses([&](auto& analyses) { analyses[frame] = brisane::NegativeAutoAnalysis{}; });
        // Each of these three slots holds a single frame, so filling another frame replaces its
        // owner. After a loop over several frames, the slots belong to the last one filled.
        model().setHealedFullCache(WorkspaceModel::SpotsImageCache{frame, {}, image});
        model().setHealedProxyCache(WorkspaceModel::SpotsImageCache{frame, {}, image});
        model().setDenoisedFullCache(WorkspaceModel::SpotsImageCache{frame, {}, image});
    }
    // True if even one entry is left, so a false result proves that the frame is gone from all
    // seven containers. The analysis and the single-slot caches are left out, because they follow
    // other rules.
    bool holdsPreviewImages(const brisane::Uuid& frame)
    {
        return model().sourcePreviews().contains(frame) || model().sourcePreviewURLs().contains(frame)
            || model().renderedPreviews().contains(frame) || model().displaySourcePreviews().contains(frame)
            || model().displaySourceTransforms().contains(frame) || model().proxySources().contains(frame)
            || model().denoisePreviewFrameJobIDs().contains(frame);
    }

    test::ModelTestBench bench;
};

// The order runs from the least to the most recently touched frame and holds at most four. A fifth
// frame pushes out the one at the front together with its preview images.
TEST_F(PreviewCachesTest, TheLeastRecentlyRenderedFrameBeyondFourIsEvicted)
{
    std::vector<brisane::Uuid> frames(6);
    for (brisane::Uuid& frame : frames)
        frame = bench.addFrame("/scans/" + brisane::Uuid::random().toString() + ".tif");
    const auto [a, b, c, d, e, f] = std::tuple(frames[0], frames[1], frames[2], frames[3], frames[4], frames[5]);
    struct Case {
        const char* what;
        std::vector<brisane::Uuid> touches;
        std::vector<brisane::Uuid> order;
        std::vector<brisane::Uuid> evicted;
    };
    // In the second row, touching a, b and a again leaves b, a. Adding c and d gives b, a, c, d,
    // and e makes five, so b goes although a was touched first.
    const Case cases[] = {
        {"five frames: the first goes", {a, b, c, d, e}, {b, c, d, e}, {a}},
        {"a frame touched again is recent", {a, b, a, c, d, e}, {a, c, d, e}, {b}},
        {"one frame many times", {a, a, a, a, a, a}, {a}, {}},
        {"six frames: the first two go, oldest first", {a, b, c, d, e, f}, {c, d, e, f}, {a, b}},
    };
    for (const Case& test : cases) {
        // The cases share one model. The order is emptied and all six frames are filled again,
        // since the previous case has evicted some of their images.
        model().setPreviewLRU({});
        for (const brisane::Uuid& frame : frames)
            fill(frame);
        for (const brisane::Uuid& frame : test.touches)
            model().touchPreviewLRU(frame);
        EXPECT_EQ(model().previewLRU(), test.order) << test.what;
        // A frame that was filled but never touched, such as f in the first row, is in neither
        // list and is not checked.
        for (const brisane::Uuid& frame : test.order)
            EXPECT_TRUE(model().renderedPreviews().contains(frame)) << test.what;
        for (const brisane::Uuid& frame : test.evicted) {
            EXPECT_FALSE(holdsPreviewImages(frame)) << test.what;
            EXPECT_TRUE(model().analyses().contains(frame)) << test.what << ": the analysis stays";
        }
    }
}

TEST_F(PreviewCachesTest, EvictionEmptiesTheSingleSlotCachesOnlyWhenTheyHoldTheEvictedFrame)
{
    std::vector<brisane::Uuid> frames(5);
    for (brisane::Uuid& frame : frames)
        frame = bench.addFrame("/scans/" + brisane::Uuid::random().toString() + ".tif");
    fill(frames[0]);  // the slots hold the frame about to go
    // The fifth touch pushes out frames[0], the owner of the slots, and leaves frames 1 to 4 in
    // the order.
    for (const brisane::Uuid& frame : frames)
        model().touchPreviewLRU(frame);
    EXPECT_FALSE(model().healedFullCache());
    EXPECT_FALSE(model().healedProxyCache());
    EXPECT_FALSE(model().denoisedFullCache()) << "its denoise state goes too";

    fill(frames[4]);  // the slots hold a frame that stays
    // Touching frames[0] again makes five once more and evicts frames[1]. The slots belong to
    // frames[4] by now, so they have to survive this eviction.
    model().touchPreviewLRU(frames[0]);
    EXPECT_TRUE(model().healedFullCache());
    EXPECT_TRUE(model().healedProxyCache());
    EXPECT_TRUE(model().denoisedFullCache());
}

// --- Recipe stamping ---

TEST_F(PreviewCachesTest, TheStampWritesOnlyWhatChangedAndSchedulesASaveThen)
{
    using Profile = brisane::QSConversionProfile;
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    brisane::NegativeAutoAnalysis analysis;
    // Gives the stamp a detection to store, so the last row can show that the identity stage drops
    // it.
    analysis.filmTypeDetection.classification = brisane::QSFilmTypeClassification::colorNegative;
    brisane::QSAnalysisOptions scan;
    scan.inputSource = brisane::QSInputSource::rgbScan;
    // A copy that differs only in its input source, so a write in the row that switches to it can
    // come only from that change.
    brisane::QSAnalysisOptions raw = scan;
    raw.inputSource = brisane::QSInputSource::cameraRaw;
    struct Case {
        const char* what;
        std::function<void(brisane::NegativeConversionRecipe&)> before;
        brisane::QSAnalysisOptions options;
        bool writes;
        std::optional<std::string> profileVersion;
        bool detectionStored;
    };
    // The rows build on each other in one recipe. The second repeats the first and must write
    // nothing. The row with the older profile version relies on the warm profile set just before
    // it, and the neutral row then clears that version.
    const Case cases[] = {
        {"a fresh recipe", [](auto&) {}, scan, true, std::nullopt, true},
        {"stamped already", [](auto&) {}, scan, false, std::nullopt, true},
        {"another input source analysed", [](auto&) {}, raw, true, std::nullopt, true},
        {"warm profile: the engine's version", [](auto& r) { r.qsConversionProfile = Profile::warmLab; }, raw, true,
         "qs-profile-v4", true},
        {"an older version of a warm profile stays",
         [](auto& r) { r.qsConversionProfileVersion = "qs-profile-v2"; }, raw, false, "qs-profile-v2", true},
        {"back to neutral clears the version", [](auto& r) { r.qsConversionProfile = Profile::neutral; }, raw, true,
         std::nullopt, true},
        {"an older analysis version", [](auto& r) { r.qsAnalysisVersion = "qs-analysis-v6"; }, raw, true,
         std::nullopt, true},
        {"the identity stage keeps no detection",
         [](auto& r) { r.conversionStage = brisane::ConversionStage::identity; }, raw, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The row's own edit is made before the recorder exists and before the copy below is
        // taken, so neither counts it as the work of the stamp.
        model().modifyJobs([&](auto& jobs) { c.before(jobs[0].recipe); });
        model().clearNotYetBuiltCalls();
        test::PropertyChangeRecorder changes(model());
        // This has to be a copy. A reference into the job list would show the stamped recipe too,
        // and the comparison would never find a change.
        const brisane::NegativeConversionRecipe before = model().jobs()[0].recipe;
        model().stampRecipeWithAnalysis(frame, c.options, analysis);
        const brisane::NegativeConversionRecipe& after = model().jobs()[0].recipe;
        EXPECT_EQ(after != before, c.writes) << c.what;
        // A scheduled save shows as one change of the save task. A stamp that writes nothing must
        // leave that task alone, or looking at a frame would cause saves.
        EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), c.writes ? 1 : 0) << c.what;
        EXPECT_EQ(after.qsResolvedInputSource, c.options.inputSource) << c.what;
        EXPECT_EQ(after.qsAnalysisVersion, "qs-analysis-v7") << c.what;
        EXPECT_EQ(after.qsConversionProfileVersion, c.profileVersion) << c.what;
        EXPECT_EQ(after.qsFilmTypeDetection.has_value(), c.detectionStored) << c.what;
    }
    model().clearNotYetBuiltCalls();
    model().stampRecipeWithAnalysis(brisane::Uuid::random(), scan, analysis);
    EXPECT_TRUE(model().notYetBuiltCalls().empty()) << "a frame no longer queued: nothing";
}

// --- Tool changes ---

class ToolChangeTest : public PreviewCachesTest {
protected:
    void SetUp() override
    {
        PreviewCachesTest::SetUp();
        frame = bench.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        // Selecting the frame starts a render pass. It must be finished before a test reads the
        // render token or records events, or its steps could be mistaken for those of a tool
        // change.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight(); }));  // its first pass fails
        bench.scheduler.runUntilIdle();
    }
    brisane::Uuid frame;
};

// Covers the view mode, the zoom and the render request together, since one tool change may touch
// all three.
TEST_F(ToolChangeTest, EachToolSetsTheViewAsItNeedsIt)
{
    struct Case {
        std::optional<Tool> from;
        std::optional<Tool> to;
        PreviewMode modeBefore;
        PreviewMode modeAfter;
        ZoomMode zoomAfter;
        bool renders;
    };
    // Leaving the film base tool shows both sides of the mode rule: negative goes back to
    // positive, while split, which the user may have picked meanwhile, stays. Zoom goes to fit for
    // most tools but stays at actual for the brush and when no tool follows.
    const Case cases[] = {
        {std::nullopt, Tool::filmBase, PreviewMode::positive, PreviewMode::negative, ZoomMode::fit, true},
        {Tool::filmBase, Tool::whiteBalance, PreviewMode::negative, PreviewMode::positive, ZoomMode::fit, true},
        {Tool::filmBase, std::nullopt, PreviewMode::split, PreviewMode::split, ZoomMode::actual, true},
        {Tool::filmBase, std::nullopt, PreviewMode::negative, PreviewMode::positive, ZoomMode::actual, true},
        {std::nullopt, Tool::crop, PreviewMode::positive, PreviewMode::positive, ZoomMode::fit, true},
        {std::nullopt, Tool::detail, PreviewMode::positive, PreviewMode::positive, ZoomMode::fit, false},
        {std::nullopt, Tool::brush, PreviewMode::positive, PreviewMode::positive, ZoomMode::actual, false},
        {Tool::brush, std::nullopt, PreviewMode::positive, PreviewMode::positive, ZoomMode::actual, true},
        {Tool::detail, Tool::mask, PreviewMode::positive, PreviewMode::positive, ZoomMode::fit, true},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.from ? toString(*c.from) : "none") + " to "
                                  + std::string(c.to ? toString(*c.to) : "none");
        // The starting tool is set first because entering it changes the mode and the zoom itself.
        // Done later, it would overwrite the values the row asks for.
        model().setActiveTool(c.from);
        model().setPreviewMode(c.modeBefore);
        // Starting from actual size makes it visible when a tool sets the zoom to fit.
        model().setZoomMode(ZoomMode::actual);
        // Read last, so that only the change to the second tool can make the token differ. A new
        // token means a render was asked for.
        const std::optional<brisane::Uuid> token = model().renderCycleToken();
        model().setActiveTool(c.to);
        EXPECT_EQ(model().previewMode(), c.modeAfter) << label;
        EXPECT_EQ(model().zoomMode(), c.zoomAfter) << label;
        EXPECT_EQ(model().renderCycleToken() != token, c.renders) << label;
    }
}

TEST_F(ToolChangeTest, TheHandlerEndsTheOldToolAndPreparesTheNewOneInOrder)
{
    struct Case {
        std::optional<Tool> from;
        std::optional<Tool> to;
        std::vector<std::string> calls;
    };
    // Going from brush to mask, for example, asks for a render, then selects a layer, then
    // refreshes the overlay. A second overlay entry would mean that the handler refreshed it again
    // after the selection already had.
    const Case cases[] = {
        {std::nullopt, Tool::detail, {"loupe baseline", "loupe render"}},
        {Tool::detail, std::nullopt, {"loupe baseline", "render"}},
        {Tool::brush, Tool::mask, {"render", "validate", "overlay"}},  // the new selection refreshes it, once
        {Tool::mask, Tool::whiteBalance, {"end mask tools", "overlay"}},
        {Tool::crop, Tool::filmBase, {"render"}},
    };
    // Turns the recorded property changes into short step names and drops the others, keeping
    // their order. Repeated events stay in the list, so a step done twice fails the comparison.
    auto steps = [](const std::vector<std::string>& events) {
        std::vector<std::string> kept;
        for (const std::string& event : events) {
            if (event == "set renderCycleToken")
                kept.push_back("render");
            else if (event == "set maskOverlayRunToken")
                kept.push_back("overlay");
            else if (event == "set selectedMaskLayerID")
                kept.push_back("validate");
            else if (event == "set loupeSessionBaseline")
                kept.push_back("loupe baseline");
            else if (event == "set loupeRenderTask")
                kept.push_back("loupe render");
            else if (event == "set activeBrushComponentID")
                kept.push_back("end mask tools");
        }
        return kept;
    };
    brisane::MaskLayer layer;
    // Gives the mask tool a layer to choose; without one the selection would stay empty.
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
    for (const Case& c : cases) {
        model().setActiveTool(c.from);
        // Cleared so that entering the mask tool has to select the layer again, which is what the
        // validate step records.
        model().setSelectedMaskLayerID(std::nullopt);
        model().setActiveBrushComponentID(brisane::Uuid::random());  // a brush chosen: ending the tools clears it
        // Created after the setup, so the timeline contains only what the change to the second
        // tool does.
        test::ModelTimeline timeline(model());
        model().setActiveTool(c.to);
        EXPECT_EQ(steps(timeline.events()), c.calls)
            << (c.from ? toString(*c.from) : "none") << " to " << (c.to ? toString(*c.to) : "none");
    }
}

// The message and the drag count serve as marks. Both survive setting the same tool again and both
// are reset by a real change, which shows that the handler ran only the second time.
TEST_F(ToolChangeTest, TheSameToolAgainDoesNothing)
{
    model().setActiveTool(Tool::whiteBalance);
    model().setWhiteBalanceMessage("Pick a neutral area.");
    model().setInteractiveSliderStreamCount(2);
    model().setActiveTool(Tool::whiteBalance);
    EXPECT_EQ(model().whiteBalanceMessage(), "Pick a neutral area.");
    EXPECT_EQ(model().interactiveSliderStreamCount(), 2);
    model().setActiveTool(std::nullopt);
    EXPECT_FALSE(model().whiteBalanceMessage()) << "leaving the white-balance tool clears it";
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0) << "a tool change ends every drag";
}

// The same three failures are set before each change. The first round enters the brush and the
// second leaves it, so each direction has to clear them by itself.
TEST_F(ToolChangeTest, TheBrushClearsTheDenoiseFailuresOnTheWayInAndOut)
{
    const WorkspaceModel::DenoiseLocalFailureKey key{frame, {}};
    for (auto [from, to] : {std::pair<std::optional<Tool>, std::optional<Tool>>{std::nullopt, Tool::brush},
                            {Tool::brush, std::nullopt}}) {
        // The failures are set after this line, because this change of tool could clear them too
        // early.
        model().setActiveTool(from);
        model().setDenoiseProxyLocalFailure(key);
        model().setDenoiseFullLocalFailure(key);
        model().setDenoiseFullWalkFailure(key);
        model().setActiveTool(to);
        EXPECT_FALSE(model().denoiseProxyLocalFailure());
        EXPECT_FALSE(model().denoiseFullLocalFailure());
        EXPECT_FALSE(model().denoiseFullWalkFailure());
    }
}

// The test turns the boundary on once and never again, so its return after the crop tool is the
// handler's doing.
TEST_F(ToolChangeTest, TheCropToolHidesTheBoundaryAndLeavingItShowsItAgain)
{
    model().modifyDensityEndpointAreaJobIDs([&](auto& frames) { frames.insert(frame); });
    model().setShowsAnalysisBoundary(true);
    model().setActiveTool(Tool::crop);
    // Entering the crop tool must turn the flag off and not merely draw over the boundary.
    EXPECT_FALSE(model().showsAnalysisBoundary());
    model().setActiveTool(std::nullopt);
    EXPECT_TRUE(model().showsAnalysisBoundary());
}

// Validation keeps a selection that names a layer of the active frame. Otherwise it takes the
// first layer, or clears the selection when there is no layer or no active frame.
TEST_F(ToolChangeTest, SelectedMaskLayerIsKeptOnALayerOfTheActiveFrame)
{
    brisane::MaskLayer first;
    brisane::MaskLayer second;
    struct Case {
        const char* what;
        std::vector<brisane::MaskLayer> layers;
        bool active;
        std::optional<brisane::Uuid> selected;
        std::optional<brisane::Uuid> expected;
    };
    // In the first row the random id matches neither layer, so the first one is taken. In the
    // second row the selection is the second layer and must not jump back to the first.
    const Case cases[] = {
        {"a layer of another frame", {first, second}, true, brisane::Uuid::random(), first.id},
        {"a valid selection stays", {first, second}, true, second.id, second.id},
        {"no layers", {}, true, first.id, std::nullopt},
        {"no active frame", {first}, false, first.id, std::nullopt},
    };
    for (const Case& c : cases) {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = c.layers; });
        // The last row removes the active frame while the job still has a layer, so a cleared
        // selection can come only from the missing frame.
        model().setActiveJobID(c.active ? std::optional(frame) : std::nullopt);
        model().setSelectedMaskLayerID(c.selected);
        model().validateSelectedMaskLayer();
        EXPECT_EQ(model().selectedMaskLayerID(), c.expected) << c.what;
    }
}

// A task that never ends by itself plays the running overlay render, which lets the test look at
// the state while refreshes arrive, after a cancel, and after a new start.
TEST_F(ToolChangeTest, OverlayRefreshesDuringARenderQueueOneFollowUpAndACancelEndsIt)
{
    brisane::MaskLayer layer;
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
    model().modifySourcePreviews([&](auto& images) { images[frame] = smallImage(); });
    model().setActiveTool(Tool::mask);
    // Entering the mask tool has selected the only layer, so the refreshes below have something to
    // draw.
    ASSERT_EQ(model().selectedMaskLayerID(), layer.id);
    // Waits far longer than the test runs, so it is still unfinished when the refreshes come and
    // ends only by being cancelled.
    const Task<void> running = model().tasks().start(waitForAnHour());
    model().setMaskOverlayTask(running);
    model().clearNotYetBuiltCalls();
    // Read after the tool change, which moves this token itself, so the later comparison sees only
    // the refreshes and the cancel.
    const int token = model().maskOverlayRunToken();

    // Three refreshes leave just one follow-up behind, since the queue is a flag and not a count.
    for (int refresh = 0; refresh < 3; ++refresh)
        model().refreshMaskOverlay();
    EXPECT_TRUE(model().maskOverlayFollowUpQueued());
    EXPECT_EQ(model().maskOverlayTask(), running) << "no other render while one runs";
    // The token stays put while a render runs. If it moved here, the running render would count as
    // outdated and its result would be lost.
    EXPECT_EQ(model().maskOverlayRunToken(), token);

    model().cancelMaskOverlay();
    EXPECT_TRUE(running.isCancelled());
    EXPECT_FALSE(model().maskOverlayTask());
    EXPECT_FALSE(model().maskOverlayFollowUpQueued());
    EXPECT_EQ(model().maskOverlayRunToken(), token + 1) << "a render still finishing publishes nothing";

    // With the task and the follow-up flag cleared, a refresh starts a render at once instead of
    // queueing behind the cancelled one.
    model().refreshMaskOverlay();
    ASSERT_TRUE(model().maskOverlayTask()) << "a render starts";
    // The handle must be a new one, as finding the cancelled task here would mean that nothing was
    // started.
    EXPECT_NE(model().maskOverlayTask(), running);
}

}  // namespace
}  // namespace quessel
