// Where heal repairs copy from, over a fake donor picker the test completes by hand: the stroke
// sources (the preconditions, the donor default towards the centre, the clone's placed source,
// the proposal states and the stroke's state), the memo, the proposal search (one at a time,
// the same search ignored, results kept only for the source they were searched on), the drag
// target and every outcome of moving a stroke's source.

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealSources.h"
#include "app/workspace/adjustments/HealValueTypes.h"
#include "support/Gate.h"
#include "support/workspace/FakeHealDonorPicker.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::HealSpot;
using brisane::Uuid;

// The engine string decides how a spot gets its source. A donor repair has one at once, by its
// offset or by default; a model repair has none until a proposal is found; a spot without an
// engine is a clone.
const char* const donorEngine = "heal-donor-level-v1";
const char* const modelEngine = "lama-test-heal-full-feather-v3";

// Positions are fractions of the image, and radius and offsets are fractions of its width. The
// fixed radius of 0.02 is 4 pixels in the 200-pixel preview, the figure behind the margins and
// distances below. Stroke 0 stands for a spot outside any stroke.
HealSpot spotAt(double x, double y, std::int64_t stroke, std::optional<std::string> engine = std::nullopt,
                double dx = 0, double dy = 0)
{
    HealSpot spot;
    spot.x = x;
    spot.y = y;
    spot.radius = 0.02;
    spot.stroke = stroke;
    spot.engine = std::move(engine);
    spot.sourceDX = dx;
    spot.sourceDY = dy;
    return spot;
}

// The members are public because the memo test keeps its changes as functions taking a
// HealSourcesTest reference, and protected members could not be reached through the base type from
// there.
class HealSourcesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setActiveJobID(frame);
        // Work started by adding and activating the frame has to finish before the preview is put
        // in place by hand, or a late render could replace it.
        settle();
        // The frame's decoded source, 200 × 100 pixels, as a render leaves it.
        model().modifySourcePreviews([&](auto& previews) {
            // cv::Mat takes rows before columns, so 100, 200 is a height of 100 and a width of
            // 200. The unequal sides let the tests tell fractions of the width from fractions of
            // the height.
            previews[frame] = brisane::makeImage(cv::Mat(100, 200, CV_8UC3, cv::Scalar(90, 100, 110)),
                                                 brisane::ColorSpace::sRGB());
        });
        model().modifySourcePreviewURLs([&](auto& urls) { urls[frame] = "/scans/a.tif"; });
    }

    WorkspaceModel& model() { return bench.model(); }
    // Replaces the spots directly in the job, without an undo step, so the undo counts in the move
    // test include only the moves.
    void setSpots(std::vector<HealSpot> spots)
    {
        const std::size_t index = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[index].recipe.spots = std::move(spots); });
    }
    const std::vector<HealSpot>& spots() { return model().job(frame)->recipe.spots; }
    // Alternates between running the bench scheduler and sleeping for a real millisecond, so that
    // work on other threads can get on. It gives up after 20000 rounds without reporting a
    // failure. A test that holds a gate must open it first, or the search stays pending through
    // every round. The last run handles tasks queued near the end.
    void settle()
    {
        for (int round = 0; round < 20000; ++round) {
            bench.scheduler.runUntilIdle();
            if (!model().healDonorProposalRequest() && !model().renderInFlight() && !model().isRendering())
                break;
            std::this_thread::sleep_for(1ms);
        }
        bench.scheduler.runUntilIdle();
    }

    // The order of these members matters: they are destroyed in reverse, so the bench and its
    // model go first, then the scope that installs the picker, and the fixture's hold on the
    // picker last.
    std::shared_ptr<test::FakeHealDonorPicker> picker = std::make_shared<test::FakeHealDonorPicker>();
    ScopedHealDonorPicker pickerInPlace{picker};
    test::ModelTestBench bench;
    Uuid frame;
};

TEST_F(HealSourcesTest, NothingToShowWithoutSpotsOrAPreview)
{
    EXPECT_TRUE(healStrokeSources(model()).empty()) << "no spots";
    setSpots({spotAt(0.5, 0.5, 1, donorEngine, 0.1, 0)});
    EXPECT_EQ(healStrokeSources(model()).size(), 1u);
    // The spots stay in the recipe, so the empty result comes from the missing preview alone.
    model().modifySourcePreviews([&](auto& previews) { previews.erase(frame); });
    EXPECT_TRUE(healStrokeSources(model()).empty()) << "no preview";
    model().setActiveJobID(std::nullopt);
    EXPECT_TRUE(healStrokeSources(model()).empty()) << "no frame";
}

TEST_F(HealSourcesTest, ADonorWithoutOffsetIsDrawnTowardsTheImageCentre)
{
    struct Row {
        double x, y;
        int signX, signY;
    };
    // Exactly half way: left of centre counts only below half on x, but up to half on y.
    for (const Row row : {Row{0.25, 0.25, +1, +1}, Row{0.75, 0.75, -1, -1}, Row{0.5, 0.5, -1, +1}}) {
        // Without an offset the source is worked out from the position. For x 0.25 the centre is
        // at pixel 50 and the source 14 pixels to the right, at 64 or 0.32. No offset is stored,
        // yet the state is already in use.
        setSpots({spotAt(row.x, row.y, 1, donorEngine)});
        const std::vector<HealStrokeSource> sources = healStrokeSources(model());
        ASSERT_EQ(sources.size(), 1u);
        const HealDabSource& dab = sources[0].dabs.at(0);
        ASSERT_TRUE(dab.source) << row.x;
        EXPECT_EQ(dab.state, HealSourceState::inUse);
        EXPECT_EQ((dab.source->x - dab.center.x) > 0 ? 1 : -1, row.signX) << row.x;
        EXPECT_EQ((dab.source->y - dab.center.y) > 0 ? 1 : -1, row.signY) << row.y;
        // 3.6 × max(4 pixels, 1.5) = 14.4 pixels of a 200-pixel-wide preview, whole pixels.
        EXPECT_NEAR(std::abs(dab.source->x - dab.center.x) * 200, 14, 1e-9);
        EXPECT_EQ(sources[0].state, HealStrokeSourceState::inUse);
        EXPECT_EQ(sources[0].anchorDabIndex, std::optional<std::size_t>(0));
    }
}

TEST_F(HealSourcesTest, ACloneSourceIsPlacedInsideTheImage)
{
    // 0.9 of the width to the right from x 0.5: clamped a margin (1.5 × 4 pixels) from the edge.
    setSpots({spotAt(0.5, 0.5, 1, std::nullopt, 0.9, 0)});
    const std::vector<HealStrokeSource> sources = healStrokeSources(model());
    ASSERT_EQ(sources.size(), 1u);
    const HealDabSource& dab = sources[0].dabs.at(0);
    ASSERT_TRUE(dab.source);
    // The centre is at pixel 100 and the offset asks for 180 more, which is 280 and outside the
    // image. The limit is 200 - 6 = 194 pixels, or 0.97. The clamping is reported on the dab and
    // on its stroke.
    EXPECT_NEAR(dab.source->x, (200 - 6) / 200.0, 1e-12);
    EXPECT_NEAR(dab.source->y, 0.5, 1e-12);
    EXPECT_TRUE(dab.wasClamped);
    EXPECT_TRUE(sources[0].wasClamped);
    EXPECT_FALSE(dab.overlapsSpot);
    EXPECT_EQ(dab.state, HealSourceState::inUse);
}

TEST_F(HealSourcesTest, ModelRepairsShowWhetherADonorWasAskedForSearchedOrFound)
{
    // The first two spots share stroke 1 and become two dabs of one entry; the third forms a
    // second entry. The donor spot is there to show that a search on one stroke leaves the state
    // of another alone.
    setSpots({spotAt(0.3, 0.5, 1, modelEngine), spotAt(0.35, 0.5, 1, modelEngine), spotAt(0.7, 0.5, 2, donorEngine, 0.1, 0)});
    std::vector<HealStrokeSource> sources = healStrokeSources(model());
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].state, HealStrokeSourceState::notRequested);
    EXPECT_FALSE(sources[0].anchorDabIndex);

    // The gate holds the picker inside its call, so the searching state can be checked before a
    // result arrives. The picker keeps only a plain pointer to it, so the search has to be over
    // before the test's local gate is destroyed.
    test::Gate gate;
    picker->gate = &gate;
    // The dab at 0.3 lies below 0.32 and gets a donor; the one at 0.35 gets no candidate. One
    // stroke thus has both results.
    picker->assessment = [](const test::FakeHealDonorPicker::Call& call) {
        return call.x < 0.32 ? test::FakeHealDonorPicker::acceptedAt(0.1, 0)
                             : test::FakeHealDonorPicker::Assessment{};  // no candidate
    };
    requestHealDonorProposals(model(), HealStrokeID::stroke(1));
    ASSERT_TRUE(model().healDonorProposalSearching());
    sources = healStrokeSources(model());
    EXPECT_EQ(sources[0].state, HealStrokeSourceState::searching);
    EXPECT_EQ(sources[1].state, HealStrokeSourceState::inUse) << "another stroke is not searched";

    requestHealDonorProposals(model(), HealStrokeID::stroke(1));  // the same search: ignored
    // Read before any result is in. The two dabs together raise the revision by one, and the two
    // picker calls show that the repeated request started no second search.
    const int revision = model().healDonorProposalCacheRevision();
    test::runUntilHeld(bench, gate);
    gate.open();
    settle();
    EXPECT_EQ(picker->calls().size(), 2u);
    EXPECT_FALSE(model().healDonorProposalSearching());
    EXPECT_EQ(model().healDonorProposalCacheRevision(), revision + 1);
    sources = healStrokeSources(model());
    EXPECT_EQ(sources[0].dabs[0].state, HealSourceState::proposed);
    EXPECT_EQ(sources[0].dabs[1].state, HealSourceState::none);
    // One dab with a proposal is enough for the stroke to count as proposed, and the anchor is
    // that dab.
    EXPECT_EQ(sources[0].state, HealStrokeSourceState::proposed);
    ASSERT_TRUE(sources[0].anchorDabIndex);
    EXPECT_EQ(*sources[0].anchorDabIndex, 0u);

    // Everything found: asking again searches nothing.
    requestHealDonorProposals(model(), HealStrokeID::stroke(1));
    // The second dab had no candidate, and still nothing is searched again: a search that found
    // nothing is remembered as an answer too.
    EXPECT_FALSE(model().healDonorProposalRequest());
}

TEST_F(HealSourcesTest, ASearchForAnotherFrameOrSupersededLeavesNoTrace)
{
    setSpots({spotAt(0.3, 0.5, 1, modelEngine), spotAt(0.6, 0.5, 2, modelEngine)});
    test::Gate gate;
    picker->gate = &gate;
    requestHealDonorProposals(model(), HealStrokeID::stroke(1));
    // The first search must already be held in the picker when the second request comes, so that a
    // running search is cancelled and not one that has yet to start.
    test::runUntilHeld(bench, gate);
    requestHealDonorProposals(model(), HealStrokeID::stroke(2));  // cancels the first
    EXPECT_EQ(model().healDonorProposalSearching()->stroke, HealStrokeID::stroke(2));
    model().setActiveJobID(std::nullopt);  // the second's results are for a frame no longer active
    gate.open();
    settle();
    // The cache stays empty for two separate reasons: the first search was superseded, and the
    // second ended after its frame had stopped being active.
    EXPECT_FALSE(model().healDonorProposalCache());
}

TEST_F(HealSourcesTest, TheMemoAnswersUntilAnInputChanges)
{
    setSpots({spotAt(0.5, 0.5, 1, donorEngine, 0.1, 0)});
    ASSERT_EQ(healStrokeSources(model()).size(), 1u);
    // A memo with the same key is answered as it is: nothing is computed again.
    WorkspaceModel::HealStrokeSourcesMemo memo = *model().healStrokeSourcesMemo();
    // An emptied value under an unchanged key serves as a marker. Computing the sources for this
    // one spot gives one entry, so an empty answer can only have come from the memo.
    memo.value.clear();
    model().setHealStrokeSourcesMemo(memo);
    EXPECT_TRUE(healStrokeSources(model()).empty());
    const std::vector<std::pair<const char*, std::function<void(HealSourcesTest&)>>> changes{
        {"revision", [](HealSourcesTest& t) { t.model().setHealDonorProposalCacheRevision(t.model().healDonorProposalCacheRevision() + 1); }},
        {"spots", [](HealSourcesTest& t) { t.setSpots({spotAt(0.4, 0.5, 1, donorEngine, 0.1, 0)}); }},
        {"geometry", [](HealSourcesTest& t) {
             const std::size_t index = *t.model().jobIndex(t.frame);
             t.model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[index].recipe.mirrored = true; });
         }},
    };
    // Each change has to make the memo's key differ, so the sources are computed again and the one
    // entry returns. An emptied memo with the new key is then stored, so the next change has to
    // invalidate it in its turn.
    for (const auto& [label, change] : changes) {
        change(*this);
        EXPECT_EQ(healStrokeSources(model()).size(), 1u) << label;
        WorkspaceModel::HealStrokeSourcesMemo stale = *model().healStrokeSourcesMemo();
        stale.value.clear();
        model().setHealStrokeSourcesMemo(stale);
    }
}

TEST_F(HealSourcesTest, TheDragTargetIsTheOffsetToTheDroppedPoint)
{
    setSpots({spotAt(0.25, 0.5, 1, donorEngine, 0.1, 0), spotAt(0.3, 0.5, 1, donorEngine, 0.1, 0)});
    // The offset is measured from the dab that was grabbed, here the second at 0.3, so dx is 0.5 -
    // 0.3 = 0.2; from the first it would be 0.25. Down, 0.1 of the height is 10 pixels, or 0.05
    // widths.
    const std::optional<Vector> target = healSourceDragTarget(model(), HealStrokeID::stroke(1), 1, {0.5, 0.6});
    ASSERT_TRUE(target);
    EXPECT_NEAR(target->dx, 0.2, 1e-12);
    EXPECT_NEAR(target->dy, 0.1 * 100 / 200, 1e-12) << "both parts in widths";
    EXPECT_FALSE(healSourceDragTarget(model(), HealStrokeID::stroke(1), 2, {0.5, 0.6})) << "no such dab";
    EXPECT_FALSE(healSourceDragTarget(model(), HealStrokeID::stroke(9), 0, {0.5, 0.6})) << "no such stroke";
}

TEST_F(HealSourcesTest, MovingAStrokesSourceHasEveryOutcome)
{
    using Kind = HealSourceMoveOutcome::Kind;
    setSpots({spotAt(0.3, 0.5, 1, modelEngine), spotAt(0.35, 0.5, 1, modelEngine), spotAt(0.8, 0.5, 0)});
    // Moved: every spot of the stroke a donor copy with gains 1; centre, radius and stroke kept.
    HealSourceMoveOutcome moved = moveHealSource(model(), HealStrokeID::stroke(1), {0.1, 0.05});
    EXPECT_EQ(moved.kind, Kind::moved);
    EXPECT_EQ(moved.appliedOffset, (Vector{0.1, 0.05}));
    EXPECT_FALSE(moved.adjusted);
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(spots()[i].engine, std::optional<std::string>(donorEngine));
        EXPECT_NEAR(spots()[i].sourceDX, 0.1, 1e-12);
        EXPECT_EQ(spots()[i].gainR, 1);
        EXPECT_EQ(spots()[i].stroke, 1);
    }
    // Both spots change in a single undo step. The same move again is reported as unchanged.
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_EQ(moveHealSource(model(), HealStrokeID::stroke(1), {0.1, 0.05}).kind, Kind::unchanged);

    // Too far right: clamped into the range every spot allows, and said so.
    moved = moveHealSource(model(), HealStrokeID::stroke(1), {0.9, 0});
    EXPECT_EQ(moved.kind, Kind::moved);
    EXPECT_TRUE(moved.adjusted);
    // One offset serves the whole stroke, so the spot nearest the edge sets the limit. The dab at
    // 0.35 is at pixel 70 and may move 200 - 6 - 70 = 124 pixels, or 0.62. The dab at pixel 60
    // then lands on 184, also inside.
    EXPECT_NEAR(moved.appliedOffset.dx, (200 - 6 - 70) / 200.0, 1e-12) << "the rightmost spot keeps its margin";

    EXPECT_EQ(moveHealSource(model(), HealStrokeID::stroke(7), {0.1, 0}).kind, Kind::refusedNoStroke);
    // 0.001 of the width is 0.2 pixels, which would leave the source practically on top of the
    // spot itself, so the move is refused.
    EXPECT_EQ(moveHealSource(model(), HealStrokeID::stroke(1), {0, 0.001}).kind, Kind::refusedCannotApply);
    model().modifyFilmBaseApplyPendingIDs([&](WorkspaceModel::FrameIDSet& ids) { ids.insert(frame); });
    // The spot with stroke 0 is addressed by its index in the recipe's list, 2. The offset points
    // into the image, so the waiting film base is what refuses the move.
    EXPECT_EQ(moveHealSource(model(), HealStrokeID::unstrokedSpot(2), {-0.1, 0}).kind, Kind::refusedFilmBase);
    model().setActiveJobID(std::nullopt);
    EXPECT_EQ(moveHealSource(model(), HealStrokeID::stroke(1), {0.1, 0}).kind, Kind::refusedNoFrame);

    // Undo brings the model repairs back.
    model().setActiveJobID(frame);
    model().modifyFilmBaseApplyPendingIDs([&](WorkspaceModel::FrameIDSet& ids) { ids.clear(); });
    // Two undos are needed because two moves took effect: the first goes back to the 0.1 offset,
    // the second to the model repairs. This also shows that the unchanged and refused moves added
    // no steps.
    model().undoOrRedo(false);
    model().undoOrRedo(false);
    EXPECT_EQ(spots()[0].engine, std::optional<std::string>(modelEngine));
}

}  // namespace
}  // namespace quessel
