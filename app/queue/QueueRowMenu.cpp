/*
 * Turns a snapshot of the workspace into the list of entries a queue row's menu shows, without
 * touching the model. The clicked row and the selection first settle the target frames. Those give
 * the count suffix and tell whether a pending film base blocks edits, and the entries are then
 * appended in display order. Availability follows separate conditions: the busy flag for opening
 * and exporting, pending frames for edits and reconversion, a running apply for pasting, and the
 * busy reason for the film-base submenu. Entries carry their own targets, so the caller needs no
 * second look at the selection.
 */
#include "app/queue/QueueRowMenu.h"

#include <algorithm>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/adjustments/SavedFilmBaseMenuTexts.h"
#include "app/workspace/adjustments/SavedFilmBaseProvenance.h"

namespace quessel {

namespace {

using FrameIDSet = WorkspaceModel::FrameIDSet;

// One pending frame among the targets is enough to block the whole group. An empty result means
// nothing is waiting, so callers use the same value both as the enabled test and as the tooltip.
std::optional<std::string> waitingTooltip(const FrameIDSet& pending, const FrameIDSet& targets)
{
    const bool waiting = std::any_of(targets.begin(), targets.end(), [&](const brisane::Uuid& id) {
        return pending.contains(id);
    });
    if (!waiting)
        return std::nullopt;
    if (targets.size() == 1)
        return "Edits to this frame resume when the film base reaches it.";
    return "Some of these frames are waiting for the film base";
}

QueueMenuItem divider()
{
    QueueMenuItem item;
    item.divider = true;
    return item;
}

// The entry starts enabled and without a tooltip, and callers then switch off what does not apply.
QueueMenuItem action(std::string title, QueueMenuCommand command, FrameIDSet targets)
{
    QueueMenuItem item;
    item.title = std::move(title);
    item.command = command;
    item.targets = std::move(targets);
    return item;
}

// "Apply Film Base": one item per saved base, newest first, each disabled when a single target
// is set to the other film type, then "Choose…" for the apply sheet; "No saved film bases" when
// there are none.
QueueMenuItem applyFilmBaseSubmenu(const QueueMenuValues& values, const FrameIDSet& targets,
                                   const brisane::Uuid& clickedID, const std::string& suffix)
{
    QueueMenuItem submenu = action("Apply Film Base" + suffix, QueueMenuCommand::none, targets);
    submenu.submenu = true;
    // A busy reason disables the submenu as a whole, so the saved bases below test only for a film
    // type mismatch.
    submenu.enabled = !values.busyReason;
    const bool saved = !values.savedBasesNewestFirst.empty();
    submenu.tooltip = values.busyReason ? *values.busyReason
                      : saved           ? "Apply a saved film base to these images right away"
                                        : "Save a film base first. Then it can be applied from here.";
    // With nothing saved the submenu itself can still open and show this one disabled note. The
    // early return also leaves out the divider and "Choose…".
    if (!saved) {
        QueueMenuItem none = action("No saved film bases", QueueMenuCommand::none, {});
        none.enabled = false;
        submenu.children.push_back(none);
        return submenu;
    }
    auto clickedType = values.filmTypes.find(clickedID);
    for (const SavedFilmBase& base : values.savedBasesNewestFirst) {
        QueueMenuItem item = action(savedFilmBaseMenuTitle(base), QueueMenuCommand::applyFilmBase, targets);
        item.baseID = base.id;
        std::optional<std::string> mismatch;
        // A single target is the clicked frame whichever way the targets were chosen, so the
        // clicked frame's type is the right one to compare. With several targets no comparison is
        // made, and a frame missing from the map counts as no mismatch.
        if (targets.size() == 1 && clickedType != values.filmTypes.end())
            mismatch = filmBaseMismatchNote(base.fenceFilmType, clickedType->second);
        item.enabled = !mismatch;
        item.tooltip = mismatch ? *mismatch : provenanceDescription(base);
        submenu.children.push_back(item);
    }
    submenu.children.push_back(divider());
    QueueMenuItem choose = action("Choose…", QueueMenuCommand::chooseFilmBase, targets);
    choose.enabled = !values.busyReason;
    choose.tooltip = values.busyReason ? *values.busyReason : "Open the apply sheet and pick the base and the frames by hand";
    submenu.children.push_back(choose);
    return submenu;
}

}  // namespace

// With A, B and C selected, a click on B yields all three, while a click on D yields D alone and
// leaves the selection as it is.
FrameIDSet queueMenuTargets(const FrameIDSet& selection, const brisane::Uuid& clicked)
{
    if (selection.contains(clicked))
        return selection;
    return {clicked};
}

// One target gives no suffix, three give " (3)", with the leading space included so that callers
// can append it directly to a title.
std::string queueMenuCountSuffix(std::size_t targetCount)
{
    if (targetCount < 2)
        return {};
    return " (" + std::to_string(targetCount) + ")";
}

std::vector<QueueMenuItem> queueRowMenu(const QueueMenuValues& values, const brisane::Uuid& clickedID)
{
    const FrameIDSet targets = queueMenuTargets(values.selection, clickedID);
    const std::string suffix = queueMenuCountSuffix(targets.size());
    // Worked out once for all targets, then shared by the rotate, mirror and reconvert entries so
    // that they agree.
    const std::optional<std::string> waiting = waitingTooltip(values.pending, targets);
    std::vector<QueueMenuItem> items;

    QueueMenuItem open = action("Open Positive" + suffix, QueueMenuCommand::openPositive, targets);
    open.enabled = !values.busy;
    items.push_back(open);
    QueueMenuItem openWith = action("Open Positive With", QueueMenuCommand::openPositiveWith, targets);
    openWith.enabled = !values.busy;
    openWith.submenu = true;
    items.push_back(openWith);
    items.push_back(divider());
    QueueMenuItem exportItems = action("Export Items…", QueueMenuCommand::exportItems, targets);
    exportItems.enabled = !values.busy;
    items.push_back(exportItems);
    items.push_back(divider());

    // These three differ only in title and command. Assigning the optional tooltip directly leaves
    // it absent when nothing is waiting.
    for (auto [title, command] : {std::pair{"Rotate Left", QueueMenuCommand::rotateLeft},
                                  std::pair{"Rotate Right", QueueMenuCommand::rotateRight},
                                  std::pair{"Mirror", QueueMenuCommand::mirror}}) {
        QueueMenuItem edit = action(title + suffix, command, targets);
        edit.enabled = !waiting;
        edit.tooltip = waiting;
        items.push_back(edit);
    }
    items.push_back(divider());

    // Settings come from one frame, so this entry takes the clicked frame even when many are
    // selected, and its title has no count. Its target set therefore holds exactly one frame,
    // which the code that runs the command relies on.
    QueueMenuItem copy = action("Copy Settings", QueueMenuCommand::copySettings, {clickedID});
    copy.tooltip = "Copy this image's adjustments (tone, color, grading, presence, dehaze, film type, profile, "
                   "denoise) to paste onto other images. Masks, healing, crop, straighten, and the film-base "
                   "sample stay with each image.";
    items.push_back(copy);
    QueueMenuItem paste = action("Paste Settings" + suffix, QueueMenuCommand::pasteSettings, targets);
    // Only a running apply blocks pasting. Another busy reason does not, and the fixed text stands
    // in when an apply runs without a reason being given.
    paste.enabled = !values.applyRunning;
    paste.tooltip = values.applyRunning
                        ? values.busyReason.value_or("A film base is already being applied")
                        : "Apply the copied settings to the selected images. One Ctrl+Z reverses the whole paste.";
    items.push_back(paste);
    items.push_back(divider());

    items.push_back(applyFilmBaseSubmenu(values, targets, clickedID, suffix));

    QueueMenuItem reconvert =
        action("Reconvert and Start Fresh…" + suffix, QueueMenuCommand::reconvertAndStartFresh, targets);
    reconvert.enabled = !waiting;
    reconvert.tooltip = waiting;
    items.push_back(reconvert);
    items.push_back(action("Reveal Original in File Manager" + suffix, QueueMenuCommand::revealOriginals, targets));
    items.push_back(divider());

    QueueMenuItem remove = action("Remove from Queue" + suffix, QueueMenuCommand::removeFromQueue, targets);
    remove.tooltip = removeFromQueueTooltip;
    remove.destructive = true;
    items.push_back(remove);
    return items;
}

}  // namespace quessel
