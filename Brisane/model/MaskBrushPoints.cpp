/*
 * Implements copy-on-write for a list of brush points. Reads go through vector(); push_back and
 * reserve go through ownVector(), which detaches from shared storage first, while clear() just
 * drops its own reference and leaves other copies intact.
 */
#include "Brisane/model/MaskBrushPoints.h"

namespace brisane {

MaskBrushPoints::MaskBrushPoints(std::vector<MaskBrushPoint> points)
    : points_(std::make_shared<std::vector<MaskBrushPoint>>(std::move(points)))
{
}

MaskBrushPoints::MaskBrushPoints(std::initializer_list<MaskBrushPoint> points)
    : MaskBrushPoints(std::vector<MaskBrushPoint>(points))
{
}

const std::vector<MaskBrushPoint>& MaskBrushPoints::vector() const
{
    // Stands in for a null pointer, so that a reference can be returned without allocating.
    static const std::vector<MaskBrushPoint> none;
    return points_ ? *points_ : none;
}

void MaskBrushPoints::push_back(const MaskBrushPoint& point)
{
    ownVector().push_back(point);
}

void MaskBrushPoints::reserve(std::size_t count)
{
    ownVector().reserve(count);
}

void MaskBrushPoints::clear()
{
    points_.reset();
}

std::vector<MaskBrushPoint>& MaskBrushPoints::ownVector()
{
    // A count above 1 means another copy holds the list, so it is duplicated; a sole owner changes
    // it in place.
    if (!points_)
        points_ = std::make_shared<std::vector<MaskBrushPoint>>();
    else if (points_.use_count() > 1)
        points_ = std::make_shared<std::vector<MaskBrushPoint>>(*points_);
    return *points_;
}

bool operator==(const MaskBrushPoints& a, const MaskBrushPoints& b)
{
    // Comparing contents as the fallback makes a null list equal to an allocated empty one.
    return a.points_ == b.points_ || a.vector() == b.vector();
}

}  // namespace brisane
