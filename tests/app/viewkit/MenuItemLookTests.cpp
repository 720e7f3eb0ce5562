// The menu items every menu draws alike: one marked destructive reads in the system red.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPixmap>

#include "app/viewkit/QuesselStyle.h"

namespace quessel {
namespace {

// How many pixels of the item's place are clearly red: the system red's letters, smoothed over
// the menu's fill (a grey or the highlight never passes).
int redPixelsOf(QMenu& menu, const QAction* item)
{
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QImage drawn = menu.grab().toImage();
    const QRect place = menu.actionGeometry(const_cast<QAction*>(item)).intersected(drawn.rect());
    int red = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            red += pixel.red() > 120 && pixel.red() > 2 * pixel.green() && pixel.red() > 2 * pixel.blue();
        }
    return red;
}

TEST(DestructiveMenuItem, IsDrawnInTheSystemRedWhileEnabledAndNotHighlighted)
{
    QMenu menu;
    QAction* rename = menu.addAction(QStringLiteral("Rename…"));
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    markDestructive(*remove);
    QAction* greyed = menu.addAction(QStringLiteral("Delete Everything"));
    markDestructive(*greyed);
    greyed->setEnabled(false);
    QMenu* more = menu.addMenu(QStringLiteral("More"));
    QAction* keep = more->addAction(QStringLiteral("Keep"));
    QAction* removeInside = more->addAction(QStringLiteral("Remove"));
    markDestructive(*removeInside);

    EXPECT_TRUE(isMarkedDestructive(remove));
    EXPECT_FALSE(isMarkedDestructive(rename));
    EXPECT_FALSE(isMarkedDestructive(nullptr));
    EXPECT_GT(redPixelsOf(menu, remove), 20) << "its title in red";
    EXPECT_EQ(redPixelsOf(menu, rename), 0);
    EXPECT_EQ(redPixelsOf(menu, greyed), 0) << "disabled, it is greyed as any other";
    EXPECT_EQ(redPixelsOf(menu, more->menuAction()), 0);
    EXPECT_GT(redPixelsOf(*more, removeInside), 20) << "in a submenu as well";
    EXPECT_EQ(redPixelsOf(*more, keep), 0);

    menu.setActiveAction(remove);
    EXPECT_EQ(redPixelsOf(menu, remove), 0) << "highlighted, it reads as the others on the highlight";
}

}  // namespace
}  // namespace quessel
