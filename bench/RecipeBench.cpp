// One frame's recipe as the workspace store, the undo history and the paste action handle it:
// JSON text to recipe and back, equality and hashing. The recipe holds two mask layers, one with
// a brush stroke of `points` dabs, and twenty healing spots.
#include <benchmark/benchmark.h>

#include <string>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Json.h"

using namespace brisane;

namespace {

// Only the brush stroke grows with `points`; everything else in the recipe is fixed. With 0 the
// stroke is still there but holds no dabs, so the gap between the 0 and 2000 runs of a benchmark
// is the cost of the dabs.
NegativeConversionRecipe editedRecipe(int points)
{
    NegativeConversionRecipe recipe;
    recipe.exposure = 0.35;
    recipe.cropRect = CGRectCodable(0.05, 0.05, 0.9, 0.9);
    recipe.toneCurve.setPoints({{0, 0}, {0.25, 0.2}, {0.75, 0.82}, {1, 1}}, ToneCurveChannel::master);
    for (int i = 0; i < 20; ++i) {
        HealSpot spot;
        spot.x = 0.01 * i;
        recipe.spots.push_back(spot);
    }
    MaskBrushStroke stroke;
    // Each dab gets its own position: i = 0 gives (0.3, 0.65), i = 1999 gives about (0.4999,
    // 0.40025). The + 2 keeps the divisor above zero.
    for (int i = 0; i < points; ++i)
        stroke.points.push_back(MaskBrushPoint{0.3 + 1e-4 * i, 0.4 + 0.5 / (i + 2)});
    MaskComponent brush(MaskKind::brush);
    brush.brushStrokes.push_back(stroke);
    MaskLayer painted("Sky");
    painted.exposure = -0.3;
    painted.components.push_back(brush);
    MaskLayer gradient("Ground");
    gradient.components.emplace_back();
    recipe.maskLayers = {painted, gradient};
    recipe.unknownMembers["later"] = RecipeUnknownValue::string("kept");
    return recipe;
}

void BM_RecipeRead(benchmark::State& state)
{
    // The text is made once, before the loop, so building and writing the recipe are not timed.
    const std::string text = writeJson(editedRecipe(int(state.range(0))).toJson(), JsonKeyOrder::lexicographic);
    for (auto _ : state) {
        // Parsing is timed here together with the conversion; BM_RecipeFromDocument parses
        // beforehand, so the difference between the two is roughly the parser's share.
        JsonValue document = parseJson(text);
        benchmark::DoNotOptimize(NegativeConversionRecipe::fromJson(JsonReader(document)));
    }
    // Both factors are widened before multiplying, so the total is a 64-bit product.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_RecipeRead)->Arg(0)->Arg(2000);

void BM_RecipeWrite(benchmark::State& state)
{
    const NegativeConversionRecipe recipe = editedRecipe(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(writeJson(recipe.toJson(), JsonKeyOrder::lexicographic));
}
BENCHMARK(BM_RecipeWrite)->Arg(0)->Arg(2000);

void BM_RecipeEqualityAndHash(benchmark::State& state)
{
    const NegativeConversionRecipe a = editedRecipe(int(state.range(0)));
    NegativeConversionRecipe b = a;
    b.monoMagenta = 0.1;  // differs in the last field
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
        // Comparison and hash share one iteration, so the reported time is their sum.
        benchmark::DoNotOptimize(std::hash<NegativeConversionRecipe>{}(a));
    }
}
BENCHMARK(BM_RecipeEqualityAndHash)->Arg(0)->Arg(2000);

}  // namespace

namespace {

void BM_RecipeFromDocument(benchmark::State& state)
{
    const std::string text = writeJson(editedRecipe(int(state.range(0))).toJson(), JsonKeyOrder::lexicographic);
    const JsonValue document = parseJson(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(NegativeConversionRecipe::fromJson(JsonReader(document)));
    // A plain counter, shown as the text's size and not divided by time.
    state.counters["textBytes"] = double(text.size());
}
BENCHMARK(BM_RecipeFromDocument)->Arg(0)->Arg(2000);

}  // namespace
