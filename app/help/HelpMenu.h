#pragma once

class QMenu;
class QMenuBar;

namespace quessel {

// The Help menu of a menu bar: the one whose object name is "help-menu", made at the end of
// the bar when there is none yet, so that the menus built later find it.
QMenu& helpMenuOf(QMenuBar& menuBar);

// Adds the Help menu's own items: "Quessel Help" (Ctrl+?) opens Help home; after a divider,
// "Privacy Policy" opens the privacy-policy page in the web browser when the program was built
// with a valid address for it, and does nothing otherwise. The legal documents' items go
// between the two.
void addHelpMenuItems(QMenuBar& menuBar);

// The privacy-policy page's address the program was built with; empty when it has none.
const char* privacyPolicyAddress();
// Opens an address in the web browser when it is a valid web address; otherwise nothing.
void openPrivacyPolicy(const char* address);

}  // namespace quessel
