#pragma once

#include <optional>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include "app/canvas/CursorPush.h"
#include "app/canvas/HealOutline.h"
#include "app/canvas/HealOverlayState.h"
#include "app/canvas/HealSourceHandle.h"

namespace quessel {

class WorkspaceModel;

// The painting surface of the heal tool, over the displayed frame's rectangle R (in its own
// coordinates).
//
// Painting: while the pointer hovers inside R a ring of the brush radius follows it; a drag
// collects points inside R, each at least max(3, 0.6 × radius) points from the last one kept
// (points outside R are skipped, the stroke goes on), drawn as a chain of translucent dabs. The
// release hands the points, normalised to R, and the radius divided by R's width to the model
// as one stroke. The brush radius is the model's, in screen points, whatever the zoom.
//
// Repairs and their sources (sampled fill mode only): every repair is outlined; one stroke is
// revealed, by hovering over its repair or after painting it, and its source is drawn with a
// line from the repair. A press on the source's grab band drags it (open hand, then closed
// hand), and the drop moves the whole stroke's source in the model. A revealed stroke whose
// dabs were never searched asks the model for donor proposals.
class HealStrokeOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* sourceToolTip = "Drag to choose where this repair is copied from.";

    explicit HealStrokeOverlay(WorkspaceModel& model, QWidget* parent = nullptr);

    void setImageRect(const QRectF& rect);
    const QRectF& imageRect() const { return imageRect_; }
    // Follows the model: the strokes and the reveal, the handle, the proposals asked for, the
    // resets for another frame or fill mode. The heal layer calls it on every model change.
    void modelChanged();

    // Where the ring is drawn; none hides it.
    const std::optional<QPointF>& hoverLocation() const { return hover_; }
    // The stroke being painted, in this widget's coordinates.
    const std::vector<QPointF>& strokePoints() const { return strokePoints_; }
    const HealOverlayState& state() const { return state_; }
    // The revealed stroke's handle as now drawn; none without one.
    const std::optional<HealSourceHandle>& handle() const { return handle_; }
    bool sourceHovered() const { return sourceHovered_; }
    bool cursorPushed() const { return cursor_.isPushed(); }
    const HealRepairsDrawing& repairsDrawing() const { return drawing_; }
    // How many times the handle was computed (its memo's misses).
    int handleComputations() const { return memo_.computations(); }
    // How many times the repairs were painted (not their source outline).
    int repairsPaintings() const { return repairsPaintings_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void hoverMoved(QPointF location);
    void hoverEnded();
    void dragChanged(QPointF start, QPointF location);
    void dragEnded(QPointF start);
    void paintTo(QPointF location);
    void commitStroke();
    void endSourceDrag();
    void reset(bool keep);

    // The sources and the handle as the model and the state now give them, and the reactions to
    // what changed since the last time.
    void refresh();
    void refreshOnce();
    void computeHandle();
    void followReveal();
    void followHandle();
    void askForProposals();
    std::optional<HealStrokeID> strokeNeedingProposals() const;
    void followPendingStrokes();
    void redrawRepairs();
    void setHover(std::optional<QPointF> location);
    void setSourceHovered(bool hovered);
    void showHandCursor(Qt::CursorShape shape);
    void popCursor();

    WorkspaceModel& model_;
    QRectF imageRect_;
    std::optional<QPointF> hover_;
    std::vector<QPointF> strokePoints_;
    std::optional<QPointF> pressStart_;  // the press of the gesture in progress

    HealOverlayState state_;
    bool sourceHovered_ = false;
    CursorPush cursor_;
    HealHandleMemo memo_;

    // What the last refresh saw.
    bool sampled_ = false;
    std::vector<HealStrokeSource> sources_;
    std::optional<HealStrokeSource> revealedSource_;
    std::optional<HealSourceHandle> handle_;
    std::optional<HealRevealKey> revealKey_;
    std::optional<std::optional<HealStrokeID>> handleIdentity_;
    std::optional<std::optional<HealDragStart>> handleAnchor_;
    std::optional<std::optional<HealStrokeID>> needingProposals_;
    std::optional<int> pendingStrokes_;
    std::optional<std::optional<brisane::Uuid>> frame_;
    HealRepairsDrawing drawing_;
    QImage drawn_;         // the repairs of the drawing, painted when they change
    QImage outlineDrawn_;  // the source outline over them, painted when it changes (a drag moves it)
    int repairsPaintings_ = 0;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    QWidget* sourceElement_;  // "Repair source" for accessibility, over the handle
};

}  // namespace quessel
