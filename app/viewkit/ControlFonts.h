#pragma once

#include <QFont>

class QPaintDevice;

namespace quessel {

// `base` at a size in points, the views' unit (logical pixels): the one way a view sizes its
// text. Fractional sizes are kept: the font's own point size is pixels × 72 / the logical dots
// per inch of `device` (a widget, or the surface a painter draws on; the primary screen when
// there is none), so the text is drawn `pixels` tall on it whatever the screen's resolution.
QFont fontOfLogicalSize(QFont base, double pixels, const QPaintDevice* device = nullptr);
// The size of `font` in points (logical pixels) on `device`: the inverse of fontOfLogicalSize.
double logicalSizeOfFont(const QFont& font, const QPaintDevice* device = nullptr);

}  // namespace quessel
