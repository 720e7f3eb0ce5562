#pragma once

#include <filesystem>

#include "Brisane/platform/Image.h"

namespace brisane {

// The synchronous decoders the loader runs on its decode lanes. Each runs the availability
// check first and throws LoaderError.

// The whole image at full resolution, turned upright by the orientation the file records.
// A RAW file (by extension) is developed (developRaw: 16-bit RGBA in Display P3; a RAW name
// on an ordinary image fails with notRawContent). Any other file is decoded by its content
// (JPEG, PNG, TIFF or HEIF) at the decoder's own bit depth and tagged with its embedded ICC
// profile, or sRGB (RGB) / gray gamma 2.2 (gray) when it has none. Unreadable files fail
// with unreadable, everything else with decodeFailed.
Image decodeFullResolution(const std::filesystem::path& url);
// The image shrunk by area averaging to at most maxPixelSize pixels on its longest edge,
// turned upright, decoded from the full image (never an embedded preview); depth and colour
// space as above. A RAW file is developed at half size with the same fixed options (LibRaw
// is the only RAW decoder); one that LibRaw does not take as RAW is decoded by its content.
Image decodeThumbnail(const std::filesystem::path& url, int maxPixelSize);

}  // namespace brisane
