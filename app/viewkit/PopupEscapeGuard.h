#pragma once

class QKeyEvent;

namespace quessel {

// An Escape pressed while a popup is open (a combo box's list, a menu, a completer's list) closes
// that popup and does nothing else: no Escape shortcut of the window under it fires (a tool
// block's exit command) and no key handler there sees the key (the canvas's tool monitor, a
// dialog's reject).
//
// Why a guard is needed: before a key press is delivered, Qt asks the focus whether it overrides
// shortcuts, and an open combo box list closes right then. By the time Qt looks for a shortcut
// and delivers the key press, no popup is open any more and the focus is back on the combo box
// in the window, so the window's Escape shortcuts and filters would take the key too.
//
// The guard, one application-wide event filter, marks that override as taken (so no shortcut
// runs) and remembers the key by its timestamp, which the override and the press share, until
// the queued events have been handled; the press that follows is swallowed when the popup has
// already closed, and passes on to a popup still open (a menu closes on the press itself).
//
// Installs the guard once per application: every view that leaves something on Escape calls it.
void guardPopupEscapes();

// Whether this Escape key press belongs to a popup: one is open now, or the key closed one as it
// came. Code that acts on Escape asks this, whatever order the event filters run in.
bool escapeBelongsToAPopup(const QKeyEvent& key);

}  // namespace quessel
