/*
 * Measures and paints the rows of the Help sidebar from the roles of each item. Painting and
 * measuring share the same paddings, caption font and summary line breaking, so a change to one
 * must be made in the other or text will no longer fit its row. The style draws the background and
 * selection, and the text is then drawn over it by hand.
 */
#include "app/help/HelpSidebarDelegate.h"

#include "app/help/HelpQtColor.h"
#include "app/viewkit/ControlFonts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quessel {

namespace {

constexpr double rowSidePadding = 8;
constexpr double rowVerticalPadding = 4;
constexpr double summarySpacing = 3;
constexpr double captionFontSize = 10;
// Must stay at least 1: the cut happens once one line fewer than this is taken, which could never
// be true for 0.
constexpr int summaryLineLimit = 2;

HelpSidebarRowKind kindOf(const QModelIndex& index)
{
    // An item without this role gives 0, the first kind, and so is drawn as a section header.
    return static_cast<HelpSidebarRowKind>(index.data(helpRowKindRole).toInt());
}

// The width of a row's text; while sizes are asked for, rows span the list's viewport.
double textWidthOf(const QStyleOptionViewItem& option)
{
    double rowWidth = option.rect.width();
    if (rowWidth <= 0) {
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            rowWidth = view->viewport()->width();
    }
    // A row 200 wide leaves 184 for text. The floor of 1 keeps the width positive when the row is
    // narrower than its padding.
    return std::max(1.0, rowWidth - 2 * rowSidePadding);
}

}  // namespace

QStringList helpSummaryLines(const QString& summary, const QFont& font, double width)
{
    QStringList lines;
    if (summary.isEmpty())
        return lines;
    QTextLayout layout(summary, font);
    QTextOption wrapping;
    // Breaks between words where it can, and inside a word only when that word alone is too wide.
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's start and length are read, since it decides how
        // much text the line takes.
        line.setLineWidth(width);
        // With a limit of 2, the first line finds the list empty and is added whole; the second
        // finds one entry and takes all the remaining text.
        if (lines.size() == summaryLineLimit - 1) {
            // The last line shown takes the rest of the summary, cut to fit.
            const QString rest = summary.mid(line.textStart());
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(summary.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QFont HelpSidebarDelegate::captionFont(const QFont& rowFont)
{
    return fontOfLogicalSize(rowFont, captionFontSize);
}

void HelpSidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption filled in the title; left there, the style would draw it as well, under the
    // text painted below.
    background.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const HelpSidebarRowKind kind = kindOf(index);
    const double width = textWidthOf(option);
    QRectF area = QRectF(option.rect).adjusted(rowSidePadding, rowVerticalPadding, -rowSidePadding, -rowVerticalPadding);

    painter->save();
    QFont titleFont = option.font;
    if (kind == HelpSidebarRowKind::sectionHeader)
        titleFont.setWeight(QFont::DemiBold);
    painter->setFont(titleFont);
    QColor titleColour = toQColor(helpSidebarTitleGrey);
    if (kind == HelpSidebarRowKind::sectionHeader)
        titleColour = toQColor(helpSidebarSecondaryGrey);
    else if (selected)
        titleColour = toQColor(helpPrimaryText);
    painter->setPen(titleColour);
    const QFontMetricsF titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width);
    painter->drawText(QRectF(area.left(), area.top(), width, titleMetrics.height()), Qt::AlignLeft | Qt::TextSingleLine,
                      title);

    if (kind == HelpSidebarRowKind::result) {
        const QFont caption = captionFont(option.font);
        const QFontMetricsF captionMetrics(caption);
        painter->setFont(caption);
        painter->setPen(selected ? toQColor(helpSecondaryText) : toQColor(helpSidebarSecondaryGrey));
        double top = area.top() + titleMetrics.height() + summarySpacing;
        for (const QString& line : helpSummaryLines(index.data(helpRowSummaryRole).toString(), caption, width)) {
            painter->drawText(QRectF(area.left(), top, width, captionMetrics.height()),
                              Qt::AlignLeft | Qt::TextSingleLine, line);
            // The same step that sizeHint multiplies by the number of lines.
            top += captionMetrics.lineSpacing();
        }
    }
    painter->restore();
}

QSize HelpSidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetricsF titleMetrics(option.font);
    double height = titleMetrics.height() + 2 * rowVerticalPadding;
    if (kindOf(index) == HelpSidebarRowKind::result) {
        const QFont caption = captionFont(option.font);
        const qsizetype lines =
            helpSummaryLines(index.data(helpRowSummaryRole).toString(), caption, textWidthOf(option)).size();
        // Without summary lines the gap is left out too. With a title 16 high and two caption
        // lines spaced 13, the row is 16 + 8 + 3 + 26 = 53.
        if (lines > 0)
            height += summarySpacing + lines * QFontMetricsF(caption).lineSpacing();
    }
    // Adds back the padding that textWidthOf took off, and rounds up so that a fraction of a point
    // is not cut from the text.
    return {static_cast<int>(std::ceil(textWidthOf(option) + 2 * rowSidePadding)), static_cast<int>(std::ceil(height))};
}

}  // namespace quessel
