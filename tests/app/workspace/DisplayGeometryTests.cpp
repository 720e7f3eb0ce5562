// The display geometry of the active frame: the quarter turn, straightening and crop the canvas
// shows, and the mapping of source points into the crop frame.

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/DisplayGeometry.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::Point;
using brisane::Rect;
using Geometry = WorkspaceModel::DisplayGeometry;

// cv::Mat takes rows before columns, so the height comes first. The tests use only the size; the
// grey value has no influence on the geometry.
brisane::Image greyImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC1, cv::Scalar(128)), brisane::ColorSpace::sRGB());
}

// One active frame without a decoded preview. The geometry needs the preview's size, so each test
// calls showPreview() before it expects a result. Recipe edits stay in the model until they are
// overwritten, also between the cases of a loop.
class DisplayGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/frame.tif");
        model().setActiveJobID(frame);
    }

    WorkspaceModel& model() { return bench.model(); }

    // Replaces the frame's source preview, whose pixel size is the starting point of the whole
    // geometry.
    void showPreview(int width, int height)
    {
        model().modifySourcePreviews([&](WorkspaceModel::ImagesByFrame& previews) {
            previews[frame] = greyImage(width, height);
        });
    }

    // Edits the first frame in the queue, which is the active one because the fixture adds no
    // other.
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { edit(jobs.front().recipe); });
    }

    test::ModelTestBench bench;
    brisane::Uuid frame;
};

// Compares with a small tolerance, since turning a crop subtracts coordinates from 1 and need not
// give the exact decimal value.
void expectRect(const Rect& actual, const Rect& expected, const char* name)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12) << name;
    EXPECT_NEAR(actual.y, expected.y, 1e-12) << name;
    EXPECT_NEAR(actual.width, expected.width, 1e-12) << name;
    EXPECT_NEAR(actual.height, expected.height, 1e-12) << name;
}

// Takes away one requirement at a time: first the preview is missing, then the active id, and last
// the id is set but matches no frame.
TEST_F(DisplayGeometryTest, NothingWithoutAnActiveFrameOrItsPreview)
{
    EXPECT_FALSE(model().activeDisplayGeometry()) << "the preview is not decoded yet";
    EXPECT_FALSE(model().activeSourcePreviewSize());
    showPreview(40, 30);
    model().setActiveJobID(std::nullopt);
    EXPECT_FALSE(model().activeDisplayGeometry()) << "no active frame";
    EXPECT_FALSE(model().activeSourcePreviewSize());
    model().setActiveJobID(brisane::Uuid::random());
    EXPECT_FALSE(model().activeDisplayGeometry()) << "an active id no frame has";
}

// The stored angle is brought into the range from 0 to 270 before use: -90 + 360 = 270 and 450 -
// 360 = 90. Only 90 and 270 exchange the sides. Without straightening the box equals the turned
// picture, and activeSourcePreviewSize() reports the turned size too.
TEST_F(DisplayGeometryTest, QuarterTurnsExchangeWidthAndHeight)
{
    struct Case {
        std::int64_t degrees;
        int rotation;
        double rotatedWidth, rotatedHeight;
    };
    const Case cases[] = {
        {0, 0, 4000, 3000},   {90, 90, 3000, 4000},   {180, 180, 4000, 3000},
        {270, 270, 3000, 4000}, {-90, 270, 3000, 4000}, {450, 90, 3000, 4000},
    };
    showPreview(4000, 3000);
    for (const Case& c : cases) {
        editRecipe([&](auto& recipe) { recipe.rotationDegrees = c.degrees; });
        const std::optional<Geometry> geometry = model().activeDisplayGeometry();
        ASSERT_TRUE(geometry) << c.degrees;
        EXPECT_EQ(geometry->rotation, c.rotation) << c.degrees;
        EXPECT_EQ(geometry->rotatedWidth, c.rotatedWidth) << c.degrees;
        EXPECT_EQ(geometry->rotatedHeight, c.rotatedHeight) << c.degrees;
        EXPECT_EQ(geometry->boxWidth, c.rotatedWidth) << c.degrees;
        EXPECT_EQ(geometry->boxHeight, c.rotatedHeight) << c.degrees;
        EXPECT_EQ(geometry->frame, (Rect{0, 0, 1, 1})) << c.degrees;
        const std::optional<brisane::Size> size = model().activeSourcePreviewSize();
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.rotatedWidth) << c.degrees;
        EXPECT_EQ(size->height, c.rotatedHeight) << c.degrees;
    }
}

// The limit applies to the geometry only as it is read. The cases cover values beyond both ends,
// exactly on them and inside, where the angle passes unchanged.
TEST_F(DisplayGeometryTest, TheStraightenAngleIsLimitedTo45EitherWay)
{
    struct Case {
        double straighten;
        double angle;
    };
    const Case cases[] = {{60, 45}, {45, 45}, {-50, -45}, {-45, -45}, {12.5, 12.5}, {0, 0}};
    showPreview(3000, 4000);
    for (const Case& c : cases) {
        editRecipe([&](auto& recipe) { recipe.straightenDegrees = c.straighten; });
        EXPECT_EQ(model().activeDisplayGeometry()->angle, c.angle) << c.straighten;
    }
}

// Straightening enlarges the box around the picture and shrinks the visible frame within it.
TEST_F(DisplayGeometryTest, AStraightenedFrameHasTheBoundingBoxOfTheTurnedPicture)
{
    showPreview(3000, 4000);
    editRecipe([](auto& recipe) { recipe.straightenDegrees = 45; });
    // The optional is dereferenced directly, as both the preview and the active frame are in
    // place.
    const Geometry geometry = *model().activeDisplayGeometry();
    // A 3000 × 4000 picture turned by 45°: (3000 + 4000) · √½ on each side.
    EXPECT_NEAR(geometry.boxWidth, 4949.747468, 1e-6);
    EXPECT_NEAR(geometry.boxHeight, 4949.747468, 1e-6);
    // The crop frame shrinks to stay inside the turned picture, about its centre.
    EXPECT_GT(geometry.frame.x, 0);
    EXPECT_LT(geometry.frame.width, 1);
    EXPECT_NEAR(geometry.frame.midX(), 0.5, 1e-9);
    EXPECT_NEAR(geometry.frame.midY(), 0.5, 1e-9);
    // The centre stays the centre through straightening and cropping, which makes it a point with
    // a known result even without working out the size of the shrunken frame.
    const std::optional<Point> centre = geometry.normalizedCropPoint({0.5, 0.5});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 0.5, 1e-9);
    EXPECT_NEAR(centre->y, 0.5, 1e-9);
}

TEST_F(DisplayGeometryTest, TheCropIsTurnedIntoTheDisplayOrientation)
{
    showPreview(400, 300);
    editRecipe([](auto& recipe) {
        // The turned corners span 0.2 to 0.6 across and 0.6 to 0.9 down. The expected frame is
        // therefore 0.4 wide and 0.3 high, the source crop's sides exchanged.
        recipe.rotationDegrees = 90;
        recipe.cropRect = brisane::CGRectCodable(0.1, 0.2, 0.3, 0.4);
    });
    // A quarter turn takes a source point (x, y) to (y, 1 − x): the corners (0.1, 0.2) and
    // (0.4, 0.6) land on (0.2, 0.9) and (0.6, 0.6).
    expectRect(model().activeDisplayGeometry()->frame, Rect{0.2, 0.6, 0.4, 0.3}, "quarter turn");
}

// A crop that cannot be used falls back to the full frame instead of giving an empty or tiny view.
// The two minimum cases keep the other side at 0.5, so that each side is tested by itself.
TEST_F(DisplayGeometryTest, RejectedCropsShowTheWholeFrame)
{
    struct Case {
        const char* name;
        brisane::CGRectCodable crop;
    };
    const Case cases[] = {
        {"empty", {0.3, 0.3, 0, 0}},
        {"narrower than its minimum", {0.2, 0.2, 0.01, 0.5}},
        {"lower than its minimum", {0.2, 0.2, 0.5, 0.015}},
        {"the whole frame", {0, 0, 1, 1}},
        {"outside the frame", {1.5, 1.5, 0.3, 0.3}},
    };
    showPreview(400, 300);
    for (const Case& c : cases) {
        editRecipe([&](auto& recipe) { recipe.cropRect = c.crop; });
        EXPECT_EQ(model().activeDisplayGeometry()->frame, (Rect{0, 0, 1, 1})) << c.name;
    }
}

// Either mode alone has to suspend both the crop and the straightening, without changing the
// recipe.
TEST_F(DisplayGeometryTest, TheAnalysisBoundaryAndTheInsetDragShowTheWholeUnstraightenedFrame)
{
    showPreview(400, 300);
    editRecipe([](auto& recipe) {
        recipe.cropRect = brisane::CGRectCodable(0.1, 0.1, 0.5, 0.5);
        recipe.straightenDegrees = 10;
    });
    // Makes sure the angle is in effect at first. Otherwise an angle of 0 below would prove
    // nothing.
    ASSERT_NE(model().activeDisplayGeometry()->angle, 0);

    for (int suspender = 0; suspender < 2; ++suspender) {
        if (suspender == 0)
            model().setShowsAnalysisBoundary(true);
        else
            model().setDensityInsetDragActive(true);
        const Geometry geometry = *model().activeDisplayGeometry();
        EXPECT_EQ(geometry.angle, 0) << suspender;
        EXPECT_EQ(geometry.frame, (Rect{0, 0, 1, 1})) << suspender;
        EXPECT_EQ(geometry.boxWidth, 400) << suspender;
        EXPECT_EQ(geometry.boxHeight, 300) << suspender;
        // Both flags are reset in each pass, so the second pass tests the inset drag alone and the
        // check after the loop sees neither.
        model().setShowsAnalysisBoundary(false);
        model().setDensityInsetDragActive(false);
    }
    EXPECT_EQ(model().activeDisplayGeometry()->angle, 10) << "the recipe's straighten returns";
}

// Tests the mapping on hand-built geometries without a model. The default one has no turn, no
// mirroring and the whole frame, so each variant changes a single property.
TEST(DisplayGeometryMapping, NormalizedCropPoints)
{
    struct Case {
        const char* name;
        Geometry geometry;
        Point source;
        std::optional<Point> expected;
    };
    Geometry plain;
    Geometry turned;
    // The quarter turn takes (x, y) to (y, 1 − x), so (0.2, 0.3) becomes (0.3, 0.8).
    turned.rotation = 90;
    Geometry cropped;
    // A point is moved by the frame's origin and divided by its size. For (0, 1) that gives (0 −
    // 0.25) / 0.5 = -0.5 and (1 − 0.25) / 0.5 = 1.5, so points outside the crop keep their true
    // position.
    cropped.frame = {0.25, 0.25, 0.5, 0.5};
    Geometry mirrored;
    // Mirroring reverses x only: 1 − 0.2 = 0.8, while y stays 0.3.
    mirrored.mirrored = true;
    Geometry flat;
    // With a width of 0 the division has no result, so the mapping returns nothing, even though
    // the height is usable.
    flat.frame = {0.2, 0.2, 0, 0.5};
    const Case cases[] = {
        {"no crop: the point itself", plain, {0.2, 0.3}, Point{0.2, 0.3}},
        {"no crop, turned: the display point", turned, {0.2, 0.3}, Point{0.3, 0.8}},
        {"mirrored", mirrored, {0.2, 0.3}, Point{0.8, 0.3}},
        {"the crop's corner", cropped, {0.25, 0.25}, Point{0, 0}},
        {"the crop's centre", cropped, {0.5, 0.5}, Point{0.5, 0.5}},
        {"outside the crop, not clamped", cropped, {0, 1}, Point{-0.5, 1.5}},
        {"a frame without width", flat, {0.3, 0.3}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Point> mapped = c.geometry.normalizedCropPoint(c.source);
        // Checks that both sides agree on having a value first, because the expected point is
        // dereferenced below.
        ASSERT_EQ(mapped.has_value(), c.expected.has_value()) << c.name;
        if (mapped) {
            EXPECT_NEAR(mapped->x, c.expected->x, 1e-12) << c.name;
            EXPECT_NEAR(mapped->y, c.expected->y, 1e-12) << c.name;
        }
    }
}

}  // namespace
}  // namespace quessel
