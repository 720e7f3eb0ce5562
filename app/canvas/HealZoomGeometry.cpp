/*
 * Fits the heal tool's image into its container and works out the scrollable document around it,
 * holding no state.
 */
#include "app/canvas/HealZoomGeometry.h"

#include <algorithm>

namespace quessel {

HealZoomLayout healZoomLayout(double containerWidth, double containerHeight, double imageWidth, double imageHeight,
                              bool fit, double factor)
{
    HealZoomLayout layout;
    if (imageWidth > 0 && imageHeight > 0) {
        // The smaller ratio keeps the whole image inside. A 1048 × 848 container and a 2000 × 1000
        // image give min(0.5, 0.8) = 0.5; factor 2 then makes both content and frame 2000 × 1000.
        const double scale = std::min(std::max(containerWidth - 48, 1.0) / imageWidth,
                                      std::max(containerHeight - 48, 1.0) / imageHeight);
        const double zoom = fit ? 1.0 : factor;
        layout.contentWidth = imageWidth * scale * zoom;
        layout.contentHeight = imageHeight * scale * zoom;
    }
    layout.frameWidth = std::max(containerWidth, layout.contentWidth);
    layout.frameHeight = std::max(containerHeight, layout.contentHeight);
    return layout;
}

double healDabSpacing(double brushRadius)
{
    return std::max(3.0, 0.6 * brushRadius);
}

}  // namespace quessel
