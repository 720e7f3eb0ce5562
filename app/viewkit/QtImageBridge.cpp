/*
 * Hands a bitmap to Qt, sharing its memory when a QImage format has the same sample layout and
 * otherwise writing a new RGBA8888 image. sharedFormat makes that choice from depth, channel count
 * and alpha; an empty result sends qImageOf to convertedCopy, which reads samples through byteOf.
 * A null image or one without area gives a null QImage before a row is read.
 */
#include "app/viewkit/QtImageBridge.h"

#include <algorithm>
#include <optional>

#include <QImage>

#include "Brisane/platform/Image.h"

namespace quessel {

namespace {

// An empty result means that no listed format fits, as for 16-bit images with three channels or
// float images of any channel count.
std::optional<QImage::Format> sharedFormat(const brisane::Image& image)
{
    const bool premultiplied = image.alphaMode() == brisane::AlphaMode::premultiplied;
    if (image.depth() == brisane::PixelDepth::uint8) {
        switch (image.channels()) {
        case 1: return QImage::Format_Grayscale8;
        case 3: return QImage::Format_RGB888;
        case 4:
            if (!image.hasAlpha())
                return QImage::Format_RGBX8888;
            return premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
        default: return std::nullopt;
        }
    }
    if (image.depth() == brisane::PixelDepth::uint16) {
        switch (image.channels()) {
        case 1: return QImage::Format_Grayscale16;
        case 4:
            if (!image.hasAlpha())
                return QImage::Format_RGBX64;
            return premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// One channel sample scaled to 0…255.
std::uint8_t byteOf(const brisane::Image& image, const std::uint8_t* row, int index)
{
    switch (image.depth()) {
    case brisane::PixelDepth::uint8: return row[index];
    // Keeps the high byte, so 65535 gives 255 and 256 gives 1.
    case brisane::PixelDepth::uint16: return static_cast<std::uint8_t>(reinterpret_cast<const std::uint16_t*>(row)[index] >> 8);
    case brisane::PixelDepth::float32: {
        const float value = reinterpret_cast<const float*>(row)[index];
        // Clamping comes first because converting an out-of-range float to a byte is undefined;
        // the added 0.5 rounds, so 0.5 gives 128 and 2.0 gives 255.
        return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    }
    return 0;
}

// Layouts Qt cannot wrap (float samples, grey with alpha, 16-bit RGB) are converted once.
QImage convertedCopy(const brisane::Image& image)
{
    QImage converted(image.width(), image.height(), QImage::Format_RGBA8888);
    const int channels = image.channels();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* source = image.row(y);
        std::uint8_t* target = converted.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int base = x * channels;
            const bool grey = channels <= 2;
            const std::uint8_t red = byteOf(image, source, base);
            target[4 * x + 0] = red;
            target[4 * x + 1] = grey ? red : byteOf(image, source, base + 1);
            target[4 * x + 2] = grey ? red : byteOf(image, source, base + 2);
            // Alpha is the last sample of a two- or four-channel pixel; other counts are written
            // opaque.
            target[4 * x + 3] = (channels == 2 || channels == 4) ? byteOf(image, source, base + channels - 1) : 255;
        }
    }
    return converted;
}

}  // namespace

QImage qImageOf(const brisane::Image& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const std::optional<QImage::Format> format = sharedFormat(image);
    if (!format)
        return convertedCopy(image);
    // The QImage reads the bitmap's own rows; its clean-up releases the reference it holds.
    auto* keeper = new brisane::Image(image);
    // The row stride is passed explicitly, since Qt would otherwise assume rows aligned to four
    // bytes.
    return QImage(image.row(0), image.width(), image.height(), static_cast<qsizetype>(image.bytesPerRow()), *format,
                  [](void* held) { delete static_cast<brisane::Image*>(held); }, keeper);
}

}  // namespace quessel
