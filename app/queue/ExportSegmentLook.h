#pragma once

// How one option of the export sheet's segment rows is drawn, as Qt-free decisions over its
// state, and the sizes that follow the text size. The segment button paints what these return.

#include "app/viewkit/ButtonLooks.h"
#include "app/workspace/persistence/AppSettingsTypes.h"

namespace quessel {

struct ExportSegmentLook {
    SRGBColor fill;
    PaintColor border;
    double borderWidth = 1;  // 2 when selected
    SRGBColor title;
    double opacity = 1;  // 0.7 when disabled

    friend bool operator==(const ExportSegmentLook&, const ExportSegmentLook&) = default;
};

// A disabled segment ignores hover and press.
ExportSegmentLook exportSegmentLook(const ButtonState& state);

struct ExportSegmentMetrics {
    double titleFontSize = 0;   // 12·s
    double sidePadding = 0;     // 10·s, each side of the title
    double minimumHeight = 0;   // 28·s
    double spacing = 0;         // 4·s between segments

    friend bool operator==(const ExportSegmentMetrics&, const ExportSegmentMetrics&) = default;
};

ExportSegmentMetrics exportSegmentMetrics(TextSizeStep step);

inline constexpr double exportSegmentCornerRadius = 6;
// A title shrinks to this fraction of its size before it is elided.
inline constexpr double exportSegmentSmallestTitleScale = 0.85;

}  // namespace quessel
