// The export's retouching while the preview works on the same frame, on the virtual clock: a
// preview denoise or sharpen already running for the export's input is awaited once and never
// run again, the frame's bar follows the preview's progress at each 0.25 s poll, and the
// follower stops on every way out of the wait, also when the model goes away during it. A
// cancellation arriving in any of the export's retouching calls ends it on its cancelled path
// and stores nothing that call would have made; a frame switch during the bake, or an edit of
// the sharpen input during the sharpen pass, stores nothing made after it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/Tasks.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRequest.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "tests/app/workspace/export/ExportTestSupport.h"
#include "tests/app/workspace/export/TaskOutcome.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Kind = test::FakeRetouching::Kind;
using Held = std::shared_ptr<test::FakeRetouching::HeldCall>;
using ExportState = brisane::ConversionExportState;
using Stage = brisane::ExportStage;
using Steps = std::vector<std::string>;
using Outcome = test::TaskOutcome<ExportFrameOutcome>;

brisane::HealSpot donor(double x)
{
    brisane::HealSpot spot;
    spot.x = x;
    spot.y = 0.5;
    spot.radius = 0.05;
    spot.sourceDX = 0.2;
    spot.engine = brisane::HealSpot::donorLevelEngine;
    return spot;
}

ExportFrameRequest jpegRequest()
{
    ExportFrameRequest request;
    request.folder = "/out";
    request.format = CustomExportOptions::Format::jpeg;
    request.jpegQuality = 0.9;
    request.fileName = "a_positive.jpg";
    return request;
}

// The retouching steps the export log names, in order (decoding, analysis, render and write
// left out).
Steps retouchingSteps(const test::ExportLogCapture& log)
{
    Steps steps;
    for (const std::string& line : log.lines()) {
        const auto open = line.find('[');
        if (open == std::string::npos)
            continue;
        std::istringstream list(line.substr(open + 1, line.find(']') - open - 1));
        for (std::string step; std::getline(list, step, ',');) {
            step.erase(0, step.find_first_not_of(' '));
            step = step.substr(0, step.find(' '));
            if (step != "decode" && step != "analyze" && step != "render" && step != "write")
                steps.push_back(step);
        }
    }
    return steps;
}

// Frame a's export started on `model`, run as far as the scheduler lets it.
struct StartedExport {
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    std::optional<Task<void>> task;

    StartedExport(WorkspaceModel& model, const brisane::Uuid& frame)
    {
        task = model.tasks().start(test::detail::keepOutcome(model.exportFrame(*model.job(frame), jpegRequest()), outcome));
    }
};

// The frame's bar while it exports.
const ExportState::Exporting* exporting(const WorkspaceModel& model, const brisane::Uuid& frame)
{
    return model.job(frame)->exportState.get<ExportState::Exporting>();
}

// A model over fakes with both retouching models loaded; frame a is active, denoised at 40,
// neither sharpened nor healed unless a test says so. Every retouching call is held for the
// test to answer.
class ExportRetouchWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
        bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("nafnet-test");
        bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", source);
        a = bench.addFrame("/scans/a.tif");
        setRecipe(40, 0, {});
        model().setActiveJobID(a);
    }
    WorkspaceModel& model() { return bench.model(); }

    void setRecipe(double denoise, double sharpen, const std::vector<brisane::HealSpot>& spots)
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[0].recipe.denoiseAmount = denoise;
            jobs[0].recipe.sharpenAmount = sharpen;
            jobs[0].recipe.spots = spots;
        });
    }
    Held held(Kind kind) { return bench.retouching->waitForCall(bench.scheduler, kind); }
    bool waitsIn(Stage stage)
    {
        return bench.scheduler.runUntil([&] {
            const ExportState::Exporting* state = exporting(model(), a);
            return state && state->stage == stage;
        });
    }
    double shown() { return exporting(model(), a) ? exporting(model(), a)->progress : -1; }
    bool finish(const StartedExport& started)
    {
        return bench.scheduler.runUntil([&] { return started.outcome->ended; });
    }
    // No follower polls any more: a preview run that starts reporting again moves nothing.
    void expectNoFollower(const char* label)
    {
        const ExportState after = model().job(a)->exportState;
        model().setDenoiseFullProgress(0.95);
        model().setSharpenFullProgress(0.95);
        bench.scheduler.advance(1s);
        EXPECT_EQ(model().job(a)->exportState, after) << label;
        model().setDenoiseFullProgress(std::nullopt);
        model().setSharpenFullProgress(std::nullopt);
    }

    test::ModelTestBench bench;
    brisane::Image source = test::colourImage(12, 8);
    brisane::Uuid a;
};

TEST_F(ExportRetouchWaitTest, ARunningPreviewDenoiseIsAwaitedOnceWhileTheBarFollowsItAtEachPoll)
{
    test::ExportLogCapture log;
    bench.retouching->holdCalls = true;
    ASSERT_TRUE(model().startPreviewDenoise(a, {}, source, true));
    const Held preview = held(Kind::modelPass);
    StartedExport started(model(), a);
    ASSERT_TRUE(waitsIn(Stage::denoising));
    // Reading 1 done of 60 (1 + denoise 54 + render and write 5).
    const auto bar = [](double fraction) { return (1 + 54 * fraction) / 60; };
    EXPECT_DOUBLE_EQ(shown(), bar(0));

    preview->report(0.2);
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().denoiseFullProgress() == 0.2; }));
    EXPECT_DOUBLE_EQ(shown(), bar(0)) << "nothing before the next poll";
    bench.scheduler.advance(250ms);
    EXPECT_DOUBLE_EQ(shown(), bar(0.2));
    preview->report(0.5);
    preview->report(0.6);
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().denoiseFullProgress() == 0.6; }));
    bench.scheduler.advance(249ms);
    EXPECT_DOUBLE_EQ(shown(), bar(0.2));
    bench.scheduler.advance(1ms);
    EXPECT_DOUBLE_EQ(shown(), bar(0.6)) << "only the value a poll sees counts";

    bench.retouching->holdCalls = false;
    preview->succeed(source);
    ASSERT_TRUE(finish(started));
    EXPECT_TRUE(started.outcome->value && started.outcome->value->writtenURL);
    EXPECT_EQ(bench.retouching->callCount(Kind::modelPass), 1) << "the preview's denoise is not run again";
    EXPECT_EQ(retouchingSteps(log), (Steps{"denoise-wait", "denoise-blend"}));
    expectNoFollower("after the export");
}

TEST_F(ExportRetouchWaitTest, TheFollowerStopsOnEveryWayOutOfTheWait)
{
    struct Row {
        const char* label;
        std::function<void(WorkspaceModel&, const Held&, StartedExport&)> end;
        Steps steps;
        bool written;  // else cancelled: the calls after the wait end with the cancellation
    };
    const Row rows[] = {
        {"the preview's result", [&](auto&, const Held& preview, auto&) { preview->succeed(source); },
         {"denoise-wait", "denoise-blend"}, true},
        {"the preview cancelled", [](WorkspaceModel& m, auto&, auto&) { m.cancelPreviewDenoiseAndSharpen(); },
         {"denoise-wait", "denoise", "denoise-blend"}, true},
        {"the preview failed",
         [](auto&, const Held& preview, auto&) {
             preview->fail(std::make_exception_ptr(std::runtime_error("The model ran out of memory.")));
         },
         {"denoise-wait", "denoise", "denoise-blend"}, true},
        {"the export cancelled during the wait",
         [&](auto&, const Held& preview, StartedExport& started) {
             started.task->cancel();
             preview->succeed(source);
         },
         {"denoise-wait"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        model().setDenoisedFullCache(std::nullopt);
        model().setBlendedFullCache(std::nullopt);
        model().setDenoiseFullWalkFailure(std::nullopt);
        test::ExportLogCapture log;
        bench.retouching->holdCalls = true;
        ASSERT_TRUE(model().startPreviewDenoise(a, {}, source, true));
        const Held preview = held(Kind::modelPass);
        StartedExport started(model(), a);
        ASSERT_TRUE(waitsIn(Stage::denoising));
        preview->report(0.4);
        bench.scheduler.advance(300ms);
        bench.retouching->holdCalls = !row.written;
        row.end(model(), preview, started);
        ASSERT_TRUE(finish(started));
        ASSERT_TRUE(started.outcome->value);
        EXPECT_EQ(started.outcome->value->writtenURL.has_value(), row.written);
        EXPECT_FALSE(started.outcome->value->failureLine);
        EXPECT_EQ(retouchingSteps(log), row.steps);
        expectNoFollower(row.label);
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().denoiseFullTask(); }));
    }
}

TEST_F(ExportRetouchWaitTest, ARunningPreviewSharpenOfTheSameInputIsAwaitedOnceWhileTheBarFollowsIt)
{
    setRecipe(0, 30, {});
    {
        // A first export analyses the frame; the sharpen results it leaves are dropped.
        const auto first = test::runToEnd(bench, model().exportFrame(*model().job(a), jpegRequest()));
        ASSERT_TRUE(first.value && first.value->writtenURL);
        model().setSharpenedFullCache(std::nullopt);
        model().setSharpenBlendedFullCache(std::nullopt);
    }
    const brisane::NegativeConversionJob& job = *model().job(a);
    const brisane::NegativeAutoAnalysis analysis = model().analyses().at(a);
    const WorkspaceModel::SharpenInputKey key =
        model().sharpenInputKey(a, job.recipe, effectiveFilmType(job.recipe, &analysis));

    test::ExportLogCapture log;
    bench.retouching->holdCalls = true;
    model().startSharpenFullTask(key, source, analysis);
    held(Kind::autoPositive)->succeed(source);
    const Held preview = held(Kind::modelPass);
    StartedExport started(model(), a);
    ASSERT_TRUE(waitsIn(Stage::sharpening));
    // Reading 1 done of 47 (1 + sharpen 41 + render and write 5).
    const auto bar = [](double fraction) { return (1 + 41 * fraction) / 47; };
    preview->report(0.5);
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().sharpenFullProgress() == 0.5; }));
    bench.scheduler.advance(250ms);
    EXPECT_DOUBLE_EQ(shown(), bar(0.5));

    bench.retouching->holdCalls = false;
    preview->succeed(source);
    ASSERT_TRUE(finish(started));
    EXPECT_TRUE(started.outcome->value && started.outcome->value->writtenURL);
    EXPECT_EQ(bench.retouching->callCount(Kind::modelPass), 2) << "the first export's and the preview's";
    EXPECT_EQ(retouchingSteps(log), (Steps{"sharpen-wait", "sharpen-composite"}))
        << "the awaited output is composited in one call that maps the image itself";
    expectNoFollower("after the export");
}

TEST_F(ExportRetouchWaitTest, ACancellationArrivingInAnyRetouchingCallEndsTheExportAndStoresNothingOfIt)
{
    const std::vector<brisane::HealSpot> spots = {donor(0.3)};
    struct Row {
        const char* label;
        std::vector<Kind> answered;  // the calls that succeed first, in order
        Kind cancelledIn;
        const char* stored;  // the caches written before: h(ealed), d(enoised), b(lended), s(harpened)
        bool olderDenoiseCached = false;
    };
    const Row rows[] = {
        {"heal", {}, Kind::bake, ""},
        {"denoise", {Kind::bake}, Kind::modelPass, "h"},
        {"local denoise update", {Kind::bake}, Kind::localUpdate, "h", true},
        {"denoise blend", {Kind::bake, Kind::modelPass}, Kind::blended, "hd"},
        {"automatic positive", {Kind::bake, Kind::modelPass, Kind::blended}, Kind::autoPositive, "hdb"},
        {"sharpen", {Kind::bake, Kind::modelPass, Kind::blended, Kind::autoPositive}, Kind::modelPass, "hdb"},
        {"sharpen blend and composite",
         {Kind::bake, Kind::modelPass, Kind::blended, Kind::autoPositive, Kind::modelPass},
         Kind::sharpenedNegative,
         "hdbs"},
    };
    setRecipe(40, 30, spots);
    const WorkspaceModel::SpotsImageCache olderDenoise{a, {}, source};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        model().setHealedFullCache(std::nullopt);
        model().setDenoisedFullCache(row.olderDenoiseCached ? std::optional(olderDenoise) : std::nullopt);
        model().setBlendedFullCache(std::nullopt);
        model().setSharpenedFullCache(std::nullopt);
        model().setSharpenBlendedFullCache(std::nullopt);
        const ExportState before = model().job(a)->exportState;
        bench.retouching->holdCalls = true;
        StartedExport started(model(), a);
        for (Kind kind : row.answered) {
            const Held call = held(kind);
            call->succeed(call->call().source);
        }
        const Held cancelled = held(row.cancelledIn);
        started.task->cancel();
        ASSERT_TRUE(finish(started));
        EXPECT_TRUE(cancelled->endedByCancellation());
        ASSERT_TRUE(started.outcome->value);
        EXPECT_EQ(*started.outcome->value, ExportFrameOutcome{}) << "cancelled: nothing written, no failure";
        EXPECT_EQ(model().job(a)->exportState, before);
        std::string stored;
        stored += model().healedFullCache() ? "h" : "";
        stored += model().denoisedFullCache() && model().denoisedFullCache()->spots == spots ? "d" : "";
        stored += model().blendedFullCache() ? "b" : "";
        stored += model().sharpenedFullCache() ? "s" : "";
        stored += model().sharpenBlendedFullCache() ? "c" : "";
        EXPECT_EQ(stored, row.stored);
        if (row.olderDenoiseCached) {
            ASSERT_TRUE(model().denoisedFullCache());
            EXPECT_TRUE(model().denoisedFullCache()->spots.empty()) << "the older denoise stays as it was";
        }
    }
}

TEST_F(ExportRetouchWaitTest, AFrameSwitchDuringTheBakeOrAKeyChangeDuringTheSharpenStoresNothingAfterIt)
{
    bench.imageLoader->setImage("/scans/b.tif", source);
    const brisane::Uuid b = bench.addFrame("/scans/b.tif");
    const std::vector<brisane::HealSpot> spots = {donor(0.3)};
    setRecipe(40, 30, spots);
    const auto stored = [&] {
        std::string kept;
        kept += model().healedFullCache() ? "h" : "";
        kept += model().denoisedFullCache() ? "d" : "";
        kept += model().blendedFullCache() ? "b" : "";
        kept += model().sharpenedFullCache() ? "s" : "";
        kept += model().sharpenBlendedFullCache() ? "c" : "";
        return kept;
    };

    // Another frame becomes active while the bake runs: the export finishes with its own
    // results and stores none of them.
    bench.retouching->holdCalls = true;
    StartedExport switched(model(), a);
    const Held bake = held(Kind::bake);
    model().setActiveJobID(b);
    bench.retouching->holdCalls = false;
    bake->succeed(source);
    ASSERT_TRUE(finish(switched));
    EXPECT_TRUE(switched.outcome->value && switched.outcome->value->writtenURL);
    EXPECT_EQ(stored(), "");

    // The frame's denoise amount changes while the sharpen pass runs: the sharpen input is no
    // longer the export's, so neither the sharpened positive nor the composite is stored.
    model().setActiveJobID(a);
    bench.retouching->holdCalls = true;
    StartedExport edited(model(), a);
    for (Kind kind : {Kind::bake, Kind::modelPass, Kind::blended, Kind::autoPositive}) {
        const Held call = held(kind);
        call->succeed(call->call().source);
    }
    const Held sharpen = held(Kind::modelPass);
    model().modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.denoiseAmount = 55; });
    bench.retouching->holdCalls = false;
    sharpen->succeed(source);
    ASSERT_TRUE(finish(edited));
    EXPECT_TRUE(edited.outcome->value && edited.outcome->value->writtenURL);
    EXPECT_EQ(stored(), "hdb") << "heal and denoise were stored before the edit, nothing of the sharpening";
}

// The model destroyed while its export waits for the preview's denoise: the follower, the
// export and the preview's reports and polls still on their way end without touching it.
TEST(ExportRetouchWaitTeardown, TheModelDestroyedDuringTheWaitLeavesNothingRunning)
{
    test::ModelTestBench bench;
    bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
    auto model = std::make_unique<WorkspaceModel>(bench.environment());
    ASSERT_TRUE(bench.scheduler.runUntil([&] {
        return model->healModelLoadFinished() && model->denoiseModelLoadFinished() && model->sharpenModelLoadFinished();
    }));
    test::stopIdlePrewarm(*model, bench.scheduler);
    const brisane::Image source = test::colourImage(12, 8);
    bench.imageLoader->setImage("/scans/a.tif", source);
    brisane::NegativeConversionJob job("/scans/a.tif");
    job.recipe.denoiseAmount = 40;
    const brisane::Uuid a = job.id();
    model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(job); });
    model->setActiveJobID(a);

    bench.retouching->holdCalls = true;
    ASSERT_TRUE(model->startPreviewDenoise(a, {}, source, true));
    const Held preview = bench.retouching->waitForCall(bench.scheduler, Kind::modelPass);
    StartedExport started(*model, a);
    ASSERT_TRUE(bench.scheduler.runUntil([&] {
        const ExportState::Exporting* state = exporting(*model, a);
        return state && state->stage == Stage::denoising;
    }));
    preview->report(0.3);
    bench.scheduler.advance(600ms);
    ASSERT_GT(exporting(*model, a)->progress, 1.0 / 60) << "the follower polls";

    model.reset();
    preview->report(0.7);
    bench.scheduler.advance(1s);
    preview->succeed(source);
    bench.scheduler.advance(10s);
    EXPECT_FALSE(started.outcome->ended) << "the export went with its model";
}

}  // namespace
}  // namespace quessel
