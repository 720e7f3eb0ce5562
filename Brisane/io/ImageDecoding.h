#pragma once

#include <filesystem>

#include "Brisane/platform/Image.h"

namespace brisane {

// The synchronous decoders the loader runs on its decode lanes. Each runs the availability
// check first and throws LoaderError.

// The whole image at full resolution, turned upright by the orientation the file records;
// RAW files are developed.
Image decodeFullResolution(const std::filesystem::path& url);
// The image shrunk to at most maxPixelSize pixels on its longest edge, turned upright,
// decoded from the full image (never an embedded preview); RAW files are not developed.
Image decodeThumbnail(const std::filesystem::path& url, int maxPixelSize);

}  // namespace brisane
