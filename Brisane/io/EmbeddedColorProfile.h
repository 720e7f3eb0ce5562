#pragma once

// Which colour space a decoded image is tagged with.

#include <cstdint>
#include <optional>
#include <vector>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// The colour space of decoded pixels with `channels` channels (1–2 gray, 3–4 RGB):
// the embedded ICC profile when Little CMS reads it and its colour model fits the pixels;
// otherwise the space the file declares without a profile, if any; otherwise sRGB for RGB
// pixels and gray gamma 2.2 for gray pixels. A damaged or mismatched profile is ignored
// rather than trusted.
ColorSpace decodedColorSpace(const std::vector<std::uint8_t>& iccProfile,
                             std::optional<NamedColorSpace> declaredSpace, int channels);

}  // namespace brisane
