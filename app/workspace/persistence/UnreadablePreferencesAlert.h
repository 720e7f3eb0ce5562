#pragma once

#include <memory>

#include "app/platform/Task.h"

namespace quessel {

class ModelHost;
class PreferencesPort;

// Tells the user, in an alert, that the preferences file could not be read at the start and
// where it was kept; nothing when it was read. The alert offers to show the kept file (or
// the unreadable file left in place) in the file manager. Main thread.
Task<void> tellUnreadablePreferences(std::shared_ptr<ModelHost> host, std::shared_ptr<const PreferencesPort> preferences);

}  // namespace quessel
