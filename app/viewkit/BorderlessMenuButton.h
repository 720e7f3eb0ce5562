#pragma once

#include <functional>

#include <QString>
#include <QToolButton>

class QMenu;

namespace quessel {

// A menu drawn as a borderless button: the label (an icon when it has one, drawn in the text's
// colour, then the button's text in the inspector label font) followed by a downward chevron as
// tall as the text's lower-case letters, so it reads as a menu at every text size. A press opens
// the menu at once, and the menu is made anew each time it opens from what `fill` puts in it, so
// its entries follow the model as it is then. Entries show their tooltips. The face is lit while
// the pointer is over it; the open menu holds the pointer, so once the menu closes the face
// reads where the pointer is.
class BorderlessMenuButton : public QToolButton {
    Q_OBJECT

public:
    BorderlessMenuButton(const QString& help, std::function<void(QMenu&)> fill, QWidget* parent = nullptr);

    // Makes the entries anew, as opening does, and returns the menu.
    QMenu& rebuildMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the chevron is drawn, right of the label.
    QRectF chevronRect() const;
    bool isHovering() const { return hovering_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void(QMenu&)> fill_;
    QMenu* menu_;
    bool hovering_ = false;
};

}  // namespace quessel
