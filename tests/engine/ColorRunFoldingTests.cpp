// Runs of colour stages folded into one colour table: the folded image follows its stages within
// a fraction of an 8-bit code inside the table's domain and equals them outside it, only runs of
// point stages are folded, and the tables are found again by keys that leave out what a run
// does not read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/ColorRunFolding.h"
#include "Brisane/engine/ColorTableMemo.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/GlobalAdjustmentStages.h"
#include "Brisane/engine/MaskLayerApplication.h"
#include "Brisane/engine/filters/ColorTable.h"
#include "Brisane/engine/pipeline/PointRun.h"
#include "Brisane/engine/stages/BasicAdjustments.h"
#include "Brisane/engine/stages/ColorGrading.h"
#include "Brisane/engine/stages/Presence.h"
#include "Brisane/engine/stages/ToneBandsStage.h"
#include "Brisane/engine/stages/ToneCurve.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/ToneCurveSettings.h"
#include "Brisane/platform/ColorSpace.h"
#include "EngineTestImages.h"

namespace brisane {
namespace {

using Stages = std::function<RenderImage(const RenderImage&)>;
using TableRun = ColorTableKey::Run;

// A table is built only for images of at least as many pixels as it has points (65³).
constexpr int largeWidth = 600, largeHeight = 460;

// Colours spread over the unit cube off the tables' lattice, darkest tones included: 29 × 29 × 29
// of them (red along x, green and blue along y), repeated twelve times to make a large image.
RenderImage colourCube()
{
    constexpr int n = 29, repeats = 12;
    std::vector<Rgba> pixels;
    for (int k = 0; k < repeats; ++k)
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    auto value = [](int i) { return std::pow((i + 0.37f) / (n - 0.5f), 2.2f); };
                    pixels.push_back({value(r), value(g), value(b), 1});
                }
    return test::imageOf(n, n * n * repeats, pixels);
}

NegativeConversionRecipe gradedRecipe()
{
    NegativeConversionRecipe recipe;
    recipe.gradeShadowsHue = 220;
    recipe.gradeShadowsAmount = 40;
    recipe.gradeHighlightsHue = 45;
    recipe.gradeHighlightsAmount = 30;
    recipe.gradeGlobalHue = 330;
    recipe.gradeGlobalAmount = 15;
    return recipe;
}

ToneCurveSettings steepCurves()
{
    ToneCurveSettings curve;
    curve.setPoints({{0, 0}, {0.25, 0.15}, {0.75, 0.88}, {1, 1}}, ToneCurveChannel::luminance);
    curve.setPoints({{0, 0.03}, {0.5, 0.58}, {1, 0.97}}, ToneCurveChannel::master);
    curve.setPoints({{0, 0}, {0.4, 0.33}, {1, 1}}, ToneCurveChannel::blue);
    return curve;
}

// The differences between two renders in 8-bit sRGB codes, every colour channel of every pixel,
// sorted.
std::vector<float> codeDifferences(const PixelBuffer& a, const PixelBuffer& b)
{
    std::vector<float> differences;
    for (int y = a.region().y; y < a.region().maxY(); ++y)
        for (int x = a.region().x; x < a.region().maxX(); ++x)
            for (int c = 0; c < 3; ++c)
                differences.push_back(
                    float(255 * std::fabs(colorspace::srgbEncode(a.pixel(x, y)[c]) - colorspace::srgbEncode(b.pixel(x, y)[c]))));
    std::sort(differences.begin(), differences.end());
    return differences;
}

struct RunRow {
    const char* name;
    Stages stages;
    std::size_t minimumStages;
};

std::vector<RunRow> runRows()
{
    return {
        {"contrast and saturation, a layer's amounts",
         [](const RenderImage& i) { return applyContrastAndSaturation(applyExposure(i, -0.6), 60, -40); }, 2},
        {"the frame's colour sliders",
         [](const RenderImage& i) {
             RenderImage image = applyExposure(i, 0.4);
             image = applyVibrance(image, 35);
             image = applyContrastAndSaturation(image, 25, -20);
             image = applyTemperatureAndTint(image, 15, -10);
             return applyChannelBalance(image, 12, 0, -8);
         },
         2},
        {"luminance, master and blue curves", [](const RenderImage& i) { return applyToneCurve(i, steepCurves()); }, 2},
        {"grading alone", [](const RenderImage& i) { return applyColorGrading(i, gradedRecipe()); }, 1},
        {"saturation, then grading",
         [](const RenderImage& i) { return applyColorGrading(applyContrastAndSaturation(i, 0, 45), gradedRecipe()); }, 2},
    };
}

// The largest differences lie at saturated colours where a clamp of a stage crosses a cell of
// the lattice; almost everywhere the table is within half a code.
TEST(ColorRunFolding, AFoldedRunFollowsItsStagesWithinAFractionOfAnEightBitCode)
{
    const RenderImage input = colourCube();
    for (const RunRow& row : runRows()) {
        SCOPED_TRACE(row.name);
        colorTableMemo().clear();
        const RenderImage exact = row.stages(input);
        const RenderImage folded =
            foldedColorRun(input, exact, ColorTableKey::ofFrame(TableRun::frameTone, {}, true), row.minimumStages);
        ASSERT_FALSE(folded.isSameImage(exact));
        const std::vector<float> differences = codeDifferences(render(folded, input.extent()), render(exact, input.extent()));
        EXPECT_LT(differences.back(), 3.0f);
        EXPECT_LT(differences[differences.size() * 99 / 100], 0.5f);
    }
}

TEST(ColorRunFolding, PixelsOutsideTheTableComeFromTheStagesThemselves)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Inside the table: the first two; outside: extended range, partial coverage and NaN.
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Rgba> pixels = {{0.2f, 0.4f, 0.6f, 1},  {1, 1, 1, 1},            {-0.05f, 0.3f, 0.5f, 1},
                                {0.4f, 1.3f, 0.2f, 1},  {0.1f, 0.2f, 0.3f, 0.5f}, {nan, 0.5f, 0.5f, 1}};
    pixels.resize(std::size_t(largeWidth) * largeHeight, Rgba{0.5f, 0.5f, 0.5f, 1});
    // A pixel alone outside in rows far apart (each in a band of its own), at each place of a
    // group of four and through each channel: just above 1, alpha below 1, −0, infinity.
    struct Outside {
        int x, y;
        Rgba pixel;
    };
    const Outside outside[] = {{10, 100, {0.5f, 0.5f, 1.0001f, 1}}, {17, 200, {0.2f, 0.2f, 0.2f, 0.999f}},
                               {24, 300, {-0.0f, 0.5f, 0.5f, 1}},    {31, 400, {0.5f, inf, 0.5f, 1}}};
    for (const Outside& o : outside)
        pixels[std::size_t(o.y) * largeWidth + std::size_t(o.x)] = o.pixel;
    const RenderImage input = test::imageOf(largeWidth, largeHeight, pixels);
    const RenderImage exact = runRows()[0].stages(input);
    colorTableMemo().clear();
    const RenderImage folded =
        foldedColorRun(input, exact, ColorTableKey::ofLayer(TableRun::layerWhole, MaskLayer("outside"), true, false));
    const PixelBuffer f = render(folded, input.extent());
    const PixelBuffer e = render(exact, input.extent());
    for (int i = 2; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Rgba a = test::pixelAt(f, i, 0), b = test::pixelAt(e, i, 0);
        EXPECT_TRUE(std::memcmp(&a, &b, sizeof a) == 0) << a.r << " " << b.r;
    }
    for (const Outside& o : outside) {
        SCOPED_TRACE(o.y);
        const Rgba a = test::pixelAt(f, o.x, o.y), b = test::pixelAt(e, o.x, o.y);
        EXPECT_TRUE(std::memcmp(&a, &b, sizeof a) == 0) << a.r << " " << b.r;
    }
    EXPECT_FALSE(folded.isSameImage(exact));
    test::expectRgbaNear(test::pixelAt(f, 1, 0), test::pixelAt(e, 1, 0), 1e-5f);
}

// Pixels inside the table are looked up four at a time where four in a row are, and one by one
// at the end of a row or beside a pixel outside: each colour, the domain's ends 0 and 1
// included, gets the same bits either way. Each row holds one colour five times (a group of four
// and one left over), once more with its middle pixel outside (the others then alone).
TEST(ColorRunFolding, APixelGetsTheSameBitsInAGroupOfFourAsAlone)
{
    const std::vector<float> values = {0.0f, 1e-6f, 0.0004f, 0.03f, 0.21f, 0.5f, 0.77f, 0.999f, 1.0f};
    std::vector<Rgba> pixels;
    for (float r : values)
        for (float g : values)
            for (float b : values)
                for (int k = 0; k < 2; ++k)
                    for (int x = 0; x < 5; ++x)
                        pixels.push_back(k == 1 && x == 2 ? Rgba{r, g, b, 0.5f} : Rgba{r, g, b, 1});
    const int height = int(pixels.size() / 5);
    const RenderImage input = test::imageOf(5, height, pixels);
    const RenderImage exact = runRows()[1].stages(input);
    const std::optional<PointRun> run = PointRun::between(input, exact);
    ASSERT_TRUE(run);
    const PixelBuffer looked = render(colorTableLookup(input, ColorTable::ofRun(*run, 65), *run), input.extent());
    int differing = 0;
    for (int y = 0; y < height; y += 2) {
        const Rgba alone = test::pixelAt(looked, 4, y);
        for (int x : {0, 1, 2, 3}) {
            const Rgba grouped = test::pixelAt(looked, x, y);
            differing += std::memcmp(&grouped, &alone, sizeof alone) != 0;
        }
        for (int x : {0, 1, 3, 4}) {
            const Rgba besideOutside = test::pixelAt(looked, x, y + 1);
            differing += std::memcmp(&besideOutside, &alone, sizeof alone) != 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

// Many pixels outside the table, scattered over every place of a group of four and over rows and
// bands of their own, next to rows without any: each one goes through the stages gathered with
// the others of its band, and must get the bits the stages give it in a render of their own.
TEST(ColorRunFolding, GatheredPixelsOutsideTheTableGetTheBitsOfTheirStages)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Rgba kinds[] = {{1.25f, 0.4f, 0.1f, 1}, {0.3f, -0.02f, 0.6f, 1}, {0.2f, 0.4f, 0.6f, 0.4f},
                          {0.5f, 0.5f, -0.0f, 1}, {nan, 0.2f, 0.3f, 1},   {0.1f, inf, 0.9f, 1},
                          {0.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 2.0f, 1.5f, 1}};
    const RenderImage pattern = test::patternImage(largeWidth, largeHeight);
    const PixelBuffer base = render(pattern, pattern.extent());
    std::vector<Rgba> pixels;
    std::vector<bool> outsideAt;
    for (int y = 0; y < largeHeight; ++y)
        for (int x = 0; x < largeWidth; ++x) {
            // Scattered in most rows, every pixel of rows 200 to 203, none from row 300 on.
            const bool outside = y < 300 && ((x * 7 + y * 3) % 11 == 0 || (y >= 200 && y < 204));
            outsideAt.push_back(outside);
            pixels.push_back(outside ? kinds[std::size_t(x + y) % std::size(kinds)] : test::pixelAt(base, x, y));
        }
    const RenderImage input = test::imageOf(largeWidth, largeHeight, pixels);
    std::vector<RunRow> rows = runRows();
    rows.push_back({"a layer's tone bands and contrast",
                    [](const RenderImage& i) {
                        return applyContrastAndSaturation(
                            applyToneBands(i, ToneBandAmounts{30, -20, 15, -40}, ToneBandSpace::linearSRGB, 0.87, 0.35),
                            15, 10);
                    },
                    2});
    for (const RunRow& row : rows) {
        SCOPED_TRACE(row.name);
        colorTableMemo().clear();
        const RenderImage exact = row.stages(input);
        const RenderImage folded =
            foldedColorRun(input, exact, ColorTableKey::ofFrame(TableRun::frameTone, {}, true), row.minimumStages);
        ASSERT_FALSE(folded.isSameImage(exact));
        const PixelBuffer e = render(exact, input.extent());
        for (const RenderSettings& settings : {RenderSettings{}, RenderSettings{1, 3}, RenderSettings{4, 1}}) {
            const PixelBuffer f = render(folded, input.extent(), settings);
            int differing = 0;
            for (int y = 0; y < largeHeight; ++y)
                for (int x = 0; x < largeWidth; ++x)
                    if (outsideAt[std::size_t(y * largeWidth + x)] && std::memcmp(f.pixel(x, y), e.pixel(x, y), 4 * sizeof(float)) != 0)
                        ++differing;
            EXPECT_EQ(differing, 0) << "threads " << settings.threads << ", band rows " << settings.bandRows;
        }
    }
}

TEST(ColorRunFolding, OnlyRunsOfPointStagesAreFolded)
{
    const RenderImage input = test::patternImage(largeWidth, largeHeight);
    struct Row {
        const char* name;
        Stages stages;
        std::size_t minimumStages;
        bool folded;
    };
    const Row rows[] = {
        {"no stage", [](const RenderImage& i) { return i; }, 1, false},
        {"a lone gain under a minimum of two", [](const RenderImage& i) { return applyExposure(i, 1); }, 2, false},
        {"a lone gain under a minimum of one", [](const RenderImage& i) { return applyExposure(i, 1); }, 1, true},
        {"two stages", [](const RenderImage& i) { return applyContrastAndSaturation(applyExposure(i, 1), 20, 0); }, 2, true},
        {"presence between two stages",
         [](const RenderImage& i) {
             const RenderImage textured = applyPresence(applyExposure(i, 0.5), 60, 0, "presence-v1", 1.0,
                                                        PresenceSemantics::selectedTexture(),
                                                        PresenceSemantics::selectedClarity());
             return applyContrastAndSaturation(textured, 20, 0);
         },
         1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RenderImage exact = row.stages(input);
        colorTableMemo().clear();
        const RenderImage folded =
            foldedColorRun(input, exact, ColorTableKey::ofLayer(TableRun::layerTone, MaskLayer(), true, false), row.minimumStages);
        EXPECT_EQ(!folded.isSameImage(exact), row.folded);
    }
}

TEST(ColorRunFolding, TheResultDoesNotDependOnThreadsOrBands)
{
    colorTableMemo().clear();
    const RenderImage input = test::patternImage(largeWidth, largeHeight);
    const RenderImage folded =
        foldedColorRun(input, runRows()[1].stages(input), ColorTableKey::ofFrame(TableRun::frameTone, {}, true));
    const PixelBuffer reference = render(folded, input.extent(), {1, 0});
    EXPECT_TRUE(test::sameBits(render(folded, input.extent(), {8, 1}), reference));
    EXPECT_TRUE(test::sameBits(render(folded, input.extent(), {3, 7}), reference));
}

TEST(ColorRunFolding, KeysLeaveOutWhatTheRunDoesNotRead)
{
    NegativeConversionRecipe recipe;
    recipe.contrast = 20;
    NegativeConversionRecipe elsewhere = recipe;
    elsewhere.maskLayers.push_back(MaskLayer("Sky"));
    elsewhere.spots.push_back(HealSpot{});
    NegativeConversionRecipe graded = elsewhere;
    graded.gradeShadowsAmount = 30;
    NegativeConversionRecipe contrasty = recipe;
    contrasty.contrast = 21;
    auto frame = [](TableRun run, const NegativeConversionRecipe& r) { return ColorTableKey::ofFrame(run, r, true); };
    EXPECT_EQ(frame(TableRun::frameTone, graded), frame(TableRun::frameTone, recipe));
    EXPECT_NE(frame(TableRun::frameTone, contrasty), frame(TableRun::frameTone, recipe));
    EXPECT_EQ(frame(TableRun::frameGrading, elsewhere), frame(TableRun::frameGrading, recipe));
    EXPECT_NE(frame(TableRun::frameGrading, graded), frame(TableRun::frameGrading, recipe));
    EXPECT_EQ(frame(TableRun::frameGrading, contrasty), frame(TableRun::frameGrading, recipe));
    EXPECT_NE(frame(TableRun::frameGrading, recipe), frame(TableRun::frameTone, recipe));
    EXPECT_NE(ColorTableKey::ofFrame(TableRun::frameTone, recipe, false), frame(TableRun::frameTone, recipe));

    MaskLayer layer("Sky");
    layer.saturation = 25;
    MaskLayer redrawn = layer;
    redrawn.name = "Sky 2";
    redrawn.id = Uuid::random();
    redrawn.components.push_back(MaskComponent(MaskKind::linearGradient));
    MaskLayer paler = layer;
    paler.saturation = 27;
    auto ofLayer = [](const MaskLayer& l, bool identityStage) {
        return ColorTableKey::ofLayer(TableRun::layerWhole, l, true, identityStage);
    };
    EXPECT_EQ(ofLayer(redrawn, false), ofLayer(layer, false));
    EXPECT_NE(ofLayer(paler, false), ofLayer(layer, false));
    EXPECT_NE(ofLayer(layer, true), ofLayer(layer, false));

    // A layer's runs around its presence and dehaze: the tone run reads all but the wheels, the
    // grading run the wheels alone; the whole run reads both.
    MaskLayer tinted = layer;
    tinted.gradeMidtonesAmount = 30;
    MaskLayer tintedPaler = tinted;
    tintedPaler.saturation = 27;
    auto layerRun = [](TableRun run, const MaskLayer& l) { return ColorTableKey::ofLayer(run, l, true, false); };
    EXPECT_EQ(layerRun(TableRun::layerTone, tinted), layerRun(TableRun::layerTone, layer));
    EXPECT_NE(layerRun(TableRun::layerTone, paler), layerRun(TableRun::layerTone, layer));
    EXPECT_EQ(layerRun(TableRun::layerGrading, tintedPaler), layerRun(TableRun::layerGrading, tinted));
    EXPECT_NE(layerRun(TableRun::layerGrading, tinted), layerRun(TableRun::layerGrading, layer));
    EXPECT_EQ(layerRun(TableRun::layerGrading, redrawn), layerRun(TableRun::layerGrading, layer));
    EXPECT_NE(ofLayer(tinted, false), ofLayer(layer, false));
}

TEST(ColorRunFolding, TheMemoKeepsTheMostRecentlyUsedTables)
{
    ColorTableMemo memo;
    auto key = [](int i) {
        MaskLayer layer("memo");
        layer.exposure = i;
        return ColorTableKey::ofLayer(TableRun::layerWhole, layer, true, false);
    };
    const ColorTable table{2, nullptr};
    for (int i = 0; i < int(ColorTableMemo::capacity); ++i)
        memo.storeTable(key(i), table);
    EXPECT_TRUE(memo.cachedTable(key(0)));  // now the most recent
    memo.storeTable(key(100), table);       // evicts key 1, the least recently used
    EXPECT_EQ(memo.entryCount(), ColorTableMemo::capacity);
    EXPECT_TRUE(memo.cachedTable(key(0)));
    EXPECT_FALSE(memo.cachedTable(key(1)));
    EXPECT_TRUE(memo.cachedTable(key(100)));
}

TEST(ColorRunFolding, ARenderAfterAChangeElsewhereFindsItsTableAgain)
{
    colorTableMemo().clear();
    const RenderImage input = test::patternImage(largeWidth, largeHeight);
    NegativeConversionRecipe recipe;
    recipe.toneCurve = steepCurves();
    auto fold = [&] {
        return foldedColorRun(input, applyToneCurve(input, recipe.toneCurve),
                              ColorTableKey::ofFrame(TableRun::frameTone, recipe, true));
    };
    const PixelBuffer first = render(fold(), input.extent());
    EXPECT_EQ(colorTableMemo().entryCount(), 1u);
    recipe.gradeGlobalAmount = 20;
    EXPECT_TRUE(test::sameBits(render(fold(), input.extent()), first));
    EXPECT_EQ(colorTableMemo().entryCount(), 1u);
}

TEST(ColorRunFolding, ASmallImageRunsItsStagesUnlessTheTableIsThere)
{
    colorTableMemo().clear();
    const RenderImage small = test::patternImage(64, 48);
    const RenderImage large = test::patternImage(largeWidth, largeHeight);
    const Stages stages = runRows()[1].stages;
    const ColorTableKey key = ColorTableKey::ofFrame(TableRun::frameTone, {}, true);
    const RenderImage exact = stages(small);
    EXPECT_TRUE(foldedColorRun(small, exact, key).isSameImage(exact));
    EXPECT_EQ(colorTableMemo().entryCount(), 0u);
    EXPECT_FALSE(foldedColorRun(large, stages(large), key).isSameImage(stages(large)));
    EXPECT_FALSE(foldedColorRun(small, exact, key).isSameImage(exact));
}

// --- the chain's runs ----------------------------------------------------------------------------

// The frame's and a layer's adjustments, folded, against their stages applied one by one.
TEST(ColorRunFolding, TheChainsRunsFollowTheirStages)
{
    colorTableMemo().clear();
    CoreImageConversionEngine engine(true);
    const RenderImage input = test::patternImage(largeWidth, largeHeight);
    NegativeConversionRecipe recipe = gradedRecipe();
    recipe.exposure = 0.3;
    recipe.vibrance = 20;
    recipe.contrast = 25;
    recipe.saturation = -15;
    recipe.temperature = 10;
    recipe.toneCurve = steepCurves();
    RenderImage stepwise = applyExposure(input, recipe.exposure);
    stepwise = applyVibrance(stepwise, recipe.vibrance);
    stepwise = applyContrastAndSaturation(stepwise, recipe.contrast, recipe.saturation);
    stepwise = applyTemperatureAndTint(stepwise, recipe.temperature, recipe.tint);
    stepwise = applyColorGrading(applyToneCurve(stepwise, recipe.toneCurve), recipe);
    const RenderImage frame = applyGlobalAdjustments(engine, input, recipe, {}, CancellationToken());
    EXPECT_EQ(colorTableMemo().entryCount(), 2u);  // the tone run and the grading

    MaskLayer layer("Foliage");
    layer.exposure = -0.4;
    layer.saturation = 30;
    layer.gradeMidtonesHue = 100;
    layer.gradeMidtonesAmount = 30;
    const RenderImage layered = applyLayerAdjustments(engine, input, layer, LayerAdjustmentSettings{});
    EXPECT_EQ(colorTableMemo().entryCount(), 3u);  // one run for the whole layer
    const RenderImage layerStepwise = applyLayerColorGrading(
        applyContrastAndSaturation(applyExposure(input, layer.exposure), layer.contrast, layer.saturation), layer);

    // The frame passes two tables (before presence and the grading), the layer one.
    for (const auto& [name, folded, expected, typical] :
         {std::tuple{"frame", frame, stepwise, 1.0f}, {"layer", layered, layerStepwise, 0.5f}}) {
        SCOPED_TRACE(name);
        const std::vector<float> differences = codeDifferences(render(folded, input.extent()), render(expected, input.extent()));
        EXPECT_LT(differences.back(), 3.0f);
        EXPECT_LT(differences[differences.size() * 99 / 100], typical);
    }
}

}  // namespace
}  // namespace brisane
