#pragma once

#include <QScrollArea>

namespace quessel {

// The scrolling list of a sheet: its preferred height while its window fits on its screen, and
// shorter by whole rows, down to its least height, while the window would otherwise reach past
// the screen's available area, so that the rows below it (the buttons) stay on the screen. How
// far it falls short is decided by ScreenFittedDialogs; the sheet only says what it would like,
// what it can do with and how tall a row is.
class SheetListArea : public QScrollArea {
    Q_OBJECT

public:
    explicit SheetListArea(QWidget* parent = nullptr);

    // `least` is kept no taller than `preferred`; the shortfall is kept within the new room.
    void setPreferredHeight(int preferred, int least, int rowHeight);
    int preferredHeight() const { return preferred_; }
    int leastHeight() const { return least_; }
    // How many pixels the list is short of its preferred height now, and the most it can be.
    int shortfall() const { return shortfall_; }
    int mostShortfall() const { return preferred_ - least_; }
    // Falls short by at least `pixels`, in whole rows, as far as it can.
    void setShortfall(int pixels);

private:
    int preferred_ = 0;
    int least_ = 0;
    int rowHeight_ = 1;
    int shortfall_ = 0;
};

// A sheet's scrolling list clipped to corners rounded by 4 points. The pixels the curve crosses
// take the colour behind the list (its parent's) in the share the curve leaves them, so the
// corners are drawn smooth over the rows and the scroll bar alike.
class RoundedListArea : public SheetListArea {
public:
    explicit RoundedListArea(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* cornerEdges_;
};

}  // namespace quessel
