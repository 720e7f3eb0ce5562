// The idle warm-up of the scene models on the virtual clock, against a recording warm-up port,
// and the real ONNX port over the test suite's tiny scene models.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/scene/SceneAnalysisRun.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/ModelWarmupPort.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Item = WorkspaceModel::PrewarmItem;
using Input = ModelWarmupPort::ZeroInput;
using Units = ModelWarmupPort::ComputeUnits;

// Shared setup for the tests that drive the idle warm-up through a workspace model. The bench's
// scheduler supplies the time, so a test advances the clock to make items due, drains them with
// runToTheEnd, then reads what the recording port was asked to do. The recorder counts an item
// once it has started, even while a gate still holds it.
struct PrewarmBench {
    test::ModelTestBench bench;
    WorkspaceModel* model = nullptr;

    PrewarmBench()
    {
        // Set before makeModel, so the flag is already in place when the model is built.
        bench.keepIdlePrewarm = true;
        model = &bench.makeModel();
    }
    std::size_t warmUps() const { return bench.modelWarmup->warmUps().size(); }
    // A model without a prewarm task counts as not ended, so runToTheEnd cannot succeed on a
    // warm-up that was never started. A cancelled task does count as ended.
    bool ended() const { return model->prewarmTask() && model->prewarmTask()->isDone(); }
    // Runs the items that are due now: they follow one another without the clock moving.
    bool runToTheEnd()
    {
        return bench.scheduler.runUntil([&] { return ended(); });
    }
};

TEST(IdlePrewarm, ThePlanIsThePromptEncoderTheMaskDecoderPerPromptCountTheImageEncoderAndTheSegmenter)
{
    std::vector<Item> expected{{Item::Kind::samPromptEncoder, 0}};
    // Fourteen decoder entries, which with the two encoders and the segmenter make the 17 items
    // the other tests count.
    for (int prompts : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        expected.push_back({Item::Kind::samMaskDecoder, prompts});
    expected.push_back({Item::Kind::samImageEncoder, 0});
    expected.push_back({Item::Kind::detr, 0});
    // The comparison covers order as well as content, so moving an item within the plan fails here
    // too.
    EXPECT_EQ(WorkspaceModel::prewarmPlan(), expected);
}

TEST(IdlePrewarm, NothingRunsBeforeTheStartDelayThenEveryItemOnceInOrderWithItsNamesAndInputs)
{
    PrewarmBench prewarm;
    // One millisecond short of the 8 s start delay; the next advance lands exactly on it.
    prewarm.bench.scheduler.advance(8s - 1ms);
    EXPECT_EQ(prewarm.warmUps(), 0u);
    prewarm.bench.scheduler.advance(1ms);
    ASSERT_TRUE(prewarm.runToTheEnd());

    const auto warmUps = prewarm.bench.modelWarmup->warmUps();
    ASSERT_EQ(warmUps.size(), 17u);
    EXPECT_EQ(warmUps[0].resourceName, "SAM2_1SmallPromptEncoderFLOAT16");
    EXPECT_EQ(warmUps[0].computeUnits, Units::cpuAndGPU);
    EXPECT_EQ(warmUps[0].inputs, (std::vector<Input>{{"points", {1, 1, 2}}, {"labels", {1, 1}}}));
    for (int prompts = 2; prompts <= 15; ++prompts) {
        // The prompt encoder takes index 0 and prompt counts start at 2, so 2 prompts are at index
        // 1 and 15 prompts at index 14, just before the image encoder at 15.
        const auto& decoder = warmUps[std::size_t(prompts - 1)];
        EXPECT_EQ(decoder.resourceName, "SAM2_1SmallMaskDecoderFLOAT16");
        EXPECT_EQ(decoder.computeUnits, Units::cpuAndGPU);
        EXPECT_EQ(decoder.inputs, (std::vector<Input>{{"image_embedding", {1, 256, 64, 64}},
                                                      {"sparse_embedding", {1, prompts, 256}},
                                                      {"dense_embedding", {1, 256, 64, 64}},
                                                      {"feats_s0", {1, 32, 256, 256}},
                                                      {"feats_s1", {1, 64, 128, 128}}}))
            << prompts << " prompts";
    }
    EXPECT_EQ(warmUps[15].resourceName, "SAM2_1SmallImageEncoderFLOAT16");
    EXPECT_EQ(warmUps[15].computeUnits, Units::cpuAndGPU);
    EXPECT_EQ(warmUps[15].inputs, (std::vector<Input>{{"image", {1, 3, 1024, 1024}, true}}));
    EXPECT_EQ(warmUps[16].resourceName, "DETRResnet50SemanticSegmentationF16");
    EXPECT_EQ(warmUps[16].computeUnits, Units::all);
    EXPECT_EQ(warmUps[16].inputs, (std::vector<Input>{{"image", {1, 3, 448, 448}, true}}));
    for (const auto& warmUp : warmUps)
        EXPECT_TRUE(warmUp.onSceneAnalysisQueue) << warmUp.resourceName;
}

TEST(IdlePrewarm, EachItemWaitsForFiveQuietSecondsAndARenderRequestPostponesIt)
{
    PrewarmBench prewarm;
    test::Gate firstItem;
    prewarm.bench.modelWarmup->gate = &firstItem;
    prewarm.bench.scheduler.advance(6s);
    prewarm.model->requestRender(false);  // the user works at 6 s
    // The clock now reads 10.999 s. The 8 s start delay is long over, so only the render at 6 s
    // still holds the first item back.
    prewarm.bench.scheduler.advance(5s - 1ms);
    EXPECT_EQ(prewarm.warmUps(), 0u) << "quiet only from 11 s";
    prewarm.bench.scheduler.advance(500ms);
    test::runUntilHeld(prewarm.bench, firstItem);
    EXPECT_EQ(prewarm.warmUps(), 1u);

    // A render while the first item runs: it runs to its end, the next waits for quiet again.
    prewarm.model->requestRender(false);
    // Cleared while the first item is still held, so the later items meet no gate and can run
    // through.
    prewarm.bench.modelWarmup->gate = nullptr;
    firstItem.open();
    prewarm.bench.scheduler.advance(4s);
    prewarm.bench.scheduler.runUntilIdle();
    EXPECT_EQ(prewarm.warmUps(), 1u);
    // The second render came at 11.499 s and the clock now reads 16.499 s, exactly five quiet
    // seconds later. The remaining 16 items then run without further waiting.
    prewarm.bench.scheduler.advance(1s);
    ASSERT_TRUE(prewarm.runToTheEnd());
    EXPECT_EQ(prewarm.warmUps(), 17u);
}

TEST(IdlePrewarm, ItemsShareTheSceneAnalysisQueueAndNeverRunBesideAnAnalysis)
{
    PrewarmBench prewarm;
    test::Gate firstItem;
    prewarm.bench.modelWarmup->gate = &firstItem;
    prewarm.bench.scheduler.advance(8s);
    test::runUntilHeld(prewarm.bench, firstItem);
    // An analysis asked for while the item runs waits for it; the next item waits for the analysis.
    std::atomic<int> warmUpsBeforeAnalysis = -1;
    // Queued behind the held first item, the block should see a count of 1; a second item slipping
    // in ahead would make it 2. The initial -1 shows up if the block never ran.
    RVSceneAnalysis::queue().async([&] { warmUpsBeforeAnalysis = int(prewarm.warmUps()); });
    prewarm.bench.modelWarmup->gate = nullptr;
    firstItem.open();
    ASSERT_TRUE(prewarm.runToTheEnd());
    EXPECT_EQ(warmUpsBeforeAnalysis, 1);
}

TEST(IdlePrewarm, AMissingModelEndsItsItemSilentlyAndTheOthersStillRun)
{
    PrewarmBench prewarm;
    // This fails 15 of the 17 items: the fourteen decoder shapes and the segmenter. The recorder
    // counts attempts, so the total stays 17.
    prewarm.bench.modelWarmup->missing = {"SAM2_1SmallMaskDecoderFLOAT16", "DETRResnet50SemanticSegmentationF16"};
    prewarm.bench.scheduler.advance(8s);
    ASSERT_TRUE(prewarm.runToTheEnd());
    EXPECT_EQ(prewarm.warmUps(), 17u);
    EXPECT_TRUE(prewarm.model->notYetBuiltCalls().empty());
}

TEST(IdlePrewarm, CancellingDuringTheFirstSleepEndsThePrewarm)
{
    PrewarmBench prewarm;
    prewarm.bench.scheduler.advance(3s);
    // At 3 s the task is still inside its 8 s start delay, so no item has begun.
    prewarm.model->prewarmTask()->cancel();
    prewarm.bench.scheduler.runUntilIdle();
    EXPECT_TRUE(prewarm.ended());
    // Goes well past the start delay and the quiet time, so a warm-up that survived the cancel
    // would show.
    prewarm.bench.scheduler.advance(30s);
    EXPECT_EQ(prewarm.warmUps(), 0u);
}

TEST(IdlePrewarm, TheOnnxPortWarmsTheSceneModelsItFindsAndAnswersFalseForTheOthers)
{
    const std::shared_ptr<ModelWarmupPort> warmup =
        makeOnnxModelWarmup({test::fixturePath("onnx/sam"), test::fixturePath("onnx/scene")});
    EXPECT_TRUE(warmup->warmUp("SAM2_1SmallPromptEncoderFLOAT16", Units::cpuAndGPU,
                               {{"points", {1, 1, 2}}, {"labels", {1, 1}}}));
    // The model is the one that just warmed up; only the input name differs, so false here does
    // not mean a missing file.
    EXPECT_FALSE(warmup->warmUp("SAM2_1SmallPromptEncoderFLOAT16", Units::cpuAndGPU, {{"wrong", {1, 1}}}))
        << "a failed prediction";
    EXPECT_FALSE(warmup->warmUp("NoSuchModel", Units::all, {}));
}

}  // namespace
}  // namespace quessel
