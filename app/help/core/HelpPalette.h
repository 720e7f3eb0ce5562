#pragma once

#include <cstdint>

namespace quessel {

// An opaque colour of the Help window as 8-bit sRGB channel values. The views make their Qt
// colours from it (each channel divided by 255); the model side stays free of QtGui.
struct HelpColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    constexpr double redFraction() const { return red / 255.0; }
    constexpr double greenFraction() const { return green / 255.0; }
    constexpr double blueFraction() const { return blue / 255.0; }

    bool operator==(const HelpColor&) const = default;
};

// The Help window's own dark palette: every Help view draws with these and nothing else.
inline constexpr HelpColor helpPanelBackground{35, 35, 35};         // bars and panels
inline constexpr HelpColor helpDivider{56, 56, 56};                 // 1-point dividers, rules, code block outline
inline constexpr HelpColor helpBorder{58, 58, 58};                  // outlines of rounded cards
inline constexpr HelpColor helpCalloutBackground{38, 43, 51};       // block quote and card fills
inline constexpr HelpColor helpQuoteBar{65, 105, 225};              // the bar at a block quote's leading edge
inline constexpr HelpColor helpCodeBlockBackground{27, 27, 27};
inline constexpr HelpColor helpCodeBlockText{214, 214, 214};
inline constexpr HelpColor helpTableHeaderBackground{44, 44, 44};
inline constexpr HelpColor helpTableStripe{39, 39, 39};             // striped table rows
inline constexpr HelpColor helpPrimaryText{255, 255, 255};          // titles and prominent text
inline constexpr HelpColor helpBodyText{228, 228, 228};             // article text
inline constexpr HelpColor helpBodyTextNSColor{228, 228, 228};      // article text of the linked-text views
inline constexpr HelpColor helpSecondaryText{207, 214, 224};        // secondary and descriptive text
inline constexpr HelpColor helpSecondaryTextNSColor{207, 214, 224}; // block quote text of the linked-text views
inline constexpr HelpColor helpAccent{111, 155, 255};               // link text and accents
inline constexpr HelpColor helpInlineCodeText{232, 184, 119};
inline constexpr HelpColor helpInlineCodeBackground{47, 47, 47};
inline constexpr HelpColor helpErrorText{255, 138, 138};            // image error messages
inline constexpr HelpColor helpErrorBackground{58, 32, 32};         // the missing-image box

}  // namespace quessel
