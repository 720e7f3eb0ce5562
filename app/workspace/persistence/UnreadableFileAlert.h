#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/Task.h"

namespace quessel {

class ModelHost;
class PreferencesPort;

// A stored file ("workspace", "preferences") that could not be read at the start.
struct UnreadableStoredFile {
    std::string kind;
    std::filesystem::path original;
    std::optional<std::filesystem::path> kept;  // where it was set aside; nullopt when left in place
};

// "Quessel could not read its saved <kind>", with `informativeText` below it, OK and "Show in
// File Manager", which shows the kept file (or the unreadable file left in place). Main thread.
Task<void> alertUnreadableFile(std::shared_ptr<ModelHost> host, UnreadableStoredFile file, std::string informativeText);

// Tells the user, in that alert, that the preferences file could not be read at the start and
// where it was kept; nothing when it was read.
Task<void> tellUnreadablePreferences(std::shared_ptr<ModelHost> host, std::shared_ptr<const PreferencesPort> preferences);

}  // namespace quessel
