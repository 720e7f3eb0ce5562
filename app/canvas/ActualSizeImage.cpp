/*
 * Paints one image stretched over the whole widget; setImage stores it and schedules a repaint but
 * does not change the widget's size.
 */
#include "app/canvas/ActualSizeImage.h"

#include <QPaintEvent>
#include <QPainter>

namespace quessel {

ActualSizeImage::ActualSizeImage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("actualSizeImage");
}

void ActualSizeImage::setImage(const brisane::Image& image)
{
    if (image.isSameImage(image_))
        return;
    image_ = image;
    update();
}

void ActualSizeImage::paintEvent(QPaintEvent* event)
{
    // Also keeps the divisions below from meeting a zero width or height.
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    const QImage& picture = images_.imageOf(image_);
    // Only the exposed part: its rectangle in the document, mapped to the image's pixels.
    const QRectF target = event->rect();
    // A picture 3000 pixels wide on a widget 1500 wide gives scaleX 2, so an exposed strip at x
    // 100, 50 wide, reads 100 picture columns from column 200.
    const double scaleX = picture.width() / static_cast<double>(width());
    const double scaleY = picture.height() / static_cast<double>(height());
    const QRectF source(target.x() * scaleX, target.y() * scaleY, target.width() * scaleX, target.height() * scaleY);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture, source);
}

}  // namespace quessel
