#pragma once

// The canvas's context menu as data: its items in order with titles, enabled states and
// tooltips, and the command each reaches. Qt-free: the canvas builds its QMenu from it, and the
// tests read the whole table without opening a menu. Every command acts on the frame that was
// active when the menu was built, alone.

#include <optional>
#include <string>
#include <vector>

#include "Brisane/platform/Uuid.h"

namespace quessel {

class WorkspaceModel;

// What the menu reads from the model when it opens.
struct CanvasMenuValues {
    std::optional<brisane::Uuid> activeFrame{};
    bool busy = false;     // an export, a quit waiting for exports or a film-base apply runs
    bool waiting = false;  // the active frame waits for the film base being applied

    friend bool operator==(const CanvasMenuValues&, const CanvasMenuValues&) = default;
};

enum class CanvasMenuCommand {
    none,  // a divider
    openPositive,
    openPositiveWith,  // the application chooser's submenu
    exportItems,
    rotateLeft,
    rotateRight,
    mirror,
    revealOriginal,
};

struct CanvasMenuItem {
    bool divider = false;
    std::string title;
    bool enabled = true;
    std::optional<std::string> tooltip;  // none: the item has no tooltip
    CanvasMenuCommand command = CanvasMenuCommand::none;
    bool submenu = false;

    friend bool operator==(const CanvasMenuItem&, const CanvasMenuItem&) = default;
};

CanvasMenuValues canvasMenuValues(const WorkspaceModel& model);

// No items without an active frame.
std::vector<CanvasMenuItem> canvasContextMenu(const CanvasMenuValues& values);

}  // namespace quessel
