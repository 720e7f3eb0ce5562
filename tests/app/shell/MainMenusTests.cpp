// The menus: the Qt-free enabled states over a table of model states, the menus' order, items
// and shortcuts, and the commands driven by their shortcuts in a shown main window (Undo,
// rotation, Copy and Paste Settings in and outside the workspace context).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include "Brisane/model/NegativeConversionJob.h"
#include "ShellTestBench.h"
#include "app/help/HelpMenu.h"
#include "app/shell/MainMenus.h"
#include "app/shell/MenuState.h"
#include "app/workspace/WeakWindowReference.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {
namespace {

using test::ShellTestBench;

// One row of the table: a step that brings a fresh bench into a state, and the enabled state
// expected of each item in it. The rotate value also serves for Mirror.
struct StateCase {
    const char* name;
    std::function<void(ShellTestBench&)> setUp;  // none: no model
    bool undo, redo, open, clearWorkspace, rotate;
};

TEST(MenuState, EnabledStatesFollowTheModel)
{
    // The commit alone makes the undo step; no recipe value has to change for Undo to become
    // available.
    const auto frameWithHistory = [](ShellTestBench& bench) {
        const brisane::Uuid frame = bench.workspace.addFrame("/scans/a.tif");
        bench.model().selectFrames({frame});
        bench.model().commitEdit({frame});
    };
    // The two film-base rows block different items. A running apply turns Undo off although there
    // is a step to undo, and leaves rotation on; a target frame that awaits its film base turns
    // rotation off and leaves Undo on.
    const StateCase cases[] = {
        {"no model", nullptr, false, false, false, false, false},
        {"an empty workspace", [](ShellTestBench&) {}, false, false, true, false, false},
        {"a frame with an edit", frameWithHistory, true, false, true, true, true},
        {"an undone edit",
         [&](ShellTestBench& bench) {
             frameWithHistory(bench);
             // Passing false undoes. The single step moves over to the redo side, so the row
             // expects Undo off and Redo on.
             bench.model().undoOrRedo(false);
         },
         false, true, true, true, true},
        {"a film-base apply runs",
         [&](ShellTestBench& bench) {
             frameWithHistory(bench);
             bench.model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 2});
         },
         false, false, true, true, true},
        {"the target frame awaits the film base",
         [&](ShellTestBench& bench) {
             frameWithHistory(bench);
             // The active job's id can be dereferenced because frameWithHistory has just selected
             // the frame; with no active frame the optional would be empty.
             bench.model().setFilmBaseApplyPendingIDs({*bench.model().activeJobID()});
         },
         true, false, true, true, false},
        {"frames but none active",
         [](ShellTestBench& bench) { bench.workspace.addFrame("/scans/a.tif"); bench.model().selectFrames({}); },
         false, false, true, true, false},
    };
    for (const StateCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own bench, so no history or selection carries over from the row
        // before.
        ShellTestBench bench;
        if (row.setUp)
            row.setUp(bench);
        // A row without a set-up step passes a null model, for which every item in the table is
        // expected to be off.
        const MenuState state = menuState(row.setUp ? &bench.model() : nullptr);
        EXPECT_EQ(state.undo.enabled, row.undo);
        EXPECT_EQ(state.redo.enabled, row.redo);
        EXPECT_EQ(state.open.enabled, row.open);
        EXPECT_EQ(state.clearWorkspace.enabled, row.clearWorkspace);
        EXPECT_EQ(state.rotate.enabled, row.rotate);
        EXPECT_EQ(state.mirror.enabled, row.rotate) << "Mirror follows the rotations' rule";
        // The equality holds both ways: an enabled item that still carries a reason fails as well.
        for (const MenuItemState* item :
             {&state.undo, &state.redo, &state.open, &state.clearWorkspace, &state.rotate, &state.mirror})
            EXPECT_EQ(item->enabled, item->disabledReason.empty());  // a disabled item says why
    }
}

TEST(MenuState, TheWorkspaceContextNeedsTheModelsMainWindowActiveAndTheNameFieldUnfocused)
{
    ShellTestBench bench;
    QWidget mainWindow;
    QWidget otherWindow;
    EXPECT_FALSE(isWorkspaceContext(nullptr, &mainWindow));
    // The model's window and the active window are both absent here, and two absent windows must
    // not count as a match.
    EXPECT_FALSE(isWorkspaceContext(&bench.model(), nullptr));  // no main window known
    bench.model().setWorkspaceWindow(WeakWindowReference(&mainWindow));
    EXPECT_TRUE(isWorkspaceContext(&bench.model(), &mainWindow));
    EXPECT_FALSE(isWorkspaceContext(&bench.model(), &otherWindow));
    EXPECT_FALSE(isWorkspaceContext(&bench.model(), nullptr));
    bench.model().setFilmBaseNameFieldFocused(true);
    EXPECT_FALSE(isWorkspaceContext(&bench.model(), &mainWindow));
}

// Writes a menu as a list of strings that can be compared in one go: a separator becomes a dash,
// and a shortcut follows its item's text after a space, as in "Undo Ctrl+Z". Portable text keeps
// the key names the same on every platform and in every language. An "&" in an item's text is left
// in, so it would show up as a difference.
std::vector<std::string> itemsOf(const QMenu& menu)
{
    std::vector<std::string> items;
    for (const QAction* action : menu.actions()) {
        std::string item = action->isSeparator() ? "—" : action->text().toStdString();
        if (!action->shortcut().isEmpty())
            item += " " + action->shortcut().toString(QKeySequence::PortableText).toStdString();
        items.push_back(item);
    }
    return items;
}

// A shown main window with the program's menus over the bench's model, its central widget a
// text field that can take the focus.
struct MenuWindow {
    explicit MenuWindow(ShellTestBench& bench, bool withModel = true)
    {
        auto* central = new QWidget;
        new QVBoxLayout(central);
        central->layout()->addWidget(field);
        window.setCentralWidget(central);
        // The Help menu goes in before MainMenus is built, yet the bar is expected to end with it,
        // so the order test below also covers where MainMenus places its own menus.
        addHelpMenuItems(*window.menuBar());
        // The quit callback only counts, so a test can press the quit shortcut and go on.
        menus = new MainMenus(window, bench.settings, [this] { ++quits; });
        if (withModel)
            menus->setModel(bench.sharedModel());
        // Makes this window the model's main window; without it the workspace context would never
        // hold and Copy and Paste Settings would not act on frames.
        bench.model().setWorkspaceWindow(WeakWindowReference(&window));
        window.show();
        QApplication::setActiveWindow(&window);
        // Window shortcuts need an active window, so the tests start only once it is. This is an
        // EXPECT because GoogleTest's fatal assertions return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Looks an action up by its object name, not its title. An unknown name gives null, and the
    // tests dereference the result directly.
    QAction* item(const char* name) const { return window.findChild<QAction*>(QString::fromLatin1(name)); }

    QMainWindow window;
    // Owned by the widget tree: adding it to the layout makes it a child of the central widget,
    // which belongs to the window.
    QLineEdit* field = new QLineEdit;
    MainMenus* menus = nullptr;
    int quits = 0;
};

TEST(MainMenus, MenusAndItemsStandInTheirOrderWithTheirShortcuts)
{
    ShellTestBench bench;
    MenuWindow main(bench);
    std::vector<std::string> titles;
    // The bar's titles are compared without their mnemonic marks, so only names and order count
    // here.
    for (const QAction* menu : main.window.menuBar()->actions())
        titles.push_back(menu->text().remove(QLatin1Char('&')).toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Quessel", "File", "Edit", "Image", "Help"}));
    const auto menu = [&](const char* name) { return main.window.menuBar()->findChild<QMenu*>(name); };
    EXPECT_EQ(itemsOf(*menu("application-menu")),
              (std::vector<std::string>{"Licenses and other information\u2026", "—", "Settings\u2026 Ctrl+,", "—",
                                        "Quit Ctrl+Q"}));
    EXPECT_EQ(itemsOf(*menu("file-menu")), (std::vector<std::string>{"Open\u2026 Ctrl+O", "Export Items\u2026 Ctrl+E", "—",
                                                                   "Clear Workspace\u2026"}));
    // Copy and Paste carry no shortcut because Ctrl+C and Ctrl+V belong to the settings items. Qt
    // treats a key sequence shared by two enabled actions of a window as ambiguous and triggers
    // neither.
    EXPECT_EQ(itemsOf(*menu("edit-menu")),
              (std::vector<std::string>{"Undo Ctrl+Z", "Redo Ctrl+Shift+Z", "—", "Cut Ctrl+X", "Copy", "Paste",
                                        "Delete", "Select All Ctrl+A", "—", "Copy Settings Ctrl+C",
                                        "Paste Settings Ctrl+V"}));
    EXPECT_EQ(itemsOf(*menu("image-menu")), (std::vector<std::string>{"Rotate Left Ctrl+[", "Rotate Right Ctrl+]", "Mirror"}));
    EXPECT_EQ(itemsOf(*menu("help-menu")).front(), "Quessel Help Ctrl+?");
    // A QMenu does not show its actions' tooltips by default, so without this setting the reason
    // on a disabled item would stay hidden.
    for (const char* name : {"application-menu", "file-menu", "edit-menu", "image-menu", "help-menu"})
        EXPECT_TRUE(menu(name)->toolTipsVisible()) << name;
}

TEST(MainMenus, ItemsFollowTheModelAndDisabledOnesSayWhy)
{
    ShellTestBench bench;
    // Starts without a model to separate the items that depend on one, which must be off with a
    // reason, from those that stay on regardless.
    MenuWindow main(bench, false);
    for (const char* name :
         {"undo", "redo", "open", "clear-workspace", "export-items", "rotate-left", "rotate-right", "mirror"}) {
        EXPECT_FALSE(main.item(name)->isEnabled()) << name;
        EXPECT_FALSE(main.item(name)->toolTip().isEmpty()) << name;
    }
    for (const char* name : {"cut", "copy", "paste", "delete", "select-all", "copy-settings", "paste-settings",
                             "settings", "quit", "quessel-help", "license-agreement"})
        EXPECT_TRUE(main.item(name)->isEnabled()) << name;
    main.menus->setModel(bench.sharedModel());
    EXPECT_TRUE(main.item("open")->isEnabled());
    const brisane::Uuid frame = bench.workspace.addFrame("/scans/a.tif");
    bench.model().selectFrames({frame});
    // Nothing refreshes the menus by hand after the frame is added and selected; they have to
    // follow the model's changes themselves.
    EXPECT_TRUE(main.item("rotate-right")->isEnabled());
    // Adding and selecting a frame leave no undo step.
    EXPECT_FALSE(main.item("undo")->isEnabled());
    EXPECT_EQ(main.item("undo")->toolTip(), QStringLiteral("Nothing to undo"));
}

TEST(MenuState, ExportItemsNeedsAFrameAndNoExportQuitOrApply)
{
    struct Case {
        const char* name;
        std::function<void(ShellTestBench&)> setUp;
        bool enabled;
    };
    const auto frame = [](ShellTestBench& bench) { bench.workspace.addFrame("/scans/a.tif"); };
    // Every blocked row after the first also queues a frame, so an empty queue cannot be what
    // turns the item off there.
    const Case cases[] = {
        {"an empty queue", [](ShellTestBench&) {}, false},
        {"a queued frame, none selected", frame, true},
        {"an export runs",
         [&](ShellTestBench& bench) {
             frame(bench);
             bench.model().setActiveExportOperationCount(1);
         },
         false},
        {"a quit waits for exports",
         [&](ShellTestBench& bench) {
             frame(bench);
             bench.model().setDeferredTerminationRequested(true);
         },
         false},
        {"a film-base apply runs",
         [&](ShellTestBench& bench) {
             frame(bench);
             bench.model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 2});
         },
         false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ShellTestBench bench;
        row.setUp(bench);
        const MenuItemState item = menuState(&bench.model()).exportItems;
        EXPECT_EQ(item.enabled, row.enabled);
        EXPECT_EQ(item.enabled, item.disabledReason.empty());
    }
    // Stands outside the table because each row there passes its bench's model.
    EXPECT_FALSE(menuState(nullptr).exportItems.enabled);
}

TEST(MainMenus, CtrlEOpensTheExportItemsSheetForTheSelection)
{
    ShellTestBench bench;
    MenuWindow main(bench);
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    const brisane::Uuid b = bench.workspace.addFrame("/scans/b.tif");
    bench.workspace.addFrame("/scans/c.tif");
    // Selected as b, then a, but the seed is expected as a, then b: it follows the queue's order.
    // The third frame is not selected and must stay out.
    bench.model().selectFrames({b, a});
    // Moves the focus away from the text field, so the key press is not handled as typing.
    main.window.setFocus();
    QTest::keyClick(&main.window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(bench.model().exportItemsSheetSeed(), (std::optional{WorkspaceModel::FrameIDList{a, b}}));
}

TEST(MainMenus, ShortcutsRotateUndoRedoAndQuit)
{
    ShellTestBench bench;
    MenuWindow main(bench);
    const brisane::Uuid frame = bench.workspace.addFrame("/scans/a.tif");
    bench.model().selectFrames({frame});
    // Looks the job up afresh at each call, so each check reads the model's current value.
    const auto rotation = [&] { return bench.model().job(frame)->recipe.rotationDegrees; };
    main.window.setFocus();
    QTest::keyClick(&main.window, Qt::Key_BracketRight, Qt::ControlModifier);
    // A right turn takes 0 to 270, not to 90, and the left turn then brings it round to 0. Undo
    // takes back the left turn and gives 270 again; Redo returns to 0.
    EXPECT_EQ(rotation(), 270);
    QTest::keyClick(&main.window, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(rotation(), 0);
    QTest::keyClick(&main.window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rotation(), 270);
    QTest::keyClick(&main.window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rotation(), 0);
    QTest::keyClick(&main.window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(main.quits, 1);
}

TEST(MainMenus, MirrorFlipsTheTargetFramesAsOneStep)
{
    ShellTestBench bench;
    MenuWindow main(bench);
    const brisane::Uuid first = bench.workspace.addFrame("/scans/a.tif");
    const brisane::Uuid second = bench.workspace.addFrame("/scans/b.tif");
    const brisane::Uuid third = bench.workspace.addFrame("/scans/c.tif");
    // The selected frames have an unselected one between them, which shows that Mirror acts on the
    // selection and not on a range.
    bench.model().selectFrames({first, third});
    ASSERT_TRUE(main.item("mirror")->isEnabled());

    main.item("mirror")->trigger();
    EXPECT_TRUE(bench.model().job(first)->recipe.mirrored);
    EXPECT_FALSE(bench.model().job(second)->recipe.mirrored) << "not a target";
    EXPECT_TRUE(bench.model().job(third)->recipe.mirrored);
    // Two frames changed, yet there is one step, so a single Undo takes back the whole command.
    EXPECT_EQ(bench.model().undoStack().size(), 1u);

    // One waiting frame among the two targets is enough to turn the item off for both.
    bench.model().setFilmBaseApplyPendingIDs({third});
    EXPECT_FALSE(main.item("mirror")->isEnabled());
    EXPECT_EQ(main.item("mirror")->toolTip(), main.item("rotate-left")->toolTip());
}

TEST(MainMenus, UndoChecksTheFilmBaseApplyAgainWhenRun)
{
    ShellTestBench bench;
    MenuWindow main(bench);
    const brisane::Uuid frame = bench.workspace.addFrame("/scans/a.tif");
    bench.model().selectFrames({frame});
    bench.model().rotateTargetFrames(true);
    ASSERT_TRUE(main.item("undo")->isEnabled());
    // With its signals blocked, the item stays enabled after the apply starts, so the trigger
    // reaches the command and the command's own check is put to the test. A disabled action
    // ignores a trigger, and the test would then pass without reaching that check.
    main.menus->blockSignals(true);  // the item keeps its enabled state of a moment ago
    bench.model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 1});
    main.item("undo")->trigger();
    // Still the 270 of the right turn above; an undo that went through would have given 0.
    EXPECT_EQ(bench.model().job(frame)->recipe.rotationDegrees, 270);
}

TEST(MainMenus, CopyAndPasteSettingsActOnFramesOnlyInTheWorkspaceContext)
{
    ShellTestBench bench;
    MenuWindow main(bench);
    const brisane::Uuid first = bench.workspace.addFrame("/scans/a.tif");
    const brisane::Uuid second = bench.workspace.addFrame("/scans/b.tif");
    bench.model().selectFrames({first});
    bench.model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.exposure = 1.5; });
    main.window.setFocus();

    // The main window has the keyboard, nothing focused: frame settings.
    QTest::keyClick(&main.window, Qt::Key_C, Qt::ControlModifier);
    // The bench's host has a clipboard of its own for frame settings, apart from the application's
    // text clipboard. The test reads both to tell which kind of copy took place.
    ASSERT_FALSE(bench.workspace.host->clipboard.empty());
    bench.model().selectFrames({second});
    QTest::keyClick(&main.window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(bench.model().job(second)->recipe.exposure, 1.5);

    // A focused text field keeps Ctrl+C and Ctrl+V for its text.
    bench.workspace.host->clipboard.clear();
    main.field->setText(QStringLiteral("Portra 400"));
    main.field->setFocus();
    main.field->selectAll();
    QTest::keyClick(main.field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Portra 400"));
    EXPECT_TRUE(bench.workspace.host->clipboard.empty());

    // The film-base name field: the menu items send the standard actions to it.
    bench.model().setFilmBaseNameFieldFocused(true);
    QApplication::clipboard()->setText(QStringLiteral("Ektar"));
    main.field->clear();
    // Triggered as menu items and not by keys, since a key press could be handled by the field
    // itself and would say nothing about the items.
    main.item("paste-settings")->trigger();
    EXPECT_EQ(main.field->text(), QStringLiteral("Ektar"));
    main.item("select-all")->trigger();
    EXPECT_EQ(main.field->selectedText(), QStringLiteral("Ektar"));
    EXPECT_TRUE(bench.workspace.host->clipboard.empty());
}

TEST(MainMenus, InTheWorkspaceContextTheTextItemsDoNothing)
{
    ShellTestBench bench;
    MenuWindow main(bench);
    main.field->setText(QStringLiteral("kept"));
    main.field->setFocus();
    // Select All comes first so that Cut and Delete would have text to remove if they reached the
    // field. The field has the focus, but the name-field flag is not set, so the workspace context
    // holds and "kept" must survive all three.
    main.item("select-all")->trigger();
    main.item("cut")->trigger();
    main.item("delete")->trigger();
    EXPECT_EQ(main.field->text(), QStringLiteral("kept"));
}

}  // namespace
}  // namespace quessel
