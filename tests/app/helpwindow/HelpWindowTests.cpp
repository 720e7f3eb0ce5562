// The one Help window of the process: made centred at its size (inside its screen's available
// area) on the first request, brought forward where it stands afterwards, opened at the topic
// asked for (the last one asked for while loading), ended with its model on close; Ctrl+F
// focuses the search field. The question-mark button and the Help menu open it.
#include "helpwindow/HelpWindowTestBench.h"

#include "app/viewkit/ContextualHelpButton.h"
#include "app/help/HelpContentView.h"
#include "app/help/HelpTopicView.h"
#include "app/help/HelpLinkOpening.h"
#include "app/help/HelpMenu.h"
#include "app/help/HelpWindow.h"
#include "app/help/HelpWindowController.h"
#include "app/help/core/HelpWindowModel.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/ScreenFittedWindow.h"
#include "app/viewkit/WindowFrameOnScreen.h"
#include "shell/SmallScreen.h"
#include "shell/StyleTextSizeKept.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quessel {
namespace {

using test::HelpWindowTestBench;

// Dereferences the shared controller unchecked, so call it only between a show and the close that
// ends the window. A test that is not sure of the controller asserts it first.
HelpWindow& helpWindow()
{
    return HelpWindowController::shared()->window();
}

// Has the same precondition as helpWindow(). A close ends the model too, so ask for it anew after
// the next show instead of keeping the reference.
HelpWindowModel& helpModel()
{
    return HelpWindowController::shared()->model();
}

// Runs the deletions a closed window leaves for the event loop.
void runDeferredDeletions()
{
    // The test body does not return to an event loop, so deleteLater() would not take effect by
    // itself. The null receiver means the pending deletions of all objects, not of one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(HelpWindow, TheFirstShowMakesACentredWindowThatOpensAtTheTopicOnceLoaded)
{
    HelpWindowTestBench bench;
    // Setting the environment opens nothing: the controller comes into being with the first show.
    EXPECT_EQ(HelpWindowController::shared(), nullptr);
    HelpWindowController::show(QStringLiteral("crop-tool"));
    HelpWindow& window = helpWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quessel Help"));
    EXPECT_EQ(window.objectName(), QStringLiteral("quessel-help-window"));
    // 1000 × 680 where its screen has room; the view tests' screen is narrower than that.
    EXPECT_EQ(window.height(), 680);
    EXPECT_LE(window.width(), 1000);
    EXPECT_EQ(window.minimumSize(), QSize(720, 460));
    EXPECT_TRUE(window.isVisible());
    const QRect available = window.screen()->availableGeometry();
    // Centres are compared on the frame, title bar included. A distance of 2 allows for halves
    // lost in rounding: one pixel off across and one down add up to 2.
    EXPECT_LE((test::reckonedFrame(window).center() - available.center()).manhattanLength(), 2);
    // The request was made before there were topics to select from, so the selection can be
    // checked only once loading is done.
    bench.finishLoading();
    EXPECT_EQ(helpModel().selectedTopicId(), QStringLiteral("crop-tool"));
}

TEST(HelpWindow, AnUnknownTopicOpensHome)
{
    HelpWindowTestBench bench;
    HelpWindowController::show(QStringLiteral("no-such-topic"));
    bench.finishLoading();
    EXPECT_EQ(helpModel().selectedTopicId(), QStringLiteral("help-home"));
}

TEST(HelpWindow, TheLastTopicAskedForWhileLoadingWins)
{
    HelpWindowTestBench bench;
    HelpWindowController::show(QStringLiteral("crop-tool"));
    // Kept for its address only: the second show has to reuse this controller instead of making
    // another.
    HelpWindowController* first = HelpWindowController::shared();
    HelpWindowController::show(QStringLiteral("tone-curve"));
    EXPECT_EQ(HelpWindowController::shared(), first) << "one window per process";
    bench.finishLoading();
    EXPECT_EQ(helpModel().selectedTopicId(), QStringLiteral("tone-curve"));
}

TEST(HelpWindow, LaterShowsChangeTheTopicWhereTheWindowStands)
{
    HelpWindowTestBench bench;
    HelpWindowController::show(std::nullopt);
    bench.finishLoading();
    helpWindow().move(helpWindow().pos() + QPoint(40, 30));
    // The position is read back instead of being computed, so whatever the platform made of the
    // move is what the last check compares with.
    const QPoint moved = helpWindow().pos();

    HelpWindowController::show(QStringLiteral("tone-curve"));
    EXPECT_EQ(helpModel().selectedTopicId(), QStringLiteral("tone-curve"));
    // The anchor is the topic id, then '#', then the heading "Reset & Undo" of the fixture in
    // lower case with a hyphen. Leaving for crop-tool and coming back makes the next show a real
    // change of topic, which has to ask for this recorded place and not for the top.
    helpModel().recordReadingPosition(QStringLiteral("tone-curve"), QStringLiteral("tone-curve#reset-undo"));
    HelpWindowController::show(QStringLiteral("crop-tool"));
    HelpWindowController::show(QStringLiteral("tone-curve"));
    // Asserted, not just expected, because the next line dereferences the optional.
    ASSERT_TRUE(helpModel().scrollRequest());
    EXPECT_EQ(helpModel().scrollRequest()->anchor, QStringLiteral("tone-curve#reset-undo"))
        << "scrolled to where it was last read";

    // No topic given means home, even with another topic open. Nothing was recorded for home in
    // this test, so the request is for its top.
    HelpWindowController::show(std::nullopt);
    EXPECT_EQ(helpModel().selectedTopicId(), QStringLiteral("help-home"));
    ASSERT_TRUE(helpModel().scrollRequest());
    EXPECT_EQ(helpModel().scrollRequest()->anchor, QStringLiteral("help-home@top"));
    EXPECT_EQ(helpWindow().pos(), moved) << "not centred again";
}

TEST(HelpWindow, ClosingEndsWindowAndModelAndTheNextShowStartsAfresh)
{
    HelpWindowTestBench bench;
    HelpWindowController::show(std::nullopt);
    bench.finishLoading();
    // A QPointer turns null when its object is destroyed, so both can still be asked after the
    // close, when a plain reference would dangle.
    QPointer<HelpWindow> window(&helpWindow());
    QPointer<HelpWindowModel> model(&helpModel());
    // Leaves state behind that a fresh window must not have: a second history entry, a search text
    // and a position off the centre.
    helpModel().openTopic(QStringLiteral("tone-curve"));
    helpModel().setSearchText(QStringLiteral("curve"));
    window->move(window->pos() + QPoint(50, 50));

    window->close();
    // The controller is gone as soon as close() returns, while the window and model are checked
    // only after the deferred deletions have run.
    EXPECT_EQ(HelpWindowController::shared(), nullptr);
    runDeferredDeletions();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(model.isNull());

    HelpWindowController::show(std::nullopt);
    EXPECT_TRUE(helpModel().isLoading()) << "the topics are read again";
    bench.finishLoading();
    // One entry, the topic opened by this show. Had the old model lived on, its visit to
    // tone-curve would be counted as well.
    EXPECT_EQ(helpModel().history().size(), 1u);
    EXPECT_EQ(helpModel().searchText(), QString());
    EXPECT_EQ(HelpWindowController::shared()->contentView().searchField().text(), QString());
    const QRect available = helpWindow().screen()->availableGeometry();
    EXPECT_LE((test::reckonedFrame(helpWindow()).center() - available.center()).manhattanLength(), 2)
        << "centred again";
}

// Wider than its screen (the view tests' 800 × 800 one), the Help window opens inside the
// screen's available area, frame and all, centred, narrower but not below its minimum.
TEST(HelpWindow, AScreenNarrowerThanTheWindowShowsItWhole)
{
    HelpWindowTestBench bench;
    HelpWindowController::show(std::nullopt);
    HelpWindow& window = helpWindow();
    const QRect available = window.screen()->availableGeometry();
    // The narrow case does not arise on a wide screen. With an initial width of 1000 the test is
    // skipped above 1100 and runs on an 800 wide screen, where the window has to give way.
    if (available.width() > HelpWindow::initialWidth + 100)
        GTEST_SKIP() << "a screen with room for the whole window";
    EXPECT_TRUE(available.contains(test::reckonedFrame(window)));
    EXPECT_GE(window.width(), HelpWindow::minimumWidth);
    EXPECT_EQ(window.height(), HelpWindow::initialHeight);
    EXPECT_LE(std::abs(test::reckonedFrame(window).center().x() - available.center().x()), 1);
}

// On a 1280 × 720 screen, with or without a panel, and under a title bar of any common height,
// the Help window opens with its frame inside the available area, at its size where it fits,
// and never below its minimum.
TEST(HelpWindow, OnA720HighScreenTheWindowOpensInsideTheArea)
{
    // No window is made here: the two placing functions are called with plain rectangles, so the
    // result does not depend on the screen the tests run on.
    const QSize size(HelpWindow::initialWidth, HelpWindow::initialHeight);
    const QSize minimum(HelpWindow::minimumWidth, HelpWindow::minimumHeight);
    for (const QRect& area : test::shortScreenAreas) {
        for (const QMargins& frame : test::likelyWindowFrames) {
            // centredOpening gives the wished-for place and openingFrameWithin fits it into the
            // area. The result is the outer frame, so the margins have to come off before it is
            // compared with a contents size.
            const QRect opened = openingFrameWithin(centredOpening(size, frame, area), minimum, frame, area);
            const std::string where = test::shortScreenCase(area, frame);
            EXPECT_TRUE(area.contains(opened)) << where;
            // The width does not give way in these areas; only the height is allowed to shrink.
            EXPECT_EQ(opened.width(), size.width() + frame.left() + frame.right()) << where;
            const QSize contents = opened.size().shrunkBy(frame);
            // In an area 720 high, a frame taking 30 leaves 690, so the contents keep their 680; a
            // frame taking 60 would leave 660, and that becomes the height.
            EXPECT_EQ(contents.height(), std::min(size.height(), area.height() - frame.top() - frame.bottom()))
                << where;
            EXPECT_GE(contents.height(), minimum.height()) << where;
        }
    }
}

TEST(HelpWindow, CtrlFFocusesTheSearchFieldEveryTimeWithOrWithoutShift)
{
    HelpWindowTestBench bench;
    HelpWindowController::show(QStringLiteral("tone-curve"));
    bench.finishLoading();
    HelpWindow& window = helpWindow();
    QApplication::setActiveWindow(&window);
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // hasFocus() checks below would fail whatever the shortcut does.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    HelpContentView& content = HelpWindowController::shared()->contentView();
    QWidget* article = content.articlePage();
    ASSERT_NE(article, nullptr);

    // Shift is tolerated next to Ctrl; Alt or Meta makes it a different key combination that must
    // not start a search.
    const struct {
        Qt::KeyboardModifiers modifiers;
        bool finds;
    } cases[] = {
        {Qt::ControlModifier, true},
        {Qt::ControlModifier, true},  // a second press in a row
        {Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::ControlModifier | Qt::AltModifier, false},
        {Qt::ControlModifier | Qt::MetaModifier, false},
    };
    for (const auto& each : cases) {
        // Without this the focus left in the search field by one case would carry over, and the
        // cases that must not find would see it there.
        article->setFocus();  // the reader clicked into the article in between
        // The counter is compared with its value before the key press, so a repeated Ctrl+F has to
        // count as a new request, not merely leave the field focused.
        const std::int64_t before = helpModel().findRequestGeneration();
        QTest::keyClick(article, Qt::Key_F, each.modifiers);
        EXPECT_EQ(helpModel().findRequestGeneration(), before + (each.finds ? 1 : 0)) << each.modifiers.toInt();
        EXPECT_EQ(content.searchField().hasFocus(), each.finds) << each.modifiers.toInt();
    }
}

TEST(HelpWindow, TheShutdownClosesTheWindowWhenThereIsOne)
{
    HelpWindowTestBench bench;
    HelpWindowController::closeWindow();  // none: nothing happens
    HelpWindowController::show(std::nullopt);
    QPointer<HelpWindow> window(&helpWindow());
    HelpWindowController::closeWindow();
    // Checked before any deferred deletion has run: closeWindow() has to destroy the window before
    // it returns, whereas closing the window itself may leave that to the event loop.
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(HelpWindowController::shared(), nullptr);
    runDeferredDeletions();
}

TEST(ContextualHelpButton, SaysWhatItOpensAndOpensHelpAtItsTopic)
{
    HelpWindowTestBench bench;
    ContextualHelpButton button(QStringLiteral("crop-tool"), QStringLiteral("Help with mask controls"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Help with mask controls"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Help with mask controls"));
    EXPECT_EQ(button.accessibleDescription(), QStringLiteral("Opens Quessel Help"));
    EXPECT_EQ(buttonLookOf(&button), ButtonLookKind::icon);

    button.click();
    ASSERT_NE(HelpWindowController::shared(), nullptr);
    bench.finishLoading();
    EXPECT_EQ(helpModel().selectedTopicId(), QStringLiteral("crop-tool"));
    // Moves away from the button's topic first; otherwise the second click would have nothing to
    // change and the check would pass without it.
    HelpWindowController::shared()->model().openTopic(QStringLiteral("tone-curve"));
    button.click();
    EXPECT_EQ(helpModel().selectedTopicId(), QStringLiteral("crop-tool")) << "each click opens Help again";
}

TEST(ContextualHelpButton, TheSymbolFollowsTheTextSize)
{
    QuesselStyle* style = QuesselStyle::ofApplication();
    ASSERT_NE(style, nullptr);
    ContextualHelpButton button(QStringLiteral("crop-tool"), QStringLiteral("Help with crop"));
    style->setTextSize(TextSizeStep::extraLarge);
    // Both expected values are 10 times the scale of the step: 49 / 28 = 1.75 gives 17.5 here, and
    // 32.2 / 28 = 1.15 gives 11.5 at small.
    EXPECT_DOUBLE_EQ(button.symbolSize(), 17.5);
    style->setTextSize(TextSizeStep::small);
    EXPECT_DOUBLE_EQ(button.symbolSize(), 11.5);
}

// The button is the icon-button square of 28·s, rounded to whole pixels, at every text size:
// nothing of the text a push button without one measures in its font. It follows a size change
// at once, both ways, as the window's font changes with the style's size, and leaves the rest of
// its row to the title beside it.
TEST(ContextualHelpButton, IsTheIconSquareAtEveryTextSizeAndFollowsAChange)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    QWidget header;
    // The layout hands the title and the button over to the header, which deletes them. With no
    // margins and no spacing, the two widths add up to exactly the header's 400.
    auto* row = new QHBoxLayout(&header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("MASKING WORKSPACE"));
    // Stretch 1 lets the title take what the button leaves: 400 - 32 = 368 at small, 400 - 49 =
    // 351 at extra large.
    row->addWidget(title, 1);
    auto* button = new ContextualHelpButton(QStringLiteral("subject-mask-controls"), QStringLiteral("Help with mask controls"));
    row->addWidget(button);
    header.resize(400, 120);
    header.show();

    struct Step {
        TextSizeStep size;
        int side;  // 28·s: 32.2, 36.4, 42, 49
    };
    // The sizes go up and come down again, so a button that only grew, or kept a size from an
    // earlier step, would be caught on the way back.
    const Step steps[] = {
        {TextSizeStep::small, 32},      {TextSizeStep::medium, 36}, {TextSizeStep::large, 42},
        {TextSizeStep::extraLarge, 49}, {TextSizeStep::medium, 36}, {TextSizeStep::small, 32},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(toString(step.size)));
        kept.style()->setTextSize(step.size);
        // The header stands in for a real window here, so the test itself has to set the font that
        // goes with the new text size.
        header.setFont(fontOfLogicalSize(QGuiApplication::font(), controlMetrics(step.size).labelFontSize, &header));
        // Lays the row out at once. Otherwise the new sizes would wait for a layout event, and
        // size() and width() below would still be those of the previous step.
        row->activate();
        EXPECT_EQ(button->sizeHint(), QSize(step.side, step.side));
        EXPECT_EQ(button->minimumSizeHint(), QSize(step.side, step.side));
        EXPECT_EQ(button->size(), QSize(step.side, step.side));
        EXPECT_EQ(title->width(), header.width() - step.side) << "the title has the rest of the row";
    }
}

// Receives the links handed to the system, in place of the desktop.
class LinkRecorder : public QObject {
    Q_OBJECT

public:
    // Qt finds the slot by its name, "open", so it has to stay a slot of a Q_OBJECT class. The
    // file, ftp and smb schemes are taken as well: a link wrongly let through is then recorded
    // instead of being opened on the desktop.
    LinkRecorder()
    {
        for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "smb"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Gives back the same schemes the constructor took. Keep the two lists alike, or a scheme
    // stays tied to a recorder that no longer exists.
    ~LinkRecorder() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "smb"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QStringList opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url.toString()); }
};

TEST(HelpLinks, HelpLinksStayInHelpWebAndMailGoToTheSystemOthersNowhere)
{
    HelpWindowTestBench bench;
    HelpWindowController::show(std::nullopt);
    bench.finishLoading();
    LinkRecorder recorder;
    // The cases build on each other: the first selects crop-tool, the following ones must leave it
    // selected, and the last moves on to tone-curve. QUrl lowers the case of the scheme, which is
    // why "HTTP" arrives as "http".
    const struct {
        const char* link;
        const char* toSystem;  // "" when the system is not asked
        const char* selected;
    } cases[] = {
        {"help:crop-tool", "", "crop-tool"},
        {"https://example.org/a", "https://example.org/a", "crop-tool"},
        {"HTTP://example.org", "http://example.org", "crop-tool"},
        {"mailto:someone@example.org", "mailto:someone@example.org", "crop-tool"},
        {"file:///usr/bin/xterm", "", "crop-tool"},
        {"ftp://example.org/x", "", "crop-tool"},
        {"smb://server/share", "", "crop-tool"},
        {"javascript:alert(1)", "", "crop-tool"},
        {"tone-curve", "", "crop-tool"},  // relative: no scheme
        {"help:tone-curve", "", "tone-curve"},
    };
    for (const auto& each : cases) {
        recorder.opened.clear();
        openLinkFromHelp(&helpModel(), QString::fromUtf8(each.link));
        // Tests the first character: an empty toSystem stands for an empty list, not for a list
        // holding one empty string.
        EXPECT_EQ(recorder.opened, *each.toSystem ? QStringList({QString::fromUtf8(each.toSystem)}) : QStringList())
            << each.link;
        EXPECT_EQ(helpModel().selectedTopicId(), QString::fromUtf8(each.selected)) << each.link;
    }
}

TEST(HelpMenu, QuesselHelpOpensHomeAndPrivacyPolicyOnlyAWebAddress)
{
    HelpWindowTestBench bench;
    QMenuBar menuBar;
    addHelpMenuItems(menuBar);
    QMenu& menu = helpMenuOf(menuBar);
    EXPECT_EQ(&helpMenuOf(menuBar), &menu) << "the Help menu is found again, not made twice";
    QStringList items;
    for (const QAction* action : menu.actions())
        items.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    EXPECT_EQ(items, QStringList({"Quessel Help", "---", "License Agreement", "Acknowledgments", "Privacy Policy"}));
    QAction* help = menu.actions().first();
    EXPECT_EQ(help->shortcut(), QKeySequence(QStringLiteral("Ctrl+?")));

    help->trigger();
    ASSERT_NE(HelpWindowController::shared(), nullptr);
    bench.finishLoading();
    // Leaves home, so that the second trigger has something to bring back.
    helpModel().openTopic(QStringLiteral("tone-curve"));
    help->trigger();
    EXPECT_EQ(helpModel().selectedTopicId(), QStringLiteral("help-home"));

    // Has to exist before the first address is tried. Of the addresses below only the https one
    // may arrive; even mailto, which a link inside Help may use, is refused here.
    LinkRecorder recorder;
    menu.actions().last()->trigger();  // this build has no address
    openPrivacyPolicy("");
    openPrivacyPolicy("not an address");
    openPrivacyPolicy("file:///privacy.html");
    openPrivacyPolicy("mailto:privacy@example.org");
    EXPECT_TRUE(recorder.opened.isEmpty());
    openPrivacyPolicy("https://example.org/privacy.html");
    EXPECT_EQ(recorder.opened, QStringList({"https://example.org/privacy.html"}));
}

TEST(HelpMenu, PrivacyPolicyIsDisabledAndSaysWhyWithoutAWebAddress)
{
    HelpWindowTestBench bench;
    QMenuBar menuBar;
    addHelpMenuItems(menuBar);
    QMenu& help = helpMenuOf(menuBar);
    EXPECT_TRUE(help.toolTipsVisible());
    // The action is looked up by object name among the menu's children, so it has to be parented
    // to the menu and keep that name.
    const QAction* built = help.findChild<QAction*>(QStringLiteral("privacy-policy"));
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(built->isEnabled()) << "this build has no address";
    EXPECT_EQ(built->toolTip(), "This build of Quessel has no privacy policy address to open");

    LinkRecorder recorder;
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"", false},
        {"not an address", false},
        {"file:///privacy.html", false},
        {"mailto:privacy@example.org", false},
        {"https://example.org/privacy.html", true},
        {"http://example.org/privacy.html", true},
    };
    for (const auto& each : cases) {
        QMenu menu;
        // The address is a parameter, so both outcomes can be tested whatever address the build
        // was given.
        QAction* privacy = addPrivacyPolicyItem(menu, each.address);
        EXPECT_EQ(privacy->text(), "Privacy Policy") << each.address;
        EXPECT_EQ(privacy->isEnabled(), each.opens) << each.address;
        EXPECT_EQ(privacy->toolTip().startsWith("This build of Quessel has no privacy policy"), !each.opens)
            << each.address;
        recorder.opened.clear();
        // Triggering a disabled action does nothing in Qt, so for the refused addresses the
        // recorder has to stay empty.
        privacy->trigger();
        EXPECT_EQ(recorder.opened, each.opens ? QStringList({QString::fromUtf8(each.address)}) : QStringList())
            << each.address;
    }
}

}  // namespace
}  // namespace quessel

#include "HelpWindowTests.moc"
