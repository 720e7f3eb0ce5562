#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/HealCompositor.h"
#include "Brisane/retouch/HealInpaintingRun.h"
#include "Brisane/retouch/HealPositiveDomain.h"
#include "Brisane/retouch/InpaintingModel.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "support/TestPaths.h"

using brisane::AlphaMode;
using brisane::CancellationError;
using brisane::CancellationToken;
using brisane::ColorSpace;
using brisane::HealCompositor;
using brisane::HealPositiveDomain;
using brisane::HealSpot;
using brisane::Image;
using brisane::InpaintingRun;
using brisane::InpaintingScratch;
using brisane::MLTileRuntime;
using quessel::test::fixturePath;

namespace {

constexpr int tile = 512;
constexpr std::size_t tilePixels = std::size_t(tile) * tile;
const std::string thirdGeneration = "lama-fp16-coreml-1-heal-full-feather-v3";

// Buffers of 600 × 560 with one spot whose centre lies on the centre of buffer pixel (300, 280):
// its group's 512 crop starts at (45, 25) (round(300.5 − 256) = 45 and round(280.5 − 256) = 25),
// so the spot's tile centre is the centre of tile pixel (255, 255), and its radius is 20 pixels.
constexpr int bufferWidth = 600, bufferHeight = 560;
constexpr int spotColumn = 300, spotRow = 280;
constexpr double spotRadiusPixels = 20;

HealSpot inpaintSpotAt(double x, double y, double radius, std::int64_t stroke = 0)
{
    HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = radius;
    spot.engine = thirdGeneration;
    spot.stroke = stroke;
    return spot;
}

HealSpot centredSpot()
{
    return inpaintSpotAt((spotColumn + 0.5) / bufferWidth, (spotRow + 0.5) / bufferHeight, spotRadiusPixels / bufferWidth);
}

cv::Mat uniformBuffer(cv::Vec4w value, int width = bufferWidth, int height = bufferHeight)
{
    return cv::Mat(height, width, CV_16UC4, cv::Scalar(value[0], value[1], value[2], value[3]));
}

// The fixed-colour model: (0.25, 0.5, 0.75) wherever the mask is 1, the image elsewhere.
std::shared_ptr<MLTileRuntime> fillModel()
{
    static const auto runtime =
        MLTileRuntime::make(fixturePath("onnx/inpaint_fill512.onnx"), "lama-fp16-coreml-1", tile);
    return runtime;
}

// A model in the test's hands: hands the tile back (or what `respond` makes of it), keeping every
// input and mask it was given.
class RecordingModel final : public brisane::InpaintingModel {
public:
    const std::string& modelVersion() const override { return version_; }
    std::vector<float> inpaintTile(std::span<const float> input, std::span<const float> mask) const override
    {
        inputs.emplace_back(input.begin(), input.end());
        masks.emplace_back(mask.begin(), mask.end());
        std::vector<float> output(input.begin(), input.end());
        if (respond)
            respond(output, mask);
        return output;
    }

    std::function<void(std::vector<float>& output, std::span<const float> mask)> respond;
    mutable std::vector<std::vector<float>> inputs, masks;

private:
    std::string version_ = "lama-fp16-coreml-1";
};

struct Generation {
    const char* name;
    bool fullFeather, residualFill;
};
constexpr Generation legacy{"first generation", false, false};
constexpr Generation fullFeather{"second generation", true, false};
constexpr Generation residualFill{"third generation", true, true};

void bake(cv::Mat& buffer, const std::vector<HealSpot>& spots, Generation generation, const HealPositiveDomain* domain,
          const brisane::InpaintingModel* model, const CancellationToken& cancellation = CancellationToken())
{
    InpaintingRun run;
    run.spots = &spots;
    run.fullFeather = generation.fullFeather;
    run.residualFill = generation.residualFill;
    InpaintingScratch scratch;
    brisane::bakeInpaintingRun(run, buffer, ColorSpace::sRGB(), domain, model, scratch, cancellation);
}

// Stored negative code v ↔ positive code 65535 − v, except that the surroundings' code 20000
// comes back 100 higher: their grain (source minus its round trip) is −100, the spot's own 0.
HealPositiveDomain lossyInvertingDomain()
{
    HealPositiveDomain domain;
    for (std::size_t c = 0; c < 3; ++c) {
        domain.forward[c].resize(65536);
        domain.inverse[c].resize(65536);
        for (int v = 0; v < 65536; ++v) {
            domain.forward[c][std::size_t(v)] = std::uint16_t(65535 - v);
            domain.inverse[c][std::size_t(v)] = std::uint16_t(65535 - v);
        }
        domain.inverse[c][65535 - 20000] = 20100;
    }
    return domain;
}

cv::Vec4w at(const cv::Mat& buffer, int dx, int dy) { return buffer.at<cv::Vec4w>(spotRow + dy, spotColumn + dx); }

}  // namespace

TEST(HealInpaintingRun, GenerationsThroughTheFixedColourModelWithoutAPositiveDomain)
{
    // Source (20000, 30000, 40000). Pixels at distance d from the spot's centre (rho = 20):
    //   d = 0:  a = 1; the model mask is 1 in every generation, so the colour replaces the source:
    //           round(0.25 · 65535) = 16384, round(0.5 · 65535) = 32768, round(0.75 · 65535) = 49151;
    //   d = 25: a = round(255 · (26 − 25) / 4) / 255 = 64 / 255, alpha 64 · 257 = 16448; the
    //           first generation's mask (a ≥ 250/255) is 0 there, so the model hands the image back
    //           and the pixel stays; the later ones' discs reach 28, so the colour comes in:
    //           round(0.25 · 16448) + 20000 · (1 − 16448 / 65535) = 4112 + 14980.39 → 19092,
    //           8224 + 22470.59 → 30695, 12336 + 29960.78 → 42297;
    //   d = 26 and beyond: a = 0, untouched.
    // Without a positive domain the third generation fills no residual: it equals the second.
    const cv::Vec4w source(20000, 30000, 40000, 65535);
    struct Row {
        Generation generation;
        cv::Vec4w centre, ramp;
    };
    const Row rows[] = {
        {legacy, {16384, 32768, 49151, 65535}, source},
        {fullFeather, {16384, 32768, 49151, 65535}, {19092, 30695, 42297, 65535}},
        {residualFill, {16384, 32768, 49151, 65535}, {19092, 30695, 42297, 65535}},
    };
    for (const Row& row : rows) {
        cv::Mat buffer = uniformBuffer(source);
        bake(buffer, {centredSpot()}, row.generation, nullptr, fillModel().get());
        EXPECT_EQ(at(buffer, 0, 0), row.centre) << row.generation.name;
        EXPECT_EQ(at(buffer, 25, 0), row.ramp) << row.generation.name;
        EXPECT_EQ(at(buffer, 0, -25), row.ramp) << row.generation.name;
        EXPECT_EQ(at(buffer, 26, 0), source) << row.generation.name;
        EXPECT_EQ(at(buffer, -40, 7), source) << row.generation.name;
        int changed = 0;
        for (int y = 0; y < bufferHeight; ++y)
            for (int x = 0; x < bufferWidth; ++x)
                changed += buffer.at<cv::Vec4w>(y, x) != source;
        EXPECT_GT(changed, 1200) << row.generation.name << ": the disc of radius 22 at least";
        EXPECT_LT(changed, 2200) << row.generation.name << ": nothing beyond radius 26";
    }
}

TEST(HealInpaintingRun, GenerationsThroughTheFixedColourModelInAPositiveDomain)
{
    // The surroundings hold 20000 (positive 45535, which comes back as 20100: grain −100), the
    // spot a speck of 50000 out to radius 10 (positive 15535, no grain). The colour's red is
    // positive 16384, which comes back as 65535 − 16384 = 49151.
    //   centre, first and second generations: v = o + inverse[pModel] − inverse[pSrc]
    //           = 50000 + 49151 − 50000 = 49151: the speck's own grain (none) is kept;
    //   centre, third generation: v = round(1 · fill + inverse[pModel]) = 49151 − 100 = 49051: the
    //           surroundings' grain is carried in;
    //   d = 25 (a = 64 / 255) in the later generations: v = 20000 + 49151 − 20100 = 49051 in both
    //           (the fill there is the same −100 as the source's grain), stored round(a · v) =
    //           round(12310.84) = 12311, laid over 20000: 12311 + 14980.39 → 27291.
    // Outside the model's mask the model hands the positive back, which changes nothing.
    const cv::Vec4w source(20000, 20000, 20000, 65535);
    const HealPositiveDomain domain = lossyInvertingDomain();
    struct Row {
        Generation generation;
        std::uint16_t centre, ramp;
    };
    const Row rows[] = {
        {legacy, 49151, 20000},
        {fullFeather, 49151, 27291},
        {residualFill, 49051, 27291},
    };
    for (const Row& row : rows) {
        cv::Mat buffer = uniformBuffer(source);
        cv::circle(buffer, {spotColumn, spotRow}, 10, cv::Scalar(50000, 50000, 50000, 65535), cv::FILLED);
        bake(buffer, {centredSpot()}, row.generation, &domain, fillModel().get());
        EXPECT_EQ(at(buffer, 0, 0)[0], row.centre) << row.generation.name;
        EXPECT_EQ(at(buffer, 25, 0)[0], row.ramp) << row.generation.name;
        EXPECT_EQ(at(buffer, 26, 0), source) << row.generation.name;
        EXPECT_EQ(at(buffer, 0, 60), source) << row.generation.name;
        EXPECT_EQ(at(buffer, 0, 0)[3], 65535) << row.generation.name;
    }
}

TEST(HealInpaintingRun, ModelValuesThatAreNotNumbersLeaveTheSource)
{
    // A model answering NaN or ±∞ in red leaves red at the source value inside the spot, with or
    // without a positive domain (where green shows the model did run).
    const HealPositiveDomain domain = lossyInvertingDomain();
    const cv::Vec4w source(30000, 30000, 30000, 65535);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()})
        for (const HealPositiveDomain* positive : {&domain, static_cast<const HealPositiveDomain*>(nullptr)}) {
            RecordingModel model;
            model.respond = [&](std::vector<float>& output, std::span<const float> mask) {
                for (std::size_t k = 0; k < tilePixels; ++k)
                    if (mask[k] > 0) {
                        output[k] = bad;
                        output[tilePixels + k] = 0.5f;
                    }
            };
            for (const Generation generation : {legacy, fullFeather, residualFill}) {
                cv::Mat buffer = uniformBuffer(source);
                bake(buffer, {centredSpot()}, generation, positive, &model);
                const std::string name = std::string(generation.name) + (positive ? " in the domain" : " without")
                                         + " for " + std::to_string(bad);
                EXPECT_EQ(at(buffer, 0, 0)[0], 30000) << name;
                EXPECT_EQ(at(buffer, 0, 0)[1], positive ? 65535 - 32768 : 32768) << name;
            }
        }
}

TEST(HealInpaintingRun, ModelMasksAndInputsOfTheThreeGenerations)
{
    // rho = 20 around the centre of tile pixel (255, 255): the first generation's mask is
    // a ≥ 250/255 (out to 22.08), the later ones' the disc of 28. The input is code / 65535,
    // through the forward table in a positive domain.
    const HealPositiveDomain domain = lossyInvertingDomain();
    const auto maskAt = [](const std::vector<float>& mask, int column, int row) {
        return mask[std::size_t(row) * tile + std::size_t(column)];
    };
    for (const Generation generation : {legacy, fullFeather, residualFill}) {
        RecordingModel model;
        cv::Mat buffer = uniformBuffer({13107, 26214, 39321, 65535});
        bake(buffer, {centredSpot()}, generation, &domain, &model);
        ASSERT_EQ(model.masks.size(), 1u);
        const std::vector<float>& mask = model.masks[0];
        EXPECT_EQ(maskAt(mask, 255, 255), 1.0f) << generation.name;
        EXPECT_EQ(maskAt(mask, 255 + 22, 255), 1.0f) << generation.name;
        EXPECT_EQ(maskAt(mask, 255 + 23, 255), generation.fullFeather ? 1.0f : 0.0f) << generation.name;
        EXPECT_EQ(maskAt(mask, 255, 255 - 27), generation.fullFeather ? 1.0f : 0.0f) << generation.name;
        EXPECT_EQ(maskAt(mask, 255, 255 - 29), 0.0f) << generation.name;
        EXPECT_EQ(maskAt(mask, 255 + 19, 255 + 19), generation.fullFeather ? 1.0f : 0.0f) << generation.name;  // 26.9
        EXPECT_EQ(maskAt(mask, 255 + 20, 255 + 20), 0.0f) << generation.name;  // 28.3
        const std::vector<float>& input = model.inputs[0];
        EXPECT_FLOAT_EQ(input[0], (65535 - 13107) / 65535.0f) << generation.name;
        EXPECT_FLOAT_EQ(input[tilePixels + 7], (65535 - 26214) / 65535.0f) << generation.name;
        EXPECT_FLOAT_EQ(input[2 * tilePixels + tilePixels - 1], (65535 - 39321) / 65535.0f) << generation.name;
    }
    RecordingModel plain;
    cv::Mat buffer = uniformBuffer({13107, 26214, 39321, 65535});
    bake(buffer, {centredSpot()}, legacy, nullptr, &plain);
    EXPECT_FLOAT_EQ(plain.inputs[0][0], 0.2f);
    EXPECT_FLOAT_EQ(plain.inputs[0][2 * tilePixels], 0.6f);
}

TEST(HealInpaintingRun, AClippedChannelIsRebuiltBeforeTheModelSeesIt)
{
    // A colour negative whose red was crushed to black: the model's red comes from green.
    HealPositiveDomain domain = lossyInvertingDomain();
    brisane::ClippedChannelReconstruction plan;
    plan.channel = brisane::QSColorChannel::red;
    plan.donor = brisane::QSColorChannel::green;
    plan.threshold = 0.01;
    plan.ratio = 0.5;
    domain.reconstruction = plan;
    RecordingModel model;
    cv::Mat buffer = uniformBuffer({0, 30000, 30000, 65535});
    bake(buffer, {centredSpot()}, fullFeather, &domain, &model);
    ASSERT_EQ(model.inputs.size(), 1u);
    EXPECT_LT(model.inputs[0][0], 1.0f) << "red rebuilt from green, so not the inverse of a black red";
    EXPECT_FLOAT_EQ(model.inputs[0][tilePixels], (65535 - 30000) / 65535.0f);
    EXPECT_EQ(at(buffer, 60, 60)[0], 0) << "the buffer itself keeps its red";
}

TEST(HealInpaintingRun, GroupsRunInOrderOnTheBufferWithEarlierGroupsComposited)
{
    // Two neighbouring spots of different strokes: two groups, two model calls; the second call's
    // tile shows the first group's fill.
    RecordingModel model;
    model.respond = [](std::vector<float>& output, std::span<const float> mask) {
        for (std::size_t k = 0; k < tilePixels; ++k)
            if (mask[k] > 0)
                output[k] = 1.0f;
    };
    cv::Mat buffer = uniformBuffer({10000, 10000, 10000, 65535}, 1200, 800);
    const HealSpot first = inpaintSpotAt(500.5 / 1200, 400.5 / 800, 10.0 / 1200, 1);
    const HealSpot second = inpaintSpotAt(560.5 / 1200, 400.5 / 800, 10.0 / 1200, 2);
    bake(buffer, {first, second}, fullFeather, nullptr, &model);
    ASSERT_EQ(model.inputs.size(), 2u);
    // Second crop: x from round(560.5 − 256) = 305, y from round(400.5 − 256) = 145; the first
    // spot's centre, buffer pixel (500, 400), is tile pixel (195, 255) there.
    EXPECT_FLOAT_EQ(model.inputs[1][255 * tile + 195], 1.0f);
    EXPECT_FLOAT_EQ(model.inputs[0][255 * tile + 315], 10000 / 65535.0f) << "the first call saw the raw second spot";
    EXPECT_EQ(buffer.at<cv::Vec4w>(400, 500)[0], 65535);
    EXPECT_EQ(buffer.at<cv::Vec4w>(400, 560)[0], 65535);

    // The same two spots in one stroke share a group and a call.
    RecordingModel shared;
    cv::Mat again = uniformBuffer({10000, 10000, 10000, 65535}, 1200, 800);
    HealSpot sameStroke = second;
    sameStroke.stroke = 1;
    bake(again, {first, sameStroke}, fullFeather, nullptr, &shared);
    EXPECT_EQ(shared.inputs.size(), 1u);
}

TEST(HealInpaintingRun, LargeCropsAreScaledToTheTileAndBack)
{
    // Radius 0.2 on 1200 × 1000: disc 240, margin 360, a side of 1200 placed at (0, 0) and limited
    // to the image's 1000, so the crop is x 0…1000, y 0…1000, the tile scale 0.512, the spot's
    // tile centre (307.2, 256) and rho = 122.88. The buffer is a horizontal ramp, which the scaled
    // tile keeps: tile column i reads the ramp at about (i + 0.5) / 0.512 − 0.5.
    cv::Mat buffer(1000, 1200, CV_16UC4);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1200; ++x)
            buffer.at<cv::Vec4w>(y, x) = cv::Vec4w(std::uint16_t(20000 + 20 * x), 30000, 30000, 65535);
    RecordingModel model;
    model.respond = [](std::vector<float>& output, std::span<const float> mask) {
        for (std::size_t k = 0; k < tilePixels; ++k)
            if (mask[k] > 0)
                output[tilePixels + k] = 0;
    };
    const cv::Mat before = buffer.clone();
    bake(buffer, {inpaintSpotAt(0.5, 0.5, 0.2)}, fullFeather, nullptr, &model);
    ASSERT_EQ(model.inputs.size(), 1u);
    const auto maskAt = [&](int column, int row) { return model.masks[0][std::size_t(row) * tile + std::size_t(column)]; };
    EXPECT_EQ(maskAt(307, 256), 1.0f);
    EXPECT_EQ(maskAt(437, 256), 1.0f);  // 130.3 from the centre: within 122.88 + 8
    EXPECT_EQ(maskAt(438, 256), 0.0f);  // 131.3
    EXPECT_NEAR(model.inputs[0][256 * tile + 307], (20000 + 20 * 600.09) / 65535.0, 30 / 65535.0);
    EXPECT_NEAR(model.inputs[0][256 * tile + 10], (20000 + 20 * 20.01) / 65535.0, 30 / 65535.0);
    // Back in the buffer, green is 0 inside the spot's 240 + 2·(1/0.512), the crop's border untouched.
    EXPECT_EQ(buffer.at<cv::Vec4w>(500, 600)[1], 0);
    EXPECT_EQ(buffer.at<cv::Vec4w>(500, 600 + 235)[1], 0);
    EXPECT_EQ(buffer.at<cv::Vec4w>(500, 1150), before.at<cv::Vec4w>(500, 1150)) << "outside the crop";
    EXPECT_EQ(buffer.at<cv::Vec4w>(5, 600), before.at<cv::Vec4w>(5, 600)) << "far outside the spot";
}

TEST(HealInpaintingRun, ResidualFillBoxBlur)
{
    struct Row {
        double reach, radius;
    };
    const Row radii[] = {{2, 2}, {0.5, 1}, {1, 1}, {26, 26}, {1e12, 1e12}};
    for (const Row& row : radii)
        EXPECT_EQ(brisane::residualBoxRadius(row.reach), row.radius) << row.reach;

    // A single 1 in an 8 × 8 plane blurred with radius 1 three times each way: the 1D kernel is
    // (1, 3, 6, 7, 6, 3, 1) / 27; at the plane's corner the pixels outside count as 0.
    std::vector<float> plane(64, 0.0f);
    plane[3 * 8 + 3] = 1;
    float* const planes[] = {plane.data()};
    brisane::blurThreeBoxPasses(planes, 8, 1);
    EXPECT_NEAR(plane[3 * 8 + 3], 49.0 / 729, 1e-7);
    EXPECT_NEAR(plane[3 * 8 + 5], 7.0 * 3 / 729, 1e-7);
    EXPECT_NEAR(plane[0 * 8 + 0], 1.0 * 1 / 729, 1e-7);
    EXPECT_NEAR(plane[7 * 8 + 7], 0.0, 1e-7);
    // A huge radius: every window holds the whole plane, each pass divides by 2 r + 1.
    std::vector<float> ones(64, 1.0f), twos(64, 2.0f);
    float* const both[] = {ones.data(), twos.data()};
    brisane::blurThreeBoxPasses(both, 8, 1000);
    EXPECT_NEAR(twos[27] / std::pow(8.0 / 2001, 6), 2.0, 2e-5);
    EXPECT_NEAR(ones[27] / std::pow(8.0 / 2001, 6), 1.0, 1e-5);
}

TEST(HealInpaintingRun, HugeSpotsCostATileAndFillFromTheirSurroundings)
{
    // A spot of a million widths covers the whole tile: the model runs once, the soft weight is 1
    // everywhere, and the residual fill finds no surroundings (weight 0): the grain is dropped.
    const HealPositiveDomain domain = lossyInvertingDomain();
    RecordingModel model;
    cv::Mat buffer = uniformBuffer({20000, 20000, 20000, 65535});
    bake(buffer, {inpaintSpotAt(0.5, 0.5, 1e6)}, residualFill, &domain, &model);
    EXPECT_EQ(model.inputs.size(), 1u);
    EXPECT_EQ(buffer.at<cv::Vec4w>(0, 0), cv::Vec4w(20100, 20100, 20100, 65535));
    EXPECT_EQ(buffer.at<cv::Vec4w>(300, 300), cv::Vec4w(20100, 20100, 20100, 65535));
}

TEST(HealInpaintingRun, ErrorsAndCancellation)
{
    cv::Mat buffer = uniformBuffer({20000, 20000, 20000, 65535}, 1200, 800);
    const std::vector<HealSpot> twoGroups = {inpaintSpotAt(0.2, 0.5, 0.01, 1), inpaintSpotAt(0.8, 0.5, 0.01, 2)};
    try {
        bake(buffer, twoGroups, residualFill, nullptr, nullptr);
        ADD_FAILURE() << "no model";
    } catch (const HealCompositor::CompositorError& error) {
        EXPECT_EQ(error.errorCase(), HealCompositor::CompositorError::Case::contextCreationFailed);
    }

    struct ModelFailure : std::runtime_error {
        ModelFailure() : std::runtime_error("the model gave up") {}
    };
    RecordingModel failing;
    failing.respond = [](std::vector<float>&, std::span<const float>) { throw ModelFailure(); };
    EXPECT_THROW(bake(buffer, twoGroups, residualFill, nullptr, &failing), ModelFailure);
    RecordingModel invalidArgument;
    invalidArgument.respond = [](std::vector<float>&, std::span<const float>) { throw std::invalid_argument("shape"); };
    EXPECT_THROW(bake(buffer, twoGroups, residualFill, nullptr, &invalidArgument), std::invalid_argument)
        << "the model's own errors pass through unchanged";
    RecordingModel shortAnswer;
    shortAnswer.respond = [](std::vector<float>& output, std::span<const float>) { output.resize(100); };
    try {
        bake(buffer, twoGroups, residualFill, nullptr, &shortAnswer);
        ADD_FAILURE() << "short output";
    } catch (const MLTileRuntime::RuntimeError& error) {
        EXPECT_EQ(error.errorCase(), MLTileRuntime::RuntimeError::Case::badOutput);
    }

    // Cancelled during the first group's model call: the second group never runs.
    CancellationToken token;
    RecordingModel cancelling;
    cancelling.respond = [&](std::vector<float>&, std::span<const float>) { token.cancel(); };
    EXPECT_THROW(bake(buffer, twoGroups, residualFill, nullptr, &cancelling, token), CancellationError);
    EXPECT_EQ(cancelling.inputs.size(), 1u);
    RecordingModel untouched;
    EXPECT_THROW(bake(buffer, twoGroups, residualFill, nullptr, &untouched, token), CancellationError);
    EXPECT_TRUE(untouched.inputs.empty()) << "checked before the first group";
}
