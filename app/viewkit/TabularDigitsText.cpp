/*
 * Splits a line into digit cells and runs of other characters, then measures or draws those
 * pieces. tabularTextLine does the splitting with a measuring function passed in, so it needs no
 * font itself. Width and drawing both go through lineOf, and both skip the splitting when the
 * font's digits already advance alike.
 */
#include "app/viewkit/TabularDigitsText.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace quessel {

// With a digit cell of 6 and an advance of 5 for "a", the text "a12" gives pieces starting at 0, 5
// and 11, and a width of 17.
TabularTextLine tabularTextLine(const QString& text, double digitCell,
                                const std::function<double(const QString&)>& advance)
{
    TabularTextLine line;
    QString run;
    // Closes the run gathered so far, and does nothing when it is empty, as between two digits. It
    // must be called before a digit is placed and once after the loop, or the trailing characters
    // would be lost.
    const auto endRun = [&] {
        if (run.isEmpty())
            return;
        const double width = advance(run);
        line.pieces.push_back({run, line.width, width, false});
        line.width += width;
        run.clear();
    };
    for (const QChar character : text) {
        // Only the ASCII digits get cells; digits of other scripts stay in the runs.
        if (character >= QLatin1Char('0') && character <= QLatin1Char('9')) {
            endRun();
            line.pieces.push_back({QString(character), line.width, digitCell, true});
            line.width += digitCell;
        } else {
            run += character;
        }
    }
    endRun();
    return line;
}

double widestDigitAdvance(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    return widest;
}

bool digitsAdvanceAlike(const QFontMetricsF& metrics)
{
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 1e-3)
            return false;
    }
    return true;
}

namespace {

TabularTextLine lineOf(const QString& text, const QFontMetricsF& metrics)
{
    return tabularTextLine(text, widestDigitAdvance(metrics),
                           [&metrics](const QString& run) { return metrics.horizontalAdvance(run); });
}

}  // namespace

double tabularTextWidth(const QString& text, const QFontMetricsF& metrics)
{
    if (digitsAdvanceAlike(metrics))
        return metrics.horizontalAdvance(text);
    return lineOf(text, metrics).width;
}

void drawTabularText(QPainter& painter, const QRectF& area, Qt::Alignment alignment, const QString& text)
{
    // Measures for the painter's own device, so that the cells match the text drawn on it.
    const QFontMetricsF metrics(painter.font(), painter.device());
    const Qt::Alignment vertical = alignment & Qt::AlignVertical_Mask;
    if (digitsAdvanceAlike(metrics)) {
        painter.drawText(area, static_cast<int>(alignment | Qt::TextSingleLine), text);
        return;
    }
    const TabularTextLine line = lineOf(text, metrics);
    // Left is the fallback when neither flag is set. In an area 100 wide starting at 0, a line of
    // 60 starts at 40 when aligned right and at 20 when centred.
    double start = area.left();
    if (alignment & Qt::AlignRight)
        start = area.right() - line.width;
    else if (alignment & Qt::AlignHCenter)
        start = area.left() + (area.width() - line.width) / 2;
    for (const TabularTextPiece& piece : line.pieces) {
        // Half the spare room goes before the digit: one that advances 5 in a cell of 8 starts 1.5
        // in. Runs fill their width and need no indent.
        const double indent = piece.digit ? (piece.width - metrics.horizontalAdvance(piece.text)) / 2 : 0;
        const QRectF cell(start + piece.left + indent, area.top(), piece.width, area.height());
        // The horizontal place is already worked out in the cell, so only the vertical part of the
        // alignment is passed on.
        painter.drawText(cell, static_cast<int>(Qt::AlignLeft | vertical | Qt::TextSingleLine), piece.text);
    }
}

}  // namespace quessel
