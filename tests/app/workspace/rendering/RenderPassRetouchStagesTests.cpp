// The render pass's retouching stages against a retouching fake on virtual time: the heal bake
// (only appended spots on the cached image, stale results dropped, model spots waiting for the
// heal model), the denoise stage (blends of cached outputs, the proxy shown while the full-size
// denoise runs, a local update taking the rendering over), the sharpen stage and its refusals,
// the range guide, errors, and the rule that a blend is stored only while its raw output is.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/Tasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using Kind = test::FakeRetouching::Kind;
using Tool = WorkspaceModel::Tool;
using Spots = std::vector<brisane::HealSpot>;

// A task that waits until it is cancelled.
Task<void> waitingForGood()
{
    // The sleep is the only step, so cancelling the task is how a test brings it to an end early.
    co_await sleepFor(std::chrono::hours(1000));
}

// cv::Mat takes rows first, hence height before width. The size matters in the denoise tests,
// where a 3000 by 2000 frame is larger than its proxy.
brisane::Image grey(int value, int width = 64, int height = 48)
{
    return brisane::makeImage(cv::Mat(height, width, CV_16UC3, cv::Scalar(value, value, value)),
                              brisane::ColorSpace::sRGB());
}

// Two calls with the same x give equal spots, which the tests rely on when they compare whole spot
// lists. Only x varies, so donor(0.2) and donor(0.4) are different spots of the same shape.
brisane::HealSpot donor(double x)
{
    brisane::HealSpot spot;
    spot.x = x;
    spot.y = 0.5;
    spot.radius = 0.05;
    spot.sourceDX = 0.2;
    spot.engine = brisane::HealSpot::donorLevelEngine;
    return spot;
}

// The donor spot with another engine and a stroke number. This is the kind of spot whose healing
// waits until the heal model has finished loading.
brisane::HealSpot modelFilled(double x)
{
    brisane::HealSpot spot = donor(x);
    spot.engine = "lama-test-heal-full-feather-v3";
    spot.stroke = 4;
    return spot;
}

// One active frame over fakes; the denoise and sharpen models loaded when asked; retouching calls
// answered at once unless `hold` (then the test answers each).
struct RetouchBench {
    test::ModelTestBench bench;
    WorkspaceModel* model = nullptr;
    brisane::Uuid frame;
    // Handed out by the image loader for the frame's path. A stage that received this very image
    // got it unretouched, which the tests check with isSameImage. At 3000 pixels it also exceeds
    // the 2048 allowed for the proxy.
    brisane::Image decode = grey(1000, 3000, 2000);

    // The runtimes and the hold flag are set before the model is built. No heal runtime is given,
    // so the heal model's loading ends without one and spots of either engine can be baked at
    // once.
    explicit RetouchBench(bool hold, bool denoise = false, bool sharpen = false)
    {
        if (denoise)
            bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
        if (sharpen)
            bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("nafnet-test");
        bench.retouching->holdCalls = hold;
        model = &bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", decode);
        frame = bench.addFrame("/scans/a.tif");
        model->setActiveJobID(frame);
    }
    // Lets go of calls a test left unanswered while the bench still exists, since the members are
    // destroyed after this body.
    ~RetouchBench() { bench.retouching->releaseAll(); }

    void edit(const std::function<void(brisane::NegativeConversionRecipe&)>& change)
    {
        // The bench adds a single frame, so back() is that frame.
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs.back().recipe); });
    }
    // Replaces the whole list. Whether that counts as an appended spot or an edit is decided by
    // the render pass, from the list its cached image was made with.
    void setSpots(const Spots& spots)
    {
        edit([&](brisane::NegativeConversionRecipe& recipe) { recipe.spots = spots; });
    }
    // Asks for a render and runs until the pass (and any pass it queued) has ended.
    void render()
    {
        model->requestRender(false);
        settle();
    }
    // With calls held, a pass waiting for a bake or blend does not end, so those calls must be
    // answered first. Runs that go on beside the pass, such as the full-size denoise, may stay
    // held.
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model->renderInFlight() && !model->isRendering(); }));
    }
    std::shared_ptr<test::FakeRetouching::HeldCall> held(Kind kind)
    {
        return bench.retouching->waitForCall(bench.scheduler, kind);
    }
    // Refers into the model's frame list, so callers read it on the spot and do not keep it across
    // an edit.
    const brisane::ConversionPreviewState& previewState() const { return model->jobs().back().previewState; }
};

TEST(RenderPassRetouchStages, AnAppendedSpotIsBakedAloneOnTheCachedHealedImage)
{
    RetouchBench retouch(true);
    const Spots two = {donor(0.2), donor(0.4)};
    retouch.setSpots(two);
    retouch.model->requestRender(false);
    auto first = retouch.held(Kind::bake);
    // Nothing is cached yet, so both spots go onto the decode in a single call.
    EXPECT_TRUE(first->call().source.isSameImage(retouch.decode));
    EXPECT_EQ(first->call().spots, two);
    const brisane::Image healed = grey(1100, 3000, 2000);
    first->succeed(healed);
    retouch.settle();
    ASSERT_TRUE(retouch.model->healedFullCache());
    // The list is stored with the image, because the next pass compares against it to find out
    // what is new.
    EXPECT_EQ(retouch.model->healedFullCache()->spots, two);
    EXPECT_TRUE(retouch.bench.engine->renderCalls().back().source.isSameImage(healed));
    EXPECT_TRUE(retouch.bench.engine->lastRenderedRecipe().spots.empty()) << "the engine never draws heal spots";

    const Spots three = {donor(0.2), donor(0.4), donor(0.6)};
    retouch.setSpots(three);
    retouch.model->requestRender(false);
    auto appended = retouch.held(Kind::bake);
    // Starting from the decode would need all three spots; starting from the healed image needs
    // the new one, since the first two are already in its pixels.
    EXPECT_TRUE(appended->call().source.isSameImage(healed));
    EXPECT_EQ(appended->call().spots, Spots{donor(0.6)});
    appended->succeed(grey(1200, 3000, 2000));
    retouch.settle();
    EXPECT_EQ(retouch.model->healedFullCache()->spots, three);

    const int bakes = retouch.bench.retouching->callCount(Kind::bake);
    retouch.render();
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::bake), bakes) << "the same spots bake nothing";
}

// A baked spot cannot be taken out of the pixels again. As soon as the cached list is not the
// beginning of the new one, the cached image is of no use and healing starts over from the decode.
TEST(RenderPassRetouchStages, AnEditOrARemovalBakesEverySpotOnTheSource)
{
    const Spots cached = {donor(0.2), donor(0.4)};
    // Keeps the list at two entries with only the second changed, so comparing lengths would not
    // be enough to notice the edit.
    brisane::HealSpot moved = donor(0.4);
    moved.x = 0.45;
    struct Row {
        const char* label;
        Spots spots;
    };
    const Row rows[] = {
        {"a spot edited", {donor(0.2), moved}},
        {"the last spot removed", {donor(0.2)}},
        {"the first spot removed", {donor(0.4)}},
    };
    for (const Row& row : rows) {
        RetouchBench retouch(false);
        retouch.setSpots(cached);
        retouch.render();
        retouch.setSpots(row.spots);
        retouch.render();
        const auto calls = retouch.bench.retouching->calls();
        // One bake for each of the two renders. A count of 1 would mean that the outdated image
        // had been reused.
        ASSERT_EQ(retouch.bench.retouching->callCount(Kind::bake), 2) << row.label;
        // Neither the denoise nor the sharpen model is loaded, so the bake of the second render is
        // the last call made.
        const auto& last = calls.back();
        EXPECT_EQ(last.kind, Kind::bake) << row.label;
        EXPECT_EQ(last.spots, row.spots) << row.label;
        EXPECT_TRUE(last.source.isSameImage(retouch.decode)) << row.label;
    }
}

// The spot list is edited while the bake is held. Its answer then belongs to a list the frame no
// longer has, so it must be neither stored nor shown, and this is no error of the frame.
TEST(RenderPassRetouchStages, ASpotEditDuringTheBakeDropsItsResultWithoutAFailure)
{
    RetouchBench retouch(true);
    retouch.setSpots({donor(0.2)});
    retouch.model->requestRender(false);
    auto bake = retouch.held(Kind::bake);
    retouch.setSpots({donor(0.3)});
    bake->succeed(grey(1100, 3000, 2000));
    ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] { return !retouch.model->isRendering(); }));
    EXPECT_FALSE(retouch.model->healedFullCache()) << "the stale bake is not stored";
    EXPECT_FALSE(retouch.previewState().failure());
    EXPECT_EQ(retouch.bench.engine->renderCount(), 0) << "the pass ended before its render";
}

TEST(RenderPassRetouchStages, ModelSpotsWaitForTheHealModelAndSoDoDenoiseSharpenAndTheGuide)
{
    // Keeps the heal model's loading open until set_value(). Declared first, so it is destroyed
    // last and the gate's future cannot lose its promise while the model exists.
    std::promise<void> release;
    test::ModelTestBench bench;
    bench.retouchModels->healRuntime = test::makeIdleTileRuntime("lama-test");
    bench.retouchModels->healGate = release.get_future().share();
    bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
    bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("nafnet-test");
    // Held by the test itself, so that it can be destroyed at a chosen moment, before the bench
    // whose environment it was built from.
    auto owned = std::make_unique<WorkspaceModel>(bench.environment());
    WorkspaceModel& model = *owned;
    // Waits for the other two models only. The heal model cannot finish before the gate opens, so
    // waiting for it here would not end.
    ASSERT_TRUE(bench.scheduler.runUntil(
        [&] { return model.denoiseModelLoadFinished() && model.sharpenModelLoadFinished(); }));
    test::stopIdlePrewarm(model, bench.scheduler);
    ASSERT_FALSE(model.healModelLoadFinished());
    bench.imageLoader->setImage("/scans/a.tif", grey(1000, 300, 200));
    brisane::NegativeConversionJob job("/scans/a.tif");
    const brisane::Uuid frame = job.id();
    // One spot of each engine. No bake at all is expected below, so the donor spot, which could do
    // without the model, waits together with the other one.
    job.recipe.spots = {donor(0.2), modelFilled(0.6)};
    job.recipe.denoiseAmount = 40;
    job.recipe.sharpenAmount = 30;
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(job); });
    model.setActiveJobID(frame);
    model.requestRender(false);
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.engine->renderCount() == 1 && !model.isRendering(); }));

    // Later stages would work on an image whose healing is incomplete, so the whole chain is left
    // out: neither denoise nor sharpen starts, although both models are loaded and both amounts
    // are above 0.
    EXPECT_EQ(bench.retouching->calls().size(), 0u) << "no bake, no blend, no model";
    EXPECT_FALSE(model.denoiseFullTask());
    EXPECT_FALSE(model.denoiseProxyTask());
    EXPECT_FALSE(model.sharpenFullTask());
    EXPECT_FALSE(model.rangeMaskFullGuideCache()) << "the guide waits for the next pass";
    EXPECT_TRUE(bench.engine->lastRenderedRecipe().spots.empty()) << "shown without its spots";

    // The way out needs this order: open the gate, let go of held calls, run until the load and
    // the pass it may bring have ended, and destroy the model while the bench still exists.
    release.set_value();
    bench.retouching->releaseAll();
    bench.scheduler.runUntil([&] { return model.healModelLoadFinished(); });
    bench.scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); });
    owned.reset();
}

TEST(RenderPassRetouchStages, WithoutAHealRuntimeModelSpotsAreBakedByTheCompositor)
{
    RetouchBench retouch(false);
    // Loading counts as finished although there is no runtime. That is the difference from the
    // test above: there is nothing left to wait for, so the model spot is baked.
    ASSERT_TRUE(retouch.model->healModelLoadFinished());
    retouch.setSpots({modelFilled(0.5)});
    retouch.render();
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::bake), 1);
    // The guide is written only once healing is complete, so its presence shows that the pass took
    // the bake as the final state.
    EXPECT_TRUE(retouch.model->rangeMaskFullGuideCache());
}

TEST(RenderPassRetouchStages, TheGuideIsRewrittenOnEveryPassWhoseHealingIsComplete)
{
    RetouchBench retouch(false);
    // A turn, a mirroring and a crop that must all be missing from the guide's key below: the
    // guide is made for the whole frame as decoded, whatever the recipe's geometry.
    retouch.edit([](brisane::NegativeConversionRecipe& recipe) {
        recipe.rotationDegrees = 90;
        recipe.mirrored = true;
        recipe.cropRect = brisane::CGRectCodable(brisane::Rect{0.1, 0.1, 0.5, 0.5});
    });
    retouch.render();
    ASSERT_TRUE(retouch.model->rangeMaskFullGuideCache());
    const WorkspaceModel::RangeMaskGuideCache first = *retouch.model->rangeMaskFullGuideCache();
    EXPECT_EQ(first.jobID, retouch.frame);
    EXPECT_EQ(first.key.rotationDegrees, 0);
    EXPECT_FALSE(first.key.mirrored);
    EXPECT_FALSE(first.key.cropRect);
    EXPECT_TRUE(first.source.isSameImage(retouch.decode));

    // Created after the first pass, so the one change it counts belongs to the second pass.
    test::PropertyChangeRecorder changes(*retouch.model);
    retouch.render();
    EXPECT_EQ(changes.count(WorkspaceProperty::rangeMaskFullGuideCache), 1) << "rewritten although nothing changed";
}

// An exception from a retouching call ends the pass, and its what() text becomes the message of
// the frame's failure, unchanged. Each row lets a different stage throw.
TEST(RenderPassRetouchStages, LibraryErrorsFailTheFrameWithTheirTexts)
{
    struct Row {
        const char* label;
        Kind failing;
        bool denoise;
    };
    const Row rows[] = {
        {"the bake", Kind::bake, false},
        {"the denoise blend", Kind::blended, true},
    };
    for (const Row& row : rows) {
        RetouchBench retouch(true, row.denoise);
        retouch.setSpots({donor(0.5)});
        // The blend is reached only if the earlier stages have nothing to do. The healed and the
        // denoised image are therefore cached for exactly the recipe's spot; a different list
        // would bring up a bake or a denoise update first.
        if (row.denoise) {
            retouch.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 30; });
            retouch.model->setDenoisedFullCache(
                WorkspaceModel::SpotsImageCache{retouch.frame, {donor(0.5)}, grey(900, 3000, 2000)});
            retouch.model->setHealedFullCache(
                WorkspaceModel::SpotsImageCache{retouch.frame, {donor(0.5)}, grey(1100, 3000, 2000)});
        }
        retouch.model->requestRender(false);
        retouch.held(row.failing)->fail(std::make_exception_ptr(std::runtime_error("The pass could not be made.")));
        ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] { return !retouch.model->isRendering(); })) << row.label;
        ASSERT_TRUE(retouch.previewState().failure()) << row.label;
        EXPECT_EQ(retouch.previewState().failure()->message, "The pass could not be made.") << row.label;
        // Checks that a failed blend leaves nothing in the cache that a later pass could take for
        // a result.
        EXPECT_FALSE(retouch.model->blendedFullCache()) << row.label;
    }
}

// --- Denoise ---

TEST(RenderPassRetouchStages, DenoiseShowsTheUndenoisedFrameThenTheProxyThenTheFullResult)
{
    // Everything is held, so the three pictures come one at a time: the decode, the blended proxy,
    // the blended full image.
    RetouchBench retouch(true, true);
    retouch.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 40; });
    retouch.model->requestRender(false);
    // Both tasks start; the first preview is undenoised.
    auto proxyPass = retouch.held(Kind::modelPass);
    ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] { return retouch.bench.engine->renderCount() == 1; }));
    EXPECT_TRUE(retouch.bench.engine->renderCalls().back().source.isSameImage(retouch.decode));
    ASSERT_TRUE(retouch.model->denoiseFullTask());
    ASSERT_TRUE(retouch.model->denoiseProxyTask());
    // The first model pass belongs to the proxy, so its source is the reduced image itself; the
    // longer side is checked because the frame could be upright as well.
    const brisane::Image proxy = proxyPass->call().source;
    EXPECT_LE(std::max(proxy.width(), proxy.height()), 2048);

    // The proxy's output arrives: its blend is shown while the full-size denoise runs.
    proxyPass->succeed(grey(700, proxy.width(), proxy.height()));
    auto proxyBlend = retouch.held(Kind::blended);
    EXPECT_TRUE(proxyBlend->call().source.isSameImage(proxy));
    const brisane::Image blendedProxy = grey(750, proxy.width(), proxy.height());
    proxyBlend->succeed(blendedProxy);
    ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] { return retouch.bench.engine->renderCount() == 2; }));
    retouch.settle();
    const auto proxyRender = retouch.bench.engine->renderCalls().back();
    EXPECT_TRUE(proxyRender.source.isSameImage(blendedProxy));
    // The engine is told how much smaller the picture is than the frame. A proxy 1500 pixels wide
    // would give 1500 / 3000 = 0.5.
    EXPECT_DOUBLE_EQ(proxyRender.detailScale, double(proxy.width()) / 3000.0);
    // The frame is marked as showing a provisional picture, and no meter is published from the
    // proxy's render.
    EXPECT_TRUE(retouch.model->denoisePreviewFrameJobIDs().contains(retouch.frame));
    EXPECT_FALSE(retouch.model->renderMeter());

    // The full-size output arrives: blended and shown at full detail.
    auto fullPass = retouch.held(Kind::modelPass);
    // The proxy's model pass has been answered, so the next one held is the full-size run, working
    // on the decode.
    EXPECT_TRUE(fullPass->call().source.isSameImage(retouch.decode));
    fullPass->succeed(grey(800, 3000, 2000));
    auto fullBlend = retouch.held(Kind::blended);
    const brisane::Image blendedFull = grey(850, 3000, 2000);
    fullBlend->succeed(blendedFull);
    retouch.settle();
    EXPECT_TRUE(retouch.bench.engine->renderCalls().back().source.isSameImage(blendedFull));
    // 3000 / 3000 = 1, as the blend has the size of the frame; the provisional mark goes with it.
    EXPECT_DOUBLE_EQ(retouch.bench.engine->renderCalls().back().detailScale, 1.0);
    EXPECT_FALSE(retouch.model->denoisePreviewFrameJobIDs().contains(retouch.frame));
    ASSERT_TRUE(retouch.model->blendedFullCache());
    EXPECT_EQ(retouch.model->blendedFullCache()->amount, 40);
}

// The model's raw output does not depend on the amount, which enters only in the blend. Going from
// 40 to 60 therefore costs one blend, and rendering at 60 again costs none.
TEST(RenderPassRetouchStages, AnAmountChangeBlendsAgainWithoutTheModelAndTheSameAmountDoesNoPixelWork)
{
    RetouchBench retouch(false, true);
    retouch.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 40; });
    // The raw output is put in the cache with an empty spot list, matching the recipe. The pass
    // finds it current and needs neither a model pass nor a full-size task.
    retouch.model->setDenoisedFullCache(WorkspaceModel::SpotsImageCache{retouch.frame, {}, grey(900, 3000, 2000)});
    retouch.render();
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::blended), 1);

    retouch.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 60; });
    retouch.render();
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::blended), 2);
    // The amount is stored with the blend, so the next pass can tell whether the cached blend
    // still fits.
    EXPECT_EQ(retouch.model->blendedFullCache()->amount, 60);

    retouch.render();
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::blended), 2) << "the cached blend is reused";
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::modelPass), 0);
    EXPECT_FALSE(retouch.model->denoiseFullTask());
}

// The raw outputs are dropped while their blend is held. The finished blend may still be shown by
// its own pass, but storing it would leave a result whose basis is gone, and later passes could
// reuse it.
TEST(RenderPassRetouchStages, ABlendIsStoredOnlyWhileItsRawOutputIsStillCached)
{
    struct Row {
        const char* label;
        bool full;
    };
    for (const Row& row : {Row{"full size", true}, Row{"proxy", false}}) {
        RetouchBench retouch(true, true);
        // Owns the waiting task of the proxy row. Declared after the bench, so it is destroyed
        // before the runtime it uses.
        TaskOwner owner(retouch.bench.runtime);
        retouch.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 40; });
        if (row.full) {
            retouch.model->setDenoisedFullCache(
                WorkspaceModel::SpotsImageCache{retouch.frame, {}, grey(900, 3000, 2000)});
        } else {
            // The proxy is shown only while a full-size denoise is under way. The row therefore
            // caches a small source and its raw output, and registers a task that merely waits,
            // with the same frame and spots.
            retouch.model->setProxySources({{retouch.frame, grey(1000, 300, 200)}});
            retouch.model->setDenoisedProxyCache(WorkspaceModel::SpotsImageCache{retouch.frame, {}, grey(900, 300, 200)});
            retouch.model->setDenoiseFullTask(
                WorkspaceModel::DenoiseTaskRecord{retouch.frame, {}, brisane::Uuid::random(), owner.start(waitingForGood())});
        }
        retouch.model->requestRender(false);
        auto blend = retouch.held(Kind::blended);
        // A new decode meanwhile drops the raw outputs.
        retouch.model->setDenoisedFullCache(std::nullopt);
        retouch.model->setDenoisedProxyCache(std::nullopt);
        // The answer takes the size of the call's source, 3000 by 2000 in one row and 300 by 200
        // in the other.
        blend->succeed(grey(950, blend->call().source.width(), blend->call().source.height()));
        ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] { return retouch.bench.engine->renderCount() == 1; }))
            << row.label;
        EXPECT_FALSE(retouch.model->blendedFullCache()) << row.label;
        EXPECT_FALSE(retouch.model->blendedProxyCache()) << row.label;
        // Cancelled before the record is dropped, since the waiting task would not end by itself;
        // the scheduler then runs so that it ends before its owner is destroyed.
        if (retouch.model->denoiseFullTask())
            retouch.model->denoiseFullTask()->task.cancel();
        retouch.model->setDenoiseFullTask(std::nullopt);
        retouch.bench.scheduler.runUntilIdle();
    }
}

// The new spot is healed but missing from the denoised image. Rather than show a picture without
// denoising, the pass ends and leaves rendering to the local update, which repairs the cached
// output.
TEST(RenderPassRetouchStages, AHealEditWithACachedDenoiseEndsThePassUntilTheLocalUpdateArrives)
{
    RetouchBench retouch(true, true);
    retouch.edit([](brisane::NegativeConversionRecipe& recipe) {
        recipe.denoiseAmount = 40;
        recipe.spots = {donor(0.2), donor(0.6)};
    });
    // Both spots are already healed here, so the pass makes no bake call and goes straight to the
    // denoise stage.
    retouch.model->setHealedFullCache(
        WorkspaceModel::SpotsImageCache{retouch.frame, {donor(0.2), donor(0.6)}, grey(1100, 3000, 2000)});
    // Lacks the spot at 0.6. The difference between this list and the recipe's is what the local
    // update has to make good.
    retouch.model->setDenoisedFullCache(
        WorkspaceModel::SpotsImageCache{retouch.frame, {donor(0.2)}, grey(900, 3000, 2000)});
    retouch.model->requestRender(false);
    auto update = retouch.held(Kind::localUpdate);
    // The pass ends while the update is still held, so it does not wait for it.
    ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] { return !retouch.model->isRendering(); }));
    EXPECT_EQ(retouch.bench.engine->renderCount(), 0) << "the canvas keeps its preview";
    EXPECT_FALSE(retouch.previewState().failure());

    // The test asks for no render after this. The blend that follows shows that storing the update
    // sets off the next pass by itself.
    update->succeed(grey(910, 3000, 2000));
    auto blend = retouch.held(Kind::blended);
    blend->succeed(grey(920, 3000, 2000));
    retouch.settle();
    EXPECT_EQ(retouch.bench.engine->renderCount(), 1) << "the stored update renders";
}

// --- Sharpen ---

TEST(RenderPassRetouchStages, SharpeningStartsOnlyOutsideTheDetailAndHealTools)
{
    struct Row {
        const char* label;
        std::optional<Tool> tool;
        bool starts;
    };
    const Row rows[] = {
        {"no tool", std::nullopt, true},
        {"crop", Tool::crop, true},
        {"detail", Tool::detail, false},
        {"heal brush", Tool::brush, false},
    };
    for (const Row& row : rows) {
        // Held calls keep a started run from finishing, so its record is still there when it is
        // checked.
        RetouchBench retouch(true, false, true);
        retouch.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.sharpenAmount = 30; });
        retouch.model->setActiveTool(row.tool);
        retouch.model->requestRender(false);
        ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] { return retouch.bench.engine->renderCount() >= 1; }))
            << row.label;
        EXPECT_EQ(retouch.model->sharpenFullTask().has_value(), row.starts) << row.label;
        // The front entry is the first render, which shows the decode in all rows: where a run
        // starts the render does not wait for it, and under the two refusing tools there is
        // nothing to wait for.
        EXPECT_TRUE(retouch.bench.engine->renderCalls().front().source.isSameImage(retouch.decode))
            << row.label << ": unsharpened meanwhile";
    }
}

TEST(RenderPassRetouchStages, ASharpenAmountChangeCompositesTheCachedOutputAgain)
{
    // All calls are answered at once, so one request leads through the whole run to the composited
    // render.
    RetouchBench retouch(false, false, true);
    retouch.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.sharpenAmount = 30; });
    retouch.model->requestRender(false);
    // The first pass starts the task; its output renders again, composited.
    ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] {
        // The composite exists only after the run has ended and a further pass has used its
        // output, so this waits for more than the first render.
        return retouch.model->sharpenBlendedFullCache() && !retouch.model->renderInFlight()
               && !retouch.model->isRendering();
    }));
    ASSERT_TRUE(retouch.model->sharpenedFullCache());
    // Counts are taken as a starting point, so the checks below measure what the change of amount
    // alone costs.
    const int composites = retouch.bench.retouching->callCount(Kind::sharpenedNegative);
    const int passes = retouch.bench.retouching->callCount(Kind::modelPass);
    const int mappings = retouch.bench.retouching->callCount(Kind::autoPositive);

    retouch.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.sharpenAmount = 50; });
    retouch.render();
    // One composite for the step from 30 to 50. The cached model output is kept, as the sharpen
    // amount is not part of its key.
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::sharpenedNegative), composites + 1);
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::modelPass), passes) << "no model run";
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::autoPositive), mappings) << "no mapping apart";
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::blended), 0) << "no blend apart";
    EXPECT_EQ(retouch.model->sharpenBlendedFullCache()->amount, 50);

    retouch.render();
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::sharpenedNegative), composites + 1) << "nothing to do";
}

// The sharpen run maps the stage image once, for its model; the composite is one call over the
// stage image and the cached output, with the pass's amount, luma mode and film type.
TEST(RenderPassRetouchStages, TheSharpenRunMapsOnceAndTheCompositeIsOneCallOverTheStageImage)
{
    RetouchBench retouch(false, false, true);
    retouch.edit([](brisane::NegativeConversionRecipe& recipe) {
        // Both values must turn up in the composite's call below: the amount as 30 and the luma
        // flag as the lumaOnly blend mode.
        recipe.sharpenAmount = 30;
        recipe.sharpenLumaOnly = true;
    });
    retouch.model->requestRender(false);
    ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] {
        return retouch.model->sharpenBlendedFullCache() && !retouch.model->renderInFlight()
               && !retouch.model->isRendering();
    }));
    // Collects all calls in the order they were made, so that an additional mapping or blend
    // anywhere in the run would break the comparison.
    std::vector<Kind> kinds;
    std::optional<test::FakeRetouching::Call> tail;
    for (const test::FakeRetouching::Call& call : retouch.bench.retouching->calls()) {
        kinds.push_back(call.kind);
        if (call.kind == Kind::sharpenedNegative)
            tail = call;
    }
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::autoPositive, Kind::modelPass, Kind::sharpenedNegative}));
    ASSERT_TRUE(tail);
    EXPECT_TRUE(tail->source.isSameImage(retouch.decode)) << "the stage image itself";
    // Taken from the key of the cached output, so the composite uses the film type the model's
    // input was mapped with.
    EXPECT_EQ(tail->filmType, retouch.model->sharpenedFullCache()->key.filmType);
    EXPECT_EQ(tail->amount, 30);
    EXPECT_EQ(tail->blendMode, brisane::DenoisePass::BlendMode::lumaOnly);
    EXPECT_TRUE(retouch.bench.engine->renderCalls().back().source.isSameImage(
        retouch.model->sharpenBlendedFullCache()->image))
        << "the composite renders";
}

// With both amounts set, sharpening has to wait for the full-size denoise, because its input is
// the full-size stage image. While only the proxy's denoise is under way, no sharpen task and no
// mapping may appear.
TEST(RenderPassRetouchStages, TheProxyPathIsNeverSharpened)
{
    RetouchBench retouch(false, true, true);
    // Set before the first render, so the denoise runs started by the pass stay unfinished until
    // the end of the test.
    retouch.bench.retouching->holdCalls = true;
    retouch.edit([](brisane::NegativeConversionRecipe& recipe) {
        recipe.denoiseAmount = 40;
        recipe.sharpenAmount = 30;
    });
    retouch.model->requestRender(false);
    retouch.held(Kind::modelPass);  // the proxy's denoise
    ASSERT_TRUE(retouch.bench.scheduler.runUntil([&] { return retouch.bench.engine->renderCount() == 1; }));
    EXPECT_FALSE(retouch.model->sharpenFullTask());
    EXPECT_EQ(retouch.bench.retouching->callCount(Kind::autoPositive), 0);
}

}  // namespace
}  // namespace quessel
