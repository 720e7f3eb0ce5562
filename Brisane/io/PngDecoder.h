#pragma once

#include <filesystem>

#include "Brisane/io/DecodedRaster.h"

namespace brisane {

// Decodes a PNG file with libpng: gray, gray+alpha, RGB or RGBA at 8 or 16 bits (palettes
// and low bit depths expanded to 8 bits, transparency keys to straight alpha), with the
// embedded ICC profile (the sRGB chunk names sRGB) and the EXIF orientation.
// Throws RasterDecodeError.
DecodedRaster decodePng(const std::filesystem::path& url);

}  // namespace brisane
