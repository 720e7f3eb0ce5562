/*
 * Builds the canvas context menu as plain data in two steps: canvasMenuValues reads the state from
 * the model, and canvasContextMenu makes the items from those values alone. Busy disables opening
 * and exporting, waiting disables the edits, and revealing the original stays enabled under both.
 */
#include "app/canvas/CanvasContextMenu.h"

#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {

namespace {

CanvasMenuItem divider()
{
    CanvasMenuItem item;
    item.divider = true;
    return item;
}

CanvasMenuItem action(std::string title, CanvasMenuCommand command, bool enabled)
{
    CanvasMenuItem item;
    item.title = std::move(title);
    item.command = command;
    item.enabled = enabled;
    return item;
}

}  // namespace

CanvasMenuValues canvasMenuValues(const WorkspaceModel& model)
{
    CanvasMenuValues values;
    values.activeFrame = model.activeJobID();
    values.busy = model.isExportInProgress() || model.deferredTerminationRequested()
                  || model.filmBaseApplyProgress().has_value();
    // Busy concerns the whole workspace, waiting only the active frame: during an export, a frame
    // that is not pending can still be rotated. activeFrame is tested first because it is
    // dereferenced right after.
    values.waiting = values.activeFrame && model.filmBaseApplyPendingIDs().contains(*values.activeFrame);
    return values;
}

std::vector<CanvasMenuItem> canvasContextMenu(const CanvasMenuValues& values)
{
    // Without an active frame the list is empty, not a menu of disabled items.
    if (!values.activeFrame)
        return {};
    std::vector<CanvasMenuItem> items;
    items.push_back(action("Open Positive", CanvasMenuCommand::openPositive, !values.busy));
    CanvasMenuItem openWith = action("Open Positive With", CanvasMenuCommand::openPositiveWith, !values.busy);
    openWith.submenu = true;
    items.push_back(openWith);
    items.push_back(divider());
    items.push_back(action("Export Items…", CanvasMenuCommand::exportItems, !values.busy));
    items.push_back(divider());
    for (auto [title, command] : {std::pair{"Rotate Left", CanvasMenuCommand::rotateLeft},
                                  std::pair{"Rotate Right", CanvasMenuCommand::rotateRight},
                                  std::pair{"Mirror", CanvasMenuCommand::mirror}}) {
        CanvasMenuItem edit = action(title, command, !values.waiting);
        if (values.waiting)
            edit.tooltip = "Edits to this frame resume when the film base reaches it.";
        items.push_back(edit);
    }
    items.push_back(divider());
    items.push_back(action("Reveal in File Manager", CanvasMenuCommand::revealOriginal, true));
    return items;
}

}  // namespace quessel
