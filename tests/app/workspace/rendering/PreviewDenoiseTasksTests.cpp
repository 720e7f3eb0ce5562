// The preview's denoise tasks against a retouching fake whose calls the tests hold open and
// answer: the changed spots and the local-update candidate, the refusals of a start, the full
// task's wait for the proxy task, every outcome of a run, the progress of each mode, and
// stopping the tasks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/DenoisePass.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using Kind = test::FakeRetouching::Kind;
using Tool = WorkspaceModel::Tool;
using Spots = std::vector<brisane::HealSpot>;
using P = WorkspaceProperty;

// A task that waits until it is cancelled (or for good).
Task<void> waitingForGood()
{
    co_await sleepFor(std::chrono::hours(1000));
}

// The default size is 64 × 48, which the rectangle test relies on when it turns a spot's fractions
// into pixels; another size makes an image that does not fit the bench's source.
brisane::Image greyDenoiseImage(int value, int width = 64, int height = 48)
{
    return brisane::makeImage(cv::Mat(height, width, CV_16UC3, cv::Scalar(value, value, value)),
                              brisane::ColorSpace::sRGB());
}

brisane::HealSpot donor(double x, double y = 0.5)
{
    brisane::HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = 0.05;
    spot.sourceDX = 0.2;
    spot.engine = brisane::HealSpot::donorLevelEngine;
    return spot;
}

// Built from a donor spot with the engine and stroke replaced. Spots that share a stroke number
// belong together: changedHealSpots does not split them.
brisane::HealSpot modelFilled(double x, std::int64_t stroke)
{
    brisane::HealSpot spot = donor(x);
    spot.engine = "lama-test-heal-full-feather-v3";
    spot.stroke = stroke;
    return spot;
}

// A model with the denoise model loaded, one queued frame denoised at 50 with two spots, and
// every retouching call held.
struct DenoiseBench {
    test::ModelTestBench bench;
    WorkspaceModel* model = nullptr;
    brisane::Uuid frame;
    // What start() passes to the model. The recipe is given the same list in the constructor; a
    // test that changes `spots` has to call setRecipe() too, or the start is refused.
    Spots spots = {donor(0.3), donor(0.6)};
    brisane::Image source = greyDenoiseImage(1000);

    // The runtime and the held calls are set before makeModel(), so the model finds them from its
    // beginning, and the frame is added before setRecipe(), which edits the last job and needs one
    // to exist.
    explicit DenoiseBench(bool denoiseRuntime = true)
    {
        if (denoiseRuntime)
            bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
        bench.retouching->holdCalls = true;
        model = &bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        setRecipe(50, spots);
    }
    // Edits the last job in the list, which is `frame` only until a test adds another one.
    void setRecipe(double amount, const Spots& recipeSpots)
    {
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs.back().recipe.denoiseAmount = amount;
            jobs.back().recipe.spots = recipeSpots;
        });
    }
    // The cache of a size made for `cachedSpots` (the spots before the edit).
    void cache(bool full, const Spots& cachedSpots, brisane::Image image = greyDenoiseImage(1500))
    {
        WorkspaceModel::SpotsImageCache entry{frame, cachedSpots, std::move(image)};
        if (full)
            model->setDenoisedFullCache(entry);
        else
            model->setDenoisedProxyCache(entry);
    }
    bool start(bool full) { return model->startPreviewDenoise(frame, spots, source, full); }
    std::shared_ptr<test::FakeRetouching::HeldCall> held(Kind kind)
    {
        return bench.retouching->waitForCall(bench.scheduler, kind);
    }
    const std::optional<WorkspaceModel::DenoiseTaskRecord>& task(bool full) const
    {
        return full ? model->denoiseFullTask() : model->denoiseProxyTask();
    }
    // The record is cleared however the run ends, so this tells that it is over, not how; callers
    // check the caches and failure keys.
    bool settleTask(bool full)
    {
        return bench.scheduler.runUntil([&] { return !task(full); });
    }
};

// changedHealSpots drops the spots both lists share at the front and returns what is left of each,
// the old tail first. If the cut falls inside a model stroke, both tails start at the beginning of
// that stroke: from {d, m1, m2, m3} to {d, m1, m2} the shared part is d, m1, m2, but m3 carries
// stroke 7 like m1 and m2, so the tails are {m1, m2, m3} and {m1, m2}.
TEST(PreviewDenoiseTasks, ChangedHealSpotsReachBackToTheStartOfAModelFilledStroke)
{
    const brisane::HealSpot a = donor(0.1), b = donor(0.2), c = donor(0.3), d = donor(0.4);
    const brisane::HealSpot m1 = modelFilled(0.5, 7), m2 = modelFilled(0.6, 7), m3 = modelFilled(0.7, 7);
    const brisane::HealSpot other = modelFilled(0.8, 9);
    struct Row {
        const char* label;
        Spots from, to;
        Spots oldTail, newTail;
    };
    // Equal spots are dropped at the front only, not at the back: after this change to b, the
    // equal c behind it is in both tails as well.
    brisane::HealSpot bMoved = b;
    bMoved.x = 0.25;
    // The row with `other` has the same shared front as the one where m3 is added, but stroke 9
    // does not continue stroke 7, so the cut stays after m2 and the old tail is empty.
    const Row rows[] = {
        {"identical lists", {a, b}, {a, b}, {}, {}},
        {"both empty", {}, {}, {}, {}},
        {"a donor spot appended", {a, b}, {a, b, c}, {}, {c}},
        {"the last donor spot removed", {a, b, c}, {a, b}, {c}, {}},
        {"a spot changed in the middle", {a, b, c}, {a, bMoved, c}, {b, c}, {bMoved, c}},
        {"the first spot to an empty list", {}, {a}, {}, {a}},
        {"the last spot of a model stroke removed", {d, m1, m2, m3}, {d, m1, m2}, {m1, m2, m3}, {m1, m2}},
        {"a spot continuing the last model stroke", {d, m1, m2}, {d, m1, m2, m3}, {m1, m2}, {m1, m2, m3}},
        {"a model spot of a new stroke", {d, m1, m2}, {d, m1, m2, other}, {}, {other}},
        {"a donor spot after a model stroke", {m1, m2}, {m1, m2, a}, {}, {a}},
    };
    for (const Row& row : rows) {
        const auto [oldTail, newTail] = WorkspaceModel::changedHealSpots(row.from, row.to);
        EXPECT_EQ(oldTail, row.oldTail) << row.label;
        EXPECT_EQ(newTail, row.newTail) << row.label;
    }
}

TEST(PreviewDenoiseTasks, ALocalUpdateCandidateNeedsTheFramesCacheOfTheSameSizeForOtherSpots)
{
    struct Row {
        const char* label;
        bool full;
        std::optional<bool> cacheFull;  // which size is cached; none: nothing
        bool otherFrame;
        brisane::Image cachedImage;
        Spots cachedSpots;
        std::size_t rects;  // 0: no candidate
    };
    const Spots two = {donor(0.3), donor(0.6)};
    // The last row gives four rectangles: the lists differ from their first spot on, so both tails
    // hold two spots, and each spot of the old and the new tail adds a rectangle, even the one at
    // 0.6 that both contain.
    const Row rows[] = {
        {"nothing cached", true, std::nullopt, false, greyDenoiseImage(1500), {donor(0.3)}, 0},
        {"another frame's cache", true, true, true, greyDenoiseImage(1500), {donor(0.3)}, 0},
        {"another pixel size", true, true, false, greyDenoiseImage(1500, 32, 24), {donor(0.3)}, 0},
        {"the cache already fits the spots", true, true, false, greyDenoiseImage(1500), two, 0},
        {"only the other size cached", false, true, false, greyDenoiseImage(1500), {donor(0.3)}, 0},
        {"one spot appended, full size", true, true, false, greyDenoiseImage(1500), {donor(0.3)}, 1},
        {"one spot appended, proxy", false, false, false, greyDenoiseImage(1500), {donor(0.3)}, 1},
        {"a spot changed in the middle", true, true, false, greyDenoiseImage(1500), {donor(0.4), donor(0.6)}, 4},
    };
    for (const Row& row : rows) {
        DenoiseBench denoise;
        WorkspaceModel& model = *denoise.model;
        if (row.cacheFull) {
            denoise.cache(*row.cacheFull, row.cachedSpots, row.cachedImage);
            // cache() writes the bench's own frame, so another frame's entry is made by replacing
            // the ID in the full-size cache; a row that sets otherFrame therefore has to cache the
            // full size.
            if (row.otherFrame) {
                auto entry = *model.denoisedFullCache();
                entry.jobID = brisane::Uuid::random();
                model.setDenoisedFullCache(entry);
            }
        }
        const auto candidate = model.cachedDenoiseForLocalUpdate(denoise.frame, two, denoise.source, row.full);
        ASSERT_EQ(candidate.has_value(), row.rects > 0) << row.label;
        if (!candidate)
            continue;
        EXPECT_TRUE(candidate->previousDenoised.isSameImage(row.cachedImage)) << row.label;
        EXPECT_EQ(candidate->dirtyRects.size(), row.rects) << row.label;
    }
}

TEST(PreviewDenoiseTasks, TheRectanglesOfAnAppendedSpotSurroundThatSpotOnly)
{
    DenoiseBench denoise;
    denoise.cache(true, {donor(0.3)});
    const auto candidate = denoise.model->cachedDenoiseForLocalUpdate(denoise.frame, denoise.spots, denoise.source, true);
    ASSERT_TRUE(candidate);
    ASSERT_EQ(candidate->dirtyRects.size(), 1u);
    const brisane::Rect rect = candidate->dirtyRects.front();
    // The fractions in pixels of the 64 × 48 source: 0.6 · 64 = 38.4 and 0.5 · 48 = 24. The
    // rectangle has to enclose that point and to start to the right of the first spot's centre at
    // 0.3 · 64 = 19.2.
    const double centreX = 0.6 * 64, centreY = 0.5 * 48;
    EXPECT_LT(rect.minX(), centreX);
    EXPECT_GT(rect.maxX(), centreX);
    EXPECT_LT(rect.minY(), centreY);
    EXPECT_GT(rect.maxY(), centreY);
    EXPECT_GT(rect.minX(), 0.3 * 64) << "the unchanged first spot is left out";
}

TEST(PreviewDenoiseTasks, AStartIsRefusedStepByStep)
{
    struct Row {
        const char* label;
        bool full;
        // Applied to a bench that could start a walk as it is, so a refused row is refused for
        // what it arranges.
        std::function<void(DenoiseBench&)> arrange;
        bool started;
    };
    // A cache for the first of the two spots makes the next start a local update; without it the
    // start is a walk. The two have failure keys of their own, so rows with the same key can end
    // differently.
    const auto localCandidate = [](DenoiseBench& d, bool full) { d.cache(full, {donor(0.3)}); };
    const Row rows[] = {
        {"a walk that may start", true, [](DenoiseBench&) {}, true},
        {"settling for termination", true, [](DenoiseBench& d) { d.model->setIsSettlingForTermination(true); }, false},
        {"a failed full local update for these spots", true,
         [&](DenoiseBench& d) {
             localCandidate(d, true);
             // The key names the frame and the spots the update was for, which are the new ones,
             // not those of the cache.
             d.model->setDenoiseFullLocalFailure(WorkspaceModel::DenoiseLocalFailureKey{d.frame, d.spots});
         },
         false},
        {"a failed proxy local update for these spots", false,
         [&](DenoiseBench& d) {
             localCandidate(d, false);
             d.model->setDenoiseProxyLocalFailure(WorkspaceModel::DenoiseLocalFailureKey{d.frame, d.spots});
         },
         false},
        {"a local failure does not stop a walk", true,
         [](DenoiseBench& d) {
             d.model->setDenoiseFullLocalFailure(WorkspaceModel::DenoiseLocalFailureKey{d.frame, d.spots});
         },
         true},
        {"a failed full walk for these spots", true,
         [](DenoiseBench& d) {
             d.model->setDenoiseFullWalkFailure(WorkspaceModel::DenoiseLocalFailureKey{d.frame, d.spots});
         },
         false},
        {"a failed full walk for other spots", true,
         [](DenoiseBench& d) {
             d.model->setDenoiseFullWalkFailure(WorkspaceModel::DenoiseLocalFailureKey{d.frame, {donor(0.9)}});
         },
         true},
        {"the proxy walk checks no failure", false,
         [](DenoiseBench& d) {
             d.model->setDenoiseFullWalkFailure(WorkspaceModel::DenoiseLocalFailureKey{d.frame, d.spots});
         },
         true},
        {"the detail tool", false, [](DenoiseBench& d) { d.model->setActiveTool(Tool::detail); }, false},
        {"a walk under the heal tool", true, [](DenoiseBench& d) { d.model->setActiveTool(Tool::brush); }, false},
        {"a local update under the heal tool", true,
         [&](DenoiseBench& d) {
             // Under the heal tool only an update from the cache may start; the same tool without
             // the cache is refused in the row above.
             localCandidate(d, true);
             d.model->setActiveTool(Tool::brush);
         },
         true},
        {"the frame is not queued", true,
         [](DenoiseBench& d) { d.model->modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs.clear(); }); }, false},
        {"a denoise amount of 0", true, [](DenoiseBench& d) { d.setRecipe(0, d.spots); }, false},
        {"a denoise amount that is not a number", true,
         [](DenoiseBench& d) { d.setRecipe(std::numeric_limits<double>::quiet_NaN(), d.spots); }, false},
        {"other spots in the recipe", true, [](DenoiseBench& d) { d.setRecipe(50, {donor(0.3)}); }, false},
    };
    for (const Row& row : rows) {
        DenoiseBench denoise;
        row.arrange(denoise);
        denoise.bench.scheduler.runUntilIdle();
        EXPECT_EQ(denoise.start(row.full), row.started) << row.label;
        // The return value and the task record have to agree: a refused start leaves no record
        // behind.
        EXPECT_EQ(denoise.task(row.full).has_value(), row.started) << row.label;
    }
    // The runtime is chosen before the model exists, so this case needs a bench of its own rather
    // than a row.
    DenoiseBench unloaded(false);
    EXPECT_FALSE(unloaded.start(true)) << "no denoise model";
    EXPECT_FALSE(unloaded.model->denoiseFullTask());
}

TEST(PreviewDenoiseTasks, ARepeatedStartKeepsTheRunningTaskAndItsProgress)
{
    DenoiseBench denoise;
    WorkspaceModel& model = *denoise.model;
    ASSERT_TRUE(denoise.start(true));
    auto walk = denoise.held(Kind::modelPass);
    walk->report(0.4);
    ASSERT_TRUE(denoise.bench.scheduler.runUntil([&] { return model.denoiseFullProgress() == 0.4; }));
    const Task<void> first = model.denoiseFullTask()->task;
    // True although nothing new starts: a task for the same frame, spots and size is already on
    // its way, and it keeps running with its handle and its progress.
    EXPECT_TRUE(denoise.start(true));
    EXPECT_EQ(model.denoiseFullTask()->task, first);
    EXPECT_FALSE(first.isCancelled());
    EXPECT_EQ(model.denoiseFullProgress(), 0.4);

}

TEST(PreviewDenoiseTasks, UnderTheHealToolAWalkIsRefusedAndTheRunningOneLeftAlone)
{
    DenoiseBench denoise;
    WorkspaceModel& model = *denoise.model;
    model.setActiveTool(Tool::brush);
    denoise.bench.scheduler.runUntilIdle();
    TaskOwner owner(denoise.bench.runtime);
    const Task<void> walk = owner.start(waitingForGood());
    const brisane::Uuid token = brisane::Uuid::random();
    // The record is for the very frame and spots that start() asks for. Without the heal tool such
    // a start would return true, as in the test above, so the false below shows that the tool is
    // decided on before the running task.
    model.setDenoiseFullTask(WorkspaceModel::DenoiseTaskRecord{denoise.frame, denoise.spots, token, walk});
    EXPECT_FALSE(denoise.start(true));
    EXPECT_FALSE(walk.isCancelled());
    EXPECT_EQ(model.denoiseFullTask()->token, token);
}

TEST(PreviewDenoiseTasks, TheFullTaskWaitsForTheProxyTaskRunningAtItsStartEvenOfAnotherFrame)
{
    DenoiseBench denoise;
    WorkspaceModel& model = *denoise.model;
    const brisane::Uuid other = denoise.bench.addFrame("/scans/b.tif");
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        jobs.back().recipe.denoiseAmount = 30;
    });
    ASSERT_TRUE(model.startPreviewDenoise(other, {}, greyDenoiseImage(900, 32, 24), false));
    auto proxy = denoise.held(Kind::modelPass);
    EXPECT_FALSE(proxy->call().hasProgressHandler) << "the proxy reports no progress";

    // The start returns true at once, but the task makes no library call until the proxy task it
    // found has ended, although that one works on another frame.
    ASSERT_TRUE(denoise.start(true));
    denoise.bench.scheduler.runUntilIdle();
    EXPECT_EQ(denoise.bench.retouching->callCount(Kind::modelPass), 1) << "the full walk waits";
    EXPECT_FALSE(model.denoiseFullProgress());

    proxy->succeed(greyDenoiseImage(950, 32, 24));
    auto full = denoise.held(Kind::modelPass);
    EXPECT_TRUE(full->call().source.isSameImage(denoise.source));
    EXPECT_EQ(full->call().pass, model.denoisePass().get());
    // Progress goes from empty to 0.0 when the walk itself begins, which tells a waiting task from
    // one at its start.
    ASSERT_TRUE(denoise.bench.scheduler.runUntil([&] { return model.denoiseFullProgress() == 0.0; }));
}

TEST(PreviewDenoiseTasks, EachModeReportsToItsOwnProgress)
{
    struct Row {
        const char* label;
        bool local;
    };
    for (const Row& row : {Row{"walk", false}, Row{"local update", true}}) {
        DenoiseBench denoise;
        WorkspaceModel& model = *denoise.model;
        if (row.local)
            denoise.cache(true, {donor(0.3)});
        ASSERT_TRUE(denoise.start(true)) << row.label;
        auto call = denoise.held(row.local ? Kind::localUpdate : Kind::modelPass);
        EXPECT_TRUE(call->call().hasProgressHandler) << row.label;
        // References to the model's own values, bound once: the conditions below see each change,
        // and the value of the other mode is watched for staying empty.
        const auto& target = row.local ? model.denoiseLocalizedProgress() : model.denoiseFullProgress();
        const auto& other = row.local ? model.denoiseFullProgress() : model.denoiseLocalizedProgress();
        ASSERT_TRUE(denoise.bench.scheduler.runUntil([&] { return target == 0.0; })) << row.label;
        call->report(0.6);
        ASSERT_TRUE(denoise.bench.scheduler.runUntil([&] { return target == 0.6; })) << row.label;
        EXPECT_FALSE(other) << row.label;
        call->succeed(greyDenoiseImage(1200));
        ASSERT_TRUE(denoise.settleTask(true)) << row.label;
        EXPECT_FALSE(target) << row.label;
        // The held call can still report after it was answered; the value then has to stay empty,
        // or a finished run would show progress again.
        call->report(0.9);
        denoise.bench.scheduler.runUntilIdle();
        EXPECT_FALSE(target) << row.label << ": a late report is dropped";
    }
}

TEST(PreviewDenoiseTasks, ALocalUpdateStartsFromTheCacheAndFallsBackOnlyWithoutTheHealTool)
{
    for (bool brush : {false, true}) {
        DenoiseBench denoise;
        const brisane::Image previous = greyDenoiseImage(1500);
        denoise.cache(true, {donor(0.3)}, previous);
        if (brush)
            denoise.model->setActiveTool(Tool::brush);
        denoise.bench.scheduler.runUntilIdle();
        ASSERT_TRUE(denoise.start(true));
        auto update = denoise.held(Kind::localUpdate);
        EXPECT_TRUE(update->call().previousDenoised.isSameImage(previous));
        EXPECT_TRUE(update->call().source.isSameImage(denoise.source));
        EXPECT_EQ(update->call().dirtyRects.size(), 1u);
        // With the heal tool on, the update may not turn into a whole walk by itself, in line with
        // the refusal of walks under that tool. The next test covers an update that ends with the
        // error asking for a full pass.
        EXPECT_EQ(update->call().allowFullFallback, !brush);
    }
}

// How the test answers the held call: with an image, with the error that says the local update
// needs a full pass, or with an error of another kind.
enum class Outcome { image, passRequiresFullPass, otherError };
// What changes while the call is held, before its answer: the run has to check the model again
// when it ends, not rely on what held at its start.
enum class After { nothing, spotsChanged, frameRemoved, healToolLeft };

TEST(PreviewDenoiseTasks, WhatARunsEndLeavesBehind)
{
    struct Row {
        const char* label;
        bool full;
        bool local;
        bool brushAtStart;
        Outcome outcome;
        After after;
        bool cached, walkFailure, localFailure;
        int renders;
    };
    // A failed local update records a key for its size and requests a render; a failed walk
    // records a key at full size only. The error asking for a full pass is no failure when the
    // heal tool was on at the start: no key is set, and a render is requested if the tool is off
    // by then, as a walk is allowed again. Without the tool at the start, the same error counts as
    // a failure.
    const Row rows[] = {
        {"full walk, image", true, false, false, Outcome::image, After::nothing, true, false, false, 1},
        {"proxy walk, image", false, false, false, Outcome::image, After::nothing, true, false, false, 1},
        {"full local update, image", true, true, false, Outcome::image, After::nothing, true, false, false, 1},
        {"image for spots changed meanwhile", true, false, false, Outcome::image, After::spotsChanged, false, false, false, 0},
        {"image for a removed frame", true, false, false, Outcome::image, After::frameRemoved, false, false, false, 0},
        {"full walk failed", true, false, false, Outcome::otherError, After::nothing, false, true, false, 0},
        {"proxy walk failed", false, false, false, Outcome::otherError, After::nothing, false, false, false, 0},
        {"full local update failed", true, true, false, Outcome::otherError, After::nothing, false, false, true, 1},
        {"proxy local update failed", false, true, false, Outcome::otherError, After::nothing, false, false, true, 1},
        {"needs a full pass, heal tool still on", true, true, true, Outcome::passRequiresFullPass, After::nothing,
         false, false, false, 0},
        {"needs a full pass, heal tool left", true, true, true, Outcome::passRequiresFullPass, After::healToolLeft,
         false, false, false, 1},
        {"needs a full pass without the heal tool at start", true, true, false, Outcome::passRequiresFullPass,
         After::nothing, false, false, true, 1},
    };
    for (const Row& row : rows) {
        DenoiseBench denoise;
        WorkspaceModel& model = *denoise.model;
        model.setActiveJobID(denoise.frame);
        if (row.local)
            denoise.cache(row.full, {donor(0.3)});
        if (row.brushAtStart)
            model.setActiveTool(Tool::brush);
        // Keys of earlier failures that a success clears.
        model.setDenoiseFullWalkFailure(WorkspaceModel::DenoiseLocalFailureKey{denoise.frame, {donor(0.9)}});
        model.setDenoiseFullLocalFailure(WorkspaceModel::DenoiseLocalFailureKey{denoise.frame, {donor(0.9)}});
        model.setDenoiseProxyLocalFailure(WorkspaceModel::DenoiseLocalFailureKey{denoise.frame, {donor(0.9)}});
        denoise.bench.scheduler.runUntilIdle();
        // A copy, taken before the run: for a local update it holds the image the update starts
        // from, and for a walk it is empty.
        const auto earlierCache = row.full ? model.denoisedFullCache() : model.denoisedProxyCache();
        ASSERT_TRUE(denoise.start(row.full)) << row.label;
        auto call = denoise.held(row.local ? Kind::localUpdate : Kind::modelPass);

        switch (row.after) {
        case After::nothing: break;
        case After::spotsChanged: denoise.setRecipe(50, {donor(0.3)}); break;
        case After::frameRemoved:
            model.modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs.clear(); });
            break;
        case After::healToolLeft: model.setActiveTool(std::nullopt); break;
        }
        // Renders that the edits themselves request are let through before the counter is created,
        // so the count covers the run's end alone.
        denoise.bench.scheduler.runUntilIdle();
        test::RenderRequestCounter renders(model);
        const brisane::Image output = greyDenoiseImage(1234);
        switch (row.outcome) {
        case Outcome::image: call->succeed(output); break;
        case Outcome::passRequiresFullPass:
            call->fail(std::make_exception_ptr(brisane::DenoisePass::PassError::localUpdateRequiresFullPass(9, 12)));
            break;
        case Outcome::otherError:
            call->fail(std::make_exception_ptr(brisane::DenoisePass::PassError::contextCreationFailed()));
            break;
        }
        ASSERT_TRUE(denoise.settleTask(row.full)) << row.label << ": the end clears the task";
        const auto& cache = row.full ? model.denoisedFullCache() : model.denoisedProxyCache();
        EXPECT_EQ(cache && cache->image.isSameImage(output), row.cached) << row.label;
        if (!row.cached && earlierCache) {
            EXPECT_TRUE(cache && cache->image.isSameImage(earlierCache->image)) << row.label << ": the cache stays";
        }
        const WorkspaceModel::DenoiseLocalFailureKey key{denoise.frame, denoise.spots};
        // The keys planted above are for a spot at 0.9, so false here means that there is no key
        // for this run's spots; the field itself need not be empty.
        EXPECT_EQ(model.denoiseFullWalkFailure() == key, row.walkFailure) << row.label;
        const auto& localFailure = row.full ? model.denoiseFullLocalFailure() : model.denoiseProxyLocalFailure();
        EXPECT_EQ(localFailure == key, row.localFailure) << row.label;
        // A new image makes the earlier failures of its size outdated: the local key is cleared
        // whichever mode ran, and the walk key with it at full size.
        if (row.cached) {
            EXPECT_FALSE(localFailure) << row.label << ": a success clears the size's keys";
            if (row.full) {
                EXPECT_FALSE(model.denoiseFullWalkFailure()) << row.label;
            }
        }
        EXPECT_EQ(renders.count(), row.renders) << row.label;
        EXPECT_FALSE(model.denoiseFullProgress()) << row.label;
        EXPECT_FALSE(model.denoiseLocalizedProgress()) << row.label;
    }
}

TEST(PreviewDenoiseTasks, ASupersededRunLeavesItsSuccessorAndTheCachesAlone)
{
    DenoiseBench denoise;
    WorkspaceModel& model = *denoise.model;
    model.setActiveJobID(denoise.frame);
    ASSERT_TRUE(denoise.start(true));
    auto older = denoise.held(Kind::modelPass);
    older->report(0.3);
    ASSERT_TRUE(denoise.bench.scheduler.runUntil([&] { return model.denoiseFullProgress() == 0.3; }));

    // Both the list for start() and the recipe are changed, so the second start is allowed and is
    // for other spots than the running one; it cancels that run rather than keeping it.
    denoise.spots = {donor(0.3)};
    denoise.setRecipe(50, denoise.spots);
    ASSERT_TRUE(denoise.start(true));
    EXPECT_FALSE(model.denoiseFullProgress()) << "a new full task starts with no progress";
    auto newer = denoise.held(Kind::modelPass);  // after the older call ended at its token
    EXPECT_TRUE(older->endedByCancellation());
    // The cancelled run's late report must not reach the progress, which now belongs to the newer
    // run: it stays at that run's own 0.0 instead of going to 0.8.
    older->report(0.8);
    denoise.bench.scheduler.runUntilIdle();
    ASSERT_TRUE(model.denoiseFullTask());
    EXPECT_EQ(model.denoiseFullTask()->spots, denoise.spots);
    EXPECT_EQ(model.denoiseFullProgress(), 0.0);
    EXPECT_FALSE(model.denoisedFullCache());
    EXPECT_FALSE(model.denoiseFullWalkFailure()) << "a cancelled run records nothing";
    newer->succeed(greyDenoiseImage(1300));
    ASSERT_TRUE(denoise.settleTask(true));
    ASSERT_TRUE(model.denoisedFullCache());
    EXPECT_EQ(model.denoisedFullCache()->spots, denoise.spots);
}

TEST(PreviewDenoiseTasks, AFullRunEndingUnrenderedRendersADenoisePreviewFrameAgain)
{
    struct Row {
        const char* label;
        bool active;
        bool denoisePreview;
        int renders;
    };
    // The walk fails in every row, which alone requests no render: the frame has to be both active
    // and in the model's set of denoise preview frames, and either one without the other gives 0.
    const Row rows[] = {
        {"active denoise preview", true, true, 1},
        {"active, not a denoise preview", true, false, 0},
        {"not active", false, true, 0},
    };
    for (const Row& row : rows) {
        DenoiseBench denoise;
        WorkspaceModel& model = *denoise.model;
        if (row.active)
            model.setActiveJobID(denoise.frame);
        if (row.denoisePreview)
            model.modifyDenoisePreviewFrameJobIDs([&](WorkspaceModel::FrameIDSet& frames) { frames.insert(denoise.frame); });
        denoise.bench.scheduler.runUntilIdle();
        ASSERT_TRUE(denoise.start(true));
        auto walk = denoise.held(Kind::modelPass);
        test::RenderRequestCounter renders(model);
        walk->fail(std::make_exception_ptr(brisane::DenoisePass::PassError::contextCreationFailed()));
        ASSERT_TRUE(denoise.settleTask(true));
        EXPECT_EQ(renders.count(), row.renders) << row.label;
    }
}

TEST(PreviewDenoiseTasks, StoppingTheTasksCancelsThemInOrderAndKeepsCachesAndKeys)
{
    DenoiseBench denoise;
    WorkspaceModel& model = *denoise.model;
    const brisane::Uuid other = denoise.bench.addFrame("/scans/b.tif");
    model.modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs.back().recipe.denoiseAmount = 20; });
    ASSERT_TRUE(model.startPreviewDenoise(other, {}, greyDenoiseImage(900, 32, 24), false));
    // This task waits for the other frame's proxy task, whose call is held, so both records exist
    // at once and neither run finishes by itself.
    ASSERT_TRUE(denoise.start(true));
    // The sharpen record borrows the proxy task's handle: the test needs a record that can be
    // cleared, not a sharpening run behind it.
    model.setSharpenFullTask(WorkspaceModel::SharpenTaskRecord{{denoise.frame, {}, 0, true, {}}, model.denoiseProxyTask()->task});
    model.setSharpenFullProgress(0.5);
    model.setDenoiseFullProgress(0.1);  // as if the runs had reported
    model.setDenoiseLocalizedProgress(0.2);
    denoise.cache(false, {donor(0.3)});
    const WorkspaceModel::DenoiseLocalFailureKey failure{denoise.frame, {donor(0.9)}};
    model.setDenoiseFullWalkFailure(failure);
    const Task<void> proxy = model.denoiseProxyTask()->task;
    const Task<void> full = model.denoiseFullTask()->task;
    // Pending changes are worked off before the recorder is created, so what it lists comes from
    // the cancelling.
    denoise.bench.scheduler.runUntilIdle();

    test::PropertyChangeRecorder recorder(model);
    model.cancelPreviewDenoiseAndSharpen();
    EXPECT_TRUE(proxy.isCancelled());
    EXPECT_TRUE(full.isCancelled());
    const std::vector<P> expected = {P::denoiseProxyTask, P::denoiseFullTask, P::denoiseFullProgress,
                                     P::denoiseLocalizedProgress, P::sharpenFullTask, P::sharpenFullProgress};
    std::vector<P> seen;
    // Other properties may change in between and are left out, but repeats are kept, so the
    // equality also demands that each of the six is recorded exactly once and in this order.
    for (P property : recorder.changes())
        if (std::ranges::find(expected, property) != expected.end())
            seen.push_back(property);
    EXPECT_EQ(seen, expected);
    // What was cached and what failed still holds after a stop: a later start can update from the
    // cache, and a walk known to fail for these spots is not tried again.
    EXPECT_TRUE(model.denoisedProxyCache());
    EXPECT_EQ(model.denoiseFullWalkFailure(), failure);
}

}  // namespace
}  // namespace quessel
