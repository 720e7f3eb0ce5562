// The Settings window: each control writes its setting at once (no Apply), the option labels
// follow the long-edge fields, the fields read whole numbers in the field's locale, the form
// follows the text size (its chosen radios drawn in the accent colour and sized with it),
// "Settings…" shows one window, and on the 1280 × 720 screen at extra large the window keeps
// inside the screen, the form scrolling.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "ShellTestBench.h"
#include "SmallScreen.h"
#include "WholeOnScreen.h"
#include "app/shell/SettingsView.h"
#include "app/viewkit/DialogContentArea.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/ScreenFittedDialogs.h"
#include "support/PictureColours.h"
#include "support/QtEvents.h"

namespace quessel {
namespace {

using test::ShellTestBench;

// Turns the font's point size into pixels at the widget's own logical DPI, with 72 points to the
// inch: 9 pt at 96 DPI gives 12. The tests can then compare with 13·s whatever the screen's DPI.
// It holds only for a font sized in points, as pointSizeF() is -1 for one sized in pixels.
double pixelSizeOf(const QWidget& widget)
{
    return widget.font().pointSizeF() * widget.logicalDpiY() / 72.0;
}

// One radio and the value it must store. `stored` takes the settings as an argument so that the
// same check can run on the live object and on a second one read back from the preferences.
struct OptionCase {
    const char* name;
    std::function<QRadioButton&(SettingsView&)> option;
    const char* text;  // fixed option texts; empty for the labels made from the settings
    std::function<bool(const AppSettings&)> stored;
};

TEST(SettingsView, EachOptionStoresItsValueAtOnce)
{
    // In the export, format and quality groups the first option comes last, after another of its
    // group was clicked. Its click therefore has to change a stored value: "full" is clicked while
    // "small" is stored, "jpeg" while "tiff" is.
    const OptionCase cases[] = {
        {"small", [](SettingsView& v) -> QRadioButton& { return v.textSizeOption(0); }, "Small",
         [](const AppSettings& s) { return s.textSize() == TextSizeStep::small; }},
        {"medium", [](SettingsView& v) -> QRadioButton& { return v.textSizeOption(1); }, "Medium",
         [](const AppSettings& s) { return s.textSize() == TextSizeStep::medium; }},
        {"large", [](SettingsView& v) -> QRadioButton& { return v.textSizeOption(2); }, "Large",
         [](const AppSettings& s) { return s.textSize() == TextSizeStep::large; }},
        {"extra large", [](SettingsView& v) -> QRadioButton& { return v.textSizeOption(3); }, "Extra Large",
         [](const AppSettings& s) { return s.textSize() == TextSizeStep::extraLarge; }},
        {"medium export", [](SettingsView& v) -> QRadioButton& { return v.exportSizeOption(1); }, "",
         [](const AppSettings& s) { return s.exportDefaultSize() == ExportSizePreset::medium; }},
        {"small export", [](SettingsView& v) -> QRadioButton& { return v.exportSizeOption(2); }, "",
         [](const AppSettings& s) { return s.exportDefaultSize() == ExportSizePreset::small; }},
        {"full export", [](SettingsView& v) -> QRadioButton& { return v.exportSizeOption(0); }, "",
         [](const AppSettings& s) { return s.exportDefaultSize() == ExportSizePreset::full; }},
        {"tiff", [](SettingsView& v) -> QRadioButton& { return v.rawFormatOption(1); }, "16-bit TIFF master",
         [](const AppSettings& s) { return s.exportRawFormat() == RawExportFormat::tiff16; }},
        {"jpeg", [](SettingsView& v) -> QRadioButton& { return v.rawFormatOption(0); }, "JPEG (maximum quality)",
         [](const AppSettings& s) { return s.exportRawFormat() == RawExportFormat::jpegMaximum; }},
        {"maximum", [](SettingsView& v) -> QRadioButton& { return v.jpegQualityOption(1); }, "Maximum (100)",
         [](const AppSettings& s) { return s.exportJPEGQuality() == JPEGQualityTier::maximum; }},
        {"high", [](SettingsView& v) -> QRadioButton& { return v.jpegQualityOption(0); }, "High (92)",
         [](const AppSettings& s) { return s.exportJPEGQuality() == JPEGQualityTier::high; }},
    };
    ShellTestBench bench;
    SettingsView view(bench.settings);
    view.show();
    for (const OptionCase& row : cases) {
        SCOPED_TRACE(row.name);
        QRadioButton& option = row.option(view);
        // The export size rows have no fixed text, because their labels carry the current long
        // edge in pixels; the tests of the long-edge fields check those.
        if (*row.text) {
            EXPECT_EQ(option.text().toStdString(), row.text);
        }
        option.click();
        EXPECT_TRUE(row.stored(bench.settings));
        EXPECT_TRUE(option.isChecked());
        // Stored in the preferences, not only in the object.
        AppSettings reread(bench.preferences, bench.bookmarks, bench.workspace.runtime);
        // The second settings object shares only the preferences and bookmarks with the first, so
        // it sees the click through what the setter had already written there.
        EXPECT_TRUE(row.stored(reread));
    }
}

TEST(SettingsView, ControlsFollowSettingsChangedElsewhere)
{
    // The view is built before the settings change, and no control is touched, so the new values
    // can reach the controls only by the view following the settings.
    ShellTestBench bench;
    SettingsView view(bench.settings);
    // The locale is fixed before the value changes, so the field groups its digits as "2,400" on a
    // machine with any regional settings. The option label shows the same number ungrouped.
    view.mediumLongEdgeField().setLocale(QLocale(QStringLiteral("en_US")));
    bench.settings.setExportRawFormat(RawExportFormat::tiff16);
    bench.settings.setExportDefaultSize(ExportSizePreset::small);
    bench.settings.setExportMediumLongEdge(2400);
    EXPECT_TRUE(view.rawFormatOption(1).isChecked());
    EXPECT_TRUE(view.exportSizeOption(2).isChecked());
    EXPECT_EQ(view.exportSizeOption(1).text(), QStringLiteral("Medium (2400 px)"));
    EXPECT_EQ(view.mediumLongEdgeField().text(), QStringLiteral("2,400"));
}

// One text typed into the field and its three results, which can differ: the number stored, the
// number in the option's label and the text the field is left with.
struct LongEdgeCase {
    const char* name;
    const char* locale;
    const char* typed;
    std::int64_t stored;
    const char* mediumLabel;
    const char* shown;
};

TEST(SettingsView, TheMediumFieldStoresWholeNumbersAsTypedAndTheLabelShowsThemClamped)
{
    // The label is clamped to 512 to 16384 while the setting keeps what was typed: 100 is stored
    // as 100 but labelled 512. A dot groups digits in German, so "3.500" is 3500, while in English
    // "2000.5" is a fraction and is refused. A refused text leaves the starting value, 3000.
    const LongEdgeCase cases[] = {
        {"plain", "en_US", "2000", 2000, "Medium (2000 px)", "2,000"},
        {"below the range", "en_US", "100", 100, "Medium (512 px)", "100"},
        {"above the range", "en_US", "20000", 20000, "Medium (16384 px)", "20,000"},
        {"grouped", "en_US", "4,500", 4500, "Medium (4500 px)", "4,500"},
        {"german grouping", "de_DE", "3.500", 3500, "Medium (3500 px)", "3.500"},
        {"letters change nothing", "en_US", "abc", 3000, "Medium (3000 px)", "3,000"},
        {"a fraction changes nothing", "en_US", "2000.5", 3000, "Medium (3000 px)", "3,000"},
        {"empty changes nothing", "en_US", "", 3000, "Medium (3000 px)", "3,000"},
    };
    for (const LongEdgeCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets settings of its own; with shared ones a refused text would show the number
        // stored by the row before it instead of 3000.
        ShellTestBench bench;
        SettingsView view(bench.settings);
        QLineEdit& field = view.mediumLongEdgeField();
        field.setLocale(QLocale(QString::fromLatin1(row.locale)));
        field.setText(QString::fromUtf8(row.typed));
        // setText() does not emit editingFinished, so the signal that makes the view read the
        // field is raised by hand.
        Q_EMIT field.editingFinished();  // Return, or the focus leaving the field
        EXPECT_EQ(bench.settings.exportMediumLongEdge(), row.stored);
        EXPECT_EQ(view.exportSizeOption(1).text().toStdString(), row.mediumLabel);
        // The field is written anew from the setting once editing ends: "2000" becomes "2,000",
        // and the refused "abc" gives way to "3,000".
        EXPECT_EQ(field.text().toStdString(), row.shown);
    }
}

TEST(SettingsView, ReturnInTheSmallFieldStoresIt)
{
    // Unlike the medium field's cases, this one goes through real key events, so it also covers
    // the way from the Return key to the stored value.
    ShellTestBench bench;
    SettingsView view(bench.settings);
    view.show();
    QLineEdit& field = view.smallLongEdgeField();
    field.setLocale(QLocale(QStringLiteral("en_US")));
    // With the old text selected, the first typed digit replaces it; otherwise the digits would be
    // added to the number already there.
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("1200"));
    EXPECT_EQ(bench.settings.exportSmallLongEdge(), 1600);  // nothing until editing ends
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(bench.settings.exportSmallLongEdge(), 1200);
    EXPECT_EQ(view.exportSizeOption(2).text(), QStringLiteral("Small (1200 px)"));
}

TEST(SettingsView, TheFormFollowsTheTextSizeAtOnce)
{
    // The sizes right after each click are read without running the event loop, so the form itself
    // has to follow within the click. Its widths agree with 460·s and the field's with 80·s: 460 ×
    // 1.15 = 529 and 460 × 1.75 = 805, 80 × 1.15 = 92 and 80 × 1.75 = 140.
    ShellTestBench bench;
    QWidget& window = SettingsWindowController::show(bench.settings);
    auto* view = window.findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    view->textSizeOption(0).click();
    EXPECT_EQ(view->width(), 529);
    EXPECT_NEAR(pixelSizeOf(*view), 13 * 1.15, 0.05);
    EXPECT_EQ(view->mediumLongEdgeField().width(), 92);

    view->textSizeOption(3).click();
    EXPECT_EQ(view->width(), 805);
    EXPECT_NEAR(pixelSizeOf(*view), 13 * 1.75, 0.05);
    EXPECT_EQ(view->mediumLongEdgeField().width(), 140);
    // The window around the form may take its new width only when pending events are handled,
    // unlike the form.
    QApplication::processEvents();
    EXPECT_EQ(window.width(), 805);  // the window is exactly as wide as the form
    // The controller keeps its window beyond this function, so each test closes it at its end; the
    // next show() then starts from no window.
    SettingsWindowController::closeWindow();
    EXPECT_EQ(SettingsWindowController::window(), nullptr);
}

// The form at extra large is taller than the 1280 × 720 screen's available area: the window keeps
// inside it, as wide as the form and its scroll bar, and the form scrolls to its last note. Back
// at large it shows the form whole again, exactly as large as the form.
TEST(SettingsView, OnTheSmallScreenAtExtraLargeTheFormScrollsInsideTheScreen)
{
    ShellTestBench bench;
    ASSERT_NE(test::smallScreen(), nullptr);
    // The fitting is installed before the window is first shown and stays until the pointer is
    // destroyed at the end of the test.
    std::unique_ptr<ScreenFittedDialogs> fitting(ScreenFittedDialogs::installOn(*qApp));
    bench.settings.setTextSize(TextSizeStep::extraLarge);
    QWidget& window = SettingsWindowController::show(bench.settings);
    // show() has already put the window on a screen, so it is hidden first, then given the small
    // screen, moved to its corner and shown there afresh.
    window.hide();
    test::showOnSmallScreen(window, QPoint(0, 0));
    auto* view = window.findChild<SettingsView*>();
    auto* content = window.findChild<DialogContentArea*>();
    ASSERT_TRUE(view && content);
    const QRect area = test::smallScreen()->availableGeometry();
    // Without this the rest would prove nothing: a form that fits needs neither a smaller window
    // nor a scroll bar.
    ASSERT_GT(view->height(), area.height()) << "the form is taller than the screen";
    // Fitting takes some passes of the event loop, so both signs of it are awaited together: the
    // frame lies inside the available area, and the content lacks height for the form.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return area.contains(window.frameGeometry()) && content->shortfall().height() > 0; }));
    EXPECT_EQ(view->width(), 805);
    EXPECT_TRUE(content->verticalScrollBar()->isVisible());
    // The quality options are reached only at the end of the scroll range, so the bar goes to its
    // maximum before the option is looked for on screen.
    content->verticalScrollBar()->setValue(content->verticalScrollBar()->maximum());
    EXPECT_TRUE(test::wholeOnScreen(view->jpegQualityOption(1))) << "the last option can be scrolled to";

    // Choosing a smaller text size makes the form short enough again. The shortfall is awaited
    // first, and one more pass of events follows before the scroll bar and the window size are
    // read.
    view->textSizeOption(2).click();
    ASSERT_TRUE(test::processEventsUntil([&] { return content->shortfall() == QSize(0, 0); }));
    QApplication::processEvents();
    EXPECT_FALSE(content->verticalScrollBar()->isVisible());
    EXPECT_EQ(window.size(), view->size()) << "exactly as large as the form";
    SettingsWindowController::closeWindow();
}

// How wide the accent-coloured part of `picture` is, in pixels (0 without any).
int accentWidthOf(const QImage& picture)
{
    // The extent is taken over all rows, as a disc is narrower at its top than in its middle. Both
    // ends are inclusive, hence the 1 added: first 3 and last 20 make 18. A first of -1 means that
    // no accent pixel was found.
    int first = -1;
    int last = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (test::isNearColour(picture.pixelColor(x, y), Palette::accent, 6)) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

// The chosen radio is an accent disc as wide as 14·s: it grows with the text size at once.
TEST(SettingsView, TheChosenRadioIsAnAccentDiscThatGrowsWithTheTextSize)
{
    ShellTestBench bench;
    QWidget& window = SettingsWindowController::show(bench.settings);
    auto* view = window.findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    // The option to choose and the text scale it brings. The disc should then measure 14 × 1.3 =
    // 18.2 and 14 × 1.75 = 24.5 pixels, give or take 2 for its blended edge.
    struct Step {
        int option;
        double scale;
    };
    for (const Step step : {Step{1, 1.3}, Step{3, 1.75}}) {
        SCOPED_TRACE(step.scale);
        QRadioButton& chosen = view->textSizeOption(step.option);
        // The click does two things at once: it makes this the chosen radio and sets the text size
        // that the radio is drawn at.
        chosen.click();
        QApplication::processEvents();
        EXPECT_NEAR(accentWidthOf(chosen.grab().toImage()), 14 * step.scale, 2);
        EXPECT_EQ(accentWidthOf(view->textSizeOption(0).grab().toImage()), 0) << "an option not chosen";
        // The radio must be at least as high as its disc, or the disc would be cut at the top or
        // bottom.
        EXPECT_GE(chosen.height(), 14 * step.scale);
    }
    SettingsWindowController::closeWindow();
}

// The "Settings…" item, added to the main window's menu bar.
QAction* settingsItemAddedTo(QMainWindow& mainWindow, AppSettings& settings)
{
    // The action is found by its object name among the window's descendants. The result is null if
    // there is none, so the callers assert it before use.
    addSettingsMenuItem(*mainWindow.menuBar(), settings);
    return mainWindow.findChild<QAction*>(QStringLiteral("settings"));
}

TEST(SettingsView, SettingsMenuItemShowsOneWindowWithCtrlComma)
{
    ShellTestBench bench;
    QMainWindow mainWindow;
    QAction* item = settingsItemAddedTo(mainWindow, bench.settings);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Settings\u2026"));
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    mainWindow.show();
    // A shortcut fires only in a window that is up, so the key press waits until the main window
    // is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    QTest::keyClick(&mainWindow, Qt::Key_Comma, Qt::ControlModifier);
    QWidget* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), nullptr);  // a window of its own
    // The second request goes through the menu item instead of the shortcut and must give the same
    // window, not another one.
    item->trigger();
    EXPECT_EQ(SettingsWindowController::window(), window);
    SettingsWindowController::closeWindow();
}

TEST(SettingsView, SettingsBringsAMinimisedWindowBack)
{
    ShellTestBench bench;
    QMainWindow mainWindow;
    QAction* item = settingsItemAddedTo(mainWindow, bench.settings);
    ASSERT_NE(item, nullptr);
    item->trigger();
    QWidget* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->showMinimized();
    // Makes sure that the window really was minimised, as otherwise the second trigger would have
    // nothing to bring back.
    ASSERT_TRUE(window->isMinimized());

    item->trigger();
    EXPECT_EQ(SettingsWindowController::window(), window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window->isVisible());
    SettingsWindowController::closeWindow();
}

}  // namespace
}  // namespace quessel
