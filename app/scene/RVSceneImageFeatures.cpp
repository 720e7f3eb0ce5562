/*
 * Builds a neutral feature record of a given size, with equal chroma shares and zeros in the other
 * planes.
 */
#include "app/scene/RVSceneImageFeatures.h"

#include <algorithm>

namespace quessel {

RVSceneImageFeatures RVSceneImageFeatures::defaultRecord(std::int64_t width, std::int64_t height)
{
    RVSceneImageFeatures features;
    // Clamping before the multiplication keeps a negative side from becoming a huge count: -5 by
    // 10 gives no pixels.
    features.width = std::max<std::int64_t>(width, 0);
    features.height = std::max<std::int64_t>(height, 0);
    const auto n = std::size_t(features.width * features.height);
    features.luma.assign(n, 0.0f);
    features.logLuma.assign(n, 0.0f);
    features.chromaR.assign(n, 1.0f / 3.0f);
    features.chromaG.assign(n, 1.0f / 3.0f);
    features.chromaB.assign(n, 1.0f / 3.0f);
    features.saturation.assign(n, 0.0f);
    features.gradientMagnitude.assign(n, 0.0f);
    features.localTexture.assign(n, 0.0f);
    return features;
}

}  // namespace quessel
