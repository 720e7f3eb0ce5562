// The queue's positive thumbnails over fake services the tests hold open: the render chain's
// order and cancellation, the stale checks, the active frame's scaled preview, and which
// analysis a positive uses, keeps and records.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/QueueValueTypes.h"
#include "support/Gate.h"
#include "support/ProcessThreads.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using brisane::LoaderError;
using brisane::NegativeAutoAnalysis;

// Each picture has the same uniform grey, so the tests never tell pictures apart by content. They
// use the size, or isSameImage when the very same picture is meant.
brisane::Image greyImage(int width, int height)
{
    // cv::Mat takes rows before columns, so the height goes first. With the two swapped,
    // greyImage(64, 40) would report a width of 40 and the checks that identify frames by width
    // would fail.
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(90, 90, 90)), brisane::ColorSpace::sRGB());
}

// An analysis told apart from the others by its red white point.
NegativeAutoAnalysis analysisNumber(double number)
{
    // Only tWhite is set and the rest keeps its defaults, because the tests read back just this
    // number to learn where an analysis came from.
    NegativeAutoAnalysis analysis;
    analysis.red.tWhite = number;
    return analysis;
}

// Drives a model through a bench whose scheduler the test advances itself. A test puts a thumbnail
// in the model and requests a positive. It then either settles all work or stops it at a gate, and
// reads the outcome from the model's maps and from the calls the fake thumbnail engine recorded.
class PositiveThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { bench.makeModel(); }

    WorkspaceModel& model() { return bench.model(); }

    // Any gate must be open before this is called, since a held render counts as an unfinished
    // task. Save tasks are left out of the count. A failed ASSERT returns only from this helper,
    // so the calling test goes on.
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.unfinishedTasksBesidesSaving() == 0; }));
    }

    // A frame whose queue thumbnail has arrived (`width` pixels wide, so renders tell frames apart).
    brisane::Uuid frameWithThumbnail(const std::string& source, int width = 64,
                                     std::optional<std::filesystem::path> raw = std::nullopt)
    {
        const brisane::Uuid frame = bench.addFrame(source, std::move(raw));
        // The thumbnail is written straight into the model, so no loading has to run first. Its
        // width is the frame's marker, which renderedWidths reads back from the engine's calls.
        model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = greyImage(width, 40); });
        return frame;
    }

    // The empty image means that no published preview is at hand, so an inactive frame goes
    // through the render chain and the active frame gets nothing.
    void request(const brisane::Uuid& frame) { model().refreshPositiveThumbnail(frame, brisane::Image()); }

    // Edits the recipe inside the model's frame list and leaves asking for a new positive to the
    // test. The frame must be queued, because the index is dereferenced without a check.
    void changeRecipe(const brisane::Uuid& frame, const std::function<void(brisane::NegativeConversionRecipe&)>& change)
    {
        const std::size_t index = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs[index].recipe); });
    }

    // The widths of the pictures the thumbnail engine rendered, in order.
    std::vector<int> renderedWidths() const
    {
        // A call is recorded before the gate lets its render finish, so a held render already
        // appears in this list.
        std::vector<int> widths;
        for (const auto& call : bench.thumbnailEngine->renderCalls())
            widths.push_back(call.source.width());
        return widths;
    }

    // Runs the model until the thumbnail engine has made `analyses` analyses and the render the
    // step after the last one starts has reached the gate.
    void waitForHeldRender(test::Gate& gate, int analyses)
    {
        // The analysis count runs over the engine's whole life. A test that has already rendered
        // one frame therefore passes 2 to wait for the next one. This works only for positives
        // that need a new analysis, as those with one at hand don't raise the count.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.thumbnailEngine->analysisCount() >= analyses; }));
        test::runUntilHeld(bench, gate);
    }

    bool hasPositive(const brisane::Uuid& frame) { return model().positiveThumbnails().contains(frame); }

    // GoogleTest builds a new fixture for each test, so recorded calls and counts start from zero.
    test::ModelTestBench bench;
};

// The widths 11, 22 and 33 name the three frames. The gate holds the first render while the second
// frame is requested again, which moves it behind the third.
TEST_F(PositiveThumbnailTest, PositivesRenderOneAtATimeInRequestOrderAndARepeatedRequestGoesLast)
{
    test::Gate gate;
    bench.thumbnailEngine->renderGate = &gate;
    const brisane::Uuid first = frameWithThumbnail("/scans/1.tif", 11);
    const brisane::Uuid second = frameWithThumbnail("/scans/2.tif", 22);
    const brisane::Uuid third = frameWithThumbnail("/scans/3.tif", 33);
    request(first);
    request(second);
    request(third);
    waitForHeldRender(gate, 1);
    // Lets everything that can run do so while the first render is held. A second render that
    // didn't wait its turn would show up in the recorded calls.
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(renderedWidths(), std::vector<int>{11});  // the others wait for it

    // The handle is copied before the repeated request replaces the map entry, otherwise the
    // cancelled task could no longer be checked.
    const Task<void> waiting = model().positiveThumbnailTasks().at(second);
    request(second);
    EXPECT_TRUE(waiting.isCancelled());
    // The drain task is the end of the chain, so it has to be the task of the newest request.
    EXPECT_EQ(model().queueThumbnailDrainTask(), model().positiveThumbnailTasks().at(second));
    gate.open();
    settle();

    // 11 was already rendering, the first place of 22 was cancelled, 33 came next and the repeated
    // request for 22 ran last.
    EXPECT_EQ(renderedWidths(), (std::vector<int>{11, 33, 22}));
    EXPECT_TRUE(hasPositive(first) && hasPositive(second) && hasPositive(third));
    EXPECT_EQ(model().positiveThumbnailTasks().size(), 3u);  // tasks stay until replaced
    EXPECT_EQ(bench.engine->renderCalls().size(), 0u);  // never the preview engine
}

// The cases run on one frame and their changes add up. Spots, layers and amounts set by earlier
// rows are still in the job's recipe when later rows render.
TEST_F(PositiveThumbnailTest, OnlyARecipeChangeMakesANewPositiveAndThePositiveLeavesOutTheFullSizeWork)
{
    using Change = std::function<void(brisane::NegativeConversionRecipe&)>;
    struct Case {
        const char* what;
        Change change;
        bool renders;
    };
    // The order matters: exposure becomes 0.7 in the second row and stays so, which is why the
    // check for 0.7 holds for each later render as well.
    const Case cases[] = {
        {"nothing", [](brisane::NegativeConversionRecipe&) {}, false},
        {"exposure", [](brisane::NegativeConversionRecipe& r) { r.exposure = 0.7; }, true},
        {"a heal spot", [](brisane::NegativeConversionRecipe& r) { r.spots.emplace_back(); }, true},
        {"a mask layer", [](brisane::NegativeConversionRecipe& r) { r.maskLayers.emplace_back(); }, true},
        {"denoise", [](brisane::NegativeConversionRecipe& r) { r.denoiseAmount = 30; }, true},
        {"sharpen", [](brisane::NegativeConversionRecipe& r) { r.sharpenAmount = 30; }, true},
    };
    const brisane::Uuid frame = frameWithThumbnail("/scans/a.tif");
    request(frame);
    settle();
    ASSERT_TRUE(hasPositive(frame));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The engine's calls pile up across the cases, so each case counts only what it added.
        const std::size_t before = bench.thumbnailEngine->renderCalls().size();
        changeRecipe(frame, test.change);
        request(frame);
        settle();
        const auto calls = bench.thumbnailEngine->renderCalls();
        ASSERT_EQ(calls.size() - before, test.renders ? 1u : 0u);
        // The recipe kept beside the positive is the job's full one, with spots, layers and
        // amounts, although the engine was given a reduced copy. Comparing full recipes is what
        // lets a new heal spot trigger a render.
        EXPECT_EQ(model().positiveThumbnailRecipes().at(frame), model().job(frame)->recipe);
        // Without a render, the last recorded call belongs to the first request, made before the
        // exposure was changed.
        if (!test.renders)
            continue;
        const brisane::NegativeConversionRecipe& rendered = calls.back().recipe;
        EXPECT_TRUE(rendered.spots.empty());
        EXPECT_TRUE(rendered.maskLayers.empty());
        EXPECT_EQ(rendered.denoiseAmount, 0);
        EXPECT_EQ(rendered.sharpenAmount, 0);
        EXPECT_EQ(rendered.exposure, 0.7);  // every other member as it is
    }
}

// The render starts with the old recipe and is held there while exposure changes to 0.3. Once the
// gate opens, the finished result no longer matches the job, so neither the picture nor its recipe
// is stored.
TEST_F(PositiveThumbnailTest, AResultForARecipeTheFrameNoLongerHasIsDropped)
{
    test::Gate gate;
    bench.thumbnailEngine->renderGate = &gate;
    const brisane::Uuid frame = frameWithThumbnail("/scans/a.tif");
    request(frame);
    // The render must already be under way when the recipe changes; a change made earlier would
    // simply be rendered and nothing would be stale.
    waitForHeldRender(gate, 1);
    changeRecipe(frame, [](brisane::NegativeConversionRecipe& r) { r.exposure = 0.3; });
    gate.open();
    settle();
    EXPECT_FALSE(hasPositive(frame));
    EXPECT_FALSE(model().positiveThumbnailRecipes().contains(frame));

    // The request the change makes renders the new recipe.
    request(frame);
    // The gate stays open once opened, so this second render runs through without being held.
    settle();
    EXPECT_EQ(model().positiveThumbnailRecipes().at(frame).exposure, 0.3);
}

TEST_F(PositiveThumbnailTest, TheActiveFrameGetsOnlyItsPublishedPreviewScaledWhileItsRecipeStands)
{
    const brisane::Uuid frame = frameWithThumbnail("/scans/a.tif");
    model().selectFrames({frame});
    ASSERT_EQ(model().activeJobID(), frame);

    // A request without a preview does nothing for the active frame, even though its queue
    // thumbnail is there.
    request(frame);
    settle();
    EXPECT_FALSE(hasPositive(frame));

    model().refreshPositiveThumbnail(frame, greyImage(1000, 500));
    settle();
    ASSERT_TRUE(hasPositive(frame));
    // The longer side is brought to 256: 1000 by 500 is scaled by 0.256 and gives 256 by 128.
    EXPECT_EQ(model().positiveThumbnails().at(frame).width(), 256);
    EXPECT_EQ(model().positiveThumbnails().at(frame).height(), 128);
    EXPECT_EQ(model().positiveThumbnailRecipes().at(frame), model().job(frame)->recipe);

    // A preview whose recipe changed before it was scaled is dropped.
    model().refreshPositiveThumbnail(frame, greyImage(600, 600));
    // The scheduler hasn't run since the refresh, so the recipe changes before the scaled preview
    // can be stored.
    changeRecipe(frame, [](brisane::NegativeConversionRecipe& r) { r.contrast = 20; });
    settle();
    EXPECT_EQ(model().positiveThumbnails().at(frame).width(), 256);
    // The height is what tells the two previews apart. The dropped 600 by 600 one would have
    // become 256 by 256, with the same width as the one that stays.
    EXPECT_EQ(model().positiveThumbnails().at(frame).height(), 128);
    EXPECT_TRUE(bench.thumbnailEngine->renderCalls().empty());
    EXPECT_TRUE(bench.engine->renderCalls().empty());
    EXPECT_FALSE(model().queueThumbnailDrainTask().has_value());  // not in the chain
}

// The checks follow the requests directly, without running the scheduler, because a refused
// request must not even create a task.
TEST_F(PositiveThumbnailTest, NothingStartsWithoutAThumbnailAFrameOrWhileSettlingToQuit)
{
    const brisane::Uuid withoutThumbnail = bench.addFrame("/scans/a.tif");
    request(withoutThumbnail);
    request(brisane::Uuid::random());
    const brisane::Uuid frame = frameWithThumbnail("/scans/b.tif");
    // Set only after the frame has its thumbnail, so that this flag is the one thing that can stop
    // the next two requests.
    model().setIsSettlingForTermination(true);
    request(frame);
    model().refreshPositiveThumbnail(frame, greyImage(300, 200));
    EXPECT_TRUE(model().positiveThumbnailTasks().empty());
    EXPECT_FALSE(model().queueThumbnailDrainTask().has_value());
}

// Which analysis a positive uses, which one it keeps in memory and which one it records in the
// store, for a frame made from its queue thumbnail (a scan) and for one converting from its
// RAW sibling.
TEST_F(PositiveThumbnailTest, TheAnalysisRulesOfAPositive)
{
    // The picture the engine is expected to render from: the queue thumbnail, a freshly decoded
    // RAW file, or a RAW picture kept earlier.
    enum class Picture { queueThumbnail, rawSource, keptSource };
    struct Case {
        const char* what;
        bool raw;
        bool fullAnalysis;           // analysis 1, under the frame's options
        bool fullAnalysisOtherKey;   // analysis 1, under other options
        bool thumbnailAnalysis;      // analysis 2, under the frame's options
        std::optional<double> storeAnalysis;  // analysis 3
        bool storeIdentity;
        bool rawDecodeFails;
        bool keptSource;             // a picture of the RAW file kept from an earlier positive
        // Expected:
        std::optional<double> rendersWith;  // 4 is the thumbnail engine's new analysis
        Picture picture;
        // The analysis left among the thumbnail analyses. A full analysis isn't copied there, and
        // neither is a new one made from the queue thumbnail after a failed RAW decode.
        std::optional<double> kept;
        // True only when the engine made a new analysis from the RAW picture and the store could
        // identify the file.
        bool recorded;
        // A decode that fails counts too, so those rows also expect 1.
        int decodes;
    };
    // Each row lists the state at hand and then the outcome. When the store has an analysis, for
    // example, the positive renders with 3 from the decoded RAW picture and keeps 3. It records
    // nothing, as the store has it already, and decodes once.
    const Case cases[] = {
        {"scan, nothing at hand", false, false, false, false, {}, true, false, false, 4, Picture::queueThumbnail, 4, false, 0},
        {"scan, its full analysis", false, true, false, false, {}, true, false, false, 1, Picture::queueThumbnail, {}, false, 0},
        {"scan, a full analysis of other options", false, false, true, true, {}, true, false, false, 2, Picture::queueThumbnail, 2, false, 0},
        {"RAW, the store knows the file but has nothing", true, false, false, false, {}, true, false, false, 4, Picture::rawSource, 4, true, 1},
        {"RAW, the store cannot identify the file", true, false, false, false, {}, false, false, false, 4, Picture::rawSource, 4, false, 1},
        {"RAW, the store has an analysis", true, false, false, false, 3, true, false, false, 3, Picture::rawSource, 3, false, 1},
        {"RAW, its full analysis", true, true, false, false, {}, true, false, false, 1, Picture::rawSource, {}, false, 1},
        {"RAW, the decode fails", true, false, false, false, {}, true, true, false, 4, Picture::queueThumbnail, {}, false, 1},
        {"RAW, a failed decode ignores the analysis at hand", true, false, false, true, {}, true, true, false, 4, Picture::queueThumbnail, 2, false, 1},
        {"RAW, its kept picture and thumbnail analysis", true, false, false, true, {}, true, false, true, 2, Picture::keptSource, 2, false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Hides the fixture's bench. Each case needs empty maps and counts at zero, since the
        // checks below expect exact totals.
        test::ModelTestBench bench;
        WorkspaceModel& model = bench.makeModel();
        const std::filesystem::path scan = "/scans/a.tif";
        const std::filesystem::path raw = "/scans/a.dng";
        const brisane::Uuid frame = bench.addFrame(scan, test.raw ? std::optional(raw) : std::nullopt);
        const brisane::Image thumbnail = greyImage(64, 40);
        model.modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = thumbnail; });
        const brisane::NegativeConversionJob& job = *model.job(frame);
        // Built by the model's own helper from the frame's recipe, so an analysis stored under
        // this key counts as current for the frame.
        const brisane::QSAnalysisOptions options = makeAnalysisOptions(job, job.recipe);
        brisane::QSAnalysisOptions otherOptions = options;
        // One differing option is enough for the key not to match, so analysis 1 must then be
        // passed over.
        otherOptions.preSaturation = 1.3;
        if (test.fullAnalysis || test.fullAnalysisOtherKey) {
            model.modifyAnalyses([&](auto& analyses) { analyses[frame] = analysisNumber(1); });
            model.modifyAnalysisKeys([&](auto& keys) { keys[frame] = test.fullAnalysis ? options : otherOptions; });
        }
        if (test.thumbnailAnalysis) {
            model.modifyThumbnailAnalyses([&](auto& analyses) { analyses[frame] = analysisNumber(2); });
            model.modifyThumbnailAnalysisKeys([&](auto& keys) { keys[frame] = options; });
        }
        ThumbnailAnalysisStorePort::Lookup answer;
        if (test.storeAnalysis)
            answer.analysis = analysisNumber(*test.storeAnalysis);
        // Without an identity the new analysis may be kept in memory but not recorded.
        if (test.storeIdentity)
            answer.identity = ThumbnailAnalysisStorePort::FileIdentity{1200, 5.5, 77, 3};
        // The record has to carry this number back, which ties it to the lookup that came before
        // it.
        answer.generation = 9;
        bench.thumbnailAnalysisStore->answerLookups(answer);
        if (test.rawDecodeFails)
            bench.imageLoader->setError(raw, LoaderError::decodeFailed(raw));
        else
            bench.imageLoader->setImage(raw, greyImage(600, 400));
        const brisane::Image keptPicture = greyImage(100, 60);
        // The path is spelled with an extra dot on purpose. It must still match /scans/a.dng, or
        // the picture would be decoded again and the expected zero decodes would fail.
        if (test.keptSource)
            model.storeQueueRowImage(keptPicture, "/scans/./a.dng", frame);
        // Number 4 marks an analysis the engine made itself, as opposed to 1, 2 and 3, which were
        // put in place beforehand.
        bench.thumbnailEngine->setAnalysis(analysisNumber(4));

        model.refreshPositiveThumbnail(frame, brisane::Image());
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return model.tasks().unfinishedTaskCount() == 0; }));

        const auto calls = bench.thumbnailEngine->renderCalls();
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_TRUE(calls[0].analysis);
        EXPECT_EQ(calls[0].analysis->red.tWhite, test.rendersWith);
        switch (test.picture) {
        case Picture::queueThumbnail: EXPECT_TRUE(calls[0].source.isSameImage(thumbnail)); break;
        // The decoded 600 by 400 picture is scaled down to a width of 256, so it is a new picture
        // and can only be known by its size, unlike the other two.
        case Picture::rawSource: EXPECT_EQ(calls[0].source.width(), 256); break;
        case Picture::keptSource: EXPECT_TRUE(calls[0].source.isSameImage(keptPicture)); break;
        }
        auto kept = model.thumbnailAnalyses().find(frame);
        EXPECT_EQ(kept == model.thumbnailAnalyses().end() ? std::nullopt : std::optional(kept->second.red.tWhite),
                  test.kept);
        if (test.kept) {
            EXPECT_EQ(model.thumbnailAnalysisKeys().at(frame), options);
        }
        const auto records = bench.thumbnailAnalysisStore->records();
        // Asserted before records[0] is read, because an empty list would make that access
        // invalid.
        ASSERT_EQ(records.size(), test.recorded ? 1u : 0u);
        if (test.recorded) {
            EXPECT_EQ(records[0].fileURL, raw);
            EXPECT_EQ(records[0].generation, 9);
            EXPECT_EQ(records[0].identity.inode, 77u);
            EXPECT_EQ(records[0].options, options);
            // Only a new analysis is ever recorded, so the number is always 4 here.
            EXPECT_EQ(records[0].analysis.red.tWhite, 4);
        }
        EXPECT_EQ(bench.imageLoader->decodeCount(), test.decodes);
        if (test.picture == Picture::rawSource) {
            // The RAW file's picture is kept for the next positive, under its standardized path.
            EXPECT_EQ(model.positiveThumbnailSources().at(frame).width(), 256);
            EXPECT_EQ(model.positiveThumbnailSourceURLs().at(frame), raw);
        }
        EXPECT_EQ(bench.engine->analysisCount(), 0);
        EXPECT_TRUE(bench.engine->renderCalls().empty());
        EXPECT_TRUE(model.positiveThumbnails().contains(frame));
    }
}

// The frame is inactive when its decode starts and active when it ends. The task has to notice
// this after the decode, since its check at the start had passed.
TEST_F(PositiveThumbnailTest, AFrameThatBecomesActiveWhileItsRawSourceDecodesGetsNothingFromThatTask)
{
    const brisane::Uuid frame = frameWithThumbnail("/scans/a.tif", 64, "/scans/a.dng");
    bench.imageLoader->setImage("/scans/a.dng", greyImage(600, 400));
    test::Gate gate;
    bench.imageLoader->fullResolutionGate = &gate;
    request(frame);
    // The step that has the store's answer starts the decode, which the gate holds.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.thumbnailAnalysisStore->lookupCount() == 1; }));
    test::runUntilHeld(bench, gate);
    model().selectFrames({frame});
    gate.open();
    settle();
    // Its positive is now the render loop's published preview; the task rendered nothing.
    EXPECT_TRUE(bench.thumbnailEngine->renderCalls().empty());
    // The decode did finish, yet its picture isn't kept for this frame either.
    EXPECT_FALSE(model().positiveThumbnailSources().contains(frame));
}

TEST_F(PositiveThumbnailTest, AThousandWaitingFramesAddNoThread)
{
    // One positive first, so the pools have made whatever threads they make.
    const brisane::Uuid warmUp = frameWithThumbnail("/scans/0.tif");
    request(warmUp);
    settle();
    // Taken after the warm-up, so threads created for the first positive aren't blamed on the
    // waiting frames.
    const int threadsBefore = test::processThreadCount();

    // The gate comes after the warm-up, which would otherwise be held and never settle.
    test::Gate gate;
    bench.thumbnailEngine->renderGate = &gate;
    std::vector<brisane::Uuid> frames;
    for (int i = 1; i <= 1000; ++i)
        frames.push_back(frameWithThumbnail("/scans/" + std::to_string(i) + ".tif", i));
    for (const brisane::Uuid& frame : frames)
        request(frame);
    // The warm-up made the first analysis, so the second belongs to the first of the thousand
    // frames.
    waitForHeldRender(gate, 2);
    bench.scheduler.runUntilIdle();
    // One task is held in its render and the other 999 wait behind it.
    EXPECT_EQ(model().tasks().unfinishedTaskCount(), 1000u);
    EXPECT_LE(test::processThreadCount(), threadsBefore);

    gate.open();
    settle();
    const std::vector<int> widths = renderedWidths();
    ASSERT_EQ(widths.size(), 1001u);
    // Index 0 is the warm-up frame, so frame i, which is i pixels wide, must sit at index i if the
    // request order was kept.
    for (int i = 1; i <= 1000; ++i)
        ASSERT_EQ(widths[std::size_t(i)], i);
    EXPECT_EQ(model().positiveThumbnails().size(), 1001u);
}

}  // namespace
}  // namespace quessel
