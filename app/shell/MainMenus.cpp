/*
 * Builds the window's menus once, then keeps their enabled states in step with a workspace model
 * that may be replaced or missing. setModel() connects the model's change signal to refresh(),
 * which asks menuState() for a table and copies it onto the stored actions. The model is held
 * weakly, so the file and image items lock it when triggered and do nothing if it is gone. The
 * text and settings items are not part of that table; they choose between frames and focused text
 * when they run, by isWorkspaceContext().
 */
#include "app/shell/MainMenus.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "app/help/HelpMenu.h"
#include "app/platform/Task.h"
#include "app/platform/TaskOwner.h"
#include "app/shell/MenuState.h"
#include "app/shell/SettingsView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {

namespace {

// The menu owns the action, so callers may keep the plain pointer as long as the menu lives. A
// null shortcut leaves the item without a key.
QAction* addItem(QMenu& menu, const QString& text, const char* name, const char* shortcut = nullptr)
{
    QAction* action = menu.addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    if (shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    return action;
}

QMenu& addMenuBeforeHelp(QMenuBar& menuBar, const QString& title, const char* name)
{
    // The menu bar is made the parent because insertMenu() does not take ownership of the menu.
    auto* menu = new QMenu(title, &menuBar);
    menu->setObjectName(QString::fromLatin1(name));
    menu->setToolTipsVisible(true);  // a disabled item says why
    // Inserting directly before Help puts each new menu to the right of the earlier ones, so the
    // menus stand in the order they are added.
    menuBar.insertMenu(helpMenuOf(menuBar).menuAction(), menu);
    return *menu;
}

// An enabled item gets an empty tooltip, which clears the reason left from when it was disabled;
// QAction then falls back to a tooltip made from its text.
void applyState(QAction* action, const MenuItemState& state)
{
    action->setEnabled(state.enabled);
    action->setToolTip(state.enabled ? QString() : QString::fromStdString(state.disabledReason));
}

// The standard edit action, as the focused widget of the active window handles it (a text
// field or text view); nothing when the focus is elsewhere.
void sendStandardAction(const char* slot)
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return;
    // No slot can be named "delete", a C++ keyword, so deletion is sent as a Delete key press.
    // sendEvent() delivers it before returning, which lets the event live on the stack.
    if (qstrcmp(slot, "delete") == 0) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(focused, &press);
        return;
    }
    // indexOfMethod() wants the full signature, so "selectAll" is looked up as "selectAll()". A
    // focused widget without such a slot, a button for instance, is passed over.
    const QByteArray signature = QByteArray(slot) + "()";
    if (focused->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focused, slot);
}

}  // namespace

// The window is the parent and so deletes this object. The closing refresh() must stay after the
// menus are built, since it writes to actions that are null until then; with no model set yet, it
// disables them with the starting reason.
MainMenus::MainMenus(QMainWindow& window, AppSettings& settings, std::function<void()> quit)
    : QObject(&window)
    , quit_(std::move(quit))
{
    QMenuBar& menuBar = *window.menuBar();
    buildApplicationMenu(window, settings);
    buildFileMenu(addMenuBeforeHelp(menuBar, tr("&File"), "file-menu"));
    buildEditMenu(addMenuBeforeHelp(menuBar, tr("&Edit"), "edit-menu"));
    buildImageMenu(addMenuBeforeHelp(menuBar, tr("&Image"), "image-menu"));
    refresh();
}

MainMenus::~MainMenus() = default;

void MainMenus::buildApplicationMenu(QMainWindow& window, AppSettings& settings)
{
    QMenuBar& menuBar = *window.menuBar();
    QMenu& menu = applicationMenuOf(menuBar);
    menu.setToolTipsVisible(true);
    addSettingsMenuItem(menuBar, settings);
    menu.addSeparator();
    QAction* quit = addItem(menu, tr("Quit"), "quit", "Ctrl+Q");
    // Application-wide, so Ctrl+Q also works while another window of the program is active.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    // Without this, Qt on macOS may move the item to the system's application menu because of its
    // text.
    quit->setMenuRole(QAction::NoRole);
    connect(quit, &QAction::triggered, this, [this] {
        if (quit_)
            quit_();
    });
}

void MainMenus::buildFileMenu(QMenu& menu)
{
    open_ = addItem(menu, tr("Open\u2026"), "open", "Ctrl+O");
    connect(open_, &QAction::triggered, this, [this] {
        if (const std::shared_ptr<WorkspaceModel> model = this->model())
            model->showOpenPanel();
    });
    exportItems_ = addItem(menu, tr("Export Items\u2026"), "export-items", "Ctrl+E");
    connect(exportItems_, &QAction::triggered, this, [this] {
        if (const std::shared_ptr<WorkspaceModel> model = this->model())
            model->showExportItemsSheet({});  // the selection, else the active frame
    });
    menu.addSeparator();
    clearWorkspace_ = addItem(menu, tr("Clear Workspace\u2026"), "clear-workspace");
    connect(clearWorkspace_, &QAction::triggered, this, [this] {
        // The confirmation is a task started on the model's own task owner, so the menu handler
        // returns without waiting for the answer.
        if (const std::shared_ptr<WorkspaceModel> model = this->model())
            (void)model->tasks().start(model->confirmClearWorkspace());
    });
}

void MainMenus::buildEditMenu(QMenu& menu)
{
    undo_ = addItem(menu, tr("Undo"), "undo", "Ctrl+Z");
    connect(undo_, &QAction::triggered, this, [this] { undoOrRedo(false); });
    redo_ = addItem(menu, tr("Redo"), "redo", "Ctrl+Shift+Z");
    connect(redo_, &QAction::triggered, this, [this] { undoOrRedo(true); });
    menu.addSeparator();

    // The text items act on the focused text outside the workspace context, never on frames.
    struct TextItem {
        const char* text;
        const char* name;
        const char* shortcut;
        const char* slot;
    };
    // Copy and Paste carry no shortcut because Ctrl+C and Ctrl+V belong to the settings items
    // below; Qt treats a key shared by two enabled actions as ambiguous and triggers neither.
    const TextItem textItems[] = {
        {"Cut", "cut", "Ctrl+X", "cut"},
        {"Copy", "copy", nullptr, "copy"},
        {"Paste", "paste", nullptr, "paste"},
        {"Delete", "delete", nullptr, "delete"},
        {"Select All", "select-all", "Ctrl+A", "selectAll"},
    };
    for (const TextItem& item : textItems) {
        QAction* action = addItem(menu, tr(item.text), item.name, item.shortcut);
        // The slot pointer is captured by value: the table is gone once the menu is built, but the
        // string literal it points to stays.
        connect(action, &QAction::triggered, this, [this, slot = item.slot] {
            // With no model the context test is false, so the text items still work before a
            // workspace exists.
            const std::shared_ptr<WorkspaceModel> model = this->model();
            if (!isWorkspaceContext(model.get(), QApplication::activeWindow()))
                sendStandardAction(slot);
        });
    }
    menu.addSeparator();
    QAction* copySettings = addItem(menu, tr("Copy Settings"), "copy-settings", "Ctrl+C");
    connect(copySettings, &QAction::triggered, this, &MainMenus::copySettings);
    QAction* pasteSettings = addItem(menu, tr("Paste Settings"), "paste-settings", "Ctrl+V");
    connect(pasteSettings, &QAction::triggered, this, &MainMenus::pasteSettings);
}

void MainMenus::buildImageMenu(QMenu& menu)
{
    rotateLeft_ = addItem(menu, tr("Rotate Left"), "rotate-left", "Ctrl+[");
    connect(rotateLeft_, &QAction::triggered, this, [this] {
        if (const std::shared_ptr<WorkspaceModel> model = this->model())
            model->rotateTargetFrames(false);
    });
    rotateRight_ = addItem(menu, tr("Rotate Right"), "rotate-right", "Ctrl+]");
    connect(rotateRight_, &QAction::triggered, this, [this] {
        if (const std::shared_ptr<WorkspaceModel> model = this->model())
            model->rotateTargetFrames(true);
    });
    mirror_ = addItem(menu, tr("Mirror"), "mirror");
    connect(mirror_, &QAction::triggered, this, [this] {
        if (const std::shared_ptr<WorkspaceModel> model = this->model())
            model->toggleMirror(model->targetFrameIDs());
    });
}

void MainMenus::setModel(const std::shared_ptr<WorkspaceModel>& model)
{
    // The old model's signal is dropped first, otherwise it would go on triggering refreshes. On
    // the first call the connection is empty and this does nothing.
    disconnect(modelConnection_);
    model_ = model;
    if (model)
        modelConnection_ = connect(&model->notifier(), &WorkspaceModelNotifier::propertyChanged, this,
                                   &MainMenus::refresh);
    // Also needed when the model is null, to disable the items at once instead of at the next
    // change.
    refresh();
}

void MainMenus::refresh()
{
    // The locked pointer keeps the model alive while its state is read.
    const std::shared_ptr<WorkspaceModel> model = this->model();
    const MenuState state = menuState(model.get());
    applyState(undo_, state.undo);
    applyState(redo_, state.redo);
    applyState(open_, state.open);
    applyState(clearWorkspace_, state.clearWorkspace);
    applyState(exportItems_, state.exportItems);
    applyState(rotateLeft_, state.rotate);
    applyState(rotateRight_, state.rotate);
    applyState(mirror_, state.mirror);
}

void MainMenus::undoOrRedo(bool redo)
{
    // Checked again when run: an item enabled a moment ago does nothing once an apply runs.
    const std::shared_ptr<WorkspaceModel> model = this->model();
    if (model && !model->filmBaseApplyProgress())
        model->undoOrRedo(redo);
}

void MainMenus::copySettings()
{
    const std::shared_ptr<WorkspaceModel> model = this->model();
    // A true result implies a model, so the code after this branch may dereference it without
    // another test.
    if (!isWorkspaceContext(model.get(), QApplication::activeWindow())) {
        sendStandardAction("copy");
        return;
    }
    // With no active frame nothing is copied.
    if (const std::optional<brisane::Uuid>& active = model->activeJobID())
        model->copySettings(*active);
}

void MainMenus::pasteSettings()
{
    const std::shared_ptr<WorkspaceModel> model = this->model();
    if (!isWorkspaceContext(model.get(), QApplication::activeWindow())) {
        sendStandardAction("paste");
        return;
    }
    // Copying reads the one active frame, while pasting writes to all the target frames.
    model->pasteSettings(model->targetFrameIDs());
}

}  // namespace quessel
