// The menu items every menu draws alike: one marked destructive reads in the system red; the
// current item of a choice carries a plain check mark, no box.
#include <gtest/gtest.h>

#include <cstdlib>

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

// The pixels of an item's check column (its leading square) that differ from the menu's fill.
int markedPixelsOf(QMenu& menu, QAction* item, int* nearText = nullptr)
{
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QImage drawn = menu.grab().toImage();
    const QRect place = menu.actionGeometry(item);
    const QColor fill = drawn.pixelColor(place.right() - 2, place.center().y());
    const QColor text = menu.palette().color(QPalette::Active, QPalette::Text);
    int marked = 0;
    for (int y = place.top() + 1; y < place.bottom(); ++y)
        for (int x = place.left() + 1; x < place.left() + place.height(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            marked += pixel != fill;
            if (nearText && std::abs(pixel.green() - text.green()) <= 24)
                ++*nearText;
        }
    return marked;
}

TEST(MenuCheckMark, TheCurrentItemCarriesAPlainCheckAndTheOthersNothing)
{
    QMenu menu;
    QAction* current = menu.addAction(QStringLiteral("Neutral"));
    current->setCheckable(true);
    current->setChecked(true);
    QAction* other = menu.addAction(QStringLiteral("Warm Lab"));
    other->setCheckable(true);
    QAction* plain = menu.addAction(QStringLiteral("Technical"));

    EXPECT_EQ(markedPixelsOf(menu, other), 0) << "no empty box beside an item that is not the current one";
    EXPECT_EQ(markedPixelsOf(menu, plain), 0);
    int inTextColour = 0;
    EXPECT_GT(markedPixelsOf(menu, current, &inTextColour), 10) << "the check";
    EXPECT_GT(inTextColour, 3) << "drawn in the item's text colour";
}

}  // namespace
}  // namespace quessel
