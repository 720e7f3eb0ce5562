#pragma once

// What the brush painting layer draws over the image, as a display list without Qt: the look of
// the stroke being painted (its colour and opacity by Paint or Erase and the intensity, its
// width), and the ring cursor (an inner solid ring, and above the feather threshold a dashed
// outer ring, each four circles) centred on the hover point or on the preview point.

#include <optional>
#include <vector>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "app/masking/MaskEditScene.h"

namespace quessel {

// The platform's standard red, the live stroke's colour in Paint.
inline constexpr MaskEditColour brushPaintRed{1.0, 0.231, 0.188, 1.0};

struct BrushOverlayInputs {
    brisane::Rect rect;  // the displayed image, in the layer's coordinates
    std::optional<brisane::Point> hover;
    bool ringPreviewActive = false;
    double radius = 24;
    double feather = 0.5;
    double intensity = 1;
    bool erase = false;
};

// The live stroke: drawn opaque in `colour` (line width 2 × radius, round caps and joins) into a
// layer of its own that is composited once at `opacity`, so overlapping segments do not darken.
struct BrushLiveStrokeLook {
    MaskEditColour colour;
    double opacity = 1;
    double lineWidth = 0;
    friend bool operator==(const BrushLiveStrokeLook&, const BrushLiveStrokeLook&) = default;
};
BrushLiveStrokeLook brushLiveStrokeLook(bool erase, double intensity, double radius);

// One stroked circle of a ring.
struct BrushRingCircle {
    brisane::Point centre;
    double diameter = 0;
    MaskEditColour colour;
    double lineWidth = 1;
    std::vector<double> dashes;  // on, off in points; empty for a solid line
    friend bool operator==(const BrushRingCircle&, const BrushRingCircle&) = default;
};
// A ring of diameter d: a dark halo (black 0.6, width 3, at d − 1 and d + 1) under a blue line
// just inside a white one (width 1, at d − 1 and d + 1), bottom to top.
std::vector<BrushRingCircle> brushRing(brisane::Point centre, double diameter, const std::vector<double>& dashes);

// The ring's centre: the hover point, else the preview point (8 % of the image's height below its
// centre) while the ring preview is on, else none.
std::optional<brisane::Point> brushRingCentre(const BrushOverlayInputs& inputs);
// Every circle of the ring cursor, bottom to top; empty without a centre.
std::vector<BrushRingCircle> brushRingCircles(const BrushOverlayInputs& inputs);

}  // namespace quessel
