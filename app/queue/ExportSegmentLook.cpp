/*
 * Weighs selection and pointer state separately for each part of a segment button's look, and
 * scales the button's sizes from a text size step, so one look can mix the colours of several
 * states.
 */
#include "app/queue/ExportSegmentLook.h"

#include "app/viewkit/ControlMetrics.h"

namespace quessel {

namespace {

constexpr SRGBColor white{255, 255, 255};

}  // namespace

ExportSegmentLook exportSegmentLook(const ButtonState& state)
{
    const bool lit = state.enabled && (state.hovered || state.pressed);
    ExportSegmentLook look;
    look.title = lit ? Palette::buttonLitText : state.selected ? white : Palette::textPrimary;
    look.fill = state.enabled && state.pressed   ? Palette::buttonPressedFill
                : state.enabled && state.hovered ? Palette::buttonLitFill
                : state.selected                 ? Palette::accentDeep
                                                 : Palette::buttonFill;
    // Selection outranks hover here but not in the fill, so a hovered selected segment shows the
    // lit fill inside an accent border of width 2.
    look.border = state.selected ? PaintColor{Palette::accent, 1}
                  : lit          ? PaintColor{Palette::buttonLitFill, 1}
                                 : PaintColor{Palette::buttonBorder, 0.75};
    look.borderWidth = state.selected ? 2 : 1;
    look.opacity = state.enabled ? 1 : 0.7;
    return look;
}

ExportSegmentMetrics exportSegmentMetrics(TextSizeStep step)
{
    const double s = textSizeScale(step);
    return {.titleFontSize = 12 * s, .sidePadding = 10 * s, .minimumHeight = 28 * s, .spacing = 4 * s};
}

}  // namespace quessel
