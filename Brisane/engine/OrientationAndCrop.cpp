/*
 * Frames the finished positive by mirroring, quarter turn, straightening and cropping, each step
 * working on the extent the one before left. The recipe's framing is first copied into a small
 * value, so the steps need nothing else of the recipe. Straightening enlarges the canvas to a
 * bounding box with empty corners, which is why a straightened image gets a crop even when the
 * recipe has none.
 */
#include "Brisane/engine/OrientationAndCrop.h"

#include <cmath>
#include <numbers>

#include "Brisane/engine/filters/AffineTransformStage.h"
#include "Brisane/engine/filters/Orientation.h"
#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

FrameGeometry FrameGeometry::of(const NegativeConversionRecipe& recipe)
{
    FrameGeometry geometry;
    // Reduced in 64 bits first: any stored integer becomes a valid int.
    geometry.rotationDegrees = int(recipe.rotationDegrees % 360);
    geometry.mirrored = recipe.mirrored;
    geometry.straightenDegrees = recipe.straightenDegrees;
    if (recipe.cropRect)
        geometry.cropRect = recipe.cropRect->rect();
    return geometry;
}

RenderImage straightenedImage(const RenderImage& image, double degrees)
{
    const double st = CropGeometry::clampedStraightenDegrees(degrees);
    if (st == 0 || image.isNull())
        return image;
    const PixelRect oriented = image.extent();
    const double W = oriented.width, H = oriented.height;
    const double theta = st * std::numbers::pi / 180;
    // The box a turned frame needs: 400 × 300 at 30° gives A = 346.4 + 150 = 496.4 and B = 200 +
    // 259.8 = 459.8, cropped to 496 × 460.
    const double A = std::fabs(std::cos(theta)) * W + std::fabs(std::sin(theta)) * H;
    const double B = std::fabs(std::sin(theta)) * W + std::fabs(std::cos(theta)) * H;
    const Rect e = oriented.rect();
    AffineTransform t = AffineTransform::translation(-e.midX(), -e.midY())
                            .concatenating(AffineTransform::rotation(theta))
                            .concatenating(AffineTransform::translation(A / 2, B / 2));
    return transformed(image, t).cropped(PixelRect{0, 0, int(std::lround(A)), int(std::lround(B))});
}

RenderImage applyOrientationAndCrop(const RenderImage& input, const FrameGeometry& geometry)
{
    RenderImage image = input;
    if (image.isNull())
        return image;
    if (geometry.mirrored)
        image = orientedImage(image, 2);
    const int rot = CropGeometry::reducedDegrees(geometry.rotationDegrees);
    if (rot == 90)
        image = orientedImage(image, 8);
    else if (rot == 180)
        image = orientedImage(image, 3);
    else if (rot != 0)
        image = orientedImage(image, 6);
    // Measured after the quarter turn, which swaps the sides at 90 and 270, but before
    // straightening, because constrainedCrop is given the size of the unstraightened frame.
    const PixelRect oriented = image.extent();
    const double W = oriented.width, H = oriented.height;

    const double st = CropGeometry::clampedStraightenDegrees(geometry.straightenDegrees);
    image = straightenedImage(image, st);

    std::optional<Rect> valid = geometry.cropRect ? CropGeometry::validated(*geometry.cropRect) : std::nullopt;
    Rect crop;
    if (!valid) {
        if (st == 0)
            return image;
        crop = CropGeometry::constrainedCrop(Rect{0, 0, 1, 1}, st, W, H);
    } else {
        crop = CropGeometry::displayRect(*valid, rot, geometry.mirrored);
        if (st != 0)
            crop = CropGeometry::constrainedCrop(crop, st, W, H);
    }

    const Rect e = image.extent().rect();
    // The crop counts y from the top, the extent from the bottom: in an extent 800 high starting
    // at 0, y = 0.2 with height 0.25 runs from 440 to 640, 160 below the top.
    Rect wanted{e.minX() + crop.x * e.width, e.minY() + (1 - crop.y - crop.height) * e.height, crop.width * e.width,
                crop.height * e.height};
    Rect kept = wanted.integral().intersection(e);
    // The comparisons are negated so that a NaN size also leaves the image uncropped.
    if (kept.isNull() || !(kept.width >= 1) || !(kept.height >= 1))
        return image;
    return image.cropped(PixelRect::covering(kept));
}

}  // namespace brisane
