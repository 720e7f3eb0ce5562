/*
 * Builds a Qt palette role by role in two passes. The first gives the active and inactive groups
 * the same colours, so controls keep their look when their window loses focus. The second fills in
 * the disabled group, partly by copying what the first stored, so it has to run after it.
 */
#include "app/viewkit/DarkPalette.h"

#include "app/viewkit/PaletteQt.h"

namespace quessel {

QPalette darkPalette()
{
    QPalette palette;
    auto both = [&palette](QPalette::ColorRole role, SRGBColor color) {
        palette.setColor(QPalette::Active, role, toQColor(color));
        palette.setColor(QPalette::Inactive, role, toQColor(color));
    };
    both(QPalette::Window, Palette::panelBackground);
    both(QPalette::WindowText, Palette::textPrimary);
    both(QPalette::Base, Palette::raisedBackground);
    both(QPalette::AlternateBase, Palette::panelSurface);
    both(QPalette::Text, Palette::textPrimary);
    both(QPalette::PlaceholderText, Palette::textTertiary);
    both(QPalette::Button, Palette::buttonFill);
    both(QPalette::ButtonText, Palette::textPrimary);
    both(QPalette::BrightText, Palette::buttonLitFill);
    both(QPalette::Light, Palette::outline);
    both(QPalette::Midlight, Palette::buttonBorder);
    both(QPalette::Mid, Palette::buttonFill);
    both(QPalette::Dark, Palette::raisedBackground);
    both(QPalette::Shadow, Palette::panelBackground);
    both(QPalette::Highlight, Palette::accent);
    both(QPalette::HighlightedText, Palette::textPrimary);
    both(QPalette::Link, Palette::accentLight);
    both(QPalette::LinkVisited, Palette::accent);
    both(QPalette::ToolTipBase, Palette::raisedBackground);
    both(QPalette::ToolTipText, Palette::textPrimary);

    // Surfaces, edges, tooltips and links look the same on a disabled control; reading them back
    // from the active group carries a change made above over to here.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
                                     QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark,
                                     QPalette::Shadow, QPalette::ToolTipBase, QPalette::ToolTipText, QPalette::Link})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    // Disabled text is the tertiary colour darkened further: darker(140) divides its HSV value by
    // 1.4, so 140 would become 100.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, toQColor(Palette::textTertiary).darker(140));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, toQColor(Palette::accentDeep));
    return palette;
}

}  // namespace quessel
