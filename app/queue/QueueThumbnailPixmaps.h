#pragma once

// The queue's pictures at the size a row's box draws them: each frame's image scaled to fit the
// box once per box size and pixel ratio, kept in a bounded cache keyed by the very image, so a
// sweep over a long queue scales each picture once and a new thumbnail is scaled afresh.

#include <cstdint>

#include <QCache>
#include <QPixmap>
#include <QSize>

namespace brisane {
class Image;
}

namespace quessel {

class QueueThumbnailPixmaps {
public:
    explicit QueueThumbnailPixmaps(int maximumPixels = 64 * 1024 * 1024 / 4);
    ~QueueThumbnailPixmaps();

    // The image scaled to fit `box` (device pixels), keeping its shape.
    QPixmap pixmap(const brisane::Image& image, QSize box, double pixelRatio);
    // How many pictures were scaled since the cache was made.
    std::int64_t scaleCount() const { return scaleCount_; }

private:
    // The entry holds its image, so no other image can take its address while it is kept.
    struct Entry;
    QCache<QString, Entry> cache_;
    std::int64_t scaleCount_ = 0;
};

}  // namespace quessel
