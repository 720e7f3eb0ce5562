/*
 * Works out where a stroke's source handle is drawn and whether a point grabs it.
 * makeHealSourceHandle picks an anchor dab, puts the source at its known position or at a default
 * spot, adds the drag translation, and derives the circles and the connecting line. The handle's
 * contains then tests points against those same circles. Image-normalised positions become overlay
 * points through the image rectangle, and the handle's start source is converted back.
 */
#include "app/canvas/HealSourceHandle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quessel {

namespace {

// Beyond this distance outside a ring, and this far inside it, the pointer does not grab.
constexpr double grabBand = 6;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The width alone is enough because circleAround builds square rectangles.
double circleRadius(const QRectF& circle)
{
    return circle.width() / 2;
}

QRectF circleAround(QPointF centre, double radius)
{
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

// Edges included.
bool holds(const QRectF& rect, QPointF point)
{
    return point.x() >= rect.left() && point.x() <= rect.right() && point.y() >= rect.top()
        && point.y() <= rect.bottom();
}

QPointF displayPosition(QPointF normalised, const QRectF& rect)
{
    return {rect.left() + normalised.x() * rect.width(), rect.top() + normalised.y() * rect.height()};
}

// The inverse of displayPosition. It divides by the rectangle's size, so callers must rule out an
// empty one first, as makeHealSourceHandle does.
QPointF normalisedPosition(QPointF point, const QRectF& rect)
{
    return {(point.x() - rect.left()) / rect.width(), (point.y() - rect.top()) / rect.height()};
}

QPointF toQPoint(const brisane::Point& point)
{
    return {point.x, point.y};
}

// The distance to the nearest edge, negative outside. In a 100 by 100 rectangle at the origin,
// (10, 40) gives 10 and (-5, 40) gives -5.
double clearance(QPointF point, const QRectF& inner)
{
    return std::min({point.x() - inner.left(), inner.right() - point.x(), point.y() - inner.top(),
                     inner.bottom() - point.y()});
}

bool isUnsettled(HealSourceState state)
{
    return state == HealSourceState::searching || state == HealSourceState::notRequested;
}

}  // namespace

// The radius is a fraction of the image's width, not its height, so the dab stays round in any
// image shape: 0.02 in a 600-point wide image gives 12 points. Tiny dabs still get a radius of 1.
QRectF healDabCircle(const HealDabSource& dab, const QRectF& imageRect)
{
    const double radius = std::max(1.0, dab.radius * imageRect.width());
    return circleAround(displayPosition(toQPoint(dab.center), imageRect), radius);
}

namespace heal_handle {

// Pulls the point back along its line from the repair centre, so the direction survives where
// clamping alone would bend it. With inner from 0 to 100 on both axes, centre (50, 50) and point
// (150, 70), the factor is 0.5 and the result (100, 60), not (100, 70). A centre more than half a
// point outside inner gets the plain clamp.
QPointF clampedInto(QPointF point, QPointF repairCentre, const QRectF& inner)
{
    if (holds(inner.adjusted(-0.5, -0.5, 0.5, 0.5), repairCentre)) {
        const QPointF along = point - repairCentre;
        double factor = 1;
        if (along.x() > 0)
            factor = std::min(factor, (inner.right() - repairCentre.x()) / along.x());
        else if (along.x() < 0)
            factor = std::min(factor, (inner.left() - repairCentre.x()) / along.x());
        if (along.y() > 0)
            factor = std::min(factor, (inner.bottom() - repairCentre.y()) / along.y());
        else if (along.y() < 0)
            factor = std::min(factor, (inner.top() - repairCentre.y()) / along.y());
        // The half-point tolerance above can make the factor slightly negative, which would send
        // the point the opposite way.
        point = repairCentre + std::max(factor, 0.0) * along;
    }
    // std::clamp needs its lower bound not to exceed the upper, which the inner std::max ensures.
    return {std::clamp(point.x(), inner.left(), std::max(inner.left(), inner.right())),
            std::clamp(point.y(), inner.top(), std::max(inner.top(), inner.bottom()))};
}

// Finds a place for a source that has no known position. It tries the two directions square to the
// stroke first, taken from the first dab far enough from the centre to give a reliable direction,
// then the four sides. All directions are tried at one distance before the next, so a near spot
// wins over a far one.
QPointF defaultPlacement(const HealStrokeSource& source, QPointF centre, double radius, const QRectF& inner,
                         const std::vector<QRectF>& repairs, const QRectF& imageRect)
{
    const double margin = std::max(6.0, radius);
    std::vector<QPointF> directions;
    for (const HealDabSource& dab : source.dabs) {
        const QPointF along = displayPosition(toQPoint(dab.center), imageRect) - centre;
        const double length = std::hypot(along.x(), along.y());
        if (length >= std::max(1.0, radius)) {
            directions.push_back(QPointF(-along.y(), along.x()) / length);
            directions.push_back(QPointF(along.y(), -along.x()) / length);
            break;
        }
    }
    const QPointF sides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};  // right, left, down, up
    directions.insert(directions.end(), std::begin(sides), std::end(sides));

    const auto clearsRepairs = [&](QPointF candidate) {
        return std::ranges::all_of(repairs, [&](const QRectF& repair) {
            // Compares centres, so both radii count: with source and repair radii of 10, the
            // centres must be at least 21 apart.
            return distance(candidate, repair.center()) >= margin + circleRadius(repair) + 1;
        });
    };
    // With a radius of 10 the distances tried are 36, 54, 81 and so on. The minimum of 1 keeps the
    // multiplication growing, so the search ends even for a zero radius.
    const double first = std::max(1.0, 3.6 * radius);
    const double farthest = first + std::hypot(inner.width(), inner.height());
    for (double reach = first; reach <= farthest; reach *= 1.5)
        for (QPointF direction : directions) {
            const QPointF candidate = centre + reach * direction;
            if (holds(inner, candidate) && clearsRepairs(candidate))
                return candidate;
        }

    // Nothing clears every repair: the nearest spot on the side with the most room.
    QPointF best = centre + first * sides[0];
    // On equal room the earlier side stays, beginning with the right. The result is held inside
    // inner but may overlap a repair.
    for (QPointF direction : sides)
        if (clearance(centre + first * direction, inner) > clearance(best, inner))
            best = centre + first * direction;
    return clampedInto(best, centre, inner);
}

// Samples 32 points on each source circle for one on the image that can be grabbed outside the
// repairs. If there is one, contains lets repairs win where they overlap the ring; if not, the
// ring stays grabbable over them, as otherwise it could not be grabbed at all.
bool cutsRepairs(const std::vector<QRectF>& circles, const std::vector<QRectF>& repairs, const QRectF& imageRect)
{
    constexpr int pointsPerRing = 32;
    for (const QRectF& circle : circles)
        for (int k = 0; k < pointsPerRing; ++k) {
            const double angle = k * 2 * std::numbers::pi / pointsPerRing;
            const QPointF point = circle.center() + circleRadius(circle) * QPointF(std::cos(angle), std::sin(angle));
            if (!holds(imageRect, point))
                continue;
            // This test and the next use the same band as HealSourceHandle::contains, and the two
            // places must change together.
            const bool deepInsideSource = std::ranges::any_of(circles, [&](const QRectF& other) {
                return distance(point, other.center()) < circleRadius(other) - grabBand;
            });
            const bool nearRing = std::ranges::any_of(circles, [&](const QRectF& other) {
                return distance(point, other.center()) <= circleRadius(other) + grabBand;
            });
            const bool inRepair = std::ranges::any_of(repairs, [&](const QRectF& repair) {
                return distance(point, repair.center()) <= circleRadius(repair);
            });
            if (!deepInsideSource && nearRing && !inRepair)
                return true;
        }
    return false;
}

}  // namespace heal_handle

std::optional<HealSourceHandle> makeHealSourceHandle(const HealStrokeSource& source, const QRectF& imageRect,
                                                     std::optional<QSizeF> translation)
{
    const double width = imageRect.width();
    const double height = imageRect.height();
    // Written as a negated comparison, the size test also rejects NaN.
    if (source.state == HealStrokeSourceState::searching || source.state == HealStrokeSourceState::notRequested
        || source.dabs.empty() || !(width > 0) || !(height > 0))
        return std::nullopt;

    // The dab the handle hangs on: the model's anchor with its source, else the first dab once
    // every dab is settled.
    std::size_t anchorIndex = 0;
    std::optional<QPointF> knownSource;
    if (source.anchorDabIndex && *source.anchorDabIndex < source.dabs.size()
        && source.dabs[*source.anchorDabIndex].source) {
        anchorIndex = *source.anchorDabIndex;
        knownSource = toQPoint(*source.dabs[anchorIndex].source);
    } else if (std::ranges::any_of(source.dabs, [](const HealDabSource& dab) { return isUnsettled(dab.state); })) {
        return std::nullopt;
    }

    const QRectF anchorCircle = healDabCircle(source.dabs[anchorIndex], imageRect);
    const double radius = circleRadius(anchorCircle);
    const QPointF centre = anchorCircle.center();
    const double margin = std::max(6.0, radius);
    // Capping the inset at half the size keeps inner from turning inside out: with a margin of 15,
    // an image 20 points high is inset by 10 and inner shrinks to a line.
    const double insetX = std::min(width / 2, margin);
    const double insetY = std::min(height / 2, margin);
    const QRectF inner = imageRect.adjusted(insetX, insetY, -insetX, -insetY);

    HealSourceHandle handle;
    handle.stroke = source.id;
    handle.dabIndex = int(anchorIndex);
    handle.rect = imageRect;
    for (const HealDabSource& dab : source.dabs)
        handle.repairs.push_back(healDabCircle(dab, imageRect));

    QPointF place;
    bool inside = false;
    if (knownSource) {
        place = displayPosition(*knownSource, imageRect);
        // A known source outside the image is drawn pulled inside, and inside remembers that the
        // place is then not the true one.
        inside = holds(imageRect, place);
        if (!inside)
            place = heal_handle::clampedInto(place, centre, inner);
    } else {
        place = heal_handle::defaultPlacement(source, centre, radius, inner, handle.repairs, imageRect);
    }
    const QPointF shift = translation ? QPointF(translation->width(), translation->height()) : QPointF();
    QPointF dragged = place + shift;

    if (holds(imageRect, dragged)) {
        // The whole stroke's circles are shown only when one offset holds for all its dabs and the
        // source lies on the image; otherwise the anchor's circle stands alone. An offset dx of
        // 0.1 in a 600-point wide image moves the circles 60 points right.
        if (source.offsetIsCommon && inside && source.displayOffset) {
            for (const HealDabSource& dab : source.dabs) {
                const QPointF at = displayPosition(
                    {dab.center.x + source.displayOffset->dx, dab.center.y + source.displayOffset->dy}, imageRect);
                handle.circles.push_back(circleAround(at + shift, std::max(1.0, dab.radius * width)));
            }
        } else {
            handle.circles.push_back(circleAround(dragged, radius));
        }
    } else {
        // A drag that leaves the image collapses the handle to one circle held at the edge,
        // towards the pointer.
        dragged = heal_handle::clampedInto(dragged, centre, inner);
        handle.circles.push_back(circleAround(dragged, radius));
    }

    // The check is skipped while a translation is applied, so repairs do not take points from the
    // ring then.
    handle.cutsRepairs = translation ? false : heal_handle::cutsRepairs(handle.circles, handle.repairs, imageRect);
    const double apart = distance(dragged, centre);
    // The line joins the two rims and needs a gap of more than 2 points. With a radius of 10 and
    // centres 50 apart it is 30 long; at 22 apart there is none. The test also keeps the division
    // below from meeting zero.
    if (apart > 2 * radius + 2) {
        const QPointF unit = (dragged - centre) / apart;
        handle.lineStart = centre + radius * unit;
        handle.lineEnd = dragged - radius * unit;
    }
    // Taken from place, not dragged, so the translation is not counted into the start position.
    handle.startSource = normalisedPosition(place, imageRect);
    handle.anchor = {source.id, int(anchorIndex), knownSource};
    handle.dashed = !knownSource || source.state != HealStrokeSourceState::inUse;
    return handle;
}

// Grabs near the rings rather than in their middles: a circle of radius 20 answers from 14 to 26
// points from its centre, while one of radius 6 or less has no dead middle. A point deep inside
// one circle is refused even on another's ring, so overlapping circles grab along their common
// outline.
bool HealSourceHandle::contains(QPointF point) const
{
    if (!holds(rect, point) || circles.empty())
        return false;
    bool onRing = false;
    for (const QRectF& circle : circles) {
        const double away = distance(point, circle.center());
        if (away < circleRadius(circle) - grabBand)
            return false;
        if (away <= circleRadius(circle) + grabBand)
            onRing = true;
    }
    if (!onRing)
        return false;
    if (cutsRepairs && std::ranges::any_of(repairs, [&](const QRectF& repair) {
            return distance(point, repair.center()) <= circleRadius(repair);
        }))
        return false;
    return true;
}

// Remembers one result, for the latest inputs. An empty handle is remembered too, since key_ and
// not handle_ tells whether there is a result.
std::optional<HealSourceHandle> HealHandleMemo::handle(const HealStrokeSource& source, const QRectF& imageRect,
                                                       std::optional<QSizeF> translation)
{
    Key key{source, imageRect, translation};
    if (key_ && *key_ == key)
        return handle_;
    ++computations_;
    handle_ = makeHealSourceHandle(source, imageRect, translation);
    key_ = std::move(key);
    return handle_;
}

// Searches from the last stroke back, so where repairs overlap the one drawn on top is found.
// Unlike the source handle, the full disc counts, edge included.
std::optional<HealStrokeID> healStrokeID(QPointF point, const std::vector<HealStrokeSource>& sources,
                                         const QRectF& imageRect)
{
    for (auto source = sources.rbegin(); source != sources.rend(); ++source)
        for (const HealDabSource& dab : source->dabs) {
            const QRectF circle = healDabCircle(dab, imageRect);
            if (distance(point, circle.center()) <= circleRadius(circle))
                return source->id;
        }
    return std::nullopt;
}

}  // namespace quessel
