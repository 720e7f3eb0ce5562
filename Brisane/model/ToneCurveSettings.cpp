/*
 * Keeps tone-curve settings in canonical form and carries out the edits on them. Point edits take
 * a copy of the channel's list with its end points made explicit, change it and store it through
 * setPoints, which canonicalises it again. An empty stored list stands for the identity curve.
 * Boundary edits first repair all boundaries and then move one between its neighbours. Indices
 * given to the point methods refer to the list that points() returns, not to a possibly empty
 * stored one.
 */
#include "Brisane/model/ToneCurveSettings.h"

#include <algorithm>
#include <cmath>

#include "Brisane/platform/Hashing.h"

namespace brisane {

namespace {

constexpr double separation = ToneCurveSettings::minimumPointSeparation;
// The counterpart of `separation` at the upper end, 1 - 1/1023.
constexpr double upperSnap = 1022.0 / 1023.0;
// addPoint reports the stored point that lies within half a separation of the requested x.
constexpr double indexMatchDistance = 0.5 / 1023.0;

// Lower bound first, then upper bound: when the bounds cross, the upper one wins.
double clampLowerFirst(double value, double lower, double upper)
{
    // std::clamp requires ordered bounds; this form is defined for crossed ones too: value 0.5
    // with bounds 0.9 and 0.8 gives 0.8.
    return std::min(std::max(value, lower), upper);
}

// The nearest x above `x` (at x + 1/1023, or just beyond it when that sum rounds down) that
// the canonical form keeps beside a point at `x`. Without the nudge, a point dragged against
// its neighbour could land a rounding error too close and the neighbour would be dropped.
double separatedAbove(double x)
{
    double limit = x + separation;
    // The same subtraction and comparison that canonicalPoints uses, so a limit that passes here
    // passes there. nextafter moves by one representable value at a time, towards a target beyond
    // any limit for x in 0…1.
    while (limit - x < separation)
        limit = std::nextafter(limit, 2.0);
    return limit;
}

// The mirror image: the nearest x below `x` that the canonical form keeps beside it.
double separatedBelow(double x)
{
    double limit = x - separation;
    while (x - limit < separation)
        limit = std::nextafter(limit, -1.0);
    return limit;
}

bool onDiagonal(const std::vector<ToneCurvePoint>& points)
{
    // Points on y = x have slope 1 throughout, so the curve through them is the identity. An empty
    // list passes as well.
    return std::all_of(points.begin(), points.end(),
                       [](const ToneCurvePoint& p) { return std::abs(p.x - p.y) < 1e-12; });
}

}  // namespace

ToneCurveSettings::ToneCurveSettings(double shadows, double darks, double midtones, double lights,
                                     double highlights, double shadowB, double midpointB, double lightB,
                                     double highlightB, std::vector<ToneCurvePoint> master,
                                     std::vector<ToneCurvePoint> red, std::vector<ToneCurvePoint> green,
                                     std::vector<ToneCurvePoint> blue, std::vector<ToneCurvePoint> luminance,
                                     ToneCurveParametricModel model)
    : parametricModel(model)
    , parametricShadows(shadows)
    , parametricDarks(darks)
    , parametricMidtones(midtones)
    , parametricLights(lights)
    , parametricHighlights(highlights)
    , shadowBoundary(shadowB)
    , midpointBoundary(midpointB)
    , lightBoundary(lightB)
    , highlightBoundary(highlightB)
    , masterPoints(std::move(master))
    , redPoints(std::move(red))
    , greenPoints(std::move(green))
    , bluePoints(std::move(blue))
    , luminancePoints(std::move(luminance))
{
    // Needs the model to be set already, because the boundary rules depend on it. The amounts are
    // stored as given.
    canonicalize();
}

// The canonical form of one list:
//  1. non-finite x becomes 0.5, non-finite y the (clamped) x; both are clamped to 0…1, and
//     x within 1/1023 of an end snaps to that end;
//  2. stable sort by x; of points crowding closer than 1/1023 the leftmost (or, at equal x,
//     the first given) wins;
//  3. the ends (0, 0) and (1, 1) are added when missing;
//  4. beyond 16 points the first 15 and the last one are kept.
std::vector<ToneCurvePoint> ToneCurveSettings::canonicalPoints(const std::vector<ToneCurvePoint>& input)
{
    // Stays empty rather than gaining end points, so an untouched channel remains distinguishable
    // from an edited one.
    if (input.empty())
        return {};

    std::vector<ToneCurvePoint> points;
    points.reserve(input.size() + 2);
    for (ToneCurvePoint p : input) {
        double x = std::isfinite(p.x) ? p.x : 0.5;
        x = std::clamp(x, 0.0, 1.0);
        // Uses x before it snaps: x = 0.0005 with a NaN y is stored as (0, 0.0005).
        double y = std::isfinite(p.y) ? p.y : x;
        y = std::clamp(y, 0.0, 1.0);
        if (x < separation)
            x = 0.0;
        else if (x > upperSnap)
            x = 1.0;
        points.push_back({x, y});
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const ToneCurvePoint& a, const ToneCurvePoint& b) { return a.x < b.x; });

    std::vector<ToneCurvePoint> kept;
    kept.reserve(points.size() + 2);
    // Distance is measured from the last point kept, not the last one seen. Of 0.5, 0.5006 and
    // 0.5012 the second is dropped, but the third is 0.0012 from the first and stays.
    for (const ToneCurvePoint& p : points)
        if (kept.empty() || p.x - kept.back().x >= separation)
            kept.push_back(p);

    if (kept.front().x == 0.0)
        kept.front().x = 0.0;  // a stored -0 becomes 0
    else
        kept.insert(kept.begin(), ToneCurvePoint{0.0, 0.0});
    // Only a missing end is added; a given end point keeps its own y, so (1, 0.8) stays.
    if (kept.back().x != 1.0)
        kept.push_back({1.0, 1.0});

    // Comes after the ends are in place, so the last point saved here is the one at x = 1. Of 20
    // points, the first 15 and the 20th remain.
    if (kept.size() > static_cast<std::size_t>(maximumPointCount)) {
        ToneCurvePoint last = kept.back();
        kept.resize(maximumPointCount - 1);
        kept.push_back(last);
    }
    return kept;
}

std::vector<ToneCurvePoint> ToneCurveSettings::materializedPoints(const std::vector<ToneCurvePoint>& points)
{
    // Unlike canonicalPoints this never returns an empty list, which gives curve evaluation and
    // the point edits two ends to work with.
    if (points.empty())
        return {{0.0, 0.0}, {1.0, 1.0}};
    return canonicalPoints(points);
}

// Each boundary first takes its model's default when it is not finite, then is clamped
// (lower bound first) to keep 0.05 from the boundary before it. In the four-region model the
// light boundary is unused and only kept in 0…1.
void ToneCurveSettings::canonicalizeBoundaries()
{
    // Runs from left to right, since each lower bound uses the boundary just settled. The upper
    // limits leave room for those still to come: in the five-region model a shadow boundary of 0.9
    // becomes 0.85 and pushes default ones to 0.9, 0.95 and 1.
    auto finiteOr = [](double value, double fallback) { return std::isfinite(value) ? value : fallback; };
    constexpr double gap = minimumBoundarySeparation;
    if (parametricModel == ToneCurveParametricModel::fiveRegion) {
        shadowBoundary = clampLowerFirst(finiteOr(shadowBoundary, 0.2), 0.0, 0.85);
        midpointBoundary = clampLowerFirst(finiteOr(midpointBoundary, 0.4), shadowBoundary + gap, 0.9);
        lightBoundary = clampLowerFirst(finiteOr(lightBoundary, 0.6), midpointBoundary + gap, 0.95);
        highlightBoundary = clampLowerFirst(finiteOr(highlightBoundary, 0.8), lightBoundary + gap, 1.0);
    } else {
        shadowBoundary = clampLowerFirst(finiteOr(shadowBoundary, 0.25), 0.0, 0.9);
        midpointBoundary = clampLowerFirst(finiteOr(midpointBoundary, 0.5), shadowBoundary + gap, 0.95);
        lightBoundary = clampLowerFirst(finiteOr(lightBoundary, 0.6), 0.0, 1.0);
        highlightBoundary = clampLowerFirst(finiteOr(highlightBoundary, 0.75), midpointBoundary + gap, 1.0);
    }
}

void ToneCurveSettings::canonicalize()
{
    canonicalizeBoundaries();
    for (ToneCurveChannel channel : allCases<ToneCurveChannel>()) {
        // A reference, so that the assignment below changes the stored list.
        auto& list = mutablePoints(channel);
        list = canonicalPoints(list);
    }
}

ToneCurveSettings ToneCurveSettings::canonicalized() const
{
    ToneCurveSettings copy = *this;
    copy.canonicalize();
    return copy;
}

std::vector<ToneCurvePoint>& ToneCurveSettings::mutablePoints(ToneCurveChannel channel)
{
    switch (channel) {
    case ToneCurveChannel::master: return masterPoints;
    case ToneCurveChannel::red: return redPoints;
    case ToneCurveChannel::green: return greenPoints;
    case ToneCurveChannel::blue: return bluePoints;
    case ToneCurveChannel::luminance: return luminancePoints;
    }
    // Reached only by a value outside the enum.
    return masterPoints;
}

const std::vector<ToneCurvePoint>& ToneCurveSettings::storedPoints(ToneCurveChannel channel) const
{
    // Shares the switch above; the cast is sound because mutablePoints changes nothing and the
    // result is handed out as const.
    return const_cast<ToneCurveSettings*>(this)->mutablePoints(channel);
}

std::vector<ToneCurvePoint> ToneCurveSettings::points(ToneCurveChannel channel) const
{
    return materializedPoints(storedPoints(channel));
}

void ToneCurveSettings::setPoints(const std::vector<ToneCurvePoint>& points, ToneCurveChannel channel)
{
    mutablePoints(channel) = canonicalPoints(points);
}

bool ToneCurveSettings::rgbCurveIsIdentity() const
{
    // All five amounts count, whichever model is set.
    if (parametricShadows != 0.0 || parametricDarks != 0.0 || parametricMidtones != 0.0 ||
        parametricLights != 0.0 || parametricHighlights != 0.0)
        return false;
    // The canonical form is tested, so the ends it would add take part. Luminance is left out and
    // has its own test.
    for (const auto* list : {&masterPoints, &redPoints, &greenPoints, &bluePoints})
        if (!onDiagonal(canonicalPoints(*list)))
            return false;
    return true;
}

bool ToneCurveSettings::luminanceCurveIsIdentity() const
{
    return onDiagonal(canonicalPoints(luminancePoints));
}

std::optional<int> ToneCurveSettings::addPoint(double x, double y, ToneCurveChannel channel)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    // For an untouched channel this already holds the two ends, so the limit below counts them.
    std::vector<ToneCurvePoint> list = points(channel);
    // An x this close to an end would snap to it or crowd it, so it is refused.
    if (list.size() >= static_cast<std::size_t>(maximumPointCount) || x <= separation || x >= upperSnap)
        return std::nullopt;
    // Checked beforehand, because setPoints would quietly drop one of two crowded points.
    for (const ToneCurvePoint& p : list)
        if (std::abs(p.x - x) < separation)
            return std::nullopt;

    // Appended out of order; setPoints sorts it into place.
    list.push_back({x, std::clamp(y, 0.0, 1.0)});
    setPoints(list, channel);

    // Finds where sorting put the new point. Adding (0.5, 0.7) to an empty channel stores three
    // points and returns 1.
    const auto& stored = storedPoints(channel);
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (std::abs(stored[i].x - x) <= indexMatchDistance)
            return static_cast<int>(i);
    return std::nullopt;
}

bool ToneCurveSettings::movePoint(int index, double x, double y, ToneCurveChannel channel)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    std::vector<ToneCurvePoint> list = points(channel);
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return false;

    const std::size_t i = static_cast<std::size_t>(index);
    ToneCurvePoint& point = list[i];
    point.y = std::clamp(y, 0.0, 1.0);
    // The end points move only in y.
    if (i == 0)
        point.x = 0.0;
    else if (i == list.size() - 1)
        point.x = 1.0;
    else
        point.x = clampLowerFirst(x, separatedAbove(list[i - 1].x), separatedBelow(list[i + 1].x));

    setPoints(list, channel);
    return true;
}

bool ToneCurveSettings::removePoint(int index, ToneCurveChannel channel)
{
    std::vector<ToneCurvePoint> list = points(channel);
    // Refuses both end points. The list has at least two entries, so size() - 1 does not wrap.
    if (index <= 0 || static_cast<std::size_t>(index) >= list.size() - 1)
        return false;
    list.erase(list.begin() + index);
    setPoints(list, channel);
    return true;
}

void ToneCurveSettings::reset(ToneCurveChannel channel)
{
    // Empty means identity, so no end points are stored.
    mutablePoints(channel).clear();
}

// Replaces the whole object: model, amounts and boundaries go back to their defaults along with
// the points.
void ToneCurveSettings::resetAll()
{
    *this = ToneCurveSettings();
}

void ToneCurveSettings::setBoundary(int index, double value)
{
    if (!std::isfinite(value))
        return;
    // The limits below are taken from the neighbours, which must be finite and spaced first. This
    // happens even when the index is then ignored.
    canonicalizeBoundaries();
    constexpr double gap = minimumBoundarySeparation;
    if (parametricModel == ToneCurveParametricModel::fiveRegion) {
        switch (index) {
        case 0: shadowBoundary = clampLowerFirst(value, 0.0, midpointBoundary - gap); break;
        // The moved boundary stops at its neighbours instead of pushing them: with light at 0.6, a
        // midpoint of 0.9 becomes 0.55.
        case 1: midpointBoundary = clampLowerFirst(value, shadowBoundary + gap, lightBoundary - gap); break;
        case 2: lightBoundary = clampLowerFirst(value, midpointBoundary + gap, highlightBoundary - gap); break;
        case 3: highlightBoundary = clampLowerFirst(value, lightBoundary + gap, 1.0); break;
        default: break;
        }
    } else {
        switch (index) {
        case 0: shadowBoundary = clampLowerFirst(value, 0.0, midpointBoundary - gap); break;
        case 1: midpointBoundary = clampLowerFirst(value, shadowBoundary + gap, highlightBoundary - gap); break;
        // Index 2 is the highlight boundary here but the light boundary in the five-region model,
        // because this model has only three in use.
        case 2: highlightBoundary = clampLowerFirst(value, midpointBoundary + gap, 1.0); break;
        default: break;
        }
    }
}

}  // namespace brisane

std::size_t std::hash<brisane::ToneCurveSettings>::operator()(const brisane::ToneCurveSettings& s) const noexcept
{
    // Hashes the stored values without canonicalising, so an empty list and one with explicit
    // diagonal ends can hash differently although they draw the same curve.
    return brisane::hashValues(brisane::rawValue(s.parametricModel), s.parametricShadows, s.parametricDarks,
                               s.parametricMidtones, s.parametricLights, s.parametricHighlights,
                               s.shadowBoundary, s.midpointBoundary, s.lightBoundary, s.highlightBoundary,
                               s.masterPoints, s.redPoints, s.greenPoints, s.bluePoints, s.luminancePoints);
}
