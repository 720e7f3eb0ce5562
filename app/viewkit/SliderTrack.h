#pragma once

#include <cstdint>
#include <vector>

class QColor;

namespace quessel {

// The fixed gradients of slider tracks, leading end to trailing end: what the value does.
enum class SliderTrack : std::uint8_t {
    plain,        // the plain grey track
    greyRamp,     // tone and presence: dark to light
    temperature,  // blue to amber
    tint,         // green to magenta
    red,          // cyan to red
    green,        // magenta to green
    blue,         // yellow to blue
};

// The colours of `track`; empty for the plain track.
std::vector<QColor> sliderTrackColors(SliderTrack track);

}  // namespace quessel
