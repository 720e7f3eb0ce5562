#pragma once

#include <cstdint>
#include <vector>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// The ICC profile an exported file embeds for an image in `space`: the profile's own bytes
// when the space came from one, else a profile built with Little CMS for the named space
// whose description tag is the space's description ("sRGB IEC61966-2.1" for sRGB). Empty
// only if the profile cannot be built.
std::vector<std::uint8_t> exportColorProfile(const ColorSpace& space);

}  // namespace brisane
