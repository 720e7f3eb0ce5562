#pragma once

#include <QFont>

class QWidget;

namespace quessel {

// `base` at a size in points, the views' unit (logical pixels). Fractional sizes are kept:
// the point size is pixels × 72 / the logical dots per inch of `widget` (or of the primary
// screen when there is none).
QFont fontOfLogicalSize(QFont base, double pixels, const QWidget* widget = nullptr);
// The size of `font` in points (logical pixels) on `widget`: the inverse of fontOfLogicalSize.
double logicalSizeOfFont(const QFont& font, const QWidget* widget = nullptr);

}  // namespace quessel
