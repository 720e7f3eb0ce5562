// The Show density endpoint area switch (remembered per frame, followed by the boundary on
// activation, closing the crop tool, its reaction run even when the boundary already stood so,
// forgotten by a crop commit)
// and Reconvert (the analysis record and the cached analysis forgotten, every edit kept, no undo
// step, a render of the active frame, the queue positive restarted, a save; the film-base guard).

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/GreyImages.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using brisane::Uuid;
using M = WorkspaceModel;
using P = WorkspaceProperty;

using test::greyColourImage;

// Two queued frames with a active: tests switch to b and back to see what the model remembers for
// a frame and what merely follows the active one.
class DensityAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        activate(a);
    }

    WorkspaceModel& model() { return bench.model(); }
    void activate(const Uuid& frame)
    {
        // Running until idle finishes the work the selection started, so it cannot leak into
        // counters that a test creates afterwards.
        model().selectFrames({frame});
        bench.scheduler.runUntilIdle();
    }

    test::ModelTestBench bench;
    Uuid a;
    Uuid b;
};

// Two pieces of state are told apart here: the set of frame ids, which keeps a while b is active,
// and the boundary flag, which is set again from that set on each activation.
TEST_F(DensityAreaTest, TheAreaSticksToTheFramesItWasShownForAndFollowsTheActiveFrame)
{
    model().setDensityEndpointAreaShown(true);
    EXPECT_TRUE(model().showsAnalysisBoundary());
    EXPECT_EQ(model().densityEndpointAreaJobIDs(), M::FrameIDSet{a});

    activate(b);
    EXPECT_FALSE(model().showsAnalysisBoundary()) << "not switched on for this frame";
    activate(a);
    EXPECT_TRUE(model().showsAnalysisBoundary());

    model().setDensityEndpointAreaShown(false);
    EXPECT_FALSE(model().showsAnalysisBoundary());
    EXPECT_TRUE(model().densityEndpointAreaJobIDs().empty());
    // The detour through b makes the model work the flag out again for a, so a leftover id would
    // show up here.
    activate(b);
    activate(a);
    EXPECT_FALSE(model().showsAnalysisBoundary());
}

TEST_F(DensityAreaTest, ShowingClosesTheCropToolAndTheReactionRunsEvenWithoutAChange)
{
    model().setActiveTool(M::Tool::crop);
    model().setDensityEndpointAreaShown(true);
    EXPECT_EQ(model().activeTool(), std::nullopt);
    EXPECT_TRUE(model().showsAnalysisBoundary());

    // Created after the first switch-on, so the counts start at zero and cover just the three
    // calls below: on while already on gives 1, the real change to off gives 2, off while already
    // off gives 3.
    test::RenderRequestCounter renders(model());
    test::PropertyChangeRecorder changes(model());
    model().setDensityEndpointAreaShown(true);
    EXPECT_EQ(renders.count(), 1) << "the preview renders again though the boundary already showed";
    model().setDensityEndpointAreaShown(false);
    EXPECT_EQ(renders.count(), 2);
    model().setDensityEndpointAreaShown(false);
    EXPECT_EQ(renders.count(), 3);
}

TEST_F(DensityAreaTest, ACropCommitForgetsTheFramesArea)
{
    model().setDensityEndpointAreaShown(true);
    model().commitCrop(brisane::Rect{0.1, 0.1, 0.5, 0.5}, 0);
    EXPECT_TRUE(model().densityEndpointAreaJobIDs().empty());
    EXPECT_FALSE(model().showsAnalysisBoundary());
    // Leaving and returning shows that the commit dropped the remembered id as well as the current
    // flag.
    activate(b);
    activate(a);
    EXPECT_FALSE(model().showsAnalysisBoundary());
}

TEST_F(DensityAreaTest, WithoutAnActiveFrameOnlyTheBoundaryFlagIsSet)
{
    // An empty selection leaves no active frame, so there is no id to remember and the set stays
    // empty while the flag still turns on.
    model().selectFrames({});
    model().setDensityEndpointAreaShown(true);
    EXPECT_TRUE(model().showsAnalysisBoundary());
    EXPECT_TRUE(model().densityEndpointAreaJobIDs().empty());
}

// Gives both frames the same mix of analysis results, user edits and a failed preview, so a test
// can tell what reconversion clears from what it must keep, for the active frame and for another.
class ReconvertFrameTest : public DensityAreaTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, as it makes the model and fills in the ids a and b used
        // below.
        DensityAreaTest::SetUp();
        for (const Uuid& frame : {a, b}) {
            const std::size_t at = *model().jobIndex(frame);
            model().modifyJobs([&](M::FrameList& jobs) {
                brisane::NegativeConversionRecipe& recipe = jobs[at].recipe;
                // These three fields are the analysis record that reconversion resets; the
                // exposure, crop, mask layer and spot after them are edits that must survive.
                recipe.qsResolvedInputSource = brisane::QSInputSource::rgbScan;
                recipe.qsAnalysisVersion = "10";
                recipe.qsFilmTypeDetection = brisane::QSFilmTypeDetection{};
                recipe.exposure = 0.75;
                recipe.cropRect = brisane::CGRectCodable(0.1, 0.1, 0.5, 0.5);
                recipe.maskLayers = {brisane::MaskLayer{}};
                recipe.spots = {brisane::HealSpot{}};
                // Starting from a failed state makes the later check for Adjusted prove that
                // reconversion replaced it.
                jobs[at].previewState = brisane::ConversionPreviewState::failed("The file could not be decoded.");
            });
            model().modifyAnalyses([&](auto& analyses) { analyses[frame] = {}; });
            model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = greyColourImage(); });
            model().modifySourcePreviews([&](auto& previews) { previews[frame] = greyColourImage(); });
        }
        // Drops tasks left over from the set-up, so one found later for a frame was started by
        // reconvertFrame.
        model().modifyPositiveThumbnailTasks([](auto& tasks) { tasks.clear(); });
    }
};

TEST_F(ReconvertFrameTest, ForgetsTheAnalysisRecordKeepsEveryEditAndRecordsNoStep)
{
    struct Case {
        const char* what;
        bool active;
    };
    // Frame a stays active through both passes, so the second reconverts b in the background. The
    // counters are created inside the loop so each pass starts from zero.
    for (const Case& test : {Case{"the active frame", true}, Case{"another frame", false}}) {
        SCOPED_TRACE(test.what);
        const Uuid frame = test.active ? a : b;
        // Copying the whole recipe and resetting three fields means the comparison also catches an
        // unwanted change to any other field.
        brisane::NegativeConversionRecipe expected = model().job(frame)->recipe;
        expected.qsResolvedInputSource.reset();
        expected.qsAnalysisVersion.reset();
        expected.qsFilmTypeDetection.reset();
        const auto editDate = bench.scheduler.wallClock().now();
        model().setLastRecipeEditDate(editDate);
        test::RenderRequestCounter renders(model());
        test::PropertyChangeRecorder changes(model());

        model().reconvertFrame(frame);

        EXPECT_EQ(model().job(frame)->recipe, expected);
        EXPECT_FALSE(model().analyses().contains(frame)) << "the next render analyses again";
        EXPECT_TRUE(model().sourcePreviews().contains(frame)) << "the decoded source stays";
        EXPECT_TRUE(model().job(frame)->previewState.is<brisane::ConversionPreviewState::Adjusted>());
        // The active frame asks for one preview render and gets no thumbnail task; the other frame
        // is the reverse, with no preview render but a task of its own.
        EXPECT_EQ(renders.count(), test.active ? 1 : 0);
        EXPECT_EQ(model().positiveThumbnailTasks().contains(frame), !test.active)
            << "another frame renders its queue positive again; the active one's comes from its next preview";
        // At least one change is required rather than exactly one, so scheduling the save more
        // than once still passes.
        EXPECT_GE(changes.count(P::persistTask), 1);
        EXPECT_TRUE(model().undoStack().empty());
        EXPECT_EQ(model().lastRecipeEditDate(), editDate);
    }
}

TEST_F(ReconvertFrameTest, AWaitingFrameShowsTheNoticeAndKeepsItsRecipe)
{
    // Putting b in the pending set makes reconvertFrame stop before it clears anything: the recipe
    // and the cached analysis stay, and only the notice tells the user why.
    model().setFilmBaseApplyPendingIDs({b});
    const brisane::NegativeConversionRecipe before = model().job(b)->recipe;

    model().reconvertFrame(b);

    EXPECT_EQ(model().job(b)->recipe, before);
    EXPECT_TRUE(model().analyses().contains(b));
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

TEST_F(ReconvertFrameTest, AFrameNoLongerQueuedChangesNothing)
{
    // A random id matches no queued job, so the call must neither announce a change to the jobs
    // nor schedule a save.
    test::PropertyChangeRecorder changes(model());
    model().reconvertFrame(Uuid::random());
    EXPECT_EQ(changes.count(P::jobs), 0);
    EXPECT_EQ(changes.count(P::persistTask), 0);
}

}  // namespace
}  // namespace quessel
