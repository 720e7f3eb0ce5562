#include <gtest/gtest.h>

#include "EngineTestImages.h"
#include "Brisane/engine/OrientationAndCrop.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {
namespace {

// A large image costs nothing until rendered: a constant colour cropped to the frame.
RenderImage frame(int width, int height)
{
    return constantColor({0.5f, 0.5f, 0.5f, 1}, PixelRect{0, 0, width, height});
}

TEST(OrientationAndCrop, quarterTurnsAndStraighteningGiveThePartSizes)
{
    struct Row {
        const char* name;
        FrameGeometry geometry;
        PixelRect extent;
    };
    const Row rows[] = {
        {"nothing to do", {}, {0, 0, 3000, 2000}},
        {"90 turns", {90}, {0, 0, 2000, 3000}},
        {"−90 behaves as 270", {-90}, {0, 0, 2000, 3000}},
        {"450 behaves as 90", {450}, {0, 0, 2000, 3000}},
        {"180 keeps the size", {180, true}, {0, 0, 3000, 2000}},
        {"a crop the validator rejects is no crop", {0, false, 0, Rect{0, 0, 1, 1}}, {0, 0, 3000, 2000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(applyOrientationAndCrop(frame(3000, 2000), row.geometry).extent(), row.extent);
    }
}

TEST(OrientationAndCrop, straighteningCropsToTheLargestRectangleInside)
{
    // 10° on 3000 × 2000: the bounding box is 3302 × 2491 before the crop; without a crop the
    // result is the constrained crop of the whole frame, inside that box.
    EXPECT_EQ(straightenedImage(frame(3000, 2000), 10).extent(), (PixelRect{0, 0, 3302, 2491}));
    EXPECT_EQ(straightenedImage(frame(3000, 2000), -10).extent(), (PixelRect{0, 0, 3302, 2491}));
    RenderImage straight = applyOrientationAndCrop(frame(3000, 2000), {0, false, 10});
    PixelRect e = straight.extent();
    EXPECT_LT(e.width, 3000);
    EXPECT_LT(e.height, 2000);
    EXPECT_GE(e.x, 0);
    EXPECT_LE(e.maxX(), 3302);
    EXPECT_LE(e.maxY(), 2491);
    EXPECT_NEAR(double(e.width) / e.height, 3302.0 / 2491, 0.01);  // the aspect of the straightened box
    // 60 acts as 45.
    EXPECT_EQ(applyOrientationAndCrop(frame(300, 200), {0, false, 60}).extent(),
              applyOrientationAndCrop(frame(300, 200), {0, false, 45}).extent());
    // The straightened crop lies inside the turned picture: fully opaque but for the outermost
    // ring, which the whole-pixel crop may widen into the anti-aliased edge.
    RenderImage small = applyOrientationAndCrop(frame(60, 40), {0, false, 10});
    PixelBuffer pixels = render(small, small.extent());
    for (int y = small.extent().y + 1; y < small.extent().maxY() - 1; ++y)
        for (int x = small.extent().x + 1; x < small.extent().maxX() - 1; ++x)
            ASSERT_NEAR(pixels.pixel(x, y)[3], 1.0f, 1e-5f) << x << "," << y;
}

TEST(OrientationAndCrop, theCropRectangleIsReadFromTheTop)
{
    // (0.1, 0.2, 0.5, 0.5) on 1000 × 800: x 100, y = (1 − 0.2 − 0.5) · 800 = 240, 500 × 400.
    RenderImage cropped = applyOrientationAndCrop(frame(1000, 800), {0, false, 0, Rect{0.1, 0.2, 0.5, 0.5}});
    EXPECT_EQ(cropped.extent(), (PixelRect{100, 240, 500, 400}));
}

TEST(OrientationAndCrop, readsTheRecipesFraming)
{
    NegativeConversionRecipe recipe;
    recipe.rotationDegrees = 450 + 3600000000LL;  // reduced before it becomes an int: 90
    recipe.mirrored = true;
    recipe.straightenDegrees = 3;
    recipe.cropRect = CGRectCodable(0.1, 0.2, 0.5, 0.5);
    FrameGeometry geometry = FrameGeometry::of(recipe);
    EXPECT_EQ(geometry, (FrameGeometry{90, true, 3, Rect{0.1, 0.2, 0.5, 0.5}}));
    EXPECT_EQ(applyOrientationAndCrop(frame(1000, 800), NegativeConversionRecipe()).extent(), (PixelRect{0, 0, 1000, 800}));
}

TEST(OrientationAndCrop, cropsFollowTurnsAndMirroringOfTheSource)
{
    // A 4 × 2 source, top row 1 2 3 4, bottom row 5 6 7 8; crop the top-left quarter of the
    // source (pixels 1 and 2). Whatever the turn, the crop keeps exactly those pixels.
    std::vector<Rgba> bottomUp;
    for (float v : {5, 6, 7, 8, 1, 2, 3, 4})
        bottomUp.push_back({v, v, v, 1});
    RenderImage source = test::imageOf(4, 2, bottomUp);
    struct Row {
        FrameGeometry geometry;
        int width, height;
        std::vector<float> topDown;
    };
    const Rect quarter{0, 0, 0.5, 0.5};
    const Row rows[] = {
        {{0, false, 0, quarter}, 2, 1, {1, 2}},
        {{90, false, 0, quarter}, 1, 2, {2, 1}},   // counter-clockwise: the top row runs upwards
        {{180, false, 0, quarter}, 2, 1, {2, 1}},
        {{270, false, 0, quarter}, 1, 2, {1, 2}},
        {{-90, false, 0, quarter}, 1, 2, {1, 2}},  // −90 is 270 (orientation 6)
        {{450, false, 0, quarter}, 1, 2, {2, 1}},  // 450 is 90 (orientation 8)
        {{0, true, 0, quarter}, 2, 1, {2, 1}},     // mirrored
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.geometry.rotationDegrees);
        RenderImage out = applyOrientationAndCrop(source, row.geometry);
        ASSERT_EQ(out.extent().width, row.width);
        ASSERT_EQ(out.extent().height, row.height);
        PixelBuffer b = render(out, out.extent());
        std::vector<float> values;
        for (int y = b.region().maxY() - 1; y >= b.region().y; --y)
            for (int x = b.region().x; x < b.region().maxX(); ++x)
                values.push_back(b.pixel(x, y)[0]);
        EXPECT_EQ(values, row.topDown);
    }
}

}  // namespace
}  // namespace brisane
