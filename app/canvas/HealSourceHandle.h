#pragma once

// Where a heal stroke's repair-source handle is drawn and what grabs it, and which repair lies
// under a point: pure geometry over the model's description of each stroke
// (HealStrokeSource) and the image rectangle R the overlay shows the frame in. Positions are in
// the overlay's points; a display-normalised (u, v) stands for (R.left + u·W, R.top + v·H).

#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/workspace/adjustments/HealValueTypes.h"

namespace quessel {

// The anchor a source drag starts from. A change of it during a drag means the model moved the
// source under the user.
struct HealDragStart {
    HealStrokeID stroke;
    int dabIndex = 0;
    std::optional<QPointF> modelSource;  // the anchor dab's known source, display-normalised
    friend bool operator==(const HealDragStart&, const HealDragStart&) = default;
};

// The handle of one stroke's repair source.
struct HealSourceHandle {
    HealStrokeID stroke;
    int dabIndex = 0;               // the dab the handle hangs on
    QPointF startSource;            // display-normalised source centre without any drag
    HealDragStart anchor;
    std::vector<QRectF> circles;    // the source circle or circles as drawn, with the drag
    QRectF rect;                    // R
    std::vector<QRectF> repairs;    // every dab's circle
    bool cutsRepairs = false;       // the outline shows outside the repairs somewhere
    std::optional<QPointF> lineStart;
    std::optional<QPointF> lineEnd;
    bool dashed = false;

    // The grab band: 6 points either side of a source ring, never inside a source, and, when
    // the outline also shows outside the repairs, not where it crosses one.
    bool contains(QPointF point) const;
    friend bool operator==(const HealSourceHandle&, const HealSourceHandle&) = default;
};

// The handle of `source` in `imageRect`, moved by a drag's `translation` (none: no drag on this
// stroke). None for a stroke still searching or never searched, without dabs, or for an empty R.
std::optional<HealSourceHandle> makeHealSourceHandle(const HealStrokeSource& source, const QRectF& imageRect,
                                                     std::optional<QSizeF> translation);

// The last handle computed, with what it was computed from; the overlay's redraws reuse it while
// the stroke, R and the drag stay the same. Writing it never asks for a repaint.
class HealHandleMemo {
public:
    std::optional<HealSourceHandle> handle(const HealStrokeSource& source, const QRectF& imageRect,
                                           std::optional<QSizeF> translation);
    int computations() const { return computations_; }

private:
    struct Key {
        HealStrokeSource stroke;
        QRectF rect;
        std::optional<QSizeF> dragTranslation;
        friend bool operator==(const Key&, const Key&) = default;
    };
    std::optional<Key> key_;
    std::optional<HealSourceHandle> handle_;
    int computations_ = 0;
};

// A dab's circle as a square: radius × W, at least 1 point, around its centre.
QRectF healDabCircle(const HealDabSource& dab, const QRectF& imageRect);

// The topmost stroke (last in the list) with a dab whose circle holds `point`.
std::optional<HealStrokeID> healStrokeID(QPointF point, const std::vector<HealStrokeSource>& sources,
                                         const QRectF& imageRect);

// The parts of the handle, exposed for their tests.
namespace heal_handle {
// `point` pulled into `inner` along the segment from the repair centre (when that centre is
// inside `inner` grown by half a point), then clamped to it.
QPointF clampedInto(QPointF point, QPointF repairCentre, const QRectF& inner);
// Where a source without a known place is drawn: the first spot along the stroke's
// perpendiculars, then right, left, down and up, at growing distances, that clears every repair.
QPointF defaultPlacement(const HealStrokeSource& source, QPointF centre, double radius, const QRectF& inner,
                         const std::vector<QRectF>& repairs, const QRectF& imageRect);
// Whether the source rings show anywhere outside the repairs (32 points on each ring).
bool cutsRepairs(const std::vector<QRectF>& circles, const std::vector<QRectF>& repairs, const QRectF& imageRect);
}  // namespace heal_handle

}  // namespace quessel
