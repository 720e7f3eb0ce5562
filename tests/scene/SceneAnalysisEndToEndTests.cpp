// Scene analysis end to end: real photographs, reduced to their scene proxies, through the whole
// run with a scene model that labels by colour, and one run through a tiny real ONNX model.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "SceneTestSupport.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "app/scene/SceneAnalysisRun.h"
#include "app/scene/SceneClassMaskImage.h"
#include "app/scene/SceneProxy.h"
#include "app/scene/SkyMaskImage.h"
#include "support/TestPaths.h"

namespace quessel {
namespace {

using namespace RVSceneAnalysis;

// Labels a 32 × 32 grid over whatever image it is given by the colour at each cell's centre:
// bright, bluish or grey pixels in the upper half are sky, dark green ones trees, anything else
// road.
class ColourRuleModel : public SceneSegmentationModel {
public:
    // Draws the image at its own size without interpolation, so the colour rule reads real pixel
    // values and not blends of neighbours. The rule also serves the crops, where "upper half"
    // means the upper half of the crop, not of the photograph.
    std::optional<brisane::Tensor> semanticPredictions(const brisane::Image& image) const override
    {
        const cv::Mat rgb = brisane::drawImagePixels(
            image, {image.width(), image.height(), brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
            brisane::DrawingInterpolation::none);
        constexpr int side = 32;
        std::vector<float> ids(side * side);
        for (int gy = 0; gy < side; ++gy)
            for (int gx = 0; gx < side; ++gx) {
                // The cell's centre in integer arithmetic. With 480 rows, gy 0 reads row 480 / 64
                // = 7 and gy 31 reads row 63 * 480 / 64 = 472, so the index stays inside the
                // image.
                const auto& p = rgb.at<cv::Vec4b>((2 * gy + 1) * rgb.rows / (2 * side), (2 * gx + 1) * rgb.cols / (2 * side));
                const int r = p[0], g = p[1], b = p[2], sum = r + g + b;
                SceneClassID id = 149;  // road
                // The two colour tests exclude each other: one needs a sum above 165, the other
                // one below 150. For (200, 190, 180) blue is below red, but the spread of 20 is
                // under 24, so the pixel counts as grey and becomes sky in the upper half, road in
                // the lower.
                if (gy < side / 2 && sum > 165 && (b >= r || std::max({r, g, b}) - std::min({r, g, b}) < 24))
                    id = 187;
                else if (sum < 150 && g >= r && g >= b)
                    id = 184;
                ids[std::size_t(gy * side + gx)] = float(id);
            }
        return brisane::Tensor::fromFloats({side, side}, ids);
    }
};

// The photograph's scene proxy, at half its size to keep the test quick.
brisane::Image proxyOf(const char* fixture)
{
    const brisane::Image photo = brisane::decodeFullResolution(test::fixturePath(fixture));
    const SceneProxySize size = sceneAnalysisProxySize(photo);
    return brisane::drawImage(photo, {int(size.width / 2), int(size.height / 2), brisane::PixelDepth::uint8,
                                      brisane::ColorSpace::sRGB()},
                              brisane::DrawingInterpolation::medium);
}

Result analyse(const brisane::Image& proxy, SceneModelContext& context)
{
    // The key repeats the proxy's own size and the current analysis version, because the run
    // refuses a key that differs from the image before it loads a model.
    const RVSceneAnalysisKey key{brisane::Uuid{}, proxy.width(), proxy.height(), analysisVersion()};
    return runAnalysis(proxy, key, RunContext{context}, brisane::CancellationToken{});
}

double share(const brisane::Image& mask, int y0, int y1)
{
    std::int64_t set = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < mask.width(); ++x)
            set += mask.row(y)[x] >= 128;
    // y1 is exclusive and must be greater than y0: an empty band divides 0 by 0, and the NaN fails
    // both the greater-than and the less-than check.
    return double(set) / double(std::int64_t(y1 - y0) * mask.width());
}

TEST(SceneAnalysisEndToEnd, RealPhotographsThroughTheWholeRun)
{
    SceneModelContext context({test::fixturePath("onnx/scene")},
                              [](const std::filesystem::path&) { return std::make_shared<ColourRuleModel>(); });

    const brisane::Image landscape = proxyOf("segmentation/landscape_eos30d_768.jpg");
    const Result result = analyse(landscape, context);
    ASSERT_TRUE(result.modelStatus.isAvailable()) << result.modelStatus.message();
    EXPECT_EQ(result.width, landscape.width());
    const brisane::Image skyMask = makeSkyMaskImage(result, landscape);
    ASSERT_EQ(skyMask.width(), landscape.width());
    ASSERT_EQ(skyMask.height(), landscape.height());
    EXPECT_GT(share(skyMask, 0, skyMask.height() / 10), 0.6) << "most of the top tenth is sky";
    // A crop from low in the photograph can have sky in its own upper half, so this limit also
    // checks that such crop labels do not spread over the ground.
    EXPECT_LT(share(skyMask, skyMask.height() / 2, skyMask.height()), 0.1) << "little of the bottom half";
    const std::vector<std::string> trees = {"tree"};
    // Unlike the sky mask, this one is made without the photograph, and its size is compared with
    // the result's grid.
    const brisane::Image treeMask = makeSceneClassMaskImage(result, brisane::MaskKind::vegetation, trees);
    EXPECT_EQ(treeMask.width(), result.width);
    EXPECT_EQ(treeMask.height(), result.height);

    const brisane::Image person = proxyOf("segmentation/bw_person_positive_710.jpg");
    const Result personResult = analyse(person, context);
    ASSERT_TRUE(personResult.modelStatus.isAvailable());
    EXPECT_EQ(makeSkyMaskImage(personResult, person).width(), person.width());
}

TEST(SceneAnalysisEndToEnd, ATinyRealModelThroughTheWholeRun)
{
    SceneModelContext context({test::fixturePath("onnx/scene")});
    // Channels are in red, green, blue order: the whole image starts blue, then the lower 24 of
    // the 48 rows turn green.
    cv::Mat pixels(48, 64, CV_8UC3, cv::Scalar(40, 40, 230));
    pixels(cv::Rect(0, 24, 64, 24)).setTo(cv::Scalar(20, 200, 20));
    const brisane::Image image = test::imageOf(pixels);
    const Result result = analyse(image, context);
    ASSERT_TRUE(result.modelStatus.isAvailable()) << result.modelStatus.message();
    // The prediction keeps the model's own 12-wide grid, while the resolved map has one entry per
    // image pixel, so its last index is 64 * 48 - 1.
    EXPECT_EQ(result.fullPrediction->width, 12);
    EXPECT_EQ(result.resolvedClassIDs[0], 9);                   // blue
    EXPECT_EQ(result.resolvedClassIDs[64 * 48 - 1], 7);         // green
    for (const CropPrediction& crop : result.cropPredictions)
        EXPECT_EQ(crop.status, CropPrediction::Status::available);
}

}  // namespace
}  // namespace quessel
