#pragma once

#include <QWidget>

#include "app/canvas/CursorPush.h"
#include "app/masking/SemanticSelectionScene.h"

namespace quessel {

class MaskEditLayer;
class WorkspaceModel;

// The mask edit layer's child over its whole area while a people or object session is open: it
// outlines the detected people and marks the last object click (its display list,
// SemanticSelectionScene), and in an object session takes the click that picks the object. A
// click acts on release, at the release point mapped to the source (a release in the margin
// acts on the nearest edge of the image); the crosshair shows only over the image. In a people
// session the pointer passes through to the layer.
class SemanticSelectionSurface : public QWidget {
    Q_OBJECT

public:
    SemanticSelectionSurface(WorkspaceModel& model, MaskEditLayer& layer);

    const SemanticSelectionScene& scene() const { return scene_; }
    bool crosshairPushed() const { return crosshair_.isPushed(); }
    // Reads the model again; repaints when the scene changed.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followPointer(QPointF position);

    WorkspaceModel& model_;
    MaskEditLayer& layer_;
    SemanticSelectionScene scene_;
    CursorPush crosshair_;
    bool pressed_ = false;
};

}  // namespace quessel
