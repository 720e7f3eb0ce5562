#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Brisane/io/StripScheduling.h"
#include "Brisane/platform/Image.h"

namespace brisane {

class ExportMetadata;

// What `writeJpeg` wrote: the file's byte count and a digest of its bytes.
struct WrittenJpeg {
    std::uint64_t byteCount = 0;
    std::uint64_t digest = 0;
};

// Writes `image` as a baseline JPEG at `quality` (0…1, as the export callers give it) with
// the ICC profile and the carried metadata (orientation 1). JPEG holds 8-bit samples without
// alpha: 16-bit and float samples are scaled to 8 bits and alpha is left out; the colours are
// not converted. The image is coded in bands of about 256 rows that are separate restart
// intervals, so the bands can be encoded (and read back) on several processors; the bytes do
// not depend on `scheduling`. Throws std::runtime_error when the file cannot be written.
WrittenJpeg writeJpeg(const Image& image, double quality, const std::vector<std::uint8_t>& iccProfile,
                      const ExportMetadata& metadata, const std::filesystem::path& file,
                      StripScheduling scheduling = StripScheduling::parallel);

// Reads the JPEG at `file` back: it must be a JPEG of `width` × `height` that decodes
// completely without errors or warnings. Restart intervals are decoded in parallel in
// parallel mode. Never throws.
bool verifyJpeg(const std::filesystem::path& file, int width, int height,
                StripScheduling scheduling = StripScheduling::parallel);

// Reads the JPEG that `writeJpeg` wrote at `file` back without decoding its pixels: the file
// must hold exactly the bytes that were written (count and digest) and its header must read as
// a JPEG of `width` × `height`. Never throws.
bool verifyWrittenJpeg(const std::filesystem::path& file, int width, int height, const WrittenJpeg& written);

}  // namespace brisane
