// Scene analysis: the proxy features of a camera-sized frame.
//
//   build/bench/SceneBench --benchmark_filter=ImageFeatures
//
// Goals on 8 cores: imageFeatures of a 6000 × 4000 image (drawn down to the 768 × 512 proxy with
// the drawing helper's medium quality, the features in one row-parallel pass) within 100 ms;
// resolveVotes on a 768 × 512 grid with nine crops within 60 ms; the protection, screening and
// override components of family refinement on a 768 × 512 proxy within 80 ms together; the whole
// refinement (raw crop evidence present) within 150 ms; the water surface of a lake on a
// 768 × 512 proxy within 100 ms on one core (the stage is sequential); the colour-guided
// upsampling of a 768 × 512 sky label map to a 4000 × 3000 image within 0.3 s; the sky ownership
// refinement of a 768 × 512 proxy within 60 ms; the whole run on a 768 × 512 proxy within 0.5 s
// for everything but the model; the seed components, distance fields and prompts of a 768 × 512
// grid split into 200 components within 20 ms on one core; one SAM composition of a 768 × 512
// proxy with a zero-cost decoder and as many accepted components as the 0.5 % floor lets a grid
// hold (187) within 0.5 s (a cold ground family, with its references and arbitration, beside it).

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <cmath>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "app/scene/ClassFamilyTable.h"
#include "app/scene/CropLayout.h"
#include "app/scene/CropOverrideScreening.h"
#include "app/scene/CropVoteResolution.h"
#include "app/scene/ImageFeatures.h"
#include "app/scene/OverrideComponents.h"
#include "app/scene/ProtectedBuiltStructure.h"
#include "app/scene/SceneFamilyRefinement.h"
#include "app/scene/WaterSurface.h"
#include "app/scene/ColorGuidedUpsampling.h"
#include "app/scene/SkyOwnership.h"
#include "app/scene/SceneAnalysisRun.h"
#include "app/scene/SAMFamilyComposition.h"
#include "app/scene/SAMImageEmbedding.h"
#include "app/scene/SAMMaskDecoding.h"
#include "app/scene/SAMMaskMorphology.h"
#include "app/scene/SAMModelSet.h"
#include "app/scene/SAMPrompts.h"
#include "app/scene/SAMSkyReclaim.h"
#include "app/scene/SAMSeedComponents.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "Brisane/platform/Tensor.h"
#include "bench/ProcessorTime.h"

namespace {

// Runs `work` as the benchmark's body and reports its processor time per iteration.
template <typename Work>
void measure(benchmark::State& state, Work work)
{
    const double before = 1e3 * processorSeconds();
    for (auto _ : state)
        work();
    state.counters["cpuMsAllThreads"] = (1e3 * processorSeconds() - before) / double(state.iterations());
}

// A 6000 × 4000 8-bit sRGB frame with smooth gradients and some noise, made once.
const brisane::Image& cameraFrame()
{
    static const brisane::Image frame = [] {
        cv::Mat pixels(4000, 6000, CV_8UC3);
        cv::RNG random(11);
        random.fill(pixels, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
        return brisane::makeImage(std::move(pixels), brisane::ColorSpace::sRGB());
    }();
    return frame;
}

void ImageFeatures(benchmark::State& state)
{
    const brisane::Image& frame = cameraFrame();
    measure(state, [&] { benchmark::DoNotOptimize(quessel::RVSceneAnalysis::imageFeatures(frame)); });
}
BENCHMARK(ImageFeatures)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame already at the proxy size: the drawing only copies, so this is the features' own work.
void ImageFeaturesOfAProxy(benchmark::State& state)
{
    static const brisane::Image proxy = brisane::drawImage(
        cameraFrame(), {768, 512, brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
        brisane::DrawingInterpolation::medium);
    measure(state, [&] { benchmark::DoNotOptimize(quessel::RVSceneAnalysis::imageFeatures(proxy)); });
}
BENCHMARK(ImageFeaturesOfAProxy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The drawing alone, for comparison: the features' own share is the difference.
void DrawProxyBitmap(benchmark::State& state)
{
    const brisane::Image& frame = cameraFrame();
    measure(state, [&] {
        benchmark::DoNotOptimize(brisane::drawImagePixels(
            frame, {768, 512, brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
            brisane::DrawingInterpolation::medium));
    });
}
BENCHMARK(DrawProxyBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// A model-sized prediction: blocks of a few scene classes (sky above, buildings, trees and water
// below, objects scattered), so that regions of every kind form.
quessel::RVSceneAnalysis::ClassGrid predictionGrid(std::int64_t width, std::int64_t height, unsigned seed)
{
    static const quessel::SceneClassID classes[] = {187, 197, 184, 155, 148, 192, 1, 5, 44, 0};
    cv::RNG random(seed);
    quessel::RVSceneAnalysis::ClassGrid grid{std::vector<quessel::SceneClassID>(std::size_t(width * height)), width, height};
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const int band = int(4 * y / height);  // sky, buildings, trees, water
            const int block = int((x / 9 + y / 7) % 5);
            grid.classIDs[std::size_t(y * width + x)] =
                block == 0 ? classes[6 + random.uniform(0, 4)] : classes[std::min(band + int(random.uniform(0, 2)), 5)];
        }
    return grid;
}

// Nine crops of the layout of a 768 × 512 source, each with a prediction of its own.
std::vector<quessel::RVSceneAnalysis::CropPrediction> predictedCrops(std::int64_t width, std::int64_t height)
{
    std::vector<quessel::RVSceneAnalysis::CropPrediction> crops;
    unsigned seed = 2;
    for (const auto& placement : quessel::RVSceneAnalysis::cropLayout(width, height))
        crops.push_back({placement.row, placement.column, placement.rect, predictionGrid(112, 112, seed++),
                         quessel::RVSceneAnalysis::CropPrediction::Status::available});
    return crops;
}

void ResolveVotes(benchmark::State& state)
{
    constexpr std::int64_t width = 768, height = 512;
    const auto full = predictionGrid(112, 112, 1);
    const auto crops = predictedCrops(width, height);
    const auto table = quessel::RVSceneFamilyRefinement::classFamilyTable();
    measure(state, [&] {
        benchmark::DoNotOptimize(quessel::RVSceneAnalysis::resolveVotes(full, crops, width, height, width, height, table));
    });
}
BENCHMARK(ResolveVotes)->Unit(benchmark::kMillisecond)->UseRealTime();

// A proxy that looks like its class map: a muted colour a class (one grey for buildings, mountain
// and sea, so that built structure can be found) with some noise.
brisane::Image sceneProxy(const std::vector<quessel::SceneClassID>& classIDs, int width, int height)
{
    cv::Mat pixels(height, width, CV_8UC3);
    cv::RNG random(5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const quessel::SceneClassID id = classIDs[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            const bool stone = id == 197 || id == 192 || id == 155;
            const int base = stone ? 150 : 60 + (id < 0 ? 0 : id % 7) * 20;
            const int green = id == 184 ? 40 : 0, blue = id == 187 ? 60 : 0;
            auto* p = pixels.ptr<cv::Vec3b>(y) + x;
            const int noise = random.uniform(-6, 7);
            for (int c = 0; c < 3; ++c)
                (*p)[c] = cv::saturate_cast<std::uint8_t>(base + (c == 1 ? green : c == 2 ? blue : 0) + noise
                                                          + random.uniform(-2, 3));
        }
    return brisane::makeImage(std::move(pixels), brisane::ColorSpace::sRGB());
}

// The four override stages of family refinement on a 768 × 512 proxy: the protection of built
// structure, the screening of crop overrides, and the override components measured and judged,
// over the resolution of the vote above and the features of a proxy painted after it; the counters
// say how many pixels each stage had to deal with.
void RefinementOverrideStages(benchmark::State& state)
{
    namespace refinement = quessel::RVSceneFamilyRefinement;
    constexpr std::int64_t width = 768, height = 512;
    const auto table = refinement::classFamilyTable();
    const auto resolution = quessel::RVSceneAnalysis::resolveVotes(predictionGrid(112, 112, 1),
                                                                    predictedCrops(width, height), width, height,
                                                                    width, height, table);
    const auto features = quessel::RVSceneAnalysis::imageFeatures(sceneProxy(resolution.fullClassIDs, width, height));
    struct Counts {
        std::int64_t protectedPixels = 0, reverted = 0, candidates = 0, rejectedComponents = 0;
    } counts;
    const auto run = [&] {
        std::vector<bool> protectedPixels = refinement::protectBuiltStructure(
            features, resolution.fullClassIDs, resolution.resolvedClassIDs, resolution.resolvedClassIDs);
        std::vector<quessel::SceneClassID> current = resolution.resolvedClassIDs;
        for (std::size_t i = 0; i < current.size(); ++i)
            if (protectedPixels[i])
                current[i] = quessel::sceneClass::building;
        auto screened = refinement::screenCropOverrides(features, resolution, std::move(current), table);
        const std::int64_t rejected = refinement::judgeOverrideComponents(
            screened.classIDs, resolution.fullClassIDs, screened.candidate, screened.agreement, features,
            resolution.winningVotes, resolution.voteMargins, table);
        counts = {std::count(protectedPixels.begin(), protectedPixels.end(), true), screened.revertedPixels,
                  std::count(screened.candidate.begin(), screened.candidate.end(), true), rejected};
        benchmark::DoNotOptimize(screened.classIDs.data());
    };
    measure(state, run);
    state.counters["overrides"] = double(std::count(resolution.cropOverrode.begin(), resolution.cropOverrode.end(), true));
    state.counters["protected"] = double(counts.protectedPixels);
    state.counters["reverted"] = double(counts.reverted);
    state.counters["candidates"] = double(counts.candidates);
    state.counters["rejectedComponents"] = double(counts.rejectedComponents);
}
BENCHMARK(RefinementOverrideStages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The whole family refinement of the same scene, raw crop evidence present: input checks,
// protection, screening, components, the tree and mountain passes and forest restoration.
void Refine(benchmark::State& state)
{
    constexpr std::int64_t width = 768, height = 512;
    const auto table = quessel::RVSceneFamilyRefinement::classFamilyTable();
    const auto resolution = quessel::RVSceneAnalysis::resolveVotes(predictionGrid(112, 112, 1),
                                                                    predictedCrops(width, height), width, height,
                                                                    width, height, table);
    const auto features = quessel::RVSceneAnalysis::imageFeatures(sceneProxy(resolution.fullClassIDs, width, height));
    bool valid = false;
    measure(state, [&] {
        const auto out = quessel::RVSceneFamilyRefinement::refine(features, resolution);
        valid = out.diagnostics.inputWasValid;
        benchmark::DoNotOptimize(out.classIDs.data());
    });
    state.counters["inputWasValid"] = valid ? 1 : 0;
}
BENCHMARK(Refine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// A lake on a 768 × 512 proxy: sky, a band of wooded hills, the lake with rippled water, boats and a
// pier from shore to shore, and a rough shore below. The model called the left part of the lake
// sea (and the crops mostly agree) and missed the part beyond the pier (some of it as dirt), which
// the crops saw once (twice in a patch). The first round grows the near water and absorbs the boats and the pier, the second
// grows beyond the pier, the third finds nothing more.
struct LakeScene {
    static constexpr int width = 768, height = 512;
    static constexpr int lakeTop = 220, lakeBottom = 400, pierColumn = 470;
    brisane::Image image;
    quessel::RVSceneImageFeatures features;
    std::vector<quessel::SceneClassID> classIDs;
    std::vector<quessel::RVSceneRawCropEvidence> evidence;

    LakeScene() : classIDs(std::size_t(width * height)), evidence(std::size_t(width * height))
    {
        cv::Mat pixels(height, width, CV_8UC3);
        cv::RNG random(70);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto at = std::size_t(y * width + x);
                cv::Vec3i rgb;
                quessel::SceneClassID id = -1;
                quessel::RVSceneRawCropEvidence votes{3, 3, 0, 0, 0, 0, 0, 0};
                const bool boat = (x / 40) % 5 == 1 && y > 260 && y < 268 && (x % 40) < 14 && x < pierColumn;
                if (y < 150) {
                    rgb = {150 + y / 5, 180 + y / 6, 230};
                    id = 187;
                } else if (y < lakeTop) {
                    const int n = random.uniform(-25, 26);
                    rgb = {50 + n, 90 + n, 40 + n};
                    id = 184;
                } else if (y < lakeBottom) {
                    const int ripple = random.uniform(-3, 4);
                    rgb = {40 + ripple, 80 + ripple, 120 + ripple};
                    if (x >= pierColumn && x < pierColumn + 3) {
                        rgb = {90, 70, 50};
                        id = 8;
                    } else if (boat) {
                        rgb = {230, 230, 225};
                        id = 8;
                    } else if (x < pierColumn) {
                        id = 155;
                        votes.seaVotes = (x + y) % 5 == 0 ? 1 : 2;
                    } else {
                        id = (x > 600 && y > 300 && y < 330) ? 194 : -1;
                        votes.seaVotes = (x > 650 && y > 350) ? 2 : 1;
                    }
                } else {
                    const int n = random.uniform(-35, 36);
                    rgb = {120 + n, 100 + n, 70 + n};
                    id = (x / 64 + y / 32) % 7 == 0 ? -1 : 194;
                }
                auto& p = pixels.at<cv::Vec3b>(y, x);
                for (int c = 0; c < 3; ++c)
                    p[c] = cv::saturate_cast<std::uint8_t>(rgb[c]);
                classIDs[at] = id;
                evidence[at] = votes;
            }
        image = brisane::makeImage(std::move(pixels), brisane::ColorSpace::sRGB());
        features = quessel::RVSceneAnalysis::imageFeatures(image);
    }
};

void GrowWaterSurface(benchmark::State& state)
{
    static const LakeScene scene;
    const auto n = scene.classIDs.size();
    const std::vector<bool> overrode(n, false);
    const std::vector<std::uint8_t> votes(n, 0);
    quessel::RVWaterMask::Diagnostics diagnostics;
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    measure(state, [&] {
        const auto out = quessel::RVWaterMask::growSurface(scene.features, scene.classIDs, scene.classIDs, std::nullopt,
                                                           overrode, votes, votes, scene.evidence);
        diagnostics = out.diagnostics;
        benchmark::DoNotOptimize(out.surfaceSubtypes.data());
    });
    ::getrusage(RUSAGE_SELF, &after);
    state.counters["pageFaults"] = double(after.ru_minflt - before.ru_minflt) / double(state.iterations());
    state.counters["inputWasValid"] = diagnostics.inputWasValid ? 1 : 0;
    state.counters["surface"] = double(diagnostics.surfacePixels);
    state.counters["grown"] = double(diagnostics.grownSurfacePixels);
    state.counters["absorbed"] = double(diagnostics.absorbedObjectPixels);
    state.counters["rejected"] = double(diagnostics.rejectedComponentPixels);
}
BENCHMARK(GrowWaterSurface)->Name("growSurface")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The lake scene's sky (the rows above its hills) brought up to a 4000 × 3000 image of the same
// scene: smooth sky, textured hills with a ragged top line, the lake below.
void UpsampleSkyLabels(benchmark::State& state)
{
    constexpr int W = 4000, H = 3000, w = LakeScene::width, h = LakeScene::height;
    static const std::vector<std::uint8_t> rgba = [] {
        std::vector<std::uint8_t> bytes(std::size_t(W) * H * 4);
        cv::RNG random(71);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int skyline = 780 + int(40 * std::sin(x * 0.01)) + random.uniform(-6, 7);
                std::uint8_t* p = bytes.data() + (std::size_t(y) * W + x) * 4;
                const int n = random.uniform(-4, 5);
                if (y < skyline)
                    p[0] = std::uint8_t(150 + y / 40 + n), p[1] = std::uint8_t(180 + y / 50 + n), p[2] = 230;
                else
                    p[0] = std::uint8_t(50 + 5 * n), p[1] = std::uint8_t(90 + 5 * n), p[2] = std::uint8_t(40 + 5 * n);
                p[3] = 255;
            }
        return bytes;
    }();
    std::vector<std::uint8_t> labels(std::size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            labels[std::size_t(y) * w + x] = y * H / h < 780 + int(40 * std::sin(x * W / w * 0.01)) ? 1 : 0;
    measure(state, [&] {
        benchmark::DoNotOptimize(quessel::upsampleLabelMapColorGuided(labels, w, h, rgba, W, H).data());
    });
}
BENCHMARK(UpsampleSkyLabels)->Name("upsampleLabelMapColorGuided")->Unit(benchmark::kMillisecond)->UseRealTime();

// Sky ownership over the lake scene: its sky is the core, with crop sky votes over most of it.
void RefineSky(benchmark::State& state)
{
    static const LakeScene scene;
    const auto n = scene.classIDs.size();
    std::vector<quessel::RVSceneRawCropEvidence> evidence = scene.evidence;
    for (std::size_t i = 0; i < n; ++i)
        if (scene.classIDs[i] == 187)
            evidence[i].skyVotes = i % 7 == 0 ? 1 : 2;
    const std::vector<bool> overrode(n, false);
    const std::vector<quessel::SceneClassID> subtypes(n, -1);
    quessel::RVSkyMask::Diagnostics diagnostics;
    measure(state, [&] {
        const auto out = quessel::RVSkyMask::refine(scene.features, scene.classIDs, scene.classIDs, true, evidence,
                                                    overrode, subtypes);
        diagnostics = out.diagnostics;
        benchmark::DoNotOptimize(out.classIDs.data());
    });
    state.counters["core"] = double(diagnostics.semanticCorePixels);
    state.counters["expanded"] = double(diagnostics.expandedPixels);
}
BENCHMARK(RefineSky)->Name("RVSkyMask::refine")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// A model that costs nothing: every prediction is the same 64 × 64 map (sky over trees over water).
class InstantModel : public quessel::SceneSegmentationModel {
public:
    std::optional<brisane::Tensor> semanticPredictions(const brisane::Image&) const override
    {
        static const std::vector<float> ids = [] {
            std::vector<float> values(64 * 64);
            for (int i = 0; i < 64 * 64; ++i)
                values[std::size_t(i)] = i < 64 * 24 ? 187.0f : i < 64 * 40 ? 184.0f : 155.0f;
            return values;
        }();
        return brisane::Tensor::fromFloats({64, 64}, ids);
    }
};

// The whole run — features, ten predictions, vote resolution, every refinement stage and the
// assembly — on the 768 × 512 lake proxy, with a model that takes no time: what remains is the
// run's own.
void WholeRun(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "scenebench-models";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (std::string(quessel::RVSceneAnalysis::detrResourceName) + ".onnx")) << "instant";
    quessel::SceneModelContext models({folder}, [](const std::filesystem::path&) { return std::make_shared<InstantModel>(); });
    static const LakeScene scene;
    const brisane::Image& proxy = scene.image;
    const quessel::RVSceneAnalysisKey key{brisane::Uuid{}, 768, 512, quessel::RVSceneAnalysis::analysisVersion()};
    bool available = false;
    measure(state, [&] {
        const auto result = quessel::RVSceneAnalysis::runAnalysis(proxy, key, {models}, brisane::CancellationToken{});
        available = result.modelStatus.isAvailable();
        benchmark::DoNotOptimize(result.resolvedClassIDs.data());
    });
    state.counters["available"] = available ? 1 : 0;
}
BENCHMARK(WholeRun)->Name("runAnalysis/instantModel")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// A 768 × 512 seed grid of 200 blobs (20 × 10 cells of 38 × 51, each a disc with a ragged edge),
// split into components, every component's distance field and both prompt kinds.
void SeedsAndPrompts(benchmark::State& state)
{
    constexpr std::int64_t width = 768, height = 512;
    std::vector<std::uint8_t> seeds(std::size_t(width * height), 0);
    cv::RNG random(73);
    for (std::int64_t by = 0; by < 10; ++by)
        for (std::int64_t bx = 0; bx < 20; ++bx) {
            const double cx = bx * 38.4 + 19, cy = by * 51.2 + 25, r = 12 + random.uniform(0, 5);
            for (std::int64_t y = std::int64_t(cy - r - 2); y <= std::int64_t(cy + r + 2); ++y)
                for (std::int64_t x = std::int64_t(cx - r - 2); x <= std::int64_t(cx + r + 2); ++x)
                    if (std::hypot(double(x) - cx, double(y) - cy) < r + random.uniform(-1.0, 1.0))
                        seeds[std::size_t(y * width + x)] = 255;
        }
    std::size_t components = 0, points = 0;
    measure(state, [&] {
        namespace sam = quessel::RVSAMDelineation;
        const auto found = sam::seedComponents(seeds, width, height, 0.0);
        const auto field = sam::squaredDistanceField(seeds, width, height);
        points = 0;
        for (const sam::SeedComponent& c : found) {
            points += sam::promptFor(c, sam::PromptMode::pointsOnly, width, height).points.size();
            points += sam::promptFor(c, sam::PromptMode::boxAndMaxima, width, height).points.size();
        }
        components = found.size();
        benchmark::DoNotOptimize(field.data());
    });
    state.counters["components"] = double(components);
    state.counters["points"] = double(points);
}
BENCHMARK(SeedsAndPrompts)->Name("seedComponentsFieldsAndPrompts")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

namespace sam = quessel::RVSAMDelineation;

// One decoded candidate's 256 × 256 logits (a disc) brought to a 768 × 512 proxy.
void UpsampleMaskLogits(benchmark::State& state)
{
    std::vector<float> logits(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            logits[std::size_t(y * 256 + x)] = float(80 - std::hypot(x - 128, y - 128));
    measure(state, [&] { benchmark::DoNotOptimize(sam::upsampleMaskLogits(logits, 768, 512).data()); });
}
BENCHMARK(UpsampleMaskLogits)->Name("upsampleMaskLogits/768x512")->Unit(benchmark::kMillisecond)->UseRealTime();

// A 768 × 512 water mask with 2,000 small holes and one large one: the hole search and fill.
void AbsorbEnclosedHoles(benchmark::State& state)
{
    constexpr std::int64_t width = 768, height = 512;
    std::vector<std::uint8_t> water(std::size_t(width * height), 255);
    cv::RNG random(74);
    for (int i = 0; i < 2000; ++i) {
        const int x = random.uniform(2, int(width) - 6), y = random.uniform(2, int(height) - 6);
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                water[std::size_t((y + dy) * width + x + dx)] = 0;
    }
    for (std::int64_t y = 100; y < 300; ++y)
        for (std::int64_t x = 100; x < 400; ++x)
            water[std::size_t(y * width + x)] = 0;
    std::int64_t filled = 0;
    measure(state, [&] {
        auto mask = water;
        filled = sam::absorbEnclosedHoles(mask, width, height);
    });
    state.counters["filled"] = double(filled);
}
BENCHMARK(AbsorbEnclosedHoles)->Name("absorbEnclosedHoles/768x512")->Unit(benchmark::kMillisecond)->UseRealTime();

// A 768 × 512 proxy, sky in its upper half with 300 seed-only holes and a seed band below it.
void ReclaimSeedComponents(benchmark::State& state)
{
    constexpr std::int64_t width = 768, height = 512;
    std::vector<std::uint8_t> composed(std::size_t(width * height), 0), seed(composed.size(), 0);
    std::vector<std::uint8_t> rgba(4 * composed.size());
    cv::RNG random(75);
    for (std::int64_t p = 0; p < width * height; ++p) {
        const std::int64_t y = p / width;
        composed[std::size_t(p)] = y < 256 ? 255 : 0;
        seed[std::size_t(p)] = y < 290 ? 255 : 0;
        const int noise = random.uniform(-3, 4);
        rgba[std::size_t(4 * p)] = std::uint8_t(110 + noise);
        rgba[std::size_t(4 * p + 1)] = std::uint8_t(150 + noise);
        rgba[std::size_t(4 * p + 2)] = std::uint8_t(220 + noise);
        rgba[std::size_t(4 * p + 3)] = 255;
    }
    for (int i = 0; i < 300; ++i) {
        const int x = random.uniform(2, int(width) - 8), y = random.uniform(2, 240);
        for (int dy = 0; dy < 5; ++dy)
            for (int dx = 0; dx < 5; ++dx)
                composed[std::size_t((y + dy) * width + x + dx)] = 0;
    }
    std::int64_t reclaimed = 0;
    measure(state, [&] {
        reclaimed = sam::reclaimSeedComponents(composed, seed, rgba, {}, width, height).reclaimedComponents;
    });
    state.counters["reclaimedComponents"] = double(reclaimed);
}
BENCHMARK(ReclaimSeedComponents)->Name("reclaimSeedComponents/768x512")->Unit(benchmark::kMillisecond)->UseRealTime();

// The tiny SAM-shaped ONNX models of the tests, so the seam's own cost shows beside the model
// time. Run from the build folder (the models are found at ../tests/fixtures/onnx/sam).
struct TinySAM {
    sam::DelineationContext context{brisane::ModelFolders{std::filesystem::path("../tests/fixtures/onnx/sam")}};
    const sam::ModelLoadState& state = context.loadedModelSet();
};

void EncodeImage(benchmark::State& state)
{
    TinySAM tiny;
    if (tiny.state.stateCase != sam::ModelLoadState::Case::loaded) {
        state.SkipWithError("the tiny SAM models were not found (run from the build folder)");
        return;
    }
    const brisane::Image proxy = brisane::makeImage(cv::Mat(512, 768, CV_8UC3, cv::Scalar(90, 140, 200)),
                                                    brisane::ColorSpace::sRGB());
    quessel::RVSceneAnalysis::Result result;
    std::int64_t generation = 0;
    double encoderSeconds = 0;
    measure(state, [&] {
        result.key.proxyWidth = ++generation;  // a new scene each time: no cache hit
        encoderSeconds = sam::encodeImage(tiny.context, *tiny.state.models.imageEncoder, result, proxy)->encoderSeconds;
    });
    state.counters["encoderMs"] = encoderSeconds * 1e3;
}
BENCHMARK(EncodeImage)->Name("encodeImage/tinyModel")->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeMask(benchmark::State& state)
{
    TinySAM tiny;
    if (tiny.state.stateCase != sam::ModelLoadState::Case::loaded) {
        state.SkipWithError("the tiny SAM models were not found (run from the build folder)");
        return;
    }
    const brisane::Image proxy = brisane::makeImage(cv::Mat(512, 768, CV_8UC3, cv::Scalar(90, 140, 200)),
                                                    brisane::ColorSpace::sRGB());
    const auto embedding = sam::encodeImage(tiny.context, *tiny.state.models.imageEncoder, {}, proxy);
    const sam::SAMPrompt prompt{std::pair{sam::Point{10, 10}, sam::Point{40, 30}}, {sam::Point{20, 20}}};
    measure(state, [&] {
        benchmark::DoNotOptimize(sam::decodeMask(*tiny.state.models.promptEncoder, *tiny.state.models.maskDecoder,
                                                 *embedding, prompt, 96, 64));
    });
}
BENCHMARK(DecodeMask)->Name("decodeMask/tinyModels")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- SAM family composition -------------------------------------------------------------------------
//
//   build/bench/SceneBench --benchmark_filter=composeFamily
//
// Models that cost nothing: the encoder hands back three one-element tensors, the prompt encoder its
// inputs, and the decoder a mask made before the timing for whichever block of the grid the prompt
// points at. What is measured is the composition itself: components, prompts, mask upsampling, the
// growth and identity tests, the union and the assembly.

class ZeroCostModel : public brisane::TensorModel {
public:
    using Answer = std::function<brisane::TensorMap(const brisane::TensorMap&)>;
    ZeroCostModel(std::vector<std::string> names, Answer answer) : answer_(std::move(answer))
    {
        for (auto& name : names)
            inputs_.push_back({std::move(name), brisane::TensorElementType::float32, {}});
    }
    const std::vector<brisane::TensorInfo>& inputs() const override { return inputs_; }
    const std::vector<brisane::TensorInfo>& outputs() const override { return outputs_; }
    brisane::TensorMap predict(const brisane::TensorMap& inputs) const override { return answer_(inputs); }

private:
    std::vector<brisane::TensorInfo> inputs_, outputs_;
    Answer answer_;
};

// A grid of 768 × 512 cells (the proxy's own size, as scene analysis gives it) and the label of each
// cell; the decoder answers a prompt with the cells of the label under its first positive point.
struct ZeroCostSAM {
    static constexpr std::int64_t width = 768, height = 512;
    std::vector<int> labels;  // -1 for none
    std::vector<brisane::TensorMap> answers;  // one decoder output per label
    std::filesystem::path folder;

    explicit ZeroCostSAM(std::vector<int> cellLabels, int labelCount) : labels(std::move(cellLabels))
    {
        for (int label = 0; label < labelCount; ++label) {
            std::vector<float> logits(256 * 256);
            for (std::int64_t y = 0; y < 256; ++y)
                for (std::int64_t x = 0; x < 256; ++x)
                    logits[std::size_t(y * 256 + x)] =
                        labels[std::size_t((2 * y + 1) * height / 512 * width + (2 * x + 1) * width / 512)] == label ? 1.0f : -1.0f;
            answers.push_back({{"low_res_masks", brisane::Tensor::fromFloats({1, 1, 256, 256}, std::move(logits))},
                               {"scores", brisane::Tensor::fromFloats({1, 1}, {0.9f})}});
        }
        folder = std::filesystem::temp_directory_path() / "quessel-scenebench-sam";
        std::filesystem::create_directories(folder);
        for (std::string_view name : {sam::imageEncoderName, sam::promptEncoderName, sam::maskDecoderName})
            std::ofstream(folder / (std::string(name) + ".onnx")) << "a model that costs nothing";
    }

    std::unique_ptr<sam::DelineationContext> context() const
    {
        return std::make_unique<sam::DelineationContext>(
            brisane::ModelFolders{folder}, [this](const std::filesystem::path& file) -> std::shared_ptr<const brisane::TensorModel> {
                const std::string name = file.stem().string();
                if (name == sam::imageEncoderName)
                    return std::make_shared<ZeroCostModel>(std::vector<std::string>{"image"}, [](const brisane::TensorMap&) {
                        return brisane::TensorMap{{"image_embedding", brisane::Tensor::fromFloats({1}, {0.5f})},
                                                  {"feats_s0", brisane::Tensor::fromFloats({1}, {0.5f})},
                                                  {"feats_s1", brisane::Tensor::fromFloats({1}, {0.5f})}};
                    });
                if (name == sam::promptEncoderName)
                    return std::make_shared<ZeroCostModel>(std::vector<std::string>{"points", "labels"}, [](const brisane::TensorMap& in) {
                        return brisane::TensorMap{{"sparse_embeddings", in.at("points")}, {"dense_embeddings", in.at("labels")}};
                    });
                return std::make_shared<ZeroCostModel>(std::vector<std::string>{"sparse_embedding"}, [this](const brisane::TensorMap& in) {
                    const std::vector<float> points = in.at("sparse_embedding").floats();
                    const std::vector<float> pointLabels = in.at("dense_embedding").floats();
                    std::size_t i = 0;
                    while (i + 1 < pointLabels.size() && pointLabels[i] != 1.0f)
                        ++i;
                    const auto x = std::min<std::int64_t>(width - 1, std::int64_t(points[2 * i] * width / 1024));
                    const auto y = std::min<std::int64_t>(height - 1, std::int64_t(points[2 * i + 1] * height / 1024));
                    const int label = labels[std::size_t(y * width + x)];
                    return label < 0 ? brisane::TensorMap{} : answers[std::size_t(label)];
                });
            });
    }
};

quessel::RVSceneAnalysis::Result samScene(const std::vector<quessel::SceneClassID>& classIDs, std::int64_t generation)
{
    quessel::RVSceneAnalysis::Result result;
    result.width = ZeroCostSAM::width;
    result.height = ZeroCostSAM::height;
    result.key = {brisane::Uuid{}, result.width, result.height, "bench " + std::to_string(generation)};
    const auto table = quessel::RVSceneFamilyRefinement::classFamilyTable();
    result.resolvedClassIDs = classIDs;
    for (quessel::SceneClassID id : classIDs) {
        result.families.push_back(quessel::RVSceneFamilyRefinement::familyOf(id, table));
        const bool water = id == 155 || id == 148 || id == 178;
        result.waterSurfaceSubtypes.push_back(water ? id : -1);
    }
    return result;
}

const brisane::Image& samProxy()
{
    static const brisane::Image proxy = [] {
        cv::Mat pixels(512, 768, CV_8UC3);
        cv::RNG random(5);
        random.fill(pixels, cv::RNG::UNIFORM, cv::Scalar::all(60), cv::Scalar::all(200));
        return brisane::makeImage(std::move(pixels), brisane::ColorSpace::sRGB());
    }();
    return proxy;
}

// Land blocks of 44 × 45 cells (1,980 cells, just over 0.5 % of the grid) one cell apart.
void ComposeManyComponents(benchmark::State& state)
{
    std::vector<int> labels(std::size_t(ZeroCostSAM::width * ZeroCostSAM::height), -1);
    std::vector<quessel::SceneClassID> classIDs(labels.size(), -1);
    int blocks = 0;
    for (std::int64_t top = 0; top + 45 <= ZeroCostSAM::height; top += 46)
        for (std::int64_t left = 0; left + 44 <= ZeroCostSAM::width; left += 45, ++blocks)
            for (std::int64_t y = top; y < top + 45; ++y)
                for (std::int64_t x = left; x < left + 44; ++x) {
                    labels[std::size_t(y * ZeroCostSAM::width + x)] = blocks;
                    classIDs[std::size_t(y * ZeroCostSAM::width + x)] = 125;
                }
    const ZeroCostSAM models(labels, blocks);
    const auto context = models.context();
    const auto result = samScene(classIDs, 0);
    const auto seed = result.resolvedClassMask({125});
    sam::ComposedOutcome outcome;
    outcome = sam::composeFamily(*context, sam::Family::land, seed, result, samProxy(), std::nullopt, false);  // encodes
    measure(state, [&] {
        outcome = sam::composeFamily(*context, sam::Family::land, seed, result, samProxy(), std::nullopt, false);
    });
    state.counters["accepted"] = double(outcome.diagnostics.componentsAccepted);
    state.counters["delivered"] = outcome.pixels ? 1 : 0;
    state.counters["promptMs"] = outcome.diagnostics.promptSeconds * 1e3;
}
BENCHMARK(ComposeManyComponents)->Name("composeFamily/187components")->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh context and a new scene each time: sky above, a lake, then land, trees and buildings side
// by side. The buildings' composition composes the water and sky references and the three
// arbitration compositions first; the encoder runs once.
void ComposeColdGroundFamily(benchmark::State& state)
{
    const std::int64_t W = ZeroCostSAM::width, H = ZeroCostSAM::height;
    std::vector<int> labels(std::size_t(W * H), -1);
    std::vector<quessel::SceneClassID> classIDs(labels.size(), -1);
    const auto paint = [&](std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, int label,
                           quessel::SceneClassID id) {
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x) {
                labels[std::size_t(y * W + x)] = label;
                classIDs[std::size_t(y * W + x)] = id;
            }
    };
    paint(0, W, 0, 160, 0, 187);        // sky
    paint(0, 300, 200, 300, 1, 155);    // lake
    paint(0, 256, 320, H, 2, 125);      // land
    paint(300, 520, 220, H, 3, 184);    // trees
    paint(560, W, 200, H, 4, 197);      // buildings
    const ZeroCostSAM models(labels, 5);
    std::int64_t generation = 0;
    sam::ComposedOutcome outcome;
    measure(state, [&] {
        const auto context = models.context();
        const auto result = samScene(classIDs, ++generation);
        const auto seed = result.resolvedClassMask({197});
        outcome = sam::composeFamily(*context, sam::Family::buildings, seed, result, samProxy(), std::nullopt, true);
    });
    state.counters["delivered"] = outcome.pixels ? 1 : 0;
}
BENCHMARK(ComposeColdGroundFamily)->Name("composeFamily/coldGroundFamily")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
