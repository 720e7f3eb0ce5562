#pragma once

// Which menu commands can act now, and why not: a Qt-free table over the model (absent before
// it is made), read again whenever a member it reads changes.

#include <string>

class QObject;

namespace quessel {

class WorkspaceModel;

struct MenuItemState {
    bool enabled = false;
    std::string disabledReason;  // the tooltip of a disabled item

    friend bool operator==(const MenuItemState&, const MenuItemState&) = default;
};

struct MenuState {
    MenuItemState undo;
    MenuItemState redo;
    MenuItemState open;
    MenuItemState clearWorkspace;
    MenuItemState exportItems;
    MenuItemState rotate;  // Rotate Left and Rotate Right
    MenuItemState mirror;  // the same rule as the rotations

    friend bool operator==(const MenuState&, const MenuState&) = default;
};

MenuState menuState(const WorkspaceModel* model);

// Whether Copy Settings and Paste Settings (Ctrl+C, Ctrl+V) act on frames: a model exists, its
// main window is the active window, and the film-base name field is not being edited.
// Otherwise the edit items act on the focused text.
bool isWorkspaceContext(const WorkspaceModel* model, const QObject* activeWindow);

}  // namespace quessel
