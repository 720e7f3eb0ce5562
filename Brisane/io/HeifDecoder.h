#pragma once

#include <filesystem>

#include "Brisane/io/DecodedRaster.h"

namespace brisane {

// Decodes the primary image of a HEIF/HEIC file with libheif: RGB or RGBA (straight alpha),
// 8-bit, or 16-bit for high-bit-depth files (samples scaled to the full 16-bit range). The
// file's rotation and mirroring are applied by libheif, so the result is already upright.
// Carries the ICC profile, or sRGB / Display P3 as the file's colour description names.
// Throws RasterDecodeError.
DecodedRaster decodeHeif(const std::filesystem::path& url);

}  // namespace brisane
