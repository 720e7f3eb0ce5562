// Heal strokes over a fake donor picker the test completes by hand: the hand-over's mapping to
// the source through every kind of display geometry, the strokes it drops, the three kinds of
// spots a stroke becomes, the waits (the heal model's load only when needed, the frame's previous
// stroke), the commit's checks, the stroke numbers, the proposals a model-filled stroke leaves,
// the bookkeeping on every way out; clearing, grouping, the brush keys and the fill mode.

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/HealCompositor.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "app/platform/Tasks.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealStrokeSpots.h"
#include "app/workspace/adjustments/HealStrokes.h"
#include "app/workspace/adjustments/HealValueTypes.h"
#include "support/Gate.h"
#include "support/workspace/FakeHealDonorPicker.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RenderRequestCounter.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::HealSpot;
using brisane::Point;
using brisane::Uuid;
using Tool = WorkspaceModel::Tool;

// Written out here instead of taken from HealSpot::donorLevelEngine, so a change to the name that
// donor copies store fails these tests.
const char* const strokeDonorEngine = "heal-donor-level-v1";

// cv::Mat takes rows before columns, so the height goes first: a 40 × 20 image is 20 rows of 40
// pixels, all in one flat colour.
brisane::Image sizedScanImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(90, 100, 110)), brisane::ColorSpace::sRGB());
}

// Sets only the position and the stroke number and leaves the rest at its defaults, which is
// enough for tests that count or group spots. Stroke 0 stands for a loose spot that belongs to no
// stroke.
HealSpot spotOfStroke(std::int64_t stroke, double x = 0.5)
{
    HealSpot spot;
    spot.x = x;
    spot.stroke = stroke;
    return spot;
}

// Stands in for a heal model load that takes ten seconds on the scheduler's clock. It ends when
// the test advances that clock and changes nothing in the model itself.
Task<void> sleepingLoad()
{
    co_await sleepFor(10s);
}

// A model over fakes with two frames of 40 × 20 pixels, the first active and rendered.
class HealStrokeScene {
public:
    // Kept apart from construction so that the fixture can call it from SetUp and the table test
    // can call it on a fresh scene for each row.
    void start()
    {
        bench.makeModel();
        // Both images are registered before their frames are added, so the loader can already
        // answer when the model asks for them.
        bench.imageLoader->setImage("/scans/a.tif", sizedScanImage(40, 20));
        bench.imageLoader->setImage("/scans/b.tif", sizedScanImage(40, 20));
        frame = bench.addFrame("/scans/a.tif");
        other = bench.addFrame("/scans/b.tif");
        model().setActiveJobID(frame);
        // A render still under way could replace the preview set below, so rendering has to settle
        // first.
        settleRendering();
        // The frame's decoded source, as a render leaves it.
        model().modifySourcePreviews([&](auto& previews) { previews[frame] = sizedScanImage(40, 20); });
        // The proposal cache carries the preview's URL in its signature, so the preview needs one
        // for that comparison to mean anything.
        model().modifySourcePreviewURLs([&](auto& urls) { urls[frame] = "/scans/a.tif"; });
    }

    WorkspaceModel& model() { return bench.model(); }
    // Returns a reference into the job's recipe, so a test that edits the recipe afterwards must
    // copy the spots first. The frame must still exist, because the job pointer is dereferenced
    // without a check.
    const std::vector<HealSpot>& spotsOf(const Uuid& id) { return model().job(id)->recipe.spots; }
    // Writes the recipe directly and adds no undo step. The tests that count undo steps rely on
    // this: after an edit here they expect only the steps of the strokes or the clearing.
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& change)
    {
        const std::size_t index = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs[index].recipe); });
    }
    // Waits for both render flags to drop and then runs what the finished render still had posted.
    // The ASSERT leaves only this helper, so a caller carries on after a failure.
    void settleRendering()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight() && !model().isRendering(); }));
        bench.scheduler.runUntilIdle();
    }
    // Runs the main thread until every stroke handed over has ended (the analyses run on the
    // heal donor queue), then lets the renders they asked for finish.
    void settleStrokes()
    {
        // The donor queue works on real threads, which the scheduler cannot drive, so the loop
        // alternates between running posted work and sleeping for a real millisecond. The limit of
        // 20000 rounds, at least 20 seconds of sleep, turns a stuck stroke into a failure instead
        // of a hang.
        for (int round = 0; round < 20000 && model().pendingHealStrokeCount() > 0; ++round) {
            bench.scheduler.runUntilIdle();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(model().pendingHealStrokeCount(), 0);
        settleRendering();
    }
    // Hands a stroke over and waits until it has ended. Tests that need to act while a stroke is
    // pending call commitHealStroke themselves.
    void paint(const std::vector<Point>& dabs, double radius = 0.02)
    {
        commitHealStroke(model(), dabs, radius);
        settleStrokes();
    }
    // Sets the flag and the compositor together, so the model is both reported as available and
    // there to be used. The runtime's name, lama-test, comes back as the start of the engine name
    // on model-filled spots.
    void useHealModel()
    {
        model().setHealAvailable(true);
        model().setHealCompositor(
            std::make_shared<brisane::HealCompositor>(nullptr, test::makeIdleTileRuntime("lama-test")));
    }

    // Member order matters here. Members are destroyed in reverse, so the bench with its model
    // goes first, while the fake picker is still in place and alive.
    std::shared_ptr<test::FakeHealDonorPicker> picker = std::make_shared<test::FakeHealDonorPicker>();
    ScopedHealDonorPicker pickerInPlace{picker};
    test::ModelTestBench bench;
    Uuid frame;
    Uuid other;
};

// Gives each TEST_F a freshly started scene whose members it can use by name. Tests that need a
// new scene or bench for each table row build their own instead.
class HealStrokeTest : public ::testing::Test, public HealStrokeScene {
protected:
    void SetUp() override { start(); }
};

// Paints the same two dabs under each geometry and maps the resulting spots back to the display,
// so no source coordinates have to be worked out by hand. One frame serves for the whole table.
TEST_F(HealStrokeTest, DabsMapThroughTheDisplayGeometryToTheSource)
{
    struct Row {
        const char* label;
        std::int64_t rotation;
        bool mirrored;
        std::optional<brisane::CGRectCodable> crop;
        double straighten;
    };
    const std::vector<Row> rows{
        {"upright", 0, false, std::nullopt, 0},
        {"quarter turn right", 90, false, std::nullopt, 0},
        {"three quarters", 270, false, std::nullopt, 0},
        {"a stored -90 reads as 270", -90, false, std::nullopt, 0},
        {"half turn, mirrored", 180, true, std::nullopt, 0},
        {"cropped and mirrored", 0, true, brisane::CGRectCodable(0.1, 0.2, 0.5, 0.6), 0},
        {"straightened and cropped", 90, false, brisane::CGRectCodable(0.2, 0.1, 0.6, 0.7), 12},
    };
    const std::vector<Point> dabs{{0.25, 0.75}, {0.6, 0.4}};
    const double radius = 0.03;
    std::vector<std::vector<HealSpot>> results;
    for (const Row& row : rows) {
        editRecipe([&](brisane::NegativeConversionRecipe& recipe) {
            // The previous row's spots go first, so the count below covers this row's dabs alone
            // and the stroke numbers start again from 1.
            recipe.spots.clear();
            recipe.rotationDegrees = row.rotation;
            recipe.mirrored = row.mirrored;
            recipe.cropRect = row.crop;
            recipe.straightenDegrees = row.straighten;
        });
        // Read after the edit, because the geometry follows from the rotation, mirroring, crop and
        // straightening just set.
        const WorkspaceModel::DisplayGeometry geometry = *model().activeDisplayGeometry();
        paint(dabs, radius);
        // A copy, since the next row clears the recipe's own list.
        const std::vector<HealSpot> spots = spotsOf(frame);
        ASSERT_EQ(spots.size(), dabs.size()) << row.label;
        const brisane::Image& preview = model().sourcePreviews().at(frame);
        for (std::size_t i = 0; i < dabs.size(); ++i) {
            // Mapped back, each spot sits where its dab was painted.
            const Point back = *geometry.normalizedCropPoint({spots[i].x, spots[i].y});
            EXPECT_NEAR(back.x, dabs[i].x, 1e-9) << row.label;
            EXPECT_NEAR(back.y, dabs[i].y, 1e-9) << row.label;
            // The radius covers, in source pixels, the distance the brush covered on screen.
            const Point edge = geometry.sourcePoint({dabs[i].x + radius, dabs[i].y});
            // The spot's radius is a fraction of the preview's width. Upright, 0.03 of a 40 pixel
            // width is 1.2 pixels and the radius stays 0.03. After a quarter turn the display is
            // 20 pixels wide, so the brush covers 0.6 pixels and the radius becomes 0.6 / 40 =
            // 0.015.
            const double pixels = std::hypot((edge.x - spots[i].x) * preview.width(), (edge.y - spots[i].y) * preview.height());
            EXPECT_NEAR(spots[i].radius * preview.width(), pixels, 1e-9) << row.label;
        }
        results.push_back(spots);
    }
    // Compared with == and no tolerance: the stored -90 must lead to exactly the same numbers as
    // 270, not just to nearby ones.
    EXPECT_EQ(results[3], results[2]) << "-90 and 270 give the same spots";
}

// A refused stroke must leave no trace: no pending count, no tail entry, no spots and no call to
// the picker.
TEST_F(HealStrokeTest, StrokesWithNothingUsableAreNotHandedOver)
{
    const double nan = std::nan("");
    const double infinity = HUGE_VAL;
    struct Row {
        const char* label;
        std::vector<Point> dabs;
        double radius;
        bool active;
    };
    // The second row has one good dab beside the bad one, and the whole stroke is still dropped.
    // The row without an active frame has to come last, because nothing makes the frame active
    // again after it.
    const std::vector<Row> rows{
        {"no dabs", {}, 0.02, true},
        {"a dab that is not a number", {{0.5, 0.5}, {nan, 0.5}}, 0.02, true},
        {"an infinite radius", {{0.5, 0.5}}, infinity, true},
        {"no active frame", {{0.5, 0.5}}, 0.02, false},
    };
    for (const Row& row : rows) {
        if (!row.active)
            model().setActiveJobID(std::nullopt);
        commitHealStroke(model(), row.dabs, row.radius);
        // Checked before anything runs. An accepted stroke is counted as soon as commitHealStroke
        // returns, so a zero here shows that the stroke was turned away at the hand-over itself.
        EXPECT_EQ(model().pendingHealStrokeCount(), 0) << row.label;
        EXPECT_TRUE(model().healStrokeTailByJobID().empty()) << row.label;
        settleStrokes();
        EXPECT_TRUE(spotsOf(frame).empty()) << row.label;
        EXPECT_TRUE(picker->calls().empty()) << row.label;
    }
}

TEST_F(HealStrokeTest, AStrokeWhoseDonorsAreAllAcceptedBecomesDonorCopies)
{
    // The offset depends on the dab's position, so each spot can be matched with its own
    // assessment: the dab at (0.2, 0.3) gets (0.02, -0.03). A mix-up between dabs would show in
    // the offsets.
    picker->assessment = [](const test::FakeHealDonorPicker::Call& call) {
        return test::FakeHealDonorPicker::acceptedAt(call.x / 10, -call.y / 10);
    };
    model().setHealFillModeColor(HealFillMode::model);  // forced to sampled: the model is unavailable
    paint({{0.2, 0.3}, {0.3, 0.3}, {0.3, 0.5}});

    const std::vector<HealSpot>& spots = spotsOf(frame);
    ASSERT_EQ(spots.size(), 3u);
    for (const HealSpot& spot : spots) {
        EXPECT_NEAR(spot.sourceDX, spot.x / 10, 1e-12);
        EXPECT_NEAR(spot.sourceDY, -spot.y / 10, 1e-12);
        // The fake's accepted assessment also carries gains, 1.2 for red and 0.8 for blue, as the
        // clone test below shows. A donor copy does not take them over and keeps 1.
        EXPECT_EQ(std::make_tuple(spot.gainR, spot.gainG, spot.gainB), std::make_tuple(1.0, 1.0, 1.0));
        EXPECT_EQ(spot.engine, std::optional<std::string>(strokeDonorEngine));
        EXPECT_EQ(spot.stroke, 1);
    }
    // Each dab assessed with its direction on the preview's pixel grid; no undirected pick.
    const std::vector<test::FakeHealDonorPicker::Call> calls = picker->calls();
    ASSERT_EQ(calls.size(), 3u);
    // The first dab has no predecessor and takes the step to the next one, 0.3 - 0.2 = 0.1 across.
    // The others take the step from the dab before them, so the corner dab still points across and
    // the last one points down by 0.5 - 0.3 = 0.2.
    const std::vector<std::pair<double, double>> directions{{0.1, 0}, {0.1, 0}, {0, 0.2}};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_FALSE(calls[i].undirectedPick);
        ASSERT_TRUE(calls[i].direction);
        EXPECT_NEAR(calls[i].direction->dx, directions[i].first, 1e-12) << i;
        EXPECT_NEAR(calls[i].direction->dy, directions[i].second, 1e-12) << i;
        EXPECT_EQ(calls[i].quantizationWidth, 40);
        EXPECT_EQ(calls[i].quantizationHeight, 20);
    }
}

// A lone dab has no neighbour to take a direction from, so the picker gets none. That alone does
// not stop the stroke from becoming a donor copy.
TEST_F(HealStrokeTest, ASingleDabIsAssessedWithoutADirection)
{
    paint({{0.5, 0.5}});
    ASSERT_EQ(picker->calls().size(), 1u);
    EXPECT_FALSE(picker->calls()[0].direction);
    EXPECT_EQ(spotsOf(frame).at(0).engine, std::optional<std::string>(strokeDonorEngine));
}

// One rejection decides for the whole stroke. Only the dab at 0.4 lies above 0.35 and is rejected,
// yet the two accepted dabs lose the donor engine as well and become plain clones.
TEST_F(HealStrokeTest, WithoutTheModelARejectedDabMakesClonesFromThePickAndTheChoices)
{
    picker->assessment = [](const test::FakeHealDonorPicker::Call& call) {
        return call.x > 0.35 ? test::FakeHealDonorPicker::rejectedWith(0.07, 0.01, 1.3)
                             : test::FakeHealDonorPicker::acceptedAt(0.02, 0.03);
    };
    paint({{0.2, 0.5}, {0.3, 0.5}, {0.4, 0.5}});

    const std::vector<HealSpot>& spots = spotsOf(frame);
    ASSERT_EQ(spots.size(), 3u);
    for (const HealSpot& spot : spots)
        EXPECT_FALSE(spot.engine);
    // Dab 0 from the undirected pick, the others from their own assessments' choices.
    EXPECT_EQ(std::make_tuple(spots[0].sourceDX, spots[0].sourceDY, spots[0].gainR, spots[0].gainB),
              std::make_tuple(-0.04, 0.02, 1.1, 0.9));
    EXPECT_EQ(std::make_tuple(spots[1].sourceDX, spots[1].sourceDY, spots[1].gainR, spots[1].gainB),
              std::make_tuple(0.02, 0.03, 1.2, 0.8));
    EXPECT_EQ(std::make_tuple(spots[2].sourceDX, spots[2].sourceDY, spots[2].gainR, spots[2].gainB),
              std::make_tuple(0.07, 0.01, 1.3, 1.3));
    const std::vector<test::FakeHealDonorPicker::Call> calls = picker->calls();
    // Three directed assessments and then one undirected pick, which is made for the first dab
    // only and comes last.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[3].undirectedPick);
    EXPECT_FALSE(calls[3].direction);
    EXPECT_DOUBLE_EQ(calls[3].x, spots[0].x);
}

// The spots of a model-filled stroke hold no offset or gain of their own. What the picker found
// goes into the proposal cache, with the spot itself as the key.
TEST_F(HealStrokeTest, AModelFilledStrokeLeavesItsAssessmentsAsProposals)
{
    useHealModel();
    picker->assessment = [](const test::FakeHealDonorPicker::Call& call) {
        // The rejected dab's choice is out of reach on purpose: 0.4 + 0.65 = 1.05 lies past the
        // right edge of the frame. The accepted one, 0.3 + 0.1 = 0.4, stays inside.
        return call.x > 0.35 ? test::FakeHealDonorPicker::rejectedWith(0.65, 0.0, 1.0)
                             : test::FakeHealDonorPicker::acceptedAt(0.1, 0.05);
    };
    // Taken before the stroke, so the test checks a rise by exactly one and not a particular
    // starting value.
    const int revision = model().healDonorProposalCacheRevision();
    paint({{0.3, 0.5}, {0.4, 0.5}});  // sampled, one dab rejected: the model fills the whole stroke

    const std::vector<HealSpot>& spots = spotsOf(frame);
    ASSERT_EQ(spots.size(), 2u);
    for (const HealSpot& spot : spots) {
        EXPECT_EQ(spot.engine, std::optional<std::string>("lama-test-heal-full-feather-v3"));
        EXPECT_EQ(std::make_tuple(spot.sourceDX, spot.sourceDY, spot.gainR), std::make_tuple(0.0, 0.0, 1.0));
    }
    EXPECT_EQ(picker->calls().size(), 2u) << "a model stroke needs no undirected pick";
    ASSERT_TRUE(model().healDonorProposalCache());
    const auto& cache = *model().healDonorProposalCache();
    EXPECT_EQ(cache.signature.jobID, frame);
    EXPECT_EQ(cache.signature.width, 40);
    EXPECT_EQ(cache.signature.height, 20);
    // The expected URL is read from the model instead of written out, so the comparison also holds
    // when the model has no URL for this frame.
    const auto url = model().sourcePreviewURLs().find(frame);
    EXPECT_EQ(cache.signature.sourceURL,
              url == model().sourcePreviewURLs().end() ? std::nullopt : std::optional(url->second));
    EXPECT_EQ(cache.proposals.at(spots[0]).offset, std::optional(Vector{0.1, 0.05}));
    EXPECT_EQ(cache.proposals.at(spots[1]).offset, std::nullopt) << "a candidate the donor copy would clamp";
    EXPECT_EQ(model().healDonorProposalCacheRevision(), revision + 1);
}

// Waiting for the load is only worthwhile when the model could still fill the stroke. A stroke
// whose donors are all accepted commits at once, even while the load is running.
TEST_F(HealStrokeTest, OnlyAStrokeTheModelMayFillWaitsForItsLoad)
{
    struct Row {
        const char* label;
        bool accepted;
        bool waits;
    };
    for (const Row row : {Row{"donor-only", true, false}, Row{"a rejected dab", false, true}}) {
        test::ModelTestBench loading;
        // Set before the model is made. A model that is not bundled counts as one that cannot
        // come, and then there would be nothing to wait for.
        loading.retouchModels->healBundled = true;
        WorkspaceModel& model = loading.makeModel();
        loading.imageLoader->setImage("/scans/a.tif", sizedScanImage(40, 20));
        const Uuid id = loading.addFrame("/scans/a.tif");
        model.setActiveJobID(id);
        ASSERT_TRUE(loading.scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
        model.modifySourcePreviews([&](auto& previews) { previews[id] = sizedScanImage(40, 20); });
        // Together with the sleeping task below, this puts the model in the state of a load that
        // is still under way.
        model.setHealModelLoadFinished(false);
        // Declared after the bench, so it is destroyed before the runtime it was given.
        TaskOwner owner(loading.runtime);
        model.setHealModelLoadTask(owner.start(sleepingLoad()));
        // Captures the flag by value, because the fixture's picker keeps this function after the
        // loop's row has gone out of scope.
        picker->assessment = [accepted = row.accepted](const test::FakeHealDonorPicker::Call&) {
            return accepted ? test::FakeHealDonorPicker::acceptedAt(0.1, 0)
                                : test::FakeHealDonorPicker::rejectedWith(0.1, 0, 1);
        };

        commitHealStroke(model, {{0.4, 0.5}}, 0.02);
        // The stroke hands its dab analyses to the donor queue; once the queue has run them, the
        // step their end posted decides whether the stroke waits.
        loading.scheduler.runUntilIdle();
        healDonorQueue().sync([] {});
        loading.scheduler.runUntilIdle();
        EXPECT_EQ(model.pendingHealStrokeCount(), row.waits ? 1 : 0) << row.label;
        EXPECT_EQ(model.job(id)->recipe.spots.size(), row.waits ? 0u : 1u) << row.label;
        // Ends the sleeping load. The stroke with the rejected dab can now go on and commits its
        // spot, while the donor-only stroke, already committed, must not gain a second one.
        loading.scheduler.advance(10s);
        loading.scheduler.runUntilIdle();
        EXPECT_EQ(model.pendingHealStrokeCount(), 0) << row.label;
        EXPECT_EQ(model.job(id)->recipe.spots.size(), 1u) << row.label;
    }
}

// The gate holds the picker, so both strokes are pending at the same time and the second has to
// queue behind the first.
TEST_F(HealStrokeTest, StrokesOfAFrameCommitInHandOverOrderWithNumbersAfterTheLargest)
{
    // The largest number in the recipe counts, not the last one or the number of spots: after 5
    // and 0, the first stroke gets 6 on both of its dabs and the second gets 7.
    editRecipe([](brisane::NegativeConversionRecipe& recipe) { recipe.spots = {spotOfStroke(5), spotOfStroke(0)}; });
    test::Gate gate;
    picker->gate = &gate;
    commitHealStroke(model(), {{0.2, 0.5}, {0.3, 0.5}}, 0.02);
    // The map holds one tail for each frame, the stroke handed over last. The second stroke
    // replaces this token with its own.
    const Uuid first = model().healStrokeTailByJobID().at(frame).token;
    commitHealStroke(model(), {{0.7, 0.5}}, 0.02);
    const Uuid second = model().healStrokeTailByJobID().at(frame).token;
    EXPECT_NE(first, second);
    EXPECT_EQ(model().pendingHealStrokeCount(), 2);
    test::runUntilHeld(bench, gate);
    gate.open();
    settleStrokes();

    const std::vector<HealSpot>& spots = spotsOf(frame);
    ASSERT_EQ(spots.size(), 5u);
    EXPECT_EQ(std::vector<std::int64_t>({spots[2].stroke, spots[3].stroke, spots[4].stroke}),
              std::vector<std::int64_t>({6, 6, 7}));
    EXPECT_DOUBLE_EQ(spots[4].x, 0.7);
    EXPECT_TRUE(model().healStrokeTailByJobID().empty());
    EXPECT_EQ(model().undoStack().size(), 2u) << "one undo step per stroke";
}

// Each row changes the frame after the hand-over and before the commit, while the picker is held
// at the gate. The stroke must then add nothing to what the change left behind.
TEST(HealStrokeCommit, DropsAStrokeWhoseFrameMovedOn)
{
    struct Row {
        const char* label;
        std::function<void(HealStrokeScene&)> meanwhile;
        std::optional<std::size_t> spotsAfter;  // none: the frame is gone
        std::optional<std::string> notice;
    };
    const std::vector<Row> rows{
        {"frame removed", [](HealStrokeScene& t) { t.model().removeFromQueue({t.frame}); }, std::nullopt, std::nullopt},
        {"repairs cleared", [](HealStrokeScene& t) { clearHealSpots(t.model()); }, 0, std::nullopt},
        {"waiting for a film base",
         [](HealStrokeScene& t) {
             t.model().modifyFilmBaseApplyPendingIDs([&](WorkspaceModel::FrameIDSet& ids) { ids.insert(t.frame); });
         },
         1, "Change dropped: this frame is waiting for the film base"},
    };
    for (const Row& row : rows) {
        HealStrokeScene t;
        t.start();
        // One spot is there beforehand, so the rows can be told apart afterwards: clearing leaves
        // none, while a stroke dropped for the pending film base leaves this one alone.
        t.editRecipe([](brisane::NegativeConversionRecipe& recipe) { recipe.spots = {spotOfStroke(1)}; });
        test::Gate gate;
        t.picker->gate = &gate;
        commitHealStroke(t.model(), {{0.2, 0.5}}, 0.02);
        test::runUntilHeld(t.bench, gate);
        row.meanwhile(t);
        gate.open();
        t.settleStrokes();
        // Looked up by pointer and not through spotsOf, because the job is null once the frame has
        // been removed.
        const brisane::NegativeConversionJob* job = t.model().job(t.frame);
        EXPECT_EQ(job ? std::optional(job->recipe.spots.size()) : std::nullopt, row.spotsAfter) << row.label;
        // Only the wait for the film base is told to the user. A removed frame and cleared repairs
        // drop the stroke silently.
        EXPECT_EQ(t.model().filmBaseApplyNotice(), row.notice) << row.label;
        EXPECT_TRUE(t.model().healStrokeTailByJobID().empty()) << row.label;
    }
}

// The stroke belongs to the frame it was painted on, so its spot still lands there after the
// switch. Only the render is left out, as the frame is no longer shown.
TEST_F(HealStrokeTest, AStrokeLandingOnAFrameNoLongerActiveRequestsNoRender)
{
    test::Gate gate;
    picker->gate = &gate;
    commitHealStroke(model(), {{0.2, 0.5}}, 0.02);
    test::runUntilHeld(bench, gate);
    model().setActiveJobID(other);
    settleRendering();
    // Created after the switch has settled, so the render for the newly active frame is not
    // counted.
    test::RenderRequestCounter renders(model());
    gate.open();
    settleStrokes();
    EXPECT_EQ(spotsOf(frame).size(), 1u);
    EXPECT_EQ(renders.count(), 0);
}

// Calls finishHealStroke by hand while the stroke is still open, first with a foreign token and
// then with its own. The count drops on the first call whatever the token, while the tail goes
// only when the token matches.
TEST_F(HealStrokeTest, FinishingAStrokeKeepsTheCountAtZeroAndAnotherStrokesTail)
{
    test::Gate gate;
    picker->gate = &gate;
    commitHealStroke(model(), {{0.2, 0.5}}, 0.02);
    const Uuid token = model().healStrokeTailByJobID().at(frame).token;
    finishHealStroke(model(), frame, Uuid::random());
    EXPECT_EQ(model().pendingHealStrokeCount(), 0);
    EXPECT_EQ(model().healStrokeTailByJobID().at(frame).token, token) << "another stroke's token removes nothing";
    finishHealStroke(model(), frame, token);
    EXPECT_EQ(model().pendingHealStrokeCount(), 0) << "never below 0";
    EXPECT_TRUE(model().healStrokeTailByJobID().empty());
    gate.open();
    bench.scheduler.runUntilIdle();  // the stroke hands its dab analyses to the donor queue
    // settleStrokes would return at once here, because the count is already 0, so the queue is
    // drained by hand. The gate must be open by then, or this call would wait for good. The drain
    // also ends the analysis before the local gate is destroyed.
    healDonorQueue().sync([] {});
    bench.scheduler.runUntilIdle();  // and ends
    EXPECT_EQ(model().pendingHealStrokeCount(), 0);
}

TEST_F(HealStrokeTest, ClearingIsOneUndoStepAndNothingWithoutSpots)
{
    clearHealSpots(model());
    EXPECT_TRUE(model().undoStack().empty()) << "no spots, no step";

    editRecipe([](brisane::NegativeConversionRecipe& recipe) { recipe.spots = {spotOfStroke(1), spotOfStroke(2)}; });
    // A frame that has not been cleared yet may have no entry, which counts as 0.
    const int generation = model().healSpotGenerationByJobID().contains(frame) ? model().healSpotGenerationByJobID().at(frame) : 0;
    test::RenderRequestCounter renders(model());
    clearHealSpots(model());
    EXPECT_TRUE(spotsOf(frame).empty());
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_EQ(model().healSpotGenerationByJobID().at(frame), generation + 1);
    EXPECT_EQ(renders.count(), 1);
    settleRendering();
    // One undo brings both spots back, although they carry different stroke numbers.
    model().undoOrRedo(false);
    EXPECT_EQ(spotsOf(frame).size(), 2u);
}

TEST(HealStrokeGrouping, GroupsSpotsByStrokeInFirstSeenOrder)
{
    struct Row {
        const char* label;
        std::vector<std::int64_t> strokes;
        std::vector<HealStrokeGroup> groups;
    };
    using ID = HealStrokeID;
    // Groups appear in the order in which their first spot does, and hold indices into the list. A
    // loose spot is identified by its own index, so the two spots with stroke 0 stay separate
    // groups instead of merging into one.
    const std::vector<Row> rows{
        {"empty", {}, {}},
        {"one stroke", {3, 3}, {{ID::stroke(3), {0, 1}}}},
        {"interleaved strokes and loose spots",
         {2, 0, 1, 2, 0, 1},
         {{ID::stroke(2), {0, 3}}, {ID::unstrokedSpot(1), {1}}, {ID::stroke(1), {2, 5}}, {ID::unstrokedSpot(4), {4}}}},
    };
    for (const Row& row : rows) {
        std::vector<HealSpot> spots;
        for (std::int64_t stroke : row.strokes)
            spots.push_back(spotOfStroke(stroke));
        EXPECT_EQ(groupHealSpotsByStroke(spots), row.groups) << row.label;
    }
}

TEST(HealBrushKeys, StepTheHealBrushWithinItsBounds)
{
    struct Row {
        const char* label;
        std::optional<Tool> tool;
        double radius;
        int direction;
        bool feather;
        bool used;
        double after;
    };
    // A step is 12 % of the radius but at least 1: 12 moves by 1.44, while for 5 the 0.6 is raised
    // to 1 and gives 4. From 58 the step of 6.96 would reach 64.96 and is held at 60.
    const std::vector<Row> rows{
        {"larger", Tool::brush, 12, 1, false, true, 13.44},
        {"smaller", Tool::brush, 12, -1, false, true, 10.56},
        {"a step of at least 1, then the floor", Tool::brush, 5, -1, false, true, 4},
        {"the ceiling", Tool::brush, 58, 1, false, true, 60},
        {"Shift is used and changes nothing", Tool::brush, 12, 1, true, true, 12},
        {"another tool", Tool::crop, 12, 1, false, false, 12},
        {"no tool", std::nullopt, 12, 1, false, false, 12},
    };
    for (const Row& row : rows) {
        test::ModelTestBench bench;
        WorkspaceModel& model = bench.makeModel();
        model.setActiveTool(row.tool);
        model.setSpotBrushRadius(row.radius);
        // The result tells whether the key was used, not whether the radius changed: with Shift it
        // is true and the radius stays at 12.
        EXPECT_EQ(stepBrushSize(model, row.direction, row.feather), row.used) << row.label;
        EXPECT_NEAR(model.spotBrushRadius(), row.after, 1e-12) << row.label;
    }
}

// The model counts as unavailable when it is not there and either was not shipped or its load has
// ended. While a bundled model is still loading the answer is no, as it may yet come.
TEST(HealModelState, UnavailableOnlyOnceItCannotCome)
{
    struct Row {
        const char* label;
        bool available;
        bool bundled;
        bool loadFinished;
        bool unavailable;
    };
    for (const Row& row : {Row{"available", true, true, true, false}, Row{"not shipped", false, false, false, true},
                           Row{"still loading", false, true, false, false},
                           Row{"load ended without it", false, true, true, true}}) {
        test::ModelTestBench bench;
        bench.retouchModels->healBundled = row.bundled;
        WorkspaceModel& model = bench.makeModel();
        model.setHealAvailable(row.available);
        model.setHealModelLoadFinished(row.loadFinished);
        EXPECT_EQ(healModelUnavailable(model), row.unavailable) << row.label;
    }
}

// Each kind of film keeps its own mode and its own preference key. Setting one must leave the
// other alone.
TEST_F(HealStrokeTest, TheFillModeBelongsToTheActiveFramesKind)
{
    editRecipe([](brisane::NegativeConversionRecipe& recipe) { recipe.filmType = brisane::FilmType::colorNegative; });
    setHealFillMode(model(), HealFillMode::model);
    EXPECT_EQ(model().healFillModeColor(), HealFillMode::model);
    EXPECT_EQ(model().healFillModeBlackAndWhite(), HealFillMode::sampled);
    EXPECT_EQ(bench.preferences->values.at("healFillMode"), "model");

    editRecipe([](brisane::NegativeConversionRecipe& recipe) { recipe.filmType = brisane::FilmType::blackAndWhite; });
    // The film type alone has changed here, and the active mode follows it: the colour setting is
    // still the model, but a black-and-white frame reads its own, still sampled.
    EXPECT_EQ(activeHealFillMode(model()), HealFillMode::sampled);
    setHealFillMode(model(), HealFillMode::model);
    EXPECT_EQ(model().healFillModeBlackAndWhite(), HealFillMode::model);
    EXPECT_EQ(bench.preferences->values.at("healFillModeBlackAndWhite"), "model");
}

}  // namespace
}  // namespace quessel
