#include "app/masking/MaskEditGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Brisane/model/MaskComponent.h"

namespace quessel {

using brisane::Point;
using brisane::Rect;

namespace {

// How far a right press may be from a gradient's end, and from its line, to take it.
constexpr double endGrabDistance = 14;
constexpr double lineGrabDistance = 8;

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The distance from `point` to the segment from `a` to `b`, the projection kept on the segment;
// a segment of no length is measured to `a`.
double distanceToSegment(Point point, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared == 0)
        return distance(point, a);
    const double t = std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    return distance(point, {a.x + t * dx, a.y + t * dy});
}

// The travel along one axis, limited so that both ends stay within 0…1. Ends stored outside
// the image would give a lower limit above the upper one; each limit is widened to include 0
// so that such a gradient stays where it is or moves back in.
double limitedTravel(double travel, double first, double second)
{
    const double lower = std::min(-std::min(first, second), 0.0);
    const double upper = std::max(1 - std::max(first, second), 0.0);
    return std::clamp(travel, lower, upper);
}

double degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

}  // namespace

std::optional<Point> maskSourcePoint(Point view, const Rect& rect, const MaskDisplayGeometry& geometry)
{
    if (!(rect.width > 0) || !(rect.height > 0) || !geometry)
        return std::nullopt;
    const double u = std::clamp((view.x - rect.x) / rect.width, 0.0, 1.0);
    const double v = std::clamp((view.y - rect.y) / rect.height, 0.0, 1.0);
    const Point source = geometry->sourcePoint({u, v});
    return Point{std::clamp(source.x, 0.0, 1.0), std::clamp(source.y, 0.0, 1.0)};
}

std::optional<Point> maskViewPoint(Point source, const Rect& rect, const MaskDisplayGeometry& geometry)
{
    if (!geometry)
        return std::nullopt;
    const std::optional<Point> crop = geometry->normalizedCropPoint(source);
    if (!crop)
        return std::nullopt;
    return Point{rect.x + rect.width * crop->x, rect.y + rect.height * crop->y};
}

double maskSourceAspect(double width, double height)
{
    if (!(height >= 1) || !std::isfinite(width))
        return 1;
    return width / height;
}

MaskHandleSizes maskHandleSizes(double textScale)
{
    return {16 * textScale, 20 * textScale, 8 * textScale};
}

std::optional<LinearDragTarget> linearDragTarget(const std::vector<LinearDragZone>& zones, Point point)
{
    for (const LinearDragZone& zone : zones) {
        if (distance(point, zone.start) <= endGrabDistance)
            return LinearDragTarget{zone, false, true, {}};
        if (distance(point, zone.end) <= endGrabDistance)
            return LinearDragTarget{zone, false, false, {}};
    }
    for (const LinearDragZone& zone : zones)
        if (distanceToSegment(point, zone.start, zone.end) <= lineGrabDistance)
            return LinearDragTarget{zone, true, false, point};
    return std::nullopt;
}

Point linearGradientOffset(Point start, Point end, Point grab, Point current)
{
    return {limitedTravel(current.x - grab.x, start.x, end.x), limitedTravel(current.y - grab.y, start.y, end.y)};
}

RadialAxisEnds radialAxisEnds(const brisane::MaskComponent& component, double aspect)
{
    const double theta = component.radialAngleDegrees * std::numbers::pi / 180;
    const double cx = component.centerX;
    const double cy = component.centerY;
    return {
        {cx + std::cos(theta) * component.radiusX, cy + std::sin(theta) * aspect * component.radiusX},
        {cx - std::sin(theta) * component.radiusY / aspect, cy + std::cos(theta) * component.radiusY},
    };
}

Point rotationKnobCentre(Point centre, Point end, double distanceBeyond)
{
    const double vx = end.x - centre.x;
    const double vy = end.y - centre.y;
    const double length = std::max(std::hypot(vx, vy), 0.0001);
    const double reach = (length + distanceBeyond) / length;
    return {centre.x + vx * reach, centre.y + vy * reach};
}

std::optional<double> RadialTurnTracker::turn(Point source, Point centre, double aspect)
{
    const double dx = source.x - centre.x;
    const double dy = (source.y - centre.y) / aspect;
    if (std::abs(dx) <= 1e-9 && std::abs(dy) <= 1e-9)
        return std::nullopt;
    const double raw = degrees(std::atan2(dy, dx));
    if (!previous_) {
        previous_ = raw;
        return std::nullopt;
    }
    double change = std::fmod(raw - *previous_, 360.0);
    if (change > 180)
        change -= 360;
    if (change < -180)
        change += 360;
    previous_ = raw;
    if (change == 0)
        return std::nullopt;
    return change;
}

}  // namespace quessel
