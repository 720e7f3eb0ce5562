#pragma once

// The named colours of every view, in sRGB with opacity 1. Qt-free: views turn them into
// QColors (PaletteQt.h); the look rules (ButtonLooks.h) and their tests use them as they are.

#include <cstdint>

namespace quessel {

struct SRGBColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend constexpr bool operator==(const SRGBColor&, const SRGBColor&) = default;
};

// A colour painted at an opacity (0…1).
struct PaintColor {
    SRGBColor color;
    double opacity = 1;

    friend constexpr bool operator==(const PaintColor&, const PaintColor&) = default;
};

struct Palette {
    static constexpr SRGBColor panelBackground{26, 26, 26};
    static constexpr SRGBColor raisedBackground{45, 45, 45};
    static constexpr SRGBColor panelSurface{56, 56, 56};
    static constexpr SRGBColor imageBackdrop{64, 64, 64};
    static constexpr SRGBColor textPrimary{224, 224, 224};
    static constexpr SRGBColor textSecondary{181, 181, 181};
    static constexpr SRGBColor textTertiary{172, 172, 172};
    static constexpr SRGBColor outline{90, 90, 90};
    static constexpr SRGBColor labelText = textSecondary;
    static constexpr SRGBColor titlebarBrandText{26, 26, 26};
    static constexpr SRGBColor titlebarBand{218, 218, 218};
    static constexpr SRGBColor accent{78, 141, 156};
    static constexpr SRGBColor accentDeep{63, 122, 137};
    static constexpr SRGBColor accentLight{140, 203, 218};
    static constexpr SRGBColor positiveDeep{94, 140, 94};
    static constexpr SRGBColor positive{127, 201, 127};
    static constexpr SRGBColor caution{217, 168, 92};
    static constexpr SRGBColor buttonFill{74, 74, 74};
    static constexpr SRGBColor buttonBorder{96, 96, 96};
    static constexpr SRGBColor buttonLitFill{212, 212, 212};
    static constexpr SRGBColor buttonPressedFill{190, 190, 190};
    static constexpr SRGBColor buttonLitText{32, 32, 32};
    static constexpr SRGBColor progress{79, 201, 106};
    static constexpr SRGBColor attention{226, 198, 74};
    // The desktop's red: the label of a destructive button, an error message.
    static constexpr SRGBColor systemRed{255, 69, 58};
    static constexpr SRGBColor statusProgress = progress;
};

}  // namespace quessel
