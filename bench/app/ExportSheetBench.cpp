// One evaluation of the export items sheet, as it runs on every keystroke: the preview names,
// the three name checks and the validation, for checked frames with identical labels against a
// folder whose names the sheet holds as keys already. 2,000 frames against 100,000 names (the
// first 2,000 of them numbered variants of the frames' own names), and 50 against 1,000.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/queue/ExportSheetChecks.h"

namespace {

using namespace quessel;

std::unordered_set<std::string> folderKeys(int count, int variants)
{
    std::unordered_set<std::string> keys;
    keys.insert("scan_positive.jpg");
    for (int n = 2; n <= variants; ++n)
        keys.insert("scan_positive " + std::to_string(n) + ".jpg");
    for (int i = 0; static_cast<int>(keys.size()) < count; ++i)
        keys.insert("frame-" + std::to_string(i) + ".jpg");
    return keys;
}

void evaluate(benchmark::State& bench, int frames, int folderNames)
{
    const std::unordered_set<std::string> keys = folderKeys(folderNames, std::min(frames, folderNames));
    const std::vector<std::string> labels(static_cast<std::size_t>(frames), "scan");
    ExportSheetCheckInput input;
    input.labels = &labels;
    input.hasFolder = true;
    input.existingKeys = &keys;
    input.now = std::chrono::system_clock::now();
    for (auto _ : bench) {
        ExportSheetEvaluation evaluation = evaluateExportSheet(input);
        benchmark::DoNotOptimize(evaluation.preview.data());
        benchmark::DoNotOptimize(evaluation.validationMessage);
    }
}

void BM_EvaluateSheet2000FramesAgainst100000Names(benchmark::State& bench)
{
    evaluate(bench, 2000, 100000);
}
BENCHMARK(BM_EvaluateSheet2000FramesAgainst100000Names)->Unit(benchmark::kMillisecond);

void BM_EvaluateSheet50FramesAgainst1000Names(benchmark::State& bench)
{
    evaluate(bench, 50, 1000);
}
BENCHMARK(BM_EvaluateSheet50FramesAgainst1000Names)->Unit(benchmark::kMicrosecond);

}  // namespace
