#include "app/queue/QueueThumbnailPixmaps.h"

#include <algorithm>

#include <QImage>

#include "Brisane/platform/Image.h"

namespace quessel {

namespace {

std::uint8_t byteOf(const brisane::Image& image, const std::uint8_t* row, int index)
{
    switch (image.depth()) {
    case brisane::PixelDepth::uint8: return row[index];
    case brisane::PixelDepth::uint16:
        return static_cast<std::uint8_t>(reinterpret_cast<const std::uint16_t*>(row)[index] >> 8);
    case brisane::PixelDepth::float32: {
        const float value = reinterpret_cast<const float*>(row)[index];
        return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    }
    return 0;
}

}  // namespace

QImage queueImageOf(const brisane::Image& image)
{
    if (image.isNull())
        return {};
    QImage converted(image.width(), image.height(), QImage::Format_RGBA8888);
    const int channels = image.channels();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* source = image.row(y);
        std::uint8_t* target = converted.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int base = x * channels;
            const std::uint8_t grey = byteOf(image, source, base);
            const bool colour = channels >= 3;
            target[4 * x + 0] = grey;
            target[4 * x + 1] = colour ? byteOf(image, source, base + 1) : grey;
            target[4 * x + 2] = colour ? byteOf(image, source, base + 2) : grey;
            const int alphaIndex = channels == 2 ? 1 : channels == 4 ? 3 : -1;
            target[4 * x + 3] = alphaIndex >= 0 && image.hasAlpha() ? byteOf(image, source, base + alphaIndex) : 255;
        }
    }
    return converted;
}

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
    QImage scaled = queueImageOf(image).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(pixelRatio);
    auto* made = new Entry{image, QPixmap::fromImage(std::move(scaled))};
    ++scaleCount_;
    const QPixmap result = made->pixmap;
    cache_.insert(key, made, std::max(1, result.width() * result.height()));
    return result;
}

}  // namespace quessel
