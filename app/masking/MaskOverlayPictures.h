#pragma once

// The pictures of the mask overlay: the red tint made from the mask's luminance, and the map
// (the mask itself), each scaled to the displayed image's size. One of each is kept per mask
// image, size and pixel ratio, so a repaint without a new mask converts nothing.

#include <QImage>
#include <QPixmap>
#include <QSize>

#include "Brisane/platform/Image.h"
#include "app/canvas/ScaledImageCache.h"

namespace quessel {

class MaskOverlayPictures {
public:
    // Red where the mask is white, at `opacity` there, fading with the mask's luminance to
    // nothing where it is black; `size` in device-independent pixels.
    const QImage& tint(const brisane::Image& mask, QSize size, double devicePixelRatio, double opacity);
    // The mask scaled smoothly to `size`.
    const QPixmap& map(const brisane::Image& mask, QSize size, double devicePixelRatio);

private:
    brisane::ImageWitness tintWitness_;
    QSize tintSize_;
    double tintRatio_ = 0;
    double tintOpacity_ = 0;
    QImage tint_;
    ScaledImageCache maps_;
};

// The tint of a mask already at its final size: premultiplied red with alpha = opacity × luminance.
QImage maskTintImage(const QImage& mask, double opacity);

}  // namespace quessel
