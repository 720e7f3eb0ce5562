// The segmentation pass's own work over a 2048 × 1365 positive, the detectors and models faked at
// no cost: six people found, a fixed scene analysis on a 768 × 512 grid with sky across the top
// third and rock in the middle, no delineation (so the class grid and the sky's colour-guided
// upsampling make the scene bitmaps), and person regions handed back ready-made. The request:
// subject, sky, two land keys and three people works, two of them with regions (goal ≤ 50 ms for
// the whole pass on 8 cores). The stages are measured apart as well.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/workspace/segmentation/SegmentationPass.h"
#include "support/workspace/FakeSegmentation.h"
#include "workspace/segmentation/SegmentationPassFixtures.h"

namespace {

using namespace quessel;

brisane::Image grayMask(const cv::Mat& bytes)
{
    return brisane::SegmentationService::grayMaskImage(
        std::span<const std::uint8_t>(bytes.data, bytes.total()), bytes.cols, bytes.rows);
}
using brisane::MaskKind;
using brisane::PersonRegion;

constexpr int width = 2048;
constexpr int height = 1365;

brisane::Image photograph()
{
    cv::Mat pixels(height, width, CV_8UC4);
    cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(255));
    pixels.rowRange(0, height / 3).setTo(cv::Scalar(230, 180, 120, 255));
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB(), brisane::AlphaMode::premultiplied);
}

// Six people side by side, each a band of the frame.
SemanticInstanceAnalysis sixPeople()
{
    SemanticInstanceAnalysis analysis;
    cv::Mat all(height, width, CV_8UC1, cv::Scalar(0));
    for (int person = 0; person < 6; ++person) {
        cv::Mat one(height, width, CV_8UC1, cv::Scalar(0));
        const cv::Rect band(person * width / 6 + 20, height / 3, width / 6 - 40, height / 2);
        one(band).setTo(255);
        all(band).setTo(255);
        analysis.instances.push_back({person, grayMask(one),
                                      test::anchorAt(person / 6.0)});
    }
    analysis.allInstancesMask = grayMask(all);
    return analysis;
}

SharedSceneAnalysisResult scene()
{
    const std::int64_t gridWidth = 768, gridHeight = 512;
    std::vector<SceneClassID> classes(std::size_t(gridWidth * gridHeight), -1);
    for (std::int64_t y = 0; y < gridHeight; ++y)
        for (std::int64_t x = 0; x < gridWidth; ++x)
            classes[std::size_t(y * gridWidth + x)] = y < gridHeight / 3 ? 187 : (y < gridHeight * 2 / 3 ? 198 : 192);
    return test::sceneOf(gridWidth, gridHeight, std::move(classes));
}

struct Fixture {
    test::FakeSegmentation fake;
    SegmentationPassInputs inputs;

    Fixture()
    {
        fake.people = sixPeople();
        fake.foreground = fake.people;
        const PersonRegionServiceAnalysis regions = [&] {
            PersonRegionServiceAnalysis analysis;
            for (PersonRegion region : {PersonRegion::hair, PersonRegion::facialSkin, PersonRegion::clothes})
                analysis.masks[region] = fake.people->instances[std::size_t(region == PersonRegion::hair)].mask;
            return analysis;
        }();
        fake.regions = [regions](const brisane::Image&, int) { return regions; };
        inputs.positive = photograph();
        inputs.sceneProxy = inputs.positive;
        inputs.cachedSceneAnalysis = scene();
    }

    void requestAll()
    {
        inputs.keys = {{MaskKind::subject, {}}, {MaskKind::sky, {}}, {MaskKind::land, {"rock"}},
                       {MaskKind::land, {"mountain", "rock"}}};
        requestPeople();
    }
    void requestPeople()
    {
        inputs.semantic = {
            {test::componentNumber(1), test::peopleKey({0, 1})},
            {test::componentNumber(2), test::peopleKey({0, 1}, {PersonRegion::hair, PersonRegion::facialSkin})},
            {test::componentNumber(3), test::peopleKey({2}, {PersonRegion::clothes})},
        };
    }
};

void run(benchmark::State& state, Fixture& fixture)
{
    for (auto _ : state) {
        SegmentationResult result = computeSegmentationResult(fixture.fake, fixture.inputs);
        benchmark::DoNotOptimize(result);
    }
}

void BM_WholePass(benchmark::State& state)
{
    Fixture fixture;
    fixture.requestAll();
    run(state, fixture);
}

void BM_SubjectOnly(benchmark::State& state)
{
    Fixture fixture;
    fixture.inputs.keys = {{MaskKind::subject, {}}};
    run(state, fixture);
}

void BM_SkyOnly(benchmark::State& state)
{
    Fixture fixture;
    fixture.inputs.keys = {{MaskKind::sky, {}}};
    run(state, fixture);
}

void BM_TwoLandKeys(benchmark::State& state)
{
    Fixture fixture;
    fixture.inputs.keys = {{MaskKind::land, {"rock"}}, {MaskKind::land, {"mountain", "rock"}}};
    run(state, fixture);
}

void BM_ThreePeopleWorks(benchmark::State& state)
{
    Fixture fixture;
    fixture.requestPeople();
    run(state, fixture);
}

BENCHMARK(BM_WholePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubjectOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoLandKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreePeopleWorks)->Unit(benchmark::kMillisecond);

}  // namespace
