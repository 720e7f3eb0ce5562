#pragma once

class QAction;
class QMenu;
class QMenuBar;

namespace quessel {

// The Help menu of a menu bar: the one whose object name is "help-menu", made at the end of
// the bar when there is none yet, so that the menus built later find it.
QMenu& helpMenuOf(QMenuBar& menuBar);

// The application's own menu, "Quessel", whose object name is "application-menu": made first in
// the bar when there is none yet.
QMenu& applicationMenuOf(QMenuBar& menuBar);

// Adds the items of Help and of the legal documents: in the Help menu "Quessel Help" (Ctrl+?)
// opens Help home; after a divider "License Agreement" and "Acknowledgments" open the legal
// documents window at their document, and "Privacy Policy" is the item below for the address the
// program was built with. The application menu gets "Licenses and other information…", which
// opens the licence agreement.
void addHelpMenuItems(QMenuBar& menuBar);

// The privacy-policy page's address the program was built with; empty when it has none.
const char* privacyPolicyAddress();
// Whether `address` is a web address (http or https) the browser may be given.
bool isPrivacyPolicyAddress(const char* address);
// Opens an address in the web browser when it is a valid web address; otherwise nothing.
void openPrivacyPolicy(const char* address);
// Adds "Privacy Policy" to `menu`: it opens `address` in the web browser, or, when that is no
// valid web address, is disabled with a tooltip that says the build has none.
QAction* addPrivacyPolicyItem(QMenu& menu, const char* address);

}  // namespace quessel
