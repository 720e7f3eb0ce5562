// The retouching's whole-image producers write their results into blocks that a freed bitmap of
// the same size may have left (allocateLargeMatToOverwrite): every sample must be written, so a
// result made over such a block, full of another image's values, equals one made over fresh
// memory.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/SharpenDomain.h"
#include "retouch/RetouchTestSupport.h"

using brisane::AlphaMode;
using brisane::ColorSpace;
using brisane::DenoisePass;
using brisane::FilmType;
using brisane::Image;
using brisane::SharpenDomain;
using quessel::test::FakeTileModel;
using quessel::test::largestDifference;
using quessel::test::randomPremultiplied;

namespace {

// Working bitmaps of 2.4 MB, on huge pages: their results take reused blocks.
constexpr int reuseWidth = 640;
constexpr int reuseHeight = 480;

Image reuseImageOf(const cv::Mat& pixels)
{
    return brisane::makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied);
}

brisane::NegativeAutoAnalysis reuseAnalysis()
{
    brisane::NegativeAutoAnalysis analysis;
    analysis.red = {0.01, 0.8, std::nullopt};
    analysis.green = {0.03, 0.6, std::nullopt};
    analysis.blue = {0.02, 0.9, 0.5};
    analysis.luminance = {0.05, 0.7, std::nullopt};
    return analysis;
}

// Blocks of the working bitmaps' size, each full of `value`, freed and kept for reuse.
void keepBlocksOf(int count, int value)
{
    std::vector<cv::Mat> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back(brisane::allocateLargeMat(reuseHeight, reuseWidth, CV_16UC4, brisane::hugePageSize));
        blocks.back().setTo(cv::Scalar::all(value));
    }
}

class RecyclingSmallBlocks {
public:
    RecyclingSmallBlocks() { brisane::setLargeMatRecycling({brisane::hugePageSize, std::size_t(64) << 20}); }
    ~RecyclingSmallBlocks() { brisane::setLargeMatRecycling({}); }
};

}  // namespace

TEST(ReusedMemory, EveryProducerWritesEverySampleOfAReusedBlock)
{
    // Sources that already are working bitmaps are read in place: only the results are new.
    const Image negative = reuseImageOf(randomPremultiplied(reuseWidth, reuseHeight, 1));
    const Image processed = reuseImageOf(randomPremultiplied(reuseWidth, reuseHeight, 2));
    const brisane::NegativeAutoAnalysis analysis = reuseAnalysis();
    auto model = std::make_shared<FakeTileModel>(96);
    model->onTile = [](int, std::vector<float>& output) {
        for (float& value : output)
            value = value * 0.75f + 0.05f;
    };
    const DenoisePass pass(model, 2);

    struct Row {
        const char* name;
        std::function<Image()> produce;
    };
    const Row rows[] = {
        {"a full blend", [&] { return DenoisePass::blended(negative, processed, 40, DenoisePass::BlendMode::full); }},
        {"a chroma-only blend",
         [&] { return DenoisePass::blended(negative, processed, 70, DenoisePass::BlendMode::chromaOnly); }},
        {"a luma-only blend",
         [&] { return DenoisePass::blended(negative, processed, 55, DenoisePass::BlendMode::lumaOnly); }},
        {"the automatic positive", [&] { return SharpenDomain::autoPositive(negative, analysis, FilmType::colorNegative); }},
        {"a composite",
         [&] {
             return SharpenDomain::composited(negative, processed, reuseImageOf(randomPremultiplied(reuseWidth, reuseHeight, 3)),
                                              analysis, FilmType::colorNegative);
         }},
        {"the sharpened negative",
         [&] {
             return SharpenDomain::sharpenedNegative(negative, processed, 60, DenoisePass::BlendMode::full, analysis,
                                                     FilmType::colorNegative);
         }},
        {"a model pass", [&] { return pass.denoisedImage(negative); }},
    };
    for (const Row& row : rows) {
        const Image fresh = row.produce();
        const cv::Mat expected = brisane::imagePixels(fresh).clone();
        for (const int garbage : {0xFFFF, 0x1234}) {
            RecyclingSmallBlocks recycling;
            keepBlocksOf(3, garbage);
            const std::size_t keptBefore = brisane::recycledLargeMatBytes();
            ASSERT_GT(keptBefore, 0u);
            const Image overReused = row.produce();
            EXPECT_LT(brisane::recycledLargeMatBytes(), keptBefore) << row.name << ": a kept block was taken";
            EXPECT_EQ(largestDifference(overReused, expected), 0) << row.name << " over blocks of " << garbage;
        }
    }
}
