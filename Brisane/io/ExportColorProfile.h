#pragma once

#include <cstdint>
#include <vector>

#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// The ICC profile an exported file embeds for an image in `space`: the profile's own bytes
// when the space came from one, else a profile built with Little CMS for the named space
// whose description tag is the space's description ("sRGB IEC61966-2.1" for sRGB). Empty
// only if the profile cannot be built.
std::vector<std::uint8_t> exportColorProfile(const ColorSpace& space);

// The profile to embed in an export of `image`: its space's profile when that profile's
// colour model fits the image's channels (gray for 1 or 2 channels, RGB for 3 or 4), else
// none, since a file whose profile contradicts its samples is refused by colour-managed
// readers.
std::vector<std::uint8_t> exportColorProfile(const Image& image);

}  // namespace brisane
