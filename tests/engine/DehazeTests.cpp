// Dehaze: the airlight evidence and its statistics, the evidence cache, the depth maps and the
// transmission, and the stage in the render chain (cache hits and misses counted through the
// real engine, versions, errors and cancellation).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/dehaze/DehazeEvaluator.h"
#include "Brisane/engine/dehaze/DehazeEvidenceCache.h"
#include "Brisane/engine/dehaze/DehazeInputMemo.h"
#include "Brisane/engine/dehaze/DehazeKernels.h"
#include "Brisane/engine/filters/AffineTransformStage.h"
#include "Brisane/engine/filters/ExposureAdjust.h"
#include "Brisane/engine/filters/MorphologyMinimum.h"
#include "Brisane/engine/filters/PlaneMorphology.h"
#include "Brisane/engine/pipeline/PointRun.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/SerialQueue.h"
#include "tests/engine/ChainTestSupport.h"
#include "tests/engine/MaskTestSupport.h"

namespace brisane {
namespace {

using Error = DehazeEvaluator::EvaluationError;
using test::imageOf;
using test::onePixel;
using test::renderOne;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class Body>
Error::Case caseOf(Body body)
{
    try {
        body();
    } catch (const Error& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no EvaluationError";
    return Error::Case::kernelUnavailable;
}

// --- errors -------------------------------------------------------------------------------------

TEST(DehazeEvaluationError, SentencesAreTheUsersOwn)
{
    struct Row {
        Error::Case errorCase;
        const char* sentence;
    };
    const Row rows[] = {
        {Error::Case::invalidExtent, "The Dehaze input has no usable extent."},
        {Error::Case::evidenceRenderFailed, "The fixed-resolution Dehaze evidence could not be rendered."},
        {Error::Case::missingEvidence, "Dehaze requires fixed-resolution airlight evidence."},
        {Error::Case::mismatchedEvidence, "The supplied Dehaze evidence belongs to a different replay version."},
        {Error::Case::kernelUnavailable, "The Dehaze kernel could not be compiled."},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(Error(row.errorCase).what(), row.sentence);
    EXPECT_EQ(DehazeEvaluator::evidenceQueue().label(), "com.kestrale.Brisane.dehaze-v1-evidence");
}

// --- airlight evidence ----------------------------------------------------------------------------

TEST(DehazeEvidence, AnalysisSizeAndErosionRadius)
{
    struct Row {
        int width, height;
        int analysisWidth, analysisHeight;
    };
    const Row rows[] = {
        {4000, 3000, 512, 384}, {1000, 5, 512, 8}, {300, 200, 512, 341}, {512, 512, 512, 512}, {3, 2000, 8, 512},
    };
    for (const Row& row : rows) {
        const auto size = DehazeEvaluator::analysisSize(PixelRect{0, 0, row.width, row.height});
        EXPECT_EQ(size.width, row.analysisWidth) << row.width << " × " << row.height;
        EXPECT_EQ(size.height, row.analysisHeight) << row.width << " × " << row.height;
    }
    const DehazeEvaluator::AnalysisSize size{512, 384};
    EXPECT_EQ(DehazeEvaluator::evidenceErosionRadius(size, 4000, 1), 3);
    EXPECT_EQ(DehazeEvaluator::evidenceErosionRadius(size, 4000, 0.25), 1);
    EXPECT_EQ(DehazeEvaluator::evidenceErosionRadius(size, 4000, 0), 1);
    EXPECT_EQ(DehazeEvaluator::evidenceErosionRadius(size, 512, 2), 48);
}

TEST(DehazeEvidence, RobustSampleCounts)
{
    const std::pair<int, int> rows[] = {{100, 25}, {20, 8}, {5, 5}, {0, 0}, {40, 10}, {33, 8}, {36, 9}};
    for (const auto& [candidates, robust] : rows)
        EXPECT_EQ(DehazeEvaluator::robustSampleCount(candidates), robust) << candidates;
}

TEST(DehazeEvidence, SlidingMinimumOverASquareCutAtTheBorders)
{
    // 5 × 3, values row by row.
    const std::vector<float> values{5, 4, 9, 8, 7,  //
                                    6, 3, 9, 9, 2,  //
                                    7, 8, 9, 1, 6};
    EXPECT_EQ(DehazeEvaluator::slidingMinimum(values, 5, 3, 0), values);
    const std::vector<float> radiusOne{3, 3, 3, 2, 2,  //
                                       3, 3, 1, 1, 1,  //
                                       3, 3, 1, 1, 1};
    EXPECT_EQ(DehazeEvaluator::slidingMinimum(values, 5, 3, 1), radiusOne);
    EXPECT_EQ(DehazeEvaluator::slidingMinimum(values, 5, 3, 9), std::vector<float>(15, 1));

    // Against the minimum over each square itself, on sides that are and are not a multiple of
    // the window, with radii from one to past the image.
    const int width = 23, height = 17;
    std::vector<float> field;
    for (int i = 0; i < width * height; ++i)
        field.push_back(float((i * 7919) % 101) / 100.0f);
    for (int radius : {1, 2, 3, 5, 8, 30}) {
        SCOPED_TRACE(radius);
        const std::vector<float> minimised = DehazeEvaluator::slidingMinimum(field, width, height, radius);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float expected = field[std::size_t(y * width + x)];
                for (int v = std::max(y - radius, 0); v <= std::min(y + radius, height - 1); ++v)
                    for (int u = std::max(x - radius, 0); u <= std::min(x + radius, width - 1); ++u)
                        expected = std::min(expected, field[std::size_t(v * width + u)]);
                ASSERT_EQ(minimised[std::size_t(y * width + x)], expected) << x << ", " << y;
            }
    }
}

std::shared_ptr<PixelBuffer> analysisPixels(int width, int height, Rgba color)
{
    auto pixels = std::make_shared<PixelBuffer>(PixelRect{0, 0, width, height});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = pixels->pixel(x, y);
            p[0] = color.r;
            p[1] = color.g;
            p[2] = color.b;
            p[3] = color.a;
        }
    return pixels;
}

TEST(DehazeEvidence, AirlightsAreKeptBetweenTheirBounds)
{
    struct Row {
        const char* name;
        Rgba color;
        double red, green, blue;
    };
    const Row rows[] = {
        {"inside", {0.6f, 0.5f, 0.4f, 1}, 0.6, 0.5, 0.4},
        {"a median of 0.2 is stored as 0.35", {0.2f, 0.2f, 0.2f, 1}, 0.35, 0.35, 0.35},
        {"a median of 1.3 as 1.0", {1.3f, 0.7f, 1.3f, 1}, 1.0, 0.7, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DehazeEvidence e = DehazeEvaluator::evidenceFromAnalysisPixels(*analysisPixels(10, 10, row.color), 1, nullptr);
        EXPECT_NEAR(e.redAirlight, row.red, 1e-6);
        EXPECT_NEAR(e.greenAirlight, row.green, 1e-6);
        EXPECT_NEAR(e.blueAirlight, row.blue, 1e-6);
        EXPECT_EQ(e.algorithmVersion, "dehaze-v2");
        EXPECT_EQ(e.analysisWidth, 10);
        EXPECT_EQ(e.robustSampleCount, 25);  // every pixel is a candidate: the brightest quarter
    }
}

TEST(DehazeEvidence, TheBrightestHazyPixelsGiveTheAirlight)
{
    // A dark field with a hazy patch in one corner, brighter in its middle five rows: after the
    // erosion (radius 1) the 99th percentile of the dark channel is the bright rows' inner 3 × 8
    // pixels, the candidates; the robust samples are the brightest 8 of them.
    auto pixels = analysisPixels(40, 40, {0.05f, 0.08f, 0.1f, 1});
    for (int y = 30; y < 40; ++y)
        for (int x = 30; x < 40; ++x) {
            float* p = pixels->pixel(x, y);
            const float v = y >= 33 && y <= 37 ? 0.9f : 0.7f;
            p[0] = v;
            p[1] = v * 0.95f;
            p[2] = v * 0.9f;
        }
    const DehazeEvidence e = DehazeEvaluator::evidenceFromAnalysisPixels(*pixels, 1, nullptr);
    EXPECT_NEAR(e.redAirlight, 0.9, 1e-6);
    EXPECT_NEAR(e.greenAirlight, 0.855, 1e-6);
    EXPECT_NEAR(e.blueAirlight, 0.81, 1e-6);
    EXPECT_EQ(e.robustSampleCount, 8);
}

TEST(DehazeEvidence, FingerprintFollowsEveryColourBitButNotAlpha)
{
    auto pixels = analysisPixels(6, 4, {0.4f, 0.5f, 0.6f, 1});
    const auto print = [&] { return DehazeEvaluator::evidenceFromAnalysisPixels(*pixels, 1, nullptr).fingerprint; };
    const std::uint64_t first = print();
    EXPECT_EQ(print(), first);
    pixels->pixel(3, 2)[3] = 0.5f;
    EXPECT_EQ(print(), first);
    pixels->pixel(3, 2)[1] = std::nextafter(0.5f, 1.0f);
    EXPECT_NE(print(), first);
    // A single NaN fails the evidence.
    pixels->pixel(0, 0)[2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(caseOf([&] { DehazeEvaluator::evidenceFromAnalysisPixels(*pixels, 1, nullptr); }),
              Error::Case::evidenceRenderFailed);
}

// The statistics of an analysis render as they read, one pixel after another: the fingerprint in
// buffer order, the minimum over each square itself, the percentile from a full sort, the
// candidates by position and sorted stably by luminance, the medians from sorted samples.
DehazeEvidence straightforwardEvidence(const PixelBuffer& pixels, int radius)
{
    const PixelRect& r = pixels.region();
    const int width = r.width, height = r.height;
    std::vector<const float*> at;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            at.push_back(pixels.pixel(r.x + x, r.maxY() - 1 - row));
    std::uint64_t fingerprint = 0xcbf29ce484222325ull;
    std::vector<float> dark;
    for (const float* p : at) {
        for (int c = 0; c < 3; ++c) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, p + c, sizeof bits);
            fingerprint = (fingerprint ^ bits) * 0x100000001b3ull;
        }
        dark.push_back(std::min({p[0], p[1], p[2]}));
    }
    std::vector<float> minimised(dark.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float m = dark[std::size_t(y * width + x)];
            for (int v = std::max(y - radius, 0); v <= std::min(y + radius, height - 1); ++v)
                for (int u = std::max(x - radius, 0); u <= std::min(x + radius, width - 1); ++u)
                    m = std::min(m, dark[std::size_t(v * width + u)]);
            minimised[std::size_t(y * width + x)] = m;
        }
    std::vector<float> sorted = minimised;
    std::sort(sorted.begin(), sorted.end());
    const float threshold = sorted[std::size_t(std::floor(double(sorted.size() - 1) * 0.99))];
    std::vector<std::pair<float, std::size_t>> candidates;  // luminance, position
    for (std::size_t i = 0; i < minimised.size(); ++i)
        if (minimised[i] >= threshold)
            candidates.push_back({0.2126f * at[i][0] + 0.7152f * at[i][1] + 0.0722f * at[i][2], i});
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const int robust = DehazeEvaluator::robustSampleCount(int(candidates.size()));
    double airlight[3];
    for (int c = 0; c < 3; ++c) {
        std::vector<double> samples;
        for (int k = 0; k < robust; ++k)
            samples.push_back(at[candidates[std::size_t(k)].second][c]);
        std::sort(samples.begin(), samples.end());
        const std::size_t n = samples.size();
        const double middle = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
        airlight[c] = std::clamp(middle, 0.35, 1.0);
    }
    return {"dehaze-v2", airlight[0], airlight[1], airlight[2], width, height, robust, fingerprint};
}

TEST(DehazeEvidence, StatisticsAreThoseOfTheStraightforwardComputation)
{
    // A field of many rows and columns (the statistics split them among threads) whose values
    // repeat often, so that equal luminances meet at the edge of the robust samples, with a
    // bright hazy band that gives the airlight.
    auto pixels = std::make_shared<PixelBuffer>(PixelRect{-7, 5, 517, 291});
    const PixelRect& r = pixels->region();
    for (int y = r.y; y < r.maxY(); ++y)
        for (int x = r.x; x < r.maxX(); ++x) {
            const unsigned hash = unsigned(x * 7919 + y * 104729) * 2654435761u;
            const float haze = y > r.y + 200 && y < r.y + 240 ? 0.45f : 0.0f;
            float* p = pixels->pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = haze + float((hash >> (8 * c)) % 32) / 64.0f;
            p[3] = 1;
        }
    for (const int radius : {0, 1, 4, 9}) {
        SCOPED_TRACE(radius);
        const DehazeEvidence expected = straightforwardEvidence(*pixels, radius);
        EXPECT_GT(expected.redAirlight, 0.35);
        EXPECT_LT(expected.redAirlight, 1.0);
        EXPECT_EQ(DehazeEvaluator::evidenceFromAnalysisPixels(*pixels, radius, nullptr), expected);
        tbb::task_arena single(1);
        EXPECT_EQ(single.execute([&] { return DehazeEvaluator::evidenceFromAnalysisPixels(*pixels, radius, nullptr); }),
                  expected);
    }
}

TEST(DehazeEvidence, UnusableExtentsAndDetailScales)
{
    const RenderImage image = test::patternImage(20, 10);
    for (const double scale : {0.0, -1.0, nan, double(INFINITY)})
        EXPECT_EQ(caseOf([&] { DehazeEvaluator::computeEvidence(image, scale, nullptr); }), Error::Case::invalidExtent)
            << scale;
    EXPECT_EQ(caseOf([&] { DehazeEvaluator::computeEvidence(RenderImage(), 1, nullptr); }), Error::Case::invalidExtent);
    EXPECT_EQ(caseOf([&] { DehazeEvaluator::computeEvidence(image.clampedToExtent(), 1, nullptr); }),
              Error::Case::invalidExtent);
}

TEST(DehazeEvidence, DoesNotDependOnThreadsOrBands)
{
    const RenderImage image = test::patternImage(731, 409);
    const DehazeEvidence many = DehazeEvaluator::computeEvidence(image, 1, nullptr);
    tbb::task_arena single(1);
    const DehazeEvidence one = single.execute([&] { return DehazeEvaluator::computeEvidence(image, 1, nullptr); });
    EXPECT_EQ(one, many);
    EXPECT_EQ(many.analysisWidth, 512);
    EXPECT_EQ(many.analysisHeight, 286);
    // Through the queue, the same.
    EXPECT_EQ(DehazeEvaluator::airlightEvidence(image, 1), many);
}

TEST(DehazeEvidence, ACancelledRequestThrowsBeforeItsComputationStarts)
{
    CancellationToken token;
    token.cancel();
    const auto before = CoreImageConversionEngine::dehazeEvidenceComputationCount();
    EXPECT_THROW(DehazeEvaluator::airlightEvidence(test::patternImage(30, 20), 1, token), CancellationError);
    EXPECT_EQ(CoreImageConversionEngine::dehazeEvidenceComputationCount(), before);
}

// The token cancelled while the analysis render runs (by the analysed image's own pixels): the
// computation, already started, stops at its next check and hands back no evidence.
TEST(DehazeEvidence, ACancellationDuringTheComputationStopsAtItsNextCheck)
{
    CancellationToken token;
    const RenderImage cancelling = mapPixels(test::patternImage(60, 40), [token](Rgba p) {
        token.cancel();
        return p;
    });
    const auto before = CoreImageConversionEngine::dehazeEvidenceComputationCount();
    EXPECT_THROW(DehazeEvaluator::airlightEvidence(cancelling, 1, token), CancellationError);
    EXPECT_EQ(CoreImageConversionEngine::dehazeEvidenceComputationCount(), before + 1);
}

// --- the evidence cache ---------------------------------------------------------------------------

Image bitmap(float value = 0.5f) { return test::uniformBitmap(4, 3, {value, value, value}); }

DehazeEvidence evidenceNumber(int n)
{
    DehazeEvidence e;
    e.fingerprint = std::uint64_t(n);
    return e;
}

DehazeEvidenceCacheKey keyFor(const Image& source, double scale = 1)
{
    return frameDehazeEvidenceKey(NegativeConversionRecipe(), source.witness(), {}, scale);
}

TEST(DehazeEvidenceCache, KeepsTheSixtyFourMostRecentlyStored)
{
    DehazeEvidenceCache cache;
    std::vector<Image> sources;
    for (int i = 0; i < 65; ++i) {
        sources.push_back(bitmap());
        cache.store(keyFor(sources.back()), evidenceNumber(i));
    }
    EXPECT_EQ(cache.entryCount(), 64u);
    EXPECT_EQ(cache.keys().size(), 64u);
    EXPECT_FALSE(cache.cached(keyFor(sources[0])));
    EXPECT_EQ(cache.cached(keyFor(sources[1]))->fingerprint, 1u);
    // A hit does not protect the oldest entry from the next eviction.
    sources.push_back(bitmap());
    cache.store(keyFor(sources.back()), evidenceNumber(65));
    EXPECT_FALSE(cache.cached(keyFor(sources[1])));
    EXPECT_EQ(cache.cached(keyFor(sources[64]))->fingerprint, 64u);
}

TEST(DehazeEvidenceCache, AStoreUnderALiveKeyKeepsTheFirstEvidence)
{
    DehazeEvidenceCache cache;
    const Image a = bitmap(), b = bitmap();
    cache.store(keyFor(a), evidenceNumber(1));
    cache.store(keyFor(b), evidenceNumber(2));
    cache.store(keyFor(a), evidenceNumber(3));
    EXPECT_EQ(cache.cached(keyFor(a))->fingerprint, 1u);
    ASSERT_EQ(cache.keys().size(), 2u);
    EXPECT_EQ(cache.keys()[0], keyFor(a));
}

// Once the source bitmap is freed its entry can never hit again (a bitmap that took its place in
// memory could not pass for it either: the witness's weak reference has expired), and a store
// under its key replaces the entry and moves it to the end.
TEST(DehazeEvidenceCache, AFreedBitmapsEntryNeverHitsAgain)
{
    DehazeEvidenceCache cache;
    const Image other = bitmap();
    std::optional<DehazeEvidenceCacheKey> freedKey;
    {
        const Image freed = bitmap();
        freedKey = keyFor(freed);
        cache.store(*freedKey, evidenceNumber(7));
        EXPECT_EQ(cache.cached(*freedKey)->fingerprint, 7u);
    }
    cache.store(keyFor(other), evidenceNumber(8));
    EXPECT_FALSE(cache.cached(*freedKey));
    cache.store(*freedKey, evidenceNumber(9));
    EXPECT_EQ(cache.entryCount(), 2u);
    EXPECT_EQ(cache.keys().back(), *freedKey);
    EXPECT_FALSE(cache.cached(*freedKey));
    EXPECT_EQ(cache.cached(keyFor(other))->fingerprint, 8u);
}

TEST(DehazeEvidenceCache, KeysOfTheFrame)
{
    const Image source = bitmap();
    const NegativeConversionRecipe base;
    const auto key = [&](const NegativeConversionRecipe& r, double scale = 1) {
        return frameDehazeEvidenceKey(r, source.witness(), {}, scale);
    };
    // Zero detail scales of either sign are equal and hash alike.
    EXPECT_EQ(key(base, 0.0), key(base, -0.0));
    EXPECT_EQ(std::hash<DehazeEvidenceCacheKey>{}(key(base, 0.0)), std::hash<DehazeEvidenceCacheKey>{}(key(base, -0.0)));
    struct Row {
        const char* name;
        void (*change)(NegativeConversionRecipe&);
        bool sameKey;
    };
    const Row rows[] = {
        {"dehaze", [](NegativeConversionRecipe& r) { r.dehaze = 40; }, true},
        {"dehaze version", [](NegativeConversionRecipe& r) { r.dehazeAlgorithmVersion = "dehaze-v1"; }, true},
        {"grading", [](NegativeConversionRecipe& r) { r.gradeGlobalAmount = 30; r.gradeBlending = 20; }, true},
        {"crop and rotation", [](NegativeConversionRecipe& r) { r.cropRect = CGRectCodable(0.1, 0.1, 0.5, 0.5); r.rotationDegrees = 90; }, true},
        {"unsharp amount", [](NegativeConversionRecipe& r) { r.unsharpAmount = 40; }, true},
        {"mask layers", [](NegativeConversionRecipe& r) { r.maskLayers.push_back(MaskLayer()); }, true},
        {"exposure", [](NegativeConversionRecipe& r) { r.exposure = 0.5; }, false},
        {"unsharp radius", [](NegativeConversionRecipe& r) { r.unsharpRadius = 3; }, false},
        {"texture", [](NegativeConversionRecipe& r) { r.texture = 10; }, false},
    };
    for (const Row& row : rows) {
        NegativeConversionRecipe r;
        row.change(r);
        EXPECT_EQ(key(r) == key(base), row.sameKey) << row.name;
    }
    EXPECT_NE(key(base, 1), key(base, 0.5));
    // The analysis the source was converted under shapes the measured image too.
    const NegativeAutoAnalysis analysed = test::analysisWith(QSFilmTypeClassification::colorNegative);
    NegativeAutoAnalysis rebased = analysed;
    rebased.red.tBase *= 0.5;
    const auto analysedKey = [&](const NegativeAutoAnalysis& a) {
        return frameDehazeEvidenceKey(base, source.witness(), {}, 1, a);
    };
    EXPECT_NE(analysedKey(analysed), key(base));
    EXPECT_NE(analysedKey(analysed), analysedKey(rebased));
    EXPECT_EQ(analysedKey(rebased), analysedKey(rebased));
    EXPECT_EQ(key(base).scopeIndex, -1);
    EXPECT_EQ(key(base).algorithmVersion, "dehaze-v2");
}

TEST(DehazeEvidenceCache, KeysOfALayer)
{
    // Three layers; the key is layer 1's. What shapes the image layer 1 measures changes it.
    const Image source = bitmap();
    NegativeConversionRecipe base;
    base.maskLayers.resize(3);
    for (MaskLayer& layer : base.maskLayers)
        layer.exposure = 0.5;
    const auto key = [&](const NegativeConversionRecipe& r) {
        return layerDehazeEvidenceKey(r, 1, source.witness(), {}, 1);
    };
    struct Row {
        const char* name;
        void (*change)(NegativeConversionRecipe&);
        bool sameKey;
    };
    const Row rows[] = {
        {"the layer's dehaze", [](NegativeConversionRecipe& r) { r.maskLayers[1].dehaze = 40; }, true},
        {"the layer's grading",
         [](NegativeConversionRecipe& r) {
             r.maskLayers[1].gradeHighlightsHue = 200;
             r.maskLayers[1].gradeHighlightsAmount = 30;
             r.maskLayers[1].gradeBlending = 10;
             r.maskLayers[1].gradeBalance = 20;
         },
         true},
        {"a later layer", [](NegativeConversionRecipe& r) { r.maskLayers[2].contrast = 40; }, true},
        {"a later layer removed", [](NegativeConversionRecipe& r) { r.maskLayers.pop_back(); }, true},
        {"crop and rotation", [](NegativeConversionRecipe& r) { r.cropRect = CGRectCodable(0.1, 0.1, 0.5, 0.5); r.rotationDegrees = 90; }, true},
        {"mask groups", [](NegativeConversionRecipe& r) { r.maskCompounds.push_back(MaskCompound()); }, true},
        {"the layer's exposure", [](NegativeConversionRecipe& r) { r.maskLayers[1].exposure = 1; }, false},
        {"an earlier layer", [](NegativeConversionRecipe& r) { r.maskLayers[0].saturation = 20; }, false},
        {"the frame's dehaze", [](NegativeConversionRecipe& r) { r.dehaze = 40; }, false},
        {"the frame's grading", [](NegativeConversionRecipe& r) { r.gradeGlobalAmount = 30; }, false},
        {"the frame's unsharp amount", [](NegativeConversionRecipe& r) { r.unsharpAmount = 40; }, false},
    };
    for (const Row& row : rows) {
        NegativeConversionRecipe r = base;
        row.change(r);
        EXPECT_EQ(key(r) == key(base), row.sameKey) << row.name;
    }
    EXPECT_EQ(key(base).scopeIndex, 1);
    EXPECT_EQ(key(base).algorithmVersion, "dehaze-v2");
    EXPECT_NE(key(base), layerDehazeEvidenceKey(base, 0, source.witness(), {}, 1));
    EXPECT_NE(key(base), layerDehazeEvidenceKey(base, 1, source.witness(), {}, 0.5));
    EXPECT_NE(key(base), layerDehazeEvidenceKey(base, 1, source.witness(), {}, 1,
                                                test::analysisWith(QSFilmTypeClassification::colorNegative)));
}

// --- application --------------------------------------------------------------------------------

TEST(DehazeApplication, DepthMapPlans)
{
    struct Row {
        const char* name;
        PixelRect extent;
        std::optional<Rect> frame;
        double scale;
        bool onProxy;
        PixelRect working;
        double erosion, blur;
    };
    const double a = 2048.0 / 6000;
    const Row rows[] = {
        {"2048 or less: full size", {0, 0, 2048, 1500}, std::nullopt, 1, false, {0, 0, 2048, 1500}, 24, 18},
        {"full size at a quarter", {0, 0, 1000, 700}, std::nullopt, 0.25, false, {0, 0, 1000, 700}, 6, 4.5},
        {"radii never below 1 and 0.01", {0, 0, 100, 70}, std::nullopt, 0.0001, false, {0, 0, 100, 70}, 1, 0.01},
        {"6000 × 4000 on a proxy of 2048 × 1365", {0, 0, 6000, 4000}, std::nullopt, 1, true, {0, 0, 2048, 1365}, 24 * a, 18 * a},
        {"a tile of a 6000 × 4000 frame: the frame's scale and radii", {3000, 1000, 400, 300},
         Rect{0, 0, 6000, 4000}, 1, true, {1024, 341, 137, 103}, 24 * a, 18 * a},
        {"a frame that does not contain the image is ignored", {0, 0, 1000, 700}, Rect{100, 0, 6000, 4000}, 1, false,
         {0, 0, 1000, 700}, 24, 18},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto plan = DehazeEvaluator::depthMapPlan(row.extent, row.frame, row.scale);
        EXPECT_EQ(plan.onProxy, row.onProxy);
        EXPECT_EQ(plan.working, row.working);
        EXPECT_NEAR(plan.erosionRadius, row.erosion, 1e-9);
        EXPECT_NEAR(plan.blurRadius, row.blur, 1e-9);
    }
}

TEST(DehazeApplication, NormalisedDarkChannel)
{
    const std::array<double, 3> airlight{0.8, 0.5, 0.02};  // blue raised to 0.05
    struct Row {
        Rgba pixel;
        float expected;
    };
    const Row rows[] = {{{0.4f, 0.4f, 0.4f, 1}, 0.5f}, {{0.4f, 0.1f, 0.4f, 1}, 0.2f}, {{0.9f, 0.9f, 0.01f, 1}, 0.2f},
                        {{1.6f, 1, 1, 1}, 1}, {{-0.1f, 0.5f, 0.5f, 1}, 0}};
    for (const Row& row : rows)
        test::expectRgbaNear(renderOne(normalizedDark(onePixel(row.pixel), airlight)),
                             {row.expected, row.expected, row.expected, 1}, 1e-6f);
}

TEST(DehazeApplication, TransmissionRemovesHazeAndAddsAVeil)
{
    TransmissionParameters p;
    p.airlight = {0.6, 0.7, 0.8};
    p.slider = 1;
    const RenderImage grey = onePixel({0.5f, 0.5f, 0.5f, 1});
    const RenderImage deep = onePixel({1, 1, 0, 1});  // dark and smoothed both 1: depth 1
    // Luminance 0.5 and depth 1: transmission max(1 − 0.64, 0.4) = 0.4, the floor;
    // target (0.5 − A · 0.6) / 0.4.
    test::expectRgbaNear(renderOne(boundedTransmission(grey, deep, p)), {0.35f, 0.2f, 0.05f, 1}, 1e-5f);
    // No depth, no change.
    test::expectRgbaNear(renderOne(boundedTransmission(grey, onePixel({0, 0, 0, 1}), p)), {0.5f, 0.5f, 0.5f, 1}, 1e-6f);
    // Black and white are protected.
    test::expectRgbaNear(renderOne(boundedTransmission(onePixel({0, 0, 0, 1}), deep, p)), {0, 0, 0, 1}, 1e-6f);
    test::expectRgbaNear(renderOne(boundedTransmission(onePixel({1, 1, 1, 1}), deep, p)), {1, 1, 1, 1}, 1e-6f);
    // A veil: −1 at depth 1 mixes 0.18 of the way towards the airlight.
    p.slider = -1;
    test::expectRgbaNear(renderOne(boundedTransmission(grey, deep, p)), {0.518f, 0.536f, 0.554f, 1}, 1e-5f);
    // The move is shortened so that no channel leaves 0…1: towards targets (1.2, 0.95, −0.6) only
    // a third of the way, where blue reaches 0.
    p.slider = 1;
    p.airlight = {0.2, 0.2, 0.9};
    test::expectRgbaNear(renderOne(boundedTransmission(onePixel({0.6f, 0.5f, 0.3f, 1}), deep, p)), {0.8f, 0.65f, 0, 1},
                         1e-5f);
}

TEST(DehazeApplication, AreaAverageIsAnExactBoxWithPartialCoverage)
{
    // A ramp 0, 1, 2, … along x: cells of 1.5 pixels from x = 0.25 average over [0.25, 1.75),
    // [1.75, 3.25), …, each pixel weighted by its covered length.
    std::vector<Rgba> pixels;
    for (int x = 0; x < 8; ++x)
        pixels.push_back({float(x), 1, 0, 1});
    const RenderImage ramp = imageOf(8, 1, pixels);
    const RenderImage average = areaAverage(ramp, 0.25, 0, 1.5, 1, PixelRect{0, 0, 4, 1}, AreaAverageValues::asTheyAre);
    EXPECT_EQ(average.extent(), (PixelRect{0, 0, 4, 1}));
    // [0.25, 1.75): 0 · 0.75 + 1 · 0.75 → 0.5; [1.75, 3.25): 1 · 0.25 + 2 + 3 · 0.25 → 2.
    EXPECT_NEAR(renderOne(average, 0, 0).r, 0.5f, 1e-6f);
    EXPECT_NEAR(renderOne(average, 1, 0).r, 2.0f, 1e-6f);
    EXPECT_NEAR(renderOne(average, 1, 0).g, 1.0f, 1e-6f);
    // Past the right edge the last pixel repeats: [4.75, 6.25) and [6.25, 7.75) stay inside;
    // a cell over [7.75, 9.25) reads 7 throughout.
    const RenderImage beyond = areaAverage(ramp, 7.75, 0, 1.5, 1, PixelRect{0, 0, 1, 1}, AreaAverageValues::asTheyAre);
    EXPECT_NEAR(renderOne(beyond).r, 7.0f, 1e-6f);
    // Read encoded: the average of encoded 0 and encoded 1 is 0.5.
    const RenderImage pair = imageOf(2, 1, {{0, 0, 0, 1}, {1, 1, 1, 1}});
    EXPECT_NEAR(renderOne(areaAverage(pair, 0, 0, 2, 1, PixelRect{0, 0, 1, 1}, AreaAverageValues::sRGBEncoded)).r, 0.5f, 1e-6f);
}

// The erosion folds the input rows into each output row a few at a time: at the preview's radius,
// on a frame taller than several bands, it is still the kit's disc minimum bit for bit, whatever
// the threads and the bands.
TEST(DehazeApplication, ErosionAtThePreviewRadiusIsTheDiscMinimumWhateverTheBands)
{
    // Values between 0.5 and 1 in no order, and a few black dots far apart: each dot's disc is
    // black to its last pixel, so a chord folded into one row too few or too many shows.
    std::vector<Rgba> pixels;
    for (int y = 0; y < 211; ++y)
        for (int x = 0; x < 97; ++x) {
            const float v = x % 53 == 20 && y % 61 == 30 ? 0.0f : 0.5f + float((x * 7919 + y * 104729) % 1000) / 2000;
            pixels.push_back({v, v, v, 1});
        }
    const RenderImage pattern = test::imageOf(97, 211, pixels);
    const PixelBuffer kit = render(morphologyMinimum(pattern.clampedToExtent(), 24).cropped(pattern.extent()),
                                   pattern.extent());
    for (const RenderSettings& settings : {RenderSettings{}, RenderSettings{1, 2, nullptr}, RenderSettings{3, 5, nullptr}}) {
        const PixelBuffer maps = render(depthMaps(pattern, 24, 0.01), pattern.extent(), settings);
        for (int y = 0; y < 211; ++y)
            for (int x = 0; x < 97; ++x)
                ASSERT_EQ(maps.pixel(x, y)[0], kit.pixel(x, y)[0]) << x << ", " << y;
    }
}

TEST(DehazeApplication, DepthMapsErodeWithADiscAndBilinearPlacementMatchesTheTransform)
{
    // The plane erosion against the kit's four-channel disc minimum of the clamped image.
    const RenderImage pattern = test::patternImage(37, 23);
    for (const double radius : {1.0, 2.5, 7.0}) {
        SCOPED_TRACE(radius);
        PixelBuffer maps = render(depthMaps(pattern, radius, 0.01), pattern.extent());
        PixelBuffer kit = render(morphologyMinimum(pattern.clampedToExtent(), radius).cropped(pattern.extent()),
                                 pattern.extent());
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(maps.pixel(x, y)[0], kit.pixel(x, y)[0]) << x << ", " << y;
    }
    // The dark channel of a run of point stages, computed band by band as the maps read it, gives
    // the maps of the same channel held in memory, whatever the bands and threads.
    const std::array<double, 3> airlight{0.9, 0.8, 0.7};
    const RenderImage dark = normalizedDark(pattern, airlight);
    const RenderImage held = imageFromBuffer(std::make_shared<PixelBuffer>(render(dark, pattern.extent())));
    const PixelBuffer fromHeld = render(depthMaps(held, 2.5, 1.5), pattern.extent());
    for (const RenderSettings& settings : {RenderSettings{}, RenderSettings{1, 2, nullptr}, RenderSettings{3, 5, nullptr}})
        EXPECT_TRUE(test::sameBits(render(depthMaps(dark, 2.5, 1.5), pattern.extent(), settings), fromHeld));
    // The proxy placed back: bit for bit the bilinear transform of the clamped proxy.
    auto small = std::make_shared<PixelBuffer>(render(pattern, pattern.extent()));
    const AffineTransform placement =
        AffineTransform::scale(2.7, 3.1).concatenating(AffineTransform::translation(5, -4));
    const PixelRect extent{3, -2, 90, 60};
    PixelBuffer placed = render(bilinearlyPlaced(small, placement, extent), extent);
    PixelBuffer transformedPixels =
        render(transformed(imageFromBuffer(small).clampedToExtent(), placement).cropped(extent), extent);
    EXPECT_TRUE(test::sameBits(placed, transformedPixels));
}

// The maps kept as planes read as the maps rendered, bit for bit, whatever the threads and bands
// that made them and that read them, over an extent away from the origin too.
TEST(DehazeApplication, DepthMapsKeptAsPlanesAreTheRenderedMaps)
{
    const std::array<double, 3> airlight{0.9, 0.8, 0.7};
    struct Row {
        const char* name;
        RenderImage image;
        double erosionRadius, blurRadius;
    };
    const RenderImage pattern = test::patternImage(301, 157);
    const RenderImage moved = test::imageOf(2, 2, {{0.1f, 0.5f, 0.9f, 1}, {0.7f, 0.2f, 0.4f, 1}, {0.3f, 0.3f, 0.3f, 1},
                                                   {0.9f, 0.8f, 0.6f, 1}}, 40, -7);
    const Row rows[] = {{"radii of the preview", pattern, 24, 18},
                        {"a small erosion and a sampled blur", pattern, 2.5, 1.5},
                        {"no erosion", pattern, 0.5, 0.01},
                        {"an extent away from the origin", moved, 3, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RenderImage dark = normalizedDark(row.image, airlight);
        const PixelRect& e = row.image.extent();
        const PixelBuffer rendered = render(depthMaps(dark, row.erosionRadius, row.blurRadius), e);
        for (const RenderSettings& made : {RenderSettings{}, RenderSettings{1, 2, nullptr}, RenderSettings{3, 5, nullptr}}) {
            const RenderImage kept = keptDepthMaps(dark, row.erosionRadius, row.blurRadius, made);
            EXPECT_TRUE(test::sameBits(render(kept, e), rendered));
            EXPECT_TRUE(test::sameBits(render(kept, e, RenderSettings{2, 3, nullptr}), rendered));
        }
    }
}

// The maps of an image's dark channel, read straight from the image's pixels where it is held in
// memory, against the maps of its normalised dark channel rendered band by band, bit for bit.
TEST(DehazeApplication, DepthMapsOfAHeldImageAreThoseOfItsDarkChannel)
{
    const std::array<double, 3> airlight{0.9, 0.8, 0.03};  // blue's airlight below the floor
    const RenderImage pattern = test::patternImage(301, 157);
    const RenderImage moved = test::imageOf(3, 2, {{0.1f, 0.5f, 0.9f, 1}, {0.7f, 0.2f, 0.4f, 1}, {0.3f, 0.3f, 0.3f, 1},
                                                   {0.9f, 0.8f, 0.6f, 1}, {-0.2f, 1.7f, 0.01f, 1}, {2, 2, 2, 0.5f}},
                                            40, -7);
    auto held = [](const RenderImage& image) {
        return imageFromBuffer(std::make_shared<PixelBuffer>(render(image, image.extent())));
    };
    struct Row {
        const char* name;
        RenderImage image;
        double erosionRadius, blurRadius;
    };
    const Row rows[] = {{"held, radii of the preview", held(pattern), 24, 18},
                        {"held, away from the origin, out of range", held(moved), 3, 2},
                        {"computed band by band", pattern, 2.5, 1.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PixelRect& e = row.image.extent();
        const PixelBuffer plain =
            render(keptDepthMaps(normalizedDark(row.image, airlight), row.erosionRadius, row.blurRadius, RenderSettings{}), e);
        for (const RenderSettings& made : {RenderSettings{}, RenderSettings{1, 2, nullptr}, RenderSettings{3, 5, nullptr}})
            EXPECT_TRUE(test::sameBits(
                render(keptDepthMapsOfImage(row.image, airlight, row.erosionRadius, row.blurRadius, made), e), plain));
    }
}

// The transmission over maps kept as planes (read where they lie) against the same maps held as
// a four-component buffer, bit for bit, for a lifting and a veiling slider, whatever the bands,
// over part of the extent too.
TEST(DehazeApplication, TransmissionOverKeptPlanesIsTheTransmissionOverTheRenderedMaps)
{
    const RenderImage pattern = test::patternImage(301, 157);
    const std::array<double, 3> airlight{0.9, 0.8, 0.7};
    const RenderImage kept = keptDepthMaps(normalizedDark(pattern, airlight), 24, 18, RenderSettings{});
    const RenderImage held = imageFromBuffer(std::make_shared<PixelBuffer>(render(kept, pattern.extent())));
    const PixelRect part{17, 9, 203, 101};
    for (const double slider : {0.6, -0.45}) {
        SCOPED_TRACE(slider);
        TransmissionParameters p;
        p.airlight = airlight;
        p.slider = slider;
        p.transmissionFloor = 0.1;
        p.positiveAuthority = 0.9;
        p.negativeAuthority = 0.5;
        p.edgeProtection = 0.7;
        const RenderImage overPlanes = boundedTransmission(pattern, kept, p);
        const RenderImage overBuffer = boundedTransmission(pattern, held, p);
        for (const RenderSettings& settings : {RenderSettings{}, RenderSettings{1, 2, nullptr}, RenderSettings{3, 5, nullptr}}) {
            EXPECT_TRUE(test::sameBits(render(overPlanes, pattern.extent(), settings),
                                       render(overBuffer, pattern.extent(), settings)));
            EXPECT_TRUE(test::sameBits(render(overPlanes, part, settings), render(overBuffer, part, settings)));
        }
    }
}

// The transmission over kept planes reads them by the pixel's place: no colour table or gathered
// blend may take it for a function of each pixel's colour.
TEST(DehazeApplication, TransmissionOverKeptPlanesIsNoRunOfColourStages)
{
    const RenderImage pattern = test::patternImage(64, 48);
    const std::array<double, 3> airlight{0.9, 0.8, 0.7};
    const RenderImage kept = keptDepthMaps(normalizedDark(pattern, airlight), 4, 3, RenderSettings{});
    TransmissionParameters p;
    p.airlight = airlight;
    p.slider = 0.6;
    p.transmissionFloor = 0.1;
    p.positiveAuthority = 0.9;
    const RenderImage overPlanes = boundedTransmission(pattern, kept, p);
    EXPECT_FALSE(PointRun::between(pattern, overPlanes).has_value());
    EXPECT_FALSE(PointRun::between(pattern, exposureAdjust(overPlanes, 0.5)).has_value());
}

DehazeEvidence hazyEvidence()
{
    DehazeEvidence e;
    e.redAirlight = 0.8;
    e.greenAirlight = 0.82;
    e.blueAirlight = 0.85;
    return e;
}

// A hazy, low-contrast image: every channel between 0.5 and 0.7.
RenderImage hazyImage(int width, int height)
{
    std::vector<Rgba> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float v = 0.5f + 0.2f * float((x * 3 + y * 5) % 7) / 6;
            pixels.push_back({v, v * 1.02f, v * 1.05f, 1});
        }
    return imageOf(width, height, pixels);
}

TEST(DehazeApplication, ApplyGuardsVersionsAndEvidence)
{
    const RenderImage image = hazyImage(40, 30);
    const DehazeEvidence e = hazyEvidence();
    const std::optional<std::string> v2 = std::string("dehaze-v2"), v1 = std::string("dehaze-v1");
    for (const auto& version : {std::optional<std::string>(), std::optional<std::string>("dehaze-v3"),
                                std::optional<std::string>("Dehaze-v2")})
        EXPECT_TRUE(DehazeEvaluator::apply(image, 50, version, &e, 1, std::nullopt).isSameImage(image));
    for (const double value : {0.0, nan, -0.0})
        EXPECT_TRUE(DehazeEvaluator::apply(image, value, v2, &e, 1, std::nullopt).isSameImage(image)) << value;
    for (const double scale : {0.0, -1.0, nan})
        EXPECT_TRUE(DehazeEvaluator::apply(image, 50, v2, &e, scale, std::nullopt).isSameImage(image)) << scale;
    EXPECT_EQ(caseOf([&] { DehazeEvaluator::apply(image, 50, v2, nullptr, 1, std::nullopt); }),
              Error::Case::missingEvidence);
    DehazeEvidence other = e;
    other.algorithmVersion = "dehaze-v1";
    EXPECT_EQ(caseOf([&] { DehazeEvaluator::apply(image, 50, v1, &other, 1, std::nullopt); }),
              Error::Case::mismatchedEvidence);
    // dehaze-v1 with dehaze-v2 evidence renders as dehaze-v2; 150 acts as 100, −150 as −100.
    const auto pixels = [&](double value, const std::optional<std::string>& version) {
        return render(DehazeEvaluator::apply(image, value, version, &e, 1, std::nullopt), image.extent());
    };
    EXPECT_TRUE(test::sameBits(pixels(40, v1), pixels(40, v2)));
    EXPECT_TRUE(test::sameBits(pixels(150, v2), pixels(100, v2)));
    EXPECT_TRUE(test::sameBits(pixels(-150, v2), pixels(-100, v2)));
    EXPECT_FALSE(test::sameBits(pixels(40, v2), render(image, image.extent())));
}

TEST(DehazeApplication, PixelsDoNotDependOnThreadsBandsOrTiles)
{
    const RenderImage image = hazyImage(83, 61);
    const DehazeEvidence e = hazyEvidence();
    for (const double value : {70.0, -45.0}) {
        SCOPED_TRACE(value);
        const RenderImage dehazedImage =
            DehazeEvaluator::apply(image, value, std::string("dehaze-v2"), &e, 0.3, std::nullopt);
        PixelBuffer reference = render(dehazedImage, image.extent(), {1, 0});
        EXPECT_TRUE(test::sameBits(render(dehazedImage, image.extent(), {8, 1}), reference));
        const PixelRect tile{13, 7, 29, 31};
        PixelBuffer part = render(dehazedImage, tile, {3, 4});
        for (int y = tile.y; y < tile.maxY(); ++y)
            ASSERT_EQ(std::memcmp(part.row(y), reference.pixel(tile.x, y), sizeof(float) * 4 * std::size_t(tile.width)), 0);
    }
}

// A frame much longer than 2048 pixels and thin, so that it is cheap: hazy sky over blocks of
// dark and bright ground.
RenderImage longHazyFrame(int width, int height)
{
    auto pixels = std::make_shared<PixelBuffer>(PixelRect{0, 0, width, height});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = pixels->pixel(x, y);
            const bool sky = y >= height * 2 / 3;
            const float v = sky ? 0.7f + 0.1f * float(std::sin(x * 0.01)) : ((x / 40 + y / 12) % 2 ? 0.55f : 0.12f);
            p[0] = v;
            p[1] = v * (sky ? 0.97f : 0.8f);
            p[2] = v * (sky ? 0.95f : 0.6f);
            p[3] = 1;
        }
    return imageFromBuffer(pixels);
}

// A tile of an 8192 × 64 frame given with the frame dehazes with the frame's proxy (a quarter of
// its size) and radii (6 and 4.5): away from the tile's ends (where its proxy cells, its erosion
// and its blur are cut) its pixels are the whole frame's. Without the frame the tile is its own
// domain, dehazed at full size with the radii 24 and 18, and it differs.
TEST(DehazeApplication, ATileGivenItsFrameDehazesAsTheWholeFrameDoes)
{
    const RenderImage frame = longHazyFrame(8192, 64);
    const PixelRect tileRect{3000, 0, 1200, 64};
    const PixelRect inner{3200, 0, 800, 64};
    const RenderImage tile = frame.cropped(tileRect);
    const DehazeEvidence e = hazyEvidence();
    const std::optional<std::string> v2 = std::string("dehaze-v2");
    for (const double value : {80.0, -60.0}) {
        SCOPED_TRACE(value);
        const PixelBuffer whole = render(DehazeEvaluator::apply(frame, value, v2, &e, 1, std::nullopt), inner);
        const PixelBuffer withFrame = render(DehazeEvaluator::apply(tile, value, v2, &e, 1, Rect{0, 0, 8192, 64}), inner);
        const PixelBuffer alone = render(DehazeEvaluator::apply(tile, value, v2, &e, 1, std::nullopt), inner);
        float frameDifference = 0, aloneDifference = 0;
        for (int y = inner.y; y < inner.maxY(); ++y)
            for (int x = inner.x; x < inner.maxX(); ++x)
                for (int c = 0; c < 4; ++c) {
                    frameDifference = std::max(frameDifference, std::fabs(withFrame.pixel(x, y)[c] - whole.pixel(x, y)[c]));
                    aloneDifference = std::max(aloneDifference, std::fabs(alone.pixel(x, y)[c] - whole.pixel(x, y)[c]));
                }
        EXPECT_LT(frameDifference, 1e-5f);
        EXPECT_GT(aloneDifference, 1e-3f);
    }
}

// --- the stage in the render chain ----------------------------------------------------------------

// A 48 × 32 colour negative with a hazy, low-contrast sky over a darker foreground.
Image hazyNegative(float shift = 0)
{
    std::vector<std::array<float, 3>> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const double scene = y < 12 ? 0.75 + 0.05 * std::sin(x * 0.5) : 0.25 + 0.2 * ((x * 7 + y * 3) % 11) / 10.0;
            const double density = 0.1 + 1.1 * scene + shift;
            pixels.push_back({float(0.8 * std::pow(10.0, -density)), float(0.5 * std::pow(10.0, -density * 1.1)),
                              float(0.25 * std::pow(10.0, -density * 1.2))});
        }
    return test::bitmapOf(48, 32, pixels, ColorSpace::linearDisplayP3());
}

NegativeAutoAnalysis hazyAnalysis()
{
    NegativeAutoAnalysis a = test::analysisWith(QSFilmTypeClassification::colorNegative, test::points(0.03, 0.55));
    a.red = test::points(0.8 * std::pow(10.0, -1.3), 0.8);
    a.green = test::points(0.5 * std::pow(10.0, -1.4), 0.5);
    a.blue = test::points(0.25 * std::pow(10.0, -1.6), 0.25);
    return a;
}

NegativeConversionRecipe dehazed(double amount = 40)
{
    NegativeConversionRecipe r;
    r.dehaze = amount;
    r.dehazeAlgorithmVersion = "dehaze-v2";
    return r;
}

bool samePixels(const Image& a, const Image& b)
{
    const cv::Mat& x = imagePixels(a);
    const cv::Mat& y = imagePixels(b);
    if (x.size() != y.size() || x.type() != y.type())
        return false;
    for (int r = 0; r < x.rows; ++r)
        if (std::memcmp(x.ptr(r), y.ptr(r), x.elemSize() * std::size_t(x.cols)) != 0)
            return false;
    return true;
}

class DehazeThroughTheEngine : public ::testing::Test {
protected:
    Image preview(const Image& source, const NegativeConversionRecipe& recipe, const ComponentMaskBitmaps& masks = {},
                  double scale = 1)
    {
        return engine.renderPreview(source, recipe, analysis, masks, scale, std::nullopt);
    }
    std::int64_t computations() const { return CoreImageConversionEngine::dehazeEvidenceComputationCount(); }

    CoreImageConversionEngine engine{true};
    NegativeAutoAnalysis analysis = hazyAnalysis();
};

TEST_F(DehazeThroughTheEngine, SliderDragsHitTheCacheAndUpstreamChangesMeasureAgain)
{
    const Image source = hazyNegative();
    const Uuid maskId = Uuid::random();
    ComponentMaskBitmaps masks{{maskId, test::uniformBitmap(48, 32, {1, 1, 1})}};
    const NegativeConversionRecipe base = dehazed();
    auto before = computations();
    preview(source, base, masks);
    EXPECT_EQ(computations(), before + 1);
    struct Row {
        const char* name;
        void (*change)(NegativeConversionRecipe&);
        bool measures;
    };
    const Row rows[] = {
        {"dehaze", [](NegativeConversionRecipe& r) { r.dehaze = -30; }, false},
        {"a grade value", [](NegativeConversionRecipe& r) { r.gradeShadowsAmount = 20; }, false},
        {"the crop", [](NegativeConversionRecipe& r) { r.cropRect = CGRectCodable(0.1, 0.2, 0.5, 0.5); }, false},
        {"dehaze-v1", [](NegativeConversionRecipe& r) { r.dehazeAlgorithmVersion = "dehaze-v1"; }, false},
        {"exposure", [](NegativeConversionRecipe& r) { r.exposure = 0.3; }, true},
        {"unsharp radius", [](NegativeConversionRecipe& r) { r.unsharpRadius = 2; }, true},
    };
    for (const Row& row : rows) {
        NegativeConversionRecipe r = base;
        row.change(r);
        before = computations();
        preview(source, r, masks);
        EXPECT_EQ(computations() - before, row.measures ? 1 : 0) << row.name;
    }
    // Another bitmap for the component mask, or a new source bitmap with the same pixels: measured again.
    ComponentMaskBitmaps otherMasks{{maskId, test::uniformBitmap(48, 32, {1, 1, 1})}};
    before = computations();
    preview(source, base, otherMasks);
    EXPECT_EQ(computations(), before + 1);
    before = computations();
    preview(hazyNegative(), base, masks);
    EXPECT_EQ(computations(), before + 1);
    // The same source, recipe and masks again: nothing.
    before = computations();
    preview(source, base, masks);
    EXPECT_EQ(computations(), before);
}

TEST_F(DehazeThroughTheEngine, VersionOneRendersAsVersionTwoAndNeutralSettingsMeasureNothing)
{
    const Image source = hazyNegative();
    NegativeConversionRecipe v1 = dehazed();
    v1.dehazeAlgorithmVersion = "dehaze-v1";
    EXPECT_TRUE(samePixels(preview(source, v1), preview(source, dehazed())));
    const Image undehazed = preview(source, NegativeConversionRecipe());
    EXPECT_FALSE(samePixels(preview(source, dehazed()), undehazed));
    struct Row {
        const char* name;
        NegativeConversionRecipe recipe;
        double scale;
    };
    NegativeConversionRecipe unknown = dehazed();
    unknown.dehazeAlgorithmVersion = "dehaze-v9";
    NegativeConversionRecipe absent = dehazed();
    absent.dehazeAlgorithmVersion.reset();
    const Row rows[] = {
        {"dehaze 0", dehazed(0), 1},
        {"not a number", dehazed(nan), 1},
        {"an unknown version", unknown, 1},
        {"no version", absent, 1},
    };
    for (const Row& row : rows) {
        const auto before = computations();
        EXPECT_TRUE(samePixels(preview(source, row.recipe, {}, row.scale), undehazed)) << row.name;
        EXPECT_EQ(computations(), before) << row.name;
    }
    const auto before = computations();
    EXPECT_TRUE(samePixels(preview(source, dehazed(), {}, 0), preview(source, NegativeConversionRecipe(), {}, 0)));
    EXPECT_EQ(computations(), before);
}

TEST_F(DehazeThroughTheEngine, ANaNInTheAnalysisRenderFailsThePreviewAndTheExport)
{
    std::vector<std::array<float, 3>> pixels(16 * 12, {0.4f, 0.5f, 0.6f});
    pixels[40] = {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.6f};
    const Image source = test::bitmapOf(16, 12, pixels);
    NegativeConversionRecipe recipe = dehazed();
    recipe.conversionStage = ConversionStage::identity;  // the source as it is, NaN included
    const std::string sentence = "The fixed-resolution Dehaze evidence could not be rendered.";
    try {
        engine.renderPreview(source, recipe, std::nullopt);
        ADD_FAILURE() << "the preview rendered";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), sentence);
    }
    try {
        engine.renderExport(source, recipe, std::nullopt, std::nullopt);
        ADD_FAILURE() << "the export rendered";
    } catch (const Error& error) {
        EXPECT_EQ(error.errorCase(), Error::Case::evidenceRenderFailed);
    }
    EXPECT_EQ(engine.dehazeEvidenceCache().entryCount(), 0u);
}

// The evidence queue is held busy while a preview waits for it; the preview is cancelled
// meanwhile, and when its work item runs it stops at its first check: nothing is measured or
// stored.
TEST_F(DehazeThroughTheEngine, APreviewCancelledWhileItsEvidenceWaitsStoresNothing)
{
    const Image source = hazyNegative();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    DehazeEvaluator::evidenceQueue().async([released, &holding] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();
    CancellationToken token;
    const auto before = computations();
    auto result = std::async(std::launch::async, [&] {
        engine.renderPreview(source, dehazed(), analysis, {}, 1.0, std::nullopt, token);
    });
    // A moment for the preview to reach the queue (it ends cancelled either way: before the lane,
    // or at the evidence's first check).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    token.cancel();
    release.set_value();
    EXPECT_THROW(result.get(), CancellationError);
    EXPECT_EQ(computations(), before);
    EXPECT_EQ(engine.dehazeEvidenceCache().entryCount(), 0u);
}

// --- the dehaze input kept across previews -------------------------------------------------------

// Through the engine: every re-render gives the pixels of an engine that keeps nothing (the same
// renders, its memo emptied before each), whether it read the kept input (a change after the
// dehaze) or had to make it again (a change before it); each of the latter changes the picture,
// so a stale input would show.
TEST_F(DehazeThroughTheEngine, KeptInputGivesThePixelsOfAnEngineThatKeepsNothing)
{
    CoreImageConversionEngine reference(true);
    auto unkept = [&](const Image& source, const NegativeConversionRecipe& recipe, const NegativeAutoAnalysis& a,
                      double scale) {
        reference.dehazeInputMemo().clear();
        return reference.renderPreview(source, recipe, a, {}, scale, std::nullopt);
    };
    const Image source = hazyNegative();
    NegativeConversionRecipe base = dehazed();
    base.texture = 30;
    base.presenceAlgorithmVersion = "presence-v1";
    const Image first = preview(source, base);
    EXPECT_TRUE(samePixels(first, unkept(source, base, analysis, 1)));
    EXPECT_EQ(engine.dehazeInputMemo().entryCount(), 1u);
    struct Row {
        const char* name;
        void (*change)(NegativeConversionRecipe&, NegativeAutoAnalysis&, double&);
        bool upstream;  // changes the image before the dehaze
    };
    const Row rows[] = {
        {"a grade value", [](NegativeConversionRecipe& r, NegativeAutoAnalysis&, double&) { r.gradeShadowsAmount = 30; }, false},
        {"the dehaze amount", [](NegativeConversionRecipe& r, NegativeAutoAnalysis&, double&) { r.dehaze = -25; }, false},
        {"exposure", [](NegativeConversionRecipe& r, NegativeAutoAnalysis&, double&) { r.exposure = 0.4; }, true},
        {"texture", [](NegativeConversionRecipe& r, NegativeAutoAnalysis&, double&) { r.texture = -40; }, true},
        {"the analysis", [](NegativeConversionRecipe&, NegativeAutoAnalysis& a, double&) { a.red.tWhite *= 0.6; }, true},
        {"the detail scale", [](NegativeConversionRecipe&, NegativeAutoAnalysis&, double& scale) { scale = 0.5; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NegativeConversionRecipe recipe = base;
        NegativeAutoAnalysis changedAnalysis = analysis;
        double scale = 1;
        row.change(recipe, changedAnalysis, scale);
        EXPECT_TRUE(samePixels(engine.renderPreview(source, recipe, changedAnalysis, {}, scale, std::nullopt),
                               unkept(source, recipe, changedAnalysis, scale)));
        if (row.upstream) {
            NegativeConversionRecipe undehazed = recipe, baseUndehazed = base;
            undehazed.dehaze = 0;
            baseUndehazed.dehaze = 0;
            EXPECT_FALSE(samePixels(unkept(source, undehazed, changedAnalysis, scale),
                                    unkept(source, baseUndehazed, analysis, 1)));
        }
        // Back to the first edit (its input made again after an upstream change).
        EXPECT_TRUE(samePixels(preview(source, base), first));
        unkept(source, base, analysis, 1);
    }
    // A new source bitmap with other pixels.
    const Image other = hazyNegative(0.2f);
    EXPECT_TRUE(samePixels(preview(other, base), unkept(other, base, analysis, 1)));
    EXPECT_EQ(engine.dehazeInputMemo().entryCount(), 1u);  // the frame's scope
}

// A new analysis of the frame (another film base, say) with the recipe unchanged changes the image
// each dehaze measures its airlight on: the next render gives the pixels of an engine that never
// saw the old analysis, for the frame's dehaze and for a layer's, and so does going back.
TEST_F(DehazeThroughTheEngine, AReanalysedFrameDehazesAsAnEngineThatNeverSawTheOldAnalysis)
{
    const Image source = hazyNegative();
    NegativeAutoAnalysis rebased = analysis;  // a film base measured elsewhere on the strip
    rebased.red.tBase *= 0.7;
    rebased.green.tBase *= 0.8;
    rebased.blue.tBase *= 0.6;
    MaskComponent top = test::componentOf(MaskKind::linearGradient);
    top.startX = top.endX = 0.5;
    top.startY = 0.3;
    top.endY = 0.7;
    MaskLayer layer = test::layerOf({top});
    layer.dehaze = 60;
    NegativeConversionRecipe layered;
    layered.dehazeAlgorithmVersion = "dehaze-v2";
    layered.maskLayers = {layer};
    struct Row {
        const char* name;
        NegativeConversionRecipe recipe;
    };
    const Row rows[] = {{"the frame's dehaze", dehazed(60)}, {"a layer's dehaze", layered}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto fresh = [&](const NegativeAutoAnalysis& a) {
            CoreImageConversionEngine unseen(true);
            return unseen.renderPreview(source, row.recipe, a, {}, 1, std::nullopt);
        };
        auto exportedFresh = [&](const NegativeAutoAnalysis& a) {
            CoreImageConversionEngine unseen(true);
            return unseen.renderExport(source, row.recipe, a, std::nullopt);
        };
        CoreImageConversionEngine reanalysed(true);
        const Image first = reanalysed.renderPreview(source, row.recipe, analysis, {}, 1, std::nullopt);
        ASSERT_FALSE(samePixels(first, fresh(rebased)));  // the new analysis shows
        EXPECT_TRUE(samePixels(reanalysed.renderPreview(source, row.recipe, rebased, {}, 1, std::nullopt), fresh(rebased)));
        EXPECT_TRUE(samePixels(reanalysed.renderExport(source, row.recipe, rebased, std::nullopt), exportedFresh(rebased)));
        EXPECT_TRUE(samePixels(reanalysed.renderPreview(source, row.recipe, analysis, {}, 1, std::nullopt), first));
        EXPECT_TRUE(samePixels(first, fresh(analysis)));
    }
}

// A drag of the colour stages' sliders makes the dehaze input again from the image they start
// from, kept once two renders in a row ask for it: every render gives the pixels of an engine
// that keeps nothing, and a change before the colour stages (black point, midpoint) between them
// is never served the image kept for the values before it.
TEST_F(DehazeThroughTheEngine, ADragOfTheColourStagesGivesThePixelsOfAnEngineThatKeepsNothing)
{
    CoreImageConversionEngine reference(true);
    const Image source = hazyNegative();
    NegativeConversionRecipe recipe = dehazed();
    recipe.clarity = 30;
    recipe.presenceAlgorithmVersion = "presence-v1";
    struct Row {
        const char* name;
        void (*change)(NegativeConversionRecipe&);
    };
    const Row rows[] = {
        {"exposure", [](NegativeConversionRecipe& r) { r.exposure = 0.3; }},
        {"exposure again", [](NegativeConversionRecipe& r) { r.exposure = 0.31; }},
        {"contrast", [](NegativeConversionRecipe& r) { r.contrast = 25; }},
        {"the tone curve", [](NegativeConversionRecipe& r) {
             r.toneCurve.setPoints({{0, 0}, {0.5, 0.6}, {1, 1}}, ToneCurveChannel::master);
         }},
        {"clarity", [](NegativeConversionRecipe& r) { r.clarity = -20; }},
        {"the black point", [](NegativeConversionRecipe& r) { r.blackPoint = 0.05; }},
        {"exposure after the black point", [](NegativeConversionRecipe& r) { r.exposure = 0.5; }},
        {"exposure once more", [](NegativeConversionRecipe& r) { r.exposure = 0.55; }},
        {"the midpoint", [](NegativeConversionRecipe& r) { r.midpoint = 0.4; }},
        {"exposure after the midpoint", [](NegativeConversionRecipe& r) { r.exposure = 0.6; }},
    };
    preview(source, recipe);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const NegativeConversionRecipe before = recipe;
        row.change(recipe);
        reference.dehazeInputMemo().clear();
        const Image expected = reference.renderPreview(source, recipe, analysis, {}, 1, std::nullopt);
        EXPECT_TRUE(samePixels(preview(source, recipe), expected));
        reference.dehazeInputMemo().clear();
        EXPECT_FALSE(samePixels(expected, reference.renderPreview(source, before, analysis, {}, 1, std::nullopt)));
    }
}

TEST_F(DehazeThroughTheEngine, OnlyADehazedPreviewKeepsItsInput)
{
    const Image source = hazyNegative();
    preview(source, NegativeConversionRecipe());
    preview(source, dehazed(0));
    EXPECT_EQ(engine.dehazeInputMemo().entryCount(), 0u);
    preview(source, dehazed());
    EXPECT_EQ(engine.dehazeInputMemo().entryCount(), 1u);
}

DehazeInputKey inputKeyFor(const Image& source, double exposure = 0, int scope = -1)
{
    NegativeConversionRecipe recipe;
    recipe.exposure = exposure;
    DehazeInputKey key{frameDehazeEvidenceKey(recipe, source.witness(), {}, 1), std::nullopt, std::nullopt};
    key.upstream.scopeIndex = scope;
    return key;
}

// A kept image: the pixels of `extent` in memory; `made` counts the calls.
std::function<RenderImage()> keeping(const PixelRect& extent, int& made)
{
    return [extent, &made] {
        ++made;
        return imageFromBuffer(std::make_shared<const PixelBuffer>(extent));
    };
}

TEST(DehazeInputMemo, KeepsOneImagePerScopeForTheMostRecentlyUsedScopes)
{
    DehazeInputMemo memo;
    const Image source = bitmap();
    int made = 0;
    auto keep = [&](double exposure, int scope) {
        return memo.keptImage(inputKeyFor(source, exposure, scope), keeping({0, 0, 4, 3}, made));
    };
    const RenderImage kept = keep(0, -1);
    EXPECT_TRUE(keep(0, -1).isSameImage(kept));
    EXPECT_EQ(made, 1);
    // Another edit of the same scope replaces its image.
    keep(0.5, -1);
    EXPECT_EQ(memo.entryCount(), 1u);
    keep(0, -1);
    EXPECT_EQ(made, 3);
    // Other scopes are kept beside it, up to the capacity.
    for (int scope = 0; scope + 1 < int(DehazeInputMemo::capacity); ++scope)
        keep(0, scope);
    EXPECT_EQ(memo.entryCount(), DehazeInputMemo::capacity);
    made = 0;
    keep(0, -1);  // now the most recent
    keep(0, 7);   // drops scope 0, the least recently used
    EXPECT_EQ(memo.entryCount(), DehazeInputMemo::capacity);
    EXPECT_EQ(made, 1);
    keep(0, -1);
    keep(0, 1);
    EXPECT_EQ(made, 1);
    keep(0, 0);
    EXPECT_EQ(made, 2);
    // Another analysis is another key.
    DehazeInputKey analysed = inputKeyFor(source);
    analysed.analysis = test::analysisWith(QSFilmTypeClassification::colorNegative);
    memo.keptImage(analysed, keeping({0, 0, 4, 3}, made));
    EXPECT_EQ(made, 3);
}

TEST(DehazeInputMemo, AFreedSourceAndAnImageLargerThanAPreviewAreNotKept)
{
    DehazeInputMemo memo;
    int made = 0;
    std::optional<DehazeInputKey> freedKey;
    {
        const Image freed = bitmap();
        freedKey = inputKeyFor(freed);
        memo.keptImage(*freedKey, keeping({0, 0, 4, 3}, made));
    }
    memo.keptImage(*freedKey, keeping({0, 0, 4, 3}, made));
    EXPECT_EQ(made, 2);

    // Pixels a stage would compute over a larger extent (no memory is taken for them here).
    const Image source = bitmap();
    const PixelRect large{0, 0, 2049, 2048};
    auto largeImage = [&] {
        ++made;
        return generatePixels(large, [](double, double) { return Rgba{0, 0, 0, 1}; });
    };
    made = 0;
    memo.keptImage(inputKeyFor(source), largeImage);
    memo.keptImage(inputKeyFor(source), largeImage);
    EXPECT_EQ(made, 2);
    const PixelRect preview{0, 0, 2048, 2048};
    auto previewImage = [&] {
        ++made;
        return generatePixels(preview, [](double, double) { return Rgba{0, 0, 0, 1}; });
    };
    memo.keptImage(inputKeyFor(source, 1), previewImage);
    memo.keptImage(inputKeyFor(source, 1), previewImage);
    EXPECT_EQ(made, 3);
}

// The colour stages' start is kept on the second ask under the same key, let go of on a new one.
TEST(DehazeInputMemo, KeepsTheColourStartOnceTwoRendersInARowAskForIt)
{
    DehazeInputMemo memo;
    const Image source = bitmap();
    int made = 0;
    auto start = [&](double exposure) {
        return memo.colourStart(inputKeyFor(source, exposure), {0, 0, 4, 3}, keeping({0, 0, 4, 3}, made));
    };
    EXPECT_TRUE(start(0).isNull());
    const RenderImage kept = start(0);
    EXPECT_FALSE(kept.isNull());
    EXPECT_TRUE(start(0).isSameImage(kept));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(start(0.5).isNull());  // another key: nothing kept for it yet, the old one let go of
    EXPECT_TRUE(start(0).isNull());
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(start(0).isNull());
    EXPECT_EQ(made, 2);
    memo.clear();
    EXPECT_TRUE(start(0).isNull());
    // An image larger than a preview is never kept: it is not even rendered for it.
    const PixelRect large{0, 0, 2049, 2048};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(memo.colourStart(inputKeyFor(source, 1), large, keeping(large, made)).isNull());
    EXPECT_EQ(made, 2);
}

TEST(DehazeInputMemo, DepthMapsAreKeptWithTheirImageForOneAirlight)
{
    DehazeInputMemo memo;
    const Image source = bitmap();
    int made = 0;
    const std::array<double, 3> airlight{0.8, 0.7, 0.6};
    // Without its image in the memo the maps are made every time.
    memo.depthMaps(inputKeyFor(source), airlight, keeping({0, 0, 4, 3}, made));
    memo.depthMaps(inputKeyFor(source), airlight, keeping({0, 0, 4, 3}, made));
    EXPECT_EQ(made, 2);
    memo.keptImage(inputKeyFor(source), keeping({0, 0, 4, 3}, made));
    made = 0;
    const RenderImage maps = memo.depthMaps(inputKeyFor(source), airlight, keeping({0, 0, 4, 3}, made));
    EXPECT_TRUE(memo.depthMaps(inputKeyFor(source), airlight, keeping({0, 0, 4, 3}, made)).isSameImage(maps));
    EXPECT_EQ(made, 1);
    memo.depthMaps(inputKeyFor(source), {0.8, 0.7, 0.5}, keeping({0, 0, 4, 3}, made));
    memo.depthMaps(inputKeyFor(source, 0.5), {0.8, 0.7, 0.5}, keeping({0, 0, 4, 3}, made));
    DehazeInputKey framed = inputKeyFor(source);
    framed.frameRect = Rect{0, 0, 8, 6};
    memo.depthMaps(framed, airlight, keeping({0, 0, 4, 3}, made));
    EXPECT_EQ(made, 4);
    memo.clear();
    EXPECT_EQ(memo.entryCount(), 0u);
}

}  // namespace
}  // namespace brisane
