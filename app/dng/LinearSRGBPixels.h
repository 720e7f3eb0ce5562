#pragma once

#include <cstddef>
#include <cstdint>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/Image.h"
#include "app/dng/DNGPixelSource.h"

namespace quessel {

// An image's pixels as unsigned 16-bit linear sRGB with premultiplied alpha, converted region by
// region when asked, so that no converted copy of the whole image is ever held. An 8- or 16-bit
// RGB(A) sRGB image (the engine's export format) goes through one decoding table; any other
// image is colour-matched from its own colour space (its embedded profile, or the space its
// decoder named) by the engine. Samples are clamped to 0…1 and rounded to nearest; no alpha
// means opaque. Immutable: regions may be read from several threads at once.
class LinearSRGBPixels {
public:
    explicit LinearSRGBPixels(const brisane::Image& image);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }

    // Writes `samplesPerPixel` (3: red, green, blue; 4: with alpha) samples of every pixel of
    // `region` (inside the image) to `out`, the rows `rowStride` samples apart.
    void read(const DNGPixelRegion& region, std::uint16_t* out, std::ptrdiff_t rowStride, int samplesPerPixel) const;

    // The red, green and blue samples for the DNG writer. The source refers to this object.
    DNGPixelSource source() const;

private:
    void readThroughTable(const DNGPixelRegion& region, std::uint16_t* out, std::ptrdiff_t rowStride,
                          int samplesPerPixel) const;
    void readThroughEngine(const DNGPixelRegion& region, std::uint16_t* out, std::ptrdiff_t rowStride,
                           int samplesPerPixel) const;

    brisane::Image image_;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    bool throughTable_ = false;
    brisane::RenderImage working_;  // the image in the engine's linear sRGB, when not through the table
};

}  // namespace quessel
