#include "app/help/HelpTextLayout.h"

#include "app/help/HelpTextStyle.h"
#include "app/help/core/HelpFileNames.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quessel {

namespace {

// Qt's document layout keeps its vertical positions in 64ths of a point; so does this one, so
// that both stack the same lines to the same heights.
qint64 inSixtyFourths(double value)
{
    return qRound64(value * 64);
}

double fromSixtyFourths(qint64 value)
{
    return static_cast<double>(value) / 64;
}

// The width lines take when the document has none: lines then end only where the text does.
constexpr double unlimitedLineWidth = 1e6;

// When Qt ended the line inside a file name (which alone is wider than the line), ends it at the
// last of the name's own breaks that fits instead, if there is one after the line's start.
void breakFileNameWhereItMay(const QTextBlock& block, QTextLine& line, double width)
{
    const QString text = block.text();
    const int start = line.textStart();
    const int end = start + line.textLength();
    if (end >= text.size())
        return;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    breaks.setPosition(end);
    if (breaks.isAtBoundary())
        return;
    const qsizetype wordStart = std::max<qsizetype>(breaks.toPreviousBoundary(), 0);
    breaks.setPosition(end);
    qsizetype wordEnd = breaks.toNextBoundary();
    if (wordEnd < 0)
        wordEnd = text.size();
    if (!isHelpFileNameInBlock(block, static_cast<int>(wordStart), static_cast<int>(wordEnd)))
        return;
    const std::vector<qsizetype> nameBreaks = helpFileNameBreaks(QStringView(text).mid(wordStart, wordEnd - wordStart));
    for (auto at = nameBreaks.rbegin(); at != nameBreaks.rend(); ++at) {
        const qsizetype position = wordStart + *at;
        if (position >= end)
            continue;
        if (position <= start)
            return;
        line.setNumColumns(static_cast<int>(position - start), width);
        // Where the glyphs do not match the characters one to one, Qt's own break stands.
        if (line.textStart() + line.textLength() != position)
            line.setLineWidth(width);
        return;
    }
}

}  // namespace

HelpTextLayout::HelpTextLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document)
{
}

void HelpTextLayout::documentChanged(int, int, int)
{
    changed_ = true;
}

void HelpTextLayout::layOutWhenChanged() const
{
    if (!changed_)
        return;
    changed_ = false;
    const double width = document()->textWidth();
    qint64 top = 0;
    double widest = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        top += layOutBlock(block, top, width);
        const QTextLayout* layout = block.layout();
        for (int index = 0; index < layout->lineCount(); ++index)
            widest = std::max(widest, layout->lineAt(index).naturalTextWidth());
    }
    size_ = QSizeF(std::max(width, widest), fromSixtyFourths(top));
}

// Lays the block out from `top` (in 64ths) and gives its height (in 64ths). Each line is as
// high as Qt's document layout makes it: its ascent, descent and leading rounded up to a whole
// point, with the block's line spacing.
qint64 HelpTextLayout::layOutBlock(const QTextBlock& block, qint64 top, double width) const
{
    QTextLayout* layout = block.layout();
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(block.textDirection());
    if (width < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);
    layout->setPosition(QPointF(0, fromSixtyFourths(top)));
    const double lineWidth = width < 0 ? unlimitedLineWidth : width;
    const QTextBlockFormat format = block.blockFormat();
    qint64 y = 0;
    qint64 bottom = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        breakFileNameWhereItMay(block, line, lineWidth);
        line.setPosition(QPointF(0, fromSixtyFourths(y)));
        const double wholeHeight = std::ceil(line.ascent() + line.descent() + line.leading());
        bottom = y + inSixtyFourths(format.lineHeight(line.height(), 1));
        y += inSixtyFourths(format.lineHeight(wholeHeight, 1));
    }
    layout->endLayout();
    return std::max(y, bottom);
}

void HelpTextLayout::draw(QPainter* painter, const PaintContext& context)
{
    layOutWhenChanged();
    painter->setPen(context.palette.color(QPalette::Text));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QList<QTextLayout::FormatRange> selections;
        for (const Selection& selection : context.selections) {
            const int start = selection.cursor.selectionStart() - block.position();
            const int end = selection.cursor.selectionEnd() - block.position();
            if (start < block.length() && end > 0 && end > start)
                selections.append({start, end - start, selection.format});
        }
        block.layout()->draw(painter, QPointF(), selections, context.clip);
    }
}

// As Qt's document layout finds it: the position between characters nearest the point on the
// line at its height (on the character under it for an exact hit); above a line, its start;
// below the text, its end. An exact hit away from the text finds nothing (-1).
int HelpTextLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    layOutWhenChanged();
    int position = 0;
    bool exact = false;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QRectF area = layout->boundingRect().translated(layout->position());
        if (point.y() < area.top())
            break;
        if (point.y() > area.bottom()) {
            position = block.position() + block.length();
            continue;
        }
        const QPointF inBlock = point - layout->position();
        int offset = 0;
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            const QRectF lineArea = line.naturalTextRect();
            if (lineArea.bottom() <= inBlock.y()) {
                offset = std::max(offset, line.textStart() + line.textLength());
            } else if (lineArea.top() <= inBlock.y()) {
                exact = lineArea.left() <= inBlock.x() && lineArea.right() >= inBlock.x();
                offset = line.xToCursor(inBlock.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter
                                                                              : QTextLine::CursorBetweenCharacters);
                break;
            }
        }
        position = block.position() + offset;
        break;
    }
    if (accuracy == Qt::ExactHit && !exact)
        return -1;
    return std::clamp(position, 0, document()->rootFrame()->lastPosition());
}

int HelpTextLayout::pageCount() const
{
    return 1;
}

QSizeF HelpTextLayout::documentSize() const
{
    layOutWhenChanged();
    return size_;
}

QRectF HelpTextLayout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return QRectF(QPointF(), documentSize());
}

QRectF HelpTextLayout::blockBoundingRect(const QTextBlock& block) const
{
    layOutWhenChanged();
    if (!block.isValid())
        return {};
    const QTextLayout* layout = block.layout();
    return QRectF(layout->position(), QSizeF(size_.width(), layout->boundingRect().height()));
}

bool isHelpFileNameInBlock(const QTextBlock& block, int start, int end)
{
    bool setAsCode = false;
    for (auto fragment = block.begin(); !fragment.atEnd() && !setAsCode; ++fragment) {
        const QTextFragment part = fragment.fragment();
        const int from = part.position() - block.position();
        setAsCode = from < end && from + part.length() > start && part.charFormat().boolProperty(helpCodeTextProperty);
    }
    return isHelpFileName(QStringView(block.text()).mid(start, end - start), setAsCode);
}

HelpLongestWords helpLongestWords(const QTextDocument& document)
{
    // Laid out by Qt's own layout as narrow as it goes, breaking lines only between words, each
    // line is one word.
    std::unique_ptr<QTextDocument> words(document.clone());
    QTextOption wrapping = words->defaultTextOption();
    wrapping.setWrapMode(QTextOption::WordWrap);
    words->setDefaultTextOption(wrapping);
    words->setDocumentMargin(0);
    words->setTextWidth(0);
    words->size();
    HelpLongestWords longest;
    for (QTextBlock block = words->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            const int start = line.textStart();
            double& widest = isHelpFileNameInBlock(block, start, start + line.textLength()) ? longest.fileName
                                                                                            : longest.word;
            widest = std::max(widest, line.naturalTextWidth());
        }
    }
    return longest;
}

}  // namespace quessel
