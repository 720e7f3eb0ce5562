#pragma once

#include <QRectF>
#include <QWidget>

namespace brisane {
class Image;
}

namespace quessel {

class WorkspaceModel;

// One on-image tool's layer over the fitted canvas: it takes the pointer while its tool is
// active and draws the tool's marks. The canvas keeps every layer (CanvasToolLayers.h) and, on
// each change of the model, asks each one whether it is present; a layer that goes away is
// hidden, and its hideEvent ends what it held (a pushed cursor, a drag).
class CanvasToolLayer : public QWidget {
    Q_OBJECT

public:
    CanvasToolLayer(WorkspaceModel& model, QWidget* canvasArea);

    // Whether the layer shows for the model as it is now.
    virtual bool isPresent() const = 0;
    // Where the layer lies in a canvas area of `canvas`: the whole area by default.
    virtual QRect layerGeometry(const QRect& canvas) const { return canvas; }
    // Shows or hides the layer as the model says, places it and repaints it.
    void follow();
    void setTextScale(double scale);
    double textScale() const { return textScale_; }

protected:
    // The fitted rectangle R of `image` in the canvas area, in this layer's coordinates.
    QRectF fittedRectOf(const brisane::Image& image) const;
    // The fitted rectangle R of the active frame as the canvas shows it now (fittedSizingImage).
    QRectF fittedSizingRect() const;
    // Called by follow() while the layer is present.
    virtual void modelChanged() { update(); }

    WorkspaceModel& model_;

private:
    double textScale_ = 1.15;
};

}  // namespace quessel
