// The detail loupe over fakes on virtual time: where the sample lies (placement and the canvas
// outline, as tables), the sample point, the render with its model caches and publication rules,
// a quit settle and an abandoned quit, and the session's OK and Cancel.

#include <algorithm>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/LoupeTilePlacement.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Kind = test::FakeRetouching::Kind;
using Tool = WorkspaceModel::Tool;
using State = brisane::ConversionPreviewState;

brisane::Image grey(int value, int width, int height)
{
    // cv::Mat takes rows before columns, so the height comes first here although this function
    // takes the width first. The value is the same in all three 16-bit channels, and tests use
    // different values to tell one image from another.
    return brisane::makeImage(cv::Mat(height, width, CV_16UC3, cv::Scalar(value, value, value)),
                              brisane::ColorSpace::sRGB());
}

TEST(DetailLoupe, TheTileIsASquareAroundThePointKeptInsideTheImage)
{
    struct Row {
        const char* label;
        int width, height;
        double x, y;
        // Left edge, top edge and side in pixels of the image; one side is enough, as the tile is
        // square.
        LoupeTilePlacement tile;
    };
    // The side is the smallest of 512, width and height, and the tile is centred and then pushed
    // inside. Default point: 0.5 · 4000 − 256 = 1744 and 0.5 · 3000 − 256 = 1244. Bottom right: at
    // most 4000 − 512 = 3488 and 3000 − 512 = 2488. Short side: 300, so 450 − 150 = 300 and 0.
    // Halfway: 0.50048828125 · 1024 = 512.5, less 256 is 256.5, which becomes 257; rounding to
    // even would give 256.
    const Row rows[] = {
        {"the default point", 4000, 3000, 0.5, 0.5, {1744, 1244, 512}},
        {"the top left corner", 4000, 3000, 0, 0, {0, 0, 512}},
        {"the bottom right corner", 4000, 3000, 1, 1, {3488, 2488, 512}},
        {"a short side under the limit", 900, 300, 0.5, 0.5, {300, 0, 300}},
        {"halfway rounds away from zero", 1024, 1024, 0.50048828125, 0.5, {257, 256, 512}},
        {"a point past the edge", 4000, 3000, 1.5, -0.5, {3488, 0, 512}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(placeLoupeTile(row.width, row.height, row.x, row.y), row.tile) << row.label;
}

// A model with one active frame whose full-resolution decode is 4000 × 3000.
struct LoupeBench {
    test::ModelTestBench bench;
    WorkspaceModel* model = nullptr;
    brisane::Uuid frame;
    // Shared by the loader and by the tests that call keepDecode, so both hand the model the same
    // image.
    brisane::Image decode = grey(1000, 4000, 3000);

    // The flags pick which retouching models exist and whether their calls are held. They are
    // given by position, so read a call such as (false, false, true) as denoise, hold, sharpen.
    explicit LoupeBench(bool denoise = false, bool hold = false, bool sharpen = false)
    {
        // The runtimes and the hold flag are set before the model is made, so that it finds them
        // from its very start.
        if (denoise)
            bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
        if (sharpen)
            bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("nafnet-test");
        // While held, a retouching call stays pending until a test ends it with succeed or
        // releaseAll. This is how a test acts in the middle of a render.
        bench.retouching->holdCalls = hold;
        model = &bench.makeModel();
        // The loader has the image before the frame is added, so no load of this path can find it
        // missing.
        bench.imageLoader->setImage("/scans/a.tif", decode);
        frame = bench.addFrame("/scans/a.tif");
        model->setActiveJobID(frame);
    }
    // Runs before the members are destroyed, so no render is still waiting for a held call when
    // the bench goes.
    ~LoupeBench() { bench.retouching->releaseAll(); }

    // Writes straight into the list of jobs, and to the last one: that is this bench's frame as
    // long as no other has been added. Tests that want a new tile after an edit call
    // restartLoupeRender themselves.
    void edit(const std::function<void(brisane::NegativeConversionRecipe&)>& change)
    {
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs.back().recipe); });
    }
    // The decode as the render pass keeps it.
    void keepDecode(const brisane::Image& image)
    {
        model->modifySourcePreviews([&](WorkspaceModel::ImagesByFrame& sources) { sources[frame] = image; });
    }
    // Asks the model for its task at every step, since a newer render may have taken the place of
    // the one seen first. Having no task counts as settled, so callers must still check that an
    // image came out. The assertion leaves just this helper; the calling test goes on.
    void settleLoupe()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            return !model->loupeRenderTask() || model->loupeRenderTask()->isDone();
        }));
    }
};

TEST(DetailLoupe, TheTargetFollowsTheDisplayedFrame)
{
    struct Row {
        const char* label;
        int rotation;
        bool mirrored;
        std::optional<brisane::Rect> crop;
        brisane::Point point;
        brisane::Rect expected;
    };
    // The tile's share of the frame: 512 / 4000 = 0.128 across and 512 / 3000, about 0.171, down.
    const double w = 512.0 / 4000, h = 512.0 / 3000;
    // The target is a fraction of the picture as displayed, while the point belongs to the scan. A
    // quarter turn swaps the sides, so the shares swap too. Mirrored, the point at 0.25 shows at
    // 0.75, and the left edge is 0.75 − 0.064 = 0.686. In a crop of half the width the same tile
    // covers twice the share: 0.256 wide, starting at 0.5 − 0.128 = 0.372.
    const Row rows[] = {
        {"as scanned", 0, false, std::nullopt, {0.5, 0.5}, {0.5 - w / 2, 0.5 - h / 2, w, h}},
        {"a quarter turn", 90, false, std::nullopt, {0.5, 0.5},
         {0.5 - 512.0 / 3000 / 2, 0.5 - 512.0 / 4000 / 2, 512.0 / 3000, 512.0 / 4000}},
        {"mirrored", 0, true, std::nullopt, {0.25, 0.5}, {0.75 - w / 2, 0.5 - h / 2, w, h}},
        {"cropped to the middle", 0, false, brisane::Rect{0.25, 0.25, 0.5, 0.5}, {0.5, 0.5},
         {0.5 - w, 0.5 - h, 2 * w, 2 * h}},
    };
    for (const Row& row : rows) {
        LoupeBench loupe;
        loupe.edit([&](brisane::NegativeConversionRecipe& recipe) {
            recipe.rotationDegrees = row.rotation;
            recipe.mirrored = row.mirrored;
            if (row.crop)
                recipe.cropRect = brisane::CGRectCodable(*row.crop);
        });
        // The tile's share of the frame cannot be worked out before the decode's size is known, so
        // the answer until then is none and not a guess.
        EXPECT_FALSE(loupe.model->loupeTargetRect()) << row.label << ": no decode yet";
        loupe.keepDecode(loupe.decode);
        loupe.model->setLoupeCenter(row.point.x, row.point.y);
        const std::optional<brisane::Rect> target = loupe.model->loupeTargetRect();
        ASSERT_TRUE(target) << row.label;
        EXPECT_NEAR(target->x, row.expected.x, 1e-9) << row.label;
        EXPECT_NEAR(target->y, row.expected.y, 1e-9) << row.label;
        EXPECT_NEAR(target->width, row.expected.width, 1e-9) << row.label;
        EXPECT_NEAR(target->height, row.expected.height, 1e-9) << row.label;
    }
}

TEST(DetailLoupe, TheSamplePointIsClampedAndNeedsAnActiveFrame)
{
    LoupeBench loupe;
    // Each coordinate is brought into 0 to 1 by itself: −0.2 becomes 0 and 1.7 becomes 1.
    loupe.model->setLoupeCenter(-0.2, 1.7);
    EXPECT_EQ(loupe.model->loupeCenters().at(loupe.frame), (brisane::Point{0, 1}));
    // A NaN would pass through plain comparisons and reach the tile's placement. It is stored as
    // 0, and the other coordinate is taken as given.
    loupe.model->setLoupeCenter(std::nan(""), 0.25);
    EXPECT_EQ(loupe.model->loupeCenters().at(loupe.frame), (brisane::Point{0, 0.25}));

    // Points are kept per frame. With no active frame there is nothing to file the new one under,
    // so the single entry from above remains.
    loupe.model->setActiveJobID(std::nullopt);
    loupe.model->setLoupeCenter(0.3, 0.3);
    EXPECT_EQ(loupe.model->loupeCenters().size(), 1u);
    // The detail tool was not chosen in this test, so moving the point started no render.
    EXPECT_FALSE(loupe.model->loupeRenderTask());
}

TEST(DetailLoupe, TheSampleIsRenderedAsATilePlacedInTheWholeFrame)
{
    LoupeBench loupe(true);
    loupe.keepDecode(loupe.decode);
    // The crop and the turn are there to be told apart below: the tile's render drops the first
    // and keeps the second.
    loupe.edit([](brisane::NegativeConversionRecipe& recipe) {
        recipe.denoiseAmount = 40;
        recipe.cropRect = brisane::CGRectCodable(brisane::Rect{0.1, 0.1, 0.5, 0.5});
        recipe.rotationDegrees = 90;
    });
    const int rendersBefore = loupe.bench.engine->renderCount();
    // Choosing the tool is what starts the tile's render; no explicit restart is needed.
    loupe.model->setActiveTool(Tool::detail);
    loupe.settleLoupe();
    ASSERT_FALSE(loupe.model->loupeImage().isNull());
    ASSERT_GT(loupe.bench.engine->renderCount(), rendersBefore);
    const auto call = loupe.bench.engine->renderCalls().back();
    EXPECT_EQ(call.source.width(), 512);
    // Tells the engine where the whole frame lies as seen from the tile. The tile's corner is at
    // (1744, 1244) in the frame, so the frame's corner is at (−1744, −1244) from the tile, at the
    // full size of 4000 × 3000.
    EXPECT_EQ(call.frameRect, (brisane::Rect{-1744, -1244, 4000, 3000}));
    EXPECT_FALSE(call.recipe.cropRect) << "the tile is shown uncropped";
    EXPECT_EQ(call.recipe.rotationDegrees, 90) << "turned as the frame";
    EXPECT_EQ(loupe.bench.retouching->callCount(Kind::modelPass), 1);
    ASSERT_TRUE(loupe.model->loupeDenoisedTile());
    // The cache key is in pixels of the decode, before turn and crop: the same 1744 and 1244 as
    // for a frame without either.
    EXPECT_EQ(loupe.model->loupeDenoisedTile()->key.rect.rect(), (brisane::Rect{1744, 1244, 512, 512}));
}

TEST(DetailLoupe, AnAmountChangeReusesTheModelOutputAndMovingThePointRunsItAgain)
{
    LoupeBench loupe(true);
    loupe.keepDecode(loupe.decode);
    loupe.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 40; });
    loupe.model->setActiveTool(Tool::detail);
    loupe.settleLoupe();
    ASSERT_EQ(loupe.bench.retouching->callCount(Kind::modelPass), 1);

    loupe.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 70; });
    // Gathered at every step, because the flag could go on and off again within the render and a
    // look at the end would miss it.
    bool modelRan = false;
    loupe.model->restartLoupeRender();
    ASSERT_TRUE(loupe.bench.scheduler.runUntil([&] {
        modelRan = modelRan || loupe.model->loupeModelRunning();
        return loupe.model->loupeRenderTask()->isDone();
    }));
    EXPECT_FALSE(modelRan);
    EXPECT_EQ(loupe.bench.retouching->callCount(Kind::modelPass), 1);
    // The amount takes effect in the blend and not in the model, so the second render costs one
    // more blend and no model pass.
    EXPECT_EQ(loupe.bench.retouching->callCount(Kind::blended), 2);

    // Moving the point restarts the render by itself. The tile now starts at 800 − 256 = 544 and
    // 600 − 256 = 344, so the output kept for the old rectangle does not fit and the model has to
    // run.
    loupe.model->setLoupeCenter(0.2, 0.2);
    loupe.settleLoupe();
    EXPECT_EQ(loupe.bench.retouching->callCount(Kind::modelPass), 2);
}

// The tile is mapped to its automatic positive only as the sharpen model's input: with the model's
// output cached, an amount change is one call that blends and composites the tile.
TEST(DetailLoupe, TheTileIsMappedOnlyForTheSharpenModelAndAnAmountChangeIsOneCall)
{
    LoupeBench loupe(false, false, true);
    loupe.keepDecode(loupe.decode);
    loupe.model->modifyAnalyses([&](auto& analyses) { analyses[loupe.frame] = {}; });
    loupe.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.sharpenAmount = 30; });
    loupe.model->setActiveTool(Tool::detail);
    loupe.settleLoupe();
    ASSERT_FALSE(loupe.model->loupeImage().isNull());
    // The tile's calls, in order (a frame's render pass works on the whole decode).
    const auto tileCalls = [&] {
        std::vector<test::FakeRetouching::Call> calls;
        // The width tells the two kinds of call apart: the tile is 512 wide and the decode 4000.
        for (const test::FakeRetouching::Call& call : loupe.bench.retouching->calls())
            if (call.source.width() == 512)
                calls.push_back(call);
        return calls;
    };
    const auto kinds = [&] {
        std::vector<Kind> kinds;
        for (const test::FakeRetouching::Call& call : tileCalls())
            kinds.push_back(call.kind);
        return kinds;
    };
    // The order matters: the model's input is the mapped tile, and its output is what the last
    // call puts back into the negative.
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::autoPositive, Kind::modelPass, Kind::sharpenedNegative}));

    // Changes the amount and the blend mode together. Neither is part of the model's input, so
    // both are served from the cached output.
    loupe.edit([](brisane::NegativeConversionRecipe& recipe) {
        recipe.sharpenAmount = 60;
        recipe.sharpenLumaOnly = false;
    });
    loupe.model->restartLoupeRender();
    loupe.settleLoupe();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::autoPositive, Kind::modelPass, Kind::sharpenedNegative,
                                          Kind::sharpenedNegative}));
    // The one new call must carry the new settings; a render that reused the first composite would
    // still show 30.
    EXPECT_EQ(tileCalls().back().amount, 60);
    EXPECT_EQ(tileCalls().back().blendMode, brisane::DenoisePass::BlendMode::full);
}

TEST(DetailLoupe, ASupersededRenderFillsItsCacheButNeverPublishes)
{
    struct Row {
        const char* label;
        std::function<void(LoupeBench&)> meanwhile;
        // Whether the model's output is kept although its render is out of date.
        bool cached;
    };
    // The first three changes leave the decode alone, so the output is still right for its tile
    // and worth keeping for a return to it. The last replaces the pixels it was made from, so it
    // must go. The new decode has the same size on purpose: comparing sizes would not notice the
    // change.
    const Row rows[] = {
        {"the tool left", [](LoupeBench& loupe) { loupe.model->setActiveTool(std::nullopt); }, true},
        {"another frame chosen",
         [](LoupeBench& loupe) {
             const brisane::Uuid other = loupe.bench.addFrame("/scans/b.tif");
             loupe.model->selectFrames({other});
         },
         true},
        {"the point moved", [](LoupeBench& loupe) { loupe.model->setLoupeCenter(0.3, 0.3); }, true},
        {"a new decode of the same size",
         [](LoupeBench& loupe) { loupe.keepDecode(grey(2000, 4000, 3000)); }, false},
    };
    for (const Row& row : rows) {
        LoupeBench loupe(true, true);
        loupe.keepDecode(loupe.decode);
        loupe.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 40; });
        loupe.model->setActiveTool(Tool::detail);
        // Returns once the model's call is pending, so the change below falls in the middle of the
        // render.
        auto pass = loupe.bench.retouching->waitForCall(loupe.bench.scheduler, Kind::modelPass);
        EXPECT_TRUE(loupe.model->loupeModelRunning()) << row.label;
        // A copy of the handle, because the change may put a newer task in its place in the model,
        // and this test follows the first one.
        const Task<void> first = *loupe.model->loupeRenderTask();
        row.meanwhile(loupe);
        pass->succeed(grey(900, 512, 512));
        // Two ways to be finished, because after some changes a newer render may start the model
        // itself and keep the flag on; then the end of the first task is what counts.
        ASSERT_TRUE(loupe.bench.scheduler.runUntil([&] { return !loupe.model->loupeModelRunning() || first.isDone(); }))
            << row.label;
        EXPECT_EQ(loupe.model->loupeDenoisedTile().has_value(), row.cached) << row.label;
        // Lets calls that are still held end, so that the first render can run out.
        loupe.bench.retouching->releaseAll();
        ASSERT_TRUE(loupe.bench.scheduler.runUntil([&] { return first.isDone(); })) << row.label;
        EXPECT_TRUE(loupe.model->loupeImage().isNull()) << row.label;
    }
}

TEST(DetailLoupe, WithoutADecodeTheLoupeAsksForARender)
{
    // No keepDecode here. The image is known to the loader alone, so the model has to fetch it
    // through a render of the frame.
    LoupeBench loupe;
    loupe.model->setActiveTool(Tool::detail);
    ASSERT_TRUE(loupe.bench.scheduler.runUntil([&] { return !loupe.model->loupeImage().isNull(); }))
        << "the pass decodes, publishes and restarts the loupe";
    EXPECT_FALSE(loupe.model->sourcePreviews().at(loupe.frame).isNull());
}

TEST(DetailLoupe, NothingRestartsOutsideTheDetailToolOrWhileSettling)
{
    LoupeBench loupe;
    loupe.keepDecode(loupe.decode);
    // The decode is there, but the detail tool is not chosen, and that alone is enough for nothing
    // to start.
    loupe.model->restartLoupeRender();
    EXPECT_FALSE(loupe.model->loupeRenderTask());
    loupe.model->setActiveTool(Tool::detail);
    loupe.settleLoupe();
    const auto first = loupe.model->loupeRenderTask();
    loupe.model->setIsSettlingForTermination(true);
    loupe.model->restartLoupeRender();
    // Handles are equal when they mean the same task, so equality shows that the restart was
    // ignored and not merely that some finished task is there.
    EXPECT_EQ(loupe.model->loupeRenderTask(), first);
    loupe.model->setIsSettlingForTermination(false);
}

TEST(DetailLoupe, AQuitSettleCancelsTheTileRenderAndACancelledQuitRendersItAgain)
{
    LoupeBench loupe(true, true);
    loupe.keepDecode(loupe.decode);
    loupe.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 40; });
    loupe.model->setActiveTool(Tool::detail);
    auto pass = loupe.bench.retouching->waitForCall(loupe.bench.scheduler, Kind::modelPass);
    const Task<void> first = *loupe.model->loupeRenderTask();

    // Empty until the settle returns, so "not finished" can be told from a result of false.
    std::optional<bool> settled;
    (void)loupe.model->tasks().start([](WorkspaceModel& model, std::optional<bool>& out) -> Task<void> {
        // The coroutine gets the model and the result as parameters and captures nothing. The
        // lambda object is gone at the end of the statement while the coroutine runs on, so a
        // capture would dangle; the two references point to objects that outlive it.
        const bool done = co_await model.settleForTermination();
        out = done;
    }(*loupe.model, settled));
    pass->succeed(grey(900, 512, 512));  // the model's pass ends; its render was cancelled
    ASSERT_TRUE(loupe.bench.scheduler.runUntil([&] { return settled.has_value(); }));
    EXPECT_TRUE(first.isDone());
    EXPECT_TRUE(loupe.model->loupeImage().isNull()) << "the cancelled render published nothing";

    loupe.model->resumeAfterCancelledTermination();
    ASSERT_TRUE(loupe.model->loupeRenderTask());
    EXPECT_NE(*loupe.model->loupeRenderTask(), first) << "a new render of the tile";
    // The next held call is a blend and not a model pass: the new render starts from the output
    // that the cancelled one left in the cache.
    auto blend = loupe.bench.retouching->waitForCall(loupe.bench.scheduler, Kind::blended);
    blend->succeed(grey(950, 512, 512));
    loupe.settleLoupe();
    EXPECT_FALSE(loupe.model->loupeImage().isNull());
    EXPECT_EQ(loupe.bench.retouching->callCount(Kind::modelPass), 1) << "the pass the settle let end was kept";
}

// Under the detail tool the frame's render pass waits for the loupe's tile before its own
// retouching and engine render (the blends and the engine take one image at a time), but only for
// a while: a tile that takes longer lets the frame go on. Workers of the program's kind, so that
// the pass is not held behind the tile's model call for want of a worker.
TEST(DetailLoupe, TheFramesRenderLetsTheTileGoFirstForAWhile)
{
    // Runs the scene twice: once the tile finishes within its head start, once it is still held
    // when that runs out.
    for (const bool tileEnds : {true, false}) {
        test::ModelTestBench bench;
        TaskRuntime workers{bench.scheduler, WorkerPoolSizes{4, 4}};
        ModelEnvironment environment = bench.environment();
        // The environment holds a plain pointer to the workers, so they have to outlive the model,
        // which is why they are declared before it.
        environment.runtime = &workers;
        bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
        bench.retouching->holdCalls = true;
        auto model = std::make_unique<WorkspaceModel>(environment);
        // The model starts loading its retouching models when it is made. Waiting for all three
        // keeps that work out of the calls and renders counted below.
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            return model->healModelLoadFinished() && model->denoiseModelLoadFinished()
                && model->sharpenModelLoadFinished();
        }));
        test::stopIdlePrewarm(*model, bench.scheduler);
        bench.imageLoader->setImage("/scans/a.tif", grey(1000, 4000, 3000));
        brisane::NegativeConversionJob job("/scans/a.tif");
        job.recipe.denoiseAmount = 40;
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(job); });
        model->setActiveJobID(job.id());
        model->modifySourcePreviews([&](WorkspaceModel::ImagesByFrame& sources) { sources[job.id()] = grey(1000, 4000, 3000); });
        model->setActiveTool(Tool::detail);
        auto tilePass = bench.retouching->waitForCall(bench.scheduler, Kind::modelPass);
        const auto frameRenders = [&] {
            // A tile's render carries a frameRect and the frame's own does not, which is how the
            // two are told apart in the engine's list.
            const auto calls = bench.engine->renderCalls();
            return std::count_if(calls.begin(), calls.end(), [](const auto& call) { return !call.frameRect; });
        };
        const auto before = frameRenders();
        model->requestRender(false);
        // The pass's decode and analysis run on workers; the step that stores the analysis goes on
        // to wait for the tile (its head start counted from there on the virtual clock).
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return model->analyses().contains(job.id()); }));
        // Less than the head start, so the frame must still be waiting.
        bench.scheduler.advance(200ms);
        EXPECT_EQ(frameRenders(), before) << "the frame waits while the tile's model runs";
        if (tileEnds) {
            // The tile needs both steps, the model pass and then the blend, before it can be
            // published.
            tilePass->succeed(grey(900, 512, 512));
            bench.retouching->waitForCall(bench.scheduler, Kind::blended)->succeed(grey(950, 512, 512));
        } else {
            // With the 200 ms above this makes 500 ms with the tile's call still held, and the
            // frame must now go on without it.
            bench.scheduler.advance(300ms);
        }
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return frameRenders() > before; })) << tileEnds;
        EXPECT_EQ(!model->loupeImage().isNull(), tileEnds) << "published before the frame's render";
        // In the second case the tile's call is still held. It has to end before the wait below
        // can succeed.
        bench.retouching->releaseAll();
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            return !model->renderInFlight() && (!model->loupeRenderTask() || model->loupeRenderTask()->isDone());
        }));
        model.reset();
    }
}

// --- The session ---

struct SessionBench : LoupeBench {
    SessionBench()
    {
        // The decode, the converted state and the amount of 20 are in place before the tool is
        // chosen, because choosing it takes the baseline that Cancel goes back to.
        keepDecode(decode);
        model->modifyRenderedPreviews([&](WorkspaceModel::ImagesByFrame& previews) { previews[frame] = grey(5, 8, 6); });
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs.back().previewState = State::converted();
            jobs.back().recipe.denoiseAmount = 20;
        });
        model->setActiveTool(Tool::detail);
        bench.scheduler.runUntilIdle();
    }
    // Goes through updateActiveRecipe, as an edit by the user does, and not straight into the jobs
    // as edit() does; the undo steps and the preview state follow from that. It changes two
    // values, so Cancel has to restore both.
    void changeDenoise(double amount)
    {
        brisane::NegativeConversionRecipe recipe = model->jobs().back().recipe;
        recipe.denoiseAmount = amount;
        recipe.denoiseChromaOnly = true;
        ASSERT_TRUE(model->updateActiveRecipe(recipe, true));
        bench.scheduler.runUntilIdle();
    }
    // The last job in the list, which is the session's frame until a test adds another.
    const brisane::NegativeConversionJob& job() const { return model->jobs().back(); }
};

TEST(DetailLoupe, OkKeepsTheSettings)
{
    SessionBench session;
    ASSERT_TRUE(session.model->loupeSessionBaseline());
    session.changeDenoise(60);
    // This call is the OK: it leaves the tool and drops the baseline without restoring anything
    // from it. Leaving the tool any other way counts as Cancel.
    session.model->endLoupeSession();
    session.bench.scheduler.runUntilIdle();
    EXPECT_FALSE(session.model->activeTool());
    EXPECT_FALSE(session.model->loupeSessionBaseline());
    EXPECT_EQ(session.job().recipe.denoiseAmount, 60);
    EXPECT_TRUE(session.job().recipe.denoiseChromaOnly);
    EXPECT_TRUE(session.job().previewState.is<State::Adjusted>());
}

TEST(DetailLoupe, CancelRestoresTheDenoiseValuesAsOneUndoableEditAndThePreviewState)
{
    SessionBench session;
    session.changeDenoise(60);
    ASSERT_TRUE(session.job().previewState.is<State::Adjusted>());
    // A second of virtual time passes before the steps are counted, so that the edit and the
    // restore do not fall in the same moment.
    session.bench.scheduler.advance(1s);
    const std::size_t steps = session.model->undoStack().size();
    // Leaving the tool without endLoupeSession is the Cancel.
    session.model->setActiveTool(std::nullopt);
    session.bench.scheduler.runUntilIdle();
    EXPECT_EQ(session.job().recipe.denoiseAmount, 20);
    EXPECT_FALSE(session.job().recipe.denoiseChromaOnly);
    // Two values go back, the amount and the chroma flag, in a single step, so one undo brings
    // both changes back.
    EXPECT_EQ(session.model->undoStack().size(), steps + 1);
    EXPECT_TRUE(session.job().previewState.is<State::Converted>()) << "nothing else changed";

    session.model->undoOrRedo(false);
    EXPECT_EQ(session.job().recipe.denoiseAmount, 60) << "the restore is undoable";
}

TEST(DetailLoupe, CancelWithoutChangesRecordsNothing)
{
    SessionBench session;
    const std::size_t steps = session.model->undoStack().size();
    // Choosing a different tool ends the session in the same way as choosing none. The values
    // equal the baseline, so there is nothing to restore and no step to record.
    session.model->setActiveTool(Tool::crop);
    session.bench.scheduler.runUntilIdle();
    EXPECT_EQ(session.model->undoStack().size(), steps);
    EXPECT_FALSE(session.model->loupeSessionBaseline());
    EXPECT_TRUE(session.job().previewState.is<State::Converted>());
}

TEST(DetailLoupe, AnotherFrameTakesANewBaselineAndKeepsTheFirstFramesChanges)
{
    SessionBench session;
    session.changeDenoise(60);
    const brisane::Uuid other = session.bench.addFrame("/scans/b.tif");
    // The session moves to the new frame without restoring the first one, so changing frames keeps
    // changes as OK does.
    session.model->selectFrames({other});
    session.bench.scheduler.runUntilIdle();
    ASSERT_TRUE(session.model->loupeSessionBaseline());
    EXPECT_EQ(session.model->loupeSessionBaseline()->jobID, other);
    // This Cancel goes by the new baseline, which belongs to the other frame, so the first frame's
    // 60 must stay.
    session.model->setActiveTool(std::nullopt);
    session.bench.scheduler.runUntilIdle();
    // Looked up by its identifier, because the last job in the list is now the other frame.
    EXPECT_EQ(session.model->job(session.frame)->recipe.denoiseAmount, 60);
}

}  // namespace
}  // namespace quessel
