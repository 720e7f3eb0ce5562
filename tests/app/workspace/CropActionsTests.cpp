// Crop and straighten of the active frame: when the crop tool's geometry exists and what it
// holds, fitting a chosen ratio into the current crop (largest, centred, inside the straightened
// picture), turning the ratio on its side, and the crop commit (clamp, validation, the
// no-change test, the film-base guard, coalescing, what it clears, rebuilds, renders and saves).
// All on the virtual clock.

#include <chrono>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::CropGeometry;
using brisane::Rect;
using brisane::Uuid;
using M = WorkspaceModel;
using Tool = M::Tool;

// Follows a crop from the chosen aspect or a direct commit into the recipe and reads it back
// through cropToolGeometry(). The recipe holds the crop in source orientation as fractions of the
// frame; the geometry shows it turned, mirrored and placed in the straightened box. Choosing or
// swapping an aspect goes through that geometry and therefore needs the crop tool open, while
// commitCrop() works without it. Tests plant their starting state directly in the model, which
// records no undo step, so the steps they count come from the action under test.
constexpr double tolerance = 1e-9;

// Rows come first in cv::Mat, hence height before width. The tests read just the size of these
// images, so the even grey is enough.
brisane::Image greyImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(90, 90, 90)), brisane::ColorSpace::sRGB());
}

// Fitted frames come out of divisions and rotations, so their sides are compared within a margin
// rather than exactly.
void expectRectNear(const Rect& actual, const Rect& expected, double within = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, within);
    EXPECT_NEAR(actual.y, expected.y, within);
    EXPECT_NEAR(actual.width, expected.width, within);
    EXPECT_NEAR(actual.height, expected.height, within);
}

class CropActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        model().selectFrames({a});
        bench.scheduler.runUntilIdle();
        // Planted after the work queued by the selection has run, so that work cannot replace it.
        // At 300 × 200 the frame's own ratio is 1.5, which the expected numbers below build on.
        setSourceSize(300, 200);
        model().setActiveTool(Tool::crop);
        bench.scheduler.runUntilIdle();
    }

    WorkspaceModel& model() { return bench.model(); }
    const brisane::NegativeConversionRecipe& recipe() { return model().job(a)->recipe; }
    // The preview's size is what the model takes as the source size: without an entry for the
    // frame there is no crop geometry.
    void setSourceSize(int width, int height)
    {
        model().modifySourcePreviews([&](auto& previews) { previews[a] = greyImage(width, height); });
    }
    // Writes past commitCrop(), so nothing is clamped, validated or recorded for undo. That is how
    // a test can store an angle of 60° or a sliver of a crop.
    template <typename Change>
    void changeRecipe(Change change)
    {
        const std::size_t at = *model().jobIndex(a);
        model().modifyJobs([&](M::FrameList& jobs) { change(jobs[at].recipe); });
    }
    void setCrop(std::optional<Rect> crop)
    {
        changeRecipe([&](auto& recipe) {
            recipe.cropRect = crop ? std::optional(brisane::CGRectCodable(*crop)) : std::nullopt;
        });
    }
    // The crop as the recipe has it, in source orientation. For a turned or mirrored frame it
    // differs from the frame in the geometry.
    std::optional<Rect> storedCrop()
    {
        return recipe().cropRect ? std::optional(recipe().cropRect->rect()) : std::nullopt;
    }
    // The crop frame the tool shows, in display pixels of the straightened box.
    double framePixelRatio()
    {
        const M::DisplayGeometry geometry = *model().cropToolGeometry();
        // The frame is in fractions of the box, so each side is scaled by the box first: 2/3 × 1
        // in a box of 300 × 200 is 200 by 200 pixels, a ratio of 1. The geometry must exist, so
        // the crop tool has to be open.
        return geometry.boxWidth * geometry.frame.width / (geometry.boxHeight * geometry.frame.height);
    }

    test::ModelTestBench bench;
    Uuid a;
    Uuid b;
};

TEST_F(CropActionsTest, TheGeometryExistsOnlyWithTheCropToolAnActiveFrameAndItsSourceSize)
{
    struct Case {
        const char* what;
        std::optional<Tool> tool;
        bool active;
        bool sourceKnown;
        bool present;
    };
    // The four absent cases each differ from the first in a single condition, so a failure names
    // the condition that is not being checked.
    const Case cases[] = {
        {"crop tool over a decoded frame", Tool::crop, true, true, true},
        {"no tool", std::nullopt, true, true, false},
        {"another tool", Tool::filmBase, true, true, false},
        {"no active frame", Tool::crop, false, true, false},
        {"source not decoded yet", Tool::crop, true, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().selectFrames(test.active ? M::FrameIDSet{a} : M::FrameIDSet{});
        // Sets or erases the preview in each round, so no case depends on what the one before
        // left.
        if (test.sourceKnown)
            setSourceSize(300, 200);
        else
            model().modifySourcePreviews([&](auto& previews) { previews.erase(a); });
        model().setActiveTool(test.tool);
        EXPECT_EQ(model().cropToolGeometry().has_value(), test.present);
    }
}

TEST_F(CropActionsTest, TheGeometryHoldsTheTurnedSizeTheDisplayedCropAndTheStraightenedBox)
{
    struct Case {
        const char* what;
        std::int64_t rotation;
        bool mirrored;
        double straighten;
        std::optional<Rect> crop;
        double rotatedWidth, rotatedHeight, boxWidth, boxHeight;
        Rect frame;
    };
    // A w × h frame turned by an angle needs a box of w·cos + h·sin by w·sin + h·cos. At 45° sine
    // and cosine are both √0.5, so both sides come to about 353.55.
    const double diagonal = (300 + 200) * std::sqrt(0.5);  // both sides of the box at 45°
    // Mirroring moves the left edge to 1 - 0.1 - 0.5 = 0.4 and keeps the width. The sliver, 0.01
    // wide, is shown as the whole frame although the recipe still holds it. At 60° the angle is
    // limited to 45° and the full frame then shrinks to what fits inside the tilted picture.
    const Case cases[] = {
        {"uncropped", 0, false, 0, std::nullopt, 300, 200, 300, 200, {0, 0, 1, 1}},
        {"a crop as stored", 0, false, 0, Rect{0.1, 0.2, 0.5, 0.4}, 300, 200, 300, 200, {0.1, 0.2, 0.5, 0.4}},
        {"a quarter turn exchanges the sides", 90, false, 0, std::nullopt, 200, 300, 200, 300, {0, 0, 1, 1}},
        {"a stored turn of -270 is a quarter turn", -270, false, 0, std::nullopt, 200, 300, 200, 300, {0, 0, 1, 1}},
        {"mirrored: the crop shows on the other side", 0, true, 0, Rect{0.1, 0.2, 0.5, 0.4}, 300, 200, 300, 200,
         {0.4, 0.2, 0.5, 0.4}},
        {"a sliver counts as no crop", 0, false, 0, Rect{0.1, 0.1, 0.01, 0.5}, 300, 200, 300, 200, {0, 0, 1, 1}},
        {"60° reads as 45°", 0, false, 60, std::nullopt, 300, 200, diagonal, diagonal,
         CropGeometry::constrainedCrop({0, 0, 1, 1}, 45, 300, 200)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        changeRecipe([&](auto& recipe) {
            recipe.rotationDegrees = test.rotation;
            recipe.mirrored = test.mirrored;
            recipe.straightenDegrees = test.straighten;
        });
        setCrop(test.crop);
        const std::optional<M::DisplayGeometry> geometry = model().cropToolGeometry();
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->mirrored, test.mirrored);
        EXPECT_DOUBLE_EQ(geometry->rotatedWidth, test.rotatedWidth);
        EXPECT_DOUBLE_EQ(geometry->rotatedHeight, test.rotatedHeight);
        // The box comes from sines and cosines and gets a margin, whereas a quarter turn just
        // exchanges the sides.
        EXPECT_NEAR(geometry->boxWidth, test.boxWidth, 1e-9);
        EXPECT_NEAR(geometry->boxHeight, test.boxHeight, 1e-9);
        EXPECT_EQ(geometry->angle, std::min(test.straighten, 45.0));
        expectRectNear(geometry->frame, test.frame);
    }
}

TEST_F(CropActionsTest, ChoosingAnAspectFitsTheLargestCentredRectangleOfItsRatioIntoTheCrop)
{
    // A 300 × 200 frame, shown turned or not; expected crop frames in display orientation.
    struct Case {
        const char* what;
        std::int64_t rotation;
        bool mirrored;
        // A turn moves the stored crop with the picture. In the last case the upright band from x
        // 0.25 to 0.75 shows, after 90°, as a 200 × 150 band starting at y 0.25. The ratio 2 : 3
        // fits 100 × 150 into it, which is 0.5 wide, starting at x 0.25.
        std::optional<Rect> crop;  // stored, source orientation
        CropAspect aspect;
        Rect frame;
    };
    // One side of the crop stays full and the other is cut equally at both ends. The square in 300
    // × 200 is 200 wide, 2/3 of the width, with 1/6 left on each side. 16 : 9 keeps the width of
    // 300 and needs a height of 168.75, leaving 31.25 pixels of 400 counted twice over, about
    // 0.078 above and below.
    const Case cases[] = {
        {"square in a wide frame", 0, false, std::nullopt, CropAspect::square, {1.0 / 6, 0, 2.0 / 3, 1}},
        {"16 : 9 in a wide frame", 0, false, std::nullopt, CropAspect::sixteenByNine,
         {0, (200 - 300 * 9.0 / 16) / 400, 1, 300 * 9.0 / 16 / 200}},
        {"4 : 5 in a turned frame (200 × 300)", 90, false, std::nullopt, CropAspect::fourByFive,
         {0, (300 - 250) / 600.0, 1, 250 / 300.0}},
        {"square inside a crop, centred on it", 0, false, Rect{0.5, 0.5, 0.5, 0.5}, CropAspect::square,
         {0.5 + (150 - 100) / 600.0, 0.5, 100 / 300.0, 0.5}},
        {"square inside a mirrored crop", 0, true, Rect{0.5, 0.5, 0.5, 0.5}, CropAspect::square,
         {(150 - 100) / 600.0, 0.5, 100 / 300.0, 0.5}},
        {"the image's own ratio, turned (2 : 3) in a 200 × 150 band", 90, false, Rect{0.25, 0, 0.5, 1},
         CropAspect::original, {0.25, 0.25, 0.5, 0.5}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Free fits nothing, so the recipe can be rearranged before the aspect under test is
        // chosen.
        model().setCropAspect(CropAspect::free);
        changeRecipe([&](auto& recipe) {
            recipe.rotationDegrees = test.rotation;
            recipe.mirrored = test.mirrored;
        });
        setCrop(test.crop);

        model().setCropAspect(test.aspect);

        EXPECT_EQ(model().cropAspect(), test.aspect);
        expectRectNear(model().cropToolGeometry()->frame, test.frame);
    }
}

TEST_F(CropActionsTest, FreeLeavesTheCropAndAClosedToolOnlyStoresTheAspect)
{
    setCrop(Rect{0.1, 0.1, 0.5, 0.5});
    model().setCropAspect(CropAspect::free);
    EXPECT_EQ(storedCrop(), (Rect{0.1, 0.1, 0.5, 0.5}));
    EXPECT_TRUE(model().undoStack().empty());

    model().setActiveTool(std::nullopt);
    model().setCropAspect(CropAspect::square);
    EXPECT_EQ(model().cropAspect(), CropAspect::square);
    EXPECT_EQ(storedCrop(), (Rect{0.1, 0.1, 0.5, 0.5})) << "no geometry: nothing is fitted";
    EXPECT_TRUE(model().undoStack().empty());

    // Choosing the same aspect again in the open tool fits it anew (after a free drag).
    model().setActiveTool(Tool::crop);
    model().setCropAspect(CropAspect::square);
    // The crop before was half of each side, 150 × 100 pixels or 1.5. A ratio of 1 shows that it
    // was fitted although the stored aspect was square already.
    EXPECT_NEAR(framePixelRatio(), 1, tolerance);
}

TEST_F(CropActionsTest, OriginalOverTheWholeFrameChangesNothing)
{
    // The frame and its own ratio are both 1.5, so the fit returns the whole frame. That is stored
    // as no crop, equals what the recipe has, and leaves nothing to undo.
    model().setCropAspect(CropAspect::original);
    EXPECT_FALSE(recipe().cropRect) << "the fitted crop is the whole frame: no crop";
    EXPECT_TRUE(model().undoStack().empty());
}

TEST_F(CropActionsTest, SwappingTurnsTheRatioOnItsSideAndOriginalFollowsTheFramesShape)
{
    struct Case {
        const char* what;
        CropAspect aspect;
        std::optional<Rect> crop;
        CropAspect after;
        // Measured in display pixels, because a fraction of a frame that is not square says
        // nothing about the shape.
        std::optional<double> pixelRatio;  // none: the crop is left as it was
    };
    // Fixed ratios swap to their counterpart. Original stays Original, and the crop's present
    // shape decides the form: wider than tall or square gives 2/3, taller than wide gives 1.5. The
    // square is {0, 0, 0.5, 0.75}, 150 × 150 pixels; {0, 0, 0.5, 1} is 150 × 200 and thus tall.
    const Case cases[] = {
        {"free has no other orientation", CropAspect::free, Rect{0.1, 0.1, 0.5, 0.5}, CropAspect::free, std::nullopt},
        {"neither has square", CropAspect::square, Rect{0.1, 0.1, 0.5, 0.5}, CropAspect::square, std::nullopt},
        {"4 : 5 becomes 5 : 4", CropAspect::fourByFive, std::nullopt, CropAspect::fiveByFour, 1.25},
        {"9 : 16 becomes 16 : 9", CropAspect::nineBySixteen, std::nullopt, CropAspect::sixteenByNine, 16.0 / 9},
        // 300 × 200 image: its ratio is 1.5 one way and 2/3 the other.
        {"original, wide frame: portrait form", CropAspect::original, std::nullopt, CropAspect::original, 2.0 / 3},
        {"original, square frame: portrait form", CropAspect::original, Rect{0, 0, 0.5, 0.75}, CropAspect::original,
         2.0 / 3},
        {"original, tall frame: landscape form", CropAspect::original, Rect{0, 0, 0.5, 1}, CropAspect::original, 1.5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // With the tool open, choosing the aspect would fit a crop at once and the case would not
        // start from its own.
        model().setActiveTool(std::nullopt);
        model().setCropAspect(test.aspect);  // stored without fitting
        model().setActiveTool(Tool::crop);
        setCrop(test.crop);
        const std::optional<brisane::CGRectCodable> before = recipe().cropRect;

        model().swapCropOrientation();

        EXPECT_EQ(model().cropAspect(), test.after);
        if (test.pixelRatio) {
            EXPECT_NEAR(framePixelRatio(), *test.pixelRatio, tolerance);
        } else {
            EXPECT_EQ(recipe().cropRect, before);
        }
    }

    // Swapping twice returns to the first aspect.
    model().setCropAspect(CropAspect::twoByThree);
    model().swapCropOrientation();
    model().swapCropOrientation();
    EXPECT_EQ(model().cropAspect(), CropAspect::twoByThree);
    // Each swap fits again as well, so the shape has to come back along with the aspect.
    EXPECT_NEAR(framePixelRatio(), 2.0 / 3, tolerance);
}

TEST_F(CropActionsTest, TheCommitClampsTheAngleAndStoresOnlyACropTheGeometryAccepts)
{
    struct Case {
        const char* what;
        std::optional<Rect> crop;
        double angle;
        std::optional<Rect> stored;
        double storedAngle;
    };
    // Angle and crop are judged separately: a crop that is refused still lets its angle through,
    // as the sliver with 2° shows. Angles are held within -45° to 45°. The crop over the edge
    // would end at 0.5 + 0.8 = 1.3 and is cut at 1, leaving 0.5 on each axis.
    const Case cases[] = {
        {"a crop and an angle", Rect{0.1, 0.2, 0.3, 0.4}, 3.5, Rect{0.1, 0.2, 0.3, 0.4}, 3.5},
        {"past the limit", Rect{0.1, 0.2, 0.3, 0.4}, 60, Rect{0.1, 0.2, 0.3, 0.4}, 45},
        {"below the limit", std::nullopt, -90, std::nullopt, -45},
        {"a sliver is no crop", Rect{0.1, 0.2, 0.01, 0.4}, 2, std::nullopt, 2},
        {"the whole frame is no crop", Rect{0, 0, 1, 1}, 1, std::nullopt, 1},
        {"a crop over the edge is clipped", Rect{0.5, 0.5, 0.8, 0.8}, 0, Rect{0.5, 0.5, 0.5, 0.5}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The frame is not reset between cases, so the commit with no crop also shows that the one
        // stored by the case before is removed.
        model().commitCrop(test.crop, test.angle);
        EXPECT_EQ(storedCrop(), test.stored);
        EXPECT_EQ(recipe().straightenDegrees, test.storedAngle);
    }
}

TEST_F(CropActionsTest, ACommitThatChangesNothingRecordsSavesAndRendersNothing)
{
    // With the tool open a commit does not ask for a render anyway, and a count of 0 would prove
    // nothing.
    model().setActiveTool(std::nullopt);
    changeRecipe([](auto& recipe) { recipe.straightenDegrees = 2; });
    setCrop(Rect{0.1, 0.2, 0.3, 0.4});
    // Lets the set-up's work finish before the counters are attached, so that it is not counted.
    bench.scheduler.runUntilIdle();
    test::RenderRequestCounter renders(model());
    test::PropertyChangeRecorder changes(model());

    model().commitCrop(Rect{0.1, 0.2, 0.3, 0.4}, 2);
    changeRecipe([](auto& recipe) {
        recipe.straightenDegrees = 0;
        recipe.cropRect.reset();
    });
    // The comparison with the stored values comes after validation: the whole frame first turns
    // into no crop, and only then equals the empty crop in the recipe.
    model().commitCrop(Rect{0, 0, 1, 1}, 0);  // validated to no crop: as stored

    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(renders.count(), 0);
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 0);
}

TEST_F(CropActionsTest, AnAngleOrCropThatIsNotANumberChangesNothing)
{
    // An angle other than 0 makes a partial write visible. The infinite height below comes with
    // the valid angle 0, and the stored 7 must survive, so one bad number refuses the whole
    // commit.
    changeRecipe([](auto& recipe) { recipe.straightenDegrees = 7; });
    setCrop(Rect{0.1, 0.2, 0.3, 0.4});
    const double nan = std::nan("");
    model().commitCrop(Rect{0.1, 0.2, 0.3, 0.4}, nan);
    model().commitCrop(Rect{nan, 0.2, 0.3, 0.4}, 7);
    model().commitCrop(Rect{0.1, 0.2, INFINITY, 0.4}, 0);
    EXPECT_EQ(recipe().straightenDegrees, 7);
    EXPECT_EQ(storedCrop(), (Rect{0.1, 0.2, 0.3, 0.4}));
    EXPECT_TRUE(model().undoStack().empty());
}

TEST_F(CropActionsTest, AFrameWaitingForAFilmBaseRefusesTheCommitWithTheNotice)
{
    model().setFilmBaseApplyPendingIDs({a});
    // The guard refuses crop and angle together, so neither may be found in the recipe.
    model().commitCrop(Rect{0.1, 0.2, 0.3, 0.4}, 5);
    EXPECT_FALSE(recipe().cropRect);
    EXPECT_EQ(recipe().straightenDegrees, 0);
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");

    // Another frame waiting does not hold this one.
    model().setFilmBaseApplyPendingIDs({b});
    model().commitCrop(Rect{0.1, 0.2, 0.3, 0.4}, 5);
    EXPECT_EQ(recipe().straightenDegrees, 5);
}

// The pause is measured from the latest commit, not from the first of the group: the third comes
// 1.2 s after the first but 700 ms after the second, and still joins. The 900 ms before the fourth
// are too long, so it opens a new step.
TEST_F(CropActionsTest, CommitsCloserThanEightTenthsOfASecondAreOneUndoStep)
{
    model().commitCrop(Rect{0.1, 0.1, 0.5, 0.5}, 1);
    bench.scheduler.advance(500ms);
    model().commitCrop(Rect{0.1, 0.1, 0.6, 0.5}, 2);
    bench.scheduler.advance(700ms);
    model().commitCrop(Rect{0.1, 0.1, 0.7, 0.5}, 3);
    EXPECT_EQ(model().undoStack().size(), 1u) << "a drag that keeps moving is one step";

    bench.scheduler.advance(900ms);
    model().commitCrop(Rect{0.2, 0.1, 0.7, 0.5}, 3);
    EXPECT_EQ(model().undoStack().size(), 2u);

    // Takes back the fourth commit and lands on the last crop of the drag, 0.7 wide. The next undo
    // goes straight to the state before the drag; the widths 0.5 and 0.6 are never returned to.
    model().undoOrRedo(false);
    EXPECT_EQ(storedCrop(), (Rect{0.1, 0.1, 0.7, 0.5}));
    model().undoOrRedo(false);
    EXPECT_FALSE(recipe().cropRect);
    EXPECT_EQ(recipe().straightenDegrees, 0);
}

TEST_F(CropActionsTest, TheCommitClearsTheDensityAreaRebuildsTheThumbnailAndRendersOnlyWithTheToolClosed)
{
    for (const bool toolOpen : {true, false}) {
        SCOPED_TRACE(toolOpen ? "crop tool open" : "crop tool closed");
        model().setActiveTool(toolOpen ? std::optional(Tool::crop) : std::nullopt);
        bench.scheduler.runUntilIdle();
        // A planted 60 × 40 thumbnail gives the rebuild something to crop: half of the width makes
        // the 30 pixels expected below.
        model().modifyThumbnails([&](auto& thumbnails) { thumbnails[a] = greyImage(60, 40); });
        // With the old display thumbnail gone, an entry found later must be the rebuilt one.
        model().modifyDisplayThumbnails([&](auto& thumbnails) { thumbnails.erase(a); });
        model().modifyDensityEndpointAreaJobIDs([&](auto& ids) { ids.insert(a); });
        model().modifyJobs([&](M::FrameList& jobs) {
            jobs[*model().jobIndex(a)].previewState = brisane::ConversionPreviewState::converted();
        });
        model().modifyDisplaySourceTransforms([&](auto& transforms) { transforms[a] = M::DisplayTransform{}; });
        // Attached after the planting, so the counts cover just the commit that follows.
        test::RenderRequestCounter renders(model());
        test::PropertyChangeRecorder changes(model());

        model().commitCrop(Rect{0.25, 0, 0.5, 1}, toolOpen ? 0 : 0.5);

        EXPECT_FALSE(model().densityEndpointAreaJobIDs().contains(a));
        if (toolOpen) {  // else the render it asks for takes the state on at once
            EXPECT_TRUE(model().job(a)->previewState.is<brisane::ConversionPreviewState::Adjusted>());
        }
        EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 1);
        EXPECT_EQ(renders.count(), toolOpen ? 0 : 1);
        // An open tool keeps the transform of the picture on display, in line with no render being
        // asked for. With the tool closed the entry goes.
        EXPECT_EQ(model().displaySourceTransforms().contains(a), toolOpen);
        // The thumbnail is rebuilt by scheduled work and not within the commit, so the scheduler
        // has to run until it appears.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().displayThumbnails().contains(a); }));
        EXPECT_EQ(model().displayThumbnails().at(a).width(), 30) << "the queue shows the crop";
        // Returns the frame to no crop and no angle for the second pass; the second on the clock
        // takes that pass out of the 0.8 s in which commits are joined.
        model().commitCrop(std::nullopt, 0);
        bench.scheduler.advance(1s);
    }
}

TEST_F(CropActionsTest, AFailedFrameKeepsItsStateWhenCropped)
{
    const auto failed = brisane::ConversionPreviewState::failed("The file could not be decoded.");
    // A converted frame becomes adjusted on a commit. A failed one must keep its error text, while
    // the crop is still stored.
    model().modifyJobs([&](M::FrameList& jobs) { jobs[*model().jobIndex(a)].previewState = failed; });
    model().commitCrop(Rect{0.1, 0.1, 0.5, 0.5}, 0);
    EXPECT_EQ(model().job(a)->previewState, failed);
    EXPECT_TRUE(recipe().cropRect);
}

// For random angles, aspects and crop frames: the committed crop, shown again in the displayed
// frame, lies inside the straightened picture and keeps the chosen ratio in pixels.
TEST_F(CropActionsTest, FittedCropsLieInsideTheStraightenedPictureAndKeepTheirRatio)
{
    // The fixed seed repeats the same rounds on each run with a given standard library; how the
    // distributions draw from it is left to the implementation.
    std::mt19937 random(45);
    // Reaches past 45° on both sides, so some rounds store an angle that the geometry has to
    // limit.
    std::uniform_real_distribution<double> angles(-50, 50);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> quarter(0, 3);
    // Starts at 2 to pass over Free and Original, the first two aspects, which have no fixed ratio
    // to compare with.
    std::uniform_int_distribution<int> aspectIndex(2, int(allCropAspects.size()) - 1);
    std::uniform_int_distribution<int> sides(40, 400);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int width = sides(random);
        const int height = sides(random);
        setSourceSize(width, height);
        const double x = unit(random) * 0.6;
        const double y = unit(random) * 0.6;
        // At least 0.1 and at most the rest of the frame on each axis: with x at 0.6 the width
        // lies between 0.1 and 0.4, so the right edge does not go beyond 1.
        const Rect crop{x, y, 0.1 + unit(random) * (0.9 - x), 0.1 + unit(random) * (0.9 - y)};
        const double angle = angles(random);
        changeRecipe([&](auto& recipe) {
            recipe.rotationDegrees = 90 * quarter(random);
            recipe.mirrored = unit(random) < 0.5;
            recipe.straightenDegrees = angle;
            recipe.cropRect = brisane::CGRectCodable(crop);
        });
        const CropAspect aspect = allCropAspects[aspectIndex(random)];
        model().setCropAspect(aspect);

        const M::DisplayGeometry geometry = *model().cropToolGeometry();
        const Rect& frame = geometry.frame;
        // The straightened picture is a rectangle and therefore convex, so when all four corners
        // lie inside it the whole crop does.
        for (const brisane::Point corner : {brisane::Point{frame.minX(), frame.minY()},
                                            brisane::Point{frame.maxX(), frame.minY()},
                                            brisane::Point{frame.maxX(), frame.maxY()},
                                            brisane::Point{frame.minX(), frame.maxY()}}) {
            // Maps the corner from the box back into the picture, using the geometry's limited
            // angle and not the one stored. A coordinate outside 0 to 1 would mean that the crop
            // takes in an empty corner of the box.
            const brisane::Point inPicture =
                CropGeometry::rotatedFramePoint(corner, geometry.angle, geometry.rotatedWidth, geometry.rotatedHeight);
            EXPECT_GE(inPicture.x, -1e-9);
            EXPECT_LE(inPicture.x, 1 + 1e-9);
            EXPECT_GE(inPicture.y, -1e-9);
            EXPECT_LE(inPicture.y, 1 + 1e-9);
        }
        if (recipe().cropRect) {  // a fit over the whole frame stores no crop
            const double ratio = *fixedCropRatio(aspect);
            // Compared as a quotient, so the margin is relative and equally strict for 9 : 16 and
            // 16 : 9.
            EXPECT_NEAR(framePixelRatio() / ratio, 1, 1e-6);
        }
    }
}

TEST(CropAspect, RawValuesTitlesRatiosAndSwappedForms)
{
    struct Case {
        CropAspect aspect;
        const char* raw;
        const char* title;
        // Width over height, so 4 : 5 is 0.8. Original has none, since its ratio depends on the
        // image.
        std::optional<double> ratio;
        // Empty for Free and Square, which have no other side. Original names itself, because its
        // two forms share one case.
        std::optional<CropAspect> swapped;
    };
    const Case cases[] = {
        {CropAspect::free, "free", "Free", std::nullopt, std::nullopt},
        {CropAspect::original, "original", "Original", std::nullopt, CropAspect::original},
        {CropAspect::square, "square", "1 : 1", 1.0, std::nullopt},
        {CropAspect::fourByFive, "fourByFive", "4 : 5", 0.8, CropAspect::fiveByFour},
        {CropAspect::fiveBySeven, "fiveBySeven", "5 : 7", 5.0 / 7.0, CropAspect::sevenByFive},
        {CropAspect::twoByThree, "twoByThree", "2 : 3", 2.0 / 3.0, CropAspect::threeByTwo},
        {CropAspect::sixteenByNine, "sixteenByNine", "16 : 9", 16.0 / 9.0, CropAspect::nineBySixteen},
        {CropAspect::fiveByFour, "fiveByFour", "5 : 4", 1.25, CropAspect::fourByFive},
        {CropAspect::sevenByFive, "sevenByFive", "7 : 5", 1.4, CropAspect::fiveBySeven},
        {CropAspect::threeByTwo, "threeByTwo", "3 : 2", 1.5, CropAspect::twoByThree},
        {CropAspect::nineBySixteen, "nineBySixteen", "9 : 16", 0.5625, CropAspect::sixteenByNine},
    };
    // Guards the loop, which indexes the table by the position in allCropAspects.
    ASSERT_EQ(std::size(cases), allCropAspects.size());
    for (std::size_t at = 0; at < allCropAspects.size(); ++at) {
        const Case& test = cases[at];
        SCOPED_TRACE(test.raw);
        EXPECT_EQ(allCropAspects[at], test.aspect) << "declaration order";
        EXPECT_EQ(toString(test.aspect), test.raw);
        EXPECT_EQ(brisane::fromString<CropAspect>(test.raw), test.aspect);
        EXPECT_EQ(cropAspectTitle(test.aspect), test.title);
        EXPECT_EQ(fixedCropRatio(test.aspect), test.ratio);  // exact quotients
        EXPECT_EQ(swappedOrientation(test.aspect), test.swapped);
        if (test.swapped) {
            EXPECT_EQ(swappedOrientation(*test.swapped), test.aspect) << "swapping twice returns the case";
        }
    }
    // Titles, another case and a trailing space are refused; only the exact raw value parses.
    for (const char* notRaw : {"Free", "1 : 1", "Square", "nineBySixteen ", ""})
        EXPECT_FALSE(brisane::fromString<CropAspect>(notRaw)) << notRaw;
}

}  // namespace
}  // namespace quessel
