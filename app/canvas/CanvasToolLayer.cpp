/*
 * Keeps a tool's layer in step with the model and the canvas area, and gives subclasses the fitted
 * image rectangle in the layer's own coordinates.
 */
#include "app/canvas/CanvasToolLayer.h"

#include "Brisane/platform/Image.h"
#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/CanvasGeometry.h"

namespace quessel {

CanvasToolLayer::CanvasToolLayer(WorkspaceModel& model, QWidget* canvasArea)
    : QWidget(canvasArea)
    , model_(model)
{
    // Stays hidden until follow() runs: isPresent() is pure virtual and cannot be asked from this
    // constructor.
    hide();
}

void CanvasToolLayer::follow()
{
    if (!isPresent()) {
        hide();
        return;
    }
    // Placed before modelChanged(), since fittedRectOf() subtracts the layer's position.
    setGeometry(layerGeometry(parentWidget()->rect()));
    if (isHidden()) {
        show();
        // Raised only on appearing, so a layer that stays keeps its place in the stacking order.
        raise();
    }
    modelChanged();
}

void CanvasToolLayer::setTextScale(double scale)
{
    textScale_ = scale;
    update();
}

QRectF CanvasToolLayer::fittedRectOf(const brisane::Image& image) const
{
    if (image.isNull())
        return {};
    const QWidget* area = parentWidget();
    const brisane::Rect fitted = fittedImageRect(
        {static_cast<double>(area->width()), static_cast<double>(area->height())},
        {static_cast<double>(image.width()), static_cast<double>(image.height())});
    // For a layer at (0, 30), a fitted top of 82 becomes 52.
    return QRectF(fitted.x, fitted.y, fitted.width, fitted.height).translated(-QPointF(geometry().topLeft()));
}

QRectF CanvasToolLayer::fittedSizingRect() const
{
    return fittedRectOf(fittedSizingImage(activeFrameImages(model_), model_.previewMode()));
}

}  // namespace quessel
