#pragma once

// The size of the scene proxy: the analysis grid every scene map of a frame lives on. The long
// side is at most 768 pixels, an image is never enlarged, and neither side is below 8.

#include <cstdint>

namespace brisane {
class Image;
}

namespace quessel {

struct SceneProxySize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const SceneProxySize&, const SceneProxySize&) = default;
};

inline constexpr std::int64_t sceneProxyLongSide = 768;
inline constexpr std::int64_t sceneProxyMinimumSide = 8;

// scale = min(768 / max(width, height), 1); each side scale × side rounded half away from zero,
// then raised to 8 when it comes out at 8 or less.
SceneProxySize sceneAnalysisProxySize(std::int64_t width, std::int64_t height);
SceneProxySize sceneAnalysisProxySize(const brisane::Image& image);

}  // namespace quessel
