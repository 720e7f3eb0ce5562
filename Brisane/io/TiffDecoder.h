#pragma once

#include <filesystem>

#include "Brisane/io/DecodedRaster.h"

namespace brisane {

// How the strips or tiles of a TIFF are decoded: one after another on the calling thread,
// or spread over oneTBB workers, each with its own libtiff handle, into the one output buffer.
// Both give the same pixels.
enum class TiffDecodeMode { sequential, parallel };

// Decodes the picture of a TIFF file with libtiff: its first full-resolution page
// (findPicturePage, TiffPicturePage.h), a reduced-resolution thumbnail before it passed over.
// Gray and RGB images of 8 or 16 bits per sample (and 32-bit float) keep their depth, with an
// associated or unassociated alpha channel when the file marks one; other layouts (palette,
// CMYK, 1 to 4 bits, YCbCr …) are converted to 8-bit RGB or RGBA. Carries the embedded ICC
// profile and the orientation tag.
// Throws RasterDecodeError.
DecodedRaster decodeTiff(const std::filesystem::path& url, TiffDecodeMode mode = TiffDecodeMode::parallel);

}  // namespace brisane
