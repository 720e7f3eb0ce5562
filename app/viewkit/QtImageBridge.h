#pragma once

// A published image as a QImage: 8-bit and 16-bit RGBA, RGB and grey bitmaps are wrapped
// without a copy (the QImage keeps the brisane::Image alive beside it); other layouts are
// converted once.

class QImage;

namespace brisane {
class Image;
}

namespace quessel {

QImage qImageOf(const brisane::Image& image);

}  // namespace quessel
