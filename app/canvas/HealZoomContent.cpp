/*
 * Shows an image at the model's heal fit or zoom factor, with the stroke overlay as a child widget
 * on top. layOut stores the image and its rectangle, which paintEvent then reads, so it has to run
 * again whenever the image, container or zoom changes.
 */
#include "app/canvas/HealZoomContent.h"

#include <cmath>

#include <QPainter>
#include <QPaintEvent>

#include "app/canvas/HealStrokeOverlay.h"
#include "app/canvas/HealZoomGeometry.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

HealZoomContent::HealZoomContent(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , overlay_(new HealStrokeOverlay(model, this))
{
    setObjectName("healZoomContent");
}

QSize HealZoomContent::layOut(const brisane::Image& image, QSize container)
{
    image_ = image;
    const HealZoomLayout layout =
        healZoomLayout(container.width(), container.height(), image.isNull() ? 0 : image.width(),
                       image.isNull() ? 0 : image.height(), model_.healZoomFit(), model_.healZoomFactor());
    // Centres the content in the frame: 600 wide in a frame of 800 starts at x = 100.
    imageRect_ = QRectF((layout.frameWidth - layout.contentWidth) / 2, (layout.frameHeight - layout.contentHeight) / 2,
                        layout.contentWidth, layout.contentHeight);
    overlay_->setGeometry(imageRect_.toAlignedRect());
    // The overlay works in its own coordinates, so its rectangle starts at zero, not at
    // imageRect_'s corner.
    overlay_->setImageRect(QRectF(QPointF(0, 0), imageRect_.size()));
    update();
    return {int(std::ceil(layout.frameWidth)), int(std::ceil(layout.frameHeight))};
}

void HealZoomContent::paintEvent(QPaintEvent* event)
{
    // An empty rectangle would also make the scales below divide by zero.
    if (image_.isNull() || imageRect_.isEmpty())
        return;
    const QImage& picture = images_.imageOf(image_);
    const QRectF exposed = QRectF(event->rect()).intersected(imageRect_);
    if (exposed.isEmpty())
        return;
    // Only the exposed part of the image, mapped to its pixels.
    const double scaleX = picture.width() / imageRect_.width();
    const double scaleY = picture.height() / imageRect_.height();
    // At 4 pixels per point, an area exposed 50 points into the image reads from pixel 200.
    const QRectF source((exposed.x() - imageRect_.x()) * scaleX, (exposed.y() - imageRect_.y()) * scaleY,
                        exposed.width() * scaleX, exposed.height() * scaleY);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(exposed, picture, source);
}

}  // namespace quessel
