/*
 * Decides from the size alone whether an image may be decoded, checking the sides and sample
 * layout before the byte total.
 */
#include "Brisane/io/DecodedRaster.h"

#include "Brisane/io/ImageSizeLimits.h"

namespace brisane {

void requireSaneDecodeSize(std::int64_t width, std::int64_t height, int channels, int bytesPerSample)
{
    // Comes first because a negative value cast to unsigned below would turn huge.
    if (!isSaneImageSize(width, height) || channels < 1 || bytesPerSample < 1)
        throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "image size out of range");
    // Both sides are at most 2^18, so the product fits comfortably in 64 bits.
    auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height)
        * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(bytesPerSample);
    // Exactly 4 GiB still passes, as 32768 × 32768 with 4 one-byte channels does.
    if (bytes > maximumDecodedImageBytes)
        throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "image too large to decode");
}

}  // namespace brisane
