/*
 * Measures the colours under a clicked point or a dragged box of a rendered image, to seed a range
 * mask. Both paths read pixels, drop clipped and non-finite ones, throw RangeMaskSampleError when
 * too little is left, and convert the rest to Lab. The point path reduces its patch to one median
 * colour, while the box path visits a sparse grid, takes percentiles and picks several
 * representative colours. Each then turns the distance between its pixels and the chosen colours
 * into a suggested tolerance. No state is kept between calls, but the order of the checks decides
 * which error the user sees.
 */
#include "Brisane/analysis/RangeMaskSampling.h"

#include <algorithm>
#include <cmath>

#include "Brisane/analysis/MeasurementPatch.h"
#include "Brisane/analysis/RangeMaskSampleError.h"
#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/pipeline/RenderContext.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/WhiteBalanceSemantics.h"

namespace brisane {

namespace {

using Case = RangeMaskSampleError::Case;
namespace range = MaskRangeSemantics;

// A range patch is a white-balance patch with a lower darkness limit.
static_assert(range::measurementRadiusLongEdgeFraction == WhiteBalanceSemantics::patchRadiusLongEdgeFraction);
// Changing one set of radius constants without the other stops the build here.
static_assert(range::measurementMinimumRadiusPixels == double(WhiteBalanceSemantics::minimumPatchRadiusPixels));
static_assert(range::measurementMaximumRadiusPixels == double(WhiteBalanceSemantics::maximumPatchRadiusPixels));

// A patch tolerance covers about nine tenths of the pixels, so a few stray ones, such as dust, do
// not widen it.
constexpr double patchTolerancePercentile = 0.9;
// Adds a 15 percent margin to the measured spread.
constexpr double toleranceScale = 1.15;
constexpr double minimumTolerance = 4;
constexpr double maximumPatchTolerance = 36;
constexpr double minimumRegionSideFraction = 0.004;  // of the long edge
constexpr int maximumRegionVisitsAcross = 96;
// A box can pass the side test and still fail this one: 20 × 2 pixels give only 40 visits.
constexpr std::size_t minimumRegionKeptPixels = 48;
constexpr double maximumRegionTolerance = 299;

// Rec. 709 weights, meant for linear values; they sum to 1, so equal channels return their own
// value.
double luminanceOf(double r, double g, double b) { return r * 0.2126 + g * 0.7152 + b * 0.0722; }

bool finite(const std::array<double, 3>& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A NaN would fail both comparisons and come back unchanged, and infinity would become the
// maximum, so both callers check that their spread is finite first.
double heldTolerance(double tolerance, double maximum)
{
    if (tolerance <= minimumTolerance)
        tolerance = minimumTolerance;
    if (tolerance > maximum)
        tolerance = maximum;
    return tolerance;
}

// Nearest-rank index on count − 1: 100 values at 0.9 give 99 × 0.9 = 89.1, so index 89. The count
// must be at least 1, because count − 1 wraps around at zero; callers reject empty lists
// beforehand.
std::size_t percentileIndex(std::size_t count, double p)
{
    const long long index = std::llround(double(count - 1) * p);
    return std::size_t(std::clamp<long long>(index, 0, (long long)(count) - 1));
}

// The values at the lower and upper percentiles of an ascending list, the upper index never
// below the lower.
std::array<double, 2> percentiles(const std::vector<double>& sorted, double low, double high)
{
    const std::size_t lower = percentileIndex(sorted.size(), low);
    const std::size_t upper = std::clamp(percentileIndex(sorted.size(), high), lower, sorted.size() - 1);
    return {sorted[lower], sorted[upper]};
}

// Left without the square root because the colour selection only compares distances; the region
// measurement takes one root at the end.
double squaredDistance(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
}

// Expects the coordinates in the order lightness, a, b.
MaskColorSample sampleOf(const std::array<double, 3>& lab, const Uuid& id)
{
    MaskColorSample sample;
    sample.id = id;
    sample.lightness = lab[0];
    sample.a = lab[1];
    sample.b = lab[2];
    return sample;
}

// The region's box in the image's pixels (rows from the bottom, relative to the extent origin)
// and the clamped rectangle it comes from.
struct RegionBox {
    Rect clamped;
    PixelRect box;
};

// Clamps the box to the frame, then flips it from top-based fractions to bottom-based rows. In a
// 1001 × 501 image, x 0.1…0.2 and y 0.1…0.3 become columns 100…200 and, from the top, rows 50…150,
// which are rows 350…450 from the bottom: a box of 101 × 101 pixels.
RegionBox regionBox(const PixelRect& extent, const Rect& sourceRect)
{
    const double left = std::clamp(sourceRect.minX(), 0.0, 1.0);
    const double right = std::clamp(sourceRect.maxX(), 0.0, 1.0);
    const double top = std::clamp(sourceRect.minY(), 0.0, 1.0);
    // A box wholly above the frame is turned away here, so the bottom edge needs only its upper
    // clamp.
    if (sourceRect.maxY() <= 0)
        throw RangeMaskSampleError(Case::insufficientSupport);
    const double bottom = std::min(sourceRect.maxY(), 1.0);
    // Catches boxes without area and boxes wholly beyond another side, whose two edges clamp to
    // the same value.
    if (!(left < right && top < bottom))
        throw RangeMaskSampleError(Case::insufficientSupport);

    // Fractions map to pixel indices, 0 to the first and 1 to the last, which is why the scale is
    // size − 1 and the box sizes below add 1 for the inclusive end.
    const int width = extent.width, height = extent.height;
    const double columns = double(std::max(width - 1, 0)), rows = double(std::max(height - 1, 0));
    const long long px0 = std::llround(left * columns), px1 = std::llround(right * columns);
    const long long py0 = std::llround(top * rows), py1 = std::llround(bottom * rows);
    const long long yb = std::max<long long>((height - 1) - py1, 0);
    const long long yt = std::min<long long>(height - 1, (height - 1) - py0);
    const long long boxWidth = px1 - px0 + 1, boxHeight = yt - yb + 1;
    // Only the longer side of the box is held to the limit, so thin strips are allowed: with a
    // long edge of 5000 pixels, 19 × 19 is refused but 30 × 2 passes.
    if (boxWidth < 1 || boxHeight < 1
        || double(std::max(width, height)) * minimumRegionSideFraction > double(std::max(boxWidth, boxHeight)))
        throw RangeMaskSampleError(Case::insufficientSupport);
    return RegionBox{Rect{left, top, right - left, bottom - top},
                     PixelRect{int(px0), int(yb), int(boxWidth), int(boxHeight)}};
}

// The visited pixels of a box, row by row from its top: at most 96 × 96 of them, red, green
// and blue each, read band by band so that no copy of the whole box is ever held.
struct VisitedGrid {
    int columns = 0;
    int rows = 0;
    std::vector<float> rgb;  // rows × columns × 3
};

VisitedGrid visitedPixels(const RenderContext& context, const RenderImage& image, const PixelRect& relativeBox)
{
    // The box is relative to the extent origin, while rendering needs image coordinates.
    const PixelRect box = relativeBox.offsetBy(image.extent().x, image.extent().y);
    // Both divisions round up, which keeps the grid within its limit. A width of 200 gives stride
    // 3 and 67 columns, the last one reading pixel 198; a width of 96 keeps stride 1, and 97
    // already moves to stride 2 with 49 columns.
    const int strideX = std::max((box.width + maximumRegionVisitsAcross - 1) / maximumRegionVisitsAcross, 1);
    const int strideY = std::max((box.height + maximumRegionVisitsAcross - 1) / maximumRegionVisitsAcross, 1);
    VisitedGrid grid;
    grid.columns = (box.width + strideX - 1) / strideX;
    grid.rows = (box.height + strideY - 1) / strideY;
    grid.rgb.assign(std::size_t(grid.columns) * std::size_t(grid.rows) * 3, 0.0f);
    // Rows count upward from the bottom, so the highest row number is the top of the box and fills
    // grid row 0.
    const int topRow = box.maxY() - 1;
    // Matching to linear sRGB comes before any reading, because the luminance weights, the
    // clipping threshold and the Lab conversion all work on linear RGB values.
    context.renderBands(colorMatchedFromWorkingSpace(image, NamedColorSpace::linearSRGB), box, [&](const ConstBand& band) {
        for (int y = band.region.y; y < band.region.maxY(); ++y) {
            // Measured from the top of the whole box, not of the band, so the visited rows do not
            // depend on how the box is split into bands.
            const int fromTop = topRow - y;
            if (fromTop % strideY != 0)
                continue;
            float* out = grid.rgb.data() + std::size_t(fromTop / strideY) * std::size_t(grid.columns) * 3;
            // Band pixels hold four floats, of which the fourth is dropped.
            const float* in = band.row(y);
            for (int k = 0; k < grid.columns; ++k)
                for (int c = 0; c < 3; ++c)
                    out[3 * k + c] = in[4 * (k * strideX) + c];
        }
    });
    return grid;
}

}  // namespace

// Clipping is tested before support, so a blown-out patch is reported as clipped even when it also
// has too few valid pixels.
RangeMaskPatchMeasurement performRangeMaskPatchMeasurement(const RenderContext& context, const RenderImage& image,
                                                           double x, double y)
{
    const std::optional<MeasurementPatch> patch = measurementPatch(image.extent(), x, y);
    if (!patch)
        throw RangeMaskSampleError(Case::insufficientSupport);
    const PatchPixels pixels = readPatchPixels(context, image, *patch, range::measurementClippedChannelThreshold);

    // The count test comes first to keep the division from dividing by zero; a patch with no pixel
    // in the image counts as clipped.
    if (pixels.inBoundsPixelCount < 1
        || double(pixels.clippedPixelCount) / double(pixels.inBoundsPixelCount)
            > range::measurementMaximumClippedFraction)
        throw RangeMaskSampleError(Case::clipped);
    // The share is taken of the full disk, not of the part inside the image, so a patch hanging
    // far over the edge fails even when its remaining pixels are good.
    const double neededShare = std::ceil(double(patch->expectedPixelCount) * range::measurementMinimumSupportFraction);
    if (double(pixels.validPixelCount()) < range::measurementMinimumSupportPixels
        || double(pixels.validPixelCount()) < neededShare)
        throw RangeMaskSampleError(Case::insufficientSupport);

    // Each channel has its own median, so the resulting colour need not equal that of any single
    // pixel.
    const double red = median(pixels.red), green = median(pixels.green), blue = median(pixels.blue);
    if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue))
        throw RangeMaskSampleError(Case::nonFinite);
    const double luminance = luminanceOf(red, green, blue);
    if (!std::isfinite(luminance))
        throw RangeMaskSampleError(Case::nonFinite);
    if (luminance < range::measurementMinimumLuminance)
        throw RangeMaskSampleError(Case::tooDark);
    const std::array<double, 3> lab = labFromLinearRGB(red, green, blue);
    if (!finite(lab))
        throw RangeMaskSampleError(Case::nonFinite);

    // The three channel lists are read in step, so entry i of each must belong to the same pixel.
    // The nested hypot gives the straight-line Lab distance from that pixel to the median colour.
    std::vector<double> distances;
    distances.reserve(pixels.red.size());
    for (std::size_t i = 0; i < pixels.red.size(); ++i) {
        const std::array<double, 3> own = labFromLinearRGB(pixels.red[i], pixels.green[i], pixels.blue[i]);
        if (finite(own))
            distances.push_back(std::hypot(own[0] - lab[0], std::hypot(own[1] - lab[1], own[2] - lab[2])));
    }
    if (distances.empty())
        throw RangeMaskSampleError(Case::nonFinite);
    std::sort(distances.begin(), distances.end());
    const double spread = distances[percentileIndex(distances.size(), patchTolerancePercentile)];
    // Without this test an infinite spread would be held to the maximum and pass for a real
    // tolerance.
    if (!std::isfinite(spread))
        throw RangeMaskSampleError(Case::nonFinite);

    RangeMaskPatchMeasurement m;
    m.sourceX = x;
    m.sourceY = y;
    m.radiusPixels = patch->radius;
    m.expectedPixelCount = patch->expectedPixelCount;
    m.inBoundsPixelCount = pixels.inBoundsPixelCount;
    m.validPixelCount = pixels.validPixelCount();
    m.clippedPixelCount = pixels.clippedPixelCount;
    m.clippedFraction = double(pixels.clippedPixelCount) / double(pixels.inBoundsPixelCount);
    m.linearLuminance = luminance;
    m.sample = sampleOf(lab, Uuid());
    // A spread of 10 suggests 11.5, a spread of 2 is raised from 2.3 to 4, and a spread of 40 is
    // cut from 46 to 36.
    m.suggestedColorTolerance = heldTolerance(spread * toleranceScale, maximumPatchTolerance);
    return m;
}

// Greedy farthest-point selection: starts near the centre, then keeps adding the colour worst
// served by those already chosen. The out value is the largest squared distance left between an
// input and its nearest choice. For lightness 40, 50 and 90 with equal a and b and a maximum of 2,
// it picks 50, then 90, and leaves 100, a radius of 10.
std::vector<std::array<double, 3>> representativeColors(const std::vector<std::array<double, 3>>& colors,
                                                        std::size_t maximumCount, double& coverageSquared)
{
    coverageSquared = 0;
    if (colors.empty() || maximumCount == 0)
        return {};
    std::array<std::vector<double>, 3> channels;
    for (const auto& c : colors)
        for (std::size_t k = 0; k < 3; ++k)
            channels[k].push_back(c[k]);
    // This median may match no input, so the first choice is the real colour closest to it; strict
    // comparison gives ties to the earlier one.
    const std::array<double, 3> centre{median(channels[0]), median(channels[1]), median(channels[2])};

    std::size_t seed = 0;
    for (std::size_t i = 1; i < colors.size(); ++i)
        if (squaredDistance(colors[i], centre) < squaredDistance(colors[seed], centre))
            seed = i;
    std::vector<std::array<double, 3>> chosen{colors[seed]};
    // Holds each colour's squared distance to its nearest choice, so a round compares only with
    // the newest choice instead of with all of them.
    std::vector<double> nearest(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i)
        nearest[i] = squaredDistance(colors[i], colors[seed]);
    while (chosen.size() < maximumCount) {
        std::size_t farthest = 0;
        for (std::size_t i = 1; i < colors.size(); ++i)
            if (nearest[i] > nearest[farthest])
                farthest = i;
        // Every input now equals a chosen colour, so going on would only add duplicates; a box of
        // one flat colour returns a single entry.
        if (!(nearest[farthest] > 0))
            break;
        chosen.push_back(colors[farthest]);
        for (std::size_t i = 0; i < colors.size(); ++i)
            nearest[i] = std::min(nearest[i], squaredDistance(colors[i], colors[farthest]));
    }
    coverageSquared = *std::max_element(nearest.begin(), nearest.end());
    return chosen;
}

RangeMaskRegionMeasurement performRangeMaskRegionMeasurement(const RenderContext& context, const RenderImage& image,
                                                             const Rect& sourceRect)
{
    const PixelRect& extent = image.extent();
    // An empty or infinite extent has no pixel grid to map the box onto.
    if (!std::isfinite(sourceRect.x) || !std::isfinite(sourceRect.y) || !std::isfinite(sourceRect.width)
        || !std::isfinite(sourceRect.height) || extent.isEmpty() || extent.isInfinite())
        throw RangeMaskSampleError(Case::nonFinite);
    const RegionBox region = regionBox(extent, sourceRect);
    const VisitedGrid grid = visitedPixels(context, image, region.box);

    RangeMaskRegionMeasurement m;
    m.sourceRect = region.clamped;
    std::vector<double> luminances;
    std::vector<std::array<double, 3>> colors;
    for (std::size_t i = 0; i < grid.rgb.size(); i += 3) {
        // Counted before any test, so non-finite pixels are included and the valid and clipped
        // counts may add up to less.
        ++m.sampledPixelCount;
        const double r = grid.rgb[i], g = grid.rgb[i + 1], b = grid.rgb[i + 2];
        if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b))
            continue;
        const double clipped = range::measurementClippedChannelThreshold;
        // One channel at the threshold is enough. There is no lower limit, so black and slightly
        // negative values are kept.
        if (r >= clipped || g >= clipped || b >= clipped) {
            ++m.clippedPixelCount;
            continue;
        }
        const double luminance = luminanceOf(r, g, b);
        const std::array<double, 3> lab = labFromLinearRGB(r, g, b);
        // Both lists grow together, so the support test below covers the luminances too.
        if (std::isfinite(luminance) && finite(lab)) {
            luminances.push_back(luminance);
            colors.push_back(lab);
        }
    }
    // Unlike the patch, a box has no limit on its clipped share: a largely clipped one passes if
    // enough pixels remain, and otherwise fails for lack of support.
    if (colors.size() < minimumRegionKeptPixels)
        throw RangeMaskSampleError(Case::insufficientSupport);
    m.validPixelCount = std::int64_t(colors.size());

    std::sort(luminances.begin(), luminances.end());
    const auto [lowLuminance, highLuminance] =
        percentiles(luminances, range::regionLuminanceLowerPercentile, range::regionLuminanceUpperPercentile);
    if (!std::isfinite(lowLuminance) || !std::isfinite(highLuminance))
        throw RangeMaskSampleError(Case::nonFinite);
    // The lower clamp matters for colours outside sRGB, whose negative channels can pull the
    // luminance below 0.
    m.luminanceLower = std::clamp(lowLuminance, 0.0, 1.0);
    m.luminanceUpper = std::clamp(highLuminance, 0.0, 1.0);
    std::vector<double> lightness;
    lightness.reserve(colors.size());
    for (const auto& lab : colors)
        lightness.push_back(std::clamp(lab[0] / 100, 0.0, 1.0));
    std::sort(lightness.begin(), lightness.end());
    const auto [lowLightness, highLightness] =
        percentiles(lightness, MaskRangeSemanticsV3::regionLightnessLowerPercentile,
                    MaskRangeSemanticsV3::regionLightnessUpperPercentile);
    m.dominantLightnessLower = lowLightness;
    m.dominantLightnessUpper = highLightness;

    double coverageSquared = 0;
    // The radius reaches every kept colour, not nine tenths of them as in a patch, so one outlier
    // can widen it; a radius of 20 suggests a tolerance of 23.
    const auto chosen = representativeColors(colors, std::size_t(range::maximumColorSamples), coverageSquared);
    const double radius = std::sqrt(coverageSquared);
    if (!std::isfinite(radius))
        throw RangeMaskSampleError(Case::nonFinite);
    for (const auto& lab : chosen)
        m.colorSamples.push_back(sampleOf(lab, Uuid::random()));
    m.suggestedColorTolerance = heldTolerance(radius * toleranceScale, maximumRegionTolerance);
    m.clippedFraction = m.sampledPixelCount < 1 ? 1.0 : double(m.clippedPixelCount) / double(m.sampledPixelCount);
    return m;
}

}  // namespace brisane
