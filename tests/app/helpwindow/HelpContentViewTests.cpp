// The Help window's content under Qt Test offscreen, over fixture topics: the sidebar while
// loading, browsing and searching; choosing rows and the selection the model makes; the
// toolbar's history buttons, title and "On This Page"; the detail messages; the text-size bar
// and the stored Help text scale.
#include "helpwindow/HelpWindowTestBench.h"

#include "app/help/HelpContentRules.h"
#include "app/help/HelpContentView.h"
#include "app/help/HelpTopicView.h"
#include "app/help/HelpSidebarDelegate.h"
#include "app/help/HelpWindow.h"
#include "app/help/HelpWindowController.h"
#include "app/help/core/HelpPalette.h"
#include "app/help/core/HelpWindowModel.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "shell/MenuFaceLook.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace quessel {
namespace {

using test::HelpWindowTestBench;

double pixelSizeOf(const QWidget& widget)
{
    // A point is 1/72 inch, so 12 points at 96 dots per inch make 16 pixels. Qt returns -1 from
    // pointSizeF() for a font set in pixels, so the result holds only for widgets whose font has a
    // point size.
    return widget.font().pointSizeF() * widget.logicalDpiY() / 72.0;
}

// The rows of the topics list: "# Header" for a section, the title for a row, "*" before the
// selected row.
QStringList rowsOf(const QTreeWidget& list)
{
    // Reads exactly two levels, sections and their rows, which fits both browsing and search
    // results, since the results also stand under a header of their own.
    QStringList rows;
    for (int section = 0; section < list.topLevelItemCount(); ++section) {
        const QTreeWidgetItem* header = list.topLevelItem(section);
        rows.append(QStringLiteral("# ") + header->text(0));
        for (int row = 0; row < header->childCount(); ++row)
            rows.append((header->child(row)->isSelected() ? QStringLiteral("*") : QString()) + header->child(row)->text(0));
    }
    return rows;
}

// Looks at topic rows only, never at headers. That matters for "Getting Started", which is both a
// section header and a topic title. Returns the first match, or null when no row has the title.
QTreeWidgetItem* rowTitled(const QTreeWidget& list, const QString& title)
{
    for (int section = 0; section < list.topLevelItemCount(); ++section) {
        QTreeWidgetItem* header = list.topLevelItem(section);
        for (int row = 0; row < header->childCount(); ++row) {
            if (header->child(row)->text(0) == title)
                return header->child(row);
        }
    }
    return nullptr;
}

void click(QTreeWidget& list, QTreeWidgetItem* item)
{
    // visualItemRect() answers in the viewport's coordinates, so the click must go to the viewport
    // and not to the tree widget itself.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
}

// Tests drive the real window through the shared controller, while the bench supplies the topics,
// preferences and settings. The usual order is to set any preference first, then call open(), then
// act on the returned view and check both it and the model.
class HelpContentViewTest : public ::testing::Test {
protected:
    // Opens the window at a topic and lets the topics load.
    HelpContentView& open(const std::optional<QString>& topicId = std::nullopt)
    {
        // Showing comes before loading is finished, so the view first appears in its loading state
        // and has to update itself when the topics arrive.
        HelpWindowController::show(topicId);
        bench.finishLoading();
        return view();
    }
    // Both accessors go through shared() without a check, so call them only after the window has
    // been shown.
    HelpContentView& view() { return HelpWindowController::shared()->contentView(); }
    HelpWindowModel& model() { return HelpWindowController::shared()->model(); }

    HelpWindowTestBench bench;
};

TEST_F(HelpContentViewTest, WhileLoadingShowsTheLoadingMessageAndOnlyHome)
{
    // Calls show() directly instead of open(), which would finish loading. The assertion on
    // isLoading() makes sure that the checks below really look at the loading state.
    HelpWindowController::show(QStringLiteral("tone-curve"));
    HelpContentView& content = view();
    ASSERT_TRUE(model().isLoading());
    EXPECT_EQ(content.detailArea().currentWidget(), &content.detailMessage());
    EXPECT_EQ(content.detailMessage().text(), QStringLiteral("Loading Help\u2026"));
    EXPECT_EQ(content.titleLabel().text(), QStringLiteral("Help"));
    EXPECT_FALSE(content.backButton().isEnabled());
    EXPECT_FALSE(content.forwardButton().isEnabled());
    EXPECT_TRUE(content.homeButton().isEnabled());
    // isHidden() tells whether the button itself was hidden, whatever the state of its parents, so
    // the check does not depend on the window being visible on a screen.
    EXPECT_TRUE(content.onThisPageButton().isHidden());
    EXPECT_EQ(content.topicList().topLevelItemCount(), 0);
}

TEST_F(HelpContentViewTest, BrowsingListsCategoriesWithTopicsAndTheSelectedTopic)
{
    // Opening at a topic has to select its row as well as show its article; the asterisk in the
    // expected rows marks that selection.
    HelpContentView& content = open(QStringLiteral("tone-curve"));
    EXPECT_EQ(content.topicList().accessibleName(), QStringLiteral("Help topics"));
    EXPECT_EQ(content.searchField().placeholderText(), QStringLiteral("Search Help"));
    // No lessons and no troubleshooting topics: no header for them.
    EXPECT_EQ(rowsOf(content.topicList()),
              QStringList({"# Getting Started", "Quessel Help", "Getting Started", "# Tools and Controls",
                           "*Tone Curve", "Crop Tool", "# Shortcuts and Glossary", "Keyboard Shortcuts"}));
    EXPECT_EQ(content.titleLabel().text(), QStringLiteral("Tone Curve"));
    // The article page sits inside a container, and it is the container that the detail area
    // switches to, hence the comparison with the parent widget.
    EXPECT_EQ(content.detailArea().currentWidget(), content.articlePage()->parentWidget());
    EXPECT_GE(content.sidebar().width(), HelpContentView::sidebarMinimumWidth);
    EXPECT_LE(content.sidebar().width(), HelpContentView::sidebarMaximumWidth);
    EXPECT_EQ(content.toolbarRow().height(), HelpContentView::toolbarHeight);
}

TEST_F(HelpContentViewTest, ChoosingRowsOpensTopicsAndTheHistoryButtonsFollow)
{
    HelpContentView& content = open();
    // Without a requested topic the window opens at help-home, which becomes the first and only
    // history entry.
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("help-home"));
    EXPECT_FALSE(content.backButton().isEnabled()) << "a history of one entry";

    click(content.topicList(), rowTitled(content.topicList(), QStringLiteral("Crop Tool")));
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("crop-tool"));
    EXPECT_EQ(content.titleLabel().text(), QStringLiteral("Crop Tool"));
    EXPECT_TRUE(content.backButton().isEnabled());
    EXPECT_FALSE(content.forwardButton().isEnabled());

    // Going back moves within the history without dropping the later entry, which is why Forward
    // becomes enabled and can return to crop-tool. The row selection must follow too, although no
    // row was clicked.
    content.backButton().click();
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("help-home"));
    EXPECT_TRUE(content.forwardButton().isEnabled());
    EXPECT_TRUE(rowsOf(content.topicList()).contains(QStringLiteral("*Quessel Help")))
        << "a selection the model makes is shown";
    content.forwardButton().click();
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("crop-tool"));
    // Home is pressed while crop-tool is shown, so the change to help-home comes from the button
    // and not from an earlier step.
    content.homeButton().click();
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("help-home"));
}

TEST_F(HelpContentViewTest, AnEmptySelectionKeepsTheCurrentTopicWithoutAskingTheModel)
{
    HelpContentView& content = open(QStringLiteral("crop-tool"));
    // A copy, not a reference, so that the later comparison is with the history as it was before
    // the clicks.
    const std::vector<HelpLocation> history = model().history();
    // A click on a section header selects nothing.
    click(content.topicList(), content.topicList().topLevelItem(0));
    // Covers the other way a selection can become empty, by a call instead of a click. In both
    // cases the view has to mark the current topic's row again, and an unchanged history shows
    // that the model was not asked to open anything.
    content.topicList().clearSelection();
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("crop-tool"));
    EXPECT_EQ(model().history(), history);
    EXPECT_TRUE(rowsOf(content.topicList()).contains(QStringLiteral("*Crop Tool")));
}

TEST_F(HelpContentViewTest, SearchingShowsResultsOrWhatNothingMatchedAndClearSearchBrowsesAgain)
{
    HelpContentView& content = open(QStringLiteral("tone-curve"));
    // Typed as key events, so the text arrives one character at a time as from a user. Blank text
    // must leave the categories in place.
    QTest::keyClicks(&content.searchField(), QStringLiteral("   "));
    EXPECT_EQ(content.topicList().topLevelItem(0)->text(0), QStringLiteral("Getting Started"));

    // setText() replaces the spaces typed before. The next check shows that the field passes its
    // text on to the model, from which the sidebar content is worked out.
    content.searchField().setText(QStringLiteral("the"));
    EXPECT_EQ(model().searchText(), QStringLiteral("the"));
    ASSERT_FALSE(content.noResultsPanel().isHidden());
    EXPECT_EQ(content.noResultsText().text(), QStringLiteral("No Help topics match \u201Cthe\u201D."));
    EXPECT_EQ(content.clearSearchButton().text(), QStringLiteral("Clear Search"));

    content.searchField().setText(QStringLiteral(" zzzz "));
    EXPECT_EQ(content.noResultsText().text(), QStringLiteral("No Help topics match \u201C zzzz \u201D."));
    // Return opens the best result, so with an empty result list there is nothing to open and the
    // topic must stay as it was.
    QTest::keyClick(&content.searchField(), Qt::Key_Return);
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("tone-curve")) << "Return without results does nothing";

    // One click has to empty the field, hide the panel and bring back the three sections. The
    // selected topic is untouched, because searching changes the sidebar and not the article.
    content.clearSearchButton().click();
    EXPECT_EQ(content.searchField().text(), QString());
    EXPECT_TRUE(content.noResultsPanel().isHidden());
    EXPECT_EQ(content.topicList().topLevelItemCount(), 3);
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("tone-curve")) << "the article stays";
}

TEST_F(HelpContentViewTest, ReturnOpensTheBestResultAndKeepsTheResults)
{
    HelpContentView& content = open();
    QTest::keyClicks(&content.searchField(), QStringLiteral("crop"));
    EXPECT_EQ(rowsOf(content.topicList()), QStringList({"# Search Results", "Crop Tool"}));
    // Opening a result keeps the search text, so the list still shows the results and only the
    // selection mark is new. Clearing the field here would throw the reader back to browsing.
    QTest::keyClick(&content.searchField(), Qt::Key_Return);
    EXPECT_EQ(model().selectedTopicId(), QStringLiteral("crop-tool"));
    EXPECT_EQ(content.searchField().text(), QStringLiteral("crop"));
    EXPECT_EQ(rowsOf(content.topicList()), QStringList({"# Search Results", "*Crop Tool"}));
}

TEST_F(HelpContentViewTest, ResultSummariesTakeAtMostTwoLinesAndNoneWhenEmpty)
{
    HelpContentView& content = open();
    // The caption font is derived from the list's own font, so the lines are broken at the size
    // the list uses for summaries.
    const QFont caption = HelpSidebarDelegate::captionFont(content.topicList().font());
    EXPECT_TRUE(helpSummaryLines(QString(), caption, 200).isEmpty());
    EXPECT_EQ(helpSummaryLines(QStringLiteral("Keys."), caption, 200), QStringList({"Keys."}));
    const QString longSummary = QStringLiteral("Shape the contrast of the positive with points on a curve, drag "
                                               "them, remove them, and reset the whole curve at any time.");
    // At a width of 120 the text needs more than two lines, so the second must be cut short. The
    // size is asserted before lines[1] is read, which would be out of range otherwise.
    const QStringList lines = helpSummaryLines(longSummary, caption, 120);
    ASSERT_EQ(lines.size(), 2);
    // The ellipsis is the single character U+2026, not three full stops.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();

    // In the list: a result with an empty summary is one line high, a long one three.
    content.searchField().setText(QStringLiteral("started"));
    // Checked for null at once, because the row's height is read through this pointer.
    QTreeWidgetItem* empty = rowTitled(content.topicList(), QStringLiteral("Getting Started"));
    ASSERT_NE(empty, nullptr);
    // Kept as a plain number before the next search changes the list. The heights are compared
    // with each other and not with fixed pixel values, since they depend on the font.
    const int oneLine = content.topicList().visualItemRect(empty).height();
    content.searchField().setText(QStringLiteral("contrast"));
    QTreeWidgetItem* tone = rowTitled(content.topicList(), QStringLiteral("Tone Curve"));
    ASSERT_NE(tone, nullptr);
    EXPECT_GT(content.topicList().visualItemRect(tone).height(), oneLine);
}

TEST_F(HelpContentViewTest, OnThisPageJumpsToAHeadingAndBackReturns)
{
    HelpContentView& content = open(QStringLiteral("tone-curve"));
    ASSERT_FALSE(content.onThisPageButton().isHidden());
    EXPECT_EQ(content.onThisPageButton().toolTip(), QStringLiteral("Jump to a heading in this topic"));
    EXPECT_EQ(content.onThisPageButton().accessibleName(), QStringLiteral("Headings in this topic"));
    // The actions come from rebuildMenu() without opening the menu, so no popup has to run during
    // the test.
    const QList<QAction*> entries = content.onThisPageButton().rebuildMenu().actions();  // as opening makes them
    QStringList titles;
    for (const QAction* entry : entries)
        titles.append(entry->text());
    // Qt takes a single ampersand in an action's text as the mark of a shortcut letter, so the
    // heading "Reset & Undo" needs it doubled to show one.
    EXPECT_EQ(titles, QStringList({"Moving Points", "Removing Points", "Reset && Undo"}));

    // Noted before the jump, because a jump to a heading adds a history entry even though the
    // topic stays the same.
    const std::size_t before = model().history().size();
    entries[1]->trigger();
    EXPECT_EQ(model().history().size(), before + 1);
    EXPECT_EQ(model().history().back().anchor, QStringLiteral("tone-curve#removing-points"));
    // Asserted first because the next line reads through the request, which may be empty.
    ASSERT_TRUE(model().scrollRequest());
    EXPECT_EQ(model().scrollRequest()->anchor, QStringLiteral("tone-curve#removing-points"));
    content.backButton().click();
    // Indexes count from 0, so with one entry before the jump the new one has index 1 and Back
    // returns to index 0, which is before - 1.
    EXPECT_EQ(model().historyIndex(), static_cast<int>(before) - 1);

    // The button must also disappear when the topic changes under an open window, not just when a
    // window opens at a topic without entries.
    click(content.topicList(), rowTitled(content.topicList(), QStringLiteral("Crop Tool")));
    EXPECT_TRUE(content.onThisPageButton().isHidden()) << "a level-one heading only";
}

// "On This Page" is the borderless menu face the inspector's menus have: flat and lit only while
// the pointer is over it, its chevron beside its title, and not lit once its menu closes.
TEST_F(HelpContentViewTest, OnThisPageIsTheBorderlessMenuFace)
{
    HelpContentView& content = open(QStringLiteral("tone-curve"));
    // Lets pending layout and paint events run, so that the widths and the chevron's place are
    // final when they are measured.
    QCoreApplication::processEvents();
    BorderlessMenuButton& face = content.onThisPageButton();
    EXPECT_GE(face.width(), face.sizeHint().width()) << "its title whole";
    // The chevron has to start at or beyond the width of the title text, or the two would overlap.
    EXPECT_TRUE(face.chevronRect().left() >= QFontMetricsF(face.font()).horizontalAdvance(face.text()));
    test::expectMenuFaceDropsItsHoverLook(face, {helpPanelBackground.red, helpPanelBackground.green, helpPanelBackground.blue},
                                          {helpBodyText.red, helpBodyText.green, helpBodyText.blue});
}

// True when every channel of `seen` lies between those of `a` and `b` (within 2): a pixel of the
// face's own fill shading into the toolbar, not an outline darker or lighter than both.
bool toolbarFaceShadesBetween(const QColor& seen, SRGBColor a, SRGBColor b)
{
    const auto between = [](int value, int one, int other) {
        // min and max make the order of the two colours irrelevant. For channels of 40 and 60,
        // values from 38 to 62 pass.
        return value >= std::min(one, other) - 2 && value <= std::max(one, other) + 2;
    };
    return between(seen.red(), a.red, b.red) && between(seen.green(), a.green, b.green) &&
           between(seen.blue(), a.blue, b.blue);
}

// Back, Forward and Home are borderless buttons, drawn by the application's style as the "On This
// Page" face is: the flat fill under the pointer and while pressed, nothing at rest or while
// disabled, and never an outline.
TEST_F(HelpContentViewTest, BackForwardAndHomeAreBorderlessButtons)
{
    HelpContentView& content = open(QStringLiteral("tone-curve"));
    // A second topic gives Back somewhere to go while Forward has nothing ahead, so one window
    // offers both an enabled and a disabled button.
    model().openTopic(QStringLiteral("crop-tool"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(content.backButton().isEnabled());
    ASSERT_FALSE(content.forwardButton().isEnabled()) << "no page ahead";
    const SRGBColor ground{helpPanelBackground.red, helpPanelBackground.green, helpPanelBackground.blue};
    // The expected lit colour is worked out from the palette's fill over the toolbar's ground, so
    // the test follows a change to either colour.
    const SRGBColor lit = test::paintedOver(Palette::buttonFill, 0.6, ground);
    const struct {
        const char* name;
        QToolButton* button;
        bool underPointer;
        bool pressed;
        bool filled;
    } cases[] = {
        {"Back under the pointer", &content.backButton(), true, false, true},
        {"Home under the pointer", &content.homeButton(), true, false, true},
        {"Back pressed", &content.backButton(), true, true, true},
        {"Home at rest", &content.homeButton(), false, false, false},
        {"Forward disabled under the pointer", &content.forwardButton(), true, false, false},
    };
    for (const auto& each : cases) {
        QToolButton& button = *each.button;
        // Qt reports a widget as under the pointer from this attribute, so setting it gives the
        // hover look without moving a real pointer.
        button.setAttribute(Qt::WA_UnderMouse, each.underPointer);
        // setDown() changes only the look and emits no clicked signal, so no navigation happens
        // between the rows.
        button.setDown(each.pressed);
        // The picture is taken before the two states are reset. The reset matters because Back and
        // Home each appear in two rows, and a state left on would carry over into the second.
        const QImage face = test::faceInWindow(button);
        button.setDown(false);
        button.setAttribute(Qt::WA_UnderMouse, false);
        const int middle = face.height() / 2;
        // Two pixels in from each side, on the middle line: for a face 30 wide, x 2 and x 27.
        // There the colour must be the plain fill or the plain ground.
        for (const int x : {2, face.width() - 3}) {
            const QColor inside = face.pixelColor(x, middle);
            EXPECT_TRUE(test::isNearColour(inside, each.filled ? lit : ground, 2))
                << each.name << ": at x " << x << " " << test::describeColour(inside);
        }
        // The outermost columns may be a blend of fill and ground where the face's edge is
        // softened, so any shade between the two passes, while an outline darker or lighter than
        // both fails.
        for (const int x : {0, face.width() - 1}) {
            const QColor edge = face.pixelColor(x, middle);
            EXPECT_TRUE(toolbarFaceShadesBetween(edge, ground, lit))
                << each.name << ": no outline at x " << x << " " << test::describeColour(edge);
        }
    }
}

// The tooltip tells what a button does and the accessible name is what assistive technology reads
// out; both are set separately on each control, so both are checked.
TEST_F(HelpContentViewTest, ToolbarButtonsSayWhatTheyDo)
{
    HelpContentView& content = open();
    const struct {
        QToolButton* button;
        const char* toolTip;
        const char* name;
    } cases[] = {
        {&content.backButton(), "Go back", "Back"},
        {&content.forwardButton(), "Go forward", "Forward"},
        {&content.homeButton(), "Help Home", "Help Home"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.button->toolTip(), QString::fromUtf8(each.toolTip));
        EXPECT_EQ(each.button->accessibleName(), QString::fromUtf8(each.name));
    }
    EXPECT_EQ(content.textScaleSlider().toolTip(), QStringLiteral("Adjust the size of Help article text"));
    EXPECT_EQ(content.textScaleSlider().accessibleName(), QStringLiteral("Help text size"));
}

TEST(HelpContentViewWithoutTopics, SaysNoTopicsWereFound)
{
    // The bench is built to end loading without topics, and the window is opened through the
    // controller as in the other tests.
    HelpWindowTestBench bench(false);
    HelpWindowController::show(std::nullopt);
    bench.finishLoading();
    HelpContentView& content = HelpWindowController::shared()->contentView();
    EXPECT_EQ(content.detailMessage().text(),
              QStringLiteral("No Help topics were found.\n\nCheck that the Help/Topics Markdown files are included "
                             "in the application bundle."));
    EXPECT_EQ(content.topicList().topLevelItemCount(), 0);
    EXPECT_FALSE(content.backButton().isEnabled());
    // Home stays usable with nothing to show; pressing it must leave the title as Help.
    content.homeButton().click();
    EXPECT_EQ(content.titleLabel().text(), QStringLiteral("Help"));
}

TEST(HelpContentViewOfTheProgram, TheApplicationsOwnTopicsAreReadAndHomeIsShown)
{
    HelpWindowTestBench bench(false);
    // Here the model reads the application's own content instead of the bench's source. Only the
    // presence of topics and of help-home is checked, so topics can be added or reworded without
    // touching this test.
    HelpWindowModel model(bench.runtime, HelpWindowController::applicationContent(), std::nullopt);
    bench.finishLoading(model);
    // The view is built directly on the local model, without the controller. It is declared after
    // the model and so is destroyed before it.
    HelpContentView content(model, bench.preferences, bench.settings, QString());
    EXPECT_FALSE(model.topics().empty());
    EXPECT_EQ(model.selectedTopicId(), QStringLiteral("help-home"));
    EXPECT_NE(content.articlePage(), nullptr);
}

TEST_F(HelpContentViewTest, TheStoredTextScaleIsBroughtIntoRangeWhenTheViewAppears)
{
    const struct {
        double stored;
        double shown;
    } cases[] = {{1.0, 1.3}, {2.5, 2.0}, {1.7, 1.7}};
    for (const auto& each : cases) {
        // Stored before open(), because the value is read and corrected when the view appears.
        bench.preferences.set(helpTextScaleKey, each.stored);
        HelpContentView& content = open();
        EXPECT_DOUBLE_EQ(content.textScale(), each.shown) << each.stored;
        // The corrected value is also written back, so a stored 2.5 is replaced by 2.0 and not
        // just shown as such.
        EXPECT_EQ(bench.preferences.number(helpTextScaleKey), each.shown);
        EXPECT_EQ(content.textScaleSlider().value(), helpTextScaleSliderPosition(each.shown));
        // Closing makes the next open() show the view anew, so that it reads the next row's value.
        HelpWindowController::closeWindow();
    }
    // Nothing stored: the default is written.
    bench.preferences.remove(helpTextScaleKey);
    open();
    EXPECT_EQ(bench.preferences.number(helpTextScaleKey), 1.3);
}

TEST_F(HelpContentViewTest, MovingTheSliderStoresTheScaleAndTellsTheArticle)
{
    HelpContentView& content = open();
    std::vector<double> told;
    // Connected after open(), so whatever the view did while appearing is not recorded.
    QObject::connect(&content, &HelpContentView::textScaleChanged, [&told](double scale) { told.push_back(scale); });
    // Position 175 stands for a scale of 1.75. The recorded list must hold exactly that one value,
    // which shows that a single move tells the article once and not twice.
    content.textScaleSlider().setValue(175);
    EXPECT_EQ(bench.preferences.number(helpTextScaleKey), 1.75);
    EXPECT_EQ(told, std::vector<double>({1.75}));
    EXPECT_DOUBLE_EQ(content.textScale(), 1.75);
}

TEST_F(HelpContentViewTest, TheTextSizeBarFollowsTheApplicationsTextSizeLive)
{
    // Set before the window opens, so the first checks cover the sizes the bar starts with: 16.9
    // and 28.6 pixels and a slider 208 wide at medium.
    bench.settings.setTextSize(TextSizeStep::medium);
    HelpContentView& content = open();
    // The tolerance leaves room for the conversion between points and pixels.
    EXPECT_NEAR(pixelSizeOf(content.smallGlyph()), 16.9, 0.01);
    EXPECT_NEAR(pixelSizeOf(content.largeGlyph()), 28.6, 0.01);
    EXPECT_EQ(content.textScaleSlider().width(), 208);
    // Changed while the window is open, and the checks go on with the same view, so the bar has to
    // listen for the change instead of reading the size only once.
    bench.settings.setTextSize(TextSizeStep::extraLarge);
    EXPECT_NEAR(pixelSizeOf(content.smallGlyph()), 22.75, 0.01);
    EXPECT_NEAR(pixelSizeOf(content.largeGlyph()), 38.5, 0.01);
    EXPECT_EQ(content.textScaleSlider().width(), 280);
}

}  // namespace
}  // namespace quessel
