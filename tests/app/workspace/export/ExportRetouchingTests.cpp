// The export's heal, denoise and sharpen stages over fakes: the reuse gates as tables over each
// field, the meter's rule under any order of reports, and which steps run (by their timings) for
// the active frame and another frame under each state of the preview's caches.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRequest.h"
#include "app/workspace/export/ExportProgressMeter.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "tests/app/workspace/export/ExportTestSupport.h"
#include "tests/app/workspace/export/TaskOutcome.h"

namespace quessel {
namespace {

using Kind = test::FakeRetouching::Kind;
using Stage = brisane::ExportStage;
using Spots = std::vector<brisane::HealSpot>;

// Only x differs between spots built here; the height, radius, source offset and engine are fixed.
// A test makes a changed spot list just by adding one at another x.
brisane::HealSpot donorSpot(double x)
{
    brisane::HealSpot spot;
    spot.x = x;
    spot.y = 0.5;
    spot.radius = 0.05;
    spot.sourceDX = 0.2;
    spot.engine = brisane::HealSpot::donorLevelEngine;
    return spot;
}

TEST(ExportRetouching, TheMeterNeverGoesBackWhateverOrderReportsArriveIn)
{
    // One call to the meter and the value the callback must then receive. Rows are cumulative: a
    // report's expected value depends on the ones before it, since the meter holds its highest
    // value.
    struct Report {
        double fraction;
        double shown;
    };
    struct Row {
        const char* label;
        std::vector<Report> reports;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Total 8 (decoding 1, heal 1, denoise 1, render and write 5), 2 done, reports weighing 4:
    // (2 + f × 4) / 8.
    const Row rows[] = {
        {"clamped at both ends", {{-0.2, 0.25}, {0, 0.25}, {0.25, 0.375}, {1.3, 0.75}}},
        {"a lower report later", {{0.6, 0.55}, {0.4, 0.55}, {0.8, 0.65}}},
        {"not a number moves nothing", {{0.5, 0.5}, {nan, 0.5}, {std::numeric_limits<double>::infinity(), 0.75}}},
    };
    // In the second row 0.6 gives (2 + 2.4) / 8 = 0.55. The later 0.4 would give 0.45 and is held
    // at 0.55, and 0.8 then moves on to 0.65. Infinity is clamped to 1 like any fraction that is
    // too large, giving 6 / 8 = 0.75, while NaN leaves the last value standing.
    for (const Row& row : rows) {
        std::vector<double> shown;
        // A fresh meter for each row, because the highest value is remembered. The callback writes
        // into shown by reference, so shown is declared first and outlives the meter.
        ExportProgressMeter meter([&](Stage, double progress) { shown.push_back(progress); });
        meter.setStageWeights(1, 1, 0);
        // Brings the finished weight to 2, so that a report of fraction 0 already shows 2 / 8 =
        // 0.25.
        meter.complete(1);
        for (const Report& report : row.reports)
            meter.report(Stage::denoising, report.fraction, 4);
        // Equal sizes also show that setStageWeights and complete did not call the callback
        // themselves. It is an ASSERT because the loop below indexes row.reports by the positions
        // in shown.
        ASSERT_EQ(shown.size(), row.reports.size()) << row.label << ": update is called on every report";
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_DOUBLE_EQ(shown[i], row.reports[i].shown) << row.label << " #" << i;
    }
}

// One frame exported over fakes with the denoise and sharpen models loaded; retouching calls
// answered at once (the fake returns its input).
class ExportRetouchingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both runtimes are put in place before makeModel, so that the model finds them when it
        // loads its retouching models.
        bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
        bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("nafnet-test");
        bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", test::colourImage(12, 8));
        bench.imageLoader->setImage("/scans/b.tif", test::colourImage(12, 8));
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        // Frame a was added first and is therefore jobs[0]. Frame b keeps its default recipe and
        // serves only as the other frame that can be active.
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[0].recipe.spots = spots;
            jobs[0].recipe.denoiseAmount = 40;
            jobs[0].recipe.sharpenAmount = 30;
        });
    }
    WorkspaceModel& model() { return bench.model(); }

    static ExportFrameRequest request()
    {
        ExportFrameRequest request;
        request.folder = "/out";
        request.format = CustomExportOptions::Format::jpeg;
        request.jpegQuality = 0.9;
        request.fileName = "a_positive.jpg";
        return request;
    }
    // Exports frame a and returns the names of its timed steps, in order.
    std::vector<std::string> exportA()
    {
        // The capture has to exist before the export runs, as the step names are read from the
        // lines logged meanwhile.
        test::ExportLogCapture log;
        const auto outcome = test::runToEnd(bench, model().exportFrame(*model().job(a), request()));
        // A non-fatal check: after a failed export the steps logged so far are still returned, and
        // the caller's comparison shows how far it came.
        EXPECT_TRUE(outcome.value && !outcome.value->failureLine);
        std::vector<std::string> names;
        for (const std::string& line : log.lines()) {
            const auto open = line.find('[');
            if (open == std::string::npos)
                continue;
            // Takes the text between the brackets: from "x [decode 1, heal 2]" it keeps "decode 1,
            // heal 2". Splitting at the commas, dropping leading spaces and cutting at the next
            // space leaves "decode" and "heal".
            std::istringstream steps(line.substr(open + 1, line.find(']') - open - 1));
            std::string step;
            while (std::getline(steps, step, ',')) {
                step.erase(0, step.find_first_not_of(' '));
                names.push_back(step.substr(0, step.find(' ')));
            }
        }
        return names;
    }
    // The frame's analysis and key as the export will have them (the first export analyses).
    WorkspaceModel::SharpenInputKey sharpenKey()
    {
        const brisane::NegativeConversionJob& job = *model().job(a);
        // The lookup with at() needs the frame's analysis to be there already, so a test calls
        // exportA before this.
        return model().sharpenInputKey(a, job.recipe, effectiveFilmType(job.recipe, &model().analyses().at(a)));
    }

    test::ModelTestBench bench;
    brisane::Uuid a;
    brisane::Uuid b;
    Spots spots = {donorSpot(0.3)};
};

TEST_F(ExportRetouchingTest, AFrameWithEveryStageIsWrittenWithEachTimingOnce)
{
    // Making b active before the export is what keeps frame a's results out of the caches checked
    // at the end.
    model().setActiveJobID(b);
    const std::vector<std::string> steps = exportA();
    const std::vector<std::string> expected = {"decode", "analyze", "heal", "denoise", "denoise-blend",
                                               "auto-positive", "sharpen", "sharpen-composite", "render", "write"};
    EXPECT_EQ(steps, expected);
    // The heal is already in the pixels by the time the engine exports, so the recipe it gets must
    // carry no spots.
    EXPECT_TRUE(bench.engine->exportCalls().back().recipe.spots.empty());
    EXPECT_FALSE(model().healedFullCache()) << "another frame is active: nothing stored";
    EXPECT_FALSE(model().denoisedFullCache());
}

TEST_F(ExportRetouchingTest, TheActiveFramesCachedResultsAreReusedAndTheOtherFramesAreNot)
{
    // Each row prepares the caches, exports frame a once more and lists the retouching steps that
    // second export must still run.
    struct Row {
        const char* label;
        bool active;
        const char* cached;  // "blended", "denoised" or "nothing"
        std::vector<std::string> retouching;
    };
    const Row rows[] = {
        {"active, finished results", true, "blended", {}},
        {"active, raw outputs", true, "denoised", {"denoise-blend", "sharpen-composite"}},
        {"active, nothing", true, "nothing",
         {"heal", "denoise", "denoise-blend", "auto-positive", "sharpen", "sharpen-composite"}},
        {"other frame, finished results", false, "blended",
         {"heal", "denoise", "denoise-blend", "auto-positive", "sharpen", "sharpen-composite"}},
    };
    // Leaves out decode, analyze, render and write, which say nothing about reuse. No row expects
    // denoise-local, but it is in the set so that a local update running in place of a full
    // denoise would fail the comparison.
    const std::set<std::string> retouchingSteps = {"heal", "denoise", "denoise-local", "denoise-blend",
                                                   "auto-positive", "sharpen", "sharpen-composite"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Frame a is made active first in each row, so that the preparing export can fill the
        // caches again whatever the row before cleared.
        model().setActiveJobID(a);
        exportA();  // analyses the frame and leaves its results in the caches
        const std::string cached = row.cached;
        // The caches are cleared in two layers. "denoised" drops just the blended results and
        // keeps the raw model outputs, so only denoise-blend and sharpen-composite run again; the
        // automatic positive is not needed, because the sharpened output is still there. "nothing"
        // drops both layers, "blended" neither.
        if (cached == "nothing" || cached == "denoised") {
            model().setBlendedFullCache(std::nullopt);
            model().setSharpenBlendedFullCache(std::nullopt);
        }
        if (cached == "nothing") {
            model().setHealedFullCache(std::nullopt);
            model().setDenoisedFullCache(std::nullopt);
            model().setSharpenedFullCache(std::nullopt);
        }
        // The switch comes after the preparation: with b active any earlier, the preparing export
        // would store nothing.
        model().setActiveJobID(row.active ? std::optional(a) : std::optional(b));
        std::vector<std::string> retouching;
        for (const std::string& step : exportA())
            if (retouchingSteps.contains(step))
                retouching.push_back(step);
        EXPECT_EQ(retouching, row.retouching);
    }
}

TEST_F(ExportRetouchingTest, ASpotAddedAfterThePreviewsDenoiseUpdatesItLocally)
{
    model().setActiveJobID(a);
    exportA();
    ASSERT_TRUE(model().denoisedFullCache());
    // The cached denoise now covers the spot at 0.3 but not the one at 0.7: too old to be used as
    // it is, yet close enough to be updated around the new spot.
    model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.spots.push_back(donorSpot(0.7)); });
    const std::vector<std::string> steps = exportA();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "denoise-local"), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "denoise"), steps.end());
    // The stored entry must name both spots, as the spot list is part of what a later lookup
    // compares.
    EXPECT_EQ(model().denoisedFullCache()->spots.size(), 2u) << "the update replaces the cached denoise";
}

TEST_F(ExportRetouchingTest, TheBlendedDenoiseMatchesOnlyItsFrameSpotsAmountAndMode)
{
    const brisane::NegativeConversionJob job = *model().job(a);
    // Mirrors the recipe from SetUp: the same spots, amount 40, not chroma only. The image stays
    // empty and the first row still matches, so the pixels play no part in the comparison.
    const WorkspaceModel::BlendedDenoiseCache entry{a, spots, 40, false, {}};
    struct Row {
        const char* label;
        std::function<void(WorkspaceModel::BlendedDenoiseCache&)> change;
        bool matches;
    };
    const Row rows[] = {
        {"the same", [](auto&) {}, true},
        {"another frame", [](auto& e) { e.jobID = brisane::Uuid::random(); }, false},
        {"one more spot", [](auto& e) { e.spots.push_back(donorSpot(0.8)); }, false},
        {"another amount", [](auto& e) { e.amount = 40.01; }, false},
        {"chroma only", [](auto& e) { e.chromaOnly = true; }, false},
    };
    for (const Row& row : rows) {
        // Each row changes its own copy, so exactly one field differs from the matching entry.
        WorkspaceModel::BlendedDenoiseCache changed = entry;
        row.change(changed);
        EXPECT_EQ(WorkspaceModel::blendedDenoiseCacheMatches(changed, job), row.matches) << row.label;
    }
}

TEST_F(ExportRetouchingTest, TheSharpenInputIsCurrentOnlyForTheActiveFramesUnchangedKey)
{
    model().setActiveJobID(a);
    // This export leaves the analysis that both the lookup below and sharpenKey read.
    exportA();
    // A copy, not a reference: rows edit the frame in the model, and this recipe is needed
    // unchanged to restore it and to pass to the check.
    const brisane::NegativeConversionJob job = *model().job(a);
    const std::filesystem::path url = "/scans/a.tif";
    const brisane::QSAnalysisOptions options = makeAnalysisOptions(job, job.recipe);
    const brisane::NegativeAutoAnalysis analysis = model().analyses().at(a);
    const WorkspaceModel::SharpenInputKey key = sharpenKey();
    struct Row {
        const char* label;
        // Receives both the model and the key, as either side can go out of date: the key may
        // describe another input, or the model may have moved on from it.
        std::function<void(WorkspaceModel&, WorkspaceModel::SharpenInputKey&)> change;
        bool current;
    };
    const Row rows[] = {
        {"unchanged", [](auto&, auto&) {}, true},
        {"another frame active", [this](WorkspaceModel& m, auto&) { m.setActiveJobID(b); }, false},
        {"key of other spots", [](auto&, auto& k) { k.spots.clear(); }, false},
        {"key of another amount", [](auto&, auto& k) { k.denoiseAmount = 41; }, false},
        {"key of another chroma mode", [](auto&, auto& k) { k.denoiseChromaOnly = !k.denoiseChromaOnly; }, false},
        {"key of another film type",
         [](auto&, auto& k) {
             // Picks a type that differs from the key's whatever it was: black and white becomes
             // colour negative, and anything else becomes black and white.
             k.filmType = k.filmType == brisane::FilmType::blackAndWhite ? brisane::FilmType::colorNegative
                                                                         : brisane::FilmType::blackAndWhite;
         },
         false},
        {"the frame's amount edited",
         [](WorkspaceModel& m, auto&) {
             // The key and the job passed to the check both still say 40; only the model's own
             // frame says 55. The check must therefore read the live recipe and not trust the job
             // it is given.
             m.modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.denoiseAmount = 55; });
         },
         false},
    };
    for (const Row& row : rows) {
        // Undoes what the previous row did to the active frame and the recipe, so the rows do not
        // depend on their order.
        model().setActiveJobID(a);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe = job.recipe; });
        WorkspaceModel::SharpenInputKey changed = key;
        row.change(model(), changed);
        EXPECT_EQ(model().sharpenInputStillCurrent(changed, job, url, options, analysis), row.current) << row.label;
    }
}

}  // namespace
}  // namespace quessel
