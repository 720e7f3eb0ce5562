#pragma once

#include "app/help/HelpArticleLayout.h"
#include "app/help/HelpTextStyle.h"

#include <QTextCursor>
#include <QWidget>

class QTextDocument;

namespace quessel {

// A stretch of article text that is as tall as its content at the width it is given: read-only
// and selectable, on the page's background. Linked text (the drawing `linked`) shows its links in
// the link colour, underlined, and reports each click on one once through `linkClicked`; plain
// text draws the runs' own styling and has no links.
//
// It lays out (with HelpTextLayout, which breaks a file name too wide for a line at its own
// places) and paints its own text document, without the scroll area and text control of a text
// browser: an article holds hundreds of these. The reader selects with the mouse (a drag, a
// double-click for a word, Shift-click to extend), Ctrl+A selects all and Ctrl+C copies; in
// linked text Tab and Shift+Tab move between the links and Enter opens the one selected.
//
// Its height starts at 1 point. Whenever its width or content changes it measures the text and
// publishes the new height in a zero-delay step, unless the height is within 0.5 point of the
// one shown or the width has moved on by then. Setting the same content again keeps the
// document and the reader's selection.
class HelpTextView : public QWidget {
    Q_OBJECT

public:
    explicit HelpTextView(HelpRunsDrawing drawing, QWidget* parent = nullptr);

    void setContent(const HelpAttributedText& text, const HelpTextStyle& style);
    HelpRunsDrawing drawing() const { return drawing_; }
    const HelpTextStyle& style() const { return style_; }
    // The height shown now.
    int measuredHeight() const { return measuredHeight_; }
    // The widths of the widest stretches of the text that have no place to break a line (its
    // longest words, with the punctuation that clings to them): its widest ordinary word, which
    // breaks when the text is narrower, and its widest file name, which then breaks at its own
    // places (see HelpTextLayout).
    HelpLongestWords longestWords() const;

    QTextDocument* document() const { return document_; }
    QString toPlainText() const;
    // The reader's selection (or caret) in the document.
    QTextCursor textCursor() const { return cursor_; }
    void setTextCursor(const QTextCursor& cursor);
    // Where a cursor's position is drawn, in this widget's coordinates.
    QRect cursorRect(const QTextCursor& cursor) const;
    // The widget the text is drawn on and clicked in: this one.
    QWidget* viewport() { return this; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void linkClicked(const QString& link);
    void heightPublished(int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void measureAndPublishHeight();
    int positionAt(const QPointF& point) const;
    QString linkAt(const QPointF& point) const;
    void reportLink(const QString& link);
    bool selectNextLink(bool forward);
    void copySelection(bool toSelectionClipboard) const;

    HelpRunsDrawing drawing_;
    QTextDocument* document_;
    QTextCursor cursor_;
    HelpAttributedText text_;
    HelpTextStyle style_;
    bool hasContent_ = false;
    int measuredHeight_ = 1;
    // The link under a press, reported when the button comes up on it without a drag.
    QString pressedLink_;
    bool selecting_ = false;
};

}  // namespace quessel
