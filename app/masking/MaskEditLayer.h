#pragma once

#include <optional>

#include <QPointF>
#include <QRectF>

#include "Brisane/platform/Point.h"
#include "app/canvas/CanvasToolLayer.h"
#include "app/canvas/CursorPush.h"
#include "app/masking/MaskEditGeometry.h"
#include "app/masking/MaskEditRepaintArea.h"
#include "app/masking/MaskEditScene.h"
#include "app/masking/MaskEditOutlinePictures.h"
#include "app/masking/MaskOverlayPictures.h"

namespace quessel {

class BrushPaintingLayer;
class RangeSamplingLayer;
class RangeSamplingSurface;
class SemanticSelectionSurface;

// The mask tool's layer over the whole canvas while the mask tool is active and the fitted view
// shows an image. It shows the selected layer's mask on the photograph (a red tint or the
// black-and-white map), draws the handles of its linear and radial gradients and lets them be
// dragged, and places a newly added linear gradient. Everything it draws is its display list
// (MaskEditScene), rebuilt from the model at every change; every edit is a model operation.
//
// Qt gives an event a widget ignores to its parent, not to a lower sibling: the layer takes a
// left press only on a handle or while a gradient waits to be placed, and a right press only
// near a linear gradient (then also the context menu event that follows it); everything else
// reaches the canvas, its context menu included.
class MaskEditLayer : public CanvasToolLayer {
    Q_OBJECT

public:
    MaskEditLayer(WorkspaceModel& model, QWidget* canvasArea);

    bool isPresent() const override;
    // R, the displayed image, in this layer's coordinates.
    QRectF imageRect() const;
    // A point of the layer as a normalised source point, clamped into the image; none without
    // an image rectangle or display geometry.
    std::optional<brisane::Point> sourcePoint(QPointF view) const;
    // A normalised source point on the layer; none without display geometry.
    std::optional<QPointF> viewPoint(brisane::Point source) const;
    const MaskEditScene& scene() const { return scene_; }
    // The range-sampling child, laid over the displayed image while a range session is open:
    // the sampled boxes and points, the surface that takes the presses, the sample square.
    RangeSamplingLayer& rangeSamplingLayer() const { return *rangeLayer_; }
    RangeSamplingSurface& rangeSamplingSurface() const;
    // The brush's child, over the whole layer while the brush paints into a component.
    BrushPaintingLayer& brushPaintingLayer() const { return *brushLayer_; }
    // The people and object session's child over the whole layer while a session is open.
    SemanticSelectionSurface& semanticSelectionSurface() const { return *selectionSurface_; }
    bool placementCursorPushed() const { return placementCursor_.isPushed(); }
    bool rotateCursorPushed() const { return rotateCursor_.isPushed(); }

protected:
    void modelChanged() override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildScene();
    void placeChildren();
    void endGesturesThatLostTheirTarget();
    void paintShape(QPainter& painter, const MaskEditShape& shape, const QRegion& area);
    void paintOverlay(QPainter& painter, const MaskEditShape& shape);

    void dragHandle(const MaskEditHandle& handle, QPointF position);
    void turnDragChanged(const MaskEditHandle& knob, QPointF position);
    void turnDragEnded();
    void dragLinearDot(const LinearDragZone& zone, bool isStart, QPointF position);
    void dragLinearLine(const LinearDragZone& zone, brisane::Point grab, QPointF current);

    void placementChanged(QPointF position);
    void placementEnded(QPointF position);
    void placementHover(QPointF position);
    void setPlacementCursor(bool on);

    MaskEditScene scene_;
    MaskEditShapeAreas shapeAreas_;  // where each shape of the scene paints, kept while it stays
    // The source aspect and text scale the scene was built with.
    double sceneAspect_ = 1;
    double sceneTextScale_ = 0;
    std::optional<MaskEditHandle> grabbed_;
    RadialTurnTracker turnTracker_;
    std::optional<LinearDragTarget> rightTarget_;
    // A right press that took a gradient: the context menu event that follows it is the layer's.
    bool swallowContextMenu_ = false;
    bool placementDragging_ = false;
    CursorPush placementCursor_;
    CursorPush rotateCursor_;
    MaskOverlayPictures overlayPictures_;
    MaskEditOutlinePictures outlinePictures_;
    RangeSamplingLayer* rangeLayer_;
    BrushPaintingLayer* brushLayer_;
    SemanticSelectionSurface* selectionSurface_;
    // The mask image the overlay was last drawn from.
    brisane::ImageWitness shownOverlay_;
};

}  // namespace quessel
