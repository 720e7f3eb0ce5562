/*
 * Lays out, measures and paints one read-only text document, and turns mouse and keyboard input
 * into selections, copies and link reports. New content or a new width leads to a measurement, and
 * the resulting height is applied and signalled in a later event-loop step, so a caller sees the
 * old height until then. Painting, copying and opening a link with Enter work from the one text
 * cursor that the input handlers move. A mouse press starts a state that the release ends, either
 * as a selection to copy or as a click on a link.
 */
#include "app/help/HelpTextView.h"

#include "app/help/HelpTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <utility>
#include <vector>

namespace quessel {

namespace {

// The stretches of the document that carry one link each, in order.
std::vector<std::pair<int, int>> linkRanges(const QTextDocument& document)
{
    std::vector<std::pair<int, int>> ranges;
    // Qt splits a link into several fragments where its formatting changes, so touching fragments
    // with the same target are joined: 10–14 and 14–20 become one stretch 10–20. Without this, Tab
    // would stop twice inside one link.
    QString previousHref;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            const QTextCharFormat format = part.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            const int start = part.position();
            const int end = start + part.length();
            if (!href.isEmpty() && href == previousHref && !ranges.empty() && ranges.back().second == start)
                ranges.back().second = end;
            else if (!href.isEmpty())
                ranges.emplace_back(start, end);
            // Plain text stores an empty target here. A link that runs on into the next block
            // stays two stretches, because the block separator takes up a position between them.
            previousHref = href;
        }
    }
    return ranges;
}

// The keys that extend the selection from the keyboard, with the caret's move for each.
struct SelectionKey {
    QKeySequence::StandardKey key;
    QTextCursor::MoveOperation move;
};

// keyPressEvent tries these in order and takes the first match. Each move keeps the anchor, so it
// grows or shrinks the selection from where it began.
constexpr SelectionKey selectionKeys[] = {
    {QKeySequence::SelectNextChar, QTextCursor::NextCharacter},
    {QKeySequence::SelectPreviousChar, QTextCursor::PreviousCharacter},
    {QKeySequence::SelectNextWord, QTextCursor::NextWord},
    {QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord},
    {QKeySequence::SelectNextLine, QTextCursor::Down},
    {QKeySequence::SelectPreviousLine, QTextCursor::Up},
    {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine},
    {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine},
    {QKeySequence::SelectStartOfDocument, QTextCursor::Start},
    {QKeySequence::SelectEndOfDocument, QTextCursor::End},
};

}  // namespace

HelpTextView::HelpTextView(HelpRunsDrawing drawing, QWidget* parent)
    : QWidget(parent)
    , drawing_(drawing)
    , document_(new QTextDocument(this))
    , cursor_(document_)
{
    // The text is only ever replaced as a whole, so no undo history is kept for it.
    document_->setUndoRedoEnabled(false);
    document_->setDocumentLayout(new HelpTextLayout(document_));
    document_->setDocumentMargin(0);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Tab stops only at linked text, where it has links to visit; plain text takes the focus by a
    // click, which is enough for copying.
    setFocusPolicy(drawing == HelpRunsDrawing::linked ? Qt::StrongFocus : Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    // Linked text shows the pointing hand over its links.
    setMouseTracking(drawing == HelpRunsDrawing::linked);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(measuredHeight_);
}

void HelpTextView::setContent(const HelpAttributedText& text, const HelpTextStyle& style)
{
    // The flag matters for the first call: an empty text in the default style equals the initial
    // members and would otherwise be taken as already shown.
    if (hasContent_ && text == text_ && style == style_)
        return;
    text_ = text;
    style_ = style;
    hasContent_ = true;
    fillHelpTextDocument(*document_, text_, style_, drawing_);
    // The old selection's positions belong to the replaced text, so the caret starts again at the
    // beginning.
    cursor_ = QTextCursor(document_);
    setAccessibleName(document_->toPlainText());
    // Before its first layout the widget has no width of its own yet: measured once it has.
    if (testAttribute(Qt::WA_Resized))
        measureAndPublishHeight();
    update();
}

HelpLongestWords HelpTextView::longestWords() const
{
    return helpLongestWords(*document_);
}

QString HelpTextView::toPlainText() const
{
    return document_->toPlainText();
}

void HelpTextView::setTextCursor(const QTextCursor& cursor)
{
    cursor_ = cursor;
    update();
}

QRect HelpTextView::cursorRect(const QTextCursor& cursor) const
{
    // Line layouts count positions and coordinates from their own block, so the block's start is
    // subtracted first and its origin added at the end. In a block starting at 40, a cursor at 47
    // is looked up as position 7. The result is empty when the block has no line for the position,
    // as before its first layout.
    const QTextBlock block = cursor.block();
    const QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    const int position = cursor.position() - block.position();
    const QTextLine line = layout->lineForTextPosition(position);
    if (!line.isValid())
        return {};
    const QPointF origin = document_->documentLayout()->blockBoundingRect(block).topLeft();
    return QRectF(origin.x() + line.cursorToX(position), origin.y() + line.y(), 1, line.height()).toAlignedRect();
}

QSize HelpTextView::sizeHint() const
{
    return {256, measuredHeight_};
}

QSize HelpTextView::minimumSizeHint() const
{
    // A minimum width of 0 lets the surrounding layout make the text as narrow as it needs; the
    // height is not negotiable.
    return {0, measuredHeight_};
}

void HelpTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The context gets no cursor position, so the caret is not drawn; only a real selection shows.
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = event->rect();
    painter.setClipRect(event->rect());
    if (cursor_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor_;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    document_->documentLayout()->draw(&painter, context);
}

void HelpTextView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Applying a published height resizes the widget too. Measuring only on a change of width
    // keeps that from starting another measurement.
    if (event->oldSize().width() != event->size().width())
        measureAndPublishHeight();
}

int HelpTextView::positionAt(const QPointF& point) const
{
    // The fuzzy test takes the nearest position for a point beside the text, and a result of -1
    // becomes the start of the document.
    return std::max(0, document_->documentLayout()->hitTest(point, Qt::FuzzyHit));
}

QString HelpTextView::linkAt(const QPointF& point) const
{
    if (drawing_ != HelpRunsDrawing::linked)
        return {};
    return document_->documentLayout()->anchorAt(point);
}

void HelpTextView::reportLink(const QString& link)
{
    // A target that does not parse as a URL, an empty one included, is dropped without a signal.
    const QUrl url(link);
    if (url.isValid())
        Q_EMIT linkClicked(url.toString());
}

void HelpTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int position = positionAt(event->position());
    // With Shift the anchor of the earlier selection stays, so the press extends it; otherwise the
    // press sets a new anchor for a drag.
    cursor_.setPosition(position, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                                          : QTextCursor::MoveAnchor);
    pressedLink_ = linkAt(event->position());
    selecting_ = true;
    update();
}

void HelpTextView::mouseMoveEvent(QMouseEvent* event)
{
    // During a drag the pointer shape is left alone, even over links.
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        cursor_.setPosition(positionAt(event->position()), QTextCursor::KeepAnchor);
        update();
        return;
    }
    if (drawing_ == HelpRunsDrawing::linked)
        setCursor(linkAt(event->position()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void HelpTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !selecting_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    selecting_ = false;
    // Taking the link out of the member means one press can report it at most once.
    const QString link = std::exchange(pressedLink_, QString());
    // A selection wins over a link: a drag that starts and ends inside the same link copies the
    // text and opens nothing. A link counts as clicked only if press and release are both on the
    // same target.
    if (cursor_.hasSelection())
        copySelection(true);
    else if (!link.isEmpty() && linkAt(event->position()) == link)
        reportLink(link);
}

void HelpTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    cursor_.setPosition(positionAt(event->position()));
    cursor_.select(QTextCursor::WordUnderCursor);
    // The release that ends a double-click still follows. With the press state cleared here, that
    // release goes to the base class and neither copies again nor reports a link.
    pressedLink_.clear();
    selecting_ = false;
    copySelection(true);
    update();
}

void HelpTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection(false);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        cursor_.select(QTextCursor::Document);
        update();
        return;
    }
    for (const SelectionKey& selection : selectionKeys) {
        if (event->matches(selection.key)) {
            cursor_.movePosition(selection.move, QTextCursor::KeepAnchor);
            update();
            return;
        }
    }
    if (drawing_ == HelpRunsDrawing::linked && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && cursor_.hasSelection()) {
        QTextCursor inside(document_);
        // A cursor's character format is that of the character before it, so the position goes one
        // past the start: for a selection 10–16, position 11 reads character 10. The first
        // selected character alone decides which link opens, however the selection was made.
        inside.setPosition(cursor_.selectionStart() + 1);
        const QTextCharFormat format = inside.charFormat();
        if (format.isAnchor()) {
            reportLink(format.anchorHref());
            return;
        }
    }
    // The base class ignores the key, which lets it travel up to the parent widgets, such as a
    // scrolling page.
    QWidget::keyPressEvent(event);
}

bool HelpTextView::focusNextPrevChild(bool next)
{
    // Returning true keeps the focus here on the newly selected link. Once no link is left in that
    // direction, the focus moves on to the next widget.
    if (drawing_ == HelpRunsDrawing::linked && selectNextLink(next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

// Selects the link after (or before) the selection; false when there is none left that way.
bool HelpTextView::selectNextLink(bool forward)
{
    const std::vector<std::pair<int, int>> ranges = linkRanges(*document_);
    const std::pair<int, int>* chosen = nullptr;
    // Forward takes the first stretch at or after the selection's end and stops; backward runs on,
    // so the last stretch ending by the selection's start wins. With links at 5–9, 20–26 and 40–44
    // and the middle one selected, forward gives 40–44 and backward 5–9.
    for (const auto& range : ranges) {
        if (forward && range.first >= cursor_.selectionEnd() && !(range.first == cursor_.selectionStart() && cursor_.hasSelection())) {
            chosen = &range;
            break;
        }
        if (!forward && range.second <= cursor_.selectionStart())
            chosen = &range;
    }
    if (!chosen)
        return false;
    cursor_.setPosition(chosen->first);
    cursor_.setPosition(chosen->second, QTextCursor::KeepAnchor);
    update();
    return true;
}

void HelpTextView::copySelection(bool toSelectionClipboard) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // An empty selection leaves the clipboard as it was, and the copy made after selecting with
    // the mouse does nothing on platforms without a selection clipboard.
    if (!cursor_.hasSelection() || (toSelectionClipboard && !clipboard->supportsSelection()))
        return;
    QString text = cursor_.selectedText();
    // Qt returns paragraph and line breaks in selected text as Unicode separators, which other
    // programs may not show as line breaks.
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    clipboard->setText(text, toSelectionClipboard ? QClipboard::Selection : QClipboard::Clipboard);
}

void HelpTextView::measureAndPublishHeight()
{
    const double width = this->width();
    if (width <= 0)
        return;
    // Setting the width makes the document break its lines for it, so this must come before its
    // size is read. A used height of 63.2 is published as 64.
    document_->setTextWidth(width);
    const std::optional<int> height = helpTextHeightToPublish(document_->size().height(), measuredHeight_);
    if (!height)
        return;
    // Published in a step of its own, never inside the layout that measured it.
    QTimer::singleShot(0, this, [this, width, height = *height] {
        // The step may run late. If the width has changed, the resize has already started its own
        // measurement and this height is out of date; if an earlier step applied the same height,
        // there is nothing to signal. The widget is the timer's context, so the step is dropped if
        // the widget is destroyed first.
        if (std::abs(this->width() - width) >= 0.5 || height == measuredHeight_)
            return;
        // The size hints read this member, so it is set before the call that makes the layout ask
        // for them, and listeners of the signal find the new height in place.
        measuredHeight_ = height;
        setFixedHeight(height);
        Q_EMIT heightPublished(height);
    });
}

}  // namespace quessel
