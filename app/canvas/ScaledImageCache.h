#pragma once

// The canvas's pictures of published images: each brisane::Image becomes a QImage once (without
// a copy where the layout allows), and one smoothly scaled pixmap is kept per image, target
// size and device pixel ratio, so that a repaint without a new image scales nothing.

#include <QImage>
#include <QPixmap>
#include <QSize>

#include "Brisane/platform/Image.h"

namespace quessel {

class ScaledImageCache {
public:
    // The image as a QImage, remembered while it stays the same image.
    const QImage& imageOf(const brisane::Image& image);
    // The image scaled smoothly to `size` device-independent pixels at `devicePixelRatio`.
    const QPixmap& pixmapOf(const brisane::Image& image, QSize size, double devicePixelRatio);

private:
    struct Entry {
        brisane::ImageWitness witness;
        QImage image;
        QSize scaledSize;
        double scaledRatio = 0;
        QPixmap scaled;
    };
    Entry& entryOf(const brisane::Image& image);

    // The canvas shows at most two images at once (Split).
    Entry entries_[2];
    int nextSlot_ = 0;
};

}  // namespace quessel
