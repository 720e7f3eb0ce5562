/*
 * Turns a button's state into fills, borders, label colours and opacity, and paints nothing
 * itself. Action and icon buttons take their emphasis from isLit, which a disabled button never
 * passes; rows work theirs out without asking whether they are enabled. A row's look carries no
 * label colour, so buttonLabelColor falls through to rowForeground for it.
 */
#include "app/viewkit/ButtonLooks.h"

namespace quessel {

namespace {

constexpr double disabledOpacity = 0.7;

bool isLit(ButtonState state)
{
    return state.enabled && (state.hovered || state.pressed);
}

double opacityOf(ButtonState state)
{
    return state.enabled ? 1 : disabledOpacity;
}

}  // namespace

ButtonLook actionButtonLook(ButtonState state, SRGBColor restingForeground)
{
    const bool lit = isLit(state);
    ButtonLook look;
    look.lit = lit;
    look.label = lit ? Palette::buttonLitText : restingForeground;
    // Asked before `lit`, since an enabled pressed button is lit too and would otherwise get the
    // plain lit fill.
    if (state.enabled && state.pressed)
        look.fill = {Palette::buttonPressedFill};
    else if (lit)
        look.fill = {Palette::buttonLitFill};
    else
        look.fill = {Palette::buttonFill};
    look.border = {lit ? Palette::buttonLitFill : Palette::buttonBorder};
    look.opacity = opacityOf(state);
    return look;
}

ButtonLook iconButtonLook(ButtonState state, SRGBColor restingForeground)
{
    const bool lit = isLit(state);
    ButtonLook look;
    look.lit = lit;
    look.label = lit ? Palette::buttonLitText : restingForeground;
    // `lit` already implies enabled, so `pressed` alone can pick the fill here.
    if (lit)
        look.fill = {state.pressed ? Palette::buttonPressedFill : Palette::buttonLitFill};
    else
        look.fill = {Palette::buttonFill, 0.72};
    look.border = {lit ? Palette::buttonLitFill : Palette::buttonBorder};
    look.opacity = opacityOf(state);
    return look;
}

std::optional<PaintColor> borderlessButtonFill(ButtonState state)
{
    if (!isLit(state))
        return std::nullopt;
    return PaintColor{Palette::buttonFill, 0.6};
}

ButtonLook rowButtonLook(ButtonState state)
{
    ButtonLook look;
    look.lit = state.selected || state.hovered || state.pressed;
    // The order matters: a pressed row gets 0.45 even when selected, and the combined case must
    // come before the single ones, or a selected row under the pointer would get 0.24 instead of
    // 0.38.
    if (state.pressed)
        look.fill = {Palette::accent, 0.45};
    else if (state.selected && state.hovered)
        look.fill = {Palette::accent, 0.38};
    else if (state.selected)
        look.fill = {Palette::accent, 0.24};
    else if (state.hovered)
        look.fill = {Palette::accent, 0.28};
    else
        look.fill = {Palette::panelBackground, 0.55};
    // The border follows the selection alone, so hovering or pressing a row never changes its
    // width.
    if (state.selected) {
        look.border = {Palette::accent};
        look.borderWidth = 2;
    } else {
        look.border = {Palette::buttonBorder, 0.7};
    }
    look.opacity = opacityOf(state);
    return look;
}

SRGBColor rowForeground(SRGBColor rest, std::optional<SRGBColor> override, bool rowEmphasized)
{
    if (override)
        return *override;
    return rowEmphasized ? Palette::textPrimary : rest;
}

SRGBColor buttonLabelColor(const ButtonLook& look, SRGBColor rest)
{
    return look.label ? *look.label : rowForeground(rest, std::nullopt, look.lit);
}

SRGBColor exportedCheckColor(bool actionButtonLit)
{
    return actionButtonLit ? Palette::buttonLitText : Palette::positive;
}

}  // namespace quessel
