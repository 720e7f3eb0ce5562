#pragma once

#include <filesystem>

#include "Brisane/io/DecodedRaster.h"

namespace brisane {

// Decodes a JPEG file with libjpeg-turbo: 8-bit gray or RGB (CMYK files are converted to RGB),
// with the embedded ICC profile and the EXIF orientation. When `minimumLongestEdge` is
// positive, the decoder may scale by 1/2, 1/4 or 1/8 inside the DCT as long as the longest
// edge stays at least that long (for thumbnails, which are downsampled further anyway).
// A sequential file restarting on whole rows of MCUs is decoded in bands of rows on the
// processors, to the same pixels (JpegRestartBands.h). Throws RasterDecodeError.
DecodedRaster decodeJpeg(const std::filesystem::path& url, int minimumLongestEdge = 0);

}  // namespace brisane
