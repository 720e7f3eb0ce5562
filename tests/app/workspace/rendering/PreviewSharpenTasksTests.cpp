// The preview's full-resolution sharpen task against a retouching fake whose calls the tests
// hold open and answer: one task per key, superseding, progress, the render at the end, the
// failed key that is not started again, and the refusals.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/SharpenDomain.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using Kind = test::FakeRetouching::Kind;
using Key = WorkspaceModel::SharpenInputKey;
using Tool = WorkspaceModel::Tool;

// A uniform 16-bit image, 8 pixels wide and 6 high, since cv::Mat takes rows first. The tests here
// tell images apart with isSameImage and read no pixel, so the value mainly labels a stage, such
// as 1000 for the source and 2000 for the positive.
brisane::Image grey(int value)
{
    return brisane::makeImage(cv::Mat(6, 8, CV_16UC3, cv::Scalar(value, value, value)), brisane::ColorSpace::sRGB());
}

// Sets x and leaves the other fields at their defaults. That is enough to make two spot lists
// differ, and with them the two keys built from the recipes.
brisane::HealSpot spotAt(double x)
{
    brisane::HealSpot spot;
    spot.x = x;
    return spot;
}

// A model with the sharpen model loaded (and the denoise model when asked), one queued frame and
// every retouching call held.
struct SharpenBench {
    test::ModelTestBench bench;
    // Not owned here: it holds the address of what bench.makeModel() returned, and is null only
    // until the constructor reaches that line.
    WorkspaceModel* model = nullptr;
    brisane::Uuid frame;
    // Handed to every start(), so a test can recognise it with isSameImage as the input of the
    // run's autoPositive call.
    brisane::Image source = grey(1000);
    brisane::NegativeAutoAnalysis analysis;

    // The runtimes go in before makeModel() builds the model. Without a sharpen runtime
    // startSharpenFullTask registers nothing, which the last test uses on purpose; the denoise
    // runtime decides whether denoise settings count in the key.
    explicit SharpenBench(bool denoiseRuntime = false, bool sharpenRuntime = true)
    {
        if (sharpenRuntime)
            bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("nafnet-test");
        if (denoiseRuntime)
            bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
        // A run now stops at each retouching call until the test answers it, so the state between
        // the positive and the model pass can be examined.
        bench.retouching->holdCalls = true;
        model = &bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
    }

    // The model builds the key, not the test, because what goes into it depends on the model:
    // denoise settings change the key only while a denoise model is loaded.
    Key key(const brisane::NegativeConversionRecipe& recipe,
            brisane::FilmType filmType = brisane::FilmType::colorNegative) const
    {
        return model->sharpenInputKey(frame, recipe, filmType);
    }
    Key key() const { return key(brisane::NegativeConversionRecipe()); }
    // Calls the start function directly, with no render pass in between, so a refusal seen by a
    // test comes from startSharpenFullTask itself.
    void start(const Key& key) { model->startSharpenFullTask(key, source, analysis); }
    // Runs the scheduler until the call has been made. Ask in the order of the run, autoPositive
    // before modelPass, because the second call is made only with the answer to the first.
    std::shared_ptr<test::FakeRetouching::HeldCall> held(Kind kind)
    {
        return bench.retouching->waitForCall(bench.scheduler, kind);
    }
    // Lets the run of the registered task through: the positive, then the model's output.
    void succeed(const brisane::Image& output)
    {
        held(Kind::autoPositive)->succeed(grey(2000));
        held(Kind::modelPass)->succeed(output);
        // The registration disappears when the run ends, which makes it the sign to wait for. A
        // failed ASSERT returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model->sharpenFullTask(); }));
    }
    // Ends the run at its first call, so modelPass is not reached and no output exists to be
    // cached.
    void fail()
    {
        held(Kind::autoPositive)->fail(std::make_exception_ptr(brisane::SharpenDomain::DomainError()));
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model->sharpenFullTask(); }));
    }
};

// Each row starts a run, changes the recipe or film type and starts again while the first run is
// held. A changed key must cancel and replace the first task; an equal key must leave it running.
TEST(PreviewSharpenTasks, WhatChangesTheKeyStartsANewTaskAndNothingElseDoes)
{
    using Recipe = brisane::NegativeConversionRecipe;
    // base shapes the recipe before the first start and change edits that same recipe before the
    // second. filmType applies to the second key only, as the first one uses the colour negative
    // default.
    struct Row {
        const char* label;
        bool denoiseRuntime;
        std::function<void(Recipe&)> base;
        std::function<void(Recipe&)> change;
        brisane::FilmType filmType;
        bool newTask;
    };
    const auto none = [](Recipe&) {};
    // Serves as the change in some rows and as the base in others. The chroma mode matters only
    // with an amount to apply: with the denoise model loaded, flipping it at 40 gives a new key,
    // and flipping it at the default amount gives the same one.
    const auto denoised = [](Recipe& recipe) { recipe.denoiseAmount = 40; };
    const Row rows[] = {
        {"the same key", false, none, none, brisane::FilmType::colorNegative, false},
        {"another spot list", false, none, [](Recipe& r) { r.spots = {spotAt(0.2)}; }, brisane::FilmType::colorNegative, true},
        {"another film type", false, none, none, brisane::FilmType::blackAndWhite, true},
        {"the sharpen amount", false, none, [](Recipe& r) { r.sharpenAmount = 80; }, brisane::FilmType::colorNegative, false},
        {"luma only", false, none, [](Recipe& r) { r.sharpenLumaOnly = false; }, brisane::FilmType::colorNegative, false},
        {"the denoise amount, no denoise model", false, none, denoised, brisane::FilmType::colorNegative, false},
        {"chroma only, no denoise model", false, denoised, [](Recipe& r) { r.denoiseChromaOnly = !r.denoiseChromaOnly; },
         brisane::FilmType::colorNegative, false},
        {"the denoise amount, denoise model", true, none, denoised, brisane::FilmType::colorNegative, true},
        {"chroma only, denoise model", true, denoised, [](Recipe& r) { r.denoiseChromaOnly = !r.denoiseChromaOnly; },
         brisane::FilmType::colorNegative, true},
        {"chroma only at a denoise amount of 0, denoise model", true, none,
         [](Recipe& r) { r.denoiseChromaOnly = !r.denoiseChromaOnly; }, brisane::FilmType::colorNegative, false},
    };
    for (const Row& row : rows) {
        SharpenBench sharpen(row.denoiseRuntime);
        WorkspaceModel& model = *sharpen.model;
        Recipe recipe;
        row.base(recipe);
        sharpen.start(sharpen.key(recipe));
        ASSERT_TRUE(model.sharpenFullTask()) << row.label;
        // Kept as a copy, because the second start may replace the record in the model, and the
        // first task must still be asked afterwards whether it was cancelled.
        const Task<void> first = model.sharpenFullTask()->task;
        sharpen.held(Kind::autoPositive);  // the first run has begun

        row.change(recipe);
        sharpen.start(sharpen.key(recipe, row.filmType));
        // Gives a cancellation, or a second run started by mistake, time to show before the checks
        // and the call count.
        sharpen.bench.scheduler.runUntilIdle();
        EXPECT_EQ(first.isCancelled(), row.newTask) << row.label;
        EXPECT_EQ(model.sharpenFullTask()->task != first, row.newTask) << row.label;
        // Holds in both kinds of row: where no new task starts, the second key equals the first,
        // so the registered key matches it anyway.
        EXPECT_EQ(model.sharpenFullTask()->key, sharpen.key(recipe, row.filmType)) << row.label;
        // The count is left out for a new task, which makes an autoPositive call of its own.
        if (!row.newTask) {
            EXPECT_EQ(sharpen.bench.retouching->callCount(Kind::autoPositive), 1) << row.label << ": one run per key";
        }
    }
}

// Two runs overlap: the older one is held in its model pass when the newer key takes over. From
// then on neither the older run's end nor its late report may touch the newer registration or
// progress.
TEST(PreviewSharpenTasks, ASupersededTaskLeavesItsSuccessorsRegistrationAndProgressAlone)
{
    SharpenBench sharpen;
    WorkspaceModel& model = *sharpen.model;
    const Key older = sharpen.key();
    brisane::NegativeConversionRecipe changed;
    changed.spots = {spotAt(0.3)};
    const Key newer = sharpen.key(changed);

    sharpen.start(older);
    sharpen.held(Kind::autoPositive)->succeed(grey(2000));
    auto olderPass = sharpen.held(Kind::modelPass);
    // Any value other than 0 serves here: it proves that the older run had written progress, so
    // the 0.0 expected after the change of task is a real reset and not an untouched field.
    olderPass->report(0.5);
    ASSERT_TRUE(sharpen.bench.scheduler.runUntil([&] { return model.sharpenFullProgress() == 0.5; }));

    sharpen.start(newer);
    auto newerPositive = sharpen.held(Kind::autoPositive);  // after the older pass stopped at its token
    // The test does not answer this call; the cancellation of the older task ends it.
    EXPECT_TRUE(olderPass->endedByCancellation());
    sharpen.bench.scheduler.runUntilIdle();
    olderPass->report(0.9);  // a late report of the older task
    sharpen.bench.scheduler.runUntilIdle();
    ASSERT_TRUE(model.sharpenFullTask());
    EXPECT_EQ(model.sharpenFullTask()->key, newer);
    EXPECT_EQ(model.sharpenFullProgress(), 0.0) << "the newer task's own start";
    EXPECT_FALSE(model.sharpenedFullCache()) << "the older pass returned nothing";
    EXPECT_FALSE(model.sharpenFullFailure()) << "a cancelled task records no failure";

    newerPositive->succeed(grey(2000));
    auto newerPass = sharpen.held(Kind::modelPass);
    // Lower than the older run's 0.5 and 0.9, so progress is seen to follow the current task and
    // not the highest value reported so far.
    newerPass->report(0.25);
    ASSERT_TRUE(sharpen.bench.scheduler.runUntil([&] { return model.sharpenFullProgress() == 0.25; }));
    newerPass->succeed(grey(3000));
    ASSERT_TRUE(sharpen.bench.scheduler.runUntil([&] { return !model.sharpenFullTask(); }));
    EXPECT_FALSE(model.sharpenFullProgress()) << "nil after the end";
    newerPass->report(0.75);
    sharpen.bench.scheduler.runUntilIdle();
    EXPECT_FALSE(model.sharpenFullProgress()) << "a report after the end is dropped";
    // The cache holds the newer key, which shows that the one stored result came from the run that
    // was allowed to finish.
    ASSERT_TRUE(model.sharpenedFullCache());
    EXPECT_EQ(model.sharpenedFullCache()->key, newer);
}

// Follows the image through the run: the source goes into autoPositive, its answer goes into
// modelPass, and the output of that is cached under the key the run was started with.
TEST(PreviewSharpenTasks, TheRunWorksOnTheAutomaticPositiveWithTheSharpenModel)
{
    // The denoise model is loaded as well, so the comparison with sharpenPass() below would notice
    // a run that took the wrong model's pass.
    SharpenBench sharpen(true);
    WorkspaceModel& model = *sharpen.model;
    // Differs from the colour negative default of the bench, so the film type seen in the
    // positive's call must have come from the key.
    const Key key = sharpen.key(brisane::NegativeConversionRecipe(), brisane::FilmType::blackAndWhite);
    sharpen.start(key);
    auto positive = sharpen.held(Kind::autoPositive);
    EXPECT_TRUE(positive->call().source.isSameImage(sharpen.source));
    EXPECT_EQ(positive->call().filmType, brisane::FilmType::blackAndWhite);
    const brisane::Image automaticPositive = grey(2000);
    positive->succeed(automaticPositive);
    auto pass = sharpen.held(Kind::modelPass);
    EXPECT_TRUE(pass->call().source.isSameImage(automaticPositive));
    // Compares addresses: the run must use the very pass object the model holds, not an equal one.
    EXPECT_EQ(pass->call().pass, model.sharpenPass().get());
    EXPECT_TRUE(pass->call().hasProgressHandler);
    const brisane::Image output = grey(3000);
    pass->succeed(output);
    ASSERT_TRUE(sharpen.bench.scheduler.runUntil([&] { return !model.sharpenFullTask(); }));
    ASSERT_TRUE(model.sharpenedFullCache());
    EXPECT_EQ(model.sharpenedFullCache()->key, key);
    EXPECT_TRUE(model.sharpenedFullCache()->image.isSameImage(output));
}

// The end of a run is worth a render only if it can be seen: the frame must be active and some
// sharpened result of it cached, either the run's own or, after a failure, an earlier one.
TEST(PreviewSharpenTasks, TheEndAsksForARenderOnlyForTheActiveFrameWithAResultOfItCached)
{
    struct Row {
        const char* label;
        bool succeeds;
        bool active;
        bool earlierResult;
        int renders;
    };
    const Row rows[] = {
        {"success, active frame", true, true, false, 1},
        {"success, frame not active", true, false, false, 0},
        {"failure, nothing of the frame cached", false, true, false, 0},
        {"failure, an earlier result of the frame cached", false, true, true, 1},
        {"failure, earlier result, frame not active", false, false, true, 0},
    };
    for (const Row& row : rows) {
        SharpenBench sharpen;
        WorkspaceModel& model = *sharpen.model;
        if (row.active) {
            model.setActiveJobID(sharpen.frame);
            // Lets whatever the activation sets off come to rest before the counter is made.
            sharpen.bench.scheduler.runUntilIdle();
        }
        if (row.earlierResult) {
            brisane::NegativeConversionRecipe older;
            older.spots = {spotAt(0.7)};
            // A result of the same frame under another spot list, so its key differs from the one
            // started below and the run still has work to do.
            model.setSharpenedFullCache(WorkspaceModel::SharpenedImageCache{sharpen.key(older), grey(5)});
        }
        // Made right before the start, so the count covers the run and not the preparation.
        test::RenderRequestCounter renders(model);
        sharpen.start(sharpen.key());
        if (row.succeeds)
            sharpen.succeed(grey(3000));
        else
            sharpen.fail();
        EXPECT_EQ(renders.count(), row.renders) << row.label;
        EXPECT_FALSE(model.sharpenFullProgress()) << row.label << ": the status item goes";
        // A failed run neither stores anything nor removes what was there: the cache is filled
        // after a success, or when the row put an earlier result in.
        EXPECT_EQ(model.sharpenedFullCache().has_value(), row.succeeds || row.earlierResult) << row.label;
    }
}

// A failure that repeats for good (buffers that cannot be made) must not start the same
// full-resolution run again from the render its own end asks for.
TEST(PreviewSharpenTasks, AFailedKeyIsNotStartedAgainUntilSomethingClearsIt)
{
    // clear is the one step that has to lift the recorded failure; the rest of the test is the
    // same for all rows.
    struct Row {
        const char* label;
        std::function<void(SharpenBench&)> clear;
    };
    const Row rows[] = {
        {"a sharpen success",
         [](SharpenBench& s) {
             // Another spot list is needed, since the failed key itself would be refused. The
             // success of this other key clears the failure all the same.
             brisane::NegativeConversionRecipe other;
             other.spots = {spotAt(0.1)};
             s.start(s.key(other));
             s.succeed(grey(4000));
         }},
        {"the frame's sharpen state invalidated", [](SharpenBench& s) { s.model->invalidateSharpenState(s.frame); }},
        {"the heal tool entered", [](SharpenBench& s) { s.model->setActiveTool(Tool::brush); }},
        {"the heal tool left",
         [](SharpenBench& s) {
             // Entering the heal tool already clears the failure, as the row before shows. It is
             // therefore recorded again while the tool is on, so that leaving the tool is what has
             // to clear it.
             s.model->setActiveTool(Tool::brush);
             s.model->setSharpenFullFailure(s.key());
             s.model->setActiveTool(std::nullopt);
         }},
        {"the detail tool left",
         [](SharpenBench& s) {
             // The failure is recorded again inside the tool, so the check does not depend on what
             // entering it did.
             s.model->setActiveTool(Tool::detail);
             s.model->setSharpenFullFailure(s.key());
             s.model->setActiveTool(std::nullopt);
         }},
    };
    for (const Row& row : rows) {
        SharpenBench sharpen;
        WorkspaceModel& model = *sharpen.model;
        model.setActiveJobID(sharpen.frame);
        brisane::NegativeConversionRecipe older;
        older.spots = {spotAt(0.7)};
        // With the frame active and an earlier result cached, a failure asks for a render. This is
        // the situation in which a second start of the same key would follow.
        model.setSharpenedFullCache(WorkspaceModel::SharpenedImageCache{sharpen.key(older), grey(5)});
        sharpen.bench.scheduler.runUntilIdle();

        sharpen.start(sharpen.key());
        sharpen.fail();
        EXPECT_EQ(model.sharpenFullFailure(), sharpen.key()) << row.label;
        sharpen.start(sharpen.key());  // what the render the failure asked for would do
        EXPECT_FALSE(model.sharpenFullTask()) << row.label << ": the failed key is refused";

        row.clear(sharpen);
        sharpen.bench.scheduler.runUntilIdle();
        EXPECT_FALSE(model.sharpenFullFailure()) << row.label;
        // The row that enters the heal tool leaves it active, and nothing starts under that tool,
        // so it is put away before the restart is tried.
        model.setActiveTool(std::nullopt);
        sharpen.start(sharpen.key());
        EXPECT_TRUE(model.sharpenFullTask()) << row.label << ": started again once cleared";
    }
}

// First a run is cancelled and its held call fails afterwards; then a run is superseded and its
// successor fails. Only the last of these failures may be recorded.
TEST(PreviewSharpenTasks, OnlyACurrentUncancelledRunRecordsItsFailure)
{
    SharpenBench sharpen;
    WorkspaceModel& model = *sharpen.model;
    sharpen.start(sharpen.key());
    auto positive = sharpen.held(Kind::autoPositive);
    model.cancelPreviewDenoiseAndSharpen();  // the detail tool, say
    // The failure arrives after the cancellation, so the run must look at its own cancelled state
    // and not only at the error.
    positive->fail(std::make_exception_ptr(brisane::SharpenDomain::DomainError()));
    sharpen.bench.scheduler.runUntilIdle();
    EXPECT_FALSE(model.sharpenFullFailure());

    brisane::NegativeConversionRecipe changed;
    changed.spots = {spotAt(0.3)};
    // The same key as the cancelled run. A failure recorded for it would have blocked this start.
    sharpen.start(sharpen.key());
    sharpen.held(Kind::autoPositive);
    sharpen.start(sharpen.key(changed));  // supersedes: the older run ends with a cancellation
    sharpen.bench.scheduler.runUntilIdle();
    sharpen.fail();
    EXPECT_EQ(model.sharpenFullFailure(), sharpen.key(changed)) << "only the current run's key";
}

// Each refusing row changes one condition against the "ready" row, so a refusal can be put down to
// that condition. The crop row shows that an active tool alone does not refuse.
TEST(PreviewSharpenTasks, NothingStartsWhileSettlingWithoutTheModelOrUnderTheDetailOrHealTool)
{
    struct Row {
        const char* label;
        bool sharpenRuntime;
        bool settling;
        std::optional<Tool> tool;
        bool starts;
    };
    const Row rows[] = {
        {"ready", true, false, std::nullopt, true},
        {"crop tool", true, false, Tool::crop, true},
        {"settling for termination", true, true, std::nullopt, false},
        {"no sharpen model", false, false, std::nullopt, false},
        {"detail tool", true, false, Tool::detail, false},
        {"heal tool", true, false, Tool::brush, false},
    };
    for (const Row& row : rows) {
        SharpenBench sharpen(false, row.sharpenRuntime);
        WorkspaceModel& model = *sharpen.model;
        // The tool and the settling flag are set before the start, because the refusal is decided
        // when the start is asked for.
        model.setActiveTool(row.tool);
        model.setIsSettlingForTermination(row.settling);
        sharpen.bench.scheduler.runUntilIdle();
        sharpen.start(sharpen.key());
        // No scheduler run is needed after the start: the task is registered, or refused, within
        // the call itself.
        EXPECT_EQ(model.sharpenFullTask().has_value(), row.starts) << row.label;
    }
}

}  // namespace
}  // namespace quessel
