#pragma once

#include <QString>

#include <functional>

namespace quessel {

// Where a contextual help button sends its topic. The Help window installs itself here when the
// program (or a test) sets it up, so the buttons of every view open Help without knowing the
// window; until then a click does nothing. Main thread only.
void setContextualHelpOpener(std::function<void(const QString& topicId)> opener);
void openContextualHelp(const QString& topicId);

}  // namespace quessel
