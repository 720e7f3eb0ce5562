/*
 * Derives the menu items' states from the model's current values and stores nothing, so a caller
 * has to ask again after a change. Where several reasons hold, the first one tested becomes the
 * tooltip, which makes the order of the tests part of what the user sees.
 */
#include "app/shell/MenuState.h"

#include "app/workspace/WeakWindowReference.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {

namespace {

constexpr const char* startingReason = "Available once Quessel has started";
constexpr const char* filmBaseApplyReason = "Not available while a saved film base is being applied";
constexpr const char* awaitingFilmBaseReason = "Edits to this frame resume when the film base reaches it.";

MenuItemState enabled()
{
    return {true, {}};
}

MenuItemState disabled(std::string reason)
{
    return {false, std::move(reason)};
}

// Shared by undo and redo. The film-base apply is tested before the empty stack, so during an
// apply even an item with no history names the apply as its reason.
MenuItemState historyItem(const WorkspaceModel& model, bool empty, const char* emptyReason)
{
    if (model.filmBaseApplyProgress())
        return disabled(filmBaseApplyReason);
    if (empty)
        return disabled(emptyReason);
    return enabled();
}

// Export Items… needs a queued frame, and no export, quit after exports or film-base apply running.
MenuItemState exportItemsItem(const WorkspaceModel& model)
{
    if (model.filmBaseApplyProgress())
        return disabled(filmBaseApplyReason);
    if (model.deferredTerminationRequested())
        return disabled("Not available while Quessel quits after the running export");
    if (model.isExportInProgress())
        return disabled("Not available while an export is running");
    // Tested last: an empty queue is reported only when nothing is running that would block an
    // export anyway.
    if (model.jobs().empty())
        return disabled("Add images to the queue to export them");
    return enabled();
}

}  // namespace

MenuState menuState(const WorkspaceModel* model)
{
    // One entry for each member of MenuState, in declaration order. A member added without an
    // entry here would be disabled with an empty reason.
    if (!model)
        return {disabled(startingReason), disabled(startingReason), disabled(startingReason),
                disabled(startingReason), disabled(startingReason), disabled(startingReason),
                disabled(startingReason)};
    MenuState state;
    state.undo = historyItem(*model, model->undoStack().empty(), "Nothing to undo");
    state.redo = historyItem(*model, model->redoStack().empty(), "Nothing to redo");
    state.open = enabled();
    state.clearWorkspace =
        model->isClearWorkspaceEnabled() ? enabled() : disabled("The workspace has nothing to clear");
    state.exportItems = exportItemsItem(*model);
    // Without an active frame there is nothing to turn, so this comes before the question whether
    // the target frames still wait for their film base.
    if (!model->activeJob()) {
        state.rotate = disabled("Select an image to rotate");
        state.mirror = disabled("Select an image to mirror");
    } else if (model->targetFramesAwaitFilmBase()) {
        state.rotate = disabled(awaitingFilmBaseReason);
        state.mirror = disabled(awaitingFilmBaseReason);
    } else {
        state.rotate = enabled();
        state.mirror = enabled();
    }
    return state;
}

bool isWorkspaceContext(const WorkspaceModel* model, const QObject* activeWindow)
{
    // The window is tested for null first; otherwise a missing workspace window would equal a
    // missing active window and count as the context.
    return model && model->workspaceWindow().get() && model->workspaceWindow().get() == activeWindow &&
           !model->filmBaseNameFieldFocused();
}

}  // namespace quessel
