#pragma once

#include <filesystem>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/io/DecodePriority.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// Decodes a source file at full resolution on the decode lanes (RAW and TIFF files on the
// heavy lanes at the given priority, others on a light lane) and blocks until it is done.
// Throws LoaderError, or CancellationError when `cancellation` is cancelled before the decode
// starts (a decode that has started finishes and delivers its result).
// Call from background threads (on a decode lane a JPEG, PNG or HEIC file is decoded right
// there; a RAW or TIFF file must not be requested from a heavy lane).
Image loadFullResolution(const std::filesystem::path& url, DecodePriority priority,
                         const CancellationToken& cancellation = CancellationToken());

// Decodes a thumbnail no larger than maxPixelSize on its longest edge, at thumbnail
// priority. Cannot be cancelled. Throws LoaderError.
Image loadDownsampled(const std::filesystem::path& url, int maxPixelSize);

}  // namespace brisane
