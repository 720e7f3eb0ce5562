// The retouching models found in a model folder and the preview's denoise run through the real
// retouching library, with the test suite's tiny models: a walk over the whole frame, then a
// local update after a spot was added, which gives what a walk over the new source gives.

#include <gtest/gtest.h>

#include <filesystem>

#include <opencv2/core.hpp>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/workspace/ModelTestBench.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

// Positions are fractions of the frame's width and height: donorAt(0.85, 0.2) on the 1200 × 900
// image below has its centre at x 0.85 · 1200 = 1020 and y 0.2 · 900 = 180, which is where the
// test paints its change.
brisane::HealSpot donorAt(double x, double y)
{
    brisane::HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = 0.02;
    spot.sourceDX = -0.1;
    spot.engine = brisane::HealSpot::donorLevelEngine;
    return spot;
}

// The seed is fixed, so each call for one size gives the same pixels and a failing comparison can
// be repeated. Noise has no flat areas, so a pixel taken from the wrong place almost surely shows
// up in the exact comparisons.
cv::Mat noise(int width, int height)
{
    cv::Mat pixels(height, width, CV_16UC3);
    cv::RNG generator(76);
    generator.fill(pixels, cv::RNG::UNIFORM, 0, 65535);
    return pixels;
}

// A model over fakes, except the retouching models (LaMa, SCUNet and NAFNet files in a folder of
// the test's) and the retouching library itself.
struct RealRetouchingModel {
    test::ModelTestBench bench;
    test::TemporaryDirectory models;
    std::unique_ptr<WorkspaceModel> model;

    // The three files are in place before the environment names their folder, and both replaced
    // entries are set before the model is constructed from the environment; the rest of it stays
    // the bench's.
    RealRetouchingModel()
    {
        std::filesystem::copy_file(test::fixturePath("onnx/inpaint512.onnx"), models / "LaMa.onnx");
        std::filesystem::copy_file(test::fixturePath("onnx/identity.onnx"), models / "SCUNet.onnx");
        std::filesystem::copy_file(test::fixturePath("onnx/identity.onnx"), models / "NAFNet.onnx");
        ModelEnvironment environment = bench.environment();
        environment.retouchModels = makeBundledRetouchModels({models.path()});
        environment.retouching = makeLibraryRetouching();
        model = std::make_unique<WorkspaceModel>(environment);
        // EXPECT rather than ASSERT, because a gtest ASSERT returns from the function and does not
        // compile in a constructor. A load that does not finish is recorded as a failure and the
        // test body still runs.
        EXPECT_TRUE(bench.scheduler.runUntil([&] {
            return model->healModelLoadFinished() && model->denoiseModelLoadFinished() && model->sharpenModelLoadFinished();
        }));
        test::stopIdlePrewarm(*model, bench.scheduler);
    }
    ~RealRetouchingModel() { model.reset(); }

    // Waits for the full-size task's record to be cleared, which happens on success and failure
    // alike and already holds when no task was started, so callers check the cache and the failure
    // keys themselves.
    bool settleFullDenoise()
    {
        return bench.scheduler.runUntil([&] { return !model->denoiseFullTask(); });
    }
};

TEST(PreviewDenoiseEndToEnd, TheModelsInTheFolderLoadAndAWalkAndALocalUpdateRunThroughTheLibrary)
{
    RealRetouchingModel real;
    WorkspaceModel& model = *real.model;
    EXPECT_TRUE(model.healBundled() && model.denoiseBundled() && model.sharpenBundled());
    ASSERT_TRUE(model.healAvailable() && model.denoiseAvailable() && model.sharpenAvailable());
    ASSERT_TRUE(model.healCompositor());
    EXPECT_TRUE(model.healCompositor()->modelVersion()) << "the compositor inpaints with LaMa";

    const std::vector<brisane::HealSpot> before = {donorAt(0.3, 0.7)};
    brisane::NegativeConversionJob job("/scans/a.tif");
    job.recipe.denoiseAmount = 50;
    job.recipe.spots = before;
    const brisane::Uuid frame = job.id();
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(job); });
    const cv::Mat pixels = noise(1200, 900);
    const brisane::Image source = brisane::makeImage(pixels, brisane::ColorSpace::sRGB());

    ASSERT_TRUE(model.startPreviewDenoise(frame, before, source, true));
    ASSERT_TRUE(real.settleFullDenoise());
    ASSERT_TRUE(model.denoisedFullCache());
    const brisane::Image walked = model.denoisedFullCache()->image;
    EXPECT_EQ(walked.width(), 1200);
    EXPECT_EQ(walked.height(), 900);
    EXPECT_FALSE(model.denoiseFullWalkFailure());

    // A spot added far from the first one: the healed source changes around it only.
    const std::vector<brisane::HealSpot> after = {donorAt(0.3, 0.7), donorAt(0.85, 0.2)};
    // The recipe is changed before the start, because a start whose spots differ from the recipe's
    // is refused. The first spot stays unchanged in front, so the two lists differ in the appended
    // spot alone.
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.back().recipe.spots = after; });
    cv::Mat changed = pixels.clone();
    // The change a heal would make is painted by hand: columns 1010 to 1029 and rows 170 to 189
    // surround the new spot's centre (1020, 180). It has to stay inside the spot's dirty
    // rectangle, as a change outside it would be left out of the local update and break the
    // equality below.
    changed(cv::Rect(1010, 170, 20, 20)).setTo(cv::Scalar(1000, 2000, 3000));
    const brisane::Image newSource = brisane::makeImage(changed, brisane::ColorSpace::sRGB());
    const auto candidate = model.cachedDenoiseForLocalUpdate(frame, after, newSource, true);
    ASSERT_TRUE(candidate) << "the cache of the first spots leads to a local update";
    EXPECT_EQ(candidate->dirtyRects.size(), 1u);

    // The same call as for the walk: the cache made for `before` now turns it into a local update.
    ASSERT_TRUE(model.startPreviewDenoise(frame, after, newSource, true));
    ASSERT_TRUE(real.settleFullDenoise());
    ASSERT_TRUE(model.denoisedFullCache());
    EXPECT_EQ(model.denoisedFullCache()->spots, after);
    EXPECT_FALSE(model.denoiseFullLocalFailure());
    const brisane::Image updated = model.denoisedFullCache()->image;
    EXPECT_FALSE(updated.isSameImage(walked));
    const brisane::Image walkOverNewSource = model.denoisePass()->denoisedImage(newSource);
    // NORM_INF is the largest difference of any single sample, so 0.0 demands equality in every
    // channel of every pixel; a seam at the edge of the updated rectangle would fail it.
    EXPECT_EQ(cv::norm(brisane::imagePixels(updated), brisane::imagePixels(walkOverNewSource), cv::NORM_INF), 0.0)
        << "a local update equals a walk over the new source";
}

TEST(PreviewDenoiseEndToEnd, WithoutModelFilesNothingLoadsAndNoTaskStarts)
{
    test::ModelTestBench bench;
    test::TemporaryDirectory empty;
    ModelEnvironment environment = bench.environment();
    environment.retouchModels = makeBundledRetouchModels({empty.path()});
    environment.retouching = makeLibraryRetouching();
    auto model = std::make_unique<WorkspaceModel>(environment);
    // The load-finished flags mean that the attempt is over, not that a model was found: with an
    // empty folder they still turn true, and the availability checks below tell the difference.
    ASSERT_TRUE(bench.scheduler.runUntil([&] {
        return model->healModelLoadFinished() && model->denoiseModelLoadFinished() && model->sharpenModelLoadFinished();
    }));
    test::stopIdlePrewarm(*model, bench.scheduler);
    EXPECT_FALSE(model->healBundled() || model->denoiseBundled() || model->sharpenBundled());
    EXPECT_FALSE(model->healAvailable() || model->denoiseAvailable() || model->sharpenAvailable());
    EXPECT_TRUE(model->notYetBuiltCalls().empty()) << "no cache dropped, no render";

    brisane::NegativeConversionJob job("/scans/a.tif");
    job.recipe.denoiseAmount = 50;
    job.recipe.sharpenAmount = 50;
    const brisane::Uuid frame = job.id();
    model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(job); });
    const brisane::Image source = brisane::makeImage(noise(64, 48), brisane::ColorSpace::sRGB());
    // The frame is queued and its amount is 50, so the absent model is what refuses both sizes.
    EXPECT_FALSE(model->startPreviewDenoise(frame, {}, source, true));
    EXPECT_FALSE(model->startPreviewDenoise(frame, {}, source, false));
    model->startSharpenFullTask(model->sharpenInputKey(frame, job.recipe, brisane::FilmType::colorNegative), source,
                                brisane::NegativeAutoAnalysis());
    EXPECT_FALSE(model->sharpenFullTask());
    model.reset();
}

TEST(PreviewDenoiseEndToEnd, WithoutModelFilesModelSpotsAreHealedByTheCompositorAndNothingElseRuns)
{
    test::ModelTestBench bench;
    test::TemporaryDirectory empty;
    ModelEnvironment environment = bench.environment();
    environment.retouchModels = makeBundledRetouchModels({empty.path()});
    environment.retouching = makeLibraryRetouching();
    auto model = std::make_unique<WorkspaceModel>(environment);
    ASSERT_TRUE(bench.scheduler.runUntil([&] {
        return model->healModelLoadFinished() && model->denoiseModelLoadFinished() && model->sharpenModelLoadFinished();
    }));
    test::stopIdlePrewarm(*model, bench.scheduler);

    const cv::Mat pixels = noise(320, 240);
    bench.imageLoader->setImage("/scans/a.tif", brisane::makeImage(pixels, brisane::ColorSpace::sRGB()));
    brisane::NegativeConversionJob job("/scans/a.tif");
    job.recipe.denoiseAmount = 50;
    job.recipe.sharpenAmount = 50;
    // A spot of a model engine with a stroke number: no inpainting model is loaded here, yet the
    // spot still has to be healed.
    brisane::HealSpot modelSpot = donorAt(0.5, 0.5);
    modelSpot.radius = 0.05;
    modelSpot.engine = "lama-heal-v1";
    modelSpot.stroke = 1;
    job.recipe.spots = {modelSpot};
    const brisane::Uuid frame = job.id();
    model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(job); });
    model->setActiveJobID(frame);
    model->requestRender(false);
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.engine->renderCount() == 1 && !model->isRendering(); }));

    EXPECT_FALSE(model->jobs().back().previewState.failure());
    const auto rendered = bench.engine->renderCalls().back();
    // The heal is already in the source image handed to the engine, so the recipe goes along
    // without spots and they are not applied twice.
    EXPECT_TRUE(rendered.recipe.spots.empty());
    // The green samples, whatever the channel order and alpha of the healed image.
    ASSERT_EQ(brisane::imagePixels(rendered.source).size(), pixels.size());
    cv::Mat healed, original;
    cv::extractChannel(brisane::imagePixels(rendered.source), healed, 1);
    cv::extractChannel(pixels, original, 1);
    // The spot's centre is (0.5 · 320, 0.5 · 240) = (160, 120), and this 20 × 20 square is centred
    // on it. One changed sample is enough to pass, since the exact fill is not the subject.
    EXPECT_GT(cv::norm(healed(cv::Rect(150, 110, 20, 20)), original(cv::Rect(150, 110, 20, 20)), cv::NORM_INF), 0.0)
        << "the spot is healed";
    // The corner ends at pixel 39, far from the spot at column 160; an exact match there shows
    // that neither the amounts of 50 nor the heal changed it.
    EXPECT_EQ(cv::norm(healed(cv::Rect(0, 0, 40, 40)), original(cv::Rect(0, 0, 40, 40)), cv::NORM_INF), 0.0)
        << "undenoised and unsharpened away from it";
    EXPECT_FALSE(model->denoiseFullTask() || model->sharpenFullTask());
    model.reset();
}

}  // namespace
}  // namespace quessel
