#pragma once

#include <QScrollArea>
#include <QSize>

class QVBoxLayout;

namespace quessel {

// What a dialog shows above its buttons (all of a window that has none), laid out in `column()`.
// While the dialog fits on its screen it is exactly as large as that content and shows nothing of
// its own: no frame, no scroll bar, the dialog's own background. Where the dialog is taller or
// wider than the screen's available area once its lists have given way, ScreenFittedDialogs
// makes it show less than the content's whole size (its shortfall) and it scrolls, a scroll bar
// taking its room beside the content, so that the buttons below it stay in view. It never takes
// the focus: Tab moves through the content (scrolling the control it reaches into view), and
// Return and Escape reach the dialog as before.
class DialogContentArea : public QScrollArea {
    Q_OBJECT

public:
    explicit DialogContentArea(QWidget* parent = nullptr);

    // The column the content is laid out in: no margins, as tall and wide as the content wants.
    QVBoxLayout& column() const { return *column_; }

    // How far it shows less than the content's whole size now, and the most it can (it keeps a
    // few lines in view).
    QSize shortfall() const;
    QSize mostShortfall() const;
    // Shows `pixels` less than the content's whole size, within what it can give.
    void setShortfall(QSize pixels);
    // What a scroll bar takes beside the content where it scrolls, with the gap between them.
    int scrollBarRoom() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize wholeSize() const;
    int barGap() const;
    void showScrollBars();

    QVBoxLayout* column_;
    QSize shortfall_{0, 0};
};

}  // namespace quessel
