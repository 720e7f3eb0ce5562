/*
 * Picks the fixed colours, rim width and opacity of a tool square's face from its state alone, so
 * equal states give equal looks.
 */
#include "app/inspector/ToolSquareLook.h"

namespace quessel {

namespace {

constexpr SRGBColor grey(std::uint8_t level)
{
    return {level, level, level};
}

constexpr SRGBColor teal{78, 141, 156};
constexpr SRGBColor deepTeal{63, 122, 137};

}  // namespace

ToolSquareLook toolSquareLook(const ToolSquareState& state)
{
    // A press counts as hover even if `hovered` is false, so a pressed square never keeps its
    // resting colours.
    const bool showsHover = state.enabled && (state.hovered || state.pressed);
    const bool pressed = state.pressed && state.enabled;

    ToolSquareLook look;
    look.symbol = showsHover ? grey(32) : state.selected ? grey(255) : grey(181);
    look.fill = showsHover && pressed ? grey(190) : showsHover ? grey(212) : state.selected ? deepTeal : grey(74);
    // The rim ranks selection first, so a hovered selected square has a light fill but keeps its
    // teal rim.
    look.rim = state.selected   ? PaintColor{teal, 1}
             : state.accentRim  ? PaintColor{teal, 0.85}
             : showsHover       ? PaintColor{grey(212), 1}
                                : PaintColor{grey(96), 0.75};
    look.rimWidth = state.selected ? 2 : state.accentRim ? 1.5 : 1;
    look.opacity = state.enabled ? 1 : 0.7;
    return look;
}

}  // namespace quessel
