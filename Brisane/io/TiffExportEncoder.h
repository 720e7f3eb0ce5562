#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Brisane/io/StripScheduling.h"
#include "Brisane/platform/Image.h"

namespace brisane {

class ExportMetadata;

// Writes `image` as a TIFF with LZW compression and the horizontal predictor, its samples as
// they are (16-bit stays 16-bit, 8-bit stays 8-bit; float samples are written as 16-bit,
// clamped to 0…1), the ICC profile embedded and the carried metadata. Strips of about
// 512 KiB are compressed independently, each with libtiff's own codec, so in parallel mode
// they are compressed on worker threads and written in order as raw strips. Throws
// std::runtime_error when the file cannot be written.
void writeLzwTiff(const Image& image, const std::vector<std::uint8_t>& iccProfile, const ExportMetadata& metadata,
                  const std::filesystem::path& file, StripScheduling scheduling = StripScheduling::parallel);

// Reads the TIFF at `file` back: it must open, hold exactly one image of the size, channels
// and sample depth `writeLzwTiff` gives for `image`, and decode to exactly the samples that
// were written. Strips are decoded in parallel in parallel mode. Never throws.
bool verifyLzwTiff(const std::filesystem::path& file, const Image& image,
                   StripScheduling scheduling = StripScheduling::parallel);

}  // namespace brisane
