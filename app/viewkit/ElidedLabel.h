#pragma once

#include <QLabel>
#include <QString>

class QFontMetricsF;

namespace quessel {

// `shown`, a cut of `whole`, without the spaces its cut left just before the ellipsis: a cut
// text never shows a space before its "…" ("trees by the…", not "trees by the …"). The first
// character stays; a `shown` that is the whole text or has no ellipsis of its own is kept as it is.
QString withoutSpaceBeforeEllipsis(const QString& whole, QString shown);

// `text` cut with an ellipsis where `mode` says so that its advance in `font` fits `width`, with
// no space before the ellipsis.
QString elidedToFit(const QFont& font, const QString& text, Qt::TextElideMode mode, int width);

// The least advance `text` can be cut to at its end: its first letter and "…", or the whole text
// where that is narrower (0 for no text).
double leastElidedAdvance(const QFontMetricsF& metrics, const QString& text);

// One line of plain text, shown verbatim and cut with an ellipsis where `mode` says when it does
// not fit; it never asks for more width than it is given, so a narrow column cuts it short
// instead of clipping it through a letter. fullText() keeps the whole of it. Its ideal width is
// the whole text's: a label given a shrinkable size policy instead of the default (which
// ignores it) takes that width where there is room and is cut short where there is not.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QString text = {}, Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    void setFullText(QString text);
    const QString& fullText() const { return fullText_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
    Qt::TextElideMode mode_;
};

}  // namespace quessel
