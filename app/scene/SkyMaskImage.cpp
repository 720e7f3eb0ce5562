/*
 * Turns the sky of an analysis result into a grey image: the resolved mask is taken on the proxy
 * grid, enlarged along the colours of the source when sizes and pixels allow, and wrapped with the
 * dimensions it ended up with.
 */
#include "app/scene/SkyMaskImage.h"

#include <algorithm>

#include "app/scene/ColorGuidedUpsampling.h"
#include "app/scene/GrayMaskImage.h"
#include "app/scene/RgbaBytes.h"

namespace quessel {

bool upsamplesSkyMask(std::int64_t width, std::int64_t height, std::int64_t W, std::int64_t H)
{
    return width >= 2 && height >= 2 && W >= width && H >= height && W * H <= skyMaskUpsamplingPixelLimit;
}

brisane::Image makeSkyMaskImage(const RVSceneAnalysis::Result& result, const brisane::Image& source)
{
    std::vector<std::uint8_t> mask = result.resolvedClassMask({sceneClass::sky});
    std::int64_t width = result.width, height = result.height;
    const std::int64_t W = source.isNull() ? 0 : source.width(), H = source.isNull() ? 0 : source.height();
    const bool hasSky = std::any_of(mask.begin(), mask.end(), [](std::uint8_t byte) { return byte != 0; });
    if (hasSky && upsamplesSkyMask(width, height, W, H)) {
        if (const auto rgba = rgbaBytes(source)) {
            std::vector<std::uint8_t> upsampled = upsampleLabelMapColorGuided(mask, width, height, *rgba, W, H);
            // Mask and dimensions change together, because the grey image is built from all three;
            // an upsampled map of another length leaves the proxy-sized mask in place.
            if (std::int64_t(upsampled.size()) == W * H) {
                mask = std::move(upsampled);
                width = W;
                height = H;
            }
        }
    }
    return makeGrayMaskImage(mask, width, height);
}

}  // namespace quessel
