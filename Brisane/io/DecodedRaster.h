#pragma once

// What a file decoder hands back before the loader turns it into an Image: the pixels as
// stored, the orientation still to apply and the colour information the file carries.
// Included only by the decoders (it brings in OpenCV).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Brisane/platform/ImageMat.h"

namespace brisane {

struct DecodedRaster {
    cv::Mat pixels;  // gray, gray+alpha, RGB or RGBA (R, G, B, A order); 8-bit, 16-bit or float
    AlphaMode alphaMode = AlphaMode::none;
    std::vector<std::uint8_t> iccProfile;          // the embedded profile, empty when there is none
    std::optional<NamedColorSpace> declaredSpace;  // a space the file names without a profile
    int orientation = 1;                           // EXIF orientation (1…8) still to be applied
};

// A decoder's failure. `unreadable`: the file could not be opened or read at all;
// `corrupt`: it was read but holds no image the decoder can make (unknown or damaged
// content, an unsupported layout, or a header asking for an absurd size).
class RasterDecodeError : public std::runtime_error {
public:
    enum class Kind { unreadable, corrupt };
    RasterDecodeError(Kind kind, const std::string& detail)
        : std::runtime_error(detail)
        , kind_(kind)
    {
    }
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The most decoded bytes a single image may take (a gigapixel of 8-bit RGBA). A header asking
// for more is taken as broken or hostile and refused before anything is allocated.
inline constexpr std::uint64_t maximumDecodedImageBytes = std::uint64_t{4} << 30;

// Throws RasterDecodeError(corrupt) unless an image of this size may be allocated:
// both sides positive and within the loader's limits, and width × height × channels ×
// bytesPerSample within maximumDecodedImageBytes.
void requireSaneDecodeSize(std::int64_t width, std::int64_t height, int channels, int bytesPerSample);

}  // namespace brisane
