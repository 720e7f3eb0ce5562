#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;

namespace quessel {

class AppSettings;
class WorkspaceModel;

// The program's menus in the main window's menu bar: "Quessel" (Licenses and other
// information…, Settings…, Quit), "File" (Open…, Clear Workspace…), "Edit" (Undo, Redo; the
// text items Cut, Copy, Paste, Delete, Select All; Copy Settings and Paste Settings), "Image"
// (Rotate Left, Rotate Right, Mirror) and "Help". Enabled states follow menuState() of the model as it
// changes; a disabled item's tooltip says why. Copy Settings and Paste Settings (Ctrl+C,
// Ctrl+V) act on frames only in the workspace context, and on the focused text otherwise; a
// focused text field keeps its own Ctrl+C and Ctrl+V. The model may be absent (before it is
// made): its items are then disabled.
class MainMenus : public QObject {
    Q_OBJECT

public:
    // `quit` is the ordered shutdown's start.
    MainMenus(QMainWindow& window, AppSettings& settings, std::function<void()> quit);
    ~MainMenus() override;

    void setModel(const std::shared_ptr<WorkspaceModel>& model);
    // Reads the enabled states again.
    void refresh();

private:
    void buildApplicationMenu(QMainWindow& window, AppSettings& settings);
    void buildFileMenu(QMenu& menu);
    void buildEditMenu(QMenu& menu);
    void buildImageMenu(QMenu& menu);
    std::shared_ptr<WorkspaceModel> model() const { return model_.lock(); }
    void undoOrRedo(bool redo);
    void copySettings();
    void pasteSettings();

    std::weak_ptr<WorkspaceModel> model_;
    QMetaObject::Connection modelConnection_;
    std::function<void()> quit_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* open_ = nullptr;
    QAction* clearWorkspace_ = nullptr;
    QAction* exportItems_ = nullptr;
    QAction* rotateLeft_ = nullptr;
    QAction* rotateRight_ = nullptr;
    QAction* mirror_ = nullptr;
};

}  // namespace quessel
