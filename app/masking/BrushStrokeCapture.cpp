/*
 * Thins pointer positions into a stroke and turns it into fractions of the image when it ends.
 * Each drag first updates the hover position, and whether one is set then decides if the point can
 * count; finish empties the recorded points, so the next press starts a new stroke.
 */
#include "app/masking/BrushStrokeCapture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quessel {

using brisane::Point;
using brisane::Rect;

double brushPointSpacing(double radius)
{
    return std::max(0.5 * radius, 3.0);
}

void BrushStrokeCapture::hover(Point position, const Rect& image)
{
    hover_ = image.contains(position) ? std::optional<Point>(position) : std::nullopt;
}

bool BrushStrokeCapture::drag(Point position, const Rect& image, double radius)
{
    hover(position, image);
    if (!hover_)
        return false;
    if (!points_.empty()) {
        const Point& last = points_.back();
        // With a radius of 20 the spacing is 10: a move of 9 is dropped, one of exactly 10 is
        // kept.
        if (std::hypot(position.x - last.x, position.y - last.y) < brushPointSpacing(radius))
            return false;
    }
    points_.push_back(position);
    return true;
}

std::optional<FinishedBrushStroke> BrushStrokeCapture::finish(const Rect& image, double radius)
{
    // Emptied before the checks, so a refused stroke leaves no points behind for the next one.
    const std::vector<Point> points = std::exchange(points_, {});
    if (points.empty() || image.width <= 0 || image.height <= 0)
        return std::nullopt;
    FinishedBrushStroke stroke;
    stroke.points.reserve(points.size());
    for (const Point& point : points)
        stroke.points.push_back({(point.x - image.x) / image.width, (point.y - image.y) / image.height});
    stroke.radius = radius / image.width;
    return stroke;
}

}  // namespace quessel
