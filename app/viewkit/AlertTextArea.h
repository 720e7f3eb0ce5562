#pragma once

#include <QScrollArea>

class QLabel;

namespace quessel {

// The texts of an alert too tall for its screen, in a scrolling column: the message above the
// informative text, as the message box lays them out, without a frame, on the alert's own
// colour. It is as tall as its texts at its width (its preferred height), less the shortfall the
// alert gives it, but never shorter than a few lines; the scroll bar's width is kept for the
// bar. Its sizes follow the texts as the message box rewraps them.
class AlertTextArea : public QScrollArea {
public:
    // `spacing` is what the message box leaves between the message and the informative text.
    AlertTextArea(QLabel& message, QLabel* informative, int spacing, QWidget* parent);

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
    int scrollBarWidth() const;

    int shortfall_ = 0;
};

}  // namespace quessel
