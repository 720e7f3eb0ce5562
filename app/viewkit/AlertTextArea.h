#pragma once

#include <QScrollArea>

class QLabel;

namespace quessel {

class WrappedLabel;

// The texts of an alert that its message box cannot show whole (taller than the screen, or a
// line or a word wider than the alert can be), in a scrolling column as wide as the alert gives
// it: the message above the informative text, without a frame, on the alert's own colour. Their
// lines wrap at the column's width, a word wider than a line breaking inside itself, so nothing
// runs past the column's edge; only the height scrolls. It is as tall as its texts at its width
// (its preferred height), less the shortfall the alert gives it, but never shorter than a few
// lines; the scroll bar's width is kept for the bar. The message box's own labels, which cannot
// break a word, are kept hidden in the column for as long as it shows their texts.
class AlertTextArea : public QScrollArea {
public:
    // `spacing` is what the message box leaves between the message and the informative text;
    // `width` is the area's, the scroll bar's included.
    AlertTextArea(QLabel& message, QLabel* informative, int spacing, int width, QWidget* parent);

    // The texts as it shows them.
    WrappedLabel& messageText() const { return *messageText_; }
    WrappedLabel* informativeText() const { return informativeText_; }

    // How far it is to fall short of its preferred height; kept within what it can give.
    void setShortfall(int pixels);
    // How far it falls short now, and the most it can, at its width.
    int shortfall() const;
    int mostShortfall() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    int preferredHeight(int width) const;
    int leastHeight(int width) const;

    int width_;
    WrappedLabel* messageText_;
    WrappedLabel* informativeText_ = nullptr;
    int shortfall_ = 0;
};

}  // namespace quessel
