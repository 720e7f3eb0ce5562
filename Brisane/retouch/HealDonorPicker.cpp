/*
 * Picks the place a heal spot copies texture from and then decides whether that place is good
 * enough. chooseOffset draws the spot's neighbourhood into an AnalysisBitmap, samples rings of
 * colours around the spot and around candidates on circles about it, and keeps the candidate with
 * the lowest score. The winner's ring statistics travel in a Choice, so evaluateDonor can judge it
 * by thresholds alone without touching pixels again. assessDonor runs the two in that order. No
 * state is kept between calls; the bitmap lives only for one search.
 */
#include "Brisane/retouch/HealDonorPicker.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/HealCompositor.h"

namespace brisane {

namespace {

constexpr int smallestSource = 9;
constexpr double smallestRadius = 2;
constexpr double innerRingRadius = 1.25, outerRingRadius = 2.1;  // in r
constexpr int innerSamples = 16, outerSamples = 8;
constexpr std::array<double, 4> candidateDistances = {3, 3.8, 4.8, 6};  // in r
constexpr int searchDirections = 20;
// This must cover the farthest candidate's outer ring: 6 r + 2.1 r = 8.1 r, against 8.52 r here.
// Raising the last candidate distance without raising the 6 here would push those rings off the
// bitmap, and such candidates are dropped.
constexpr double farthestReach = 6 + 1.2 * outerRingRadius;  // the analysis crop's half side, in r
constexpr double largestDrawingSide = 384;
constexpr int smallestDrawingSide = 8;
constexpr double strokeCrossing = 0.64;  // |sin| of the smallest angle to the stroke, about 40°

using Rgb = std::array<double, 3>;

// The weights sum to 1, so the result stays in 0…1. The callers pass encoded values, not linear
// ones.
double luma(const Rgb& value) { return 0.2126 * value[0] + 0.7152 * value[1] + 0.0722 * value[2]; }

// Undoes the sRGB transfer curve, with its linear piece near black; an encoded 0.5 becomes about
// 0.214.
double decodedSRGB(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double squaredDistance(const Rgb& a, const Rgb& b)
{
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += (a[std::size_t(c)] - b[std::size_t(c)]) * (a[std::size_t(c)] - b[std::size_t(c)]);
    return sum;
}

// The neighbourhood of the spot drawn into 8-bit sRGB, and how image points map onto it.
class AnalysisBitmap {
public:
    AnalysisBitmap(const Image& source, int left, int top, int right, int bottom)
        : left_(left), top_(top)
    {
        // The crop is never enlarged. A 1000 × 500 crop gets scale 0.384 and a 384 × 192 bitmap; a
        // 200 × 100 crop keeps scale 1.
        scale_ = std::min(1.0, largestDrawingSide / std::max(right - left, bottom - top));
        const int width = std::max(smallestDrawingSide, int((right - left) * scale_));
        const int height = std::max(smallestDrawingSide, int((bottom - top) * scale_));
        const cv::Rect crop(left, top, right - left, bottom - top);
        const Image region = makeImage(imagePixels(source)(crop), source.colorSpace(), source.alphaMode());
        // Drawing into 8-bit sRGB puts sources of any depth or colour space on one encoded scale,
        // which the fixed thresholds further down rely on.
        pixels_ = drawImagePixels(region, {width, height, PixelDepth::uint8, ColorSpace::sRGB()},
                                  DrawingInterpolation::medium);
    }

    // The encoded colour at image point (x, y); none outside the bitmap.
    std::optional<Rgb> sample(double x, double y) const
    {
        const double column = std::round(scale_ * (x - left_)), row = std::round(scale_ * (y - top_));
        // Written as a negated conjunction so that a NaN coordinate also counts as outside, and
        // tested before the conversions to int.
        if (!(column >= 0 && column < pixels_.cols && row >= 0 && row < pixels_.rows))
            return std::nullopt;
        const cv::Vec4b& pixel = pixels_.at<cv::Vec4b>(int(row), int(column));
        return Rgb{pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0};
    }

private:
    int left_, top_;
    double scale_ = 1;
    cv::Mat pixels_;
};

template <std::size_t count>
struct Ring {
    std::array<Rgb, count> samples;

    Rgb mean() const
    {
        Rgb sum{0, 0, 0};
        for (const Rgb& value : samples)
            for (std::size_t c = 0; c < 3; ++c)
                sum[c] += value[c];
        for (double& channel : sum)
            channel /= double(count);
        return sum;
    }
};

// The samples of a ring of `count` points at `radius` around (x, y), at angles k · 2π / count.
template <std::size_t count>
std::optional<Ring<count>> sampleRing(const AnalysisBitmap& bitmap, double x, double y, double radius)
{
    Ring<count> ring;
    for (std::size_t k = 0; k < count; ++k) {
        const double angle = double(k) * 2 * std::numbers::pi / double(count);
        const std::optional<Rgb> value = bitmap.sample(x + radius * std::cos(angle), y + radius * std::sin(angle));
        if (!value)
            return std::nullopt;
        ring.samples[k] = *value;
    }
    return ring;
}

// Per channel, the mean linear value of the middle 8 of the 16 ring samples.
Rgb trimmedLinearLevel(const Ring<innerSamples>& ring)
{
    Rgb level{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Each channel is sorted on its own, so the middle values of red and blue may come from
        // different points. Up to four outliers at either end, such as a hair crossing the ring,
        // do not move the level.
        std::array<double, innerSamples> linear{};
        for (std::size_t k = 0; k < innerSamples; ++k)
            linear[k] = decodedSRGB(ring.samples[k][c]);
        std::sort(linear.begin(), linear.end());
        double sum = 0;
        for (std::size_t k = 4; k < innerSamples - 4; ++k)
            sum += linear[k];
        level[c] = sum / (innerSamples - 8);
    }
    return level;
}

// Sum of the `kept` smallest squared colour distances between equal samples of two rings.
template <std::size_t count>
double closestDistances(const Ring<count>& a, const Ring<count>& b, std::size_t kept)
{
    std::array<double, count> distances{};
    for (std::size_t k = 0; k < count; ++k)
        distances[k] = squaredDistance(a.samples[k], b.samples[k]);
    std::sort(distances.begin(), distances.end());
    double sum = 0;
    for (std::size_t k = 0; k < kept; ++k)
        sum += distances[k];
    return sum;
}

// RMS over the samples of the colour distance between (a − its mean) and (b − its mean); with b
// absent, a's own spread.
double ringSpread(const Ring<innerSamples>& a, const Ring<innerSamples>* b)
{
    const Rgb meanA = a.mean();
    const Rgb meanB = b ? b->mean() : Rgb{0, 0, 0};
    double sum = 0;
    for (std::size_t k = 0; k < innerSamples; ++k)
        for (std::size_t c = 0; c < 3; ++c) {
            const double difference = (a.samples[k][c] - meanA[c]) - (b ? b->samples[k][c] - meanB[c] : 0.0);
            sum += difference * difference;
        }
    return std::sqrt(sum / innerSamples);
}

// The inner ring is kept because chooseOffset computes gains and statistics from the winner's ring
// after the search; the outer ring serves the score alone.
struct Candidate {
    double x = 0, y = 0;
    Ring<innerSamples> inner;
    double deviation = 0;  // mean luma of the centre samples − mean luma of the inner ring
};

// A candidate at (x, y) and its score, or none when one of its samples leaves the bitmap.
std::optional<std::pair<Candidate, double>> scoredCandidate(const AnalysisBitmap& bitmap, double x, double y, double r,
                                                            double distance, double width,
                                                            const Ring<innerSamples>& spotInner,
                                                            const Ring<outerSamples>& spotOuter)
{
    const auto inner = sampleRing<innerSamples>(bitmap, x, y, innerRingRadius * r);
    const auto outer = sampleRing<outerSamples>(bitmap, x, y, outerRingRadius * r);
    if (!inner || !outer)
        return std::nullopt;
    // The centre and four points half a radius away. Points off the bitmap are skipped and the
    // mean is taken over those found.
    const double offsets[5][2] = {{0, 0}, {0.5, 0}, {-0.5, 0}, {0, 0.5}, {0, -0.5}};
    double centreLuma = 0;
    int centres = 0;
    for (const auto& offset : offsets)
        if (const std::optional<Rgb> value = bitmap.sample(x + offset[0] * r, y + offset[1] * r)) {
            centreLuma += luma(*value);
            ++centres;
        }
    if (centres == 0)
        return std::nullopt;
    Candidate candidate{x, y, *inner, centreLuma / centres - luma(inner->mean())};
    // Lower is better. A quarter of each ring's points is ignored (12 of 16 kept, 6 of 8), and the
    // means are not removed, so a level difference costs too. A centre deviation of 0.06 adds 48 ·
    // 0.0036 ≈ 0.17, while a donor 60 pixels away in a 1000 pixel wide image adds only 0.0006, so
    // distance decides little more than near ties.
    const double score = closestDistances(spotInner, *inner, 12) + 0.5 * closestDistances(spotOuter, *outer, 6)
                         + 48 * candidate.deviation * candidate.deviation + 0.01 * distance / width;
    return std::pair{candidate, score};
}

// The cross product of stroke and unit search direction, over the stroke's length, is the sine of
// the angle between them; its absolute value treats opposite directions alike. For a horizontal
// stroke 54° passes (0.81) and 36° does not (0.59), leaving 10 of the 20 directions.
bool crossesStroke(double angle, const std::optional<HealDonorPicker::StrokeDirection>& stroke)
{
    if (!stroke)
        return true;
    // The floor avoids a division by zero; a zero vector then yields 0 and passes no direction.
    const double length = std::max(0.000000001, std::hypot(stroke->dx, stroke->dy));
    return std::fabs(stroke->dx * std::sin(angle) - stroke->dy * std::cos(angle)) / length > strokeCrossing;
}

}  // namespace

// rejectionFromRawValue searches these same strings, so they must stay distinct. A value that is
// no enumerator gives an empty view.
std::string_view HealDonorPicker::rawValue(DonorRejection rejection)
{
    switch (rejection) {
    case DonorRejection::noCandidate: return "noCandidate";
    case DonorRejection::ringMismatch: return "ringMismatch";
    case DonorRejection::ringTexture: return "ringTexture";
    case DonorRejection::ringStructure: return "ringStructure";
    case DonorRejection::strongStructure: return "strongStructure";
    case DonorRejection::levelDelta: return "levelDelta";
    case DonorRejection::donorSelfConsistency: return "donorSelfConsistency";
    case DonorRejection::offsetUnusable: return "offsetUnusable";
    }
    return {};
}

std::optional<HealDonorPicker::DonorRejection> HealDonorPicker::rejectionFromRawValue(std::string_view rawValue)
{
    // Relies on the enumerators counting up from 0 without gaps and on offsetUnusable being the
    // last; a case added after it would not be found.
    for (int k = 0; k <= int(DonorRejection::offsetUnusable); ++k)
        if (HealDonorPicker::rawValue(DonorRejection(k)) == rawValue)
            return DonorRejection(k);
    return std::nullopt;
}

HealDonorPicker::Choice HealDonorPicker::chooseOffset(const Image& source, double spotX, double spotY,
                                                      double radiusFraction,
                                                      std::optional<StrokeDirection> strokeDirection)
{
    if (source.isNull() || source.width() < smallestSource || source.height() < smallestSource)
        return {};
    if (!std::isfinite(spotX) || !std::isfinite(spotY) || !std::isfinite(radiusFraction))
        return {};
    const double width = source.width(), height = source.height();
    // Both radius and offsets are measured in widths, so r is the same along x and y. At 4000
    // pixels wide a radius of 0.01 gives r = 40, candidates 120 to 240 pixels away and a reach of
    // 340.8.
    const double r = std::max(smallestRadius, radiusFraction * width);
    const double cx = spotX * width, cy = spotY * height;

    // The analysis crop, on whole pixels.
    const double reach = farthestReach * r;
    const double left = std::floor(std::max(0.0, cx - reach)), right = std::ceil(std::min(width, cx + reach));
    const double top = std::floor(std::max(0.0, cy - reach)), bottom = std::ceil(std::min(height, cy + reach));
    // Besides crops too small to search, this stops the empty or negative ones of a spot far
    // outside the image, before any bitmap is made.
    if (!(right - left > 3 * r && bottom - top > 3 * r))
        return {};
    const AnalysisBitmap bitmap(source, int(left), int(top), int(right), int(bottom));

    const auto spotInner = sampleRing<innerSamples>(bitmap, cx, cy, innerRingRadius * r);
    const auto spotOuter = sampleRing<outerSamples>(bitmap, cx, cy, outerRingRadius * r);
    if (!spotInner || !spotOuter)
        return {};

    std::optional<Candidate> best;
    double bestScore = std::numeric_limits<double>::max();
    const double edge = outerRingRadius * r;
    for (int k = 0; k < searchDirections; ++k) {
        const double angle = k * 2 * std::numbers::pi / searchDirections;
        if (!crossesStroke(angle, strokeDirection))
            continue;
        for (double distance : candidateDistances) {
            const double x = cx + distance * r * std::cos(angle), y = cy + distance * r * std::sin(angle);
            // Keeps the candidate's whole outer ring inside the full image, not merely inside the
            // crop.
            if (!(x > edge && x < width - edge && y > edge && y < height - edge))
                continue;
            const auto scored = scoredCandidate(bitmap, x, y, r, distance * r, width, *spotInner, *spotOuter);
            // The strict comparison lets the first of equal scores win, in order of direction and
            // then distance, so the result is repeatable.
            if (scored && scored->second < bestScore) {
                best = scored->first;
                bestScore = scored->second;
            }
        }
    }
    if (!best)
        return {};

    const Rgb spotLevel = trimmedLinearLevel(*spotInner), donorLevel = trimmedLinearLevel(best->inner);
    Rgb gains{};
    // A spot level of 0.30 over a donor level of 0.25 gives 1.2. The floor of 0.0001 avoids
    // dividing by zero for a black donor, and the clamp bounds the quotient: 0.2 / 0.0001 becomes
    // 1.7.
    for (std::size_t c = 0; c < 3; ++c)
        gains[c] = std::clamp(spotLevel[c] / (donorLevel[c] > 0.0001 ? donorLevel[c] : 0.0001), 0.6, 1.7);
    // dy is divided by the width as well, so both parts share one unit.
    Choice choice((best->x - cx) / width, (best->y - cy) / width, gains[0], gains[1], gains[2]);
    choice.ringMismatch = ringSpread(*spotInner, &best->inner);
    choice.ringSpread = ringSpread(*spotInner, nullptr);
    choice.donorRingSpread = ringSpread(best->inner, nullptr);
    // Unlike the gains, the level difference uses encoded values and all 16 samples.
    const Rgb spotMean = spotInner->mean(), donorMean = best->inner.mean();
    for (std::size_t c = 0; c < 3; ++c)
        choice.levelDelta = std::max(choice.levelDelta, std::fabs(spotMean[c] - donorMean[c]));
    choice.centerDeviation = std::fabs(best->deviation);
    choice.foundCandidate = true;
    return choice;
}

HealDonorPicker::DonorAssessment HealDonorPicker::assessDonor(const Image& source, double spotX, double spotY,
                                                              double radiusFraction,
                                                              std::optional<StrokeDirection> strokeDirection,
                                                              int quantizationWidth, int quantizationHeight)
{
    const Choice choice = chooseOffset(source, spotX, spotY, radiusFraction, strokeDirection);
    // The search sees the source's own pixels; only the judgement and the rounding of the offset
    // use the quantisation size. Each side falls back to the source's on its own.
    return evaluateDonor(choice, spotX, spotY, radiusFraction, quantizationWidth > 0 ? quantizationWidth : source.width(),
                         quantizationHeight > 0 ? quantizationHeight : source.height());
}

namespace {

constexpr double flatRing = 0.012;
// Twice flatRing, so the mismatch limit does not jump at f = 0.012, where the other branch allows
// 2 · f = 0.024. Change the two together.
constexpr double flatRingMismatch = 0.024;

// The first test a choice fails, in order; none when it passes them all.
std::optional<HealDonorPicker::DonorRejection> firstFailedTest(const HealDonorPicker::Choice& choice, double correlation,
                                                               double spotX, double spotY, double radiusFraction,
                                                               int width, int height)
{
    using Rejection = HealDonorPicker::DonorRejection;
    if (!choice.foundCandidate)
        return Rejection::noCandidate;
    const double f = choice.ringSpread, g = choice.donorRingSpread, m = choice.ringMismatch;
    double ratio;
    // For a nearly flat spot ring, flatRing replaces f as the divisor, so that a tiny or zero
    // spread does not blow up the ratio.
    if (f <= flatRing) {
        if (m > flatRingMismatch)
            return Rejection::ringMismatch;
        ratio = g / flatRing;
    } else {
        if (m > 2 * f)
            return Rejection::ringMismatch;
        ratio = g / f;
    }
    // Two flat rings skip the texture and structure tests, since the ratio of two tiny spreads
    // says little: 0.002 against 0.012 would fail as 0.17.
    const bool bothFlat = f < flatRing && g < flatRing;
    if (!bothFlat) {
        if (ratio < 0.55 || ratio > 1.8)
            return Rejection::ringTexture;
        const double structure = std::max(f, g);
        // Must come before the next test: a spread of 0.045 also meets its 0.03 limit, so in the
        // other order a poorly correlated strong ring would be reported as ringStructure.
        if (structure >= 0.045)
            return Rejection::strongStructure;
        if (structure >= 0.03 && correlation < 0.7)
            return Rejection::ringStructure;
    }
    if (choice.levelDelta > 0.08)
        return Rejection::levelDelta;
    if (choice.centerDeviation > 0.06)
        return Rejection::donorSelfConsistency;
    const auto offset =
        HealCompositor::resolvedDonorOffset(spotX, spotY, radiusFraction, choice.dx, choice.dy, width, height);
    if (!offset || offset->wasClamped)
        return Rejection::offsetUnusable;
    return std::nullopt;
}

}  // namespace

HealDonorPicker::DonorAssessment HealDonorPicker::evaluateDonor(const Choice& choice, double spotX, double spotY,
                                                                double radiusFraction, int imageWidth, int imageHeight)
{
    DonorAssessment assessment;
    assessment.choice = choice;
    const double f = choice.ringSpread, g = choice.donorRingSpread, m = choice.ringMismatch;
    // The mismatch is the RMS of the difference of two centred rings, so m² = f² + g² − 2fg ·
    // correlation, solved here for the correlation. With f = 0.02, g = 0.03 and m = 0.035 it is
    // 0.000075 / 0.0012 ≈ 0.06, which fails as ringStructure. When a spread is 0 the quotient is
    // undefined and the default of 1 stays.
    if (f > 0 && g > 0 && std::isfinite(f) && std::isfinite(g) && std::isfinite(m))
        assessment.ringCorrelation = std::clamp((f * f + g * g - m * m) / (2 * f * g), -1.0, 1.0);
    assessment.rejection =
        firstFailedTest(choice, assessment.ringCorrelation, spotX, spotY, radiusFraction, imageWidth, imageHeight);
    if (assessment.rejection)
        return assessment;
    // The same call as in firstFailedTest, which has already rejected an empty result; the offset
    // is dereferenced without a test, so the arguments of both calls must stay the same.
    const auto offset =
        HealCompositor::resolvedDonorOffset(spotX, spotY, radiusFraction, choice.dx, choice.dy, imageWidth, imageHeight);
    assessment.accepted = true;
    // The offset in whole pixels goes back to widths, for dy too: 30 pixels at width 1000 give
    // 0.03. It can differ slightly from choice.dx, which keeps the unrounded search result.
    assessment.dx = double(offset->pixelDX) / imageWidth;
    assessment.dy = double(offset->pixelDY) / imageWidth;
    return assessment;
}

}  // namespace brisane
