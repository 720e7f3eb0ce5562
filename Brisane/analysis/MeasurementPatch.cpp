/*
 * Turns a click in normalised coordinates into a small disk of pixels and reads that disk's
 * colours back from a rendered image. The geometry is settled first, relative to the extent's
 * origin; the reader then moves the box to the image's own coordinates, renders only that box and
 * separates the disk's clipped pixels from its valid ones.
 */
#include "Brisane/analysis/MeasurementPatch.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/pipeline/RenderContext.h"
#include "Brisane/model/WhiteBalanceSemantics.h"

namespace brisane {

std::int64_t measurementPatchRadius(int width, int height)
{
    using namespace WhiteBalanceSemantics;
    // A long edge of 6000 gives 18; 1000 gives 3, raised to 5; 12000 gives 36, lowered to 32.
    const std::int64_t r = std::llround(double(std::max(width, height)) * patchRadiusLongEdgeFraction);
    return std::min(std::max(r, minimumPatchRadiusPixels), maximumPatchRadiusPixels);
}

std::int64_t diskOffsetCount(std::int64_t radius)
{
    std::int64_t count = 0;
    for (std::int64_t dy = -radius; dy <= radius; ++dy)
        for (std::int64_t dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius)
                ++count;
    return count;
}

std::optional<MeasurementPatch> measurementPatch(const PixelRect& extent, double x, double y)
{
    // NaN needs its own test, since every range comparison with it is false.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || x > 1 || y < 0 || y > 1)
        return std::nullopt;
    if (extent.isEmpty() || extent.isInfinite())
        return std::nullopt;
    const int width = extent.width;
    const int height = extent.height;
    MeasurementPatch patch;
    patch.radius = measurementPatchRadius(width, height);
    patch.centreX = int(std::lround(x * double(std::max(width - 1, 0))));
    // y grows downwards but rows count upwards: with height 100, y = 0.25 rounds 24.75 to 25 and
    // gives row 74.
    patch.centreY = (height - 1) - int(std::lround(y * double(std::max(height - 1, 0))));
    patch.expectedPixelCount = diskOffsetCount(patch.radius);
    const int r = int(patch.radius);
    // With width 100, centre 2 and radius 5, the columns are 0 to 7, a box 8 wide.
    const int x0 = std::max(patch.centreX - r, 0);
    const int x1 = std::min(patch.centreX + r, width - 1);
    const int y0 = std::max(patch.centreY - r, 0);
    const int y1 = std::min(patch.centreY + r, height - 1);
    if (x1 < x0 || y1 < y0)
        return std::nullopt;
    patch.box = PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return patch;
}

PatchPixels readPatchPixels(const RenderContext& context, const RenderImage& image, const MeasurementPatch& patch,
                            double clippedLevel)
{
    const PixelRect& extent = image.extent();
    const PixelRect box = patch.box.offsetBy(extent.x, extent.y);
    const PixelBuffer pixels = context.render(colorMatchedFromWorkingSpace(image, NamedColorSpace::linearSRGB), box);

    PatchPixels result;
    // The full disk's count is an upper bound for the valid pixels, so the vectors do not
    // reallocate while filling.
    result.red.reserve(std::size_t(patch.expectedPixelCount));
    result.green.reserve(std::size_t(patch.expectedPixelCount));
    result.blue.reserve(std::size_t(patch.expectedPixelCount));
    const std::int64_t r2 = patch.radius * patch.radius;
    for (int i = 0; i < box.height; ++i) {
        const float* row = pixels.row(box.maxY() - 1 - i);  // the box's rows from the top
        const std::int64_t dy = std::int64_t(patch.box.y) + i - patch.centreY;
        for (int c = 0; c < box.width; ++c) {
            const std::int64_t dx = std::int64_t(patch.box.x) + c - patch.centreX;
            if (dx * dx + dy * dy > r2)
                continue;
            ++result.inBoundsPixelCount;
            const double red = row[4 * c], green = row[4 * c + 1], blue = row[4 * c + 2];
            // Must come before the clipping test: NaN compares false there and would be kept as
            // valid, while +infinity would count as clipped.
            if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue))
                continue;
            if (red >= clippedLevel || green >= clippedLevel || blue >= clippedLevel) {
                ++result.clippedPixelCount;
                continue;
            }
            result.red.push_back(red);
            result.green.push_back(green);
            result.blue.push_back(blue);
        }
    }
    return result;
}

}  // namespace brisane
