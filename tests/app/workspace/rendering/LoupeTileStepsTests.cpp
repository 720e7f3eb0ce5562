// The loupe tile's steps after its denoise output follow each other on a worker: an amount change
// never goes back to the main thread before the render, so under load the sample does not wait
// for the main thread between its blends, mapping, model and render; the sharpen model's output
// is cached when the call comes back, also when the render was superseded or failed after it.
// Over fakes on virtual time; every retouching call is answered by the test.

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "tests/support/HangBackstop.h"

namespace quessel {
namespace {

using Kind = test::FakeRetouching::Kind;

brisane::Image grey(int value, int side = 512)
{
    return brisane::makeImage(cv::Mat(side, side, CV_16UC3, cv::Scalar(value, value, value)),
                              brisane::ColorSpace::sRGB());
}

// A frame with a decode and an analysis, the denoise and sharpen models loaded, and the detail
// tool's render held at every retouching call.
struct SteppedLoupe {
    test::ModelTestBench bench;
    WorkspaceModel* model = nullptr;
    brisane::Uuid frame;

    SteppedLoupe()
    {
        bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
        bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("nafnet-test");
        bench.retouching->holdCalls = true;
        model = &bench.makeModel();
        const brisane::Image decode = brisane::makeImage(cv::Mat(3000, 4000, CV_16UC3, cv::Scalar(1000, 1000, 1000)),
                                                         brisane::ColorSpace::sRGB());
        bench.imageLoader->setImage("/scans/a.tif", decode);
        frame = bench.addFrame("/scans/a.tif");
        model->setActiveJobID(frame);
        model->modifySourcePreviews([&](WorkspaceModel::ImagesByFrame& sources) { sources[frame] = decode; });
        model->modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) { analyses[frame] = {}; });
        edit([](brisane::NegativeConversionRecipe& recipe) {
            recipe.denoiseAmount = 40;
            recipe.sharpenAmount = 30;
        });
    }
    ~SteppedLoupe() { bench.retouching->releaseAll(); }

    void edit(const std::function<void(brisane::NegativeConversionRecipe&)>& change)
    {
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs.back().recipe); });
    }
    // Answers the held call of `kind`, running the main thread's steps until it is held.
    void answer(Kind kind, int value) { bench.retouching->waitForCall(bench.scheduler, kind)->succeed(grey(value)); }
    // Whether the `count`th call of `kind` arrives while the main thread runs nothing (false when
    // it has not by the hang backstop: the task needed the main thread to make it).
    bool arrivesWithoutTheMainThread(Kind kind, int count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + test::hangBackstop;
        while (countOf(kind) < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
    int countOf(Kind kind) const { return bench.retouching->callCount(kind); }
    void settleLoupe()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return model->loupeRenderTask() && model->loupeRenderTask()->isDone(); }));
    }
    // Answers the first tile's calls up to its sharpen model, which is then on its way: nothing is
    // cached yet.
    void answerUpToTheSharpenModel()
    {
        answer(Kind::modelPass, 900);  // the tile's denoise model
        answer(Kind::blended, 950);
        answer(Kind::autoPositive, 960);
    }
    // Answers the first tile's calls, both models running.
    void renderFirstTile()
    {
        answerUpToTheSharpenModel();
        answer(Kind::modelPass, 970);  // the sharpen model
        answer(Kind::sharpenedNegative, 980);
        settleLoupe();
    }
    std::vector<Kind> kindsSince(std::size_t first) const
    {
        std::vector<Kind> kinds;
        const auto calls = bench.retouching->calls();
        for (std::size_t i = first; i < calls.size(); ++i)
            kinds.push_back(calls[i].kind);
        return kinds;
    }
};

TEST(LoupeTileSteps, ADenoiseAmountChangeMakesTheTileInOneGoWithTheSharpenModel)
{
    SteppedLoupe loupe;
    loupe.model->setActiveTool(WorkspaceModel::Tool::detail);
    loupe.renderFirstTile();
    ASSERT_FALSE(loupe.model->loupeImage().isNull());

    const std::size_t first = loupe.bench.retouching->calls().size();
    const int positives = loupe.countOf(Kind::autoPositive) + 1;
    const int modelPasses = loupe.countOf(Kind::modelPass) + 1;
    const int sharpenedNegatives = loupe.countOf(Kind::sharpenedNegative) + 1;
    loupe.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 55; });
    loupe.model->restartLoupeRender();
    loupe.answer(Kind::blended, 951);
    EXPECT_TRUE(loupe.arrivesWithoutTheMainThread(Kind::autoPositive, positives));
    loupe.answer(Kind::autoPositive, 961);
    EXPECT_TRUE(loupe.arrivesWithoutTheMainThread(Kind::modelPass, modelPasses));
    loupe.answer(Kind::modelPass, 971);
    EXPECT_TRUE(loupe.arrivesWithoutTheMainThread(Kind::sharpenedNegative, sharpenedNegatives));
    EXPECT_TRUE(loupe.model->loupeModelRunning()) << "until the call comes back";
    loupe.answer(Kind::sharpenedNegative, 981);
    loupe.settleLoupe();
    EXPECT_EQ(loupe.kindsSince(first),
              (std::vector<Kind>{Kind::blended, Kind::autoPositive, Kind::modelPass, Kind::sharpenedNegative}))
        << "the denoise output is reused; the sharpen model runs again for the new denoise amount";
    ASSERT_TRUE(loupe.model->loupeSharpenedTile());
    EXPECT_EQ(loupe.model->loupeSharpenedTile()->key.denoiseAmount, 55);
    EXPECT_FALSE(loupe.model->loupeModelRunning());
    EXPECT_FALSE(loupe.model->loupeImage().isNull());
}

TEST(LoupeTileSteps, ASharpenAmountChangeMakesTheTileInOneGoWithoutAMapping)
{
    SteppedLoupe loupe;
    loupe.model->setActiveTool(WorkspaceModel::Tool::detail);
    loupe.renderFirstTile();
    const brisane::Image before = loupe.model->loupeImage();
    const int rendersBefore = loupe.bench.engine->renderCount();

    const std::size_t first = loupe.bench.retouching->calls().size();
    const int sharpenedNegatives = loupe.countOf(Kind::sharpenedNegative) + 1;
    loupe.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.sharpenAmount = 70; });
    loupe.model->restartLoupeRender();
    loupe.answer(Kind::blended, 951);
    EXPECT_TRUE(loupe.arrivesWithoutTheMainThread(Kind::sharpenedNegative, sharpenedNegatives));
    loupe.answer(Kind::sharpenedNegative, 982);
    loupe.settleLoupe();
    EXPECT_EQ(loupe.kindsSince(first), (std::vector<Kind>{Kind::blended, Kind::sharpenedNegative}))
        << "both model outputs reused, no automatic positive mapped";
    EXPECT_EQ(loupe.bench.engine->renderCount(), rendersBefore + 1);
    EXPECT_FALSE(loupe.model->loupeImage().isSameImage(before));
}

// The sharpen model's call is not cancelled with the render: a render superseded while it runs
// still caches its output, and publishes nothing.
TEST(LoupeTileSteps, ARenderSupersededDuringTheSharpenModelStillCachesItsOutput)
{
    SteppedLoupe loupe;
    loupe.model->setActiveTool(WorkspaceModel::Tool::detail);
    loupe.answerUpToTheSharpenModel();
    auto sharpen = loupe.bench.retouching->waitForCall(loupe.bench.scheduler, Kind::modelPass);
    EXPECT_TRUE(loupe.model->loupeModelRunning());
    const Task<void> first = *loupe.model->loupeRenderTask();
    loupe.model->setActiveTool(std::nullopt);
    sharpen->succeed(grey(970));
    ASSERT_TRUE(loupe.bench.scheduler.runUntil([&] { return first.isDone(); }));
    EXPECT_TRUE(loupe.model->loupeSharpenedTile()) << "the output is kept for the next render";
    EXPECT_FALSE(loupe.model->loupeModelRunning());
    EXPECT_TRUE(loupe.model->loupeImage().isNull()) << "nothing published";
    EXPECT_EQ(loupe.countOf(Kind::sharpenedNegative), 0);
}

// A library failure after the sharpen model ends the render silently, its output cached all the
// same: the next render takes it.
TEST(LoupeTileSteps, AFailureAfterTheSharpenModelStillCachesItsOutput)
{
    SteppedLoupe loupe;
    loupe.model->setActiveTool(WorkspaceModel::Tool::detail);
    loupe.answerUpToTheSharpenModel();
    loupe.answer(Kind::modelPass, 970);
    loupe.bench.retouching->waitForCall(loupe.bench.scheduler, Kind::sharpenedNegative)
        ->fail(std::make_exception_ptr(std::runtime_error("the sharpen domain failed")));
    loupe.settleLoupe();
    EXPECT_TRUE(loupe.model->loupeSharpenedTile());
    EXPECT_FALSE(loupe.model->loupeModelRunning());
    EXPECT_TRUE(loupe.model->loupeImage().isNull()) << "nothing published";

    const int modelPasses = loupe.countOf(Kind::modelPass);
    loupe.model->restartLoupeRender();
    loupe.answer(Kind::blended, 951);
    loupe.answer(Kind::sharpenedNegative, 981);
    loupe.settleLoupe();
    EXPECT_EQ(loupe.countOf(Kind::modelPass), modelPasses) << "both outputs reused";
    EXPECT_FALSE(loupe.model->loupeImage().isNull());
}

}  // namespace
}  // namespace quessel
