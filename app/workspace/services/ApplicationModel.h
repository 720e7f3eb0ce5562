#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Brisane/platform/OnnxModel.h"

namespace quessel {

class ModelHost;
class PreferencesStore;
class SecurityScopedBookmarks;
class TaskRuntime;
class WallClock;
class WorkspaceModel;
struct ModelEnvironment;

// Where the application keeps its files: the data folder (the workspace file, its lock, the
// thumbnail-analysis cache), the configuration folder (the preferences) and the folders model
// files are looked up in. None when the system names no such folder: the stores then keep
// everything in memory.
struct ApplicationLocations {
    std::optional<std::filesystem::path> dataFolder;           // ~/.local/share/Quessel
    std::optional<std::filesystem::path> configurationFolder;  // ~/.config/Quessel
    brisane::ModelFolders modelFolders;

    // The user's folders, and "models" beside the executable then in the shared data of its
    // installation ("../share/quessel/models").
    static ApplicationLocations standard();
};

// The services of one run that the model shares with the rest of the application (the
// settings use the same preferences and bookmarks). Made once, on the main thread.
struct SharedServices {
    ApplicationLocations locations;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<SecurityScopedBookmarks> bookmarks;

    static SharedServices open(ApplicationLocations locations);
};

// The application's model over the real services: the library's loader, two engines of its
// own, the exporters, the retouching models, the workspace file store, the thumbnail-analysis
// cache and the saved film-base library, with the system's wall clock unless another is given
// (a test's virtual clock). Runs on `runtime` (which must outlive it) and asks `host` for
// alerts and panels.
std::unique_ptr<WorkspaceModel> makeApplicationModel(TaskRuntime& runtime, const SharedServices& services,
                                                     std::shared_ptr<ModelHost> host,
                                                     std::shared_ptr<const WallClock> wallClock = nullptr);

// The environment makeApplicationModel gives its model, for a caller that wraps a service
// before it makes the model itself (a benchmark timing the library's calls).
ModelEnvironment makeApplicationEnvironment(TaskRuntime& runtime, const SharedServices& services,
                                            std::shared_ptr<ModelHost> host,
                                            std::shared_ptr<const WallClock> wallClock = nullptr);

}  // namespace quessel
