#pragma once

#include <functional>

#include <QString>
#include <QToolButton>

class QMenu;

namespace quessel {

// A menu drawn as a borderless button: the label is the button's text in the inspector label
// font, a press opens the menu at once, and the menu is made anew each time it opens from what
// `fill` puts in it, so its entries follow the model as it is then. Entries show their tooltips.
class BorderlessMenuButton : public QToolButton {
    Q_OBJECT

public:
    BorderlessMenuButton(const QString& help, std::function<void(QMenu&)> fill, QWidget* parent = nullptr);

    // Makes the entries anew, as opening does, and returns the menu.
    QMenu& rebuildMenu();

private:
    std::function<void(QMenu&)> fill_;
    QMenu* menu_;
};

}  // namespace quessel
