/*
 * Turns a mask into a translucent red picture in device pixels and keeps the latest one for the
 * next repaint. Scaling comes first and colouring second, so maskTintImage maps pixels one to one.
 * The reference that tint() returns names a member, which the next call with other arguments
 * overwrites.
 */
#include "app/masking/MaskOverlayPictures.h"

#include <algorithm>
#include <cmath>

#include "app/viewkit/QtImageBridge.h"

namespace quessel {

QImage maskTintImage(const QImage& mask, double opacity)
{
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    QImage tint(grey.size(), QImage::Format_ARGB32_Premultiplied);
    // Alpha for each grey level, computed once: premultiplied red equals its alpha.
    std::uint32_t pixelOf[256];
    for (int level = 0; level < 256; ++level) {
        // At opacity 0.5, level 255 gives 127.5, which rounds to 128, so the pixel is 0x80800000:
        // alpha 128 and red 128.
        const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * level));
        pixelOf[level] = (alpha << 24) | (alpha << 16);
    }
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        auto* out = reinterpret_cast<std::uint32_t*>(tint.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            out[x] = pixelOf[in[x]];
    }
    return tint;
}

const QImage& MaskOverlayPictures::tint(const brisane::Image& mask, QSize size, double devicePixelRatio, double opacity)
{
    // All four values must match; a new opacity alone is enough to make the picture again.
    if (tintWitness_.vouchesForSameImage(mask.witness()) && tintSize_ == size && tintRatio_ == devicePixelRatio && tintOpacity_ == opacity)
        return tint_;
    // A width of 101 at ratio 1.5 becomes 152 pixels. The minimum of 1 gives an empty size a valid
    // picture too.
    const QSize pixels(std::max(1, int(std::lround(size.width() * devicePixelRatio))),
                       std::max(1, int(std::lround(size.height() * devicePixelRatio))));
    const QImage scaled = qImageOf(mask).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    tint_ = maskTintImage(scaled, opacity);
    // Without the ratio, a painter would draw the picture at its pixel size, which is too large on
    // a scaled display.
    tint_.setDevicePixelRatio(devicePixelRatio);
    tintWitness_ = mask.witness();
    tintSize_ = size;
    tintRatio_ = devicePixelRatio;
    tintOpacity_ = opacity;
    return tint_;
}

const QPixmap& MaskOverlayPictures::map(const brisane::Image& mask, QSize size, double devicePixelRatio)
{
    return maps_.pixmapOf(mask, size, devicePixelRatio);
}

}  // namespace quessel
