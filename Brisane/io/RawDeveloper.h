#pragma once

// Camera RAW development with LibRaw.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "Brisane/platform/Image.h"

namespace brisane {

enum class RawDevelopmentScale {
    full,  // every photosite demosaicked: the camera's full resolution
    half,  // each 2×2 Bayer block taken as one pixel, for thumbnails
};

// Who develops a whole frame of an ordinary Bayer mosaic. Both give the same pixels; LibRaw's
// own development is kept for everything else and as the reference the parallel one is held to.
enum class RawDemosaicking {
    parallelBands,  // developed in parallel bands of rows (BayerDevelopment.h)
    libRaw,         // LibRaw's own development
};

// The result of one development: an image, or why there is none.
struct RawDevelopment {
    enum class Outcome {
        developed,
        notRaw,  // LibRaw does not take the file as a camera RAW file
        failed,  // it does, but development failed: damaged or truncated data, absurd size, a black result
    };
    Outcome outcome = Outcome::failed;
    Image image;  // set when developed
};

// Develops a RAW file with fixed options: as-shot white balance, no automatic brightening,
// no exposure change, no noise reduction or sharpening (none is offered), highlights clipped,
// developed linear at 16 bits. The camera colours are turned into Display P3 with the
// camera's matrix and encoded with the sRGB curve: 16-bit RGBA, alpha opaque, tagged Display
// P3, upright as the camera recorded. Any data error LibRaw reports while reading the
// photosites (a truncated file, say) fails the development instead of yielding a damaged
// frame; so does a result without one visible pixel (`hasNonBlackPixel`).
RawDevelopment developRawFile(const std::filesystem::path& url, RawDevelopmentScale scale,
                              RawDemosaicking demosaicking = RawDemosaicking::parallelBands);

// The loader's RAW development: the full-resolution image, or nothing when development
// fails. Throws LoaderError::notRawContent when LibRaw refuses the file and its content is
// an ordinary image (JPEG, PNG, HEIF).
std::optional<Image> developRaw(const std::filesystem::path& url);

// Whether a 16-bit RGBA buffer (four values per pixel) holds a pixel whose red, green or
// blue is above 64 of 65535; alpha is not looked at. Fewer than four values: false.
bool hasNonBlackPixel(std::span<const std::uint16_t> rgba);

}  // namespace brisane
