// The segmentation service on a 6000 × 4000 frame:
//   instanceAnalysis/10at24MP   a people analysis of ten instances from a segmenter that costs
//                               nothing (its soft masks are made beforehand): the combined mask
//                               and each instance's mask converted, anchored and ordered
//   unionMask/10at24MP          the union of the ten instance masks
//   skyMask/24MP                the sky of a 24-megapixel 16-bit frame (drawn down to 384 × 256)
//   personRegions/24MP/rotation90   a person region analysis of a 24-megapixel 8-bit positive
//                               with a model that costs nothing: colour and person buffers,
//                               rotation both ways, the model input and four full-size region
//                               masks
//   replay/10anchors            ten stored people matched against ten fresh ones
//   build/bench/SegmentationBench --benchmark_min_time=1
#include <cmath>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/FloatMaskBuffer.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "Brisane/segmentation/InstanceMatching.h"
#include "Brisane/segmentation/InstanceSegmentationBackend.h"
#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "Brisane/segmentation/SkyMask.h"

namespace {

using namespace brisane;
using namespace brisane::SegmentationService;

constexpr int frameWidth = 6000;
constexpr int frameHeight = 4000;
constexpr int instanceCount = 10;

// A soft ellipse: 1 inside, falling to 0 over 20 pixels at its rim.
FloatMaskBuffer softEllipse(double cx, double cy, double rx, double ry)
{
    FloatMaskBuffer buffer(frameWidth, frameHeight);
    const int y0 = std::max(0, int(cy - ry - 21)), y1 = std::min(frameHeight, int(cy + ry + 21));
    for (int y = y0; y < y1; ++y) {
        float* row = buffer.mutableRow(y);
        for (int x = 0; x < frameWidth; ++x) {
            const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
            const double rim = (d - 1) * std::min(rx, ry) / 20;
            row[x] = float(std::clamp(0.5 - rim, 0.0, 1.0));
        }
    }
    return buffer;
}

// Ten people in a row across the frame, and their combined mask, all made once.
class PaintedObservation final : public InstanceMaskObservation {
public:
    PaintedObservation()
    {
        for (int k = 0; k < instanceCount; ++k)
            masks_.push_back(softEllipse(300 + 540 * k, 2000 + 300 * std::sin(k), 330, 1500));
        combined_ = FloatMaskBuffer(frameWidth, frameHeight);
        for (int y = 0; y < frameHeight; ++y)
            for (const FloatMaskBuffer& mask : masks_)
                for (int x = 0; x < frameWidth; ++x)
                    combined_.mutableRow(y)[x] = std::max(combined_.row(y)[x], mask.row(y)[x]);
    }

    std::set<std::int64_t> allInstances() const override
    {
        std::set<std::int64_t> indices;
        for (int k = 0; k < instanceCount; ++k)
            indices.insert(k);
        return indices;
    }

    FloatMaskBuffer scaledMask(std::span<const std::int64_t> instances) const override
    {
        return instances.size() == 1 ? masks_[std::size_t(instances[0])] : combined_;
    }

private:
    std::vector<FloatMaskBuffer> masks_;
    FloatMaskBuffer combined_;
};

class PaintedBackend final : public InstanceSegmentationBackend {
public:
    bool isAvailable(InstanceSegmentationKind) const override { return true; }
    std::optional<Observations> segmentInstances(const Image&, InstanceSegmentationKind) const override
    {
        return Observations{observation_};
    }

private:
    std::shared_ptr<const PaintedObservation> observation_ = std::make_shared<PaintedObservation>();
};

const Image& frame()
{
    static const Image image = [] {
        cv::Mat pixels(frameHeight, frameWidth, CV_16UC3);
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x)
                pixels.at<cv::Vec3w>(y, x) = y < frameHeight / 2
                                                 ? cv::Vec3w(30000, 42000, 60000)
                                                 : cv::Vec3w(std::uint16_t(8000 + (x * 7 + y * 13) % 9000), 20000, 9000);
        return makeImage(pixels, ColorSpace::sRGB());
    }();
    return image;
}

const Segmenters& segmenters()
{
    static const Segmenters painted{std::make_shared<PaintedBackend>(), nullptr};
    return painted;
}

void instanceAnalysisBench(benchmark::State& state)
{
    const Segmenters& given = segmenters();
    const Image& image = frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(personInstanceAnalysis(image, given));
}
BENCHMARK(instanceAnalysisBench)->Name("instanceAnalysis/10at24MP")->Unit(benchmark::kMillisecond)->UseRealTime();

void unionBench(benchmark::State& state)
{
    const SemanticInstanceAnalysis analysis = personInstanceAnalysis(frame(), segmenters());
    std::vector<Image> masks;
    for (const SemanticMaskInstance& instance : analysis.instances)
        masks.push_back(instance.mask);
    for (auto _ : state)
        benchmark::DoNotOptimize(unionMask(masks));
}
BENCHMARK(unionBench)->Name("unionMask/10at24MP")->Unit(benchmark::kMillisecond)->UseRealTime();

void skyBench(benchmark::State& state)
{
    const Image& image = frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(skyMask(image));
}
BENCHMARK(skyBench)->Name("skyMask/24MP")->Unit(benchmark::kMillisecond)->UseRealTime();

// Four classes in the four quadrants of the model grid, made once and handed back every time.
class QuadrantRegionModel final : public PersonRegionModel {
public:
    QuadrantRegionModel()
    {
        std::vector<float> scores(std::size_t(256) * 256 * 6, -1000.0f);
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
                scores[(std::size_t(i) * 256 + std::size_t(j)) * 6 + std::size_t(1 + (i / 128) * 2 + j / 128)] = 0;
        scores_ = Tensor::fromFloats({1, 256, 256, 6}, std::move(scores));
    }
    std::optional<Tensor> predict(const Tensor&) const override { return scores_; }

private:
    Tensor scores_;
};

void personRegionsBench(benchmark::State& state)
{
    cv::Mat positive(frameHeight, frameWidth, CV_8UC3, cv::Scalar(180, 120, 90));
    cv::Mat person(frameHeight, frameWidth, CV_8UC1, cv::Scalar(0));
    cv::ellipse(person, {3000, 2000}, {1200, 1900}, 0, 0, 360, cv::Scalar(255), cv::FILLED);
    const Image positiveImage = makeImage(positive, ColorSpace::sRGB());
    const Image personImage = makeImage(person, ColorSpace::named(NamedColorSpace::linearGray));
    const PersonRegionSegmentationService service(std::make_shared<QuadrantRegionModel>());
    for (auto _ : state) {
        const auto analysis = service.analyzeSynchronously(positiveImage, personImage, 90);
        if (analysis.masks.size() != 4)
            state.SkipWithError("not every region was accepted");
    }
}
BENCHMARK(personRegionsBench)->Name("personRegions/24MP/rotation90")->Unit(benchmark::kMillisecond)->UseRealTime();

void replayBench(benchmark::State& state)
{
    std::vector<SemanticInstanceAnchor> stored, fresh;
    for (int k = 0; k < 10; ++k) {
        SemanticInstanceAnchor anchor;
        anchor.bounds = {0.09 * k, 0.2, 0.08, 0.6};
        anchor.centroid = {0.09 * k + 0.04, 0.5};
        anchor.areaFraction = 0.04;
        stored.push_back(anchor);
        anchor.bounds.x += 0.002;
        anchor.centroid.x += 0.002;
        fresh.insert(fresh.begin(), anchor);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(matchedInstanceOffsets(stored, fresh));
}
BENCHMARK(replayBench)->Name("replay/10anchors")->Unit(benchmark::kMicrosecond);

}  // namespace
