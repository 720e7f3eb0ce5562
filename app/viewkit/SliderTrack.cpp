/*
 * Gives the colour stops for each kind of slider track, from the low end to the high end. The
 * colour balance tracks pass through a middle grey.
 */
#include "app/viewkit/SliderTrack.h"

#include <QColor>

namespace quessel {

namespace {

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

QColor hsb(double hue, double saturation, double brightness)
{
    // Hue is a fraction of the full circle: 0.5 is 180 degrees, cyan, the opposite of red at 0.
    return QColor::fromHsvF(float(hue), float(saturation), float(brightness));
}

}  // namespace

std::vector<QColor> sliderTrackColors(SliderTrack track)
{
    switch (track) {
    case SliderTrack::plain:
        return {};
    case SliderTrack::greyRamp:
        return {grey(0.12), grey(0.85)};
    case SliderTrack::temperature:
        return {hsb(0.58, 0.85, 0.85), grey(0.6), hsb(0.12, 0.9, 0.92)};
    case SliderTrack::tint:
        return {hsb(0.33, 0.8, 0.75), grey(0.6), hsb(0.87, 0.65, 0.95)};
    case SliderTrack::red:
        return {hsb(0.5, 0.8, 0.8), grey(0.6), hsb(0, 0.85, 0.9)};
    case SliderTrack::green:
        return {hsb(0.83, 0.8, 0.85), grey(0.6), hsb(0.33, 0.85, 0.8)};
    case SliderTrack::blue:
        return {hsb(0.13, 0.85, 0.9), grey(0.6), hsb(0.6, 0.85, 0.85)};
    }
    // Reached only by a value that no case lists; it gets the same empty list as plain.
    return {};
}

}  // namespace quessel
