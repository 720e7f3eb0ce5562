/*
 * Keeps converted and scaled forms of two images, found again by their witness. Both public calls
 * go through entryOf, which converts an unknown image into the next slot.
 */
#include "app/canvas/ScaledImageCache.h"

#include <algorithm>
#include <cmath>

#include "app/viewkit/QtImageBridge.h"

namespace quessel {

ScaledImageCache::Entry& ScaledImageCache::entryOf(const brisane::Image& image)
{
    const brisane::ImageWitness witness = image.witness();
    for (Entry& entry : entries_) {
        if (entry.witness.vouchesForSameImage(witness))
            return entry;
    }
    Entry& entry = entries_[nextSlot_];
    // Slots are refilled in turn, whichever was used last. Refilling one changes what earlier
    // returned references to it show, and its empty pixmap forces a new scaling.
    nextSlot_ = (nextSlot_ + 1) % 2;
    entry = Entry{witness, qImageOf(image), {}, 0, {}};
    return entry;
}

const QImage& ScaledImageCache::imageOf(const brisane::Image& image)
{
    return entryOf(image).image;
}

const QPixmap& ScaledImageCache::pixmapOf(const brisane::Image& image, QSize size, double devicePixelRatio)
{
    Entry& entry = entryOf(image);
    if (entry.scaledSize != size || entry.scaledRatio != devicePixelRatio || entry.scaled.isNull()) {
        // At least one pixel each way, since scaling to an empty size would give a null image.
        const QSize pixels(std::max(1, static_cast<int>(std::lround(size.width() * devicePixelRatio))),
                           std::max(1, static_cast<int>(std::lround(size.height() * devicePixelRatio))));
        entry.scaled = QPixmap::fromImage(
            entry.image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        entry.scaled.setDevicePixelRatio(devicePixelRatio);
        entry.scaledSize = size;
        entry.scaledRatio = devicePixelRatio;
    }
    return entry.scaled;
}

}  // namespace quessel
