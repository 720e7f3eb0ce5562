#pragma once

#include "app/help/HelpArticleLayout.h"

#include <QAbstractTextDocumentLayout>

class QTextBlock;

namespace quessel {

// The layout of a Help text document (blocks of text, no frames, tables or images): lines as
// Qt's own document layout makes them, at the same heights, except where a file name (see
// isHelpFileName) is wider than a whole line. Qt would break it at the last character that fits;
// here it breaks at the last of its own breaks that fits (after a dot, before a part of the name:
// helpFileNameBreaks), and at the last character only where none does. The text itself is left
// as it is, so what the reader selects, copies and finds is the text as written.
class HelpTextLayout : public QAbstractTextDocumentLayout {
public:
    explicit HelpTextLayout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layOutWhenChanged() const;
    qint64 layOutBlock(const QTextBlock& block, qint64 top, double width) const;

    mutable bool changed_ = true;
    mutable QSizeF size_;
};

// Whether the word at [start, end) of a block (a stretch between two places where a line may
// break) is a file name, by its characters and by whether any of them is set as code.
bool isHelpFileNameInBlock(const QTextBlock& block, int start, int end);

// The widest ordinary word and the widest file name of a document.
HelpLongestWords helpLongestWords(const QTextDocument& document);

}  // namespace quessel
