/*
 * Looks a picture up by storage address, box size and pixel ratio, and on a miss scales it and
 * stores it in a QCache whose budget is counted in pixels.
 */
#include "app/queue/QueueThumbnailPixmaps.h"

#include <algorithm>

#include <QImage>

#include "Brisane/platform/Image.h"
#include "app/viewkit/QtImageBridge.h"

namespace quessel {

struct QueueThumbnailPixmaps::Entry {
    brisane::Image image;
    QPixmap pixmap;
};

QueueThumbnailPixmaps::QueueThumbnailPixmaps(int maximumPixels)
    : cache_(maximumPixels)
{
}

QueueThumbnailPixmaps::~QueueThumbnailPixmaps() = default;

QPixmap QueueThumbnailPixmaps::pixmap(const brisane::Image& image, QSize box, double pixelRatio)
{
    const QString key = QString::number(reinterpret_cast<quintptr>(image.storage())) + '/' +
                        QString::number(box.width()) + 'x' + QString::number(box.height()) + '@' +
                        QString::number(pixelRatio);
    if (const Entry* kept = cache_.object(key))
        return kept->pixmap;
    QImage scaled = qImageOf(image).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(pixelRatio);
    auto* made = new Entry{image, QPixmap::fromImage(std::move(scaled))};
    ++scaleCount_;
    // Copied before the insert, because QCache then owns the entry and deletes it at once if its
    // cost exceeds the whole budget.
    const QPixmap result = made->pixmap;
    cache_.insert(key, made, std::max(1, result.width() * result.height()));
    return result;
}

}  // namespace quessel
