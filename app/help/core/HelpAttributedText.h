#pragma once

#include "app/help/core/HelpPalette.h"

#include <QString>

#include <optional>
#include <vector>

namespace quessel {

// One stretch of Help text with the same inline presentation.
struct HelpTextRun {
    QString text;
    QString link;  // the target as written in the Markdown; empty when the run is no link
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;

    // Styling the views apply over their own base font and text colour.
    std::optional<HelpColor> foreground;
    std::optional<HelpColor> background;
    double monospacedFontSize = 0;  // above 0: drawn in the monospaced font at this size in points

    bool operator==(const HelpTextRun&) const = default;
};

// Inline-parsed Help text: its runs in reading order.
struct HelpAttributedText {
    std::vector<HelpTextRun> runs;

    bool operator==(const HelpAttributedText&) const = default;
};

// The characters of the text without any of its presentation.
QString helpPlainString(const HelpAttributedText& text);

}  // namespace quessel
