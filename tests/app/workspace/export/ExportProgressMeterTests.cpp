// The progress bar of one frame's export and its timing line: the weights of the stages that
// run decide where each report lands, and the bar never goes back.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "Brisane/platform/Logging.h"
#include "app/workspace/export/ExportProgressMeter.h"
#include "app/workspace/export/ExportTimingLog.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Stage = brisane::ExportStage;
using Meter = ExportProgressMeter;

// Equality is exact on the progress value, which suits the comparisons with 0 and with a value the
// meter repeats unchanged; computed fractions are compared with EXPECT_DOUBLE_EQ instead.
struct Report {
    Stage stage;
    double progress;
    friend bool operator==(const Report&, const Report&) = default;
};

// Where rendering and writing land for each mix of retouching stages ahead of them.
TEST(ExportProgressMeterTest, RenderingAndWritingLandByTheWeightsOfTheStagesThatRun)
{
    struct Case {
        const char* name;
        double heal, denoise, sharpen;
        double total;  // 1 + stages + 5
    };
    // The totals also pin the weights themselves: 9 leaves 3 for healing, 60 leaves 54 for a full
    // denoise, and 104 then leaves 41 for a full sharpen.
    const std::vector<Case> cases = {
        {"no retouching", 0, 0, 0, 6},
        {"healing", Meter::healWeight, 0, 0, 9},
        {"full denoise", 0, Meter::fullDenoiseWeight, 0, 60},
        {"local denoise and cached sharpen", 0, Meter::localDenoiseWeight, Meter::cachedSharpenWeight, 12},
        {"everything in full", Meter::healWeight, Meter::fullDenoiseWeight, Meter::fullSharpenWeight, 104},
        {"denoise blend only", 0, Meter::denoiseBlendWeight, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Report> reports;
        Meter meter([&reports](Stage stage, double progress) { reports.push_back({stage, progress}); });
        // Sent before the weights are set, as reading starts before it is known which stages will
        // run.
        meter.report(Stage::reading, 0);
        meter.setStageWeights(c.heal, c.denoise, c.sharpen);
        EXPECT_DOUBLE_EQ(meter.totalWeight(), c.total);
        // Setting the weights already counts the first unit, decoding and analysis, as done.
        EXPECT_DOUBLE_EQ(meter.completedWeight(), 1);
        // Each retouching stage reports halfway, then counts as done.
        const std::pair<Stage, double> stages[] = {
            {Stage::healing, c.heal}, {Stage::denoising, c.denoise}, {Stage::sharpening, c.sharpen}};
        for (const auto& [stage, weight] : stages) {
            if (weight == 0)
                continue;
            // Read before complete() moves it on. With healing alone it is 1, so the halfway
            // report lands at (1 + 3 / 2) / 9, about 0.28.
            const double before = meter.completedWeight();
            meter.report(stage, 0.5, weight);
            EXPECT_DOUBLE_EQ(reports.back().progress, (before + weight / 2) / c.total);
            meter.complete(weight);
        }
        meter.report(Stage::rendering, 0);
        EXPECT_EQ(reports.back().stage, Stage::rendering);
        // With every retouching stage complete, 5 units are left for rendering and writing: with
        // healing alone the bar stands at 4/9.
        EXPECT_DOUBLE_EQ(reports.back().progress, (c.total - 5) / c.total);
        // reportAt takes a fraction of the whole bar, unlike report, which takes a fraction of one
        // stage. Writing is placed one unit after rendering starts, at 5/9 in the healing case.
        meter.reportAt(Stage::writing, (meter.completedWeight() + 1) / meter.totalWeight());
        EXPECT_DOUBLE_EQ(reports.back().progress, (c.total - 4) / c.total);
        EXPECT_EQ(reports.front(), (Report{Stage::reading, 0}));
    }
}

TEST(ExportProgressMeterTest, TheBarNeverGoesBackAndNeverPassesTheEnd)
{
    std::vector<Report> reports;
    Meter meter([&reports](Stage stage, double progress) { reports.push_back({stage, progress}); });
    meter.setStageWeights(0, Meter::fullDenoiseWeight, 0);
    // Lands at (1 + 0.8 * 54) / 60, about 0.74. Nothing in this test calls complete(), so later
    // reports are still computed from 1 finished unit.
    meter.report(Stage::denoising, 0.8, Meter::fullDenoiseWeight);
    const double high = reports.back().progress;
    // The stage restarts at a lower estimate; a model wait reports its stage at 0.
    meter.report(Stage::denoising, 0.1, Meter::fullDenoiseWeight);
    // By its own sum this would be 1/60. The new stage name still gets through, with the bar held
    // at its highest value.
    meter.report(Stage::sharpening, 0);
    EXPECT_EQ(reports[1], (Report{Stage::denoising, high}));
    EXPECT_EQ(reports[2], (Report{Stage::sharpening, high}));
    // A fraction above 1 counts as the whole stage, never more.
    meter.report(Stage::denoising, 5, Meter::fullDenoiseWeight);
    // The fraction 5 is cut to 1, giving 55/60; without the cut the sum would be far beyond the
    // end of the bar.
    const double stageDone = (Meter::decodeAndAnalysisWeight + Meter::fullDenoiseWeight) / meter.totalWeight();
    EXPECT_DOUBLE_EQ(reports.back().progress, stageDone);
    EXPECT_DOUBLE_EQ(meter.highWater(), stageDone);
}

TEST(ExportProgressMeterTest, BeforeTheWeightsAreKnownAStageChangesItsNameButNotTheBar)
{
    std::vector<Report> reports;
    Meter meter([&reports](Stage stage, double progress) { reports.push_back({stage, progress}); });
    meter.report(Stage::reading, 0);
    // The bar value has not changed, yet the report must reach the callback so that the new stage
    // is shown.
    meter.report(Stage::denoising, 0);
    EXPECT_EQ(reports, (std::vector<Report>{{Stage::reading, 0}, {Stage::denoising, 0}}));
}

TEST(ExportTimingLogTest, TheLineNamesTheFrameTheTotalAndEachTimedStage)
{
    // The stages add up to 1.81 s, less than the total, which is given separately and not summed
    // from them.
    EXPECT_EQ(exportTimingLine("frame_012 (failed)", 1840ms, {{"decode", 1200ms}, {"analyze", 610ms}}),
              "export frame_012 (failed): total 1.84s [decode 1.20s, analyze 0.61s]");
    // 4 ms rounds down to 0.00, and an empty stage list still prints its brackets.
    EXPECT_EQ(exportTimingLine("scan.tif (cancelled)", 4ms, {}), "export scan.tif (cancelled): total 0.00s []");
    // 61.006 s rounds up to 61.01, and times over a minute stay in seconds.
    EXPECT_EQ(exportTimingLine("a", 61s + 6ms, {{"write", 125s}}), "export a: total 61.01s [write 125.00s]");
}

// Short steps (a blend of 30 ms) round to 0.01 s in the line; at debug level the log also gets
// the same line to the microsecond, and only then.
TEST(ExportTimingLogTest, AtDebugLevelTheLogAlsoGetsTheLineToTheMicrosecond)
{
    EXPECT_EQ(exportTimingLine("a", 1234567us, {{"denoise-blend", 30123us}, {"write", 4us}}, microsecondDecimals),
              "export a: total 1.234567s [denoise-blend 0.030123s, write 0.000004s]");

    const std::shared_ptr<spdlog::logger> logger = brisane::logger(brisane::applicationLogSubsystem, "export");
    // The logger is shared with the rest of the process, so its level is kept here and put back
    // below, along with its list of sinks.
    const spdlog::level::level_enum level = logger->level();
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    // Leaves only level and message, so the captured text holds no timestamp and can be compared
    // exactly.
    sink->set_pattern("%l %v");
    logger->sinks().push_back(sink);
    // Logged at the level the logger already has, which must be info for the expected single line.
    logExportTiming("a", 1234567us, {{"denoise-blend", 30123us}});
    logger->set_level(spdlog::level::debug);
    logExportTiming("b", 1234567us, {{"denoise-blend", 30123us}});
    logger->set_level(level);
    // Removes the test's own sink, which is the last one because it was appended above.
    logger->sinks().pop_back();

    // "a" gives one line and "b" two, the rounded one first; each entry carries the line end added
    // by the sink's formatter.
    EXPECT_EQ(sink->last_formatted(),
              (std::vector<std::string>{"info export a: total 1.23s [denoise-blend 0.03s]\n",
                                        "info export b: total 1.23s [denoise-blend 0.03s]\n",
                                        "debug export b: total 1.234567s [denoise-blend 0.030123s]\n"}));
}

}  // namespace
}  // namespace quessel
