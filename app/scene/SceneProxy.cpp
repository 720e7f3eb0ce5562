/*
 * Scales both sides of an image by one common factor to get the analysis grid.
 */
#include "app/scene/SceneProxy.h"

#include <algorithm>
#include <cmath>

#include "Brisane/platform/Image.h"

namespace quessel {

SceneProxySize sceneAnalysisProxySize(std::int64_t width, std::int64_t height)
{
    const double longSide = double(std::max(width, height));
    // 4000 × 20 gives 0.192 and so 768 × 8, as 3.84 is raised. For 0 × 0 the quotient is infinite
    // and is capped at 1.
    const double scale = std::min(double(sceneProxyLongSide) / longSide, 1.0);
    const auto side = [scale](std::int64_t length) {
        return std::max(sceneProxyMinimumSide, std::int64_t(std::round(scale * double(length))));
    };
    return {side(width), side(height)};
}

SceneProxySize sceneAnalysisProxySize(const brisane::Image& image)
{
    return image.isNull() ? sceneAnalysisProxySize(0, 0) : sceneAnalysisProxySize(image.width(), image.height());
}

}  // namespace quessel
