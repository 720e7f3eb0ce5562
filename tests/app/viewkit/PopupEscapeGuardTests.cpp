// An Escape pressed while a popup is open closes the popup and nothing else: a combo box's list
// closes before the key press is delivered (Qt closes it when it asks whether the key overrides
// shortcuts), so without the guard the window's Escape shortcut fired and its key filters saw the
// key on the combo box. The key reaches the popup by whichever way the window system hands it:
// to the popup's window, to the list that has the focus, or to the main window while the popup
// holds no keyboard grab.
#include <functional>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include "app/viewkit/PopupEscapeGuard.h"

namespace quessel {
namespace {

// Counts the Escape key presses a window's widgets receive that nobody has claimed for a popup.
class PopupEscapeKeyCounter : public QObject {
public:
    explicit PopupEscapeKeyCounter(QWidget& window)
        : window_(window)
    {
        qApp->installEventFilter(this);
    }
    ~PopupEscapeKeyCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyPress && widget && widget->window() == &window_
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
            && !escapeBelongsToAPopup(*static_cast<QKeyEvent*>(event)))
            ++count;
        return false;
    }

private:
    QWidget& window_;
};

class PopupEscapeGuardTest : public ::testing::Test {
protected:
    PopupEscapeGuardTest()
    {
        guardPopupEscapes();
        auto* column = new QVBoxLayout(&window);
        auto* block = new QWidget;
        auto* blockColumn = new QVBoxLayout(block);
        combo = new QComboBox;
        combo->addItems({"Free", "Original", "Square"});
        blockColumn->addWidget(combo);
        column->addWidget(block);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), block, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        QObject::connect(escape, &QShortcut::activated, [this] { ++shortcutRuns; });
        window.show();
        window.activateWindow();
    }

    void openList()
    {
        combo->setFocus();
        combo->showPopup();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
        ASSERT_TRUE(QApplication::activePopupWidget());
    }

    QWidget window;
    QComboBox* combo = nullptr;
    int shortcutRuns = 0;
};

TEST_F(PopupEscapeGuardTest, AnEscapeThatClosesAComboListDoesNothingElse)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    PopupEscapeKeyCounter keys(window);
    struct Case {
        const char* way;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"to the list that has the focus", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"to the popup's window",
         [] { QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape); }},
        {"to the main window", [this] { QTest::keyClick(window.windowHandle(), Qt::Key_Escape); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.way);
        openList();
        test.press();
        EXPECT_FALSE(combo->view()->isVisible()) << "the list closes";
        EXPECT_EQ(shortcutRuns, 0) << "the window's Escape shortcut stays still";
        EXPECT_EQ(keys.count, 0) << "no handler of the window takes the key";
        QCoreApplication::processEvents();
    }

    // With the list closed, the next Escape is the window's again.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(shortcutRuns, 1);
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_EQ(shortcutRuns, 2);
}

TEST_F(PopupEscapeGuardTest, AnOpenMenuClosesOnEscapeAlone)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    combo->setFocus();
    QMenu menu(&window);
    menu.addAction("One");
    menu.addAction("Two");
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible()) << "the menu still closes on the key press itself";
    EXPECT_EQ(shortcutRuns, 0);
}

}  // namespace
}  // namespace quessel
