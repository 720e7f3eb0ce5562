#pragma once

#include <optional>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include "app/masking/BrushOverlay.h"
#include "app/masking/BrushStrokeCapture.h"

namespace quessel {

class WorkspaceModel;

// The mask edit layer's child while the brush paints into a component: over the whole layer, it
// takes the left button's strokes over the displayed image, draws the stroke being painted and
// the ring cursor of the brush's size and feather, and hands each finished stroke to the model.
// Everything outside the image is ignored. It reads the brush's size, feather, intensity, mode
// and ring preview from the model and never changes the cursor.
//
// The stroke being painted grows by one segment per recorded point: each segment is drawn opaque
// into an offscreen layer, and the layer is composited at the stroke's opacity, so a move costs
// one segment however long the stroke is. The ring is drawn once per size and feather and then
// only placed.
class BrushPaintingLayer : public QWidget {
    Q_OBJECT

public:
    BrushPaintingLayer(WorkspaceModel& model, QWidget* parent = nullptr);

    // The displayed image in this layer's coordinates, and the model read again.
    void follow(const QRectF& imageRect);

    const BrushStrokeCapture& capture() const { return capture_; }
    const BrushOverlayInputs& overlayInputs() const { return inputs_; }
    std::vector<BrushRingCircle> ringCircles() const { return brushRingCircles(inputs_); }
    BrushLiveStrokeLook liveStrokeLook() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void readModel();
    void record(QPointF position);
    void drawSegment(QPointF from, QPointF to);
    void clearStroke();
    void setHoverFrom(QPointF position);
    QRectF ringBounds() const;
    const QPixmap& ringPicture();

    WorkspaceModel& model_;
    QRectF imageRect_;
    BrushOverlayInputs inputs_;
    BrushStrokeCapture capture_;
    bool stroking_ = false;
    QImage strokeLayer_;
    // Where the stroke layer holds paint, in this layer's coordinates.
    QRectF strokeBounds_;
    // The ring drawn once for its radius, feather and pixel ratio, centred in the picture: a move
    // only places it again.
    QPixmap ringPicture_;
    double ringPictureRadius_ = -1;
    double ringPictureFeather_ = -1;
};

}  // namespace quessel
