#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Brisane/io/StripScheduling.h"
#include "Brisane/platform/Image.h"

namespace brisane {

class ExportMetadata;

// What `writeLzwTiff` stored: the samples per pixel, the file's length, and for each strip its
// offset, its byte count and a digest of its bytes.
struct LzwTiffStrips {
    int samplesPerPixel = 0;
    std::uint64_t fileBytes = 0;
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> byteCounts;
    std::vector<std::uint64_t> digests;
};

// Writes `image` as a TIFF with LZW compression and the horizontal predictor, its samples as
// they are (16-bit stays 16-bit, 8-bit stays 8-bit; float samples are written as 16-bit,
// clamped to 0…1) except an alpha that is full everywhere, which carries nothing and is left
// out (an opaque RGBA image is written as RGB, gray and alpha as gray), the ICC profile embedded and the carried metadata. Strips of about
// 128 KiB are compressed independently by our LZW encoder (byte for byte what libtiff's
// codec gives), so in parallel mode they are compressed on worker threads, and written in
// order as raw strips. Throws std::runtime_error when the file cannot be written.
LzwTiffStrips writeLzwTiff(const Image& image, const std::vector<std::uint8_t>& iccProfile,
                           const ExportMetadata& metadata, const std::filesystem::path& file,
                           StripScheduling scheduling = StripScheduling::parallel);

// The samples per pixel `writeLzwTiff` stores for `image`: its channels, all but the alpha when
// that is full everywhere. Reads every pixel's alpha, on the processors in parallel mode.
int lzwTiffSamplesPerPixel(const Image& image, StripScheduling scheduling = StripScheduling::parallel);

// `writeLzwTiff` with the samples per pixel `lzwTiffSamplesPerPixel` gave for `image`, found
// beforehand (while other work ran). Throws std::runtime_error for a count the image cannot give.
LzwTiffStrips writeLzwTiff(const Image& image, int samplesPerPixel, const std::vector<std::uint8_t>& iccProfile,
                           const ExportMetadata& metadata, const std::filesystem::path& file,
                           StripScheduling scheduling = StripScheduling::parallel);

// Reads the TIFF at `file` back: it must open and hold exactly one image with the size,
// samples per pixel (the image's channels, or all but its alpha when `written` says it was
// left out), sample depth, compression, predictor and strips `writeLzwTiff` gives for `image`,
// be as long as it was written (a file cut short in the tags after the strips, the ICC
// profile's data, still opens) and each strip's stored bytes must be the ones `written` says
// were encoded for it, where its directory says they are. The samples are not decoded again:
// the encoder is checked against libtiff's by the tests. In parallel mode the strips are read
// on the processors while the directory is. Never throws.
bool verifyLzwTiff(const std::filesystem::path& file, const Image& image, const LzwTiffStrips& written,
                   StripScheduling scheduling = StripScheduling::parallel);

}  // namespace brisane
