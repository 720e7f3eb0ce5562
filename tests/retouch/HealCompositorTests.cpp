/*
 * Checks the healing of spots on a source image: donor spots are handled by the compositor itself,
 * spots without an engine go to the conversion engine's filter healing, and other identifiers go
 * to an inpainting model on square crops, or to the filter healing when there is no model or the
 * source is under 512 pixels on a side. Spots take effect in list order, so a later stretch sees
 * the result of the one before. A recording wrapper around the real engine shows which spots it
 * was given and on what pixels. The dirty regions predicted for a list must cover the pixels a
 * bake changes.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>
#include <mutex>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/HealCompositor.h"
#include "Brisane/retouch/HealTileGroups.h"
#include "Brisane/retouch/InpaintingModel.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "support/TestPaths.h"
#include "retouch/RetouchTestSupport.h"

using brisane::AlphaMode;
using brisane::CancellationError;
using brisane::CancellationToken;
using brisane::ColorSpace;
using brisane::CoreImageConversionEngine;
using brisane::EngineError;
using brisane::FilmType;
using brisane::HealCompositor;
using brisane::HealSpot;
using brisane::HealTileGroup;
using brisane::Image;
using brisane::NegativeAutoAnalysis;
using brisane::NegativeConversionRecipe;
using brisane::Rect;

namespace {

constexpr const char* donor = HealSpot::donorLevelEngine;
// The model version of the fake below plus the suffix that currentEngineVersion adds; a change to
// either has to be made here too, or the identifier tests fail.
const std::string lama = "lama-fp16-coreml-1-heal-full-feather-v3";

// Positions are fractions of the image's width and height, the radius a fraction of the width:
// 0.01 on 4000 pixels gives 40. An engine left out means filter healing. The stroke number matters
// to model spots, which share a crop only within one stroke.
HealSpot spotAt(double x, double y, double radius, std::optional<std::string> engine = std::nullopt,
                std::int64_t stroke = 0)
{
    HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = radius;
    spot.engine = std::move(engine);
    spot.stroke = stroke;
    return spot;
}

// The real engine, with every filter-healing call recorded (and a hook to run inside it).
class RecordingEngine final : public brisane::NegativeConversionEngine {
public:
    NegativeAutoAnalysis analyze(const Image& source) override { return engine_.analyze(source); }
    Image renderPreview(const Image& from, const NegativeConversionRecipe& recipe,
                        const std::optional<NegativeAutoAnalysis>& analysis, const CancellationToken& token) override
    {
        return engine_.renderPreview(from, recipe, analysis, token);
    }
    Image renderExport(const Image& from, const NegativeConversionRecipe& recipe,
                       const std::optional<NegativeAutoAnalysis>& analysis, std::optional<int> maxLongEdge,
                       const CancellationToken& token) override
    {
        return engine_.renderExport(from, recipe, analysis, maxLongEdge, token);
    }
    // Records the call before the hook runs, so a call counts even when the hook throws and the
    // real healing does not happen. The recorded image is the input, not the healed result.
    Image renderHealedSource(const Image& from, const std::vector<HealSpot>& spots) override
    {
        {
            // The lock covers only the list; it is released before the hook and the healing, so
            // neither runs while the mutex is held.
            std::lock_guard lock(mutex_);
            calls.push_back({from, spots});
        }
        if (onHeal)
            onHeal();
        return engine_.renderHealedSource(from, spots);
    }

    struct Call {
        Image from;
        std::vector<HealSpot> spots;
    };
    std::vector<Call> calls;
    // Runs on the calling thread inside renderHealedSource, between the record and the real
    // healing; empty means no hook.
    std::function<void()> onHeal;

private:
    CoreImageConversionEngine engine_{true};
    std::mutex mutex_;
};

class FakeInpaintingModel final : public brisane::InpaintingModel {
public:
    explicit FakeInpaintingModel(bool inverts = false) : inverts_(inverts) {}
    const std::string& modelVersion() const override { return version_; }
    // The tile itself, or 1 − the tile.
    std::vector<float> inpaintTile(std::span<const float> tile, std::span<const float>) const override
    {
        // The mask, the second argument, is ignored: the whole tile comes back, and limiting the
        // change to the spot is left to the compositor.
        std::vector<float> output(tile.begin(), tile.end());
        // Inverting makes a model bake visible, as a plain copy hands the compositor the tile's
        // own values again.
        if (inverts_)
            for (float& value : output)
                value = 1 - value;
        return output;
    }

private:
    bool inverts_;
    std::string version_ = "lama-fp16-coreml-1";
};

// Transmission points of a black-and-white negative.
NegativeAutoAnalysis testAnalysis()
{
    NegativeAutoAnalysis analysis;
    analysis.red = {0.05, 0.7, std::nullopt};
    analysis.green = {0.05, 0.7, std::nullopt};
    analysis.blue = {0.05, 0.7, std::nullopt};
    analysis.luminance = {0.05, 0.7, std::nullopt};
    return analysis;
}

Image opaqueNoise(int width, int height, int seed, ColorSpace space = ColorSpace::sRGB())
{
    cv::Mat mat(height, width, CV_16UC4);
    cv::randu(mat, 15000, 45000);
    // A generator with its own seed fills the matrix, so equal seeds give equal images whatever
    // ran before. The range 15000 to 45000 stays clear of 0 and 65535, which leaves room for a
    // change in either direction.
    cv::RNG rng(seed);
    rng.fill(mat, cv::RNG::UNIFORM, 15000, 45000);
    // The fill also put noise into alpha; full alpha makes the premultiplied colours valid, since
    // no colour may exceed its alpha.
    mat.forEach<cv::Vec4w>([](cv::Vec4w& p, const int*) { p[3] = 65535; });
    return brisane::makeImage(mat, std::move(space), AlphaMode::premultiplied);
}

const cv::Mat& pixelsOf(const Image& image) { return brisane::imagePixels(image); }

// Largest absolute difference of any sample, alpha included; 0 means identical pixels. Both images
// must have the same size and sample type, so an 8-bit source cannot be compared with its 16-bit
// bake.
double difference(const Image& a, const Image& b) { return cv::norm(pixelsOf(a), pixelsOf(b), cv::NORM_INF); }

}  // namespace

TEST(HealCompositor, EngineIdentifiers)
{
    struct Row {
        const char* name;
        std::optional<std::string> engine;
        bool donorEngine, mlEngine;
    };
    // Only an exact match of the donor identifier counts, case included; any other text is a model
    // identifier, and a spot without one is neither of the two.
    const Row rows[] = {
        {"none", std::nullopt, false, false},
        {"donor", std::string(donor), true, false},
        {"third generation", lama, false, true},
        {"second generation", std::string("lama-fp16-coreml-1-heal-full-feather-v2"), false, true},
        {"anything else", std::string("lama-1"), false, true},
        {"empty", std::string(), false, true},
        {"donor with another case", std::string("Heal-donor-level-v1"), false, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(HealCompositor::isDonorEngine(row.engine), row.donorEngine) << row.name;
        EXPECT_EQ(HealCompositor::isMLEngine(row.engine), row.mlEngine) << row.name;
    }
    EXPECT_STREQ(HealCompositor::donorEngineVersion, "heal-donor-level-v1");
    EXPECT_EQ(HealCompositor::currentEngineVersion("lama-fp16-coreml-1"), lama);
    auto engine = std::make_shared<RecordingEngine>();
    EXPECT_EQ(HealCompositor(engine).modelVersion(), std::nullopt);
    EXPECT_EQ(HealCompositor(engine, std::make_shared<FakeInpaintingModel>()).modelVersion(), lama);
}

TEST(HealCompositor, ResolvedDonorOffset)
{
    // 1000 × 800 unless said otherwise; radius 0.01: r = 10, l = 15.
    using Offset = HealCompositor::DonorOffset;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        double x, y, radius, dx, dy;
        int width, height;
        std::optional<Offset> expected;
    };
    // The donor centre must stay l = 15 pixels inside the image, so at cx = 15 a move to the left
    // shrinks to 0 and counts as no offset. An offset of 10 widths is first cut to 4 (4000
    // pixels), then to 985 − 500 = 485. Both dx and dy scale with the width: −0.5 is −500 pixels,
    // and from cy = 80 only 80 − 15 = 65 remain. Rounding gives −12.5 → −13 and 2.5 → 3. With
    // radius 0.4, l is 600, and 1200 pixels do not fit into 1000.
    const Row rows[] = {
        {"no offset", 0.5, 0.5, 0.01, 0, 0, 1000, 800, std::nullopt},
        {"an offset that clamps to (0, 0): cx = l", 0.015, 0.5, 0.01, -0.005, 0, 1000, 800, std::nullopt},
        {"plain", 0.5, 0.5, 0.01, 0.1, 0.05, 1000, 800, Offset{0.1, 0.05, 100, 50, false, false}},
        {"dy in image widths", 0.5, 0.5, 0.01, 0, 0.1, 1000, 500, Offset{0, 0.1, 0, 100, false, false}},
        {"halves away from zero", 0.5, 0.5, 0.01, -0.0125, 0.0025, 1000, 800, Offset{-0.013, 0.003, -13, 3, false, true}},
        {"overlapping: 20 pixels is under 2 l", 0.5, 0.5, 0.01, 0.02, 0, 1000, 800, Offset{0.02, 0, 20, 0, false, true}},
        {"10 widths: 4 widths, then inside", 0.5, 0.5, 0.01, 10, 0, 1000, 800, Offset{0.485, 0, 485, 0, true, false}},
        {"beyond the top", 0.5, 0.1, 0.01, 0, -0.5, 1000, 800, Offset{0, -0.065, 0, -65, true, false}},
        {"no room for the donor disc", 0.5, 0.5, 0.4, 0.1, 0, 1000, 800, std::nullopt},
        {"x not a number", nan, 0.5, 0.01, 0.1, 0, 1000, 800, std::nullopt},
        {"dx not finite", 0.5, 0.5, 0.01, std::numeric_limits<double>::infinity(), 0, 1000, 800, std::nullopt},
        {"beyond a million", 2e6, 0.5, 0.01, 0.1, 0, 1000, 800, std::nullopt},
        {"no width", 0.5, 0.5, 0.01, 0.1, 0, 0, 800, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<Offset> offset =
            HealCompositor::resolvedDonorOffset(row.x, row.y, row.radius, row.dx, row.dy, row.width, row.height);
        ASSERT_EQ(offset.has_value(), row.expected.has_value()) << row.name;
        if (!offset)
            continue;
        EXPECT_EQ(offset->pixelDX, row.expected->pixelDX) << row.name;
        EXPECT_EQ(offset->pixelDY, row.expected->pixelDY) << row.name;
        // The fractions are recomputed from the whole pixels: −13 / 1000 gives −0.013, not the
        // −0.0125 asked for.
        EXPECT_NEAR(offset->dx, row.expected->dx, 1e-12) << row.name;
        EXPECT_NEAR(offset->dy, row.expected->dy, 1e-12) << row.name;
        EXPECT_EQ(offset->wasClamped, row.expected->wasClamped) << row.name;
        EXPECT_EQ(offset->overlapsSpot, row.expected->overlapsSpot) << row.name;
    }
}

TEST(HealCompositor, ConservativeDirtyRegions)
{
    HealCompositor compositor(std::make_shared<RecordingEngine>());  // no model: the 512 rule alone decides
    struct Row {
        const char* name;
        std::vector<HealSpot> spots;
        int width, height;
        std::vector<Rect> expected;
    };
    // At radius 0.01 on 4000 pixels r is 40, so a region reaches 1.5 × 40 + 2 = 62 pixels each
    // way: 2000 − 62 = 1938, and 124 wide. A spot at the corner keeps the 62 pixels inside. The
    // model spot gets its whole crop, from 2000 − 256 = 1744. On the 500-pixel image r is 5 and
    // the reach 9.5, widened to whole pixels: 240.5 to 259.5 becomes 240 to 260.
    const Row rows[] = {
        {"no spots", {}, 4000, 3000, {}},
        {"no width", {spotAt(0.5, 0.5, 0.01, std::string(donor))}, 0, 3000, {}},
        {"donor spot: 1.5 r + 2 = 62", {spotAt(0.5, 0.5, 0.01, std::string(donor))}, 4000, 3000, {{1938, 1438, 124, 124}}},
        {"filter spot alike", {spotAt(0.5, 0.5, 0.01)}, 4000, 3000, {{1938, 1438, 124, 124}}},
        {"clipped at the corner", {spotAt(0, 0, 0.01)}, 4000, 3000, {{0, 0, 62, 62}}},
        {"outside: left out", {spotAt(2, 0.5, 0.01)}, 4000, 3000, {}},
        {"model spot: its tile group", {spotAt(0.5, 0.5, 0.01, lama)}, 4000, 3000, {{1744, 1244, 512, 512}}},
        {"model spot under 512: a filter spot", {spotAt(0.5, 0.5, 0.01, lama)}, 500, 400, {{240, 190, 20, 20}}},
        {"in list order, unmerged",
         {spotAt(0.5, 0.5, 0.01, std::string(donor)), spotAt(0.5, 0.5, 0.01, lama), spotAt(0.25, 0.25, 0.01)},
         4000,
         3000,
         {{1938, 1438, 124, 124}, {1744, 1244, 512, 512}, {938, 688, 124, 124}}},
        {"a NaN position counts as 0", {spotAt(std::numeric_limits<double>::quiet_NaN(), 0.5, 0.01)}, 4000, 3000,
         {{0, 1438, 62, 124}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(compositor.conservativeDirtyRegions(row.spots, row.width, row.height), row.expected) << row.name;
}

TEST(HealCompositor, TileGroups)
{
    // Radius 0.002 on 2000 pixels: r = 4, so each spot needs its 8 pixels plus 2 × 96 of margin.
    const auto stroke = [](std::vector<double> xs, std::int64_t number) {
        // Takes pixel columns and divides by 2000, so it is only right for rows with that width.
        std::vector<HealSpot> spots;
        for (double x : xs)
            spots.push_back(spotAt(x / 2000, 0.5, 0.002, lama, number));
        return spots;
    };
    const auto join = [](std::vector<HealSpot> a, const std::vector<HealSpot>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Row {
        const char* name;
        std::vector<HealSpot> spots;
        int width, height;
        std::vector<std::tuple<int, int, int, int>> expected;  // spots, cropX, cropY, cropSide
    };
    // Columns 100 and 412 span 96 to 416, 320 pixels, plus 192 of margin: exactly 512. One column
    // more makes 513 and a new group. In the long stroke 100 to 400 need 308 + 192 = 500 and a
    // fifth spot would need 600, so the next group starts at 500; its crop is centred on 650, at
    // 650 − 256 = 394. Crops past an edge are moved inward: 990 − 256 = 734 becomes 1000 − 512 =
    // 488.
    const Row rows[] = {
        {"neighbours of two strokes: two groups", join(stroke({1000}, 1), stroke({1010}, 2)), 2000, 1000,
         {{1, 744, 244, 512}, {1, 754, 244, 512}}},
        {"exactly 512 stays one group", stroke({100, 412}, 1), 2000, 1000, {{2, 0, 244, 512}}},
        {"513 splits", stroke({100, 413}, 1), 2000, 1000, {{1, 0, 244, 512}, {1, 157, 244, 512}}},
        {"a long stroke splits at the spot that would pass 512", stroke({100, 200, 300, 400, 500, 600, 700, 800, 900}, 3),
         2000, 1000, {{4, 0, 244, 512}, {4, 394, 244, 512}, {1, 644, 244, 512}}},
        {"radius 0.2 on 3000 × 2500: 2048", {spotAt(0.5, 0.5, 0.2, lama)}, 3000, 2500, {{1, 476, 226, 2048}}},
        {"radius 0.2 on 2000 × 3000: exactly 2000", {spotAt(0.5, 0.5, 0.2, lama)}, 2000, 3000, {{1, 0, 500, 2000}}},
        {"shifted inward at the corner", {spotAt(0.99, 0.01, 0.002, lama)}, 1000, 800, {{1, 488, 0, 512}}},
        {"a 512 square: the whole image", {spotAt(0.9, 0.1, 0.01, lama)}, 512, 512, {{1, 0, 0, 512}}},
        {"a million widths: 2048, clipped to the image", {spotAt(0.5, 0.5, 1e6, lama)}, 1000, 800, {{1, 0, 0, 800}}},
    };
    for (const Row& row : rows) {
        const std::vector<HealTileGroup> groups = brisane::makeTileGroups(row.spots, row.width, row.height);
        ASSERT_EQ(groups.size(), row.expected.size()) << row.name;
        for (std::size_t k = 0; k < groups.size(); ++k) {
            const auto [spots, x, y, side] = row.expected[k];
            EXPECT_EQ(int(groups[k].spots.size()), spots) << row.name << " #" << k;
            EXPECT_EQ(groups[k].cropX, x) << row.name << " #" << k;
            EXPECT_EQ(groups[k].cropY, y) << row.name << " #" << k;
            EXPECT_EQ(groups[k].cropSide, side) << row.name << " #" << k;
        }
    }
}

TEST(HealCompositor, EmptyListReturnsTheVerySource)
{
    const Image source = opaqueNoise(64, 48, 1);
    // An empty list gives back the image it was handed, and not an equal copy converted to the
    // working format.
    EXPECT_TRUE(HealCompositor(std::make_shared<RecordingEngine>()).bakeHealedSource(source, {}, std::nullopt, std::nullopt)
                    .isSameImage(source));
}

TEST(HealCompositor, DonorLegacyDonorMakeThreeRunsAroundOneEngineCall)
{
    auto engine = std::make_shared<RecordingEngine>();
    HealCompositor compositor(engine);
    const Image source = opaqueNoise(300, 240, 2, ColorSpace::displayP3());
    const HealSpot first = spotAt(0.3, 0.4, 0.02, std::string(donor));
    // The filter spot in the middle cuts the donor spots into two stretches; merging them would
    // change what the last spot reads.
    const HealSpot legacy = spotAt(0.5, 0.5, 0.02);
    const HealSpot last = spotAt(0.32, 0.42, 0.02, std::string(donor));  // overlaps the first: sees its result

    const Image baked = compositor.bakeHealedSource(source, {first, legacy, last}, std::nullopt, std::nullopt);
    // Checked before the stepwise run below, which calls the same engine and adds another record.
    ASSERT_EQ(engine->calls.size(), 1u);
    EXPECT_EQ(engine->calls[0].spots, std::vector<HealSpot>{legacy});

    // The same, one step at a time.
    const Image afterFirst = compositor.bakeHealedSource(source, {first}, std::nullopt, std::nullopt);
    EXPECT_EQ(difference(engine->calls[0].from, afterFirst), 0) << "the first stretch is finished before the engine runs";
    const Image afterLegacy = engine->renderHealedSource(afterFirst, {legacy});
    const Image stepwise = compositor.bakeHealedSource(afterLegacy, {last}, std::nullopt, std::nullopt);
    EXPECT_EQ(difference(baked, stepwise), 0);
    EXPECT_GT(difference(baked, source), 0);
    EXPECT_EQ(baked.colorSpace(), ColorSpace::displayP3());
    EXPECT_EQ(baked.alphaMode(), AlphaMode::premultiplied);
    EXPECT_EQ(baked.depth(), brisane::PixelDepth::uint16);
}

TEST(HealCompositor, ModelSpotsFallBackToTheFilterHealingWithoutAModelOrOnSmallSources)
{
    const HealSpot model = spotAt(0.5, 0.5, 0.01, lama);
    const HealSpot donorSpot = spotAt(0.3, 0.3, 0.01, std::string(donor));
    struct Row {
        const char* name;
        bool withModel;
        int width, height;
    };
    // Two rows give the model but fall one pixel short of 512 on one side, so either side alone is
    // enough to turn the model off.
    const Row rows[] = {
        {"no model", false, 600, 520},
        {"a model, 511 wide", true, 511, 600},
        {"a model, 511 high", true, 600, 511},
    };
    for (const Row& row : rows) {
        auto engine = std::make_shared<RecordingEngine>();
        HealCompositor compositor(engine, row.withModel ? std::make_shared<FakeInpaintingModel>() : nullptr);
        const Image source = opaqueNoise(row.width, row.height, 3);
        const Image baked = compositor.bakeHealedSource(source, {model, donorSpot, model}, std::nullopt, std::nullopt);
        // Two calls with one spot each: the donor spot between them keeps the two fallback spots
        // from being merged into one call.
        ASSERT_EQ(engine->calls.size(), 2u) << row.name;
        EXPECT_EQ(engine->calls[0].spots, std::vector<HealSpot>{model}) << row.name;
        EXPECT_EQ(engine->calls[1].spots, std::vector<HealSpot>{model}) << row.name;
        EXPECT_GT(difference(engine->calls[1].from, engine->calls[0].from), 0) << row.name << ": the donor spot ran between";
    }
}

TEST(HealCompositor, SpotsAreSanitisedBeforeTheyAreBaked)
{
    auto engine = std::make_shared<RecordingEngine>();
    HealCompositor compositor(engine);
    // NaN becomes 0, and values beyond a million are cut to ±1e6, the negative radius included:
    // 3e6 → 1e6, −5e6 → −1e6.
    HealSpot wild = spotAt(std::numeric_limits<double>::quiet_NaN(), 3e6, -5e6);
    compositor.bakeHealedSource(opaqueNoise(40, 30, 4), {wild}, std::nullopt, std::nullopt);
    ASSERT_EQ(engine->calls.size(), 1u);
    EXPECT_EQ(engine->calls[0].spots[0].x, 0);
    EXPECT_EQ(engine->calls[0].spots[0].y, 1e6);
    EXPECT_EQ(engine->calls[0].spots[0].radius, -1e6);

    // A donor spot of a million widths costs nothing and changes nothing.
    const Image source = opaqueNoise(400, 300, 5);
    const Image baked = compositor.bakeHealedSource(source, {spotAt(1e6, -1e6, 1e6, std::string(donor))}, std::nullopt,
                                                    std::nullopt);
    EXPECT_EQ(difference(baked, source), 0);
}

TEST(HealCompositor, WorkingBufferIsSixteenBitRgbaInTheSourcesRgbSpace)
{
    HealCompositor compositor(std::make_shared<RecordingEngine>());
    const HealSpot spot = spotAt(0.4, 0.5, 0.03, std::string(donor));
    cv::Mat grey(120, 160, CV_8UC1);
    cv::randu(grey, 60, 200);
    const Image fromGrey = compositor.bakeHealedSource(
        brisane::makeImage(grey, ColorSpace::named(brisane::NamedColorSpace::grayGamma22)), {spot}, std::nullopt,
        std::nullopt);
    EXPECT_EQ(fromGrey.colorSpace(), ColorSpace::sRGB());
    EXPECT_EQ(fromGrey.channels(), 4);
    EXPECT_EQ(fromGrey.depth(), brisane::PixelDepth::uint16);
    EXPECT_EQ(fromGrey.alphaMode(), AlphaMode::premultiplied);

    cv::Mat rgb(120, 160, CV_8UC3);
    cv::randu(rgb, 60, 200);
    const Image source = brisane::makeImage(rgb, ColorSpace::displayP3());
    const Image fromRgb = compositor.bakeHealedSource(source, {spot}, std::nullopt, std::nullopt);
    EXPECT_EQ(fromRgb.colorSpace(), ColorSpace::displayP3());
    // Pixel (5, 5) is far from the spot, centred at (64, 60) with r = 4.8. There 8-bit samples
    // only widen by 257, with no colour conversion, since source and buffer share Display P3.
    EXPECT_EQ(pixelsOf(fromRgb).at<cv::Vec4w>(5, 5), cv::Vec4w(rgb.at<cv::Vec3b>(5, 5)[0] * 257,
                                                                rgb.at<cv::Vec3b>(5, 5)[1] * 257,
                                                                rgb.at<cv::Vec3b>(5, 5)[2] * 257, 65535))
        << "drawn without any change outside the spot";
}

TEST(HealCompositor, CancellationAndErrors)
{
    const Image source = opaqueNoise(200, 150, 6);
    const HealSpot donorSpot = spotAt(0.3, 0.3, 0.02, std::string(donor));
    const HealSpot legacy = spotAt(0.6, 0.6, 0.02);
    {
        auto engine = std::make_shared<RecordingEngine>();
        CancellationToken token;
        token.cancel();
        // The donor spot comes first, so the cancelled token has to be noticed before the first
        // donor stretch and not at the engine call.
        EXPECT_THROW(HealCompositor(engine).bakeHealedSource(source, {donorSpot, legacy}, std::nullopt, std::nullopt, token),
                     CancellationError);
        EXPECT_TRUE(engine->calls.empty()) << "stopped before the first buffer";
    }
    {
        // Cancelled while the engine heals: the next stretch stops before its buffer.
        auto engine = std::make_shared<RecordingEngine>();
        CancellationToken token;
        engine->onHeal = [&] { token.cancel(); };
        // renderHealedSource takes no token, so the engine call finishes and is counted; the check
        // at the start of the donor stretch then throws.
        EXPECT_THROW(HealCompositor(engine).bakeHealedSource(source, {legacy, donorSpot}, std::nullopt, std::nullopt, token),
                     CancellationError);
        EXPECT_EQ(engine->calls.size(), 1u);
    }
    {
        auto engine = std::make_shared<RecordingEngine>();
        engine->onHeal = [] { throw EngineError(EngineError::Case::renderFailed); };
        try {
            HealCompositor(engine).bakeHealedSource(source, {donorSpot, legacy}, std::nullopt, std::nullopt);
            ADD_FAILURE();
        } catch (const EngineError& error) {
            EXPECT_EQ(error.errorCase(), EngineError::Case::renderFailed);
        }
    }
    try {
        // An empty image has no size for a working buffer, which raises the compositor's own error
        // and not an EngineError.
        HealCompositor(std::make_shared<RecordingEngine>()).bakeHealedSource(Image(), {donorSpot}, std::nullopt, std::nullopt);
        ADD_FAILURE();
    } catch (const HealCompositor::CompositorError& error) {
        EXPECT_EQ(error.errorCase(), HealCompositor::CompositorError::Case::contextCreationFailed);
        EXPECT_STREQ(error.what(), "Heal compositing context could not be created");
    }
}

TEST(HealCompositor, BakesChangeNothingOutsideTheirDirtyRegions)
{
    // Random lists of donor and filter spots (sizes, offsets and positions partly outside).
    auto engine = std::make_shared<RecordingEngine>();
    HealCompositor compositor(engine);
    cv::RNG rng(77);
    int changedTrials = 0;
    for (int trial = 0; trial < 10; ++trial) {
        const int width = rng.uniform(150, 360), height = rng.uniform(120, 300);
        const Image source = opaqueNoise(width, height, 100 + trial);
        std::vector<HealSpot> spots;
        // The upper bound of uniform is not included, so a list has 1 to 6 spots, of which about
        // two in three are donor spots.
        const int count = rng.uniform(1, 7);
        for (int k = 0; k < count; ++k) {
            HealSpot spot = spotAt(rng.uniform(-0.1, 1.1), rng.uniform(-0.1, 1.1), rng.uniform(0.0, 0.06),
                                   rng.uniform(0, 3) > 0 ? std::optional<std::string>(donor) : std::nullopt);
            // About half the spots carry a donor offset of their own; the others keep the default.
            if (rng.uniform(0, 2) == 0) {
                spot.sourceDX = rng.uniform(-0.3, 0.3);
                spot.sourceDY = rng.uniform(-0.3, 0.3);
            }
            spots.push_back(spot);
        }
        const Image baked = compositor.bakeHealedSource(source, spots, std::nullopt, std::nullopt);
        // Mask of the pixels allowed to change. Regions must come back clipped to the image, since
        // cv::Mat throws on a rectangle that reaches outside it.
        cv::Mat inside(height, width, CV_8U, cv::Scalar(0));
        for (const Rect& r : compositor.conservativeDirtyRegions(spots, width, height))
            inside(cv::Rect(int(r.x), int(r.y), int(r.width), int(r.height))).setTo(1);
        // Counts pixels outside the mask with any channel changed. The mask may be larger than the
        // change, as the regions are a cautious bound, but must not be smaller.
        int changedOutside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                changedOutside += !inside.at<std::uint8_t>(y, x)
                                  && pixelsOf(baked).at<cv::Vec4w>(y, x) != pixelsOf(source).at<cv::Vec4w>(y, x);
        EXPECT_EQ(changedOutside, 0) << "trial " << trial;
        changedTrials += difference(baked, source) > 0;
    }
    // Lists whose spots lie outside or have a tiny radius can leave the image as it is; the lower
    // bound of 7 in 10 still catches a compositor that heals nothing.
    EXPECT_GE(changedTrials, 7) << "most lists heal something";
}

TEST(HealCompositor, ModelSpotsBakeByTheirGenerationAndOnlyTheThirdFillsResidualsInAPositiveDomain)
{
    // The fixed-colour model: the generations differ in the model's mask (the first one's is
    // narrower) and, with a positive domain only, in the third one's residual fill.
    const auto model = brisane::MLTileRuntime::make(quessel::test::fixturePath("onnx/inpaint_fill512.onnx"),
                                                    "lama-fp16-coreml-1", 512);
    HealCompositor compositor(std::make_shared<RecordingEngine>(), model);
    // At least 512 on both sides, or the spots would go to the filter healing and the generations
    // would not differ.
    const Image source = opaqueNoise(600, 560, 9);
    const auto bake = [&](const std::string& engine, std::optional<FilmType> filmType) {
        return compositor.bakeHealedSource(source, {spotAt(0.5, 0.5, 0.03, engine)}, testAnalysis(), filmType);
    };
    const std::string first = "lama-fp16-coreml-1", second = "lama-fp16-coreml-1-heal-full-feather-v2";
    // Neither a missing film type nor the automatic one gives a positive domain, even though bake
    // passes an analysis.
    for (const std::optional<FilmType> noDomain : {std::optional<FilmType>(), std::optional(FilmType::automatic)}) {
        EXPECT_EQ(difference(bake(lama, noDomain), bake(second, noDomain)), 0) << "no residual fill without a domain";
        EXPECT_GT(difference(bake(first, noDomain), bake(second, noDomain)), 0);
    }
    // With the domain the third generation's residual fill runs and sets it apart from the second,
    // whose mask it shares.
    EXPECT_GT(difference(bake(lama, FilmType::blackAndWhite), bake(second, FilmType::blackAndWhite)), 0);
    EXPECT_GT(difference(bake(second, FilmType::blackAndWhite), bake(second, std::nullopt)), 0) << "the domain is used";
    // The domain needs both film type and analysis; with only one of them the bake goes on without
    // it.
    EXPECT_EQ(compositor.bakeHealedSource(source, {spotAt(0.5, 0.5, 0.03, lama)}, std::nullopt, FilmType::blackAndWhite)
                  .width(),
              600)
        << "a film type without an analysis: no domain, still baked";
}

TEST(HealCompositor, ModelBakesChangeNothingOutsideTheirDirtyRegions)
{
    // Random lists of model spots of every generation and stroke, with donor and filter spots
    // between them, on sources of at least 512 × 512, with and without a positive domain.
    HealCompositor compositor(std::make_shared<RecordingEngine>(), std::make_shared<FakeInpaintingModel>(true));
    // Five choices: three model generations, donor and filter healing. uniform(0, 5) below picks
    // index 0 to 4.
    const std::optional<std::string> engines[] = {lama, std::string("lama-fp16-coreml-1-heal-full-feather-v2"),
                                                  std::string("lama-fp16-coreml-1"), std::string(donor), std::nullopt};
    cv::RNG rng(78);
    for (int trial = 0; trial < 6; ++trial) {
        const int width = rng.uniform(512, 760), height = rng.uniform(512, 640);
        const Image source = opaqueNoise(width, height, 200 + trial);
        std::vector<HealSpot> spots;
        const int count = rng.uniform(1, 9);
        for (int k = 0; k < count; ++k) {
            HealSpot spot = spotAt(rng.uniform(-0.1, 1.1), rng.uniform(-0.1, 1.1), rng.uniform(0.0, 0.08),
                                   engines[rng.uniform(0, 5)], rng.uniform(0, 3));
            if (rng.uniform(0, 2) == 0) {
                spot.sourceDX = rng.uniform(-0.3, 0.3);
                spot.sourceDY = rng.uniform(-0.3, 0.3);
            }
            spots.push_back(spot);
        }
        // Even trials bake without a film type and so without a positive domain, odd ones with it.
        const std::optional<FilmType> filmType =
            trial % 2 ? std::optional(FilmType::blackAndWhite) : std::optional<FilmType>();
        const Image baked = compositor.bakeHealedSource(source, spots, testAnalysis(), filmType);
        cv::Mat inside(height, width, CV_8U, cv::Scalar(0));
        for (const Rect& r : compositor.conservativeDirtyRegions(spots, width, height))
            inside(cv::Rect(int(r.x), int(r.y), int(r.width), int(r.height))).setTo(1);
        cv::Mat changed;
        // reshape(1) lays the four channels side by side as single samples, which compare marks
        // 255 where they differ; reshape(4) joins them again, so a pixel is unchanged only if its
        // four marks are 0.
        cv::compare(pixelsOf(baked).reshape(1, height), pixelsOf(source).reshape(1, height), changed, cv::CMP_NE);
        changed = changed.reshape(4, height);
        int changedOutside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                changedOutside += !inside.at<std::uint8_t>(y, x) && changed.at<cv::Vec4b>(y, x) != cv::Vec4b(0, 0, 0, 0);
        EXPECT_EQ(changedOutside, 0) << "trial " << trial;
    }
}
