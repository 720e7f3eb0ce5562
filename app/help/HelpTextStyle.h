#pragma once

#include "app/help/core/HelpAttributedText.h"
#include "app/help/core/HelpPalette.h"

#include <QFont>
#include <QTextFormat>

#include <optional>

class QTextDocument;

namespace quessel {

// The look of a stretch of article text: the base font (its size in points, already times the
// text scale), the base colour and the extra space between lines.
struct HelpTextStyle {
    double size = 15;
    QFont::Weight weight = QFont::Normal;
    HelpColor colour = helpBodyText;
    double lineSpacing = 0;
    bool operator==(const HelpTextStyle&) const = default;
};

// How the runs' presentation is drawn: as linked text (links in the link colour and underlined,
// code at max(base − 2, 9) in the code colours, strong semibold) or as plain text (the runs'
// own styling as the parser gave it, code at its monospaced size; links are not clickable).
enum class HelpRunsDrawing { linked, plain };

// The size of code runs in linked text for a base size: two points smaller, never below 9.
double helpLinkedCodeSize(double baseSize);

// Fills `document` with the runs, each as plain characters (nothing in a run is read as
// markup), in the style. The document's own margin is 0.
void fillHelpTextDocument(QTextDocument& document, const HelpAttributedText& text, const HelpTextStyle& style,
                          HelpRunsDrawing drawing);

// The character property that marks the characters of code runs in a filled document.
inline constexpr int helpCodeTextProperty = QTextFormat::UserProperty + 1;

// True when some run of the text carries a link target.
bool containsHelpLink(const HelpAttributedText& text);

// A text height to publish: the used height rounded up to a whole point, at least 1; none when
// it is within 0.5 point of the height shown now.
std::optional<int> helpTextHeightToPublish(double usedHeight, double currentHeight);

}  // namespace quessel
