#pragma once

#include <QString>

namespace quessel {

class HelpWindowModel;

// Whether a link that is not a Help link may go to the system's default application: only web
// pages (http, https) and mail addresses (mailto), whatever the letter case of the scheme. A
// "file:" link, or any other scheme, could have the desktop open or even run a local file.
bool isLinkForTheSystem(const QString& link);

// The one way every Help view opens a link: a "help:" link is followed inside the window by the
// model; a web or mail link is handed to the system; any other link is logged and ignored.
void openLinkFromHelp(HelpWindowModel* model, const QString& link);

}  // namespace quessel
