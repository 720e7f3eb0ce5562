/*
 * Computes tone curves from settings and fits four-region curves to the five-region model. The
 * parametric value is the input plus each region's amount times a smooth weight; point curves are
 * monotone cubics whose tangents are prepared once and then evaluated per sample. The table
 * builders canonicalise the settings once, then chain these steps on the encoded scale and decode
 * where linear output is needed. The helpers that take canonical settings rely on ordered, finite
 * boundaries and do not check them. The upgrade at the end reuses the same weights and curve, so
 * its error is measured on what would really be drawn.
 */
#include "Brisane/model/ToneCurveEvaluator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brisane {

namespace {

double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// Smootherstep S(t) = 6t⁵ − 15t⁴ + 10t³.
double smootherstep(double t)
{
    // Factored form with flat ends: S(0) = 0, S(0.5) = 0.5, S(1) = 1, and S(0.25) is about 0.104.
    return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}

// Boundaries in ascending order. The list must stay one shorter than that of regionAmounts for the
// same model, because weights and amounts are paired by index.
std::vector<double> regionBoundaries(const ToneCurveSettings& s)
{
    if (s.parametricModel == ToneCurveParametricModel::fiveRegion)
        return {s.shadowBoundary, s.midpointBoundary, s.lightBoundary, s.highlightBoundary};
    return {s.shadowBoundary, s.midpointBoundary, s.highlightBoundary};
}

std::vector<double> regionAmounts(const ToneCurveSettings& s)
{
    if (s.parametricModel == ToneCurveParametricModel::fiveRegion)
        return {s.parametricShadows, s.parametricDarks, s.parametricMidtones, s.parametricLights,
                s.parametricHighlights};
    return {s.parametricShadows, s.parametricDarks, s.parametricLights, s.parametricHighlights};
}

// Weights on settings that are already canonical.
std::vector<double> regionWeights(double x, const ToneCurveSettings& canonical)
{
    // With boundaries 0.2, 0.4, 0.6, 0.8 every region is 0.2 wide, so the first step runs from 0.1
    // to 0.3. At x = 0.2 it is half way: shadows and darks each get 0.5, both tapers are 1 and the
    // other weights are 0.
    x = clamp01(x);
    const std::vector<double> b = regionBoundaries(canonical);
    const std::size_t n = b.size();

    // n boundaries cut 0…1 into n + 1 regions, the outer two reaching to 0 and 1.
    std::vector<double> width(n + 1);
    width[0] = b[0];
    for (std::size_t k = 1; k < n; ++k)
        width[k] = b[k] - b[k - 1];
    width[n] = 1.0 - b[n - 1];

    // A soft step across each boundary, as wide as the narrower of its two regions.
    std::vector<double> step(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Half the narrower region at most, so neighbouring steps can meet in the middle of a
        // region but not overlap.
        const double half = 0.5 * std::min(width[i], width[i + 1]);
        const double lo = b[i] - half;
        const double span = (b[i] + half) - (b[i] - half);
        // A shadow boundary of 0 gives a region of no width; the floor on the span avoids 0 / 0
        // there.
        step[i] = smootherstep(clamp01((x - lo) / std::max(span, 1e-12)));
    }

    std::vector<double> membership(n + 1);
    // Differences of successive steps, so the memberships add up to 1 and the final weights to
    // rise * fall.
    membership[0] = 1.0 - step[0];
    for (std::size_t k = 1; k < n; ++k)
        membership[k] = step[k - 1] - step[k];
    membership[n] = step[n - 1];

    // Tapers that pin both end points: rise over the first region, fall over the last.
    const double rise = smootherstep(clamp01(x / std::max(b[0], 1e-12)));
    const double fall = 1.0 - smootherstep(clamp01((x - b[n - 1]) / std::max(1.0 - b[n - 1], 1e-12)));

    std::vector<double> weights(n + 1);
    for (std::size_t k = 0; k <= n; ++k)
        weights[k] = (rise * fall) * std::max(membership[k], 0.0);
    return weights;
}

// Output shift of one region amount: ±100 moves the output by at most ±0.18.
double amountShift(double amount)
{
    // canonicalize leaves the amounts as they are, so non-finite and out-of-range ones are dealt
    // with here: NaN gives 0, 50 gives 0.09, and 150 gives 0.18 just like 100.
    if (!std::isfinite(amount))
        return 0.0;
    if (amount <= -100.0)
        return -ToneCurveEvaluator::parametricAuthority;
    return (std::min(amount, 100.0) / 100.0) * ToneCurveEvaluator::parametricAuthority;
}

double parametricValueCanonical(double x, const ToneCurveSettings& canonical)
{
    x = clamp01(x);
    const std::vector<double> amounts = regionAmounts(canonical);
    const std::vector<double> weights = regionWeights(x, canonical);
    // Starts from the identity and adds the weighted shifts. In the five-region model with
    // boundaries 0.2, 0.4, 0.6, 0.8 and only shadows at 50, x = 0.2 becomes 0.2 + 0.09 * 0.5 =
    // 0.245.
    double value = x;
    for (std::size_t k = 0; k < amounts.size(); ++k)
        value += amountShift(amounts[k]) * weights[k];
    return clamp01(value);
}

// A point curve with its Fritsch–Carlson tangents built once.
class PointCurve {
public:
    explicit PointCurve(const std::vector<ToneCurvePoint>& points)
        : p_(ToneCurveSettings::materializedPoints(points))
    {
        // materializedPoints returns at least the two end points. Two points make a straight line,
        // which needs no tangents, so the other vectors stay empty and operator() must branch on
        // the same count.
        const std::size_t n = p_.size();
        if (n <= 2)
            return;
        h_.resize(n - 1);
        d_.resize(n - 1);
        for (std::size_t k = 0; k + 1 < n; ++k) {
            h_[k] = std::max(p_[k + 1].x - p_[k].x, 1e-12);
            d_[k] = (p_[k + 1].y - p_[k].y) / h_[k];
        }
        // Inner tangents start at 0 and stay 0 where the slope is flat or changes sign, so a peak
        // or dip in the points does not overshoot.
        m_.assign(n, 0.0);
        for (std::size_t k = 1; k + 1 < n; ++k) {
            const double d0 = d_[k - 1];
            const double d1 = d_[k];
            if (d0 == 0.0 || d1 == 0.0 || (d0 > 0.0) != (d1 > 0.0))
                continue;
            const double w1 = 2.0 * h_[k] + h_[k - 1];
            const double w2 = h_[k] + 2.0 * h_[k - 1];
            // A weighted harmonic mean, pulled towards the smaller slope. For (0, 0), (0.5, 0.25),
            // (1, 1) the slopes are 0.5 and 1.5 and both weights 1.5, giving 3 / (3 + 1) = 0.75.
            m_[k] = (w1 + w2) / (w1 / d0 + w2 / d1);
        }
        // Both ends need two segments, which n >= 3 guarantees. The last call passes its segments
        // from the outside inwards.
        m_[0] = endTangent(h_[0], h_[1], d_[0], d_[1]);
        m_[n - 1] = endTangent(h_[n - 2], h_[n - 3], d_[n - 2], d_[n - 3]);
    }

    double operator()(double x) const
    {
        const std::size_t n = p_.size();
        x = clamp01(x);
        if (n == 2) {
            const double t = clamp01((x - p_[0].x) / std::max(p_[1].x - p_[0].x, 1e-12));
            return clamp01(p_[0].y + (p_[1].y - p_[0].y) * t);
        }
        // The last segment is the starting choice, so `a` is a valid index even if no comparison
        // below succeeds. An x exactly on an inner point uses the segment to its left.
        std::size_t a = n - 2;
        for (std::size_t j = 1; j < n; ++j)
            if (x <= p_[j].x) {
                a = j - 1;
                break;
            }
        const double h = h_[a];
        const double t = clamp01((x - p_[a].x) / h);
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double y0 = p_[a].y;
        const double y1 = p_[a + 1].y;
        // Cubic Hermite form; the tangents are slopes in x, hence the factor h. With the points
        // (0, 0), (0.5, 0.25), (1, 1), x = 0.25 gives t = 0.5 and 0.125 - 0.046875 = 0.078125.
        const double value = y0 * (2.0 * t3 - 3.0 * t2 + 1.0) + h * (t3 - 2.0 * t2 + t) * m_[a] +
                             y1 * (3.0 * t2 - 2.0 * t3) + h * (t3 - t2) * m_[a + 1];
        // Never overshoot the segment's own end values.
        return std::min(std::max(value, std::min(y0, y1)), std::max(y0, y1));
    }

private:
    // The standard PCHIP end condition: a three-point estimate, set to 0 when it points
    // against the outer slope and limited to three times that slope when the data turn.
    // Signs come from the sign bit, so a slope of −0 counts as negative.
    static double endTangent(double hOuter, double hNeighbour, double dOuter, double dNeighbour)
    {
        double g = ((2.0 * hOuter + hNeighbour) * dOuter - hOuter * dNeighbour) / (hOuter + hNeighbour);
        if (g == 0.0)
            return g;
        if (std::signbit(g) != std::signbit(dOuter))
            return 0.0;
        // With equal widths and slopes 1 and -4 the estimate is 3.5, which is cut to 3.
        if (std::signbit(dOuter) != std::signbit(dNeighbour) && std::abs(g) > std::abs(3.0 * dOuter))
            return 3.0 * dOuter;
        return g;
    }

    std::vector<ToneCurvePoint> p_;
    std::vector<double> h_;
    std::vector<double> d_;
    std::vector<double> m_;
};

}  // namespace

namespace ToneCurveEvaluator {

double encode(double linear)
{
    // Negative input also takes the linear branch, so pow is not given a negative base. The
    // exponent below is 1 / 2.4, the inverse of the one in decode.
    if (linear <= 0.0031308)
        return 12.92 * linear;
    return 1.055 * std::pow(linear, 0.4166666666666667) - 0.055;
}

double decode(double encoded)
{
    if (encoded <= 0.04045)
        return encoded / 12.92;
    return std::pow((encoded + 0.055) / 1.055, 2.4);
}

std::vector<double> parametricRegionWeights(double x, const ToneCurveSettings& settings)
{
    return regionWeights(x, settings.canonicalized());
}

double parametricValue(double x, const ToneCurveSettings& settings)
{
    return parametricValueCanonical(x, settings.canonicalized());
}

double pointValue(double x, const std::vector<ToneCurvePoint>& points)
{
    return PointCurve(points)(x);
}

std::vector<float> linearRGBLUT(const ToneCurveSettings& settings, int samples)
{
    const ToneCurveSettings s = settings.canonicalized();
    // At least two samples, so that n - 1 below is not 0.
    const int n = samples < 3 ? 2 : samples;
    // Built before the loop, so that the sorting and the tangents are not repeated for every
    // sample.
    const PointCurve master(s.masterPoints);
    const std::array<PointCurve, 3> channels{PointCurve(s.redPoints), PointCurve(s.greenPoints),
                                             PointCurve(s.bluePoints)};
    std::vector<float> lut;
    lut.reserve(3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double v = static_cast<double>(i) / static_cast<double>(n - 1);
        const double c = master(parametricValueCanonical(encode(v), s));
        // Pushed in red, green, blue order: sample i starts at index 3 * i.
        for (const PointCurve& channel : channels)
            lut.push_back(static_cast<float>(decode(channel(c))));
    }
    return lut;
}

std::vector<float> luminanceEncodedLUT(const ToneCurveSettings& settings, int samples)
{
    const PointCurve curve(settings.canonicalized().luminancePoints);
    // Here n counts intervals, not samples; the loop includes i = n and so writes n + 1 entries,
    // ending at input 1.
    const int n = samples < 3 ? 1 : samples - 1;
    std::vector<float> lut;
    lut.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i)
        lut.push_back(static_cast<float>(curve(static_cast<double>(i) / static_cast<double>(n))));
    return lut;
}

double luminanceStageScale(double linearLuminance, const std::vector<float>& lut)
{
    const std::size_t count = lut.size();
    if (count < 2)
        return 1.0;
    // A NaN luminance is read as black rather than indexing the table with it.
    const double luminance = std::isnan(linearLuminance) ? 0.0 : clamp01(linearLuminance);
    // Position in the table on the encoded scale. With 5 entries and an encoded value of 0.6 it is
    // 2.4: 0.6 of entry 2 plus 0.4 of entry 3.
    const double c = encode(luminance) * static_cast<double>(count - 1);
    const std::size_t i = std::min(count - 1, static_cast<std::size_t>(c));
    const double f = c - static_cast<double>(i);
    // At full luminance i is already the last entry, so the neighbour is held there as well.
    const std::size_t j = std::min(i + 1, count - 1);
    const double v = (1.0 - f) * static_cast<double>(lut[i]) + f * static_cast<double>(lut[j]);
    // The floor keeps the ratio finite for black input.
    return decode(v) / std::max(luminance, 1e-5);
}

}  // namespace ToneCurveEvaluator

namespace {

// One more than 256, so that i / 256.0 reaches both 0 and 1 and is exact in binary.
constexpr int fitSampleCount = 257;

struct FittedCandidate {
    ToneCurveSettings curve;
    double error = 0.0;
};

// Solves A·s = r by Gauss–Jordan elimination with partial pivoting (the first row wins ties);
// a pivot of magnitude 1e-18 or less makes the whole solution zero.
std::array<double, 5> solveNormalEquations(std::array<std::array<double, 6>, 5> a)
{
    constexpr int size = 5;
    for (int c = 0; c < size; ++c) {
        int pivotRow = c;
        for (int row = c + 1; row < size; ++row)
            if (std::abs(a[row][c]) > std::abs(a[pivotRow][c]))
                pivotRow = row;
        // Each row holds five coefficients and its right-hand side in column 5, so a swap moves a
        // whole equation.
        std::swap(a[c], a[pivotRow]);
        const double pivot = a[c][c];
        if (std::abs(pivot) <= 1e-18)
            return {};
        for (double& entry : a[c])
            entry /= pivot;
        // Clears the column above the pivot as well as below it, so no back-substitution is needed
        // and column 5 ends up holding the solution.
        for (int row = 0; row < size; ++row) {
            if (row == c || a[row][c] == 0.0)
                continue;
            // Copied first, because the loop overwrites a[row][c] at k = c.
            const double factor = a[row][c];
            for (int k = 0; k <= size; ++k)
                a[row][k] -= factor * a[c][k];
        }
    }
    std::array<double, 5> solution{};
    for (int k = 0; k < size; ++k)
        solution[k] = a[k][size];
    return solution;
}

// Least-squares fit of five region amounts over the candidate boundaries to the parametric
// curve of `original` (canonical, four-region), with its largest deviation.
FittedCandidate fitCandidate(const ToneCurveSettings& original, const std::array<double, 4>& boundaries)
{
    ToneCurveSettings candidate = original;
    candidate.parametricModel = ToneCurveParametricModel::fiveRegion;
    candidate.shadowBoundary = boundaries[0];
    candidate.midpointBoundary = boundaries[1];
    candidate.lightBoundary = boundaries[2];
    candidate.highlightBoundary = boundaries[3];
    // Also drops a midtones amount that the four-region model stored without using it.
    candidate.parametricShadows = candidate.parametricDarks = candidate.parametricMidtones = 0.0;
    candidate.parametricLights = candidate.parametricHighlights = 0.0;
    // Must come before regionWeights: a proposed layout can break the spacing or pass 1, as h *
    // 1.04 does for h = 1.
    candidate.canonicalize();

    std::array<std::array<double, 6>, 5> system{};
    std::vector<double> targets(fitSampleCount);
    for (int i = 0; i < fitSampleCount; ++i) {
        const double x = static_cast<double>(i) / 256.0;
        targets[i] = parametricValueCanonical(x, original);
        // The shift the amounts have to reproduce. The fit treats the curve as linear in the
        // amounts and leaves out the final clamp to 0…1; the error pass below includes it.
        const double r = targets[i] - x;
        const std::vector<double> w = regionWeights(x, candidate);
        std::array<double, 5> basis{};
        for (int k = 0; k < 5; ++k)
            basis[k] = w[k] * ToneCurveEvaluator::parametricAuthority / 100.0;
        for (int j = 0; j < 5; ++j) {
            for (int k = 0; k < 5; ++k)
                system[j][k] += basis[j] * basis[k];
            system[j][5] += r * basis[j];
        }
    }
    // A region without any weight, such as shadows with a boundary of 0, leaves an all-zero row.
    // This small term keeps its pivot above the solver's limit, so that only its own amount
    // becomes 0 and not the whole solution.
    for (int k = 0; k < 5; ++k)
        system[k][k] += 1e-12;

    const std::array<double, 5> amounts = solveNormalEquations(system);
    // Limited before the error is measured, so the score belongs to the amounts that are kept.
    candidate.parametricShadows = std::clamp(amounts[0], -100.0, 100.0);
    candidate.parametricDarks = std::clamp(amounts[1], -100.0, 100.0);
    candidate.parametricMidtones = std::clamp(amounts[2], -100.0, 100.0);
    candidate.parametricLights = std::clamp(amounts[3], -100.0, 100.0);
    candidate.parametricHighlights = std::clamp(amounts[4], -100.0, 100.0);

    double error = 0.0;
    for (int i = 0; i < fitSampleCount; ++i) {
        const double x = static_cast<double>(i) / 256.0;
        error = std::max(error, std::abs(targets[i] - parametricValueCanonical(x, candidate)));
    }
    return {candidate, error};
}

}  // namespace

// Fits a five-region curve to a four-region one: the first candidate spreads the midpoint
// into a midtones region; with any amount set, seven more boundary layouts are tried and the
// one with the smallest largest deviation wins (earlier candidates win ties).
void ToneCurveSettings::upgradeToFiveRegion()
{
    if (parametricModel == ToneCurveParametricModel::fiveRegion)
        return;
    const ToneCurveSettings d = canonicalized();
    const double s = d.shadowBoundary;
    const double m = d.midpointBoundary;
    const double h = d.highlightBoundary;
    // Canonical boundaries can be as little as 0.05 apart; the floor of 0.1 keeps the proposed
    // layouts from bunching up.
    const double span1 = std::max(m - s, 0.1);
    const double span2 = std::max(h - m, 0.1);

    // For boundaries 0.25, 0.5, 0.75 this gives about 0.25, 0.417, 0.583, 0.75.
    std::vector<std::array<double, 4>> candidates{{s, m - span1 / 3.0, m + span2 / 3.0, h}};
    // With no amounts set the curve is the identity, which the first layout already reproduces
    // with zero amounts.
    const bool allZero = d.parametricShadows == 0.0 && d.parametricDarks == 0.0 && d.parametricLights == 0.0 &&
                         d.parametricHighlights == 0.0;
    if (!allZero) {
        // Here 0.25, 0.5, 0.75 becomes 0.25, 0.5, 0.625, 0.75; the fourth layout gives 0.24, 0.5,
        // 0.72, 0.84.
        candidates.push_back({s, m, m + span2 * 0.5, h});
        candidates.push_back({s, s + span1 * 0.5, m, h});
        candidates.push_back({s * 0.96, m, h - span2 * 0.12, h + (1.0 - h) * 0.36});
        candidates.push_back({s - s * 0.36, s + span1 * 0.12, m, h * 1.04});
        candidates.push_back({s, m, h, h + (1.0 - h) * 0.5});
        candidates.push_back({s * 0.5, s, m, h});
        candidates.push_back({0.2, 0.4, 0.6, 0.8});
    }

    // Each candidate starts as a copy of `d`, so the point curves come through the upgrade in
    // canonical form.
    FittedCandidate best = fitCandidate(d, candidates.front());
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        FittedCandidate next = fitCandidate(d, candidates[i]);
        if (next.error < best.error)
            best = std::move(next);
    }
    *this = std::move(best.curve);
}

}  // namespace brisane
