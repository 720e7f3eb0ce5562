/*
 * Chooses between the heal tool's two painting surfaces: an overlay placed over the fitted image
 * in Split, or zoomed content in a scroll view otherwise. Model changes and resizes both go
 * through layOut, which shows one surface, hides the other and passes the current image to the one
 * in use. Presence and layout read the same shownImage, so the layer counts as absent when there
 * is nothing to paint on.
 */
#include "app/canvas/HealLayer.h"

#include <QResizeEvent>

#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/HealStrokeOverlay.h"
#include "app/canvas/HealZoomContent.h"
#include "app/canvas/PermanentScrollView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

// The image the heal tool paints on: the one the fitted view shows.
brisane::Image shownImage(const WorkspaceModel& model)
{
    const ActiveFrameImages images = activeFrameImages(model);
    return images.image(fittedViewImages(model.previewMode(), images.presence()).shown);
}

}  // namespace

// zoomView_ is built from zoomContent_, so the header must declare zoomContent_ first: members
// initialise in declaration order, whatever the order here.
HealLayer::HealLayer(WorkspaceModel& model, QWidget* canvasArea)
    : CanvasToolLayer(model, canvasArea)
    , splitOverlay_(new HealStrokeOverlay(model, this))
    , zoomContent_(new HealZoomContent(model))
    , zoomView_(new PermanentScrollView(zoomContent_, QSize(1, 1), this))
{
    setObjectName("healLayer");
    zoomView_->setObjectName("healZoomView");
}

bool HealLayer::isPresent() const
{
    return model_.activeTool() == WorkspaceModel::Tool::brush && !shownImage(model_).isNull();
}

bool HealLayer::isSplit() const
{
    return model_.previewMode() == WorkspaceModel::PreviewMode::split;
}

HealStrokeOverlay& HealLayer::activeOverlay() const
{
    return isSplit() ? *splitOverlay_ : zoomContent_->overlay();
}

void HealLayer::modelChanged()
{
    layOut();
    activeOverlay().modelChanged();
    update();
}

void HealLayer::resizeEvent(QResizeEvent* event)
{
    CanvasToolLayer::resizeEvent(event);
    layOut();
}

void HealLayer::layOut()
{
    const brisane::Image image = shownImage(model_);
    const bool split = isSplit();
    splitOverlay_->setVisible(split);
    zoomView_->setVisible(!split);
    if (split) {
        splitOverlay_->setGeometry(rect());
        // Without an image the overlay gets an empty rectangle rather than keeping the previous
        // frame's.
        splitOverlay_->setImageRect(image.isNull() ? QRectF() : fittedRectOf(image));
        splitOverlay_->update();
        return;
    }
    zoomView_->setGeometry(rect());
    const QSize viewport = zoomView_->maximumViewportSize();
    zoomView_->setDocumentSize(zoomContent_->layOut(image, viewport));
    zoomContent_->overlay().update();
}

}  // namespace quessel
