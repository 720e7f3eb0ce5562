// Through the real engine and files: a recipe made on an analysed negative comes back from
// the workspace file equal, and renders to the very same pixels.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/ImageMat.h"
#include "support/TestPaths.h"
#include "workspace/persistence/WorkspaceStateTestSupport.h"

namespace quessel {
namespace {

using Store = WorkspaceStateStore;

// A colour negative on an orange base: a wedge of six scene luminances from left to right,
// each channel's transmittance T = base · (L / 0.03)^(−γ), as a 16-bit sRGB scan.
brisane::Image syntheticNegative()
{
    constexpr int width = 120;
    constexpr int height = 80;
    const double base[3] = {0.82, 0.48, 0.24};
    const double gamma[3] = {0.58, 0.64, 0.72};
    const double wedge[6] = {0.04, 0.08, 0.15, 0.28, 0.45, 0.7};
    cv::Mat pixels(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double scene = y < 10 ? 0.85 : wedge[x / 20];
                const double t = base[c] * std::pow(scene / 0.03, -gamma[c]);
                pixels.at<cv::Vec3w>(y, x)[c] = std::uint16_t(std::lround(brisane::colorspace::srgbEncode(t) * 65535.0));
            }
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
}

TEST(WorkspaceStateEndToEnd, ASavedRecipeRendersBitIdenticalAfterLoading)
{
    brisane::CoreImageConversionEngine engine{true};
    const brisane::Image negative = syntheticNegative();
    const brisane::NegativeAutoAnalysis analysis = engine.analyze(negative);

    Store::PersistedJob job = test::jobAt("/scans/wedge.tif");
    brisane::NegativeConversionRecipe& recipe = job.recipe;
    recipe.qsAnalysisVersion = brisane::CoreImageConversionEngine::qsAnalysisVersion;
    recipe.qsFilmTypeDetection = analysis.filmTypeDetection;
    recipe.exposure = 0.1 + 0.2;  // not a short decimal: must come back as the same double
    recipe.contrast = 17.3;
    recipe.temperature = -12.5;
    recipe.rotationDegrees = 90;
    recipe.straightenDegrees = 1.0 / 3.0;
    recipe.cropRect = brisane::CGRectCodable(0.05, 0.1, 0.8, 2.0 / 3.0);

    test::TemporaryDirectory folder;
    Store store(folder.path());
    ASSERT_TRUE(store.save(test::stateOf({job}, job.sourcePath), {}));
    const Store::LoadOutcome outcome = Store(folder.path()).load();
    ASSERT_TRUE(test::loadedOf(outcome));
    ASSERT_EQ(test::loadedOf(outcome)->state.jobs.size(), 1u);
    const brisane::NegativeConversionRecipe& loaded = test::loadedOf(outcome)->state.jobs[0].recipe;
    EXPECT_EQ(loaded, recipe);

    const cv::Mat before = brisane::imagePixels(engine.renderExport(negative, recipe, analysis, std::nullopt));
    const cv::Mat after = brisane::imagePixels(engine.renderExport(negative, loaded, analysis, std::nullopt));
    ASSERT_EQ(before.size(), after.size());
    ASSERT_EQ(before.type(), after.type());
    EXPECT_EQ(cv::norm(before, after, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace quessel
