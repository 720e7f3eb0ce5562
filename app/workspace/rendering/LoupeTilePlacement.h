#pragma once

// Where the detail loupe's sample lies on a full-resolution image: a square of at most 512
// pixels around the sample point (normalised, top left origin), kept inside the image.

#include <algorithm>
#include <cmath>

namespace quessel {

struct LoupeTilePlacement {
    int x = 0;  // top left pixel
    int y = 0;
    int side = 0;
    friend bool operator==(const LoupeTilePlacement&, const LoupeTilePlacement&) = default;
};

inline constexpr int loupeTileSideLimit = 512;

// The tile around (centerX × width, centerY × height), rounded half away from zero.
inline LoupeTilePlacement placeLoupeTile(int width, int height, double centerX, double centerY)
{
    const int side = std::max(0, std::min({loupeTileSideLimit, width, height}));
    const int half = side / 2;
    const auto origin = [&](double center, int length) {
        const long long rounded = std::llround(center * double(length));
        return int(std::clamp<long long>(rounded - half, 0, std::max(0, length - side)));
    };
    return {origin(centerX, width), origin(centerY, height), side};
}

}  // namespace quessel
