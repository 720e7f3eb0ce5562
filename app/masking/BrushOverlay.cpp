/*
 * Works out the brush cursor and live stroke look as plain values, with no drawing and no stored
 * state. brushRingCircles asks brushRingCentre for a position, then builds one or two rings with
 * brushRing.
 */
#include "app/masking/BrushOverlay.h"

#include <algorithm>

namespace quessel {

using brisane::Point;

namespace {

constexpr MaskEditColour halo{0, 0, 0, 0.6};
constexpr MaskEditColour white{1, 1, 1, 1};
// Above this feather the outer ring shows where the stroke fades out.
constexpr double outerRingFeather = 0.02;

}  // namespace

// An intensity of 0.1 is raised to 0.3, giving an opacity of 0.15 in Paint and 0.165 in Erase.
BrushLiveStrokeLook brushLiveStrokeLook(bool erase, double intensity, double radius)
{
    // Faint intensities still show the stroke being painted.
    const double shown = std::max(intensity, 0.3);
    if (erase)
        return {white, 0.55 * shown, 2 * radius};
    return {brushPaintRed, 0.5 * shown, 2 * radius};
}

std::vector<BrushRingCircle> brushRing(Point centre, double diameter, const std::vector<double>& dashes)
{
    // The floor of 1 keeps a tiny ring visible: a diameter of 1 would otherwise give an inner
    // circle of 0.
    const double inner = std::max(diameter - 1, 1.0);
    const double outer = std::max(diameter + 1, 1.0);
    return {
        {centre, inner, halo, 3, dashes},
        {centre, outer, halo, 3, dashes},
        {centre, inner, maskEditBlue, 1, dashes},
        {centre, outer, white, 1, dashes},
    };
}

std::optional<Point> brushRingCentre(const BrushOverlayInputs& inputs)
{
    // The pointer wins over the preview. For an image 500 high, the preview lies 40 below the
    // middle.
    if (inputs.hover)
        return inputs.hover;
    if (inputs.ringPreviewActive)
        return Point{inputs.rect.midX(), inputs.rect.midY() + 0.08 * inputs.rect.height};
    return std::nullopt;
}

std::vector<BrushRingCircle> brushRingCircles(const BrushOverlayInputs& inputs)
{
    const std::optional<Point> centre = brushRingCentre(inputs);
    if (!centre)
        return {};
    // Radius 24 with feather 0.5 gives a solid ring of diameter 24 and a dashed one of 48. At
    // feather 1 the solid ring stops at diameter 2.
    std::vector<BrushRingCircle> circles =
        brushRing(*centre, 2 * std::max(inputs.radius * (1 - inputs.feather), 1.0), {});
    if (inputs.feather > outerRingFeather) {
        std::vector<BrushRingCircle> outer = brushRing(*centre, 2 * inputs.radius, {2, 3});
        circles.insert(circles.end(), outer.begin(), outer.end());
    }
    return circles;
}

}  // namespace quessel
