#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <Qt>

class QFontMetricsF;
class QPainter;
class QRectF;

namespace quessel {

// Text in the system font with monospaced digits, so that a count, a value or an angle changing
// in place keeps its width: where the font's own digits already advance alike the text is drawn
// as it stands; where they do not, each digit is drawn centred in a cell as wide as the widest
// one. Labels (TabularDigitsLabel) and painted readouts share these.

// One piece of a line drawn with tabular digits: a digit alone, centred in a cell as wide as
// the widest digit, or a run of other characters at their own advance.
struct TabularTextPiece {
    QString text;
    double left = 0;   // where its cell or run starts, from the line's start
    double width = 0;  // the cell's or the run's width
    bool digit = false;
};

// The pieces of `text` with every digit in a cell of `digitCell` and the runs between them at
// their own advance (`advance` measures a run), and the line's whole width.
struct TabularTextLine {
    std::vector<TabularTextPiece> pieces;
    double width = 0;
};
TabularTextLine tabularTextLine(const QString& text, double digitCell,
                                const std::function<double(const QString&)>& advance);

// The advance of the widest of the ten digits, and whether all ten advance alike (most sans
// faces' digits do; some draw them proportionally and offer the tabular ones only as a feature).
double widestDigitAdvance(const QFontMetricsF& metrics);
bool digitsAdvanceAlike(const QFontMetricsF& metrics);

// The width of one line of `text` drawn with tabular digits in the font of `metrics`.
double tabularTextWidth(const QString& text, const QFontMetricsF& metrics);

// Draws one line of `text` in the painter's font and pen with tabular digits, placed in `area`
// by `alignment` (horizontal and vertical) as QPainter::drawText places a line.
void drawTabularText(QPainter& painter, const QRectF& area, Qt::Alignment alignment, const QString& text);

}  // namespace quessel
