// The preview's retouching stages through the library's loader, engine and retouching library,
// with the test suite's tiny models in a model folder (identity models for denoise and sharpen,
// the inpainting one for healing), on a small 16-bit TIFF negative. A counting port in front of
// the library tells how much work each render did: the denoise model runs once and an amount
// change only blends again (the same amount blends nothing), an appended spot is baked alone
// on the cached healed image while an edit of a spot bakes them all, a spot added to a
// denoised frame is denoised by one local update of the cached output, and the automatic
// positive the sharpen run mapped serves the composite.

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/SharpenDomain.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/Gate.h"
#include "support/workspace/CountingRetouching.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using Spots = std::vector<brisane::HealSpot>;

brisane::HealSpot retouchDonorAt(double x, double y)
{
    brisane::HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = 0.04;
    spot.sourceDX = -0.1;
    spot.engine = brisane::HealSpot::donorLevelEngine;
    return spot;
}

// The model over the library's loader, engine and retouching, the tiny models in its folder, every
// other service a fake; one frame of a synthetic negative.
struct RealRetouchingFrame {
    test::ModelTestBench bench;
    test::TemporaryDirectory folder;
    std::shared_ptr<test::CountingRetouching> retouching = std::make_shared<test::CountingRetouching>();
    std::unique_ptr<WorkspaceModel> model;
    brisane::Uuid frame;

    // `steer` runs once the frame is selected and before the first settle: it may hold retouching
    // calls and run the scheduler to order the first render's tasks.
    explicit RealRetouchingFrame(const std::function<void(brisane::NegativeConversionRecipe&)>& recipe,
                                 const std::function<void(RealRetouchingFrame&)>& steer = {})
    {
        std::filesystem::create_directory(folder / "models");
        std::filesystem::copy_file(test::fixturePath("onnx/inpaint512.onnx"), folder / "models/LaMa.onnx");
        std::filesystem::copy_file(test::fixturePath("onnx/identity.onnx"), folder / "models/SCUNet.onnx");
        std::filesystem::copy_file(test::fixturePath("onnx/identity.onnx"), folder / "models/NAFNet.onnx");
        test::writeSyntheticNegative(folder / "frame.tif");
        ModelEnvironment environment = bench.environment();
        environment.imageLoader = makeLibraryImageLoader();
        environment.engine = makeLibraryEngine();
        environment.retouchModels = makeBundledRetouchModels({folder / "models"});
        environment.retouching = retouching;
        model = std::make_unique<WorkspaceModel>(environment);
        EXPECT_TRUE(bench.scheduler.runUntil([&] {
            return model->healModelLoadFinished() && model->denoiseModelLoadFinished() && model->sharpenModelLoadFinished();
        }));
        test::stopIdlePrewarm(*model, bench.scheduler);
        brisane::NegativeConversionJob job(folder / "frame.tif");
        recipe(job.recipe);
        frame = job.id();
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
        model->selectFrames({frame});
        if (steer)
            steer(*this);
        settle();
    }
    ~RealRetouchingFrame() { model.reset(); }

    void edit(const std::function<void(brisane::NegativeConversionRecipe&)>& change)
    {
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs.back().recipe); });
        model->requestRender(false);
        settle();
    }
    // Until the render and every retouching task it started have ended.
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            return !model->renderInFlight() && !model->isRendering() && !model->denoiseFullTask()
                && !model->denoiseProxyTask() && !model->sharpenFullTask();
        }));
    }
    const brisane::NegativeConversionJob& job() const { return model->jobs().back(); }
};

void denoisedAndSharpened(brisane::NegativeConversionRecipe& recipe)
{
    recipe.denoiseAmount = 40;
    recipe.sharpenAmount = 60;
}

// The shown composite is the library's own chain of three calls over the shown denoise blend: its
// automatic positive, the sharpen output blended in by `amount`, composited back.
void expectTheLibrarysComposite(const RealRetouchingFrame& real, double amount)
{
    ASSERT_TRUE(real.model->blendedFullCache());
    ASSERT_TRUE(real.model->sharpenedFullCache());
    ASSERT_TRUE(real.model->sharpenBlendedFullCache());
    const std::shared_ptr<RetouchingPort> library = makeLibraryRetouching();
    const brisane::Image stage = real.model->blendedFullCache()->image;
    const brisane::NegativeAutoAnalysis analysis = real.model->analyses().at(real.frame);
    const brisane::FilmType filmType = real.model->sharpenBlendedFullCache()->key.filmType;
    const brisane::Image positive = library->sharpenAutoPositive(stage, analysis, filmType, {});
    const brisane::Image blended = library->blended(positive, real.model->sharpenedFullCache()->image, amount,
                                                    brisane::DenoisePass::BlendMode::full, {});
    const brisane::Image expected = brisane::SharpenDomain::composited(stage, blended, positive, analysis, filmType);
    EXPECT_EQ(cv::norm(brisane::imagePixels(real.model->sharpenBlendedFullCache()->image),
                       brisane::imagePixels(expected), cv::NORM_INF),
              0);
}

TEST(PreviewRetouchEndToEnd, TheDenoiseModelRunsOnceAndAnAmountChangeOnlyBlendsAgain)
{
    RealRetouchingFrame real([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 40; });
    ASSERT_TRUE(real.model->denoiseAvailable());
    ASSERT_TRUE(real.model->blendedFullCache()) << "the full-size denoise was blended and shown";
    EXPECT_EQ(real.model->blendedFullCache()->amount, 40);
    EXPECT_FALSE(real.job().previewState.is<brisane::ConversionPreviewState::Failed>());
    const int passes = real.retouching->modelPasses();
    EXPECT_GE(passes, 1);
    const brisane::Image firstBlend = real.model->blendedFullCache()->image;

    real.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.denoiseAmount = 70; });
    EXPECT_EQ(real.retouching->modelPasses(), passes) << "the cached model output is blended again";
    ASSERT_TRUE(real.model->blendedFullCache());
    EXPECT_EQ(real.model->blendedFullCache()->amount, 70);
    EXPECT_FALSE(real.model->blendedFullCache()->image.isSameImage(firstBlend));

    const int blends = real.retouching->blends();
    real.edit([](brisane::NegativeConversionRecipe&) {});
    EXPECT_EQ(real.retouching->blends(), blends) << "the same amount does no pixel work";
    EXPECT_EQ(real.retouching->modelPasses(), passes);
}

// The denoised frame is mapped to its automatic positive once, for the sharpen run's model, and
// that positive is gone once the model's output exists: the composite and each sharpen amount
// change are one call each that maps the image inside, with the result of the three-call chain.
TEST(PreviewRetouchEndToEnd, TheSharpenRunMapsOnceAndEachCompositeIsOneCallWithoutAKeptPositive)
{
    RealRetouchingFrame real(denoisedAndSharpened);
    ASSERT_TRUE(real.model->sharpenBlendedFullCache()) << "the sharpened frame was shown";
    ASSERT_TRUE(real.model->blendedFullCache());
    EXPECT_EQ(real.retouching->autoPositives(), 1);
    EXPECT_EQ(real.retouching->sharpenedNegatives(), 1);
    const std::vector<brisane::ImageWitness> positives = real.retouching->mappedPositives();
    ASSERT_EQ(positives.size(), 1u);
    EXPECT_FALSE(positives[0].isAlive()) << "released once the sharpen output exists";
    expectTheLibrarysComposite(real, 60);

    const int blends = real.retouching->blends();
    real.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.sharpenAmount = 30; });
    ASSERT_TRUE(real.model->sharpenBlendedFullCache());
    EXPECT_EQ(real.model->sharpenBlendedFullCache()->amount, 30);
    EXPECT_EQ(real.retouching->autoPositives(), 1) << "an amount change maps nothing apart";
    EXPECT_EQ(real.retouching->blends(), blends) << "nor blends apart";
    EXPECT_EQ(real.retouching->sharpenedNegatives(), 2);
    expectTheLibrarysComposite(real, 30);
}

// The full-size denoise ends while the pass after the proxy's walk blends the denoised proxy: that
// pass blends the full-size output instead of walking the image again, so the blend the sharpen run
// starts from stays the one the frame shows, mapped once.
TEST(PreviewRetouchEndToEnd, AFullSizeDenoiseEndingDuringTheProxyBlendIsBlendedNotWalkedAgain)
{
    using Call = test::CountingRetouching::CallKind;
    auto proxyBlend = std::make_shared<test::Gate>();  // the first blend: the denoised proxy's
    auto fullWalk = std::make_shared<test::Gate>();    // the second model pass: the full-size walk
    RealRetouchingFrame real(denoisedAndSharpened, [&](RealRetouchingFrame& frame) {
        frame.retouching->holdCall(Call::blend, 1, proxyBlend);
        frame.retouching->holdCall(Call::modelPass, 2, fullWalk);
        test::runUntilHeld(frame.bench, *proxyBlend);
        fullWalk->open();
        ASSERT_TRUE(frame.bench.scheduler.runUntil([&] { return frame.model->denoisedFullCache().has_value(); }));
        proxyBlend->open();
    });
    EXPECT_EQ(real.retouching->modelPasses(), 3) << "one walk of each size and one sharpen run";
    EXPECT_EQ(real.retouching->autoPositives(), 1);
    ASSERT_TRUE(real.model->sharpenBlendedFullCache()) << "the sharpened frame was shown";
    EXPECT_EQ(real.model->sharpenBlendedFullCache()->amount, 60);
    expectTheLibrarysComposite(real, 60);
}

TEST(PreviewRetouchEndToEnd, AnAppendedSpotIsBakedAloneAndAnEditedOneBakesThemAll)
{
    const brisane::HealSpot first = retouchDonorAt(0.3, 0.55);
    RealRetouchingFrame real([&](brisane::NegativeConversionRecipe& recipe) { recipe.spots = {first}; });
    ASSERT_EQ(real.retouching->bakes(), std::vector<Spots>{{first}});
    ASSERT_TRUE(real.model->healedFullCache());

    const brisane::HealSpot second = retouchDonorAt(0.75, 0.55);
    real.edit([&](brisane::NegativeConversionRecipe& recipe) { recipe.spots.push_back(second); });
    ASSERT_EQ(real.retouching->bakes().size(), 2u);
    EXPECT_EQ(real.retouching->bakes().back(), Spots{second}) << "only the appended spot is baked";
    ASSERT_TRUE(real.model->healedFullCache());
    EXPECT_EQ(real.model->healedFullCache()->spots, (Spots{first, second}));

    real.edit([](brisane::NegativeConversionRecipe& recipe) { recipe.spots.front().radius = 0.06; });
    ASSERT_EQ(real.retouching->bakes().size(), 3u);
    EXPECT_EQ(real.retouching->bakes().back().size(), 2u) << "an edited spot bakes every spot again";
    EXPECT_FALSE(real.job().previewState.is<brisane::ConversionPreviewState::Failed>());
}

TEST(PreviewRetouchEndToEnd, ASpotAddedToADenoisedFrameIsDenoisedByALocalUpdateOfTheCachedOutput)
{
    const brisane::HealSpot first = retouchDonorAt(0.3, 0.55);
    RealRetouchingFrame real([&](brisane::NegativeConversionRecipe& recipe) {
        recipe.spots = {first};
        recipe.denoiseAmount = 50;
    });
    ASSERT_TRUE(real.model->denoisedFullCache());
    const brisane::Image walked = real.model->denoisedFullCache()->image;
    const int passes = real.retouching->modelPasses();

    const brisane::HealSpot second = retouchDonorAt(0.75, 0.55);
    real.edit([&](brisane::NegativeConversionRecipe& recipe) { recipe.spots.push_back(second); });
    ASSERT_TRUE(real.model->denoisedFullCache());
    EXPECT_EQ(real.model->denoisedFullCache()->spots, (Spots{first, second}));
    EXPECT_FALSE(real.model->denoisedFullCache()->image.isSameImage(walked));
    EXPECT_EQ(real.retouching->modelPasses(), passes + 1) << "one local update, no second walk";
    ASSERT_TRUE(real.model->blendedFullCache());
    EXPECT_EQ(real.model->blendedFullCache()->spots, (Spots{first, second})) << "the frame shows the new spot denoised";
    EXPECT_FALSE(real.job().previewState.is<brisane::ConversionPreviewState::Failed>());
}

}  // namespace
}  // namespace quessel
