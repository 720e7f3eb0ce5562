// Where a window is on its screen with its frame (frameOnScreen): its own frame once it has one;
// before the window manager has framed it, a frame like that of the window it opens over, so
// that placing it by that frame keeps its title bar on the screen.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include "app/viewkit/WindowFrameOnScreen.h"

namespace quessel {
namespace {

TEST(WindowFrameOnScreen, AWindowNotFramedYetTakesTheFrameOfTheWindowItOpensOver)
{
    QWidget owner;
    owner.setGeometry(100, 120, 600, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const QMargins ownerFrame(owner.geometry().left() - owner.frameGeometry().left(),
                              owner.geometry().top() - owner.frameGeometry().top(),
                              owner.frameGeometry().right() - owner.geometry().right(),
                              owner.frameGeometry().bottom() - owner.geometry().bottom());
    ASSERT_FALSE(ownerFrame.isNull()) << "the platform frames its windows";
    EXPECT_EQ(frameOnScreen(owner), owner.frameGeometry()) << "its own frame";

    QDialog dialog(&owner);
    dialog.setGeometry(200, 0, 300, 200);
    ASSERT_EQ(dialog.frameGeometry(), dialog.geometry()) << "not framed yet";
    EXPECT_EQ(frameOnScreen(dialog), QRect(200, 0, 300, 200).marginsAdded(ownerFrame));
}

}  // namespace
}  // namespace quessel
