// Reading and writing a large stored document: a workspace of 200 frames whose recipes each
// hold a brush mask of 2000 points (about 15 MB of JSON), as the workspace store does it.
#include <benchmark/benchmark.h>

#include <string>

#include "Brisane/model/RecipeUnknownValue.h"
#include "Brisane/platform/Json.h"

using namespace brisane;

namespace {

// Builds from the inside out, filling each child before it is put into its parent: 200 × 2000 =
// 400,000 points with three numbers each. Nothing is random, so repeated calls give equal
// documents.
JsonValue workspaceDocument()
{
    JsonValue jobs = JsonValue::array();
    for (int frame = 0; frame < 200; ++frame) {
        JsonValue points = JsonValue::array();
        for (int i = 0; i < 2000; ++i) {
            JsonValue point = JsonValue::object();
            // The small frame term keeps the frames' coordinates apart: point 500 of frame 3 has x
            // = 0.5 + 0.0003 = 0.5003.
            point.set("x", 0.001 * i + frame * 1e-4);
            // Mostly fractions without a short decimal form (1/3 at i = 0), unlike the constant
            // pressure.
            point.set("y", 1.0 / (i + 3));
            point.set("pressure", 0.5);
            points.append(point);
        }
        JsonValue recipe = JsonValue::object();
        recipe.set("exposure", 0.25 * frame);
        recipe.set("sourcePath", "/home/user/Film/Roll " + std::to_string(frame) + "/scan.tif");
        recipe.set("points", points);
        jobs.append(recipe);
    }
    JsonValue state = JsonValue::object();
    state.set("version", 2);
    state.set("jobs", jobs);
    return state;
}

const std::string& workspaceText()
{
    static const std::string text = writeJson(workspaceDocument(), JsonKeyOrder::lexicographic);
    return text;
}

void BM_ParseWorkspace(benchmark::State& state)
{
    // Fetched ahead of the loop, so building and writing the document are not timed.
    const std::string& text = workspaceText();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseWorkspace)->Unit(benchmark::kMillisecond);

void BM_WriteWorkspace(benchmark::State& state)
{
    JsonValue document = workspaceDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(writeJson(document, JsonKeyOrder::caseInsensitiveNumeric));
    // The length comes from the text in the other key order; reordering members moves text without
    // adding any. It is read after the loop, so a first call that has to build it is not timed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * workspaceText().size()));
}
BENCHMARK(BM_WriteWorkspace)->Unit(benchmark::kMillisecond);

void BM_CarryWorkspaceAsUnknownValue(benchmark::State& state)
{
    // Parsed once outside the loop, so only the conversion is timed.
    JsonValue document = parseJson(workspaceText());
    for (auto _ : state)
        benchmark::DoNotOptimize(RecipeUnknownValue::fromJson(document));
}
BENCHMARK(BM_CarryWorkspaceAsUnknownValue)->Unit(benchmark::kMillisecond);

}  // namespace
