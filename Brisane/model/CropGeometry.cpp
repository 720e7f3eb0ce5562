/*
 * Maps points and rectangles between the stored image, the turned and mirrored display frame, and
 * the box around the straightened picture. Rectangles go through the point mappings by two
 * opposite corners. Straightening works in pixels about the centre, since normalised axes differ
 * in scale and would skew under a rotation. A crop for output passes through displayRect, then
 * constrainedCrop, and is finally scaled to pixels of the box it was normalised in.
 */
#include "Brisane/model/CropGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brisane {

namespace {

// Its own inverse, so the same helper serves both mapping directions.
double mirroredIf(bool mirrored, double v)
{
    return mirrored ? 1 - v : v;
}

struct Turn {
    double angle;  // radians, of the clamped angle
    double cosine;
    double sine;
};

Turn turnOf(double angleDegrees)
{
    // The clamp comes first, so each caller uses the same limited angle, and one that is not
    // finite becomes exactly 0.
    double angle = CropGeometry::clampedStraightenDegrees(angleDegrees) * std::numbers::pi / 180.0;
    return {angle, std::cos(angle), std::sin(angle)};
}

// The largest scale t ≤ 1 at which every corner offset, turned and added to the centre, keeps
// |x| ≤ limX and |y| ≤ limY. Not clamped below: t ≤ 0 tells that the centre lies outside.
double fittingScale(const Point (&turnedCorners)[4], double centreX, double centreY, double limX, double limY)
{
    // Starting at 1 means a crop can shrink but not grow.
    double t = 1;
    // Solves centre + t·v ≤ limit for t, or ≥ −limit when v is negative: limit 100, centre 40 and
    // v 80 give 0.75. A zero v sets no bound and avoids a division by zero.
    auto bound = [&t](double v, double centre, double limit) {
        if (v > 0)
            t = std::min(t, (limit - centre) / v);
        else if (v < 0)
            t = std::min(t, (-limit - centre) / v);
    };
    for (const Point& v : turnedCorners) {
        bound(v.x, centreX, limX);
        bound(v.y, centreY, limY);
    }
    return t;
}

}  // namespace

int CropGeometry::reducedDegrees(std::int64_t degrees)
{
    // The remainder keeps the sign of the dividend, so −90 stays −90 and becomes 270 below, while
    // 450 gives 90. It is taken in 64 bits and fits an int afterwards.
    const int reduced = static_cast<int>(degrees % 360);
    return reduced < 0 ? reduced + 360 : reduced;
}

Point CropGeometry::displayPoint(Point p, std::int64_t degrees, bool mirrored)
{
    // Mirroring precedes the turn. With 90 and no mirror, the top right corner (1, 0) lands at (0,
    // 0), the top left.
    double x = mirroredIf(mirrored, p.x);
    switch (reducedDegrees(degrees)) {
    case 90: return {p.y, 1 - x};
    case 180: return {1 - x, 1 - p.y};
    case 270: return {1 - p.y, x};
    default: return {x, p.y};
    }
}

// Inverts displayPoint by undoing the turn first and the mirror last. With 90 and mirrored, source
// (0.2, 0.3) displays at (0.3, 0.2), which comes back here as (0.2, 0.3).
Point CropGeometry::sourcePoint(Point p, std::int64_t degrees, bool mirrored)
{
    switch (reducedDegrees(degrees)) {
    case 90: return {mirroredIf(mirrored, 1 - p.y), p.x};
    case 180: return {mirroredIf(mirrored, 1 - p.x), 1 - p.y};
    case 270: return {mirroredIf(mirrored, p.y), 1 - p.x};
    default: return {mirroredIf(mirrored, p.x), p.y};
    }
}

namespace {

Rect spanned(Point a, Point b)
{
    // A turn or mirror can swap which corner is the smaller, hence the minimum and the absolute
    // differences.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

}  // namespace

Rect CropGeometry::displayRect(const Rect& source, std::int64_t degrees, bool mirrored)
{
    if (source.isNull())
        return Rect::null();
    // Quarter turns keep edges parallel to the axes, so two opposite corners determine the result.
    return spanned(displayPoint({source.minX(), source.minY()}, degrees, mirrored),
                   displayPoint({source.maxX(), source.maxY()}, degrees, mirrored));
}

Rect CropGeometry::sourceRect(const Rect& display, std::int64_t degrees, bool mirrored)
{
    if (display.isNull())
        return Rect::null();
    return spanned(sourcePoint({display.minX(), display.minY()}, degrees, mirrored),
                   sourcePoint({display.maxX(), display.maxY()}, degrees, mirrored));
}

CropGeometry::Orientation CropGeometry::togglingMirror(std::int64_t degrees, bool mirrored, double straightenDegrees)
{
    int d = reducedDegrees(degrees);
    // A mirror reverses the sense of rotation, so 90 and 270 change places while 0 and 180 stay.
    // The straighten angle changes sign for the same reason.
    if (d == 90 || d == 270)
        d = 360 - d;
    return {d, !mirrored, -straightenDegrees};
}

int CropGeometry::uprightFeedDegrees(std::int64_t degrees, bool mirrored)
{
    int d = reducedDegrees(degrees);
    if (mirrored && (d == 90 || d == 270))
        return 360 - d;
    return d;
}

std::optional<Rect> CropGeometry::validated(const Rect& crop)
{
    // Clipping comes before the size test: x 0.99 with width 0.5 keeps only 0.01 inside and is
    // rejected.
    Rect r = crop.intersection(Rect{0, 0, 1, 1});
    if (r.isNull() || r.width < 0.02 || r.height < 0.02)
        return std::nullopt;
    bool wholeFrame = r.minX() <= 0.0005 && r.minY() <= 0.0005 && r.width >= 0.999 && r.height >= 0.999;
    if (wholeFrame)
        return std::nullopt;
    return r;
}

Rect CropGeometry::displayPixelRect(const Rect& sourceCrop, std::int64_t degrees, int rotatedWidth, int rotatedHeight,
                                    bool mirrored)
{
    Rect r = displayRect(sourceCrop, degrees, mirrored);
    double w = rotatedWidth;
    double h = rotatedHeight;
    Rect pixels{r.x * w, r.y * h, r.width * w, r.height * h};
    return pixels.integral().intersection(Rect{0, 0, w, h});
}

double CropGeometry::clampedStraightenDegrees(double degrees)
{
    // An angle that is not finite (a damaged record) means no straightening at all, rather
    // than NaN sizes and crops or a full 45° turn.
    if (!std::isfinite(degrees))
        return 0;
    if (degrees <= -straightenLimitDegrees)
        return -straightenLimitDegrees;
    if (degrees > straightenLimitDegrees)
        return straightenLimitDegrees;
    return degrees;
}

Size CropGeometry::straightenedBoxSize(double width, double height, double angleDegrees)
{
    Turn turn = turnOf(angleDegrees);
    // The sine is negative for negative angles, but the box is equally large either way. A 300 ×
    // 200 frame at 30° needs about 359.8 × 323.2.
    double c = std::fabs(turn.cosine);
    double s = std::fabs(turn.sine);
    return {width * c + height * s, width * s + height * c};
}

Point CropGeometry::rotatedFramePoint(Point p, double angleDegrees, double w, double h)
{
    Turn turn = turnOf(angleDegrees);
    if (turn.angle == 0)
        return p;
    Size box = straightenedBoxSize(w, h, angleDegrees);
    // Offset from the box centre in pixels, turned below and measured from the frame centre.
    // Corners of the box map outside 0…1, as they lie beyond the picture.
    double dx = p.x * box.width - box.width * 0.5;
    double dy = p.y * box.height - box.height * 0.5;
    return {(w * 0.5 + dx * turn.cosine - dy * turn.sine) / w, (h * 0.5 + dx * turn.sine + dy * turn.cosine) / h};
}

Point CropGeometry::straightenedPoint(Point p, double angleDegrees, double w, double h)
{
    Turn turn = turnOf(angleDegrees);
    if (turn.angle == 0)
        return p;
    Size box = straightenedBoxSize(w, h, angleDegrees);
    double ex = p.x * w - w * 0.5;
    double ey = p.y * h - h * 0.5;
    // The transposed rotation of rotatedFramePoint, which makes the two functions inverse for a
    // frame with area.
    return {(box.width * 0.5 + ex * turn.cosine + ey * turn.sine) / box.width,
            (box.height * 0.5 - ex * turn.sine + ey * turn.cosine) / box.height};
}

Rect CropGeometry::constrainedCrop(const Rect& crop, double angleDegrees, double w, double h)
{
    Turn turn = turnOf(angleDegrees);
    Rect r = crop.standardized();
    // Written as negated comparisons so that NaN sizes also leave here, with the crop returned as
    // given.
    if (turn.angle == 0 || !(r.width > 0) || !(r.height > 0))
        return crop;
    // A frame without area has no inside to keep the crop in.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return crop;
    double c = turn.cosine;
    double s = turn.sine;
    Size box = straightenedBoxSize(w, h, angleDegrees);
    double margin = 0.002 * std::min(w, h);
    double limX = w * 0.5 - margin;
    double limY = h * 0.5 - margin;

    double hw = box.width * r.width * 0.5;
    double hh = box.height * r.height * 0.5;
    double cx = box.width * r.midX() - box.width * 0.5;
    double cy = box.height * r.midY() - box.height * 0.5;
    // The crop centre in the axes of the picture, where the limits are plain bounds on x and y.
    double ccx = c * cx - s * cy;
    double ccy = s * cx + c * cy;

    const Point offsets[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    Point turned[4];
    for (int i = 0; i < 4; ++i)
        turned[i] = {c * offsets[i].x - s * offsets[i].y, s * offsets[i].x + c * offsets[i].y};

    // One factor serves both sides, which keeps the aspect. For the full box of a 100 × 100 frame
    // at 45°, a turned corner lies 100 from the centre against a limit of 49.8, so t is 0.498 and
    // the crop becomes (0.251, 0.251, 0.498, 0.498).
    double t = fittingScale(turned, ccx, ccy, limX, limY);
    if (!(t > 0)) {
        // The centre lies outside the usable area: centre the crop in the frame instead.
        t = std::clamp(fittingScale(turned, 0, 0, limX, limY), 0.0, 1.0);
        cx = 0;
        cy = 0;
    }
    // Uses the unturned centre cx, cy, because the result is normalised in the box and not in the
    // picture's axes.
    return {(box.width * 0.5 + cx - hw * t) / box.width, (box.height * 0.5 + cy - hh * t) / box.height,
            t * r.width, t * r.height};
}

std::optional<Rect> CropGeometry::straightenedCropFrame(const std::optional<Rect>& sourceCrop, std::int64_t degrees,
                                                        double angleDegrees, double w, double h, bool mirrored)
{
    double angle = clampedStraightenDegrees(angleDegrees);
    if (!sourceCrop) {
        if (angle == 0)
            return std::nullopt;
        // Starts from the whole box, so the rectangle left has the proportions of the box, not
        // those of the frame.
        return constrainedCrop(Rect{0, 0, 1, 1}, angle, w, h);
    }
    Rect r = displayRect(*sourceCrop, degrees, mirrored);
    if (angle != 0)
        r = constrainedCrop(r, angle, w, h);
    return r;
}

std::optional<Rect> CropGeometry::displayPixelRect(const std::optional<Rect>& sourceCrop, std::int64_t degrees,
                                                   double straightenDegrees, int rotatedWidth, int rotatedHeight,
                                                   bool mirrored)
{
    double w = rotatedWidth;
    double h = rotatedHeight;
    std::optional<Rect> crop = straightenedCropFrame(sourceCrop, degrees, straightenDegrees, w, h, mirrored);
    if (!crop)
        return std::nullopt;
    // Must be the box the crop was normalised in; at angle 0 that is the display frame itself.
    Size box = clampedStraightenDegrees(straightenDegrees) != 0 ? straightenedBoxSize(w, h, straightenDegrees)
                                                                 : Size{w, h};
    Rect c = crop->standardized();
    Rect pixels{c.x * box.width, c.y * box.height, c.width * box.width, c.height * box.height};
    // The box size is usually fractional, so it is rounded to keep the clipped edges on whole
    // pixels.
    return pixels.integral().intersection(Rect{0, 0, std::round(box.width), std::round(box.height)});
}

}  // namespace brisane
