// The segmentation service on a 6000 × 4000 frame:
//   instanceAnalysis/10at24MP   a people analysis of ten instances from a segmenter that costs
//                               nothing (its soft masks are made beforehand): the combined mask
//                               and each instance's mask converted, anchored and ordered
//   unionMask/10at24MP          the union of the ten instance masks
//   skyMask/24MP                the sky of a 24-megapixel 16-bit frame (drawn down to 384 × 256)
//   build/bench/SegmentationBench --benchmark_min_time=1
#include <cmath>

#include <benchmark/benchmark.h>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/FloatMaskBuffer.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "Brisane/segmentation/InstanceSegmentationBackend.h"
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

}  // namespace
