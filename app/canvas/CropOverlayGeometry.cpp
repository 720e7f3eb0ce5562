/*
 * Works out the crop overlay's zones, drags and frames in layer points, with y growing downwards.
 * cropHitZone and beginCropDrag sort a pointer position into handle, inside or outside;
 * cropDragEdit then turns the fixed drag and the latest pointer into a new frame and angle.
 * Dragging is done in layer points, while the result is normalised to the straightened bounds and
 * passed through CropGeometry::constrainedCrop last. Nothing is kept between calls: what a drag
 * must remember is in its CropDrag.
 */
#include "app/canvas/CropOverlayGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Brisane/model/CropGeometry.h"

namespace quessel {

using brisane::CropGeometry;
using brisane::Point;
using brisane::Rect;

namespace {

// A corner answers true for two of these four tests and an edge handle for one, so the resizing
// code can treat each axis by itself.
bool isLeftSide(CropHandle h)
{
    return h == CropHandle::topLeft || h == CropHandle::left || h == CropHandle::bottomLeft;
}
bool isTopSide(CropHandle h)
{
    return h == CropHandle::topLeft || h == CropHandle::top || h == CropHandle::topRight;
}
bool isRightSide(CropHandle h)
{
    return h == CropHandle::topRight || h == CropHandle::right || h == CropHandle::bottomRight;
}
bool isBottomSide(CropHandle h)
{
    return h == CropHandle::bottomRight || h == CropHandle::bottom || h == CropHandle::bottomLeft;
}

Point clampedInto(const Rect& bounds, Point p)
{
    return {std::min(bounds.maxX(), std::max(bounds.minX(), p.x)),
            std::min(bounds.maxY(), std::max(bounds.minY(), p.y))};
}

Rect movedFrame(const CropDrag& drag, Point p, const Rect& bounds)
{
    const Rect& a = drag.anchor;
    // The grip is the pointer's offset from the frame's top left corner at the press, so the frame
    // does not jump to the pointer. With a grip of 20, a width of 100, bounds from 0 to 200 and
    // the pointer at 150, x would be 130 and is held at 100.
    const double x = std::min(bounds.maxX() - a.width, std::max(bounds.minX(), p.x - drag.grip.x));
    const double y = std::min(bounds.maxY() - a.height, std::max(bounds.minY(), p.y - drag.grip.y));
    return {x, y, a.width, a.height};
}

Rect freelyResizedFrame(CropHandle h, Point p, const Rect& a, const Rect& bounds)
{
    // A dragged edge stops cropFrameMinimumSide short of the opposite edge instead of crossing it;
    // edges the handle does not own keep the anchor's place.
    const double minX = isLeftSide(h) ? std::min(a.maxX() - cropFrameMinimumSide, p.x) : a.minX();
    const double minY = isTopSide(h) ? std::min(a.maxY() - cropFrameMinimumSide, p.y) : a.minY();
    const double maxX = isRightSide(h) ? std::max(minX + cropFrameMinimumSide, p.x) : a.maxX();
    const double maxY = isBottomSide(h) ? std::max(minY + cropFrameMinimumSide, p.y) : a.maxY();
    // The minimum side can push an edge past the bounds when the fixed edge is close to them. The
    // cut comes last, so there the frame ends up smaller than the minimum.
    return Rect{minX, minY, maxX - minX, maxY - minY}.intersection(bounds);
}

Rect cornerLockedFrame(CropHandle h, Point p, const Rect& a, const Rect& b, double r, double minWidth)
{
    // The corner opposite the handle stays put, and the distances below are measured from it,
    // positive in the direction that enlarges the frame.
    const Point c{isLeftSide(h) ? a.maxX() : a.minX(), isTopSide(h) ? a.maxY() : a.minY()};
    const double dx = isLeftSide(h) ? c.x - p.x : p.x - c.x;
    const double dy = isTopSide(h) ? c.y - p.y : p.y - c.y;
    // The width at the point nearest the pointer on the diagonal with this ratio. For r = 2, dx =
    // 100 and dy = 0 it is 2 · 200 / 5 = 80, which gives a height of 40.
    const double projected = r * (dy + r * dx) / (r * r + 1);
    const double roomX = isLeftSide(h) ? c.x - b.minX() : b.maxX() - c.x;
    const double roomY = isTopSide(h) ? c.y - b.minY() : b.maxY() - c.y;
    // The room is applied after the minimum, so the bounds win when both cannot hold. The vertical
    // room counts as a width: with r = 2 and 100 points of height left, the width stops at 200.
    const double width = std::min(r * roomY, std::min(roomX, std::max(projected, minWidth)));
    const double height = width / r;
    return {isLeftSide(h) ? c.x - width : c.x, isTopSide(h) ? c.y - height : c.y, width, height};
}

Rect sideLockedFrame(CropHandle h, Point p, const Rect& a, const Rect& b, double r, double minWidth)
{
    const bool left = h == CropHandle::left;
    const double fixedX = left ? a.maxX() : a.minX();
    const double cy = a.midY();
    const double dragged = left ? fixedX - p.x : p.x - fixedX;
    const double room = left ? fixedX - b.minX() : b.maxX() - fixedX;
    // The height grows evenly about the anchor's middle, so the nearer of the top and bottom
    // bounds limits it. With cy = 100 in bounds from 0 to 300 and r = 1.5, the height can reach
    // 200 and the width 300.
    const double verticalLimit = r * 2 * std::min(b.maxY() - cy, cy - b.minY());
    const double width = std::min(verticalLimit, std::min(room, std::max(dragged, minWidth)));
    const double height = width / r;
    return {left ? fixedX - width : fixedX, cy - height / 2, width, height};
}

// The counterpart of sideLockedFrame for the top and bottom handles: the height leads, the width
// follows from the ratio and grows evenly about the anchor's middle.
Rect endLockedFrame(CropHandle h, Point p, const Rect& a, const Rect& b, double r, double minWidth)
{
    const bool top = h == CropHandle::top;
    const double fixedY = top ? a.maxY() : a.minY();
    const double cx = a.midX();
    const double dragged = top ? fixedY - p.y : p.y - fixedY;
    const double room = top ? fixedY - b.minY() : b.maxY() - fixedY;
    const double horizontalLimit = 2 * std::min(b.maxX() - cx, cx - b.minX()) / r;
    const double height = std::min(horizontalLimit, std::min(room, std::max(dragged, minWidth / r)));
    const double width = r * height;
    return {cx - width / 2, top ? fixedY - height : fixedY, width, height};
}

}  // namespace

Point cropHandlePoint(CropHandle handle, const Rect& r)
{
    switch (handle) {
    case CropHandle::topLeft: return {r.minX(), r.minY()};
    case CropHandle::top: return {r.midX(), r.minY()};
    case CropHandle::topRight: return {r.maxX(), r.minY()};
    case CropHandle::right: return {r.maxX(), r.midY()};
    case CropHandle::bottomRight: return {r.maxX(), r.maxY()};
    case CropHandle::bottom: return {r.midX(), r.maxY()};
    case CropHandle::bottomLeft: return {r.minX(), r.maxY()};
    case CropHandle::left: return {r.minX(), r.midY()};
    }
    return {r.minX(), r.minY()};
}

// The upright box around the picture turned about its centre. A 400 × 300 picture at 30° needs
// about 346.4 + 150 = 496.4 by 200 + 259.8 = 459.8. The absolute values make a turn either way
// give the same box.
Rect straightenedBounds(const Rect& imageRect, double angleDegrees)
{
    const Rect image = imageRect.standardized();
    const double a = CropGeometry::clampedStraightenDegrees(angleDegrees) * std::numbers::pi / 180;
    const double c = std::abs(std::cos(a));
    const double s = std::abs(std::sin(a));
    const double width = c * image.width + s * image.height;
    const double height = s * image.width + c * image.height;
    return {image.midX() - width / 2, image.midY() - height / 2, width, height};
}

Rect cropFrameRect(const Rect& frame, const Rect& bounds)
{
    return {bounds.minX() + frame.x * bounds.width, bounds.minY() + frame.y * bounds.height,
            frame.width * bounds.width, frame.height * bounds.height};
}

// The inverse of cropFrameRect. It divides by the bounds' sides, so both must be above zero.
Rect normalisedCropFrame(const Rect& frameRect, const Rect& bounds)
{
    return {(frameRect.minX() - bounds.minX()) / bounds.width, (frameRect.minY() - bounds.minY()) / bounds.height,
            frameRect.width / bounds.width, frameRect.height / bounds.height};
}

std::optional<CropHandle> caughtCropHandle(Point p, const Rect& frameRect)
{
    std::optional<CropHandle> nearest;
    double nearestDistance = 0;
    for (const CropHandle handle : allCropHandles) {
        const Point h = cropHandlePoint(handle, frameRect);
        const double d = std::hypot(p.x - h.x, p.y - h.y);
        // On a small frame the catch circles overlap, so the nearest handle wins; at equal
        // distance the earlier one in allCropHandles is kept.
        if (d <= cropHandleCatchRadius && (!nearest || d < nearestDistance)) {
            nearest = handle;
            nearestDistance = d;
        }
    }
    return nearest;
}

CropZone cropHitZone(Point p, const Rect& frameRect)
{
    // Handles come first because their catch circles reach both into the frame and out of it.
    if (const auto handle = caughtCropHandle(p, frameRect))
        return CropZone::onHandle(*handle);
    if (frameRect.contains(p))
        return CropZone::inside();
    return CropZone::outside(rotationCursorSector(p, {frameRect.midX(), frameRect.midY()}));
}

int rotationCursorSector(Point p, Point centre)
{
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    const double quarterPi = std::numbers::pi / 4;
    // Eighths of a turn, counted from straight above the centre: above is 0, left 2, below 4 and
    // right 6.
    const auto s = static_cast<long>(std::round((std::atan2(dy, -dx) + std::numbers::pi / 2) / quarterPi));
    // The remainder of a negative number is negative in C++, so it is folded back: up and to the
    // right gives -1, which becomes 7.
    return static_cast<int>(((s % 8) + 8) % 8);
}

CropDrag beginCropDrag(Point start, const Rect& frameRect, double angleDegrees)
{
    CropDrag drag;
    drag.anchor = frameRect;
    if (const auto handle = caughtCropHandle(start, frameRect)) {
        drag.kind = CropDrag::Kind::resize;
        drag.handle = *handle;
    } else if (frameRect.contains(start)) {
        drag.kind = CropDrag::Kind::move;
        drag.grip = {start.x - frameRect.minX(), start.y - frameRect.minY()};
    } else {
        drag.kind = CropDrag::Kind::rotate;
        drag.anchorAngle = angleDegrees;
        // The bearing is taken about the frame's centre, the same point rotatedCropAngle measures
        // from.
        drag.startBearing = std::atan2(start.y - frameRect.midY(), start.x - frameRect.midX());
    }
    return drag;
}

Rect ratioLockedCropFrame(CropHandle handle, Point p, const Rect& anchor, const Rect& bounds, double ratio)
{
    // The least width at which neither side falls below the minimum. At a ratio of 1.5 the width
    // is 1.5 minimum sides and the height one; at 0.5 the width is one and the height two.
    const double minWidth = std::max(cropFrameMinimumSide * ratio, cropFrameMinimumSide);
    switch (handle) {
    case CropHandle::left:
    case CropHandle::right: return sideLockedFrame(handle, p, anchor, bounds, ratio, minWidth);
    case CropHandle::top:
    case CropHandle::bottom: return endLockedFrame(handle, p, anchor, bounds, ratio, minWidth);
    default: return cornerLockedFrame(handle, p, anchor, bounds, ratio, minWidth);
    }
}

Rect draggedCropFrame(const CropDrag& drag, Point location, const Rect& bounds, std::optional<double> aspectRatio)
{
    // Rotate drags do not come here, as cropDragEdit answers them first; their pointer must stay
    // free to leave the bounds.
    const Point p = clampedInto(bounds, location);
    if (drag.kind == CropDrag::Kind::move)
        return movedFrame(drag, p, bounds);
    if (aspectRatio)
        return ratioLockedCropFrame(drag.handle, p, drag.anchor, bounds, *aspectRatio);
    return freelyResizedFrame(drag.handle, p, drag.anchor, bounds);
}

double rotatedCropAngle(const CropDrag& drag, Point location)
{
    const double bearing = std::atan2(location.y - drag.anchor.midY(), location.x - drag.anchor.midX());
    const double raw = bearing - drag.startBearing;
    // Sine and cosine bring the difference back within half a turn. From a bearing of 170° to one
    // of -170° the raw difference is -340°, but the sweep is 20°.
    const double swept = std::atan2(std::sin(raw), std::cos(raw));
    // With y downwards a clockwise sweep is positive and lowers the angle: 20° clockwise from 0
    // gives -20°.
    return CropGeometry::clampedStraightenDegrees(drag.anchorAngle - swept * 180 / std::numbers::pi);
}

CropOverlayEdit cropDragEdit(const CropDrag& drag, Point location, const Rect& imageRect, double angleDegrees,
                      std::optional<double> aspectRatio)
{
    const Rect image = imageRect.standardized();
    if (drag.kind == CropDrag::Kind::rotate) {
        const double angle = rotatedCropAngle(drag, location);
        // The anchor is normalised again to the bounds at the new angle, so the frame keeps its
        // place and size on the screen while the picture turns beneath it, unless constrainedCrop
        // has to change it.
        const Rect frame = normalisedCropFrame(drag.anchor, straightenedBounds(image, angle));
        return {CropGeometry::constrainedCrop(frame, angle, image.width, image.height), angle};
    }
    const Rect bounds = straightenedBounds(image, angleDegrees);
    const Rect frame = normalisedCropFrame(draggedCropFrame(drag, location, bounds, aspectRatio), bounds);
    return {CropGeometry::constrainedCrop(frame, angleDegrees, image.width, image.height), angleDegrees};
}

std::optional<double> originalCropRatio(brisane::Size imagePixels, double angleDegrees, const Rect& frame)
{
    const double w = imagePixels.width;
    const double h = imagePixels.height;
    // Written as negations so that a NaN side is refused as well.
    if (!(w >= 1) || !(h >= 1))
        return std::nullopt;
    const Rect straightened = straightenedBounds({0, 0, w, h}, angleDegrees);
    const double r = w / h;
    // Normalised sides cannot be compared directly, so they are scaled to pixels first. In a 3000
    // × 2000 picture at 0°, a frame 0.4 wide and 0.9 high is 1200 × 1800, so the ratio is the
    // upright 2/3 and not 3/2.
    const bool landscapeOrSquare = frame.width * straightened.width >= frame.height * straightened.height;
    return landscapeOrSquare ? std::max(r, 1 / r) : std::min(r, 1 / r);
}

}  // namespace quessel
