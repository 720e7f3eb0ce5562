// A retouched frame exported through the real loader, engine, writers and retouching library,
// with the test suite's tiny models (the inpainting one for heal, a small blur
// for denoise and sharpen, so that a stage left out shows in the pixels): the frame, not the
// active one, is written with each step timed once, its pixels are those of the preview of the
// same recipe, and the written recipe names the models that made it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Brisane/io/RecipeSidecar.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/DenoisePass.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/Tasks.h"
#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRequest.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/LibraryEngineModel.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/app/workspace/export/ExportTestSupport.h"
#include "tests/app/workspace/export/TaskOutcome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;

brisane::HealSpot spotAt(double x, double y, const char* engine, std::int64_t stroke)
{
    brisane::HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = 0.04;
    spot.sourceDX = 0.1;
    spot.engine = engine;
    spot.stroke = stroke;
    return spot;
}

// The picture as 8-bit BGR, whatever its depth and channels.
cv::Mat eightBitBGR(const cv::Mat& pixels, bool rgbOrder)
{
    cv::Mat eight;
    pixels.convertTo(eight, CV_8U, pixels.depth() == CV_16U ? 1.0 / 257 : 1.0);
    cv::Mat bgr;
    if (eight.channels() == 4)
        cv::cvtColor(eight, bgr, rgbOrder ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR);
    else if (rgbOrder)
        cv::cvtColor(eight, bgr, cv::COLOR_RGB2BGR);
    else
        bgr = eight;
    return bgr;
}

// The synthetic negative with grain: a blur changes every pixel of it.
void writeGrainyNegative(const fs::path& path)
{
    test::writeSyntheticNegative(path);
    cv::Mat pixels = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(pixels.depth(), CV_16U);
    cv::Mat grain(pixels.size(), CV_32FC(pixels.channels()));
    cv::RNG(78).fill(grain, cv::RNG::NORMAL, 0, 2500);
    cv::Mat grainy;
    pixels.convertTo(grainy, CV_32F);
    grainy += grain;
    grainy.convertTo(pixels, CV_16U);  // saturating
    ASSERT_TRUE(cv::imwrite(path.string(), pixels));
}

double meanDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2]) / 3;
}

class ExportRetouchingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(test::fixturePath("onnx/inpaint512.onnx"), models / "LaMa.onnx");
        fs::copy_file(test::fixturePath("onnx/blur3.onnx"), models / "SCUNet.onnx");
        fs::copy_file(test::fixturePath("onnx/blur3.onnx"), models / "NAFNet.onnx");
        writeGrainyNegative(scans / "a.tif");
        test::writeSyntheticNegative(scans / "b.tif");
        ApplicationLocations locations = ApplicationLocations::standard();
        locations.modelFolders = {models.path()};
        model_ = makeApplicationModel(runtime, SharedServices::open(locations), std::make_shared<test::FakeModelHost>());
        ASSERT_TRUE(scheduler.runUntil([&] {
            return model().healModelLoadFinished() && model().denoiseModelLoadFinished()
                && model().sharpenModelLoadFinished();
        }));
        ASSERT_TRUE(model().denoisePass() && model().sharpenPass() && model().healCompositor());
        // The idle warm-up of the scene models would hold every settle for half a minute of the
        // clock: over five hundred of the rounds the settle gives the renders' real work.
        test::stopIdlePrewarm(model(), scheduler);
        for (const char* name : {"a.tif", "b.tif"}) {
            brisane::NegativeConversionJob job(scans / name);
            frames.push_back(job.id());
            model().modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        }
    }
    void TearDown() override { test::endModelAsTheQuitDoes(scheduler, model_); }
    WorkspaceModel& model() { return *model_; }

    void retouch(double denoise, double sharpen)
    {
        model().modifyJobs([&](auto& jobs) {
            jobs[0].recipe.spots = {spotAt(0.3, 0.4, brisane::HealSpot::donorLevelEngine, 0),
                                    spotAt(0.7, 0.6, "lama-heal-v1", 1)};
            jobs[0].recipe.denoiseAmount = denoise;
            jobs[0].recipe.sharpenAmount = sharpen;
        });
    }
    // Runs until every task has ended (a waiting save aside), the clock moving on so that the
    // render's debounce and the retouching runs after it come to their end.
    bool settle() { return test::settleWithTheClockRunning(scheduler, model()); }
    // Frame a written as a 16-bit TIFF under `name`.
    fs::path exportA(const std::string& name)
    {
        ExportFrameRequest request;
        request.folder = out.path();
        request.format = CustomExportOptions::Format::tiff16;
        request.fileName = name;
        auto outcome = std::make_shared<test::TaskOutcome<ExportFrameOutcome>>();
        (void)model().tasks().start(
            test::detail::keepOutcome(model().exportFrame(*model().job(frames[0]), request), outcome));
        EXPECT_TRUE(scheduler.runUntil([&] { return outcome->ended; }));
        EXPECT_TRUE(outcome->value && outcome->value->writtenURL) << outcome->errorMessage();
        return outcome->value && outcome->value->writtenURL ? *outcome->value->writtenURL : fs::path();
    }

    test::TemporaryDirectory home;
    test::ThrowawayHome throwaway{home.path()};
    test::TemporaryDirectory models;
    test::TemporaryDirectory scans;
    test::TemporaryDirectory out;
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    std::unique_ptr<WorkspaceModel> model_;
    std::vector<brisane::Uuid> frames;
};

TEST_F(ExportRetouchingEndToEnd, AnotherFramesHealDenoiseAndSharpenAreWrittenAsThePreviewShowsThem)
{
    retouch(60, 80);
    // The preview of frame a, every retouching stage at full size.
    model().selectFrames({frames[0]});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(model().renderedPreviews().contains(frames[0]));
    ASSERT_TRUE(model().blendedFullCache() && model().sharpenBlendedFullCache()) << "the preview ran every stage";
    const brisane::Image preview = model().renderedPreviews().at(frames[0]);
    ASSERT_EQ(preview.width(), test::syntheticNegativeWidth);

    model().selectFrames({frames[1]});
    ASSERT_TRUE(settle());
    test::ExportLogCapture log;
    const fs::path written = exportA("a_retouched.tif");
    ASSERT_FALSE(written.empty());
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    for (const char* step : {" [decode ", ", heal ", ", denoise ", ", denoise-blend ", ", auto-positive ", ", sharpen ",
                             ", sharpen-composite ", ", render ", ", write "}) {
        const std::size_t first = lines[0].find(step);
        EXPECT_NE(first, std::string::npos) << step << " in " << lines[0];
        EXPECT_EQ(lines[0].find(step, first + 1), std::string::npos) << step << " once in " << lines[0];
    }

    const cv::Mat exported = eightBitBGR(cv::imread(written.string(), cv::IMREAD_UNCHANGED), false);
    const cv::Mat previewed = eightBitBGR(brisane::imagePixels(preview), true);
    ASSERT_EQ(exported.size(), previewed.size());
    const double fromPreview = meanDifference(exported, previewed);
    EXPECT_LT(fromPreview, 2.0) << "the preview's pixels, within the writers' rounding";

    // Without denoise and sharpening the same frame comes out visibly otherwise: the test tells
    // a stage left out.
    retouch(0, 0);
    const cv::Mat plain = eightBitBGR(cv::imread(exportA("a_plain.tif").string(), cv::IMREAD_UNCHANGED), false);
    EXPECT_GT(meanDifference(plain, previewed), 4 * std::max(fromPreview, 0.5))
        << meanDifference(plain, previewed) << " against " << fromPreview;

    std::ifstream sidecar(brisane::recipeSidecarPath(written));
    std::stringstream text;
    text << sidecar.rdbuf();
    for (const std::string& version : {model().denoisePass()->modelVersion(), model().sharpenPass()->modelVersion()}) {
        ASSERT_FALSE(version.empty());
        EXPECT_NE(text.str().find("\"" + version + "\""), std::string::npos) << version << " in " << text.str();
    }
}

}  // namespace
}  // namespace quessel
