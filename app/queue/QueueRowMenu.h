#pragma once

// A queue row's context menu as data: the items in their order with titles, enabled states,
// tooltips, the operation each reaches and the frames it acts on. Qt-free: the panel builds its
// QMenu from it, and the tests read the whole table without opening a menu.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Brisane/model/FilmType.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

// What the panel reads from the model for every row's menu.
struct QueueMenuValues {
    WorkspaceModel::FrameIDSet selection{};
    std::optional<std::string> busyReason{};  // why the film-base actions cannot run
    bool applyRunning = false;              // a film-base apply is running
    bool busy = false;                      // an export, a quit waiting for exports or an apply
    WorkspaceModel::FrameIDSet pending{};     // frames waiting for a film base
    std::vector<SavedFilmBase> savedBasesNewestFirst{};
    // The film type of each queued frame's recipe (the clicked row's decides the mismatch).
    std::map<brisane::Uuid, brisane::FilmType> filmTypes{};
};

enum class QueueMenuCommand {
    none,  // a divider, or a submenu opened by its items
    openPositive,
    openPositiveWith,  // the application chooser's submenu
    exportItems,       // the Export Items sheet for the targets
    rotateLeft,
    rotateRight,
    mirror,
    copySettings,  // the clicked row's frame alone
    pasteSettings,
    applyFilmBase,  // the item's saved base, to the targets in queue order
    chooseFilmBase,  // the apply sheet, seeded with the targets in queue order
    reconvertAndStartFresh,
    revealOriginals,
    removeFromQueue,
};

struct QueueMenuItem {
    bool divider = false;
    std::string title;
    bool enabled = true;
    std::optional<std::string> tooltip;  // none: the item has no tooltip, even disabled
    QueueMenuCommand command = QueueMenuCommand::none;
    WorkspaceModel::FrameIDSet targets;  // the frames the command acts on
    bool destructive = false;
    bool submenu = false;
    std::vector<QueueMenuItem> children;  // a submenu's items, when the menu gives them
    std::optional<brisane::Uuid> baseID;  // applyFilmBase: the saved base

    friend bool operator==(const QueueMenuItem&, const QueueMenuItem&) = default;
};

// The frames a row's menu acts on: the whole selection when it holds the clicked row, else the
// clicked row alone.
WorkspaceModel::FrameIDSet queueMenuTargets(const WorkspaceModel::FrameIDSet& selection, const brisane::Uuid& clicked);
// Empty below two targets, else " (N)".
std::string queueMenuCountSuffix(std::size_t targetCount);

std::vector<QueueMenuItem> queueRowMenu(const QueueMenuValues& values, const brisane::Uuid& clickedID);

inline constexpr char removeFromQueueTooltip[] =
    "Take these images out of the queue. Your original scans and exported files are not touched, and "
    "Edit ▸ Undo (Ctrl+Z) can bring them back with all their work until you quit, clear the queue or make "
    "200 more edits.";

}  // namespace quessel
