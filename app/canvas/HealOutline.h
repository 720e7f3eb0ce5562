#pragma once

// How heal repairs and their sources are outlined: one outline per stroke (its dab circles,
// quiet) and the revealed stroke's source outline over them (strong, or lifted while hovered or
// dragged). Overlapping circles show one outer outline: the strokes inside the union of the
// circles are cleared on an offscreen layer before it is drawn.

#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "app/workspace/adjustments/HealValueTypes.h"

class QPainter;

namespace quessel {

struct HealSourceHandle;

struct HealOutline {
    enum class Emphasis { quiet, strong, lifted };

    std::vector<QRectF> circles;
    std::optional<QPointF> lineStart;
    std::optional<QPointF> lineEnd;
    Emphasis emphasis = Emphasis::quiet;
    bool dashed = false;

    // The union of the circles and the line, grown by the dark stroke's width.
    QRectF bounds() const;
    friend bool operator==(const HealOutline&, const HealOutline&) = default;
};

// The quiet outline of a stroke's repairs.
HealOutline repairOutline(const HealStrokeSource& source, const QRectF& imageRect);
// The outline of a handle: lifted while hovered or dragged, strong otherwise.
HealOutline sourceOutline(const HealSourceHandle& handle, bool lifted);

void paintHealOutline(QPainter& painter, const HealOutline& outline);

// Every stroke's repairs, then the source outline, clipped to R.
struct HealRepairsDrawing {
    std::vector<HealStrokeSource> sources;
    std::optional<HealOutline> sourceOutline;
    QRectF rect;

    // The repairs alone: what stays still while a source is dragged.
    bool sameRepairs(const HealRepairsDrawing& other) const { return sources == other.sources && rect == other.rect; }
    // Where the source outline paints, within R; empty without one.
    QRectF sourceOutlineArea() const;
    friend bool operator==(const HealRepairsDrawing&, const HealRepairsDrawing&) = default;
};
void paintHealRepairsDrawing(QPainter& painter, const HealRepairsDrawing& drawing);
// The two layers of the drawing: the repairs, and the source outline over them.
void paintHealRepairs(QPainter& painter, const HealRepairsDrawing& drawing);
void paintHealSourceOutline(QPainter& painter, const HealRepairsDrawing& drawing);

}  // namespace quessel
