#pragma once

#include <filesystem>

namespace quessel::test {

// A small colour negative as a scanner writes one: a 16-bit sRGB TIFF of 240 × 160 pixels.
// The scene has a bright band along the top, a dark band along the bottom and, between them,
// a wedge of six grey patches from dark (left) to light (right), on film with an orange base.
inline constexpr int syntheticNegativeWidth = 240;
inline constexpr int syntheticNegativeHeight = 160;

void writeSyntheticNegative(const std::filesystem::path& path);

// The same film and bands with six strongly coloured patches in place of the grey wedge (red,
// green, blue, yellow, cyan, magenta), framed by a border of unexposed film, so that the
// analysis finds a colour negative.
void writeSyntheticColourNegative(const std::filesystem::path& path);

}  // namespace quessel::test
